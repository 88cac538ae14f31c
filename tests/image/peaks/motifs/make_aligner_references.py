#!/usr/bin/python3
"""References of the image-series aligner: pairs of images of one area, the
second moved by a known sub-pixel shift, and the shift that
skimage.registration.phase_cross_correlation(upsample_factor=20) finds to
bring the second onto the first.

The area is a field of atom-like Gaussian blobs (sigma 2 px) at random
places, a broadband image. (The synthetic generator's pattern is a sum of
four plane waves: its sparse spectrum cannot be registered by whitened phase
correlation, skimage's included, so the estimators are compared here.)

- noisy pairs: counts up to 20 with Poisson noise and 5 % dead pixels, the
  second moved by bilinear interpolation with nearest-edge values
  (scipy.ndimage.shift, order 1, mode "nearest"), as the aligner moves images;
- clean pairs: a periodic field with counts up to 1e7 (Poisson noise of a few
  1e-4), the second moved by an exact Fourier shift, where phase correlation
  is well posed and skimage's shift is the reference.

Run in this folder with /usr/bin/python3. Writes aligner_pairs.f64 (per pair
the N x N reference then the N x N moving image, little-endian float64, the
noisy pairs first) and aligner_shifts.txt (per pair: kind, the dy dx of the
move, skimage's dy dx).
"""
import numpy as np
from scipy import ndimage
from skimage.registration import phase_cross_correlation

N = 128
rng = np.random.default_rng(2026)
yy, xx = np.mgrid[0:N, 0:N]


def blob_field(periodic):
    field = np.zeros((N, N))
    for _ in range(160):
        cy, cx = rng.random(2) * N
        dy, dx = yy - cy, xx - cx
        if periodic:
            dy = (dy + N / 2) % N - N / 2
            dx = (dx + N / 2) % N - N / 2
        field += (0.6 + 0.4 * rng.random()) * np.exp(-(dy ** 2 + dx ** 2) / (2 * 2.0 ** 2))
    return field / field.max()


moves = [(2.3, -1.7), (-4.6, 3.2), (0.4, 6.1), (0.8, -0.6)]
data, lines = [], []
lam = 20 * blob_field(False)
for dy, dx in moves:
    a = rng.poisson(lam).astype(np.float64)
    b = rng.poisson(ndimage.shift(lam, (dy, dx), order=1, mode="nearest")).astype(np.float64)
    a[rng.random((N, N)) < 0.05] = 0
    b[rng.random((N, N)) < 0.05] = 0
    s = phase_cross_correlation(a, b, upsample_factor=20)[0]
    data += [a, b]
    lines.append(f"noisy {dy} {dx} {s[0]} {s[1]}")
lam = 1e7 * blob_field(True)
for dy, dx in moves:
    a = rng.poisson(lam).astype(np.float64)
    m = np.fft.ifft2(ndimage.fourier_shift(np.fft.fft2(lam), (dy, dx))).real
    b = rng.poisson(np.maximum(m, 0)).astype(np.float64)
    s = phase_cross_correlation(a, b, upsample_factor=20)[0]
    data += [a, b]
    lines.append(f"clean {dy} {dx} {s[0]} {s[1]}")
np.stack(data).tofile("aligner_pairs.f64")
with open("aligner_shifts.txt", "w") as f:
    f.write("\n".join(lines) + "\n")
