#!/usr/bin/env python3
"""Writes the lattice stack of the phase alignment tests with mrcfile.

  phase_align_stack.py PATH DX DY   10 images of 128 x 128 pixels, a lattice
      of five reflections (basis (8, 0) and (0, 8) cycles per image), image
      i moved by i*(DX, DY) pixels as a Fourier phase ramp, written as one
      MRC stack.

Exit 77 when numpy or mrcfile is missing.
"""
import sys

try:
    import mrcfile
    import numpy as np
except ImportError as missing:
    print(f"skipped: {missing}")
    sys.exit(77)

N = 128
WAVES = [(1, 0, 1.5, 0.4), (0, 1, 1.5, -1.0), (1, 1, 0.8, 2.0), (-1, 1, 0.7, 0.3), (2, 0, 0.6, -2.5)]


def frame(dx, dy):
    y, x = np.mgrid[0:N, 0:N].astype(np.float64)
    f = np.zeros((N, N))
    for h, k, a, p in WAVES:
        f += a * np.cos(2 * np.pi * (h * 8 * x + k * 8 * y) / N + p)
    ky = np.fft.fftfreq(N)[:, None]
    kx = np.fft.fftfreq(N)[None, :]
    return np.real(np.fft.ifft2(np.fft.fft2(f) * np.exp(-2j * np.pi * (kx * dx + ky * dy))))


path, dx, dy = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
stack = np.stack([frame(i * dx, i * dy) for i in range(10)]).astype(np.float32)
with mrcfile.new(path, overwrite=True) as m:
    m.set_data(stack)
