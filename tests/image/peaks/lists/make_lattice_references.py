#!/usr/bin/python3
"""References of the peak-list tests, computed with numpy.

lattice_points.txt: an oblique lattice and 400 random positions, each with
its lattice coordinates (s, t) from solving origin + s*a + t*b = position and
whether it lies at a lattice point (both fractions below 0.15, positions
with a fraction within 0.002 of the tolerance left out).

cell_atoms.txt: an oblique cell clicked as origin, A and B, and atoms given
by their fractional coordinates, with the positions the user clicks.

Run: /usr/bin/python3 tests/image/peaks/lists/make_lattice_references.py
"""
import os

import numpy as np

here = os.path.dirname(os.path.abspath(__file__))
rng = np.random.default_rng(20240613)

origin = np.array([37.25, 21.5])
a = np.array([18.4, 3.1])
b = np.array([-6.2, 15.7])
tolerance = 0.15
m = np.column_stack([a, b])
with open(os.path.join(here, "lattice_points.txt"), "w") as f:
    f.write("# origin ax ay bx by tolerance\n")
    f.write("%.6f %.6f %.6f %.6f %.6f %.6f %.6f\n" % (*origin, *a, *b, tolerance))
    f.write("# x y s t at\n")
    written = 0
    while written < 400:
        p = rng.uniform([0, 0], [256, 256])
        s, t = np.linalg.solve(m, p - origin)
        fr = np.abs(np.array([s, t]) - np.round([s, t]))
        if np.any(np.abs(fr - tolerance) < 0.002):
            continue
        at = int(np.all(fr < tolerance))
        f.write("%.4f %.4f %.6f %.6f %d\n" % (p[0], p[1], s, t, at))
        written += 1

# A cell with gamma near 70 degrees and atoms inside and outside it.
o = np.array([100.0, 120.0])
ca = np.array([40.0, -10.0])
cb = np.array([12.0, 36.0])
fractions = [(0.5, 0.5), (0.25, 0.75), (0.8, 0.1), (1.5, 0.5), (-0.25, 0.4), (0.3, -0.6)]
with open(os.path.join(here, "cell_atoms.txt"), "w") as f:
    f.write("# origin, A, B as clicked; then atom x y xc yc\n")
    f.write("%.4f %.4f %.4f %.4f %.4f %.4f\n" % (*o, *(o + ca), *(o + cb)))
    for xc, yc in fractions:
        p = o + xc * ca + yc * cb
        back = np.linalg.solve(np.column_stack([ca, cb]), p - o)
        f.write("%.4f %.4f %.6f %.6f\n" % (p[0], p[1], back[0], back[1]))
