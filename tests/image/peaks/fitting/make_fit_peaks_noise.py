"""Images of noise, alone or beside a lattice, for FitPeaksTest.

Usage: make_fit_peaks_noise.py OUTPUT_DIRECTORY

Every image is 256 x 256 pixels at level 1.0 plus zero-mean noise of
standard deviation 0.05: white, or white smoothed by scipy.ndimage's
gaussian_filter and scaled back to 0.05 (the spread of a detector, a
binned, interpolated or filtered image). Writes one file K.f32 per image,
K counting from 0, (float32, in this order): width, height, the column
`split` that parts the image in two (x < split and x >= split), the number
of starts S and of atoms A; the image (height rows of width pixels); the
starts' x, y (S pairs): every pixel at least 14 px from the edges above its
eight neighbours; the atoms' x, y (A pairs). Also writes images.txt, the
images' names, line K for K.f32.

The images: noise alone, white and smoothed by 0.5, 0.75, 1.0 and 1.5 px,
three draws each (split at the right edge); white noise of 0.05 on the left
half and 0.1 on the right (split at the middle), two draws; and a square
lattice of Gaussian atoms (amplitude 1, sigma 0.8 px, 8 px) on the left two
thirds with vacuum on the rest (split where the vacuum begins), noise
smoothed by 0.75 px.
"""

import sys

import numpy as np
from scipy.ndimage import gaussian_filter, maximum_filter

SIZE = 256
MARGIN = 14
NAMES = []


def noise(seed, smoothing, std=0.05):
    white = np.random.default_rng(seed).standard_normal((SIZE, SIZE))
    if smoothing > 0:
        white = gaussian_filter(white, smoothing)
    return std * white / white.std()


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


def main():
    for smoothing in (0.0, 0.5, 0.75, 1.0, 1.5):
        for draw in range(3):
            seed = 100 + 10 * draw + int(4 * smoothing)
            write(f"noise smoothed {smoothing} px, draw {draw}", 1.0 + noise(seed, smoothing), SIZE)
    for draw in range(2):
        image = 1.0 + noise(200 + draw, 0.0)
        image[:, SIZE // 2 :] = 1.0 + noise(300 + draw, 0.0, 0.1)[:, SIZE // 2 :]
        write(f"white noise 0.05 | 0.1, draw {draw}", image, SIZE // 2)

    vacuum = int(np.ceil(2 * SIZE / 3))
    yy, xx = np.mgrid[0:SIZE, 0:SIZE].astype(np.float64)
    atoms = [(0.37 + 8 * i, 0.61 + 8 * j) for j in range(33) for i in range(33) if 0.37 + 8 * i < vacuum - 4]
    image = 1.0 + noise(400, 0.75)
    for x, y in atoms:
        image += np.exp(-((xx - x) ** 2 + (yy - y) ** 2) / (2 * 0.8**2))
    write("lattice beside vacuum, noise smoothed 0.75 px", image, vacuum, atoms)
    with open(f"{sys.argv[1]}/images.txt", "w") as f:
        f.write("\n".join(NAMES) + "\n")


if __name__ == "__main__":
    main()
