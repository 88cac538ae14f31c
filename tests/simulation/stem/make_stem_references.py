#!/usr/bin/python3
"""Independent numpy/scipy references of the STEM probe, its grid and the
detector sum (tests/simulation/stem/STEMProbeTest.cpp and its neighbours).

Writes fixtures/ beside this script: raw little-endian float32 arrays (row
after row, complex as interleaved real and imaginary parts) and
references.txt with the scalars. Run it again with /usr/bin/python3 after a
change of the cases below and look at the diff of references.txt.

The grid: nx x ny pixels of dx x dy Angstrom with the axes at gamma; its
reciprocal metric du = 1/(nx dx sin gamma), dv = 1/(ny dy sin gamma),
cos gamma* = -cos gamma; Cartesian frequencies with a* along x,
kx = h du + l dv cos gamma*, ky = l dv sin gamma*; band limit
(2/3) min(1/(2 dx), 1/(2 dy)).
"""
import os
import numpy as np
from scipy.special import erf, j1
from scipy.optimize import brentq

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "fixtures")

# CODATA 2018, exact SI values.
H = 6.62607015e-34
M0 = 9.1093837015e-31
E = 1.602176634e-19
C = 299792458.0


def wavelength(kv):
    v = kv * 1e3
    return H / np.sqrt(2 * M0 * E * v * (1 + E * v / (2 * M0 * C * C))) * 1e10


def grid(n, dx, dy, gamma_deg):
    g = np.radians(gamma_deg)
    s, c = np.sin(g), np.cos(g)
    if abs(c) < 1e-12:
        c = 0.0
    du, dv = 1 / (n * dx * s), 1 / (n * dy * s)
    idx = np.arange(n)
    signed = np.where(idx > n // 2, idx - n, idx).astype(float)
    h, l = np.meshgrid(signed, signed)  # h along columns, l along rows
    kx = h * du + l * dv * (-c)
    ky = l * dv * s
    gmax = (2 / 3) * min(1 / (2 * dx), 1 / (2 * dy))
    return kx, ky, du, dv, gmax


# Coefficients (Angstrom) and azimuths (degrees) of the transfer function.
ROUND_ONLY = dict(focus=0.0, cs=0.0, cs5=0.0)
ALL = dict(focus=-30.0, cs=2.0e4, cs5=5.0e6,
           A1=(20.0, 30.0), B2=(300.0, 70.0), A2=(200.0, 110.0),
           S3=(5.0e4, 15.0), A3=(4.0e4, 40.0), B4=(5.0e5, 55.0), D4=(4.0e5, 80.0), A4=(6.0e5, 100.0),
           S5=(1.0e7, 20.0), R5=(8.0e6, 65.0), A5=(1.0e7, 130.0))
# (prefactor power of lambda, prefactor, power of k, azimuthal order)
TERMS = dict(A1=(1, np.pi, 2, 2), B2=(2, 2 * np.pi / 3, 3, 1), A2=(2, 2 * np.pi / 3, 3, 3),
             S3=(3, np.pi / 2, 4, 2), A3=(3, np.pi / 2, 4, 4),
             B4=(4, 2 * np.pi / 5, 5, 1), D4=(4, 2 * np.pi / 5, 5, 3), A4=(4, 2 * np.pi / 5, 5, 5),
             S5=(5, np.pi / 3, 6, 2), R5=(5, np.pi / 3, 6, 4), A5=(5, np.pi / 3, 6, 6))


def chi(kx, ky, lam, ab):
    k2 = kx * kx + ky * ky
    k = np.sqrt(k2)
    phi = np.arctan2(ky, kx)
    x = np.pi * lam * ab["focus"] * k2 + 0.5 * np.pi * lam ** 3 * ab["cs"] * k2 ** 2 \
        + np.pi * lam ** 5 * ab["cs5"] * k2 ** 3 / 3
    for name, (lp, pre, kp, order) in TERMS.items():
        if name in ab:
            value, angle = ab[name]
            x = x + pre * lam ** lp * value * k ** kp * np.cos(order * (phi - np.radians(angle)))
    return x


def finish(spectrum, n):
    psi = np.fft.ifft2(spectrum)
    psi = np.roll(psi, (n // 2, n // 2), axis=(0, 1))
    return psi * np.sqrt(n * n / np.sum(np.abs(psi) ** 2))


def probe(n, dx, dy, gamma, lam, mrad, ab):
    """The soft-edged aperture a = (1 + erf((ka - k)/w))/2, w = (du + dv)/4,
    inside min(ka, gmax), times exp(-i chi)."""
    kx, ky, du, dv, gmax = grid(n, dx, dy, gamma)
    k2 = kx * kx + ky * ky
    ka = np.tan(mrad * 1e-3) / lam
    a = np.where((k2 <= ka * ka) & (k2 <= gmax * gmax), 0.5 * (1 + erf((ka - np.sqrt(k2)) / ((du + dv) / 4))), 0.0)
    spectrum = a * np.exp(-1j * chi(kx, ky, lam, ab))
    return finish(spectrum, n), a > 0


def focussed(n, dx, dy, gamma, lam, mrad, ab):
    """The hard aperture with half-amplitude edge pixels |k^2 - ka^2| <= 2 du dv."""
    kx, ky, du, dv, gmax = grid(n, dx, dy, gamma)
    k2 = kx * kx + ky * ky
    ka = np.tan(mrad * 1e-3) / lam
    a = np.where(np.abs(k2 - ka * ka) <= 2 * du * dv, 0.5, np.where(k2 <= ka * ka, 1.0, 0.0))
    a[k2 > gmax * gmax] = 0.0
    return finish(a * np.exp(-1j * chi(kx, ky, lam, ab)), n)


def write(name, array):
    a = np.asarray(array)
    if np.iscomplexobj(a):
        a = np.stack([a.real, a.imag], axis=-1)
    a.astype("<f4").tofile(os.path.join(OUT, name))


def main():
    os.makedirs(OUT, exist_ok=True)
    lam = wavelength(200.0)
    lines = ["# written by make_stem_references.py", "wavelength_200kV %.12e" % lam]

    plain, _ = probe(128, 0.0625, 0.0625, 90.0, lam, 23.0, ROUND_ONLY)
    write("probe_plain.f32", plain)

    # The oblique grid of the metric and aberration cases.
    n, dx, dy, gamma = 128, 0.07, 0.06, 120.0
    aberrated, aperture = probe(n, dx, dy, gamma, lam, 23.0, ALL)
    write("probe_aberrated_oblique.f32", aberrated)
    write("focussed_aberrated_oblique.f32", focussed(n, dx, dy, gamma, lam, 23.0, ALL))
    write("aperture_oblique.f32", aperture.astype(float))
    kx, ky, du, dv, gmax = grid(n, dx, dy, gamma)
    k2 = kx * kx + ky * ky
    write("band_limited_oblique.f32", (k2 < gmax * gmax).astype(float))
    kin, kout = np.tan(30e-3) / lam, min(np.tan(100e-3) / lam, gmax)
    write("annulus_oblique.f32", ((k2 >= kin * kin) & (k2 <= kout * kout)).astype(float))
    count = int(gmax / min(du, dv))
    width = gmax / count
    write("rings_oblique.f32", np.floor(np.sqrt(k2) / width))
    lines += ["oblique_du %.12e" % du, "oblique_dv %.12e" % dv, "oblique_gmax %.12e" % gmax,
              "oblique_ring_count %d" % count, "oblique_ring_width %.12e" % width]

    # The Airy disc: intensity (2 J1(x)/x)^2 is half its peak at x0, so its
    # FWHM is 2 x0 / (2 pi ka) = factor * lambda / alpha.
    x0 = brentq(lambda x: (2 * j1(x) / x) ** 2 - 0.5, 1.0, 2.0)
    lines.append("airy_fwhm_factor %.12e" % (x0 / np.pi))

    # The detector sum of a fixed pseudo-random wave and mask.
    rng = np.random.default_rng(104)
    wave = rng.normal(size=(48, 64)) + 1j * rng.normal(size=(48, 64))
    mask = (rng.random(size=(48, 64)) < 0.4).astype(float)
    write("detector_wave.f32", wave.astype(np.complex64))
    write("detector_mask.f32", mask)
    w32 = wave.astype(np.complex64).astype(complex)
    lines.append("detector_sum %.12e" % np.sum(np.abs(w32) ** 2 * mask))

    with open(os.path.join(OUT, "references.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
