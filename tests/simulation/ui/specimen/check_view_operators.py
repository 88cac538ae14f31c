#!/usr/bin/python3
"""Checks that every symmetry operator of a projected view maps the view's
unit-cell atoms onto atoms of the same element (fractional coordinates taken
modulo 1, within 0.01 A along each cell edge).

Input file (argument 1): "cell a b c", then "atom Z x y z" lines, then
"op r00 r01 r02 r10 ... r22 t0 t1 t2" lines. Prints "ok N" with the number of
operators checked, or the first failure, and exits 1 on a failure.
(python3-numpy)
"""
import sys

import numpy as np


def main():
    lengths, atoms, ops = None, [], []
    for line in open(sys.argv[1]):
        f = line.split()
        if not f:
            continue
        if f[0] == "cell":
            lengths = np.array([float(v) for v in f[1:4]])
        elif f[0] == "atom":
            atoms.append((int(f[1]), [float(v) for v in f[2:5]]))
        elif f[0] == "op":
            v = [float(x) for x in f[1:]]
            ops.append((np.array(v[:9]).reshape(3, 3), np.array(v[9:12])))
    z = np.array([a[0] for a in atoms])
    xyz = np.array([a[1] for a in atoms])
    for k, (r, t) in enumerate(ops):
        images = (xyz @ r.T + t) % 1.0
        for i, p in enumerate(images):
            d = p[None, :] - xyz
            d -= np.round(d)
            close = np.all(np.abs(d) * lengths[None, :] < 0.01, axis=1) & (z == z[i])
            if not close.any():
                print(f"operator {k} takes atom {i} at {xyz[i]} to {p}, where no such atom is")
                return 1
    print(f"ok {len(ops)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
