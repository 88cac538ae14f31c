#!/usr/bin/python3
"""Kinematic HAADF of one carbon atom per cell, averaged over the probe's
aperture, for STEMImagesTest: mean annular intensity =
gamma^2 lambda^2 / A * < integral over the annulus shifted by k0 of |f(k)|^2 d^2k >
with k0 uniform over the aperture disc, f the four-Gaussian electron
scattering factor sum a_i exp(-b_i s^2), s = |k|/2 (Å), from the
application's table. Writes fixtures/cross_section.txt."""
import os
import numpy as np
from scipy import constants as C

here = os.path.dirname(os.path.abspath(__file__))
table = os.path.join(here, "..", "..", "..", "resources", "Datafiles", "ElectronScatteringFactors.txt")
params = None
for line in open(table):
    parts = line.split()
    if len(parts) >= 10 and parts[1] == "C":
        params = np.array([float(v) for v in parts[2:10]])
a, b = params[0::2], params[1::2]

kv = 200.0
E = kv * 1e3 * C.e
gamma = 1.0 + E / (C.m_e * C.c ** 2)
lam = C.h / np.sqrt(2 * C.m_e * E * (1 + E / (2 * C.m_e * C.c ** 2))) * 1e10  # Å
area = 12.0 * 12.0
k_alpha = np.tan(0.020) / lam
k_in, k_out = np.tan(0.040) / lam, np.tan(0.080) / lam


def f2(k):
    s2 = (k / 2.0) ** 2
    f = sum(ai * np.exp(-bi * s2) for ai, bi in zip(a, b))
    return f * f


# Annulus in polar coordinates (midpoint rule).
nr, nt = 600, 720
r = k_in + (np.arange(nr) + 0.5) * (k_out - k_in) / nr
t = (np.arange(nt) + 0.5) * 2 * np.pi / nt
R, T = np.meshgrid(r, t, indexing="ij")
kx, ky = R * np.cos(T), R * np.sin(T)
w = R * (k_out - k_in) / nr * 2 * np.pi / nt

# Incident directions uniform over the aperture disc.
n0r, n0t = 40, 64
r0 = (np.arange(n0r) + 0.5) * k_alpha / n0r
t0 = (np.arange(n0t) + 0.5) * 2 * np.pi / n0t
total, weight = 0.0, 0.0
for rr in r0:
    for tt in t0:
        wk = rr
        q = np.hypot(kx - rr * np.cos(tt), ky - rr * np.sin(tt))
        total += wk * np.sum(f2(q) * w)
        weight += wk
mean = gamma ** 2 * lam ** 2 / area * total / weight
unaveraged = gamma ** 2 * lam ** 2 / area * np.sum(f2(R) * w)
with open(os.path.join(here, "fixtures", "cross_section.txt"), "w") as out:
    out.write("# kinematic mean HAADF of one C atom per 12 x 12 A cell, 200 kV, 20 mrad probe, 40-80 mrad\n")
    out.write("carbon_haadf %.8e\n" % mean)
    out.write("carbon_haadf_unaveraged %.8e\n" % unaveraged)
print(mean, unaveraged)
