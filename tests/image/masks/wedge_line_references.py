"""Reference weight arrays of the wedge and line masks.

Independent of the program's code: the wedge takes the angle of each pixel's
direction to both bounding directions with arccos, and the line mask tests
every line of the family one by one through its foot point. Each case is
written for a real-space image and for one in Fourier order (storage element
of the frequency (x - cx, y - cy)), as raw little-endian float32, row by row.
"""

import numpy as np

ANGLE_TOLERANCE = 1e-6   # radians; pixels this close to a bound count as on it
DISTANCE_TOLERANCE = 1e-9


def storage_index(x, y, w, h, fourier):
    """Element (column, row) of the displayed pixel (x, y), or None outside."""
    if fourier:
        cx, cy = w // 2, h // 2
        return (x - cx) % w, (y - cy) % h
    if 0 <= x < w and 0 <= y < h:
        return x, y
    return None


def twin_pixel(x, y, w, h, fourier):
    """The displayed pixel of the point-symmetric twin."""
    if fourier:
        cx, cy = w // 2, h // 2
        return 2 * cx - x, 2 * cy - y
    return w - x, h - y


def put(out, x, y, value, fourier):
    h, w = out.shape
    at = storage_index(x, y, w, h, fourier)
    if at is not None:
        out[at[1], at[0]] = value


def wedge_mask(w, h, fourier, direction1, direction2, opaque):
    cx, cy = w // 2, h // 2
    fill, inside = (1.0, 0.0) if opaque else (0.0, 1.0)
    out = np.full((h, w), fill, dtype=np.float32)
    g1 = np.asarray(direction1, dtype=np.float64)
    g2 = np.asarray(direction2, dtype=np.float64)
    n1, n2 = np.hypot(*g1), np.hypot(*g2)
    if n1 == 0 or n2 == 0:
        return out
    alpha = np.arccos(np.clip(g1 @ g2 / (n1 * n2), -1, 1))
    for y in range(h):
        for x in range(w):
            d = np.array([x - cx, y - cy], dtype=np.float64)
            rho = np.hypot(*d)
            if rho == 0:
                continue
            beta1 = np.arccos(np.clip(d @ g1 / (n1 * rho), -1, 1))
            beta2 = np.arccos(np.clip(d @ g2 / (n2 * rho), -1, 1))
            if beta1 <= alpha + ANGLE_TOLERANCE and beta2 <= alpha + ANGLE_TOLERANCE:
                put(out, x, y, inside, fourier)
                tx, ty = twin_pixel(x, y, w, h, fourier)
                put(out, tx, ty, inside, fourier)
    return out


def line_squared_distance(x, y, px, py, dx, dy):
    """Squared distance of (x, y) from the line through (px, py) along (dx, dy)."""
    if dx == 0:
        return (px - x) ** 2
    slope = dy / dx
    if slope == 0:
        return (py - y) ** 2
    b = py - slope * px
    xf = (x + slope * y - slope * b) / (1 + slope * slope)
    yf = slope * xf + b
    return (xf - x) ** 2 + (yf - y) ** 2


def line_mask(w, h, fourier, direction, lattice_vector, count, distance, width, opaque):
    cx, cy = w // 2, h // 2
    fill, inside = (1.0, 0.0) if opaque else (0.0, 1.0)
    out = np.full((h, w), fill, dtype=np.float32)
    if count <= 0 or distance <= 0:
        return out
    steps = int(np.floor(np.sqrt(cx * cx + cy * cy) / distance + 1 + 0.5))
    limit = width * width / 4 + DISTANCE_TOLERANCE
    for y in range(2 * cy):
        for x in range(2 * cx):
            for k in range(-steps, steps + 1):
                px = cx + k * lattice_vector[0] / count
                py = cy + k * lattice_vector[1] / count
                if line_squared_distance(x, y, px, py, *direction) <= limit:
                    put(out, x, y, inside, fourier)
                    break
    return out


# name: (kind, parameters); sizes and orders are every combination below.
WEDGE_CASES = {
    "wedge_new": ((8, -3), (4, -6), 0),
    "wedge_obtuse": ((10, 0), (-3, -10), 0),
}
# direction, lattice vector, count, distance, width, opaque
LINE_CASES = {
    "line_oblique": ((8, -3), (-3, -8), 1, np.sqrt(73.0), 2, 0),
    "line_rows_w1": ((10, 0), (0, -5), 1, 5, 1, 0),
    "line_rows_w2": ((10, 0), (0, -5), 1, 5, 2, 0),
    "line_columns_n2": ((0, 7), (4, 0), 2, 2, 1, 0),
    # steep lines whose bands overlap (w above d)
    "line_dense": ((1, -9), (9, 1), 3, np.sqrt(82.0) / 3, 4, 0),
}
SIZES = ((64, 48), (65, 49))


def write_wedge_line_references(folder):
    for w, h in SIZES:
        for fourier in (False, True):
            suffix = f"_{w}x{h}_{'fourier' if fourier else 'real'}.f32"
            for name, (d1, d2, opaque) in WEDGE_CASES.items():
                wedge_mask(w, h, fourier, d1, d2, opaque).tofile(folder / (name + suffix))
            for name, case in LINE_CASES.items():
                line_mask(w, h, fourier, *case).tofile(folder / (name + suffix))


if __name__ == "__main__":
    import pathlib
    write_wedge_line_references(pathlib.Path(__file__).resolve().parent)
