#!/usr/bin/python3
"""Structure factors of the 17 plane groups, computed with numpy from a motif
of Gaussian atoms in general positions expanded by each group's operators
(International Tables, general positions), the origin moved by whole steps
of a 128 origin grid. The test sums them into 128 x 128 images on lattices
of whole-pixel transform vectors of each group's lattice class.

A random motif can come close to a higher symmetry by chance (two atoms near
a mirror line, say), and then a setting the group does not contain fits it
well. Each motif (six atoms of distinct weights anywhere in the cell) is drawn again
until every setting that the group does not contain (CONTAINED) and that its
lattice allows (ALLOWED) has a phase residual of at least MARGIN degrees at
its best origin, by the numpy residual of plane_group_reference.py on these
structure factors.

  plane_group_images.txt   per group: "group G UX UY VX VY SX SY" (lattice
                           vectors in transform pixels, planted shift in grid
                           steps), then "h k re im" for k > 0 or k = 0, h > 0

Run from this folder: python3 plane_group_images.py
"""
import numpy as np

import plane_group_reference as reference

H = 0.5
P3 = [lambda x, y: (x, y), lambda x, y: (-y, x - y), lambda x, y: (-x + y, -x)]
P6 = P3 + [lambda x, y: (-x, -y), lambda x, y: (y, -x + y), lambda x, y: (x - y, x)]
M31 = [lambda x, y: (-y, -x), lambda x, y: (-x + y, y), lambda x, y: (x, x - y)]
M13 = [lambda x, y: (y, x), lambda x, y: (x - y, -y), lambda x, y: (-x, -x + y)]
P4 = [lambda x, y: (x, y), lambda x, y: (-x, -y), lambda x, y: (-y, x), lambda x, y: (y, -x)]
PMM = [lambda x, y: (x, y), lambda x, y: (-x, -y), lambda x, y: (-x, y), lambda x, y: (x, -y)]
CENTRE = [(0, 0), (H, H)]
GROUPS = {
    1: ([lambda x, y: (x, y)], [(0, 0)]),
    2: ([lambda x, y: (x, y), lambda x, y: (-x, -y)], [(0, 0)]),
    3: ([lambda x, y: (x, y), lambda x, y: (-x, y)], [(0, 0)]),
    4: ([lambda x, y: (x, y), lambda x, y: (-x, y + H)], [(0, 0)]),
    5: ([lambda x, y: (x, y), lambda x, y: (-x, y)], CENTRE),
    6: (PMM, [(0, 0)]),
    7: ([lambda x, y: (x, y), lambda x, y: (-x, -y), lambda x, y: (-x + H, y), lambda x, y: (x + H, -y)], [(0, 0)]),
    8: ([lambda x, y: (x, y), lambda x, y: (-x, -y), lambda x, y: (-x + H, y + H), lambda x, y: (x + H, -y + H)],
        [(0, 0)]),
    9: (PMM, CENTRE),
    10: (P4, [(0, 0)]),
    11: (P4 + [lambda x, y: (-x, y), lambda x, y: (x, -y), lambda x, y: (y, x), lambda x, y: (-y, -x)], [(0, 0)]),
    12: (P4 + [lambda x, y: (-x + H, y + H), lambda x, y: (x + H, -y + H), lambda x, y: (y + H, x + H),
               lambda x, y: (-y + H, -x + H)], [(0, 0)]),
    13: (P3, [(0, 0)]),
    14: (P3 + M31, [(0, 0)]),
    15: (P3 + M13, [(0, 0)]),
    16: (P6, [(0, 0)]),
    17: (P6 + M31 + M13, [(0, 0)]),
}
LATTICES = {"oblique": (6, 1, 2, 7), "rectangular": (5, 0, 0, 7), "square": (5, 0, 0, 5),
            "hexagonal": (6, 0, 3, 5)}
# The settings (1 to 22) the metric of each lattice class allows.
ALLOWED = {"oblique": [1, 2], "rectangular": list(range(1, 14)), "square": list(range(1, 18)),
           "hexagonal": [1, 2, 18, 19, 20, 21, 22]}
# The settings whose phase relations each group obeys on its own cell and
# axes: its subgroups, and the centred settings inside the group joined with
# the centring translation (their absent reflections take no part in a phase
# residual). pm, pg and cm are searched in both orientations, so p11m, p11g
# and c11m count with them.
CONTAINED = {1: {1}, 2: {1, 2}, 3: {1, 3, 4, 7, 8}, 4: {1, 5, 6, 7, 8}, 5: {1, 3, 4, 5, 6, 7, 8},
             6: {1, 2, 3, 4, 7, 8, 9, 13}, 7: {1, 2, 3, 4, 5, 6, 7, 8, 10, 13}, 8: {1, 2, 5, 6, 7, 8, 12, 13},
             9: set(range(1, 14)), 10: {1, 2, 14}, 11: {1, 2, 3, 4, 7, 8, 9, 13, 14, 15},
             12: {1, 2, 5, 6, 7, 8, 12, 13, 14, 16, 17}, 13: {1, 18}, 14: {1, 18, 19}, 15: {1, 18, 20},
             16: {1, 2, 18, 21}, 17: {1, 2, 18, 19, 20, 21, 22}}
MARGIN = 25.0
N = 128
SHIFT = (24, 40)
WEIGHTS = (1.0, 0.9, 0.8, 0.7, 0.6, 0.5)


def lattice_class(g):
    return "oblique" if g <= 2 else "rectangular" if g <= 9 else "square" if g <= 12 else "hexagonal"


def coefficients(g, motif):
    """The structure factors (h, k, F) of the half plane within 60 transform pixels."""
    ops, centring = GROUPS[g]
    ux, uy, vx, vy = LATTICES[lattice_class(g)]
    sx, sy = SHIFT
    atoms = []
    for x, y, w in motif:
        for op in ops:
            for cx, cy in centring:
                px, py = op(x, y)
                atoms.append(((px + cx + sx / N) % 1.0, (py + cy + sy / N) % 1.0, w))
    out = []
    for h in range(-13, 14):
        for k in range(0, 14):
            if k == 0 and h <= 0:
                continue
            gx, gy = h * ux + k * vx, h * uy + k * vy
            # The length of g on the ideal lattice: the whole-pixel vectors of
            # the hexagonal lattice are 60 degrees and equally long only
            # within the tolerances, and equivalent reflections keep equal
            # amplitudes.
            r = np.hypot(gx, gy)
            if lattice_class(g) == "hexagonal":
                r = np.hypot(ux, uy) * np.sqrt(h * h + k * k + h * k)
            if r > 60 or np.hypot(gx, gy) > 62:
                continue
            damping = np.exp(-(r / 60.0) ** 2)
            f = sum(w * np.exp(2j * np.pi * (h * x + k * y)) for x, y, w in atoms) * damping / len(atoms)
            out.append((h, k, f))
    return out


def lowest_foreign_residual(g, coefficients):
    """The lowest best-origin phase residual (degrees) of the settings the group does not contain
    (180 when the lattice allows none)."""
    A = np.zeros((N, N))
    P = np.zeros((N, N))
    for h, k, f in coefficients:
        A[k % N, h % N] = A[-k % N, -h % N] = abs(f)
        P[k % N, h % N], P[-k % N, -h % N] = np.angle(f), -np.angle(f)
    lowest = 180.0
    for setting in ALLOWED[lattice_class(g)]:
        if setting in CONTAINED[g]:
            continue
        symbol = reference.SYMBOLS[setting - 1]
        passes = (False, True) if 3 <= setting <= 9 else (False,)
        best = min(reference.phase_map(A, P, symbol, swapped).min() for swapped in passes)
        lowest = min(lowest, np.degrees(best))
        if lowest < MARGIN:
            break
    return lowest


def main():
    rng = np.random.default_rng(17)
    out = []
    for g in GROUPS:
        ux, uy, vx, vy = LATTICES[lattice_class(g)]
        for attempt in range(1000):
            motif = [(rng.uniform(0.03, 0.97), rng.uniform(0.03, 0.97), w) for w in WEIGHTS]
            cs = coefficients(g, motif)
            lowest = lowest_foreign_residual(g, cs)
            if lowest >= MARGIN:
                break
        else:
            raise RuntimeError(f"no motif of group {g} separates it from the settings it does not contain")
        others = f"the lowest other residual {lowest:.1f} degrees" if lowest < 180.0 else "no other setting allowed"
        print(f"group {g}: motif {attempt + 1}, {others}", flush=True)
        out.append(f"group {g} {ux} {uy} {vx} {vy} {SHIFT[0]} {SHIFT[1]}")
        out += [f"{h} {k} {f.real:.9g} {f.imag:.9g}" for h, k, f in cs]
    with open("plane_group_images.txt", "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
