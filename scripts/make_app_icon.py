#!/usr/bin/python3
"""Draws the program's icon, resources/Images/Quorin48.png (48 x 48 RGBA).

A beam of electrons converging from the top onto a small square lattice of
atom columns, on a rounded dark-blue tile. It uses the canvas of
make_tool_pictures.py (standard library only). Run it again after changing
the drawing:

    /usr/bin/python3 scripts/make_app_icon.py
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_tool_pictures import OUT, Canvas  # noqa: E402

SIZE = 48
TILE = (24, 52, 110, 255)
EDGE = (12, 28, 66, 255)
BEAM = (255, 214, 80, 150)
ATOM = (235, 242, 255, 255)
HALO = (120, 170, 255, 200)


def rounded_tile(c):
    r, lo, hi = 8.0, 1.0, SIZE - 1.0

    def inside(x, y):
        cx = min(max(x, lo + r), hi - r)
        cy = min(max(y, lo + r), hi - r)
        return math.hypot(x - cx, y - cy) <= r

    c.shape(inside, EDGE)

    def inner(x, y):
        cx = min(max(x, lo + r + 1.5), hi - r - 1.5)
        cy = min(max(y, lo + r + 1.5), hi - r - 1.5)
        return math.hypot(x - cx, y - cy) <= r

    c.shape(inner, TILE)


def beam(c):
    # A cone from a source at the top to the crossover on the middle column.
    c.polygon([(17.0, 4.0), (31.0, 4.0), (24.0, 24.0)], BEAM)


def lattice(c):
    for j in range(3):
        for i in range(3):
            x, y = 13.0 + 11.0 * i, 24.0 + 9.0 * j
            c.ellipse(x, y, 4.2, 3.4, 0, None, fill=HALO)
            c.ellipse(x, y, 2.6, 2.1, 0, None, fill=ATOM)


def main():
    os.makedirs(OUT, exist_ok=True)
    c = Canvas(SIZE, SIZE)
    rounded_tile(c)
    lattice(c)
    beam(c)
    c.save("Quorin48.png")


if __name__ == "__main__":
    main()
