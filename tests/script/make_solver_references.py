#!/usr/bin/env python3
"""Reference of the dense least-squares solver test: noisy points z(x, y) of a
plane at pixel coordinates and numpy.linalg.lstsq's plane through them.

solver_plane.txt: 'solution a b d' (z = a·x + b·y + d), then one 'x y z' line
per point. Run from this folder: python3 make_solver_references.py
"""
import numpy as np

rng = np.random.default_rng(7)
x = rng.uniform(0, 512, 60).round()
y = rng.uniform(0, 512, 60).round()
z = 0.3 * x - 0.2 * y + 7.0 + rng.normal(0, 1.5, x.size)
A = np.column_stack([x, y, np.ones_like(x)])
solution = np.linalg.lstsq(A, z, rcond=None)[0]
with open('solver_plane.txt', 'w') as f:
    f.write('solution %.17g %.17g %.17g\n' % tuple(solution))
    for row in zip(x, y, z):
        f.write('%.17g %.17g %.17g\n' % row)
