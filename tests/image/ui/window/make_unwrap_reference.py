#!/usr/bin/python3
"""References of the script's two-dimensional phase unwrapping: a 24 x 16
phase 0.8 x - 0.6 y + 0.01 x y wrapped into [-pi, pi), then numpy.unwrap
along the rows and the columns in the two orders, outward from a start
pixel (the part before the start unwrapped backwards from it). Every
neighbour step is below 1 rad, so with the tolerance 1 each wrap is a jump
beyond 2 pi - 1, numpy's discontinuity here.
Output: one line per block, its name and then its values row by row."""
import numpy as np

W, H = 24, 16
TOL = 1.0
y, x = np.mgrid[0:H, 0:W]
phase = (0.8 * x - 0.6 * y + 0.01 * x * y).astype(np.float32).astype(np.float64)
wrapped = (np.mod(phase + np.pi, 2 * np.pi) - np.pi).astype(np.float32)


def unwrap_from(line, start):
    line = line.astype(np.float64)
    right = np.unwrap(line[start:], discont=2 * np.pi - TOL)
    left = np.unwrap(line[:start + 1][::-1], discont=2 * np.pi - TOL)[::-1]
    return np.concatenate([left[:-1], right])


def rows(a, x0):
    return np.array([unwrap_from(r, x0) for r in a])


def columns(a, y0):
    return rows(a.T, y0).T


def block(name, a):
    print(name + " " + " ".join("%.9g" % v for v in np.asarray(a, dtype=np.float32).ravel()))


block("wrapped", wrapped)
for x0, y0 in [(0, 0), (13, 9)]:
    block("xy_%d_%d" % (x0, y0), columns(rows(wrapped, x0), y0))
    block("yx_%d_%d" % (x0, y0), rows(columns(wrapped, y0), x0))
