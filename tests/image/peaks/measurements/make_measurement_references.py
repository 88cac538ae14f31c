#!/usr/bin/python3
"""Reference data of the lattice-point measurement tests.

- biweight_region.f32, biweight_mask.f32 (21 x 21 floats, rows top down) and
  biweight_plane.txt: a plane with noise and 10 % outliers on a background
  ring, and the plane of the iteratively reweighted (Tukey biweight) fit
  computed here with numpy, pass by pass as the background fit does it.
- spots_256.f32 (256 x 256 floats), spot_template.f32 (16 x 16) and
  spots_reference.txt: a diffraction pattern of one Gaussian spot shape
  scaled by known intensities on a sloped background, on a lattice with a
  mild quadratic distortion (each spot on the pixel nearest to its distorted
  lattice point); the reference lists each spot's indices, true
  position and scale, and the quadratic model coefficients (terms 1, h, k,
  h^2, k^2, hk) of x and y.

Run from anywhere: /usr/bin/python3 make_measurement_references.py
"""
import os

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))


def biweight_reference():
    rng = np.random.default_rng(7)
    n = 21
    y, x = np.mgrid[0:n, 0:n].astype(np.float64)
    region = 1.5 * x - 0.7 * y + 30.0 + rng.normal(0.0, 0.2, (n, n))
    outliers = rng.random((n, n)) < 0.10
    region[outliers] += 50.0
    region = region.astype(np.float32)
    mask = (((x - 10) ** 2 + (y - 10) ** 2) > 36).astype(np.float32)
    fits = mask > 0.001
    v = region.astype(np.float64)
    w = np.ones((n, n))
    previous = 1e8
    btune = 4.685
    btune2 = 1.0 / btune ** 2
    plane = None
    for _ in range(16):  # NumbBiwt + 1 passes
        ww = w[fits]
        xs, ys, vs = x[fits], y[fits], v[fits]
        m = np.array([[np.sum(ww * xs * xs), np.sum(ww * xs * ys), np.sum(ww * xs)],
                      [np.sum(ww * xs * ys), np.sum(ww * ys * ys), np.sum(ww * ys)],
                      [np.sum(ww * xs), np.sum(ww * ys), np.sum(ww)]])
        rhs = np.array([np.sum(ww * vs * xs), np.sum(ww * vs * ys), np.sum(ww * vs)])
        plane = np.linalg.solve(m, rhs)
        e = np.where(fits, np.abs(v - (plane[0] * x + plane[1] * y + plane[2])), 10000.0)
        sw = np.sum(w[fits])
        s = 0.5 if sw <= 1e-6 else np.sum(w[fits] * e[fits]) / sw
        if abs(previous - s) < 0.001:
            break
        u = e / max(0.05, s)
        w = np.where(u < btune, (1.0 - u * u * btune2) ** 2, 0.0)
        previous = s
    region.tofile(os.path.join(HERE, "biweight_region.f32"))
    mask.tofile(os.path.join(HERE, "biweight_mask.f32"))
    with open(os.path.join(HERE, "biweight_plane.txt"), "w") as f:
        f.write("# a b z0 of the biweight plane; then a b z0 of the least-squares plane\n")
        f.write("%.9g %.9g %.9g\n" % tuple(plane))
        ls = np.linalg.lstsq(np.c_[x[fits], y[fits], np.ones(fits.sum())], v[fits], rcond=None)[0]
        f.write("%.9g %.9g %.9g\n" % tuple(ls))


def spot(shape, cx, cy, sigma):
    y, x = np.mgrid[0:shape[0], 0:shape[1]].astype(np.float64)
    return np.exp(-((x - cx) ** 2 + (y - cy) ** 2) / (2.0 * sigma ** 2))


def spots_reference():
    rng = np.random.default_rng(11)
    size = 256
    sigma = 1.6
    origin = np.array([128.0, 128.0])
    u = np.array([26.0, 2.0])
    v = np.array([-3.0, 25.0])
    # x = ox + h ux + k vx + qx (h^2, k^2, hk), likewise y.
    qx = np.array([0.04, -0.03, 0.02])
    qy = np.array([-0.02, 0.05, 0.03])
    cx = np.array([origin[0], u[0], v[0], qx[0], qx[1], qx[2]])
    cy = np.array([origin[1], u[1], v[1], qy[0], qy[1], qy[2]])
    y, x = np.mgrid[0:size, 0:size].astype(np.float64)
    image = 20.0 + 0.05 * x + 0.03 * y
    rows = []
    for h in range(-5, 6):
        for k in range(-5, 6):
            t = np.array([1.0, h, k, h * h, k * k, h * k])
            # Whole pixels, so that every spot is sampled with the same shape.
            px, py = float(np.round(t @ cx)), float(np.round(t @ cy))
            if not (20 <= px <= size - 21 and 20 <= py <= size - 21):
                continue
            if np.hypot(px - origin[0], py - origin[1]) > 100:
                continue
            scale = float(rng.uniform(40.0, 200.0))
            image += scale * spot((size, size), px, py, sigma)
            rows.append((h, k, px, py, scale))
    image.astype(np.float32).tofile(os.path.join(HERE, "spots_256.f32"))
    spot((16, 16), 8.0, 8.0, sigma).astype(np.float32).tofile(os.path.join(HERE, "spot_template.f32"))
    with open(os.path.join(HERE, "spots_reference.txt"), "w") as f:
        f.write("# quadratic model of x, then of y (terms 1 h k h^2 k^2 hk)\n")
        f.write(" ".join("%.9g" % c for c in cx) + "\n")
        f.write(" ".join("%.9g" % c for c in cy) + "\n")
        f.write("# h k x y scale\n")
        for r in rows:
            f.write("%d %d %.6f %.6f %.6f\n" % r)


if __name__ == "__main__":
    biweight_reference()
    spots_reference()
