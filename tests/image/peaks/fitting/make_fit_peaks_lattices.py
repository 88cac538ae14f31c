"""Lattices of Gaussian atoms and scipy's fits of them, for FitPeaksTest.

Usage: make_fit_peaks_lattices.py OUTPUT_DIRECTORY [COUNT SEED [scattered]]

With COUNT and SEED: COUNT random cases instead (spacing 3.5-10 px, sigma
0.7-2 px, one or two kinds of atom of amplitude 0.3-1, every kind of noise
of make_fit_peaks_noise at 0.01-0.08, or clean), named by what they are;
noise alone is the case whose atoms are not shown. With "scattered" too:
atoms at random places at least 4 px apart instead of on a lattice (single
atoms on a support), 0.003-0.03 of them a pixel, amplitude 0.1-0.6, sigma
0.8-1.5 px, in white or smoothed 0.75 px noise of 0.05 or in counts of 100
a pixel (noise 0.1 at the support's level).

Writes one file K.f32 per lattice, K counting from 0, (float32, in this
order): width, height, the number of atoms A, of starts S; the image (height
rows of width pixels, the sum of every atom's Gaussian plus the noise, and
on two lattices a slow background); the atoms' x, y and kind (0 heavy, 1
light: the lighter columns of a lattice of two amplitudes) (A triples); the
starts' x, y and the index of the atom they are the nearest pixel of, -1 for
a start between atoms (the midpoint of a bond or, on the square lattices,
the centre of a cell) (S triples); and per atom, from scipy's curve_fit of a
Gaussian plus a baseline (its standard deviation held to 0.5-4 px) on the
11 x 11 pixels about its start, the distance of the fitted centre from the
atom (1e9 for atoms without a start or a fit, and for all but about 40 atoms
of each kind, evenly chosen: the reference is a sample), then per atom the
fit's significance (0 without a fit): the amplitude over its standard error
with the fitted centre and width held, |amp| sum(g~^2) /
sqrt(var(sum g~ noise)), g~ the unit Gaussian on the window less its mean
and the variance that of the noise the generator made, with its true level
and correlation (make_fit_peaks_noise's Noise; 1e9 on a clean image). Also
writes lattices.txt, the lattices' names, line K for K.f32.
"""

import os
import sys
import warnings
from multiprocessing import get_context

import numpy as np
from scipy.optimize import OptimizeWarning, curve_fit

from make_fit_peaks_noise import NOISE, make_noise

# A 26-pixel fitting window about a start must lie inside the image.
MARGIN = 14
HALF = 5  # curve_fit window: 11 x 11
SAMPLE = 40  # curve_fit's atoms of each kind
NAMES = []
CASES = []  # make_lattice's arguments, line K of NAMES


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


def gaussian(xy, x0, y0, s, amp, base):
    x, y = xy
    return amp * np.exp(-((x - x0) ** 2 + (y - y0) ** 2) / (2 * s * s)) + base


def gaussian_jacobian(xy, x0, y0, s, amp, base):
    x, y = xy
    dx, dy = x - x0, y - y0
    g = np.exp(-(dx * dx + dy * dy) / (2 * s * s))
    return np.stack([amp * g * dx / s**2, amp * g * dy / s**2, amp * g * (dx * dx + dy * dy) / s**3, g,
                     np.ones_like(g)], axis=1)


def curve_fit_at(image, noise, sx, sy, ax, ay):
    win = image[sy - HALF : sy + HALF + 1, sx - HALF : sx + HALF + 1]
    yy, xx = np.mgrid[sy - HALF : sy + HALF + 1, sx - HALF : sx + HALF + 1].astype(np.float64)
    p0 = [sx, sy, 1.0, image[sy, sx] - win.min(), win.min()]
    bounds = ([-np.inf, -np.inf, 0.5, -np.inf, -np.inf], [np.inf, np.inf, 4.0, np.inf, np.inf])
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", OptimizeWarning)
            p, _ = curve_fit(gaussian, (xx.ravel(), yy.ravel()), win.ravel(), p0=p0, bounds=bounds, jac=gaussian_jacobian,
                             max_nfev=2000)
    except (RuntimeError, ValueError):
        return 1e9, 0.0
    g = gaussian((xx, yy), p[0], p[1], p[2], 1.0, 0.0)
    g -= g.mean()
    if noise is None:
        return np.hypot(p[0] - ax, p[1] - ay), 1e9
    weights = np.zeros(image.shape)
    weights[sy - HALF : sy + HALF + 1, sx - HALF : sx + HALF + 1] = g
    variance = noise.variance_of(weights)
    significance = abs(p[3]) * np.sum(g * g) / np.sqrt(variance) if variance > 0 else 0.0
    return np.hypot(p[0] - ax, p[1] - ay), significance


def inside(size, x, y):
    return MARGIN <= x <= size - 1 - MARGIN and MARGIN <= y <= size - 1 - MARGIN


def lattice(name, **case):
    """Queues a case of make_lattice under its name (written by write_all)."""
    NAMES.append(name)
    CASES.append(case)


def scattered_atoms(size, density, seed, apart=4.0):
    """Places at random over the image and 2 px beyond, at least `apart`
    from each other, `density` of them a pixel (as make_lattice's points,
    numbered in i), drawn apart from the noise of the same seed."""
    rng = np.random.default_rng([seed, 1])
    points = []
    while len(points) < int(density * size * size):
        x, y = rng.uniform(-2.0, size + 2.0, 2)
        if all(np.hypot(x - p[0], y - p[1]) > apart for p in points):
            points.append((x, y, len(points), 0))
    return points


def slow_background(size, height):
    """What thickness and illumination lay under a field: a ramp across it
    rising by `height` plus a hump of half that, a quarter of the side wide."""
    yy, xx = np.mgrid[0:size, 0:size].astype(np.float64)
    hump = np.exp(-((xx - 0.3 * size) ** 2 + (yy - 0.6 * size) ** 2) / (2 * (0.25 * size) ** 2))
    return height * (xx / size + 0.5 * hump)


def make_lattice(index, size, a, b, sigma, noise, seed, amplitude, basis=((0.0, 0.0),), midpoints=False, centres=False,
                 atoms_shown=True, level=0.05, scattered=None, background=0.0):
    """Atoms at every lattice point plus each basis vector, amplitude(i, j,
    basis index), or at `scattered` atoms a pixel at random places; noise a
    kind of make_noise (None: clean); on a slow background of that height."""
    atoms, amps = [], []
    points = scattered_atoms(size, scattered, seed) if scattered else atoms_of(size, a, b)
    for x, y, i, j in points:
        for k, (bx, by) in enumerate(basis):
            atoms.append((x + bx, y + by, i, j))
            amps.append(amplitude(i, j, k))
    heavy = max(amps)
    kinds = [0 if amp == heavy else 1 for amp in amps]
    signal = np.zeros((size, size))
    reach = int(np.ceil(7 * sigma))
    if atoms_shown:
        for (x, y, _, _), amp in zip(atoms, amps):
            x0, x1 = max(0, int(x) - reach), min(size, int(x) + reach + 2)
            y0, y1 = max(0, int(y) - reach), min(size, int(y) + reach + 2)
            if x0 >= x1 or y0 >= y1:
                continue
            yy, xx = np.mgrid[y0:y1, x0:x1].astype(np.float64)
            signal[y0:y1, x0:x1] += amp * np.exp(-((xx - x) ** 2 + (yy - y) ** 2) / (2 * sigma**2))
    made = make_noise(noise, level, seed, (size, size), signal=1.0 + signal) if noise else None
    image = signal + (made.image if made else 0.0) + slow_background(size, background)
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
    for kind in (0, 1):
        own = [s for s in starts if s[2] >= 0 and kinds[s[2]] == kind]
        step = max(1, len(own) // SAMPLE)
        for sx, sy, k in own[::step]:
            distance[k], significance[k] = curve_fit_at(image, made, sx, sy, atoms[k][0], atoms[k][1])
    out = [size, size, len(atoms), len(starts)]
    out += list(image.ravel())
    for (x, y, _, _), kind in zip(atoms, kinds):
        out += [x, y, kind]
    for s in starts:
        out += list(s)
    out += list(distance) + list(significance)
    np.asarray(out, dtype=np.float32).tofile(f"{sys.argv[1]}/{index}.f32")


def make_case(k):
    make_lattice(k, **CASES[k])


def write_all():
    """Makes the queued cases, curve_fit's fits in a few processes (the
    cases are forked, not pickled), and their names."""
    processes = max(1, min(4, os.cpu_count() or 1))
    with get_context("fork").Pool(processes) as pool:
        pool.map(make_case, range(len(CASES)), chunksize=1)
    with open(f"{sys.argv[1]}/lattices.txt", "w") as f:
        f.write("\n".join(NAMES) + "\n")


def one(i, j, k):
    return 1.0


def random_cases(count, seed):
    rng = np.random.default_rng(seed)
    for n in range(count):
        spacing = rng.uniform(3.5, 10.0)
        sigma = min(rng.uniform(0.7, 2.0), spacing / 2.5)
        angle = rng.uniform(60.0, 90.0)
        b = (spacing * np.cos(np.radians(angle)) * rng.uniform(1.0, 1.5), spacing * np.sin(np.radians(angle)))
        heavy, light = rng.uniform(0.5, 1.0), rng.uniform(0.3, 1.0)
        two = rng.random() < 0.5
        kind = NOISE[rng.integers(len(NOISE))] if rng.random() < 0.9 else None
        level = rng.uniform(0.01, 0.08)
        shown = rng.random() < 0.8
        basis = ((0.0, 0.0), ((spacing + b[0]) / 2, b[1] / 2)) if two else ((0.0, 0.0),)
        name = (f"random {n}: {'atoms' if shown else 'noise alone'} spacing {spacing:.2f}, sigma {sigma:.2f}, "
                f"{heavy:.2f}{f'/{light:.2f}' if two else ''}, noise {kind or 'none'} {level:.3f}")
        lattice(name, size=128, a=(spacing, 0.0), b=b, sigma=sigma, noise=kind, level=level, seed=seed * 1000 + n,
                amplitude=lambda i, j, k, heavy=heavy, light=light: heavy if k == 0 else light, basis=basis,
                atoms_shown=shown)


def scattered_cases(count, seed):
    rng = np.random.default_rng(seed)
    for n in range(count):
        density, amp, sigma = rng.uniform(0.003, 0.03), rng.uniform(0.1, 0.6), rng.uniform(0.8, 1.5)
        kind = ("white", "smoothed 0.75", "poisson 100")[n % 3]
        noise = kind if kind.startswith("poisson") else f"{kind} 0.050"
        lattice(f"scattered {n}: {density:.4f} a pixel, sigma {sigma:.2f}, {amp:.2f}, noise {noise}", size=128,
                a=(1.0, 0.0), b=(0.0, 1.0), sigma=sigma, noise=kind, seed=seed * 1000 + n,
                amplitude=lambda i, j, k, amp=amp: amp, scattered=density)


def main():
    if len(sys.argv) > 3:
        cases = scattered_cases if sys.argv[4:5] == ["scattered"] else random_cases
        cases(int(sys.argv[2]), int(sys.argv[3]))
        write_all()
        return
    c, s = np.cos(np.radians(75.0)), np.sin(np.radians(75.0))
    oblique = dict(size=224, a=(8.0, 0.0), b=(11 * c, 11 * s), sigma=0.8, noise="white")
    lattice("oblique 1.0, midpoints", seed=1, amplitude=one, midpoints=True, **oblique)
    lattice("oblique 1.0/0.25", seed=2, amplitude=lambda i, j, k: 1.0 if (i + j) % 2 == 0 else 0.25, **oblique)
    for n, amp in enumerate((0.18, 0.25, 0.35, 0.5)):
        lattice(f"oblique {amp}", seed=3 + n, amplitude=lambda i, j, k, amp=amp: amp, **oblique)
    lattice("noise alone", seed=9, amplitude=one, midpoints=True, atoms_shown=False, **oblique)
    squares = [(4, 1.2, None), (4, 1.2, 0.05), (4, 1.0, 0.02), (5, 1.2, None), (5, 1.2, 0.05), (5, 1.5, 0.05),
               (6, 1.5, None), (6, 1.5, 0.05), (6, 1.8, None), (6, 1.8, 0.05), (7, 1.5, 0.05), (8, 1.5, None),
               (8, 1.5, 0.05), (8, 1.0, 0.03)]
    for n, (spacing, sigma, level) in enumerate(squares):
        for draw in range(1 if level is None else 2):
            lattice(f"square {spacing} px, sigma {sigma}, noise {level or 0}, draw {draw}", size=128,
                    a=(float(spacing), 0.0), b=(0.0, float(spacing)), sigma=sigma, noise=level and "white",
                    level=level or 0.0, seed=10 + 7 * n + draw, amplitude=one, centres=True)
    hexagonal = dict(size=128, a=(5.0, 0.0), b=(2.5, 2.5 * np.sqrt(3)), sigma=1.3, amplitude=one)
    for draw in range(2):
        lattice(f"hexagonal 5 px, sigma 1.3, noise 0.05, draw {draw}", noise="white", seed=120 + draw, **hexagonal)
    lattice("hexagonal 5 px, sigma 1.3, clean", noise=None, seed=0, **hexagonal)
    for draw in range(2):
        lattice(f"rectangle 4 x 7 px, sigma 1.0, noise 0.03, draw {draw}", size=128, a=(4.0, 0.0), b=(0.0, 7.0),
                sigma=1.0, noise="white", level=0.03, seed=130 + draw, amplitude=one)
    # SrTiO3 along [001]: heavy columns on a square, lighter ones at its
    # cells' centres.
    for spacing, sigma in ((7.8, 1.2), (5.5, 1.0)):
        for light in (0.6, 0.3):
            for draw in range(2):
                lattice(f"perovskite {spacing} px, light {light}, noise 0.05, draw {draw}", size=160,
                        a=(spacing, 0.0), b=(0.0, spacing), basis=((0.0, 0.0), (spacing / 2, spacing / 2)),
                        sigma=sigma, noise="white", seed=140 + int(10 * spacing) + int(10 * light) + draw,
                        amplitude=lambda i, j, k, light=light: 1.0 if k == 0 else light)
        lattice(f"perovskite {spacing} px, light 0.6, clean", size=160, a=(spacing, 0.0), b=(0.0, spacing),
                basis=((0.0, 0.0), (spacing / 2, spacing / 2)), sigma=sigma, noise=None, seed=0,
                amplitude=lambda i, j, k: 1.0 if k == 0 else 0.6)
    # Two atoms a cell, closer than twice their widths, in noise smoothed
    # as wide as they are.
    for name, spacing, b, sigma, amps, kind, level, seed in (
            ("crowded 5.7 px, smoothed 2.5 + white", 5.72, (3.5, 5.22), 1.41, (0.62, 0.48),
             "smoothed 2.5 + white 0.02", 0.059, 1010),
            ("crowded 4.5 px, smoothed 1.5", 4.51, (2.23, 4.05), 1.08, (0.96, 0.91), "smoothed 1.5", 0.059, 2069)):
        lattice(name, size=128, a=(spacing, 0.0), b=b, sigma=sigma, noise=kind, level=level, seed=seed,
                basis=((0.0, 0.0), ((spacing + b[0]) / 2, b[1] / 2)),
                amplitude=lambda i, j, k, amps=amps: amps[k])
    # Single atoms at random places on a support: no lattice, no spots.
    for n, kind in enumerate(("white", "poisson 100")):
        for draw in range(2):
            lattice(f"scattered 0.012 a pixel, noise {kind}, draw {draw}", size=160, a=(1.0, 0.0), b=(0.0, 1.0),
                    sigma=1.1, noise=kind, seed=3000 + 10 * n + draw, amplitude=lambda i, j, k: 0.3, scattered=0.012)
    # Two of these on a slow background, whose power lies in the transform's
    # lowest bins, as correlated noise's does in a small image.
    lattice("oblique 0.25, on a slow background", seed=4, amplitude=lambda i, j, k: 0.25, background=0.5, **oblique)
    lattice("scattered 0.012 a pixel, noise white, draw 0, on a slow background", size=160, a=(1.0, 0.0),
            b=(0.0, 1.0), sigma=1.1, noise="white", seed=3000, amplitude=lambda i, j, k: 0.3, scattered=0.012,
            background=0.5)
    write_all()


if __name__ == "__main__":
    main()
