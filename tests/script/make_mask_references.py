#!/usr/bin/python3
"""Writes mask_references.txt: the mask images of the mask builtins written
from their definitions with numpy, at chosen pixels. Pixel (x, y), x the
column; distances from the centre (w // 2, h // 2):
  circular, radius R, edge e: 1 within R, 0 beyond R + e, cos((r - R) pi / (2 e)) between
  cosine: sin^2(pi (x + 1) / (w + 1)) sin^2(pi (y + 1) / (h + 1))
  hanning: sin^2(pi x / w) sin^2(pi y / h)
Each mask is a line "name width height", then lines "x y value": the row
through the centre and 60 random pixels.
Run from this folder: /usr/bin/python3 make_mask_references.py
"""
import numpy as np


def circular(w, h, R, e):
    y, x = np.mgrid[0:h, 0:w]
    r = np.sqrt((x - w // 2) ** 2 + (y - h // 2) ** 2)
    m = np.where(r <= R, 1.0, 0.0)
    if e > 0:
        edge = (r > R) & (r <= R + e)
        m[edge] = np.cos((r[edge] - R) * np.pi / (2 * e))
    return m


def separable(w, h, kind):
    x, y = np.arange(w), np.arange(h)
    if kind == 'cosine':
        wx, wy = np.sin(np.pi * (x + 1) / (w + 1)) ** 2, np.sin(np.pi * (y + 1) / (h + 1)) ** 2
    else:
        wx, wy = np.sin(np.pi * x / w) ** 2, np.sin(np.pi * y / h) ** 2
    return np.outer(wy, wx)


rng = np.random.default_rng(3)
masks = [('circularmask(256, 128, 50)', circular(256, 128, 50, 0)),
         ('circularmask(256, 128, 50, 5)', circular(256, 128, 50, 5)),
         ('cosinemask(64)', separable(64, 64, 'cosine')),
         ('cosinemask(64, 32)', separable(64, 32, 'cosine')),
         ('hanningmask(48, 40)', separable(48, 40, 'hanning'))]
with open('mask_references.txt', 'w') as out:
    for name, m in masks:
        h, w = m.shape
        out.write('%s|%d %d\n' % (name, w, h))
        points = [(x, h // 2) for x in range(w)]
        points += list(zip(rng.integers(0, w, 60), rng.integers(0, h, 60)))
        for x, y in points:
            out.write('%d %d %.9g\n' % (x, y, m[y, x]))
