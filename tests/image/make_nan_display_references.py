#!/usr/bin/python3
"""Display limits of images with NaN and infinite pixels, as numpy makes them
from the finite pixels: black = max(nanmean - 3 nanstd, nanmin), white =
min(nanmean + 3 nanstd, nanmax), over the finite values only. The images are
those ImageDisplayTest builds (NanDisplayFixture): a ramp, integer noise."""
import numpy as np


def ramp(w, h):
    y, x = np.mgrid[0:h, 0:w]
    return (1 + 31 * x + 51 * y).astype(np.float32)


def noise(w, h):
    i = np.arange(w * h, dtype=np.uint64)
    return ((i * np.uint64(2654435761)) % np.uint64(1000)).astype(np.float32).reshape(h, w)


def limits(a):
    f = a[np.isfinite(a)].astype(np.float64)
    mean, sd = np.nanmean(f), np.nanstd(f)
    return max(mean - 3 * sd, f.min()), min(mean + 3 * sd, f.max())


cases = {}
a = ramp(37, 23); a[11, 18] = np.nan; cases["ramp, one NaN"] = a
a = ramp(37, 23); a[0, 0] = a[11, 18] = a[22, 36] = np.nan; cases["ramp, three NaN"] = a
a = noise(400, 300); a[100:110, 200:210] = np.nan; cases["noise, NaN block"] = a
a = noise(400, 300); a[100:110, 200:210] = np.nan; a[3, 3] = 50000; a[4, 4] = -40000
cases["noise, NaN block, hot and cold pixel"] = a
a = ramp(37, 23); a[5, 7] = np.inf; a[6, 7] = -np.inf; a[7, 7] = np.nan; cases["ramp, inf and NaN"] = a
for name, a in cases.items():
    b, w = limits(a)
    print(f'{{"{name}", {b:.9g}, {w:.9g}}},')
