#!/usr/bin/python3
"""Writes ctf_references.txt: the coherent transfer function sin(chi) times
the temporal, spatial and vibration envelopes and the aperture of a
300 kV microscope with Cs = 1.2 mm, focus -600 A, focus spread 20 A and
divergence 0.15 mrad (half widths), outer aperture 2.5 1/A, on a
1024 x 1024 grid of 0.2 A (zero frequency at column and row 512, rows
counted downwards), computed independently with numpy from the textbook
formulas. Two cases: without vibration, and with vibration 0.4 A / 0.2 A
at 30 degrees. Lines "case name vx vy angle", "zero g0" (first zero of
chi in 1/A), then "X Y ctf" for a fixed choice of pixels (X, Y from the
grid centre, Y upwards).
Run from this folder: /usr/bin/python3 make_ctf_references.py
"""
import numpy as np

h, c, e, m0 = 6.62607015e-34, 299792458.0, 1.602176634e-19, 9.1093837015e-31
kv = 300.0
ev = e * kv * 1e3
lam = h * c / np.sqrt(ev * (2 * m0 * c * c + ev)) * 1e10
cs, focus, spread = 1.2e7, -600.0, 20.0
divergence = float(np.float32(0.00015))
sig_d = spread / np.sqrt(2 * np.log(2))
sig_a = divergence / np.sqrt(np.log(2))
n, dx = 1024, 0.2
du = float(np.float32(1.0) / (np.float32(n) * np.float32(dx)))


def ctf(X, Y, vx, vy, angle):
    u, v = X * du, Y * du
    g2 = u * u + v * v
    chi = np.pi * lam * focus * g2 + 0.5 * np.pi * lam ** 3 * cs * g2 * g2
    et = np.exp(-0.5 * np.pi ** 2 * lam ** 2 * sig_d ** 2 * g2 * g2)
    es = np.exp(-np.pi ** 2 * sig_a ** 2 * g2 * (focus + lam ** 2 * cs * g2) ** 2)
    t = np.radians(angle)
    x, y = u * np.cos(t) - v * np.sin(t), u * np.sin(t) + v * np.cos(t)
    q = np.pi ** 2 * (vx ** 2 * x * x + vy ** 2 * y * y)
    ev_ = np.exp(-q) if q < 9 else 0.0
    aperture = 1.0 if g2 <= 2.5 ** 2 else 0.0
    return np.sin(chi) * et * es * ev_ * aperture


rng = np.random.default_rng(11)
pixels = [(X, 0) for X in range(0, 512, 3)] + [(0, Y) for Y in range(-511, 0, 7)]
pixels += [tuple(p) for p in rng.integers(-512, 512, size=(150, 2))]
with open('ctf_references.txt', 'w') as out:
    for name, vx, vy, angle in (('still', 0.0, 0.0, 0.0), ('vibrating', 0.4, 0.2, 30.0)):
        out.write(f'case {name} {vx} {vy} {angle}\n')
        out.write(f'zero {np.sqrt(-2 * focus / (lam * lam * cs)):.12g}\n')
        for X, Y in pixels:
            out.write(f'{X} {Y} {ctf(float(X), float(Y), vx, vy, angle):.10e}\n')
