#!/usr/bin/python3
"""Reference of the back-propagation tomography: a point-like weak phase
object defocused by +12 A.

backprop_wpo_wave.f32 (float32, little-endian, row by row, re im pairs):
the 64 x 64 wave exp(i 0.05 exp(-r^2 / 2 s^2)), s = 0.15 A, centred on pixel
(32, 32), sampled 0.2 A per pixel, propagated by +12 A at 300 kV with the
propagator exp(-i pi lambda df g^2) applied to its unscaled transform.
lambda is the relativistic wavelength from the CODATA constants; it is
printed (0.0196875 A at 300 kV).

Run from this folder: /usr/bin/python3 backprop_reference.py
"""
import numpy as np

h = 6.62607015e-34
m0 = 9.1093837015e-31
e = 1.602176634e-19
c = 299792458.0


def wavelength(kv):
    v = kv * 1e3
    return h / np.sqrt(2 * m0 * e * v * (1 + e * v / (2 * m0 * c * c))) * 1e10


n, s, df, kv = 64, 0.2, 12.0, 300.0
lam = wavelength(kv)
print("lambda = %.7f A" % lam)
y, x = np.mgrid[0:n, 0:n]
r2 = ((x - n // 2) ** 2 + (y - n // 2) ** 2) * s * s
psi = np.exp(1j * 0.05 * np.exp(-r2 / (2 * 0.15 ** 2)))
g = np.fft.fftfreq(n, d=s)
g2 = g[None, :] ** 2 + g[:, None] ** 2
out = np.fft.ifft2(np.fft.fft2(psi) * np.exp(-1j * np.pi * lam * df * g2))
pairs = np.empty((n, n, 2), dtype="<f4")
pairs[..., 0] = out.real
pairs[..., 1] = out.imag
pairs.tofile("backprop_wpo_wave.f32")
