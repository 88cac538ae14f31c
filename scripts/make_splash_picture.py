#!/usr/bin/python3
"""Draws the splash picture, resources/Images/QuorinScreen.png (640 x 420 RGB).

A dark field with a simulated high-resolution lattice image (three plane
waves of a hexagonal lattice, as a thin crystal seen along its six-fold axis
gives) that fades in towards the right, and the program's name in stroked
letters. The program writes its version line at (330, 365) in white, so that
part stays dark. numpy and the standard library only; run it again after
changing the drawing:

    /usr/bin/python3 scripts/make_splash_picture.py
"""
import math
import os
import struct
import zlib

import numpy as np

W, H = 640, 420
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, 'resources', 'Images', 'QuorinScreen.png')

# Letters as polylines in a box 1 wide and 1 high (y down), x-height 0.55.
def arc(cx, cy, rx, ry, a0, a1, n=40):
    return [(cx + rx * math.cos(math.radians(a)), cy + ry * math.sin(math.radians(a)))
            for a in np.linspace(a0, a1, n)]

LETTERS = {
    'Q': ([arc(0.5, 0.5, 0.48, 0.5, 0, 360, 80), [(0.58, 0.72), (0.98, 1.08)]], 1.05),
    'u': ([[(0.1, 0.45), (0.1, 0.73)] + arc(0.4, 0.73, 0.3, 0.27, 180, 0, 30), [(0.7, 0.45), (0.7, 1.0)]], 0.86),
    'o': ([arc(0.4, 0.725, 0.33, 0.275, 0, 360, 60)], 0.82),
    'r': ([[(0.1, 0.45), (0.1, 1.0)], [(0.1, 0.7)] + arc(0.42, 0.72, 0.32, 0.27, 180, 280, 20)], 0.62),
    'i': ([[(0.12, 0.45), (0.12, 1.0)], [(0.12, 0.28), (0.12, 0.3)]], 0.3),
    'n': ([[(0.1, 0.45), (0.1, 1.0)], [(0.1, 0.72)] + arc(0.4, 0.72, 0.3, 0.27, 180, 360, 30) + [(0.7, 1.0)]], 0.86),
}


def segment_distance(px, py, x0, y0, x1, y1):
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy
    t = np.zeros_like(px) if length2 == 0 else np.clip(((px - x0) * dx + (py - y0) * dy) / length2, 0, 1)
    return np.hypot(px - (x0 + t * dx), py - (y0 + t * dy))


def stroke_mask(text, left, top, size, width):
    """Coverage (0..1) of the stroked text, letters `size` pixels high."""
    yy, xx = np.mgrid[0:H, 0:W].astype(float) + 0.5
    distance = np.full((H, W), 1e9)
    x = left
    for ch in text:
        strokes, advance = LETTERS[ch]
        for line in strokes:
            for (ax, ay), (bx, by) in zip(line[:-1], line[1:]):
                distance = np.minimum(distance, segment_distance(
                    xx, yy, x + ax * size, top + ay * size, x + bx * size, top + by * size))
        x += advance * size
    return np.clip(width / 2 + 0.5 - distance, 0, 1)


def lattice_image():
    """Intensity of three interfering beams of a hexagonal lattice (period in pixels)."""
    yy, xx = np.mgrid[0:H, 0:W].astype(float)
    period = 23.0
    k = 2 * math.pi / period
    angle = math.radians(8)
    value = np.zeros((H, W))
    for i in range(3):
        a = angle + i * 2 * math.pi / 3
        value += np.cos(k * (xx * math.cos(a) + yy * math.sin(a)))
    value = (value + 1.5) / 4.5  # 0..1, bright atom columns
    return value ** 1.6


def picture():
    yy, xx = np.mgrid[0:H, 0:W].astype(float)
    background = np.stack([8 + 14 * yy / H, 16 + 22 * yy / H, 38 + 40 * yy / H], axis=-1)
    fade = np.clip((xx - 200) / 380, 0, 1) ** 1.3 * np.clip((H - 8 - yy) / 120, 0, 1)
    # The version line's band stays dark.
    fade *= 1 - 0.85 * np.exp(-((yy - 360) / 28) ** 2) / (1 + np.exp(-(xx - 300) / 25))
    lattice = lattice_image()[..., None] * np.array([150, 200, 255]) * fade[..., None]
    rgb = background + lattice
    title = stroke_mask('Quorin', 44, 70, 96, 9)[..., None]
    rgb = rgb * (1 - title) + np.array([245, 236, 200]) * title
    rule = ((yy >= 196) & (yy < 198) & (xx >= 44) & (xx < 470)).astype(float)[..., None]
    rgb = rgb * (1 - rule) + np.array([255, 200, 80]) * rule
    return np.clip(rgb, 0, 255).astype(np.uint8)


def save_png(path, rgb):
    raw = b''.join(b'\x00' + rgb[y].tobytes() for y in range(rgb.shape[0]))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)

    header = struct.pack('>IIBBBBB', rgb.shape[1], rgb.shape[0], 8, 2, 0, 0, 0)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


if __name__ == '__main__':
    save_png(OUT, picture())
