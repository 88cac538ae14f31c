#!/usr/bin/python3
"""Draws the cursors of the lattice tools into resources/Images, with the
bitmap helper of make_tool_pictures.py; the hot spot of both is the middle.

  spotSelectionCursor.png (+Mask)  a ring with a dot in the middle, for
                                   marking a diffraction spot
  crossHairCursor.png (+Mask)      a thin cross hair with an open centre

Run it again after changing a drawing:

    /usr/bin/python3 scripts/make_lattice_cursors.py
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_tool_pictures import OUT, bitmap  # noqa: E402

C = 16.0  # the middle of a 32 x 32 cursor


def spot_selection():
    def ring(x, y, grow):
        r = math.hypot(x - C, y - C)
        return abs(r - 7.0) <= 1.0 + grow or r <= 1.5 + grow

    def ticks(x, y, grow):
        # Four short ticks outside the ring point at the spot.
        along = (abs(x - C) <= 0.6 + grow and 10.0 - grow <= abs(y - C) <= 14.0 + grow)
        across = (abs(y - C) <= 0.6 + grow and 10.0 - grow <= abs(x - C) <= 14.0 + grow)
        return along or across

    bitmap("spotSelectionCursor.png", lambda x, y: ring(x, y, 0) or ticks(x, y, 0))
    bitmap("spotSelectionCursorMask.png", lambda x, y: ring(x, y, 1.0) or ticks(x, y, 1.0))


def cross_hair():
    def hair(x, y, grow):
        gap = 3.0 - grow
        vertical = abs(x - C) <= 0.5 + grow and gap <= abs(y - C) <= 14.0 + grow
        horizontal = abs(y - C) <= 0.5 + grow and gap <= abs(x - C) <= 14.0 + grow
        return vertical or horizontal

    bitmap("crossHairCursor.png", lambda x, y: hair(x, y, 0))
    bitmap("crossHairCursorMask.png", lambda x, y: hair(x, y, 1.0))


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    spot_selection()
    cross_hair()
