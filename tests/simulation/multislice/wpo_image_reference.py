#!/usr/bin/python3
"""Weak-phase-object image of one resolution limit, made independently from
the Fourier coefficients of a projected potential.

usage: wpo_image_reference.py COEFFICIENTS OUTPUT NX NY A_STAR B_STAR COS_GAMMA_STAR KV T END_RES RES

COEFFICIENTS holds NX x NY complex64 values (rows of NX, unshifted FFT order,
volts). The beam amplitude is s V(g) with s = -2 sigma t, the central beam's
real part 1 - s Re V(0); listed are the beams with g^2 < 1.1 / END_RES^2 and
|Re V| > 0.005, imaged are those with g^2 <= 1 / RES^2 + 0.001. The image is
|sum of the amplitudes e^{2 pi i (h x / NX + k y / NY)}|^2, written to OUTPUT
as NY x NX float64 values. sigma comes from scipy.constants."""
import sys

import numpy as np
import scipy.constants as C


def sigma(kv):
    e0 = C.m_e * C.c**2
    energy = kv * 1e3 * C.e
    wavelength = C.h / np.sqrt(2 * C.m_e * energy * (1 + energy / (2 * e0))) * 1e10
    return 2 * np.pi / (wavelength * kv * 1e3) * (e0 + energy) / (2 * e0 + energy)


def main(argv):
    nx, ny = int(argv[2]), int(argv[3])
    a_star, b_star, cos_g, kv, t, end_res, res = (float(v) for v in argv[4:11])
    v = np.fromfile(argv[0], dtype="<c8").reshape(ny, nx).astype(np.complex128)
    s = -2.0 * sigma(kv) * t
    h = np.fft.fftfreq(nx, 1.0 / nx)[None, :]
    k = np.fft.fftfreq(ny, 1.0 / ny)[:, None]
    g2 = h * h * a_star**2 + k * k * b_star**2 + 2 * h * k * a_star * b_star * cos_g
    listed = (g2 < 1.1 / end_res**2) & (np.abs(v.real) > 0.005)
    imaged = listed & (g2 <= np.float32(1.0 / res**2 + 0.001))
    amplitude = np.where(imaged, s * v, 0)
    amplitude[0, 0] = (1 - s * v[0, 0].real) + 1j * s * v[0, 0].imag if imaged[0, 0] else 0
    wave = np.fft.ifft2(amplitude) * nx * ny
    np.abs(wave).__pow__(2).astype("<f8").tofile(argv[1])


if __name__ == "__main__":
    main(sys.argv[1:])
