#!/usr/bin/python3
"""Independent multislice HAADF line scan across the dumbbell of Si [110]
(tests/simulation/stem/STEMImagesTest.cpp,
DumbbellLineScanMatchesAnIndependentSupercellMultislice).

The cell: a' = a/sqrt(2) along x, a along y, a' along the beam, with Si at
(0, 0, 0), (0, 1/4, 1/2), (1/2, 1/2, 1/2), (1/2, 3/4, 0): the dumbbell of
the columns at y = 0 and y = a/4 (1.358 A) lies along y at x = 0. Two slices
per cell, at z = 0 and 1/2.

The reference is computed on a supercell of 4 x 3 cells (15.4 x 16.3 A, no
window edge near the probe), with potentials from the electron scattering
factors of International Tables C 4.3.2.2 (python3-gemmi), B = 0.5 A^2,
200 kV, a 20 mrad aperture without aberrations, 70-200 mrad, 5 cells thick.
The probe positions are those of the program's line scan from y = -1/4 to
1/2 of b on the cell's 128 x 181 pixels, every 3 pixels. Writes
fixtures/si110_dumbbell_haadf.txt: position along y (A) and the detector
sum per line.
"""
import os
import numpy as np
import gemmi

HERE = os.path.dirname(os.path.abspath(__file__))
H = 6.62607015e-34
M0 = 9.1093837015e-31
E = 1.602176634e-19
C = 299792458.0
A = 5.431
AP = A / np.sqrt(2)
ATOMS = [(0, 0, 0), (0, 0.25, 0.5), (0.5, 0.5, 0.5), (0.5, 0.75, 0)]
CELLS_X, CELLS_Y, NX, NY = 4, 3, 512, 576
THICKNESS_CELLS = 5
B = 0.5
KV = 200.0


def wavelength(kv):
    v = kv * 1e3
    return H / np.sqrt(2 * M0 * E * v * (1 + E * v / (2 * M0 * C * C))) * 1e10


def sigma(kv):  # rad / (V A)
    v = kv * 1e3
    return 2 * np.pi * (1 + E * v / (M0 * C * C)) * M0 * E * wavelength(kv) * 1e-10 / H ** 2 * 1e-10


def inear(v):
    return int(np.floor(v + 0.5)) if v >= 0 else -int(np.floor(-v + 0.5))


def positions():
    # The program's line: n = int(L / mean pixel), a position every 3 of n.
    ny_cell, nx_cell = 181, 128
    dy = A / ny_cell
    dx = AP / nx_cell
    length = 0.75 * A
    n = int(length / (0.5 * (dx + dy)) + 1e-9)
    rows = [inear((-0.25 + 0.75 * k / n) * ny_cell) for k in range(0, n, 3)]
    return [r * dy for r in rows]


def main():
    coef = gemmi.Element('Si').c4322.get_coefs()
    a_, b_ = coef[:5], coef[5:]
    lam, sg = wavelength(KV), sigma(KV)
    lx, ly = CELLS_X * AP, CELLS_Y * A
    dx, dy = lx / NX, ly / NY
    kx, ky = np.meshgrid(np.fft.fftfreq(NX, dx), np.fft.fftfreq(NY, dy))
    k2 = kx ** 2 + ky ** 2
    k = np.sqrt(k2)
    s2 = k2 / 4
    fe = sum(a * np.exp(-b * s2) for a, b in zip(a_, b_)) * np.exp(-B * s2)
    gmax = (2 / 3) * min(0.5 / dx, 0.5 / dy)
    band = k <= gmax
    gratings = []
    for z in (0.0, 0.5):
        vq = np.zeros((NY, NX), complex)
        for fx, fy, fz in ATOMS:
            if abs(fz - z) > 1e-9:
                continue
            for i in range(CELLS_X):
                for j in range(CELLS_Y):
                    vq += np.exp(-2j * np.pi * (kx * (fx + i) * AP + ky * (fy + j) * A))
        v = np.real(np.fft.ifft2(vq * 47.87801 * fe / (lx * ly))) * NX * NY
        gratings.append(np.fft.ifft2(np.fft.fft2(np.exp(1j * sg * v)) * band))
    propagator = np.exp(-1j * np.pi * lam * (AP / 2) * k2) * band
    aperture = (k <= np.tan(20e-3) / lam) & band
    detector = (k >= np.tan(70e-3) / lam) & (k < np.tan(200e-3) / lam)
    x0 = 2 * AP  # the column at x = 0 of the third cell along x
    lines = []
    for y in positions():
        y0 = y + A  # in the second cell along y
        psi = np.fft.ifft2(aperture * np.exp(-2j * np.pi * (kx * x0 + ky * y0)))
        psi /= np.sqrt(np.sum(np.abs(psi) ** 2))
        for _ in range(THICKNESS_CELLS):
            for t in gratings:
                psi = np.fft.ifft2(np.fft.fft2(psi * t) * propagator)
        spectrum = np.abs(np.fft.fft2(psi)) ** 2
        lines.append("%.5f %.8e" % (y, spectrum[detector].sum() / spectrum.sum()))
    with open(os.path.join(HERE, "fixtures", "si110_dumbbell_haadf.txt"), "w") as out:
        out.write("# y (A) and the 70-200 mrad detector sum of Si [110], 5 cells, numpy supercell multislice\n")
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
