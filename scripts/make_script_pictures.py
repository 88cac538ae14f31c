#!/usr/bin/python3
"""Draws the script window's tool-bar pictures into resources/Images.

The run and stop buttons (runScript.png, stopScript.png) and the font lock
in its locked and unlocked looks, for dark backgrounds (light ink,
...Black.png) and light ones (dark ink, ...White.png). Uses the canvas of
make_tool_pictures.py. Run it again after changing a drawing:

    /usr/bin/python3 scripts/make_script_pictures.py
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_tool_pictures import OUT, Canvas  # noqa: E402

GREEN = (40, 160, 60, 255)
RED = (200, 40, 40, 255)
DARK_INK = (40, 40, 40, 255)
LIGHT_INK = (225, 225, 225, 255)


def run_picture():
    c = Canvas()
    c.ellipse(16, 16, 14, 14, 0, None, fill=GREEN)
    c.polygon([(12, 8), (25, 16), (12, 24)], (255, 255, 255, 255))
    c.save("runScript.png")


def stop_picture():
    c = Canvas()
    # An octagon, as a traffic stop sign.
    points = [(16 + 14.5 * math.cos(math.radians(22.5 + 45 * i)), 16 + 14.5 * math.sin(math.radians(22.5 + 45 * i)))
              for i in range(8)]
    c.polygon(points, RED)
    c.rect(9, 14, 23, 18, 0, None, fill=(255, 255, 255, 255))
    c.save("stopScript.png")


def lock_picture(name, locked, ink):
    c = Canvas()
    c.rect(7, 15, 25, 29, 0, None, fill=ink)
    # The shackle: closed into the body, or swung open to the right.
    cx = 16 if locked else 22
    def shackle(x, y):
        if y <= 10:
            return abs(math.hypot(x - cx, y - 10) - 6) <= 1.6
        return (abs(x - (cx - 6)) <= 1.6 or abs(x - (cx + 6)) <= 1.6) and y <= (15.5 if locked or x > cx else 12)
    c.shape(shackle, ink)
    c.ellipse(16, 21, 1.8, 1.8, 0, None, fill=(128, 128, 128, 255))
    c.save(name)


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    run_picture()
    stop_picture()
    for locked, state in ((True, "Locked"), (False, "Unlocked")):
        lock_picture("lockIcon%sBlack.png" % state, locked, LIGHT_INK)
        lock_picture("lockIcon%sWhite.png" % state, locked, DARK_INK)
