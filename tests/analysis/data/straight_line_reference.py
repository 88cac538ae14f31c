#!/usr/bin/python3
"""Random points and their least-squares straight line from numpy.polyfit:
straight_line.txt holds n, then n lines "x y", then slope and intercept.
Run from this folder: python3 straight_line_reference.py"""
import numpy as np

rng = np.random.default_rng(7)
x = np.sort(rng.uniform(-5, 12, 25))
y = 1.7 * x - 3.2 + rng.normal(0, 0.8, x.size)
slope, intercept = np.polyfit(x, y, 1)
with open('straight_line.txt', 'w') as f:
    f.write('%d\n' % x.size)
    for a, b in zip(x, y):
        f.write('%.9g %.9g\n' % (a, b))
    f.write('%.12g %.12g\n' % (slope, intercept))
