#!/usr/bin/python3
"""Reference focal series of the Gerchberg-Saxton test, computed independently
with numpy in double precision.

The object: 36 Gaussian phase columns (0.5 and 0.8 rad, 0.4 Å wide, a 5 %
amplitude dip each) on 256 x 256 pixels of 0.2 Å. Ten linear images at
focus -200 - 20 i Å, 300 kV, Cs 0.6 mm, focus spread 30 Å and convergence
0.2 mrad (half widths at half maximum), objective aperture 1.5 1/Å:

  I = |F^-1[ F[psi] . E_t . E_s . exp(-i chi) . aperture ]|^2,
  chi = pi lambda f g^2 + pi/2 lambda^3 Cs g^4.

gerchberg_saxton_series.txt holds, for every image, the pixels of rows and
columns 3, 19, 35, ... (every 16th), row by row: image, x, y, value.

Run from this folder: python3 gerchberg_saxton_series.py
"""
import numpy as np
from scipy import constants as C

SIDE, SAMPLING, IMAGES = 256, 0.2, 10


def wavelength(kv):
    v = kv * 1e3
    return C.h / np.sqrt(2 * C.m_e * C.e * v * (1 + C.e * v / (2 * C.m_e * C.c ** 2))) * 1e10


def column_object():
    y, x = np.mgrid[0:SIDE, 0:SIDE].astype(float)
    width2 = 2.0 * (0.4 / SAMPLING) ** 2
    phase = np.zeros((SIDE, SIDE))
    dip = np.zeros((SIDE, SIDE))
    for cy in range(6):
        for cx in range(6):
            g = np.exp(-((x - (20.0 + 43.0 * cx)) ** 2 + (y - (22.0 + 42.0 * cy)) ** 2) / width2)
            phase += (0.8 if (cx + cy) % 2 else 0.5) * g
            dip += 0.05 * g
    return (1.0 - dip) * np.exp(1j * phase)


def linear_image(wave, focus, kv=300.0, cs=0.6e7, delta=30.0, divergence=0.2e-3, aperture=1.5):
    lam = wavelength(kv)
    u = np.fft.fftfreq(SIDE, SAMPLING)[None, :]
    v = np.fft.fftfreq(SIDE, SAMPLING)[:, None]
    g2 = u * u + v * v
    chi = np.pi * lam * focus * g2 + 0.5 * np.pi * lam ** 3 * cs * g2 ** 2
    sd = delta / np.sqrt(2 * np.log(2))
    sa = divergence / np.sqrt(np.log(2))
    et = np.exp(-0.5 * np.pi ** 2 * lam ** 2 * sd ** 2 * g2 ** 2)
    es = np.exp(-np.pi ** 2 * sa ** 2 * g2 * (focus + lam ** 2 * cs * g2) ** 2)
    t = et * es * np.exp(-1j * chi) * (g2 <= aperture ** 2)
    return np.abs(np.fft.ifft2(np.fft.fft2(wave) * t)) ** 2


if __name__ == '__main__':
    wave = column_object()
    rows = []
    for i in range(IMAGES):
        image = linear_image(wave, -200.0 - 20.0 * i)
        for y in range(3, SIDE, 16):
            for x in range(3, SIDE, 16):
                rows.append((i, x, y, image[y, x]))
    with open('gerchberg_saxton_series.txt', 'w') as f:
        for i, x, y, value in rows:
            f.write('%d %d %d %.10e\n' % (i, x, y, value))
