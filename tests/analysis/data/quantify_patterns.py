#!/usr/bin/env python3
"""Writes the diffraction patterns of the quantification window tests.

  quantify_patterns.py FOLDER   writes into FOLDER, for each of "p4mm" and
      "p2mm":
        NAME.f32  1024 x 1024 float32 counts, row after row: Gaussian spots
                  (sigma 3 px) on a square reciprocal lattice of 40 px about
                  (512.4, 511.6) with a small quadratic distortion, a strong
                  direct beam, a sloped background, Poisson noise;
        NAME.txt  one line "h k x y I" per planted reflection (I the
                  integrated counts of the spot, the direct beam left out).
      With "p4mm" the intensities depend on h^2 + k^2 only; with "p2mm" they
      keep the two mirrors but tell h from k.

Exit 77 when numpy is missing.
"""
import os
import sys

try:
    import numpy as np
except ImportError as missing:
    print(f"skipped: {missing}")
    sys.exit(77)

N = 1024
SPACING = 40.0
ORIGIN = (512.4, 511.6)
SIGMA = 3.0


def intensity(h, k, square):
    g2 = h * h + k * k
    i = 80000.0 * np.exp(-g2 / 60.0) + 8000.0
    if not square:
        i *= 1.0 + 0.8 * (h * h - k * k) / (g2 + 1.0)
    return i


def position(h, k):
    # The quadratic distortion: under two pixels at the aperture's edge.
    x = ORIGIN[0] + h * SPACING + 0.012 * h * h - 0.008 * k * k
    y = ORIGIN[1] + k * SPACING + 0.01 * h * k
    return x, y


def pattern(square, rng):
    y, x = np.mgrid[0:N, 0:N].astype(np.float64)
    mean = 5.0 + 0.004 * x + 0.002 * y
    lines = []
    for k in range(-13, 14):
        for h in range(-13, 14):
            cx, cy = position(h, k)
            if not (8 < cx < N - 8 and 8 < cy < N - 8):
                continue
            total = 400000.0 if h == 0 and k == 0 else intensity(h, k, square)
            x0, x1 = int(cx) - 15, int(cx) + 16
            y0, y1 = int(cy) - 15, int(cy) + 16
            x0, y0, x1, y1 = max(x0, 0), max(y0, 0), min(x1, N), min(y1, N)
            gx, gy = x[y0:y1, x0:x1], y[y0:y1, x0:x1]
            mean[y0:y1, x0:x1] += total / (2 * np.pi * SIGMA ** 2) * np.exp(
                -((gx - cx) ** 2 + (gy - cy) ** 2) / (2 * SIGMA ** 2))
            if h or k:
                lines.append(f"{h} {k} {cx:.4f} {cy:.4f} {total:.3f}\n")
    return rng.poisson(mean).astype(np.float32), lines


folder = sys.argv[1]
rng = np.random.default_rng(20261219)
for name, square in (("p4mm", True), ("p2mm", False)):
    counts, lines = pattern(square, rng)
    counts.tofile(os.path.join(folder, name + ".f32"))
    with open(os.path.join(folder, name + ".txt"), "w") as out:
        out.writelines(lines)
