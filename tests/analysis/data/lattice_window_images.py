#!/usr/bin/python3
"""The crystals the lattice-window tests mark and measure: structure factors of
the 17 plane groups, computed with numpy from a motif
of Gaussian atoms in general positions expanded by each group's operators
(International Tables, general positions), the origin moved by whole steps
of a 128 origin grid. The test sums them into 128 x 128 images on lattices
of whole-pixel transform vectors of each group's lattice class.

  lattice_window_images.txt   per group: "group G UX UY VX VY SX SY" (lattice
                           vectors in transform pixels, planted shift in grid
                           steps), then "h k re im" for k > 0 or k = 0, h > 0

Apart from plane_group_images.py, whose motifs are chosen to separate the
groups: the window tests click spots and read reflections of these crystals
by their indices, so they keep their own fixed set.

Run from this folder: /usr/bin/python3 lattice_window_images.py
"""
import numpy as np

# The groups' operators are the plane-group images' own.
from plane_group_images import GROUPS

LATTICES = {"oblique": (8, 1, 2, 9), "rectangular": (8, 0, 0, 11), "square": (8, 0, 0, 8),
            "hexagonal": (10, 0, 5, 9)}


def lattice_class(g):
    return "oblique" if g <= 2 else "rectangular" if g <= 9 else "square" if g <= 12 else "hexagonal"


def main():
    rng = np.random.default_rng(17)
    out = []
    for g, (ops, centring) in GROUPS.items():
        ux, uy, vx, vy = LATTICES[lattice_class(g)]
        sx, sy = 24, 40
        motif = [(rng.uniform(0.05, 0.45), rng.uniform(0.05, 0.45), rng.uniform(0.6, 1.0)) for _ in range(3)]
        atoms = []
        for x, y, w in motif:
            for op in ops:
                for cx, cy in centring:
                    px, py = op(x, y)
                    atoms.append(((px + cx + sx / 128) % 1.0, (py + cy + sy / 128) % 1.0, w))
        out.append(f"group {g} {ux} {uy} {vx} {vy} {sx} {sy}")
        for h in range(-8, 9):
            for k in range(0, 9):
                if (k == 0 and h <= 0):
                    continue
                gx, gy = h * ux + k * vx, h * uy + k * vy
                r = np.hypot(gx, gy)
                if r > 56:
                    continue
                damping = np.exp(-(r / 40.0) ** 2)
                f = sum(w * np.exp(2j * np.pi * (h * x + k * y)) for x, y, w in atoms) * damping / len(atoms)
                out.append(f"{h} {k} {f.real:.9g} {f.imag:.9g}")
    with open("lattice_window_images.txt", "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
