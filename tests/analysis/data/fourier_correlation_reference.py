#!/usr/bin/python3
"""Reference values of the Fourier-space correlation, computed
independently with numpy in double precision:

  fourier_correlation_images.txt  the test images, in the layout of
                                  image_matching_images.txt
  fourier_correlation_values.txt  "case value" lines: the exact and the
                                  amplitude coefficient of pairs summed over
                                  the same coefficients, and the whole-pixel
                                  shifts the estimate must find

A shifted image is the band-limited base evaluated at (x - sx, y - sy): the
shift theorem holds exactly for whole and sub-pixel shifts.

Run from this folder: python3 fourier_correlation_reference.py
"""
import numpy as np

rng = np.random.default_rng(1219)
W, H = 16, 12
y, x = np.mgrid[0:H, 0:W].astype(float)


def band_limited(terms, sx=0.0, sy=0.0):
    img = np.zeros((H, W))
    for (u, v, a, phi) in terms:
        img += a * np.cos(2 * np.pi * (u * (x - sx) / W + v * (y - sy) / H) + phi)
    return img + 3.0


# The strongest row-0 and column-0 coefficients have index 3; the first
# harmonics count.
TERMS = [(1, 0, 0.4, 0.3), (3, 0, 1.0, 1.1), (2, 0, 0.2, -0.4), (0, 1, 0.5, 2.0), (0, 3, 0.9, -0.7),
         (0, 2, 0.1, 0.5), (2, 1, 0.3, 0.2), (1, 2, 0.35, -1.2), (4, 3, 0.2, 0.9)]
# The strongest row-0 coefficient has the even index 2.
EVEN = [(1, 0, 0.3, 0.4), (2, 0, 1.0, 0.2), (0, 1, 0.4, 1.0), (0, 3, 0.8, 0.1), (1, 1, 0.2, 0.6)]
SHIFTS = [(3, 0), (0, 2), (5, -4), (2.3, 0), (0, 1.6), (-3.7, 2.2), (7.4, -5.4)]

images = {'base': band_limited(TERMS), 'even': band_limited(EVEN), 'even.half': band_limited(EVEN, W / 2, 0),
          'X': rng.normal(0, 1, (H, W)), 'Y': None}
images['Y'] = 0.6 * images['X'] + rng.normal(0, 1, (H, W))
for i, (sx, sy) in enumerate(SHIFTS):
    images[f'shift{i}'] = band_limited(TERMS, sx, sy)
images = {k: v.astype(np.float32).astype(np.float64) for k, v in images.items()}


def omega(n_w, n_h):
    n = n_w * n_h
    return [i for i in range(1, n // 2) if not (n_w // 2 <= i < n_w)]


def coefficients(a, b, exact):
    fa = np.fft.fft2(a - a.mean()).ravel()
    fb = np.fft.fft2(b - b.mean()).ravel()
    idx = omega(W, H)
    la, lb = fa[idx], fb[idx]
    num = (la.real * lb.real + la.imag * lb.imag).sum() if exact else (np.abs(la) * np.abs(lb)).sum()
    return num / np.sqrt((np.abs(la) ** 2).sum() * (np.abs(lb) ** 2).sum())


values = {'exact.XY': coefficients(images['X'], images['Y'], True),
          'amplitude.XY': coefficients(images['X'], images['Y'], False)}
for i, (sx, sy) in enumerate(SHIFTS):
    a = images[f'shift{i}']
    values[f'exact.shift{i}'] = coefficients(a, images['base'], True)
    values[f'amplitude.shift{i}'] = coefficients(a, images['base'], False)
    # The first image is the base moved by s: the estimate is -s in whole pixels.
    values[f'x.shift{i}'] = (-int(np.round(sx))) % W
    values[f'y.shift{i}'] = (-int(np.round(sy))) % H

with open('fourier_correlation_images.txt', 'w') as f:
    for name, a in images.items():
        f.write(f'{name} {a.shape[1]} {a.shape[0]} r\n')
        for v in a.ravel():
            f.write(f'{v:.9g}\n')
with open('fourier_correlation_values.txt', 'w') as f:
    for k, v in values.items():
        f.write(f'{k} {v:.12g}\n')
