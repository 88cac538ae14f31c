#!/usr/bin/env python3
"""Reference data of the peak-fitting engine tests, computed with scipy.

gaussian_lm_<case>.txt: the first 368 pixels of the spiral walk of a 25-pixel
window (the order of TSpiral(25, 368, 2), rebuilt here with the same
arithmetic) with the values of a Gaussian peak (a5·exp(-r²/a3²) + a4), with
and without noise; the start parameters the fits would use; the optimum of
scipy.optimize.least_squares(method='lm') from that start and the covariance
pcov of scipy.optimize.curve_fit(absolute_sigma=True) at unit sigma.

plane_lstsq.txt: noisy points z(x, y) about a tilted plane at peak positions
of an image and numpy.linalg.lstsq's plane z = a·x + b·y + d through them.

circle_<scale>.txt: noisy points of a circle (float32, as the program holds
them) and the minimum of sum(((x-cx)² + (y-cy)² - r²)²) found by
scipy.optimize.minimize, at pixel scale and at 100 times that scale.

Run from this folder: python3 make_fitting_references.py
"""
import math

import numpy as np
from scipy.optimize import curve_fit, least_squares, minimize


def spiral(size, count):
    """The two-dimensional walk of TSpiral: pixels (column, row) in order."""
    h = size / 2.0
    angle_step = math.atan(1.0 / size)
    radius_step = 1.0 / float(size * size)
    taken = set()
    pixels = []
    for e in range(size ** 3):
        if len(pixels) >= max(size * size, count) or len(pixels) >= (size - 1) ** 2:
            break
        radius = float(e) * radius_step
        angle = float(e) * angle_step
        cp = h + radius * math.sin(angle)
        rp = h + radius * math.cos(angle)
        if not (cp > 0.0 and rp > 0.0):
            continue
        c, r = int(cp), int(rp)
        if c <= 0 or c >= size or r <= 0 or r >= size or (c, r) in taken:
            continue
        taken.add((c, r))
        pixels.append((c, r))
    return pixels


def gauss2(xy, a1, a2, a3, a4, a5):
    x, y = xy
    return a5 * np.exp(-((x - a1) ** 2 + (y - a2) ** 2) / a3 ** 2) + a4


def write_gaussian(name, noise, seed):
    pixels = spiral(25, 368)[:368]
    X = np.array([p[0] for p in pixels], dtype=float)
    Y = np.array([p[1] for p in pixels], dtype=float)
    truth = (12.37, 11.71, 3.1, 10.0, 100.0)
    rng = np.random.default_rng(seed)
    values = gauss2((X, Y), *truth) + noise * rng.standard_normal(X.size)
    # The program's data are float pixels.
    values = values.astype(np.float32).astype(float)
    start = np.array([12.0, 12.0, 5.0, values.min(), values.max() - values.min()])
    fit = least_squares(lambda a: gauss2((X, Y), *a) - values, start, method='lm', xtol=1e-15, ftol=1e-15,
                        gtol=1e-15, max_nfev=10000)
    popt, pcov = curve_fit(gauss2, (X, Y), values, p0=fit.x, sigma=np.ones(X.size), absolute_sigma=True,
                           method='lm', xtol=1e-15, ftol=1e-15, gtol=1e-15, maxfev=10000)
    assert np.allclose(popt, fit.x, rtol=1e-9, atol=1e-9), (popt, fit.x)
    with open(name, 'w') as f:
        f.write('# pixels %d\n' % X.size)
        f.write('start ' + ' '.join('%.17g' % v for v in start) + '\n')
        f.write('optimum ' + ' '.join('%.17g' % v for v in fit.x) + '\n')
        for row in pcov:
            f.write('pcov ' + ' '.join('%.17g' % v for v in row) + '\n')
        for x, y, v in zip(X, Y, values):
            f.write('%d %d %.9g\n' % (x, y, v))


def circle_cost(p, x, y):
    d = (x - p[0]) ** 2 + (y - p[1]) ** 2 - p[2] ** 2
    return np.sum(d * d)


def circle_gradient(p, x, y):
    dx, dy = x - p[0], y - p[1]
    d = dx * dx + dy * dy - p[2] ** 2
    return np.array([np.sum(-4 * d * dx), np.sum(-4 * d * dy), np.sum(-4 * d * p[2])])


def write_circle(name, scale, seed):
    rng = np.random.default_rng(seed)
    angles = np.linspace(0.2, 4.9, 30)
    cx, cy, r = 40.3, 27.9, 15.2
    x = (cx + r * np.cos(angles) + 0.4 * rng.standard_normal(angles.size)) * scale
    y = (cy + r * np.sin(angles) + 0.4 * rng.standard_normal(angles.size)) * scale
    x = x.astype(np.float32).astype(float)
    y = y.astype(np.float32).astype(float)
    # Scaled so that the minimiser's tolerances mean the same at both scales.
    s = scale ** 4
    start = np.array([cx * scale * 1.05, cy * scale * 0.95, r * scale * 1.1])
    result = minimize(lambda p: circle_cost(p * scale, x, y) / s, start / scale,
                      jac=lambda p: circle_gradient(p * scale, x, y) * scale / s, method='BFGS',
                      options={'gtol': 1e-12, 'maxiter': 10000})
    best = result.x * scale
    check = least_squares(lambda p: (x - p[0]) ** 2 + (y - p[1]) ** 2 - p[2] ** 2, best, method='lm',
                          xtol=1e-15, ftol=1e-15, gtol=1e-15)
    assert np.allclose(check.x, best, rtol=1e-8), (check.x, best)
    with open(name, 'w') as f:
        f.write('minimum %.17g %.17g %.17g %.17g\n' % (best[0], best[1], best[2], circle_cost(best, x, y)))
        for px, py in zip(x, y):
            f.write('%.9g %.9g\n' % (px, py))


def write_plane(name, seed):
    rng = np.random.default_rng(seed)
    x = rng.uniform(10, 1000, 45)
    y = rng.uniform(10, 700, 45)
    z = 0.013 * x + 0.0042 * y - 3.5 + rng.normal(0, 0.2, x.size)
    A = np.column_stack([x, y, np.ones_like(x)])
    solution = np.linalg.lstsq(A, z, rcond=None)[0]
    with open(name, 'w') as f:
        f.write('solution %.17g %.17g %.17g\n' % tuple(solution))
        for row in zip(x, y, z):
            f.write('%.17g %.17g %.17g\n' % row)


if __name__ == '__main__':
    write_gaussian('gaussian_lm_exact.txt', 0.0, 1)
    write_gaussian('gaussian_lm_noisy.txt', 2.0, 2)
    write_circle('circle_pixels.txt', 1.0, 3)
    write_circle('circle_scaled.txt', 100.0, 3)
    write_plane('plane_lstsq.txt', 4)
