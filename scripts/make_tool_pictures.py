#!/usr/bin/python3
"""Draws the pictures of the floating panels into resources/Images.

The tool palette's fifteen buttons (each in an unchecked look NAME.png and a
checked look NAME2.png), the rotate icon, the brightness and contrast
pictures of the image-control panel, and the picker and zoom cursors with
their masks. Only the standard library is used: shapes are rasterised by
their distance functions and written as RGBA (or 1-bit-like black and white)
PNG files. Run it again after changing a drawing:

    /usr/bin/python3 scripts/make_tool_pictures.py
"""
import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "Images")
SIZE = 32


class Canvas:
    def __init__(self, w=SIZE, h=SIZE, fill=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [[list(fill) for _ in range(w)] for _ in range(h)]

    def blend(self, x, y, colour, coverage=1.0):
        if not (0 <= x < self.w and 0 <= y < self.h) or coverage <= 0:
            return
        a = colour[3] / 255.0 * min(coverage, 1.0)
        p = self.px[y][x]
        pa = p[3] / 255.0
        oa = a + pa * (1 - a)
        if oa <= 0:
            return
        for i in range(3):
            p[i] = int(round((colour[i] * a + p[i] * pa * (1 - a)) / oa))
        p[3] = int(round(oa * 255))

    def shape(self, inside, colour):
        """Fills the points where inside(x, y) is true, 4x4 supersampled."""
        for y in range(self.h):
            for x in range(self.w):
                hits = 0
                for sy in range(4):
                    for sx in range(4):
                        if inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4):
                            hits += 1
                if hits:
                    self.blend(x, y, colour, hits / 16.0)

    def line(self, x0, y0, x1, y1, width, colour):
        dx, dy = x1 - x0, y1 - y0
        length2 = dx * dx + dy * dy or 1e-9

        def inside(x, y):
            t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
            px, py = x0 + t * dx, y0 + t * dy
            return (x - px) ** 2 + (y - py) ** 2 <= (width / 2) ** 2

        self.shape(inside, colour)

    def rect(self, x0, y0, x1, y1, width, colour, fill=None):
        if fill:
            self.shape(lambda x, y: x0 <= x <= x1 and y0 <= y <= y1, fill)
        if width:
            for a, b, c, d in ((x0, y0, x1, y0), (x1, y0, x1, y1), (x1, y1, x0, y1), (x0, y1, x0, y0)):
                self.line(a, b, c, d, width, colour)

    def ellipse(self, cx, cy, rx, ry, width, colour, fill=None):
        def radius(x, y):
            return math.hypot((x - cx) / rx, (y - cy) / ry)

        if fill:
            self.shape(lambda x, y: radius(x, y) <= 1.0, fill)
        if width:
            r = (rx + ry) / 2
            self.shape(lambda x, y: abs(radius(x, y) - 1.0) * r <= width / 2, colour)

    def polygon(self, points, colour):
        def inside(x, y):
            c = False
            n = len(points)
            for i in range(n):
                (xa, ya), (xb, yb) = points[i], points[(i + 1) % n]
                if (ya > y) != (yb > y) and x < (xb - xa) * (y - ya) / (yb - ya) + xa:
                    c = not c
            return c

        self.shape(inside, colour)

    def polyline(self, points, width, colour, closed=False):
        pts = points + ([points[0]] if closed else [])
        for a, b in zip(pts, pts[1:]):
            self.line(a[0], a[1], b[0], b[1], width, colour)

    def save(self, name):
        raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in self.px)

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(png)


INK = (30, 30, 30, 255)
WHITE = (255, 255, 255, 255)
BLUE = (40, 90, 200, 255)
RED = (200, 40, 40, 255)
GREY = (150, 150, 150, 255)


def arrow(c, ink):
    c.polygon([(9, 5), (9, 25), (14, 20), (18, 28), (21, 27), (17, 19), (24, 19)], ink)


def hand(c, ink):
    for x in (10, 14, 18, 22):
        c.line(x, 9 if x in (14, 18) else 11, x, 19, 3.2, ink)
    c.line(7, 16, 11, 21, 3.2, ink)
    c.shape(lambda x, y: 10 <= x <= 23 and 17 <= y <= 25 and (x - 16.5) ** 2 / 49 + (y - 20) ** 2 / 40 <= 1.3, ink)


def rect_selection(c, ink):
    c.rect(7, 9, 25, 23, 1.6, ink)


def oval_selection(c, ink):
    c.ellipse(16, 16, 10, 7, 1.6, ink)


def poly_selection(c, ink):
    c.polyline([(7, 12), (15, 7), (25, 11), (22, 24), (11, 22)], 1.6, ink, closed=True)


def magnifier(c, ink):
    c.ellipse(14, 13, 6.5, 6.5, 2.0, ink)
    c.line(19, 18, 25, 24, 3.2, ink)


def line_tool(c, ink):
    c.line(7, 24, 25, 8, 2.0, ink)


def ruler(c, ink):
    c.polygon([(5, 20), (20, 5), (27, 12), (12, 27)], ink)
    paper = (235, 205, 120, 255)
    c.polygon([(7, 20), (20, 7), (25, 12), (12, 25)], paper)
    for i in range(5):
        t = 0.15 + 0.17 * i
        x, y = 7 + 13 * t, 20 - 13 * t
        c.line(x, y, x + (3 if i % 2 else 5) * 0.7, y + (3 if i % 2 else 5) * 0.7, 1.0, ink)


def lattice(c, ink):
    for i in range(3):
        for j in range(3):
            c.ellipse(9 + 7 * i + 2 * j, 9 + 7 * j, 1.7, 1.7, 0, ink, fill=ink)
    c.line(9, 9, 23, 9, 1.0, RED)
    c.line(9, 9, 13, 23, 1.0, BLUE)


def line_trace(c, ink):
    c.line(5, 26, 27, 26, 1.2, ink)
    c.polyline([(5, 22), (9, 20), (12, 10), (15, 19), (18, 14), (21, 21), (24, 8), (27, 20)], 1.6, BLUE)


def rotate(c, ink):
    def inside(x, y):
        r = math.hypot(x - 16, y - 16)
        a = math.degrees(math.atan2(y - 16, x - 16)) % 360
        return abs(r - 8.5) <= 1.2 and not (300 <= a <= 360)
    c.shape(inside, ink)
    c.polygon([(23, 9), (27, 17), (19, 15)], ink)


def question_mark(c, ink):
    def hook(x, y):
        r = math.hypot(x - 16, y - 11)
        a = math.degrees(math.atan2(y - 11, x - 16)) % 360
        return abs(r - 5.5) <= 1.3 and not (90 <= a <= 150)
    c.shape(hook, ink)
    c.line(16, 16.5, 16, 20, 2.6, ink)
    c.ellipse(16, 25, 1.6, 1.6, 0, ink, fill=ink)


def angle(c, ink):
    c.line(6, 25, 27, 25, 2.0, ink)
    c.line(6, 25, 22, 7, 2.0, ink)
    def arc(x, y):
        r = math.hypot(x - 6, y - 25)
        a = math.degrees(math.atan2(25 - y, x - 6))
        return abs(r - 11) <= 0.9 and 0 <= a <= 48
    c.shape(arc, ink)


def atom_with(sign):
    def draw(c, ink):
        c.ellipse(13, 16, 8, 8, 1.6, ink)
        c.line(21, 8, 29, 8, 2.2, ink)
        if sign == "+":
            c.line(25, 4, 25, 12, 2.2, ink)
    return draw


def spot_mask(c, ink):
    c.rect(5, 5, 27, 27, 1.0, GREY)
    c.ellipse(16, 16, 5, 5, 1.6, ink)
    c.ellipse(16, 16, 1.2, 1.2, 0, ink, fill=ink)


def lattice_mask(c, ink):
    c.rect(5, 5, 27, 27, 1.0, GREY)
    for i in range(3):
        for j in range(3):
            c.ellipse(9 + 7 * i, 9 + 7 * j, 2.6, 2.6, 1.2, ink)


def circular_mask(c, ink):
    c.rect(5, 5, 27, 27, 1.0, GREY)
    c.ellipse(16, 16, 9, 9, 1.6, ink)
    c.ellipse(16, 16, 4.5, 4.5, 1.6, ink)


def wedge(c, ink):
    c.rect(5, 5, 27, 27, 1.0, GREY)
    c.polygon([(16, 16), (26, 8), (26, 24)], ink)
    c.polygon([(16, 16), (6, 8), (6, 24)], ink)


def line_mask(c, ink):
    c.rect(5, 5, 27, 27, 1.0, GREY)
    c.line(6, 22, 26, 10, 4.0, ink)


TOOLS = {
    "pointer": arrow, "HandTool": hand, "rectselection": rect_selection, "ovalselection": oval_selection,
    "polyselection": poly_selection, "magnifyingGlass": magnifier, "LineTool": line_tool, "ruler": ruler,
    "LatticeTool": lattice, "LineTrace": line_trace, "SpotMaskTool": spot_mask, "LatticeMaskTool": lattice_mask,
    "CircularMaskTool": circular_mask, "WedgeTool": wedge, "WedgeMask": line_mask, "rotate": rotate,
    # The zoom buttons of the image comparison dialogs show the magnifier too.
    "zoom": magnifier,
    # The tools of the structure refinement control dialog.
    "questionmark": question_mark, "angle": angle, "addAtoms": atom_with("+"), "deleteAtoms": atom_with("-"),
}


def tool_icons():
    for name, draw in TOOLS.items():
        plain = Canvas()
        draw(plain, INK)
        plain.save(name + ".png")
        # The checked look: a dark rounded plate with the drawing in white.
        checked = Canvas()
        checked.shape(lambda x, y: 1 <= x <= 31 and 1 <= y <= 31, (70, 90, 130, 255))
        draw(checked, WHITE)
        checked.save(name + "2.png")


def range_select(c, ink, band):
    """Histogram bars under a shaded value range with its two end marks."""
    c.shape(lambda x, y: 11 <= x <= 21 and 4 <= y <= 28, band)
    for x0, top in ((4, 22), (8, 16), (12, 9), (16, 12), (20, 18), (24, 24)):
        c.shape(lambda x, y, x0=x0, top=top: x0 <= x <= x0 + 3 and top <= y <= 28, ink)
    c.line(11, 4, 11, 29, 1.2, RED)
    c.line(21, 4, 21, 29, 1.2, RED)


def range_pictures():
    """The peak-range button of the aberration analysis: rangeSelect.png is
    its look when on, rangeSelect2.png when off."""
    on = Canvas()
    on.shape(lambda x, y: 1 <= x <= 31 and 1 <= y <= 31, (70, 90, 130, 255))
    range_select(on, WHITE, (255, 200, 80, 150))
    on.save("rangeSelect.png")
    off = Canvas()
    range_select(off, INK, (40, 90, 200, 90))
    off.save("rangeSelect2.png")


def panel_pictures():
    sun = Canvas(16, 16)
    sun.ellipse(8, 8, 3.2, 3.2, 0, INK, fill=INK)
    for k in range(8):
        a = k * math.pi / 4
        sun.line(8 + 5 * math.cos(a), 8 + 5 * math.sin(a), 8 + 7 * math.cos(a), 8 + 7 * math.sin(a), 1.3, INK)
    sun.save("brightness2.png")
    contrast = Canvas(16, 16)
    contrast.ellipse(8, 8, 6.5, 6.5, 1.3, INK, fill=WHITE)
    contrast.shape(lambda x, y: x >= 8 and math.hypot(x - 8, y - 8) <= 6.5, INK)
    contrast.save("contrast2.png")


def bitmap(name, inside, w=32, h=32):
    """A black-on-white picture for a cursor bitmap or mask."""
    c = Canvas(w, h, fill=(255, 255, 255, 255))
    for y in range(h):
        for x in range(w):
            if inside(x + 0.5, y + 0.5):
                c.px[y][x] = [0, 0, 0, 255]
    c.save(name)


def seg_dist(x, y, x0, y0, x1, y1):
    dx, dy = x1 - x0, y1 - y0
    t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - x0 - t * dx, y - y0 - t * dy)


def cursors():
    # The picker: a pipette whose tip is the hot spot (8, 23).
    def pipette(x, y, grow):
        return (seg_dist(x, y, 8, 23, 19, 12) <= 1.5 + grow or
                seg_dist(x, y, 19, 12, 24, 7) <= 3.0 + grow or
                seg_dist(x, y, 16, 11, 22, 17) <= 1.2 + grow)

    def pipette_ink(x, y):
        if not pipette(x, y, 0):
            return False
        # A white core on the shaft so that the cursor reads on dark images.
        return not (seg_dist(x, y, 10, 21, 18, 13) <= 0.5)

    bitmap("pickerCursor.png", pipette_ink)
    bitmap("pickerCursorMask.png", lambda x, y: pipette(x, y, 1.0))

    # The zoom cursor: a magnifying glass with a plus, hot spot in the middle.
    def glass(x, y, grow):
        r = math.hypot(x - 13, y - 13)
        return abs(r - 7.5) <= 1.2 + grow or seg_dist(x, y, 18.5, 18.5, 25, 25) <= 1.8 + grow

    def glass_ink(x, y):
        plus = (abs(x - 13) <= 0.6 and abs(y - 13) <= 4) or (abs(y - 13) <= 0.6 and abs(x - 13) <= 4)
        return glass(x, y, 0) or plus

    def glass_minus_ink(x, y):
        return glass(x, y, 0) or (abs(y - 13) <= 0.6 and abs(x - 13) <= 4)

    bitmap("zoomUpCursor.png", glass_ink)
    # Zooming out (Alt held): the glass with a minus.
    bitmap("zoomDownCursor.png", glass_minus_ink)
    bitmap("zoomCursorMask.png", lambda x, y: glass(x, y, 1.0) or math.hypot(x - 13, y - 13) <= 7.5)


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    tool_icons()
    range_pictures()
    panel_pictures()
    cursors()
