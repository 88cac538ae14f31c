#!/usr/bin/python3
"""Reference values of image formation from an exit wave, computed
independently with numpy in double precision:

  image_formation_wave.txt      the 96 x 64 test wave (re, im per line, row-major)
  image_formation_case<N>.txt   per microscope case: the transfer-function
                                image (re, im, centred, row 0 = largest k)
                                and the linear image (one value per line)
  nonlinear_wave.txt            a 32 x 32 wave
  nonlinear_image.txt           its non-linear image (explicit double sum)

Run from this folder: python3 image_formation_reference.py
"""
import numpy as np
from scipy import constants as C


def wavelength(kv):
    v = kv * 1e3
    return C.h / np.sqrt(2 * C.m_e * C.e * v * (1 + C.e * v / (2 * C.m_e * C.c ** 2))) * 1e10


BASE = dict(voltage=200.0, focus=-350.0, cs=1.2e7, cs5=5e6, delta=30.0, divergence=0.3e-3,
            A1=(20.0, 30.0), B2=(300.0, 10.0), A2=(200.0, 50.0), S3=(1e4, 20.0), A3=(5e3, 70.0),
            B4=(1e5, 15.0), D4=(8e4, 40.0), A4=(6e4, 80.0), S5=(1e6, 25.0), R5=(2e6, 35.0), A5=(1.5e6, 45.0),
            inner=0.05, outer=1.1, aperture=(2.0, -1.0), axis=(1.0, 2.0))
CASES = [
    dict(BASE, vibration=(0.3, 0.1, 30.0), plate=None),
    dict(BASE, vibration=(0.2, 0.2, 0.0), plate=(0.5, 0.05, 0.095)),
]


def chi(m, lam, u, v):
    g2 = u * u + v * v
    g = np.sqrt(g2)
    phi = np.arctan2(v, u)
    d = np.pi / 180
    c = (np.pi * lam * m['focus'] * g2 + 0.5 * np.pi * lam ** 3 * m['cs'] * g2 ** 2
         + np.pi / 3 * lam ** 5 * m['cs5'] * g2 ** 3)
    terms = [('A1', 2, np.pi * lam * g2), ('B2', 1, 2 / 3 * np.pi * lam ** 2 * g ** 3),
             ('A2', 3, 2 / 3 * np.pi * lam ** 2 * g ** 3), ('S3', 2, 0.5 * np.pi * lam ** 3 * g2 ** 2),
             ('A3', 4, 0.5 * np.pi * lam ** 3 * g2 ** 2), ('B4', 1, 0.4 * np.pi * lam ** 4 * g ** 5),
             ('D4', 3, 0.4 * np.pi * lam ** 4 * g ** 5), ('A4', 5, 0.4 * np.pi * lam ** 4 * g ** 5),
             ('S5', 2, np.pi / 3 * lam ** 5 * g2 ** 3), ('R5', 4, np.pi / 3 * lam ** 5 * g2 ** 3),
             ('A5', 6, np.pi / 3 * lam ** 5 * g2 ** 3)]
    for name, n, f in terms:
        mag, ang = m[name]
        c = c + f * mag * np.cos(n * (phi - ang * d))
    return c


def envelopes(m, lam, u, v):
    g2 = u * u + v * v
    sd = m['delta'] / np.sqrt(2 * np.log(2))
    sa = m['divergence'] / np.sqrt(np.log(2))
    et = np.exp(-0.5 * np.pi ** 2 * lam ** 2 * sd ** 2 * g2 ** 2)
    es = np.exp(-np.pi ** 2 * sa ** 2 * g2 * (m['focus'] + lam ** 2 * m['cs'] * g2) ** 2)
    return et * es


def vibration(m, qx, qy):
    vx, vy, ang = m['vibration']
    t = np.radians(ang)
    x = qx * np.cos(t) - qy * np.sin(t)
    y = qx * np.sin(t) + qy * np.cos(t)
    e = np.pi ** 2 * (vx ** 2 * x ** 2 + vy ** 2 * y ** 2)
    return np.where(e < 9, np.exp(-e), 0.0)


def aperture(m, h, k, du, dv):
    ax, ay = m['aperture']
    ga2 = ((h - ax) * du) ** 2 + ((k - ay) * dv) ** 2
    return (ga2 >= m['inner'] ** 2) & (ga2 <= m['outer'] ** 2)


def plate(m, h, k, du, dv):
    if m['plate'] is None:
        return np.ones(h.shape, complex)
    shift, r1, r2 = m['plate']
    r = np.sqrt((h * du) ** 2 + (k * dv) ** 2)
    return np.where(r <= r1, np.exp(1j * np.pi * shift), np.where(r <= r2, 0.0, 1.0))


def ctf(m, nx, ny, s):
    lam = wavelength(m['voltage'])
    du, dv = 1 / (nx * s), 1 / (ny * s)
    j, i = np.mgrid[0:ny, 0:nx]
    h = i - nx // 2
    k = ny // 2 - j
    u = (h - m['axis'][0]) * du
    v = (k - m['axis'][1]) * dv
    t = envelopes(m, lam, u, v) * np.exp(-1j * chi(m, lam, u, v)) * aperture(m, h, k, du, dv)
    return t * plate(m, h, k, du, dv)


def linear_image(m, wave, s):
    ny, nx = wave.shape
    lam = wavelength(m['voltage'])
    du, dv = 1 / (nx * s), 1 / (ny * s)
    spec = np.fft.fft2(wave)
    k = np.fft.fftfreq(ny, 1.0 / ny)[:, None] * np.ones((1, nx))
    h = np.fft.fftfreq(nx, 1.0 / nx)[None, :] * np.ones((ny, 1))
    u = (h - m['axis'][0]) * du
    v = (k - m['axis'][1]) * dv
    spec = spec * plate(m, h, k, du, dv)
    t = (envelopes(m, lam, u, v) * np.exp(-1j * chi(m, lam, u, v)) * aperture(m, h, k, du, dv)
         * vibration(m, h * du, k * dv))
    return np.abs(np.fft.ifft2(spec * t)) ** 2


NL = dict(voltage=300.0, focus=-120.0, cs=5e6, cs5=0.0, delta=40.0, divergence=0.5e-3,
          A1=(15.0, 20.0), B2=(100.0, 60.0), A2=(50.0, 10.0), S3=(0.0, 0.0), A3=(0.0, 0.0),
          B4=(0.0, 0.0), D4=(0.0, 0.0), A4=(0.0, 0.0), S5=(0.0, 0.0), R5=(0.0, 0.0), A5=(0.0, 0.0),
          inner=0.0, outer=0.9, aperture=(0.0, 0.0), axis=(0.0, 0.0), vibration=(0.15, 0.05, 25.0),
          plate=None, exponent=8.0)


def nonlinear_image(m, wave, s):
    ny, nx = wave.shape
    lam = wavelength(m['voltage'])
    du, dv = 1 / (nx * s), 1 / (ny * s)
    spec = np.fft.fft2(wave) / (nx * ny)
    eps = 10.0 ** -m['exponent']
    sd = m['delta'] / np.sqrt(2 * np.log(2))
    sa = m['divergence'] / np.sqrt(np.log(2))
    beams = []
    for h in range(-(nx // 2), nx - nx // 2):
        for k in range(-(ny // 2), ny - ny // 2):
            a = spec[k % ny, h % nx]
            if not aperture(m, np.array(h), np.array(k), du, dv) or abs(a) ** 2 <= eps:
                continue
            u, v = (h - m['axis'][0]) * du, (k - m['axis'][1]) * dv
            b = a * np.exp(-1j * chi(m, lam, u, v))
            beams.append((h, k, u, v, abs(a) ** 2, b))
    out = np.zeros((ny, nx), complex)
    for h1, k1, u1, v1, i1, b1 in beams:
        g1 = u1 * u1 + v1 * v1
        s1 = np.pi * sa * (m['focus'] + m['cs'] * lam ** 2 * g1)
        for h2, k2, u2, v2, i2, b2 in beams:
            dh, dk = h1 - h2, k1 - k2
            if not (-(nx // 2) < dh < nx // 2 and -(ny // 2) < dk < ny // 2) or i1 * i2 < eps:
                continue
            g2 = u2 * u2 + v2 * v2
            s2 = np.pi * sa * (m['focus'] + m['cs'] * lam ** 2 * g2)
            e = np.exp(-0.5 * np.pi ** 2 * lam ** 2 * sd ** 2 * (g1 - g2) ** 2
                       - (s1 ** 2 * g1 + s2 ** 2 * g2 - 2 * s1 * s2 * (u1 * u2 + v1 * v2)))
            e *= vibration(m, dh * du, dk * dv)
            out[dk % ny, dh % nx] += b1 * np.conj(b2) * e
    return np.abs(np.fft.ifft2(out) * nx * ny)


def test_wave(nx, ny, seed):
    rng = np.random.default_rng(seed)
    amp = 1 + 0.1 * rng.standard_normal((ny, nx))
    return amp * np.exp(0.5j * rng.standard_normal((ny, nx)))


def save_complex(name, z):
    np.savetxt(name, np.column_stack([z.real.ravel(), z.imag.ravel()]), fmt='%.10e')


if __name__ == '__main__':
    s = 0.25
    wave = test_wave(96, 64, 1)
    save_complex('image_formation_wave.txt', wave)
    for n, m in enumerate(CASES):
        t = ctf(m, 96, 64, s)
        img = linear_image(m, wave, s)
        np.savetxt('image_formation_case%d.txt' % n,
                   np.column_stack([t.real.ravel(), t.imag.ravel(), img.ravel()]), fmt='%.10e')
    wave = test_wave(32, 32, 2)
    save_complex('nonlinear_wave.txt', wave)
    np.savetxt('nonlinear_image.txt', nonlinear_image(NL, wave, 0.3).ravel(), fmt='%.10e')
