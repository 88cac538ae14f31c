#!/usr/bin/python3
"""Replays, with numpy, the lattice refinement that Fit Lattice repeats on the
four peaks of the oscillating-fit test: every peak takes the lattice point
given by rounding its fractional coordinates and counts when both fractions
lie strictly within the tolerance (0.49); origin and both vectors are then
fitted by least squares; the measure is sqrt(sum d^2) / m against the
lattice the step started from. From origin (0, 0), u = (10, 0),
v = (4.47, 6.79) the fit alternates between two lattices (three and four
peaks taken) and the measure between 1.2769 and 0.8157, so it never settles.
The peaks were found by a random search with this replay. Prints the steps."""
import numpy as np

xs = np.array([6.4, -1.3, 5.1, 4.2])
ys = np.array([-13.0, 10.8, -7.7, -29.6])
tolerance = 0.49


def step(p):
    ox, oy, ux, uy, vx, vy = p
    det = ux * vy - uy * vx
    h = np.float32((vy * (xs - ox) - vx * (ys - oy)) / det)
    k = np.float32((ux * (ys - oy) - uy * (xs - ox)) / det)
    H, K = np.floor(h + 0.5), np.floor(k + 0.5)
    taken = (np.abs(h - H) < tolerance) & (np.abs(k - K) < tolerance)
    d2 = ((xs - ox - H * ux - K * vx) ** 2 + (ys - oy - H * uy - K * vy) ** 2)[taken].sum()
    a = np.stack([np.ones(taken.sum()), H[taken], K[taken]], 1)
    sx = np.linalg.solve(a.T @ a, a.T @ xs[taken])
    sy = np.linalg.solve(a.T @ a, a.T @ ys[taken])
    return (sx[0], sy[0], sx[1], sy[1], sx[2], sy[2]), np.sqrt(d2) / taken.sum(), taken.sum()


p = (0.0, 0.0, 10.0, 0.0, 4.47, 6.79)
for i in range(6):
    p, measure, taken = step(p)
    print("%d %.4f %d %s" % (i + 1, measure, taken, " ".join("%.3f" % t for t in p)))
