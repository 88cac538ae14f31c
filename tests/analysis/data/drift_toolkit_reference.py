#!/usr/bin/python3
"""Reference values for the drift correction's matrix toolkit, computed
independently with numpy and scipy:

  drift_toolkit_cases.txt  one block per named matrix: a line "name rows
                           columns", then one line of values per row.
                           Complex results are stored as name_re and name_im.

Run from this folder: /usr/bin/python3 drift_toolkit_reference.py
"""
import numpy as np
from scipy.ndimage import distance_transform_cdt
from scipy.signal import convolve2d

rng = np.random.default_rng(20261219)
blocks = []


def put(name, a):
    a = np.atleast_2d(np.asarray(a, dtype=float))
    blocks.append((name, a))


def path_lengths(sources):
    """8-connected path length (steps 1 and sqrt 2) to the nearest source:
    max(|dr|, |dc|) + (sqrt 2 - 1) min(|dr|, |dc|)."""
    i, j = np.indices(sources.shape)
    d = np.full(sources.shape, np.inf)
    for r0, c0 in zip(*np.nonzero(sources)):
        dr, dc = np.abs(i - r0), np.abs(j - c0)
        d = np.minimum(d, np.maximum(dr, dc) + (np.sqrt(2) - 1) * np.minimum(dr, dc))
    return d


def put_complex(name, z):
    put(name + "_re", z.real)
    put(name + "_im", z.imag)


# Fourier transforms: odd and even extents.
for tag, shape in (("odd", (5, 6)), ("even", (4, 8)), ("square", (7, 7))):
    a = rng.normal(size=shape)
    put("fft_in_" + tag, a)
    put_complex("fft_" + tag, np.fft.fft2(a))
    z = rng.normal(size=shape) + 1j * rng.normal(size=shape)
    put_complex("ifft_in_" + tag, z)
    put_complex("ifft_" + tag, np.fft.ifft2(z))
    put("fftshift_" + tag, np.fft.fftshift(a))

# Cyclic shifts, negative and larger than the extents included.
a = rng.normal(size=(4, 5))
put("roll_in", a)
shifts = [(1, 2), (-1, 0), (-6, 7), (0, 0), (4, 5)]
put("roll_shifts", shifts)
for k, (s0, s1) in enumerate(shifts):
    put("roll_%d" % k, np.roll(a, (s0, s1), axis=(0, 1)))

# Two-dimensional convolution: even and odd kernels.
for tag, sa, sb in (("a", (6, 7), (3, 4)), ("b", (5, 5), (3, 3)), ("c", (4, 6), (2, 5))):
    a = rng.normal(size=sa)
    b = rng.uniform(size=sb)
    put("conv_a_" + tag, a)
    put("conv_b_" + tag, b)
    for mode in ("full", "same", "valid"):
        put("conv_%s_%s" % (mode, tag), convolve2d(a, b, mode=mode))

# One-dimensional convolutions as slices of numpy.convolve.
for tag, n, m in (("odd", 7, 3), ("even", 6, 4), ("long", 3, 5)):
    a = rng.normal(size=n)
    k = rng.uniform(size=m)
    full = np.convolve(a, k)
    put("c1_a_" + tag, a)
    put("c1_k_" + tag, k)
    put("conv1_" + tag, full[m // 2:m // 2 + n])
    put("conv11_" + tag, full[(m - 1) // 2:(m - 1) // 2 + n])
    rev = np.convolve(a, k[::-1])
    put("perrow_" + tag, rev[m - 1 - m // 2:m - 1 - m // 2 + n])
rows = rng.normal(size=(3, 6))
k = rng.uniform(size=4)
put("convn_in", rows)
put("convn_k", k)
full = np.array([np.convolve(r, k) for r in rows])
put("convn_full", full)
put("convn_same", full[:, 2:2 + 6])
put("convn_valid", full[:, 3:3 + 3])

# Tiling.
a = rng.normal(size=(2, 3))
put("tile_in", a)
for k in (1, 3):
    put("tile_%d" % k, np.tile(a, (k, k)))

# Distance maps: sources are the true elements.
mask = np.zeros((6, 7), dtype=bool)
mask[1, 2] = mask[4, 5] = mask[5, 0] = True
put("dist_mask", mask)
put("dist_chessboard", distance_transform_cdt(~mask, metric="chessboard"))
put("dist_cityblock", distance_transform_cdt(~mask, metric="taxicab"))
put("dist_quasi", path_lengths(mask))

# Straight-line fits.
x = rng.uniform(0, 10, size=9)
y = 1.5 - 0.7 * x + rng.normal(scale=0.3, size=9)
put("fit_x", x)
put("fit_y", y)
put("fit_poly", np.polyfit(x, y, 1))  # slope, intercept
cols = np.column_stack([2.0 + 0.5 * x + rng.normal(scale=0.2, size=9), -1.0 + 3.0 * x + rng.normal(size=9)])
put("fit_cols", cols)
put("fit_cols_poly", [np.polyfit(x, cols[:, 0], 1), np.polyfit(x, cols[:, 1], 1)])

# Density masks: 8-connected path lengths to the cells below the threshold.
dens = rng.uniform(0, 1, size=(7, 8))
dens[dens < 0.15] = 0.0
t, D = 0.1, 2.5
put("density_in", dens)
low = dens < t
d = path_lengths(low)
m = np.sin(np.pi / 2 * np.minimum(1.0, d / D)) ** 2
m[low] = 0.0
put("density_mask", m)
image = rng.normal(size=dens.shape)
put("density_image", image)
put("density_applied", image * m + (1 - m) * 0.25)

# Stack statistics.
stack = rng.normal(size=(3, 4, 5))
for k in range(3):
    put("stack_%d" % k, stack[k])
put("stack_difference", np.mean(np.abs(stack - stack.mean(axis=0)), axis=0))
put("stack_median", [np.median(stack)])
put("stack_median_even", [np.median(stack[:2])])
put("stack_mean", stack.mean(axis=0))
put("stack_prod", stack.prod(axis=0))

with open("drift_toolkit_cases.txt", "w") as out:
    for name, a in blocks:
        out.write("%s %d %d\n" % (name, a.shape[0], a.shape[1]))
        for row in a:
            out.write(" ".join("%.17g" % v for v in row) + "\n")
