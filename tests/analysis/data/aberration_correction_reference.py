#!/usr/bin/python3
"""Reference waves of the aberration correction, computed independently with
numpy in double precision:

  aberration_correction_waves.txt   a 64 x 48 wave (W x H) of 0.25 A per pixel:
                                    per pixel (row-major) the clean wave behind
                                    the aperture (re, im) and the same wave
                                    aberrated by exp(-i chi) (re, im)

chi is the lens's aberration function at 300 kV with defocus 30 A, two-fold
astigmatism 20 A at 30 deg, three-fold 300 A at 10 deg and coma 500 A at
50 deg; the frequency of transform element (row k, column h) is
gx = h / (W s), gy = -k / (H s) (y upwards), h, k the signed indices.
The aperture passes |g| <= 1.5 1/A.

Run from this folder: python3 aberration_correction_reference.py
"""
import numpy as np
from scipy import constants as C

W, H, S, KV = 64, 48, 0.25, 300.0
FOCUS, A1, A2, B2 = 30.0, (20.0, 30.0), (300.0, 10.0), (500.0, 50.0)
APERTURE = 1.5


def wavelength(kv):
    v = kv * 1e3
    return C.h / np.sqrt(2 * C.m_e * C.e * v * (1 + C.e * v / (2 * C.m_e * C.c ** 2))) * 1e10


def chi(lam, gx, gy):
    g2 = gx * gx + gy * gy
    g3 = np.sqrt(g2) * g2
    phi = np.arctan2(gy, gx)
    d = np.pi / 180
    return (np.pi * lam * FOCUS * g2
            + np.pi * lam * A1[0] * g2 * np.cos(2 * (phi - A1[1] * d))
            + 2 / 3 * np.pi * lam ** 2 * g3 * (A2[0] * np.cos(3 * (phi - A2[1] * d))
                                               + B2[0] * np.cos(phi - B2[1] * d)))


def main():
    rng = np.random.default_rng(118)
    y, x = np.mgrid[0:H, 0:W]
    phase = 0.4 * np.sin(2 * np.pi * (3 * x / W + 2 * y / H)) + 0.2 * rng.standard_normal((H, W))
    amplitude = 1 + 0.1 * rng.standard_normal((H, W))
    wave = amplitude * np.exp(1j * phase)
    gx = np.fft.fftfreq(W)[None, :] * W / (W * S)
    gy = -np.fft.fftfreq(H)[:, None] * H / (H * S)
    gx, gy = np.broadcast_to(gx, (H, W)), np.broadcast_to(gy, (H, W))
    aperture = (gx * gx + gy * gy) <= APERTURE ** 2
    spectrum = np.fft.fft2(wave) * aperture
    clean = np.fft.ifft2(spectrum)
    aberrated = np.fft.ifft2(spectrum * np.exp(-1j * chi(wavelength(KV), gx, gy)))
    with open('aberration_correction_waves.txt', 'w') as f:
        for c, a in zip(clean.ravel(), aberrated.ravel()):
            f.write('%.10e %.10e %.10e %.10e\n' % (c.real, c.imag, a.real, a.imag))


if __name__ == '__main__':
    main()
