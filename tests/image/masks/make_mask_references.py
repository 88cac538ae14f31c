"""Reference weight arrays of the Fourier-filter masks.

Run from anywhere; writes next to this file. Each case is computed for a
real-space image and for one holding a Fourier transform, of an even and an
odd size. A transform's array is in storage order: the displayed pixel
(x, y) is the frequency (x - cx, y - cy), (cx, cy) = (W // 2, H // 2), kept at
column (x - cx) mod W and row (y - cy) mod H. Arrays are raw little-endian
float32, row by row, named <case>_<W>x<H>_<real|fourier>.f32.

Besides the small arrays, <case>_points.txt files hold sampled pixels of the
masks on 512 x 512 images: one line "x y real fourier" per displayed pixel,
with the value stored for that displayed pixel in each domain.

The spot mask is built as a gather: every displayed pixel takes the disc's
profile at its own distance from the disc centre and, when two-sided, at the
distance of its mirror pixel (real space: (W - x, H - y); transform: the
frequency (-h, -k)). The circle mask is evaluated on the whole grid at once.
The wedge and line masks live in wedge_line_references.py.
"""

import pathlib

import numpy as np

SIZES = ((64, 48), (65, 49))


def half_up(v):
    """Rounds halves away from zero, as the program does."""
    return int(np.sign(v) * np.floor(abs(v) + 0.5))


def edge_factor(width):
    return np.float32(np.pi / 2 / width) if width >= 1 else np.float32(0)


def displayed_grid(w, h):
    return np.meshgrid(np.arange(w), np.arange(h))


def to_storage(displayed, fourier):
    """Moves a displayed-order array to the image's array order."""
    if not fourier:
        return displayed
    h, w = displayed.shape
    return np.roll(displayed, (-(h // 2), -(w // 2)), axis=(0, 1))


# ---- spot mask ---------------------------------------------------------------------------------

def spot_profile(px, py, xs, ys, radius, edge, opaque):
    """The disc's weight at pixels (px, py), NaN where the disc paints nothing."""
    d = np.hypot(px - xs, py - ys)
    value = np.full(d.shape, np.nan)
    inside = d * d <= radius * radius
    value[inside] = 0.0 if opaque else 1.0
    if edge >= 1:
        rim = ~inside & (d <= radius + edge)
        c = np.clip(np.cos((d[rim] - radius) * np.float64(edge_factor(edge))), 0.0, 1.0)
        value[rim] = 1.0 - c if opaque else c
    return value


def spot_mask(w, h, fourier, offset, radius, edge, opaque, one_sided):
    cx, cy = w // 2, h // 2
    xs, ys = half_up(cx + offset[0]), half_up(cy + offset[1])
    x, y = displayed_grid(w, h)
    out = np.full((h, w), 1.0 if opaque else 0.0)
    own = spot_profile(x, y, xs, ys, radius, edge, opaque)
    if not one_sided:
        mx, my = (2 * cx - x, 2 * cy - y) if fourier else (w - x, h - y)
        mirrored = spot_profile(mx, my, xs, ys, radius, edge, opaque)
        out = np.where(np.isnan(mirrored), out, mirrored)
    out = np.where(np.isnan(own), out, own)
    return to_storage(out, fourier).astype(np.float32)


SPOT_CASES = {
    # offset, radius, edge width, opaque, one-sided
    "spot_hard": ((10, -6), 5.0, 0, 0, False),
    "spot_soft": ((9, -7), 4.5, 3, 0, False),
    "spot_soft_opaque": ((9, -7), 4.5, 3, 1, False),
    "spot_one_sided": ((-12, 8), 6.0, 2, 0, True),
    "spot_clipped": ((27, 19), 6.0, 2, 0, False),
}


# ---- circle mask --------------------------------------------------------------------------------

def circle_mask(w, h, fourier, inner, outer, edge, opaque):
    cx, cy = w // 2, h // 2
    if inner < 3:
        inner = 0.0
    x, y = displayed_grid(w, h)
    d2 = (x - cx) ** 2.0 + (y - cy) ** 2.0
    d = np.sqrt(d2)
    out = np.full((h, w), 1.0 if opaque else 0.0)
    if edge >= 1:
        k = np.float64(edge_factor(edge))
        low = (inner - edge) ** 2 if inner - edge >= 0 else 0.0
        high = (edge + outer) ** 2
        inner_rim = (low < d2) & (d2 < inner * inner)
        outer_rim = (outer * outer < d2) & (d2 < high) & ~inner_rim
        t = np.where(inner_rim, inner - d, d - outer)
        c2 = np.cos(t * k) ** 2
        rim = inner_rim | outer_rim
        out[rim] = (1.0 - c2[rim]) if opaque else c2[rim]
    ring = (inner * inner <= d2) & (d2 <= outer * outer)
    out[ring] = 0.0 if opaque else 1.0
    return to_storage(out, fourier).astype(np.float32)


CIRCLE_CASES = {
    # inner radius, outer radius, edge width, opaque
    "circle_ring": (6.0, 14.0, 0, 0),
    "circle_soft": (8.0, 15.0, 3, 0),
    "circle_soft_opaque": (8.0, 15.0, 3, 1),
    "circle_small_inner": (2.5, 12.0, 2, 0),
    "circle_inner_three": (3.0, 10.0, 4, 0),
    "circle_crossed": (14.0, 8.0, 2, 0),
}


# ---- sampled points on 512 x 512 ------------------------------------------------------------------

def write_points(folder, name, real, fourier, points):
    w = real.shape[1]
    cx, cy = w // 2, real.shape[0] // 2
    with open(folder / f"{name}_points.txt", "w") as f:
        for x, y in points:
            f.write(f"{x} {y} {real[y, x]:.7g} {fourier[(y - cy) % real.shape[0], (x - cx) % w]:.7g}\n")


def write_points_references(folder):
    # A new spot mask on 512 x 512: disc at (272, 240), twin at (240, 272).
    spot_points = [(272, 240), (240, 272), (280, 240), (272, 232), (281, 240), (282, 240), (272, 250),
                   (240, 282), (283, 240), (284, 240), (285, 240), (262, 240), (230, 272), (256, 256),
                   (0, 0), (10, 20)]
    for name, edge, opaque in (("spot512_hard", 0, 0), ("spot512_soft", 3, 0), ("spot512_soft_opaque", 3, 1)):
        real = spot_mask(512, 512, False, (16, -16), 8.0, edge, opaque, False)
        fourier = spot_mask(512, 512, True, (16, -16), 8.0, edge, opaque, False)
        write_points(folder, name, real, fourier, spot_points)
    # A new circle mask on 512 x 512 has the radii 32 and 64.
    circle_points = [(256, 256), (256 + 31, 256), (256 + 32, 256), (256, 256 - 64), (256, 256 - 65),
                     (256 + 45, 256 + 45), (256 + 46, 256 + 46), (0, 0), (300, 300), (256 + 22, 256)]
    real = circle_mask(512, 512, False, 32.0, 64.0, 0, 0)
    fourier = circle_mask(512, 512, True, 32.0, 64.0, 0, 0)
    write_points(folder, "circle512_ring", real, fourier, circle_points)
    disc_points = [(256 + 20, 256), (256 + 21, 256), (256 + 22, 256), (256 + 23, 256), (256 + 24, 256),
                   (256 + 25, 256), (256, 256), (256 - 22, 256)]
    real = circle_mask(512, 512, False, 0.0, 20.0, 4, 0)
    fourier = circle_mask(512, 512, True, 0.0, 20.0, 4, 0)
    write_points(folder, "circle512_soft_disc", real, fourier, disc_points)


def write_spot_circle_references(folder):
    for w, h in SIZES:
        for fourier in (False, True):
            suffix = f"_{w}x{h}_{'fourier' if fourier else 'real'}.f32"
            for name, case in SPOT_CASES.items():
                spot_mask(w, h, fourier, *case).tofile(folder / (name + suffix))
            for name, case in CIRCLE_CASES.items():
                circle_mask(w, h, fourier, *case).tofile(folder / (name + suffix))
    write_points_references(folder)


if __name__ == "__main__":
    here = pathlib.Path(__file__).resolve().parent
    write_spot_circle_references(here)
    from wedge_line_references import write_wedge_line_references
    write_wedge_line_references(here)
