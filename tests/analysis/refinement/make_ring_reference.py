#!/usr/bin/python3
"""The minimum of a six-carbon ring under the Tersoff energy plus an x-y
restraint towards the start, found by scipy, for the refinement's Tersoff
minimisation test. Writes ring_minimum_reference.txt beside this file:

    k <force constant eV/A^2>
    energy <Tersoff energy + restraint at the minimum, eV>
    <x> <y> <z>          (the start, Cartesian A about the cell centre; six lines)

The Tersoff energy is written here from the published form (Phys. Rev. B 37,
6991 (1988); carbon parameters of Phys. Rev. Lett. 61, 2879 (1988)), every
atom as carbon, no periodic images (the test cell is far wider than the
ring); the restraint is k/2 sum over atoms of (dx^2 + dy^2) from the start.

Run with Debian's python3-numpy and python3-scipy:
    /usr/bin/python3 make_ring_reference.py
"""
import os

import numpy as np
from scipy.optimize import minimize

A, B = 1393.6, 346.7
L1, L2 = 3.4879, 2.2119
BETA, N = 1.5724e-7, 0.72751
C, D, H = 38049.0, 4.3484, -0.57058
R, DR = 1.95, 0.15
K = 5.0


def fc(r):
    if r < R - DR:
        return 1.0
    if r > R + DR:
        return 0.0
    return 0.5 * (1.0 - np.sin(np.pi / 2.0 * (r - R) / DR))


def energy(x):
    x = x.reshape(-1, 3)
    n = len(x)
    e = 0.0
    for i in range(n):
        for j in range(n):
            if i == j:
                continue
            rij = x[j] - x[i]
            r = np.linalg.norm(rij)
            if r > R + DR:
                continue
            zeta = 0.0
            for k in range(n):
                if k in (i, j):
                    continue
                rik = x[k] - x[i]
                s = np.linalg.norm(rik)
                if s > R + DR:
                    continue
                cos_t = rij.dot(rik) / (r * s)
                zeta += fc(s) * (1.0 + C**2 / D**2 - C**2 / (D**2 + (cos_t - H) ** 2))
            b = 1.0 if zeta < 1e-16 else (1.0 + (BETA * zeta) ** N) ** (-1.0 / (2.0 * N))
            e += 0.5 * fc(r) * (A * np.exp(-L1 * r) - b * B * np.exp(-L2 * r))
    return e


def start_positions():
    # A hexagon of 1.5 A bonds, shaken by fixed amounts (in and out of plane).
    angles = np.arange(6) * np.pi / 3.0
    ring = np.stack([1.5 * np.cos(angles), 1.5 * np.sin(angles), np.zeros(6)], axis=1)
    shake = np.array([[0.05, -0.03, 0.04], [-0.02, 0.04, -0.05], [0.03, 0.02, 0.06],
                      [-0.04, -0.05, -0.02], [0.01, 0.03, 0.03], [0.02, -0.01, -0.04]])
    return ring + shake


def main():
    x0 = start_positions()

    def objective(x):
        d = x.reshape(-1, 3) - x0
        return energy(x) + 0.5 * K * np.sum(d[:, :2] ** 2)

    best = minimize(objective, x0.ravel(), method="BFGS", options={"gtol": 1e-10, "maxiter": 10000})
    best = minimize(objective, best.x, method="Nelder-Mead",
                    options={"xatol": 1e-10, "fatol": 1e-12, "maxiter": 200000, "maxfev": 200000})
    best = minimize(objective, best.x, method="BFGS", options={"gtol": 1e-11})
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ring_minimum_reference.txt")
    with open(path, "w") as out:
        out.write("# Written by make_ring_reference.py: force constant, minimum of Tersoff energy plus\n")
        out.write("# restraint (eV), then the start positions (A).\n")
        out.write("k %.6f\n" % K)
        out.write("energy %.10f\n" % best.fun)
        for p in x0:
            out.write("%.10f %.10f %.10f\n" % tuple(p))


if __name__ == "__main__":
    main()
