#!/usr/bin/python3
"""Writes shift_references.txt: the images that Shift and ShiftOrigin give
for whole-pixel offsets, computed with numpy.roll on images whose pixel
(x, y) holds x + width * y. Shift(A, dx, dy) moves the content by (dx, dy)
(right and down), ShiftOrigin(A, x, y) moves the origin to (x, y), so the
content by (-x, -y); without offsets Shift moves by half the size (integer
halves) and ShiftOrigin by minus half the size. Every pixel wraps around.
Lines "case name width height", then the pixels row by row.
Run from this folder: /usr/bin/python3 make_shift_references.py
"""
import numpy as np

# name, width, height, content move (dx, dy)
CASES = [
    ('shiftorigin_5x5', 5, 5, (-2, -2)),
    ('shift_5x5', 5, 5, (2, 2)),
    ('shiftorigin_4x4', 4, 4, (-2, -2)),
    ('shift_4x4', 4, 4, (2, 2)),
    ('shift_right', 5, 5, (1, 0)),
    ('shiftorigin_right', 5, 5, (-1, 0)),
    ('shift_6x4', 6, 4, (2, -1)),
    ('shiftorigin_6x4', 6, 4, (-3, 5)),
]

with open('shift_references.txt', 'w') as out:
    for name, w, h, (dx, dy) in CASES:
        a = np.arange(w * h, dtype=np.float32).reshape(h, w)
        moved = np.roll(a, (dy, dx), axis=(0, 1))
        out.write(f'case {name} {w} {h}\n')
        for row in moved:
            out.write(' '.join(f'{v:g}' for v in row) + '\n')
