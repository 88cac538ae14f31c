#!/usr/bin/env python3
"""The lattice image of the peak builtin tests (ScriptPeakBuiltinsTest.cpp and
the image-window peak tests): Gaussian spots A exp(-r^2 / w^2) + 5 on the
points origin + i u + j v of an oblique lattice, with Gaussian noise of
standard deviation 0.3, in a 96 x 96 float image.

peak_lattice_image.txt, one name and its values per line:
  size      width height
  lattice   origin x, origin y, u x, u y, v x, v y
  width     w of every spot
  noise     the noise's standard deviation
  spots     x y A of every spot whose centre lies on the image, row by row
  pixels    the image, row by row (four decimals)
Run from this folder: python3 make_peak_lattice_image.py
"""
import numpy as np

rng = np.random.default_rng(20261219)
W = H = 96
origin = np.array([10.3, 9.7])
u = np.array([14.0, 2.0])
v = np.array([5.0, 13.0])
w = 2.5
noise = 0.3

spots = []
for i in range(-8, 12):
    for j in range(-8, 12):
        x, y = origin + i * u + j * v
        if -10 <= x <= W + 10 and -10 <= y <= H + 10:
            spots.append((x, y, rng.uniform(80.0, 120.0)))

yy, xx = np.mgrid[0:H, 0:W]
image = np.full((H, W), 5.0)
for x, y, a in spots:
    image += a * np.exp(-((xx - x) ** 2 + (yy - y) ** 2) / w ** 2)
image += rng.normal(0.0, noise, image.shape)
image = np.round(image, 4).astype(np.float32)

inside = [(x, y, a) for x, y, a in spots if 0 <= x <= W - 1 and 0 <= y <= H - 1]
with open("peak_lattice_image.txt", "w") as f:
    f.write("size %d %d\n" % (W, H))
    f.write("lattice " + " ".join(repr(float(c)) for c in (*origin, *u, *v)) + "\n")
    f.write("width %r\n" % w)
    f.write("noise %r\n" % noise)
    f.write("spots " + " ".join("%r %r %r" % (float(x), float(y), float(a)) for x, y, a in inside) + "\n")
    f.write("pixels " + " ".join("%.4f" % p for p in image.ravel()) + "\n")
