#!/usr/bin/python3
"""Prints the space-group number python3-spglib finds for a unit cell.

stdin: a line "a b c alpha beta gamma" (A, degrees), then one line
"Z x y z" per atom (fractional). Exit 77 when spglib or numpy is missing.
"""
import sys

try:
    import numpy as np
    import spglib
except ImportError:
    sys.exit(77)


def lattice(a, b, c, alpha, beta, gamma):
    al, be, ga = np.radians([alpha, beta, gamma])
    ax = [a, 0.0, 0.0]
    bx = [b * np.cos(ga), b * np.sin(ga), 0.0]
    cx = c * np.cos(be)
    cy = c * (np.cos(al) - np.cos(be) * np.cos(ga)) / np.sin(ga)
    cz = np.sqrt(c * c - cx * cx - cy * cy)
    return np.array([ax, bx, [cx, cy, cz]])


def main():
    lines = [line.split() for line in sys.stdin.read().splitlines() if line.strip()]
    cell = lattice(*map(float, lines[0]))
    numbers = [int(line[0]) for line in lines[1:]]
    positions = [[float(v) for v in line[1:4]] for line in lines[1:]]
    data = spglib.get_symmetry_dataset((cell, positions, numbers), symprec=1e-3)
    number = data["number"] if isinstance(data, dict) else data.number
    print(number)


main()
