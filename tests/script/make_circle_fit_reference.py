#!/usr/bin/python3
"""Least-squares circle through twelve noisy points, the reference of the
script circle fits: residual (x - cx)^2 + (y - cy)^2 - r^2 per point, solved
by scipy. Point k: angle 0.5 k on the circle of centre (2, -1) and radius 3,
moved by 0.05 sin(7 k) in x and 0.05 cos(11 k) in y (the test script builds
the same points). Prints cx cy r."""
import numpy as np
from scipy.optimize import least_squares

k = np.arange(12)
x = 2 + 3 * np.cos(0.5 * k) + 0.05 * np.sin(7 * k)
y = -1 + 3 * np.sin(0.5 * k) + 0.05 * np.cos(11 * k)
fit = least_squares(lambda p: (x - p[0]) ** 2 + (y - p[1]) ** 2 - p[2] ** 2, [0.0, 0.0, 1.0], xtol=1e-12, ftol=1e-12)
print("%.6f %.6f %.6f" % tuple(fit.x))
