#!/usr/bin/python3
"""Reference profile of a line trace across a sinusoid, for LineTraceTest.

An independent numpy implementation of the line trace's band sampling: the
ends clamped into the image, the rounded extent, the unit vector across the
line, count = int(L + 0.5) samples one pixel apart, and at each sample the
mean of the pixels at the whole offsets -n..n across it (n the integer part
of half the width) that lie inside the image, coordinates rounded half away
from zero. Arithmetic in single precision, as the program does it.

Writes sinusoid30_profile.f32 (the averaged values, float32) beside itself.
Run with /usr/bin/python3 (numpy).
"""
import os

import numpy as np

F = np.float32

# The image: a sinusoid of wavelength 8 px running at 30 degrees
# (counter-clockwise, image y pointing down) across 128 x 128 pixels.
SIZE = 128
WAVELENGTH = 8.0
ANGLE = np.deg2rad(30.0)
# The trace along the wave, 5 pixels wide.
END1 = (20.0, 100.0)
END2 = (20.0 + 80.0 * np.cos(ANGLE), 100.0 - 80.0 * np.sin(ANGLE))
WIDTH = 5.0


def sinusoid():
    y, x = np.mgrid[0:SIZE, 0:SIZE].astype(np.float64)
    phase = 2.0 * np.pi * (x * np.cos(ANGLE) - y * np.sin(ANGLE)) / WAVELENGTH
    return np.sin(phase).astype(F)


def nearest(v):
    """Rounding of a float32 to an integer, halves away from zero."""
    v = F(v)
    return int(v + F(0.5)) if v >= 0 else int(v - F(0.5))


def clamp(value, n):
    if value >= n:
        value = n - 1
    if value < 0:
        value = 0.0
    return value


def band_profile(image, end1, end2, width):
    ny, nx = image.shape
    (x1, y1), (x2, y2) = end1, end2
    if x1 > x2:
        (x1, y1), (x2, y2) = (x2, y2), (x1, y1)
    x2, y2, x1, y1 = clamp(x2, nx), clamp(y2, ny), clamp(x1, nx), clamp(y1, ny)
    dx = int(np.floor(x2 - x1 + 0.5)) if x2 - x1 >= 0 else -int(np.floor(x1 - x2 + 0.5))
    dy = int(np.floor(y2 - y1 + 0.5)) if y2 - y1 >= 0 else -int(np.floor(y1 - y2 + 0.5))
    h = F(width) * F(0.5)
    px, py = F(1.0), F(0.0)
    if dx != 0 and abs(F(dy) / F(dx)) < F(1000.0):
        s = F(dy) / F(dx)
        root = np.sqrt(s * s + F(1.0))
        vx, vy = s * h / root, -h / root
        norm = np.sqrt(vx * vx + vy * vy)
        px, py = vx / norm, vy / norm
    length = np.sqrt(F(dx * dx + dy * dy))
    count = int(length + F(0.5))
    ux, uy = F(dx) / length, F(dy) / length
    x0, y0 = F(x1), F(y1)
    n = int(h)
    values = np.zeros(count, dtype=F)
    for i in range(count):
        total, read = F(0.0), 0
        for k in range(-n, n + 1):
            sx = nearest(px * F(k) + x0 + F(i) * ux)
            sy = nearest(py * F(k) + y0 + F(i) * uy)
            if 0 <= sx < nx and 0 <= sy < ny:
                total = F(total + image[sy, sx])
                read += 1
        values[i] = total / F(read)
    return values


def main():
    profile = band_profile(sinusoid(), END1, END2, WIDTH)
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sinusoid30_profile.f32")
    profile.astype("<f4").tofile(out)
    spectrum = np.abs(np.fft.rfft(profile - profile.mean()))
    print(f"{len(profile)} samples, spectrum peak at bin {int(np.argmax(spectrum))}")


if __name__ == "__main__":
    main()
