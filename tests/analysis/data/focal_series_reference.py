#!/usr/bin/python3
"""Reference series and results of the focal-series reconstructions,
computed independently with numpy in double precision and written as raw
little-endian float32 images (row order) in focal_series/:

  tie_<i>.f32        256 x 256 planes at -100, 0, +100 A (i = 0, 1, 2) of the
                     wave A exp(i phi), phi = 0.5 exp(-r^2 / 2 w^2) rad
                     (w = 10 px), A = 1 - 0.2 exp(-r^2 / 2 (15 px)^2),
                     0.2 A per pixel, 300 kV; each plane is
                     |F^-1{F[psi] exp(-i pi lambda z q^2)}|^2
  schiske_<k>.f32    128 x 128 linear images (k = 0 .. 9) of a weak phase
                     object V (Gaussian columns of 40 and 60 V A) at focus
                     -100 - 60 k A: 1 + 2 sigma F^-1{F[V] T_k},
                     T_k = Et Es sin chi_k inside the aperture
  schiske_filter.f32 the filter applied to those images:
                     F^-1{sum_k F[I_k] T_k / (sum T_k^2 + 2 w)} / (38 sigma)
                     less its minimum
  schiske_closed.f32 (2/38) F^-1{F[V] sum T^2 / (sum T^2 + 2 w)} less its minimum

Run from this folder: python3 focal_series_reference.py
"""
import numpy as np
from scipy import constants as C


def wavelength(kv):
    v = kv * 1e3
    return C.h / np.sqrt(2 * C.m_e * C.e * v * (1 + C.e * v / (2 * C.m_e * C.c ** 2))) * 1e10


def interaction_constant(kv):
    lam = wavelength(kv) * 1e-10
    gamma = 1 + C.e * kv * 1e3 / (C.m_e * C.c ** 2)
    return 2 * np.pi * gamma * C.m_e * C.e * lam / C.h ** 2 * 1e-10


def q2_grid(n, s):
    f = np.fft.fftfreq(n, d=s)
    return f[None, :] ** 2 + f[:, None] ** 2


def write(name, a):
    np.asarray(a, dtype='<f4').tofile('focal_series/' + name)


def radius2(n):
    c = n // 2
    y, x = np.mgrid[0:n, 0:n]
    return (x - c) ** 2 + (y - c) ** 2


# ---- transport of intensity ----
N, S, KV = 256, 0.2, 300.0
r2 = radius2(N)
phi = 0.5 * np.exp(-r2 / (2 * 10.0 ** 2))
amp = 1 - 0.2 * np.exp(-r2 / (2 * 15.0 ** 2))
psi = amp * np.exp(1j * phi)
lam = wavelength(KV)
q2 = q2_grid(N, S)
for i, z in enumerate((-100.0, 0.0, 100.0)):
    plane = np.abs(np.fft.ifft2(np.fft.fft2(psi) * np.exp(-1j * np.pi * lam * z * q2))) ** 2
    write('tie_%d.f32' % i, plane)

# ---- Schiske filter ----
N, S = 128, 0.2
CS, DELTA, ALPHA, OUTER, WIENER = 1.2e7, 30.0, 0.2e-3, 1.5, 0.01
r2 = radius2(N)
V = np.zeros((N, N))
for (cx, cy, strength) in ((-12, 0, 40.0), (12, 6, 60.0)):
    c = N // 2
    y, x = np.mgrid[0:N, 0:N]
    w = 0.4 / S  # column width in pixels
    V += strength / (2 * np.pi * (w * S) ** 2) * np.exp(-((x - c - cx) ** 2 + (y - c - cy) ** 2) / (2 * w ** 2))
sigma = interaction_constant(KV)
q2 = q2_grid(N, S)
sd = DELTA / np.sqrt(2 * np.log(2))
sa = ALPHA / np.sqrt(np.log(2))
T = []
for k in range(10):
    f = -100.0 - 60.0 * k
    chi = np.pi * lam * f * q2 + 0.5 * np.pi * CS * lam ** 3 * q2 ** 2
    et = np.exp(-0.5 * np.pi ** 2 * lam ** 2 * sd ** 2 * q2 ** 2)
    es = np.exp(-np.pi ** 2 * sa ** 2 * q2 * (f + CS * lam ** 2 * q2) ** 2)
    T.append(np.where(q2 <= OUTER ** 2, et * es * np.sin(chi), 0.0))
images = [1 + 2 * sigma * np.real(np.fft.ifft2(np.fft.fft2(V) * t)) for t in T]
for k, im in enumerate(images):
    write('schiske_%d.f32' % k, im)
images = [np.fromfile('focal_series/schiske_%d.f32' % k, dtype='<f4').astype(float).reshape(N, N) for k in range(10)]
D = sum(t * t for t in T) + 2 * WIENER
P = sum(np.fft.fft2(im) * t for im, t in zip(images, T)) / D
R = np.real(np.fft.ifft2(P)) / (38 * sigma)
write('schiske_filter.f32', R - R.min())
closed = 2 / 38 * np.real(np.fft.ifft2(np.fft.fft2(V) * sum(t * t for t in T) / D))
write('schiske_closed.f32', closed - closed.min())
print('peak phase of V:', sigma * V.max())
