#!/usr/bin/python3
"""Reference convolutions for the drift correction's convolution forms,
computed independently with scipy.signal.convolve2d:

  drift_convolution_cases.txt  per case a line "A nx ny", the image row by row
                               (one row of nx values per line), "B nx ny" and
                               the kernel likewise, then "full", "same" and
                               "valid" each with their nx ny and values

Images are stored with x (columns, the fast index) along a line.

Run from this folder: /usr/bin/python3 drift_convolution_reference.py
"""
import numpy as np
from scipy.signal import convolve2d

rng = np.random.default_rng(20261219)
# (image rows, columns), (kernel rows, columns): every parity pairing,
# kernels wider than tall and the reverse.
cases = [((5, 7), (3, 3)), ((4, 6), (2, 4)), ((6, 5), (5, 2)), ((8, 8), (3, 4)), ((1, 9), (1, 3))]


def put(out, name, a):
    out.write("%s %d %d\n" % (name, a.shape[1], a.shape[0]))
    for row in a:
        out.write(" ".join("%.17g" % v for v in row) + "\n")


with open("drift_convolution_cases.txt", "w") as out:
    for (ha, wa), (hb, wb) in cases:
        a = rng.normal(0.0, 1.0, (ha, wa))
        b = rng.uniform(0.0, 1.0, (hb, wb))
        put(out, "A", a)
        put(out, "B", b)
        for mode in ("full", "same", "valid"):
            put(out, mode, convolve2d(a, b, mode=mode))
