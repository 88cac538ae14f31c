#!/usr/bin/env python3
"""Reads exported unit cells back with tifffile and checks that each is
invariant under the operators of its plane group about the cell origin,
pixel (0, 0), the cell being periodic.

Arguments: one "path,group" per cell, group "p4mm" (4-fold rotation and the
mirrors along the axes through the origin) or "p2gg" (2-fold rotation and
the glides at a quarter cell). Exit 0 when every cell is invariant within
1e-4 of its range, 1 otherwise (printed), 77 when tifffile is missing.
"""
import sys

try:
    import numpy as np
    import tifffile
except ImportError as missing:
    print(f"skipped: {missing}")
    sys.exit(77)


def rotate_half(a):
    # value at (-x, -y)
    return np.roll(a[::-1, ::-1], 1, axis=(0, 1))


def rotate_quarter(a):
    # value at (-y, x): rows are y, columns x
    return np.roll(np.rot90(a), 1, axis=0)


def mirror_x(a):
    # value at (-x, y)
    return np.roll(a[:, ::-1], 1, axis=1)


def glide(a):
    # value at (-x + 1/2, y + 1/2) of the cell
    h, w = a.shape
    return np.roll(mirror_x(a), (-(h // 2), w // 2), axis=(0, 1))


OPERATORS = {
    "p4mm": [("4-fold", rotate_quarter), ("mirror", mirror_x)],
    "p2gg": [("2-fold", rotate_half), ("glide", glide)],
}

failed = False
for argument in sys.argv[1:]:
    path, group = argument.split(",")
    cell = tifffile.imread(path).astype(np.float64)
    if cell.ndim != 2:
        print(f"{path}: not one image ({cell.shape})")
        failed = True
        continue
    span = cell.max() - cell.min()
    if not span > 0:
        print(f"{path}: flat cell")
        failed = True
        continue
    for name, operator in OPERATORS[group]:
        if name == "4-fold" and cell.shape[0] != cell.shape[1]:
            print(f"{path}: a square cell expected, got {cell.shape}")
            failed = True
            continue
        deviation = np.abs(operator(cell) - cell).max() / span
        print(f"{path} {group} {name}: largest deviation {deviation:.2e} of the range")
        if deviation > 1e-4:
            failed = True
sys.exit(1 if failed else 0)
