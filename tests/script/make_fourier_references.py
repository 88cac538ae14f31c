#!/usr/bin/python3
"""Writes fourier_references.txt: coefficients of numpy.fft.fft2 (unscaled)
and numpy.fft.ifft2 (normalised) of three test images that
tests/script/ScriptTransformBuiltinsTest.cpp makes with the same formulas
(pixel (x, y), x the column):
  real 256 x 256 and 255 x 128: sin(0.21 x) + 0.5 cos(0.13 y + 0.07 x) + ((x * y) % 7) / 7
  complex 64 x 48: cos(0.2 x + 0.1 y) + i sin(0.005 x y)
Each case is a line "case width height", then lines "fft|ifft x y re im"
for a fixed choice of frequencies (x the column index in FFT order).
Run from this folder: /usr/bin/python3 make_fourier_references.py
"""
import numpy as np


def real_image(w, h):
    yi, xi = np.mgrid[0:h, 0:w]
    x, y = xi.astype(np.float64), yi.astype(np.float64)
    return (np.sin(0.21 * x) + 0.5 * np.cos(0.13 * y + 0.07 * x) + ((xi * yi) % 7) / 7.0).astype(np.float32)


def complex_image(w, h):
    y, x = np.mgrid[0:h, 0:w].astype(np.float64)
    return (np.cos(0.2 * x + 0.1 * y) + 1j * np.sin(0.005 * x * y)).astype(np.complex64)


rng = np.random.default_rng(5)
with open('fourier_references.txt', 'w') as out:
    for name, image in (('real', real_image(256, 256)), ('real', real_image(255, 128)),
                        ('complex', complex_image(64, 48))):
        h, w = image.shape
        out.write('%s %d %d\n' % (name, w, h))
        transforms = [('fft', np.fft.fft2(image.astype(np.complex128)))]
        if name == 'complex':
            transforms.append(('ifft', np.fft.ifft2(image.astype(np.complex128))))
        points = [(0, 0), (1, 0), (0, 1), (w // 2, h // 2), (w - 1, h - 1), (w // 2, 0), (3, h - 2)]
        points += [(int(a), int(b)) for a, b in zip(rng.integers(0, w, 40), rng.integers(0, h, 40))]
        for kind, F in transforms:
            for x, y in points:
                out.write('%s %d %d %.9g %.9g\n' % (kind, x, y, F[y, x].real, F[y, x].imag))
