#!/usr/bin/python3
"""References of the peak-search tests, computed with numpy, scipy and skimage.

oblique_lattice_200x160.f32: a noisy oblique lattice of Gaussian peaks
(float32, row-major, little-endian), with
oblique_lattice_reference.txt: the search settings, the integer peak
positions that skimage.feature.peak_local_max gives for them (minimum
distance, absolute threshold and border as set there) and the true
sub-pixel centres of the Gaussians whose peak pixel lies inside the border.

filter_13x9.f32 with filter_13x9_max.f32 and filter_13x9_min.f32: a small
array with ties and NaN-free values and its 3 x 3 maximum and minimum
filters (scipy.ndimage, mode "nearest", which is the neighbourhood clipped
at the border).

Run: /usr/bin/python3 tests/image/peaks/search/make_peak_search_references.py
"""
import os

import numpy as np
from scipy import ndimage
from skimage.feature import peak_local_max

here = os.path.dirname(os.path.abspath(__file__))
rng = np.random.default_rng(20240917)

# The lattice image.
width, height = 200, 160
origin = np.array([6.37, 4.81])
a = np.array([13.62, 2.41])
b = np.array([-4.18, 12.93])
sigma = 1.1
amplitude = 100.0
noise = 0.5
yy, xx = np.mgrid[0:height, 0:width].astype(np.float64)
image = np.zeros((height, width))
centres = []
for i in range(-20, 30):
    for j in range(-20, 30):
        c = origin + i * a + j * b
        if -10 < c[0] < width + 10 and -10 < c[1] < height + 10:
            centres.append(c)
            image += amplitude * np.exp(-((xx - c[0]) ** 2 + (yy - c[1]) ** 2) / (2 * sigma ** 2))
image += rng.normal(0.0, noise, image.shape)
image = image.astype(np.float32)
image.astype("<f4").tofile(os.path.join(here, "oblique_lattice_200x160.f32"))

min_distance = 4
threshold = 40.0
border = 5
peaks = peak_local_max(image, min_distance=min_distance, threshold_abs=threshold, exclude_border=border)
peaks = sorted((int(p[1]), int(p[0])) for p in peaks)

inside = []
for c in centres:
    px, py = int(np.floor(c[0] + 0.5)), int(np.floor(c[1] + 0.5))
    if border <= px <= width - 1 - border and border <= py <= height - 1 - border:
        inside.append(c)

with open(os.path.join(here, "oblique_lattice_reference.txt"), "w") as f:
    f.write("# width height min_distance threshold border\n")
    f.write("%d %d %d %.6f %d\n" % (width, height, min_distance, threshold, border))
    f.write("# peak_local_max: %d peaks, x y\n" % len(peaks))
    f.write("%d\n" % len(peaks))
    for x, y in peaks:
        f.write("%d %d\n" % (x, y))
    f.write("# true centres inside the border: %d, x y\n" % len(inside))
    f.write("%d\n" % len(inside))
    for c in inside:
        f.write("%.6f %.6f\n" % (c[0], c[1]))

# The filter references.
small = rng.integers(0, 6, size=(9, 13)).astype(np.float32)
small[4, 6] = -3.5
small[0, 0] = 7.25
small.astype("<f4").tofile(os.path.join(here, "filter_13x9.f32"))
ndimage.maximum_filter(small, size=3, mode="nearest").astype("<f4").tofile(os.path.join(here, "filter_13x9_max.f32"))
ndimage.minimum_filter(small, size=3, mode="nearest").astype("<f4").tofile(os.path.join(here, "filter_13x9_min.f32"))
