#!/usr/bin/python3
"""Reference images of the geometric phase analysis, computed independently
with numpy (numpy.fft, double precision; the masks in single precision, as
the program forms them, so that pixels on a sharp mask's edge agree):

  geometric_phase_images.txt  blocks "name W H" followed by H lines of W
                              values: each case's input image and, per mask
                              type m (0 sharp, 1 soft, 2 Gaussian), its
                              phase image "case.phase.m"; for the Gaussian
                              mask also "case.gx", "case.gy" (local g, y
                              counted upwards), "case.amplitude" and
                              "case.bragg" (2 Re B)

Cases (gx, gy: the reflection in pixels of the centred power spectrum,
zero frequency at (W/2, H/2); r the mask radius; q = sy/sx):
  cosine     40 x 32, two cosines, g at the non-integer (27.3, 11.4), q 1
  elliptic   the same image, g at (27.3, 11.4), q 1.25
  displaced  48 x 48, two lattice fringes under the smooth displacement
             u = (0.8 sin(2πy/H), 0.6 cos(2πx/W)) pixels, g1 of (8, 3)
             cycles at (32, 27)

Run from this folder: python3 geometric_phase_reference.py
"""
import numpy as np


def mask(w, h, kind, gx, gy, r, q):
    y, x = np.mgrid[0:h, 0:w].astype(np.float32)
    gx, gy, r, q = np.float32(gx), np.float32(gy), np.float32(r), np.float32(q)
    d2 = (x - gx) ** 2 + ((y - gy) * q) ** 2
    d = np.sqrt(d2)
    if kind == 0:
        return (d2 <= r * r).astype(np.float64)
    if kind == 1:
        return np.where(d < 0.8 * r, 1.0, np.exp(-((d - 0.8 * r) ** 2) / (0.2 * r) ** 2)).astype(np.float64)
    return np.where(d2 < 4 * r * r, np.exp(-d2 / (r * r)), 0.0).astype(np.float64)


def wrap(p):
    k = np.where(p >= 0, np.floor(p / (2 * np.pi) + 0.5), np.ceil(p / (2 * np.pi) - 0.5))
    return p - 2 * np.pi * k


def analyse(img, kind, gx, gy, r, q):
    h, w = img.shape
    m = np.roll(mask(w, h, kind, gx, gy, r, q), (-(h // 2), -(w // 2)), axis=(0, 1))
    b = np.fft.ifft2(np.fft.fft2(img) * m)
    gX, gY = gx - w // 2, gy - h // 2
    y, x = np.mgrid[0:h, 0:w].astype(float)
    p = wrap(np.angle(b) - 2 * np.pi * (x * gX / w + y * gY / h))
    dx = np.sin(np.diff(p, axis=1))
    dx = np.concatenate([dx, dx[:, -1:]], axis=1)
    dy = np.sin(np.diff(p, axis=0))
    dy = np.concatenate([dy, dy[-1:, :]], axis=0)
    return p, dx * w / (2 * np.pi) + gX, -(dy * h / (2 * np.pi) + gY), np.abs(b), 2 * b.real


def cosine():
    w, h = 40, 32
    y, x = np.mgrid[0:h, 0:w].astype(float)
    return 1 + np.cos(2 * np.pi * (7 * x / w - 5 * y / h) + 0.4) + 0.5 * np.cos(2 * np.pi * (3 * x / w + 6 * y / h))


def displaced():
    w = h = 48
    y, x = np.mgrid[0:h, 0:w].astype(float)
    ux, uy = 0.8 * np.sin(2 * np.pi * y / h), 0.6 * np.cos(2 * np.pi * x / w)
    xs, ys = x - ux, y - uy
    return 2 + np.cos(2 * np.pi * (8 * xs / w + 3 * ys / h)) + np.cos(2 * np.pi * (-3 * xs / w + 8 * ys / h))


CASES = [('cosine', cosine(), 27.3, 11.4, 4.0, 1.0), ('elliptic', cosine(), 27.3, 11.4, 4.0, 1.25),
         ('displaced', displaced(), 32.0, 27.0, 3.0, 1.0)]

blocks = []
for name, img, gx, gy, r, q in CASES:
    img = img.astype(np.float32).astype(np.float64)
    blocks.append((name, img))
    for kind in range(3):
        p, lgx, lgy, amp, bragg = analyse(img, kind, gx, gy, r, q)
        blocks.append((f'{name}.phase.{kind}', p))
    blocks += [(f'{name}.gx', lgx), (f'{name}.gy', lgy), (f'{name}.amplitude', amp), (f'{name}.bragg', bragg)]

with open('geometric_phase_images.txt', 'w') as f:
    for name, a in blocks:
        f.write(f'{name} {a.shape[1]} {a.shape[0]}\n')
        for row in a:
            f.write(' '.join(f'{v:.9g}' for v in row) + '\n')
