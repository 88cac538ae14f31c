#!/usr/bin/python3
"""References of the peak read-outs of a complex wave over a 24 x 20 image
(the test fills the same, in single precision): real part
cos(0.37 x - 0.21 y) (1 + 0.05 x), imaginary part sin(0.29 y + 0.13 x)
(0.8 + 0.03 y). At each peak (the test's positions, fractional) the pixel at
the rounded position (halves away from zero) gives the amplitude and phase;
the mean real and imaginary parts over the disc of radius 2 and of radius 0
(the pixel itself) about it, pixels outside the image left out. One line per
peak: x y amplitude phase re2 im2 re0 im0."""
import numpy as np

W, H = 24, 20
PEAKS = [(5.4, 6.6), (12.5, 9.2), (21.7, 18.49)]

y, x = np.mgrid[0:H, 0:W].astype(np.float64)
re = (np.cos(0.37 * x - 0.21 * y) * (1 + 0.05 * x)).astype(np.float32).astype(np.float64)
im = (np.sin(0.29 * y + 0.13 * x) * (0.8 + 0.03 * y)).astype(np.float32).astype(np.float64)


def disc_mean(cx, cy, r):
    inside = ((x - cx) ** 2 + (y - cy) ** 2 <= r * r)
    return re[inside].mean(), im[inside].mean()


for px, py in PEAKS:
    cx, cy = int(np.floor(px + 0.5)), int(np.floor(py + 0.5))
    z = re[cy, cx] + 1j * im[cy, cx]
    re2, im2 = disc_mean(cx, cy, 2)
    re0, im0 = disc_mean(cx, cy, 0)
    print("%g %g %.7f %.7f %.7f %.7f %.7f %.7f" % (px, py, abs(z), np.angle(z), re2, im2, re0, im0))
