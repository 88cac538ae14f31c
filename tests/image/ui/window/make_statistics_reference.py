#!/usr/bin/python3
"""References of the script's histogram and entropy builtins over the 16 x 8
image a(x, y) = (7x + 3y) mod 11 + 1 (the test script builds the same):
the 6 counts of numpy.histogram over the edges min + i * delta (delta =
(max - min) / 5), then the entropy -sum p ln p of a / sum(a)."""
import numpy as np

y, x = np.mgrid[0:8, 0:16]
a = ((7 * x + 3 * y) % 11 + 1).astype(np.float64)
lo, hi, bins = a.min(), a.max(), 6
delta = (hi - lo) / (bins - 1)
counts, _ = np.histogram(a, bins=lo + delta * np.arange(bins + 1))
p = a / a.sum()
print(" ".join(str(int(c)) for c in counts))
print("%.6f" % -(p * np.log(p)).sum())
