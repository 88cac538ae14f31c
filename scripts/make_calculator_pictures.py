#!/usr/bin/python3
"""Draws the image calculator's 56 liquid-crystal pictures into
resources/Images/calculator/calc<N>.png: the display background, large and
small seven-segment glyphs, the decimal point and the indicators, each at
the size the display places it by (light-blue background, dark-blue glyphs).

Standard library only. Run: /usr/bin/python3 scripts/make_calculator_pictures.py
"""
import os
import struct
import zlib

BACKGROUND = (190, 218, 232)
GLYPH = (18, 38, 96)
FAINT = (168, 196, 214)
FRAME_GREY = (128, 128, 128)
FRAME_COLOUR = (40, 90, 160)

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "resources", "Images", "calculator")


def write_png(path, width, height, pixels):
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw.extend(pixels[y][x])
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def inside(poly, x, y):
    result = False
    n = len(poly)
    for i in range(n):
        x1, y1 = poly[i]
        x2, y2 = poly[(i + 1) % n]
        if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
            result = not result
    return result


def render(width, height, polys, colour=GLYPH, background=BACKGROUND, samples=4):
    """Polygons in pixel coordinates, anti-aliased by supersampling."""
    pixels = []
    for y in range(height):
        row = []
        for x in range(width):
            hits = 0
            for sy in range(samples):
                for sx in range(samples):
                    px = x + (sx + 0.5) / samples
                    py = y + (sy + 0.5) / samples
                    if any(inside(p, px, py) for p in polys):
                        hits += 1
            t = hits / float(samples * samples)
            row.append(tuple(int(round(b + (c - b) * t)) for b, c in zip(background, colour)))
        pixels.append(row)
    return pixels


def segments(width, height, on, thickness):
    """Hexagonal segments a..g of a seven-segment glyph in a width x height cell."""
    m = max(1.0, width * 0.12)         # side margin
    top, bottom = height * 0.08, height * 0.92
    mid = (top + bottom) / 2
    left, right = m, width - m
    t = thickness
    h = t / 2
    g = 0.4                             # gap between segments
    def horizontal(yc):
        return [(left + g, yc), (left + h + g, yc - h), (right - h - g, yc - h),
                (right - g, yc), (right - h - g, yc + h), (left + h + g, yc + h)]
    def vertical(xc, y0, y1):
        return [(xc, y0 + g), (xc + h, y0 + h + g), (xc + h, y1 - h - g),
                (xc, y1 - g), (xc - h, y1 - h - g), (xc - h, y0 + h + g)]
    shapes = {
        "a": horizontal(top + h), "g": horizontal(mid), "d": horizontal(bottom - h),
        "f": vertical(left + h, top + h, mid), "b": vertical(right - h, top + h, mid),
        "e": vertical(left + h, mid, bottom - h), "c": vertical(right - h, mid, bottom - h),
    }
    return [shapes[s] for s in on]


DIGITS = ["abcdef", "bc", "abdeg", "abcdg", "bcfg", "acdfg", "acdefg", "abc", "abcdefg", "abcdfg"]
LETTERS = {"A": "abcefg", "b": "cdefg", "C": "adef", "d": "bcdeg", "E": "adefg", "F": "aefg",
           "blank": "", "r": "eg", "o": "cdeg", "minus": "g", "bars": "adg"}

# A 3 x 5 pixel font for the overflow words.
TINY = {
    "O": ["111", "101", "101", "101", "111"], "V": ["101", "101", "101", "101", "010"],
    "E": ["111", "100", "110", "100", "111"], "R": ["110", "101", "110", "101", "101"],
    "F": ["111", "100", "110", "100", "100"], "L": ["100", "100", "100", "100", "111"],
    "W": ["101", "101", "101", "111", "101"], "M": ["101", "111", "111", "101", "101"],
}


def tiny_text(width, height, rows, colour, scale=1):
    pixels = [[BACKGROUND] * width for _ in range(height)]
    for line, (text, y0) in enumerate(rows):
        x0 = (width - (4 * len(text) - 1) * scale) // 2
        for i, ch in enumerate(text):
            for r, bits in enumerate(TINY[ch]):
                for c, bit in enumerate(bits):
                    if bit == "1":
                        for dy in range(scale):
                            for dx in range(scale):
                                x, y = x0 + (4 * i + c) * scale + dx, y0 + r * scale + dy
                                if 0 <= x < width and 0 <= y < height:
                                    pixels[y][x] = colour
    return pixels


def glyph(width, height, on):
    return render(width, height, segments(width, height, on, thickness=max(1.6, width * 0.2)))


def rect(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


def background(width, height):
    pixels = []
    for y in range(height):
        row = []
        for x in range(width):
            if x == 0 or y == 0 or x == width - 1 or y == height - 1:
                row.append(FAINT)
            else:
                shade = 1.0 - 0.06 * y / height
                row.append(tuple(int(c * shade + 255 * (1 - shade) * 0.2) for c in BACKGROUND))
        pixels.append(row)
    return pixels


def frame(width, height, colour):
    pixels = [[BACKGROUND] * width for _ in range(height)]
    for y in range(height):
        for x in range(width):
            if x < 2 or y < 2 or x >= width - 2 or y >= height - 2:
                pixels[y][x] = colour
    return pixels


def pictures():
    out = {1: (378, 44, background(378, 44))}
    for d in range(10):
        out[2 + d] = (15, 30, glyph(15, 30, DIGITS[d]))
    for i, name in enumerate(["A", "b", "C", "d", "E", "F", "blank", "r", "o", "minus"]):
        out[12 + i] = (15, 30, glyph(15, 30, LETTERS[name]))
    for d in range(10):
        out[22 + d] = (7, 14, glyph(7, 14, DIGITS[d]))
    out[32] = (7, 14, glyph(7, 14, LETTERS["minus"]))
    out[33] = (13, 11, tiny_text(13, 11, [("M", 3)], FAINT))
    out[34] = (13, 11, tiny_text(13, 11, [("M", 3)], GLYPH))
    out[35] = (11, 4, render(11, 4, [rect(0.5, 0.5, 10.5, 3.5)]))
    out[36] = (11, 4, render(11, 4, []))
    out[37] = (4, 4, render(4, 4, [rect(0.5, 0.5, 3.5, 3.5)]))
    out[38] = (4, 4, render(4, 4, []))
    out[39] = (23, 13, tiny_text(23, 13, [("OVER", 1), ("FLOW", 7)], FAINT))
    out[40] = (23, 13, tiny_text(23, 13, [("OVER", 1), ("FLOW", 7)], GLYPH))
    out[41] = (3, 2, render(3, 2, []))
    out[42] = (3, 2, render(3, 2, [rect(0, 0, 3, 2)]))
    out[43] = (382, 46, frame(382, 46, FRAME_GREY))
    out[44] = (382, 46, frame(382, 46, FRAME_COLOUR))
    operators = [
        [], [rect(5.5, 1.5, 7.5, 9.5), rect(2.5, 4.5, 10.5, 6.5)], [rect(2.5, 4.5, 10.5, 6.5)],
        [[(3, 2), (4.5, 2), (10, 8.5), (8.5, 9)], [(8.5, 2), (10, 2.5), (4.5, 9), (3, 8.5)]],
        [rect(2.5, 4.5, 10.5, 6.5), rect(5.5, 1, 7.5, 3), rect(5.5, 8, 7.5, 10)], [], [],
    ]
    for i, polys in enumerate(operators):
        out[45 + i] = (13, 11, render(13, 11, polys))
    out[52] = (4, 6, render(4, 6, []))
    out[53] = (4, 6, render(4, 6, [rect(1, 3.5, 3, 5.5)]))
    out[54] = (4, 6, render(4, 6, []))
    out[55] = (4, 6, render(4, 6, [rect(1.5, 2.5, 3, 4.5), [(1.5, 4.5), (3, 4.5), (1.5, 6)]]))
    out[56] = (15, 30, glyph(15, 30, LETTERS["bars"]))
    return out


def main():
    os.makedirs(OUT, exist_ok=True)
    for number, (width, height, pixels) in sorted(pictures().items()):
        write_png(os.path.join(OUT, "calc%d.png" % number), width, height, pixels)


if __name__ == "__main__":
    main()
