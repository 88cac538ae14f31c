"""Images of noise, alone or beside a lattice, for FitPeaksTest.

Usage: make_fit_peaks_noise.py OUTPUT_DIRECTORY

Every image is 256 x 256 pixels at level 1.0 plus zero-mean noise of one of
the kinds of NOISE (also used by make_fit_peaks_lattices.py): white; white
smoothed by scipy.ndimage's gaussian_filter alike in every direction (the
spread of a detector, a binned, interpolated or filtered image) or by
gaussian_filter1d along the rows or the columns only (a scan's), or along a
diagonal; Poisson counts, alone or spread along the rows; and the sum of a
correlated part and a white one (a camera: counts spread by the detector
plus read-out noise). Writes one file K.f32 per image, K counting from 0,
(float32, in this order): width, height, the column `split` that parts the
image in two (x < split and x >= split), the number of starts S and of
atoms A; the image (height rows of width pixels); the starts' x, y (S
pairs): every pixel at least 14 px from the edges above its eight
neighbours; the atoms' x, y (A pairs). Also writes images.txt, the images'
names, line K for K.f32.

The images: noise alone of every kind, four draws each (split at the right
edge); white noise of 0.05 on the left half and 0.1 on the right (split at
the middle), two draws; and square lattices of Gaussian atoms (amplitude 1,
sigma 0.8 px, 8 px) on the left two thirds with vacuum or amorphous
contrast on the rest (split where the lattice ends): noise smoothed by
0.75 px, a camera's noise (Poisson at 100 counts a pixel spread by 1 px
plus read-out noise 0.02), and beside amorphous contrast, noise smoothed by
1.5 px plus white, over the whole image.
"""

import sys

import numpy as np
from scipy.ndimage import convolve, gaussian_filter, gaussian_filter1d, maximum_filter

SIZE = 256
MARGIN = 14
NAMES = []


def diagonal_filter(image, sigma):
    """Gaussian smoothing along the diagonal x = y only."""
    r = int(np.ceil(4 * sigma / np.sqrt(2)))
    d = np.arange(-r, r + 1)
    kernel = np.zeros((2 * r + 1, 2 * r + 1))
    kernel[d + r, d + r] = np.exp(-(2.0 * d * d) / (2 * sigma**2))
    return convolve(image, kernel / kernel.sum(), mode="reflect")


# How white noise is spread: name -> (filter of one image, smoothing).
SPREADS = {
    "alike": lambda im, s: gaussian_filter(im, s),
    "rows": lambda im, s: gaussian_filter1d(im, s, axis=1),
    "columns": lambda im, s: gaussian_filter1d(im, s, axis=0),
    "diagonal": diagonal_filter,
}


class Noise:
    """Zero-mean noise as a sum of parts, each white noise of a variance map
    spread by a linear filter; knows the variance of any weighted sum of its
    pixels (the generator's true level and correlation)."""

    def __init__(self):
        self.parts = []  # (variance map or scalar, filter or None)
        self.image = None

    def add(self, rng, shape, variance, spread=None, smoothing=0.0, std=None, white=None):
        if white is None:
            white = rng.standard_normal(shape) * np.sqrt(variance)
        filt = (lambda im: SPREADS[spread](im, smoothing)) if spread else (lambda im: im)
        part = filt(white)
        scale = 1.0
        if std is not None:
            scale = std / part.std()
            part = part * scale
        self.parts.append((np.asarray(variance) * scale * scale, filt))
        self.image = part if self.image is None else self.image + part
        return self

    def variance_of(self, weights):
        """Variance of sum(weights * noise) for a weight image."""
        total = 0.0
        for variance, filt in self.parts:
            # The filters are symmetric: the covariance K K^T acts through K.
            spread = filt(weights)
            total += float(np.sum(variance * spread * spread))
        return total


def make_noise(kind, level, seed, shape=(SIZE, SIZE), signal=None):
    """kind: 'white', 'smoothed S' (alike), 'rows S', 'columns S',
    'diagonal S', 'poisson N' (counts N a pixel at level 1, signal the
    image the counts follow), 'poisson N rows S', or 'A + white W' (A one
    of the correlated kinds of std `level`, plus white noise of std W)."""
    rng = np.random.default_rng(seed)
    noise = Noise()
    parts = kind.split(" + white ")
    main = parts[0].split()
    if main[0] == "white":
        noise.add(rng, shape, 1.0, std=level)
    elif main[0] == "poisson":
        counts = float(main[1])
        mean = counts * (np.ones(shape) if signal is None else np.maximum(signal, 0.0))
        variance = mean / counts**2
        counted = (rng.poisson(mean) - mean) / counts
        if len(main) > 2:
            noise.add(rng, shape, variance, main[2], float(main[3]), white=counted)
        else:
            noise.add(rng, shape, variance, white=counted)
    else:
        spread = "alike" if main[0] == "smoothed" else main[0]
        noise.add(rng, shape, 1.0, spread, float(main[1]), std=level)
    if len(parts) > 1:
        noise.add(rng, shape, float(parts[1]) ** 2)
    return noise


# The kinds of noise alone the test is given, each at std 0.05 (the
# correlated part of a sum too).
NOISE = (
    ["white"]
    + [f"smoothed {s}" for s in (0.5, 0.75, 1.0, 1.5, 2.0, 2.5, 3.0)]
    + [f"rows {s}" for s in (1.0, 1.5)]
    + ["columns 1.0", "diagonal 1.0", "poisson 100", "poisson 100 rows 1.0"]
    + ["smoothed 1.5 + white 0.01", "smoothed 1.5 + white 0.02", "smoothed 0.75 + white 0.03",
       "smoothed 2.5 + white 0.02", "rows 1.0 + white 0.02"]
)
# Counts of a few electrons a pixel: noise that lies less far below its
# mean than above (not among the random cases' kinds).
SKEWED = ["poisson 3", "poisson 3 rows 1.0"]


def local_maxima(image):
    peak = image == maximum_filter(image, size=3, mode="nearest")
    # Strictly above every neighbour: no plateau pixel (a float image of
    # noise has none).
    ys, xs = np.nonzero(peak)
    keep = (xs >= MARGIN) & (xs < SIZE - MARGIN) & (ys >= MARGIN) & (ys < SIZE - MARGIN)
    return list(zip(xs[keep], ys[keep]))


def write(name, image, split, atoms=()):
    starts = local_maxima(image)
    out = [SIZE, SIZE, split, len(starts), len(atoms)]
    out += list(image.ravel())
    for s in starts:
        out += list(s)
    for a in atoms:
        out += list(a)
    np.asarray(out, dtype=np.float32).tofile(f"{sys.argv[1]}/{len(NAMES)}.f32")
    NAMES.append(name)


def lattice_beside(name, kind, level, seed, amorphous=False):
    """An 8 px square lattice on the left two thirds, vacuum (or amorphous
    contrast: the noise itself) on the rest."""
    vacuum = int(np.ceil(2 * SIZE / 3))
    yy, xx = np.mgrid[0:SIZE, 0:SIZE].astype(np.float64)
    atoms = [(0.37 + 8 * i, 0.61 + 8 * j) for j in range(33) for i in range(33) if 0.37 + 8 * i < vacuum - 4]
    signal = np.ones((SIZE, SIZE))
    for x, y in atoms:
        signal += np.exp(-((xx - x) ** 2 + (yy - y) ** 2) / (2 * 0.8**2))
    image = signal + make_noise(kind, level, seed, signal=signal).image
    write(name, image, vacuum, atoms)


def main():
    for k, kind in enumerate(NOISE + SKEWED):
        for draw in range(4):
            noise = make_noise(kind, 0.05, (1000 if draw < 2 else 9998) + 37 * k + draw)
            write(f"noise {kind}, draw {draw}", 1.0 + noise.image, SIZE)
    for draw in range(2):
        image = 1.0 + make_noise("white", 0.05, 200 + draw).image
        image[:, SIZE // 2 :] = 1.0 + make_noise("white", 0.1, 300 + draw).image[:, SIZE // 2 :]
        write(f"white noise 0.05 | 0.1, draw {draw}", image, SIZE // 2)
    lattice_beside("lattice beside vacuum, noise smoothed 0.75 px", "smoothed 0.75", 0.05, 400)
    lattice_beside("lattice beside vacuum, a camera's noise", "poisson 100 alike 1.0 + white 0.02", 0.0, 401)
    lattice_beside("lattice beside amorphous contrast", "smoothed 1.5 + white 0.02", 0.05, 402)
    with open(f"{sys.argv[1]}/images.txt", "w") as f:
        f.write("\n".join(NAMES) + "\n")


if __name__ == "__main__":
    main()
