#!/usr/bin/python3
"""Independent multislice of a ".pout" file, compared with the ".mout" file of
the same run. Every slice must have been written (one record per slice).

usage: check_mout_against_numpy.py POUT MOUT NX NY A B COS_GAMMA_STAR DZ KV GMAX TX TY PER_CELL SLICES

A, B are the reciprocal cell edges a*, b* (1/Å) of the specimen; TX, TY the
Laue-circle centre in units of a*, b*. Wavelength and interaction constant
come from scipy.constants. Prints the largest difference and exits 1 when it
exceeds 1e-4."""
import sys

import numpy as np
import scipy.constants as C

HEADER = 80


def records(path, nx, ny):
    raw = np.fromfile(path, dtype="<f4", offset=HEADER)
    waves = raw.view("<c8")
    return waves.reshape(-1, ny, nx)


def main(argv):
    pout, mout = argv[0], argv[1]
    nx, ny = int(argv[2]), int(argv[3])
    a_star, b_star, cos_gamma = float(argv[4]), float(argv[5]), float(argv[6])
    dz, kv, gmax, tx, ty = (float(v) for v in argv[7:12])
    per_cell, slices = int(argv[12]), int(argv[13])

    volts = kv * 1e3
    lam = C.h / np.sqrt(2 * C.m_e * C.e * volts * (1 + C.e * volts / (2 * C.m_e * C.c**2)))
    gamma = 1 + C.e * volts / (C.m_e * C.c**2)
    sigma = 2 * np.pi * gamma * C.m_e * C.e * lam / C.h**2 * 1e-10  # rad/(V·Å)
    lam *= 1e10  # Å

    potentials = records(pout, nx, ny)[:per_cell].astype(np.complex128)
    gratings = np.exp(1j * sigma * dz * potentials.real)

    h = np.fft.fftfreq(nx, 1.0 / nx)
    k = np.fft.fftfreq(ny, 1.0 / ny)
    kx = h[None, :] * a_star
    ky = k[:, None] * b_star

    def g2(x, y):
        return x * x + y * y + 2 * x * y * cos_gamma

    limit = min((nx // 2 * a_star) ** 2, (ny // 2 * b_star) ** 2, gmax**2)
    inside = g2(kx, ky) < limit
    # Frequencies the grid's loops reach: -n/2 ... n/2-1.
    inside &= (np.abs(h[None, :]) <= nx // 2) & (np.abs(k[:, None]) <= ny // 2)
    q = g2(kx - tx * a_star, ky - ty * b_star) - g2(tx * a_star, ty * b_star)
    propagator = np.where(inside, np.exp(-1j * np.pi * lam * dz * q), 0)

    expected = []
    psi = np.ones((ny, nx), np.complex128)
    for m in range(slices):
        psi = np.fft.ifft2(np.fft.fft2(psi * gratings[m % per_cell]) * propagator)
        expected.append(psi.copy())
    got = records(mout, nx, ny)
    if got.shape[0] != slices:
        print(f"{got.shape[0]} records, expected {slices}")
        return 1
    worst = max(np.max(np.abs(got[m] - expected[m])) for m in range(slices))
    print(f"largest difference {worst:.3e}")
    return 0 if worst < 1e-4 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
