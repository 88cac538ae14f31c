#!/usr/bin/python3
"""Fits a Gaussian to a blurred single bright pixel (STEMDetectorsTest.cpp).

Arguments: a raw little-endian float32 image (row after row), its width,
height, pixel sizes dx, dy (Angstrom) and the angle gamma between its axes
(degrees). The bright pixel was at (0, 0), the blur periodic. Each pixel is
placed at its Cartesian position x = i dx + j dy cos gamma, y = j dy sin gamma
(signed indices, the nearest periodic image), and
A exp(-(m11 x^2 + 2 m12 x y + m22 y^2)) is fitted by least squares. Prints
the full widths at half maximum (Angstrom) along the two principal axes,
larger first. Exit 3 when numpy or scipy is missing.
"""
import sys

try:
    import numpy as np
    from scipy.optimize import curve_fit
except ImportError:
    sys.exit(3)


def main():
    path, nx, ny = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    dx, dy, gamma = float(sys.argv[4]), float(sys.argv[5]), np.radians(float(sys.argv[6]))
    image = np.fromfile(path, dtype="<f4").reshape(ny, nx).astype(float)
    i = np.arange(nx)
    j = np.arange(ny)
    si = np.where(i > nx // 2, i - nx, i)
    sj = np.where(j > ny // 2, j - ny, j)
    I, J = np.meshgrid(si, sj)
    x = (I * dx + J * dy * np.cos(gamma)).ravel()
    y = (J * dy * np.sin(gamma)).ravel()

    def model(xy, a, m11, m12, m22):
        u, v = xy
        return a * np.exp(-(m11 * u * u + 2 * m12 * u * v + m22 * v * v))

    p, _ = curve_fit(model, (x, y), image.ravel(), p0=(image.max(), 1.0, 0.0, 1.0))
    eig = np.linalg.eigvalsh(np.array([[p[1], p[2]], [p[2], p[3]]]))
    widths = sorted(2 * np.sqrt(np.log(2) / eig), reverse=True)
    print("%.9f %.9f" % tuple(widths))


if __name__ == "__main__":
    main()
