#!/usr/bin/python3
"""Reference values of the analysis of column values through focus, computed
independently with numpy and scipy in double precision:

  column_circles.txt, one record a line, "key numbers...":
    exact_values i re0 im0 re1 im1 ...   the 12 focus values of column i on
                                         its circle through (1, 0)
    exact_circle i cx cy r               that circle
    noisy_values i re0 im0 ...           the same values with Gaussian noise
                                         (sigma 0.005, seed 7)
    noisy_circle i cx cy r               numpy's algebraic least-squares
                                         circle of the noisy values: the
                                         minimum of sum((x-cx)^2+(y-cy)^2-r^2)^2
    centre_circle cx cy r                numpy's algebraic circle through the
                                         four exact centres
    common x y                           scipy.optimize.least_squares: the
                                         minimum over P of
                                         sum_i(|P - o_i|^2 - r_i^2)^2 for the
                                         noisy circles o_i, r_i
    refit i cx cy r                      least_squares: the centre q of column
                                         i minimising
                                         sum_k(|v_k - q|^2 - |P - q|^2)^2 with
                                         P = common, r = |q - P|
    offset_values re0 im0 ...            values on the unit circle about 0
                                         whose angles t_k from the direction
                                         of the common point (1, 0) have
                                         1/t_k on a line in k (slightly
                                         perturbed)
    offset k                             numpy.polyfit's line through the
                                         inverse angles reaching -0.3184711

Run from this folder: python3 column_circles_reference.py
"""
import numpy as np
from scipy.optimize import least_squares

F = 12
COMMON = np.array([1.0, 0.0])
CENTRES = np.array([[0.6, 0.3], [0.4, -0.5], [1.5, 0.6], [1.3, -0.4]])
rng = np.random.default_rng(7)
lines = []


def row(key, *numbers):
    lines.append(key + " " + " ".join("%.9g" % v for v in numbers))


def values_on(centre):
    r = np.linalg.norm(centre - COMMON)
    alpha = np.arctan2(COMMON[1] - centre[1], COMMON[0] - centre[0])
    theta = alpha - 0.3 - np.arange(F) * (5.0 / (F - 1))
    return centre[0] + r * np.cos(theta), centre[1] + r * np.sin(theta), r


def algebraic_circle(x, y):
    a = np.column_stack([2 * x, 2 * y, np.ones_like(x)])
    (cx, cy, c), *_ = np.linalg.lstsq(a, x * x + y * y, rcond=None)
    return cx, cy, np.sqrt(c + cx * cx + cy * cy)


row("centre_circle", *algebraic_circle(CENTRES[:, 0], CENTRES[:, 1]))
noisy = []
for i, centre in enumerate(CENTRES):
    x, y, r = values_on(centre)
    row("exact_values", i, *np.column_stack([x, y]).ravel())
    row("exact_circle", i, centre[0], centre[1], r)
    xn = x + rng.normal(0, 0.005, F)
    yn = y + rng.normal(0, 0.005, F)
    row("noisy_values", i, *np.column_stack([xn, yn]).ravel())
    circle = algebraic_circle(xn, yn)
    row("noisy_circle", i, *circle)
    noisy.append((xn, yn, circle))

o = np.array([[c[0], c[1]] for _, _, c in noisy])
rr = np.array([c[2] for _, _, c in noisy])
common = least_squares(lambda p: ((p - o) ** 2).sum(axis=1) - rr ** 2, COMMON + 0.05,
                       xtol=1e-15, ftol=1e-15, gtol=1e-15).x
row("common", *common)
for i, (xn, yn, circle) in enumerate(noisy):
    v = np.column_stack([xn, yn])
    q = least_squares(lambda q: ((v - q) ** 2).sum(axis=1) - ((common - q) ** 2).sum(),
                      np.array(circle[:2]), xtol=1e-15, ftol=1e-15, gtol=1e-15).x
    row("refit", i, q[0], q[1], np.linalg.norm(q - common))

k = np.arange(F)
u = -0.2 - 0.02 * k + 0.002 * np.sin(1.7 * k)
t = 1.0 / u
row("offset_values", *np.column_stack([np.cos(t), np.sin(t)]).ravel())
b1, b0 = np.polyfit(k, 1.0 / t, 1)
row("offset", (-0.3184711 - b0) / b1)

with open("column_circles.txt", "w") as out:
    out.write("\n".join(lines) + "\n")
