#!/usr/bin/python3
"""References of the sinogram filter and the filtered back-projection.

sinogram_filter.txt: a random sinogram of W = 7 projections and H = 50
samples, then its filtered forms for the sinc window (filter 0) and the
cosine window (filter 1), each H lines of W values, projections across. The
filter is written here from its definition: the projections are zero-padded
to the next power of two L >= 2H, multiplied in Fourier space by the
transform of the kernel 1/4 at 0, -1/(pi n)^2 at odd n, and by
sin(pi f)/(pi f) or cos(pi f), f = j/L.

sinogram_phantom.f32, iradon_shepp_logan.f32, iradon_cosine.f32 (float32,
little-endian, row by row): a smoothed Shepp-Logan phantom of 129 x 129
pixels projected by skimage.transform.radon over P = 180 angles into a
sinogram of B = 183 samples (P wide, B high), and skimage.transform.iradon
of it with the 'shepp-logan' and the 'cosine' filters (129 x 129). The angle
of projection k is theta_k = k*180/P + 90 degrees, with x along columns and
y along rows; skimage measures its angles the other way round, so it is
given -theta_k. An odd size and an odd B put skimage's pixel and sample
centres where ours are.

Run from this folder: /usr/bin/python3 sinogram_reference.py
"""
import numpy as np
from scipy.ndimage import gaussian_filter
from skimage.data import shepp_logan_phantom
from skimage.transform import iradon, radon, resize


def filter_sinogram(sinogram, window):
    h, w = sinogram.shape
    L = 1
    while L < 2 * h:
        L *= 2
    kernel = np.zeros(L)
    kernel[0] = 0.25
    odd = np.arange(1, L, 2)
    n = np.where(odd < L // 2, odd, L - odd)
    kernel[odd] = -1.0 / (np.pi * n) ** 2
    ramp = np.real(np.fft.fft(kernel))
    f = np.fft.fftfreq(L)
    if window == 0:
        factor = np.ones(L)
        factor[1:] = np.sin(np.pi * f[1:]) / (np.pi * f[1:])
    else:
        factor = np.cos(np.pi * f)
    padded = np.zeros((L, w))
    start = (L - h) // 2
    padded[start:start + h] = sinogram
    spectrum = np.fft.fft(padded, axis=0) * (ramp * factor)[:, None]
    return np.real(np.fft.ifft(spectrum, axis=0))[start:start + h]


rng = np.random.default_rng(11)
small = rng.uniform(-1.0, 3.0, (50, 7))
with open('sinogram_filter.txt', 'w') as out:
    out.write('7 50\n')
    for table in (small, filter_sinogram(small, 0), filter_sinogram(small, 1)):
        for row in table:
            out.write(' '.join('%.9g' % v for v in row) + '\n')

size, P = 129, 180
phantom = resize(shepp_logan_phantom(), (size, size), anti_aliasing=True)
phantom = gaussian_filter(phantom, 1.5)
theta = -(np.arange(P) * 180.0 / P + 90.0)
sinogram = radon(phantom, theta=theta, circle=False)
assert sinogram.shape == (183, P), sinogram.shape
sinogram.astype('<f4').tofile('sinogram_phantom.f32')
for name, filter_name in (('iradon_shepp_logan.f32', 'shepp-logan'), ('iradon_cosine.f32', 'cosine')):
    image = iradon(sinogram, theta=theta, output_size=size, filter_name=filter_name, circle=False)
    image.astype('<f4').tofile(name)

# sinogram_numpy.txt: a sinogram text file of P = 4 projections and B = 6
# samples at T = 1, the values 1000 sin(0.3 n + 0.7 k) written by numpy
# (lower-case e exponents), sample n on line n, projection k across.
P, B = 4, 6
n, k = np.mgrid[0:B, 0:P]
with open('sinogram_numpy.txt', 'w') as out:
    out.write('%d %d 1\n' % (P, B))
    np.savetxt(out, 1000.0 * np.sin(0.3 * n + 0.7 * k))
