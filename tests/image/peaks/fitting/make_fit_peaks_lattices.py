"""Lattices of Gaussian atoms and scipy's fits of them, for FitPeaksTest.

Usage: make_fit_peaks_lattices.py OUTPUT_DIRECTORY

Writes one file K.f32 per lattice, K counting from 0, (float32, in this order): width,
height, the number of atoms A, of starts S; the image (height rows of width
pixels, the sum of every atom's Gaussian plus the noise); the atoms' x, y
(A pairs); the starts' x, y and the index of the atom they are the nearest
pixel of, -1 for a start between atoms (the midpoint of a bond or, on the
square lattices, the centre of a cell) (S triples); and per atom, from
scipy's curve_fit of a Gaussian plus a baseline on the 11 x 11 pixels about
its start, the distance of the fitted centre from the atom (1e9 for atoms
without a start or a fit), then per atom the fit's significance (0 without
a fit): the amplitude over its standard error with the fitted centre and
width held, |amp| sqrt(sum (g - mean g)^2) / noise, g the unit Gaussian on
the window and the noise the one added to the image (1e9 on a clean image). Also writes lattices.txt, the lattices' names, line K for K.f32.
"""

import sys
import warnings

import numpy as np
from scipy.optimize import OptimizeWarning, curve_fit

# A 26-pixel fitting window about a start must lie inside the image.
MARGIN = 14
HALF = 5  # curve_fit window: 11 x 11
NAMES = []


def atoms_of(size, a, b, origin=(0.37, 0.61)):
    """Lattice points origin + i a + j b within 4 px of the image."""
    pts = []
    n = int(2 * size / min(np.hypot(*a), np.hypot(*b))) + 4
    for j in range(-n, n):
        for i in range(-n, n):
            x = origin[0] + i * a[0] + j * b[0]
            y = origin[1] + i * a[1] + j * b[1]
            if -4 < x < size + 4 and -4 < y < size + 4:
                pts.append((x, y, i, j))
    return pts


def render(size, atoms, amplitudes, sigma, noise, seed):
    yy, xx = np.mgrid[0:size, 0:size].astype(np.float64)
    image = np.zeros((size, size))
    for (x, y, _, _), amp in zip(atoms, amplitudes):
        image += amp * np.exp(-((xx - x) ** 2 + (yy - y) ** 2) / (2 * sigma**2))
    if noise > 0:
        image += noise * np.random.default_rng(seed).standard_normal((size, size))
    return image


def gaussian(xy, x0, y0, s, amp, base):
    x, y = xy
    return amp * np.exp(-((x - x0) ** 2 + (y - y0) ** 2) / (2 * s * s)) + base


def curve_fit_at(image, sx, sy, ax, ay, noise):
    win = image[sy - HALF : sy + HALF + 1, sx - HALF : sx + HALF + 1]
    yy, xx = np.mgrid[sy - HALF : sy + HALF + 1, sx - HALF : sx + HALF + 1].astype(np.float64)
    p0 = [sx, sy, 1.0, image[sy, sx] - win.min(), win.min()]
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", OptimizeWarning)
            p, _ = curve_fit(gaussian, (xx.ravel(), yy.ravel()), win.ravel(), p0=p0, maxfev=2000)
    except RuntimeError:
        return 1e9, 0.0
    g = gaussian((xx.ravel(), yy.ravel()), p[0], p[1], p[2], 1.0, 0.0)
    significance = abs(p[3]) * np.sqrt(np.sum((g - g.mean()) ** 2)) / noise if noise > 0 else 1e9
    return np.hypot(p[0] - ax, p[1] - ay), significance


def inside(size, x, y):
    return MARGIN <= x <= size - 1 - MARGIN and MARGIN <= y <= size - 1 - MARGIN


def lattice(name, size, a, b, sigma, noise, seed, amplitude, midpoints=False, centres=False, atoms_shown=True):
    atoms = atoms_of(size, a, b)
    amps = [amplitude(i, j) for (_, _, i, j) in atoms]
    image = render(size, atoms, amps if atoms_shown else [0.0] * len(atoms), sigma, noise, seed)
    starts = []
    for k, (x, y, _, _) in enumerate(atoms):
        sx, sy = int(np.floor(x + 0.5)), int(np.floor(y + 0.5))
        if not inside(size, sx, sy):
            continue
        starts.append((sx, sy, k if atoms_shown else -1))
        if midpoints:
            mx, my = int(np.floor(x + a[0] / 2 + 0.5)), int(np.floor(y + a[1] / 2 + 0.5))
            if inside(size, mx, my):
                starts.append((mx, my, -1))
        if centres:
            cx, cy = int(np.floor(x + (a[0] + b[0]) / 2 + 0.5)), int(np.floor(y + (a[1] + b[1]) / 2 + 0.5))
            if inside(size, cx, cy):
                starts.append((cx, cy, -1))
    distance = np.full(len(atoms), 1e9)
    significance = np.zeros(len(atoms))
    for sx, sy, k in starts:
        if k >= 0:
            distance[k], significance[k] = curve_fit_at(image, sx, sy, atoms[k][0], atoms[k][1], noise)
    out = [size, size, len(atoms), len(starts)]
    out += list(image.ravel())
    for x, y, _, _ in atoms:
        out += [x, y]
    for s in starts:
        out += list(s)
    out += list(distance) + list(significance)
    np.asarray(out, dtype=np.float32).tofile(f"{sys.argv[1]}/{len(NAMES)}.f32")
    NAMES.append(name)


def main():
    c, s = np.cos(np.radians(75.0)), np.sin(np.radians(75.0))
    oblique = dict(size=224, a=(8.0, 0.0), b=(11 * c, 11 * s), sigma=0.8, noise=0.05)
    lattice("oblique 1.0, midpoints", seed=1, amplitude=lambda i, j: 1.0, midpoints=True, **oblique)
    lattice("oblique 1.0/0.25", seed=2, amplitude=lambda i, j: 1.0 if (i + j) % 2 == 0 else 0.25, **oblique)
    for k, amp in enumerate((0.18, 0.25, 0.35, 0.5)):
        lattice(f"oblique {amp}", seed=3 + k, amplitude=lambda i, j, amp=amp: amp, **oblique)
    lattice("noise alone", seed=9, amplitude=lambda i, j: 1.0, midpoints=True, atoms_shown=False, **oblique)
    for spacing, sigma in ((5, 1.2), (6, 1.5), (6, 1.8), (7, 1.5), (8, 1.5)):
        for noise in (0.0, 0.05):
            lattice(f"square {spacing} px, sigma {sigma}, noise {noise}", size=128, a=(float(spacing), 0.0),
                    b=(0.0, float(spacing)), sigma=sigma, noise=noise, seed=10 + spacing, amplitude=lambda i, j: 1.0,
                    centres=True)
    with open(f"{sys.argv[1]}/lattices.txt", "w") as f:
        f.write("\n".join(NAMES) + "\n")


if __name__ == "__main__":
    main()
