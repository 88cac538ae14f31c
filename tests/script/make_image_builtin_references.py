#!/usr/bin/env python3
"""numpy references of the image builtin tests (ScriptImageBuiltinsTest.cpp).

The fixtures are written into image_builtin_references.txt with their
references, one name and its values per line:
  stats_pixels         an 8 x 5 image, row by row (three decimals, so the
                       script text gives the same float32 values)
  stats                min argmin_x argmin_y max argmax_x argmax_y mean std
                       var rms sum median of stats_pixels
  stats_region         mean std min max of rows 1..3, columns 2..5
  disc_pixels          a 9 x 7 image, row by row
  disc_mean            mean of the pixels within radius 2 of (4, 3) (13 pixels)
  disc_edge_mean       mean of the pixels within radius 2 of (0, 0) inside the image
  solve_a, solve_b     a 6 x 3 system (row by row) and its right-hand side
  solve_x              numpy.linalg.lstsq of it
  geometry_pixels      a 5 x 3 image, row by row
  fliph, flipv, rotl, rotr   numpy.fliplr, flipud, rot90 (counter-clockwise), rot90(k=-1)
  bin_pixels           a 7 x 5 image; bin2 its 3 x 2 block sums
Run from this folder: python3 make_image_builtin_references.py
"""
import numpy as np

rng = np.random.default_rng(20261219)
lines = []


def put(name, values):
    lines.append(name + " " + " ".join(repr(float(v)) for v in np.ravel(values)))


a = np.round(rng.uniform(-5, 5, (5, 8)), 3)
a[2, 3] = 0.0
a[4, 0] = 0.0
f = a.astype(np.float32)
put("stats_pixels", a)
ymin, xmin = np.unravel_index(np.argmin(f), f.shape)
ymax, xmax = np.unravel_index(np.argmax(f), f.shape)
fd = f.astype(np.float64)
put("stats", [fd.min(), xmin, ymin, fd.max(), xmax, ymax, fd.mean(), fd.std(), fd.var(),
              np.sqrt(np.mean(fd ** 2)), fd.sum(), np.median(fd)])
region = fd[1:4, 2:6]
put("stats_region", [region.mean(), region.std(), region.min(), region.max()])

d = np.round(rng.uniform(0, 10, (7, 9)), 3)
put("disc_pixels", d)
dd = d.astype(np.float32).astype(np.float64)
yy, xx = np.mgrid[0:7, 0:9]
inside = (xx - 4) ** 2 + (yy - 3) ** 2 <= 4
assert inside.sum() == 13
put("disc_mean", [dd[inside].mean()])
edge = xx ** 2 + yy ** 2 <= 4
put("disc_edge_mean", [dd[edge].mean()])

A = np.round(rng.uniform(-2, 2, (6, 3)), 3)
b = np.round(rng.uniform(-2, 2, 6), 3)
put("solve_a", A)
put("solve_b", b)
put("solve_x", np.linalg.lstsq(A, b, rcond=None)[0])

g = np.arange(15, dtype=np.float64).reshape(3, 5) * 1.5 - 4
put("geometry_pixels", g)
put("fliph", np.fliplr(g))
put("flipv", np.flipud(g))
put("rotl", np.rot90(g))
put("rotr", np.rot90(g, k=-1))

h = np.round(rng.uniform(0, 3, (5, 7)), 2)
put("bin_pixels", h)
put("bin2", h[:4, :6].reshape(2, 2, 3, 2).sum(axis=(1, 3)))

with open("image_builtin_references.txt", "w") as out:
    out.write("\n".join(lines) + "\n")
