#!/usr/bin/python3
"""Synthetic peaks and reference results of the lattice fits.

Writes, beside this script:
  biweight_peaks.txt      x y value of peaks on a lattice with origin
                          (100.5, 80.25), u (20, 1), v (-1.5, 19), h, k = -4..4,
                          0.05 px Gaussian noise and every tenth peak moved
                          3 px (x + 2.4, y + 1.8).
  biweight_reference.txt  the lattice (ox oy ux uy vx vy) and final scale of
                          ten iterations of the Tukey-biweight refinement
                          (tolerance 0.25, starting from the true lattice),
                          then the lattice of one plain least-squares fit.
  cubic_peaks.txt         x y of peaks with a cubic distortion, h, k = -4..4,
                          and the model coefficients that made them.

Run with /usr/bin/python3 (numpy only) from any folder.
"""
import os

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))


def lattice_indices(lat, x, y):
    ox, oy, ux, uy, vx, vy = lat
    det = ux * vy - uy * vx
    h = (vy * (x - ox) - vx * (y - oy)) / det
    k = (ux * (y - oy) - uy * (x - ox)) / det
    return h, k


def inear(a):
    # Halves away from zero.
    return np.where(a >= 0, np.floor(a + 0.5), np.ceil(a - 0.5))


def accepted(lat, x, y, tol):
    h, k = lattice_indices(lat, x, y)
    H, K = inear(h), inear(k)
    ok = (np.abs(h - H) < tol) & (np.abs(k - K) < tol)
    return ok, H, K


def weighted_solve(x, y, H, K, w):
    A = np.stack([np.ones_like(H), H, K], axis=1)
    N = (A * w[:, None]).T @ A / w.sum()
    bx = (A * w[:, None]).T @ x / w.sum()
    by = (A * w[:, None]).T @ y / w.sum()
    sx = np.linalg.solve(N, bx)
    sy = np.linalg.solve(N, by)
    return np.array([sx[0], sy[0], sx[1], sy[1], sx[2], sy[2]])


def biweight(lat, x, y, value, tol):
    b = np.ones_like(x)
    S = 0.0
    for _ in range(10):
        ok, H, K = accepted(lat, x, y, tol)
        w = b * value
        w = np.where(ok, w, 0.0)
        if w.sum() == 0:
            break
        lat = weighted_solve(x[ok], y[ok], H[ok], K[ok], w[ok])
        ok, H, K = accepted(lat, x, y, tol)
        X = lat[0] + H * lat[2] + K * lat[4]
        Y = lat[1] + H * lat[3] + K * lat[5]
        r = np.where(ok, (np.abs(x - X) + np.abs(y - Y)) / 2, 1000.0)
        wb = np.where(ok, b * value, 0.0)
        S = (wb * r).sum() / wb.sum()
        if S <= 0:
            break
        q = r / S
        b = np.where(q < 4.684999942779541, (1 - 0.04555969685 * q * q) ** 2, 0.0)
    return lat, S


def plain(lat, x, y, tol):
    ok, H, K = accepted(lat, x, y, tol)
    return weighted_solve(x[ok], y[ok], H[ok], K[ok], np.ones(ok.sum()))


def main():
    rng = np.random.default_rng(20261218)
    truth = np.array([100.5, 80.25, 20.0, 1.0, -1.5, 19.0])
    h, k = np.meshgrid(np.arange(-4, 5), np.arange(-4, 5), indexing="ij")
    h = h.ravel().astype(float)
    k = k.ravel().astype(float)
    x = truth[0] + h * truth[2] + k * truth[4] + rng.normal(0, 0.05, h.size)
    y = truth[1] + h * truth[3] + k * truth[5] + rng.normal(0, 0.05, h.size)
    outliers = np.arange(h.size) % 10 == 3
    x[outliers] += 2.4
    y[outliers] += 1.8
    x = x.astype(np.float32).astype(float)
    y = y.astype(np.float32).astype(float)
    value = np.ones_like(x)
    np.savetxt(os.path.join(HERE, "biweight_peaks.txt"), np.stack([x, y, value], axis=1), fmt="%.9g")
    robust, scale = biweight(truth.copy(), x, y, value, 0.25)
    least = plain(truth.copy(), x, y, 0.25)
    with open(os.path.join(HERE, "biweight_reference.txt"), "w") as f:
        f.write(" ".join("%.12g" % v for v in robust) + " %.12g\n" % scale)
        f.write(" ".join("%.12g" % v for v in least) + "\n")

    # A cubic distortion: the 13 terms 1, h, k, h2, k2, hk, h3, h2k, hk2, k3,
    # h4, k4, h2k2.
    cx = np.array([200, 12, 0.5, 0.02, -0.01, 0.015, 0.002, -0.001, 0.0015, 0.001, 0.0002, -0.0001, 0.0001])
    cy = np.array([150, -0.4, 11, -0.01, 0.03, 0.01, -0.001, 0.002, -0.0005, 0.0025, -0.0001, 0.0002, 0.00015])
    T = np.stack([np.ones_like(h), h, k, h * h, k * k, h * k, h ** 3, h * h * k, h * k * k, k ** 3, h ** 4, k ** 4,
                  h * h * k * k], axis=1)
    X = (T @ cx).astype(np.float32)
    Y = (T @ cy).astype(np.float32)
    with open(os.path.join(HERE, "cubic_peaks.txt"), "w") as f:
        f.write(" ".join("%.9g" % v for v in cx) + "\n")
        f.write(" ".join("%.9g" % v for v in cy) + "\n")
        for i in range(h.size):
            f.write("%d %d %.9g %.9g\n" % (h[i], k[i], X[i], Y[i]))


if __name__ == "__main__":
    main()
