#!/usr/bin/python3
"""Least-squares radial profiles of the aberration solver's model, computed
independently with numpy:

  aberration_solver_profiles.txt   per lattice size (64 and 128): a line
                                   "size N", then per unknown x[u] one line
                                   "u re im" (real and imaginary solutions)

The wave: a periodic square lattice of Gaussian phase columns every 16 pixels
of 0.2 A, two species in a checkerboard (peak phase 0.8 rad, width 0.5 A at
(i + j) even; 0.5 rad, 0.4 A at odd), psi = exp(i phase), stored as float32.
The model: column 0 is 1 (the background); for every pixel (px, py), row
py * N + px, and every column site (x, y) of type t, d = |(px, py) - (x, y)|
in float32; if d < R the column 1 + t (R + 1) + round(d) (halves away from
zero) is 1. R = 15. x solves min |A x - b| for b the real part, then the
imaginary part (numpy.linalg.lstsq).

Run from this folder: python3 aberration_solver_reference.py
"""
import numpy as np

R, S, SPACING = 15, 0.2, 16
SPECIES = [(0.8, 0.5), (0.5, 0.4)]


def sites(n):
    out = []
    for j in range(n // SPACING):
        for i in range(n // SPACING):
            out.append((SPACING * i + 8, SPACING * j + 8, (i + j) % 2))
    return out


def wave(n):
    y, x = np.mgrid[0:n, 0:n].astype(float)
    phase = np.zeros((n, n))
    for sx, sy, t in sites(n):
        peak, width = SPECIES[t]
        for ox in (-n, 0, n):
            for oy in (-n, 0, n):
                dx = (x - sx - ox) * S
                dy = (y - sy - oy) * S
                phase += peak * np.exp(-(dx * dx + dy * dy) / (2 * width * width))
    return np.exp(1j * phase).astype(np.complex64)


def design(n):
    a = np.zeros((n * n, 2 * (R + 1) + 1))
    a[:, 0] = 1.0
    py, px = np.mgrid[0:n, 0:n]
    for sx, sy, t in sites(n):
        dx = (px - sx).astype(np.float32)
        dy = (py - sy).astype(np.float32)
        d = np.sqrt(dx * dx + dy * dy).astype(np.float32).ravel()
        rows = np.nonzero(d < R)[0]
        cols = 1 + t * (R + 1) + np.floor(d[rows].astype(np.float64) + 0.5).astype(int)
        a[rows, cols] = 1.0
    return a


with open("aberration_solver_profiles.txt", "w") as f:
    for n in (64, 128):
        a = design(n)
        psi = wave(n).ravel()
        xr = np.linalg.lstsq(a, psi.real.astype(np.float64), rcond=None)[0]
        xi = np.linalg.lstsq(a, psi.imag.astype(np.float64), rcond=None)[0]
        f.write("size %d\n" % n)
        for u in range(a.shape[1]):
            f.write("%d %.9e %.9e\n" % (u, xr[u], xi[u]))
