#!/usr/bin/env python3
"""Reference data of the elliptical and complex elliptical peak-fit tests.

elliptical_64x64.f32: a noisy elliptical Gaussian
  A·exp(-(p·dx² + 2q·dx·dy + s·dy²)) + B about (31.6, 32.3), float32 rows.
complex_64x64.f32: a complex peak whose real and imaginary parts are
  elliptical Gaussians about one centre (31.4, 32.2), with a little noise
  (the squared modulus leaves the two parts nearly interchangeable, so that
  more noise leaves the optimum ill-determined), interleaved re, im.

For each, the pixels the fit walks around the peak pixel (32, 32) are
rebuilt here with the program's rules (the spiral of radius 20 of the
elliptical fits, the ridge map of the real parts, at least 100 pixels, then
on until more than 3 ridge pixels were met) and the model is fitted to them
with scipy.optimize.least_squares. elliptical_reference.txt and
complex_reference.txt hold: n, then the centre x, y and the other fitted
parameters in the order of the result tables.

Run from this folder: python3 make_elliptical_references.py
"""
import math

import numpy as np
from scipy.optimize import least_squares


def t2spiral(r):
    side = 2 * r
    visited = set()
    out = []
    a = 1.0 / r
    angle_step = math.atan(a)
    radial_step = a * a
    for t in range(r ** 3):
        if len(out) >= side * side:
            break
        rho = radial_step * t
        theta = t * angle_step
        dx = int(rho * math.cos(theta))
        dy = int(rho * math.sin(theta))
        c, w = r + dx, r + dy
        if c < 0 or c >= side or w < 0 or w >= side or (c, w) in visited:
            continue
        visited.add((c, w))
        out.append((dx, dy))
    return out


def ridge_map(re):
    h, w = re.shape
    L = np.roll(re, 1, axis=1)
    R = np.roll(re, -1, axis=1)
    U = np.roll(re, 1, axis=0)
    D = np.roll(re, -1, axis=0)
    return ((re <= L) & (re <= R)) | ((re <= U) & (re <= D))


def walk(re, x, y, spiral, pixels=100):
    ridges = ridge_map(re)
    taken = []
    count = 0
    for k, (dx, dy) in enumerate(spiral):
        if k >= pixels and count > 3:
            break
        cx, cy = x + dx, y + dy
        if ridges[cy, cx]:
            count += 1
        taken.append((dx, dy))
    return taken


def ellipse(dx, dy, amp, p, q, s, base):
    return amp * np.exp(-(p * dx * dx + 2 * q * dx * dy + s * dy * dy)) + base


def write(name, values):
    with open(name, "w") as f:
        f.write(" ".join("%.9g" % v for v in values) + "\n")


def main():
    rng = np.random.default_rng(83)
    yy, xx = np.mgrid[0:64, 0:64].astype(float)
    spiral = t2spiral(20)

    # Elliptical.
    img = ellipse(xx - 31.6, yy - 32.3, 100.0, 0.05, 0.012, 0.08, 10.0)
    img = (img + rng.normal(0.0, 0.5, img.shape)).astype(np.float32)
    img.tofile("elliptical_64x64.f32")
    pix = walk(img, 32, 32, spiral)
    dx = np.array([p[0] for p in pix], float)
    dy = np.array([p[1] for p in pix], float)
    v = np.array([img[32 + p[1], 32 + p[0]] for p in pix], float)

    def res(a):
        return ellipse(dx - a[0], dy - a[1], a[2], a[3], a[4], a[5], a[6]) - v

    fit = least_squares(res, [0, 0, 90, 0.04, 0, 0.04, 10], xtol=1e-14, ftol=1e-14, gtol=1e-14)
    a = fit.x
    write("elliptical_reference.txt", [len(pix), 32 + a[0], 32 + a[1], a[2], abs(a[3]), abs(a[4]), abs(a[5]), a[6]])

    # Complex: |R + iI|² with a common centre.
    re = ellipse(xx - 31.4, yy - 32.2, 60.0, 0.06, 0.01, 0.05, 5.0)
    im = ellipse(xx - 31.4, yy - 32.2, 30.0, 0.09, -0.015, 0.07, 2.0)
    re = (re + rng.normal(0.0, 0.02, re.shape)).astype(np.float32)
    im = (im + rng.normal(0.0, 0.02, im.shape)).astype(np.float32)
    inter = np.empty((64, 128), np.float32)
    inter[:, 0::2] = re
    inter[:, 1::2] = im
    inter.tofile("complex_64x64.f32")
    pix = walk(re, 32, 32, spiral)
    dx = np.array([p[0] for p in pix], float)
    dy = np.array([p[1] for p in pix], float)
    v = np.array([float(re[32 + p[1], 32 + p[0]]) ** 2 + float(im[32 + p[1], 32 + p[0]]) ** 2 for p in pix])

    def cres(a):
        r = ellipse(dx - a[0], dy - a[1], a[2], a[3], a[4], a[5], a[6])
        i = ellipse(dx - a[0], dy - a[1], a[7], a[8], a[9], a[10], a[11])
        return r * r + i * i - v

    fit = least_squares(cres, [0, 0, 55, 0.05, 0, 0.05, 5, 28, 0.08, 0, 0.06, 2], xtol=1e-15, ftol=1e-15,
                        gtol=1e-15)
    a = fit.x
    write("complex_reference.txt",
          [len(pix), 32 + a[0], 32 + a[1], a[2], abs(a[3]), abs(a[4]), abs(a[5]), a[6], a[7], abs(a[8]), abs(a[9]),
           abs(a[10]), a[11]])


if __name__ == "__main__":
    main()
