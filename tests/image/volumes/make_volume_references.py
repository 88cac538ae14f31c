#!/usr/bin/python3
"""Reference values of the volume arithmetic and Fourier tests.

numpy computes, independently of the program, what the volume operations
give: the complex voxel functions, the reductions (minimum position in z,
y, x order, population standard deviation), the operators between arrays,
the 3-D transform (numpy.fft.fftn over the axes z, y, x, which is the
voxel order with x fastest), the spherical filters as masks in the
spectrum, and where numpy.rot90 puts a voxel.

Writes volume_references.txt beside itself: one line per item, a name and
its numbers (complex values as re im pairs, in voxel order).
Run with /usr/bin/python3 (numpy).
"""
import os

import numpy as np

F = np.float32
lines = []


def put(name, values):
    values = np.asarray(values)
    if np.iscomplexobj(values):
        flat = np.stack([values.real.ravel(), values.imag.ravel()], axis=1).ravel()
    else:
        flat = values.ravel()
    lines.append(name + " " + " ".join(repr(float(v)) for v in flat))


# ---- complex voxel functions --------------------------------------------------------------
z = np.array([0 + 1j, 0 + 0j, 0 - 1j, -100 + 0j, -4 + 0j, -3 - 4j, 3 + 4j, 0 + 8j, 1.5 - 2.5j, 0.3 + 0.7j],
             dtype=np.complex64)
put("input", z)
r = np.abs(z).astype(np.float64)
theta = np.angle(z).astype(np.float64)
with np.errstate(divide="ignore"):
    put("phase", theta)
    put("log", np.log(r) + 1j * theta)
    put("log10", np.log10(r) + 1j * theta)
    put("log2", np.log2(r) + 1j * theta)
put("sqrt", np.sqrt(z.astype(np.complex128)))
put("sq", z.astype(np.complex128) ** 2)
put("abs", np.abs(z.real) + 1j * np.abs(z.imag))
put("exp", np.exp(z.astype(np.complex128)))
put("pow", r ** 1.5 * np.exp(1j * 1.5 * theta))
put("pow2", 2.0 ** z.real * np.exp(1j * z.imag * np.log(2.0)))
put("pow10", 10.0 ** z.real * np.exp(1j * z.imag * np.log(10.0)))
put("modulus", r)
put("intensity", r * r)
put("ceiling1", np.where(r > 1, z / np.where(r > 0, r, 1), z))
put("floor10", np.where((r < 10) & (r > 0), z * 10 / np.where(r > 0, r, 1), z))
put("inverse", np.where(r > 0, 1 / np.where(r > 0, z, 1), 0))
put("complexextrema", [r.min(), r.max(), z.real.min(), z.real.max(), z.imag.min(), z.imag.max(),
                       theta.min(), theta.max()])

# ---- reductions of a real 5 x 4 x 3 array (x fastest): -3 at (4,0,0) and (1,2,0) ----------
rng = np.random.default_rng(7)
a = rng.integers(-2, 9, size=(3, 4, 5)).astype(F)
a[0, 0, 4] = -3
a[0, 2, 1] = -3
a[2, 3, 0] = 11
put("reduce_input", a)
k = int(np.argmin(a))
put("reduce_min", [a.ravel()[k], k % 5, (k // 5) % 4, k // 20])
k = int(np.argmax(a))
put("reduce_max", [a.ravel()[k], k % 5, (k // 5) % 4, k // 20])
put("reduce_mean", [a.astype(np.float64).mean()])
put("reduce_stdv", [a.astype(np.float64).std()])  # population: divided by n
put("reduce_length", [np.sqrt((a.astype(np.float64) ** 2).sum())])

# ---- operators between a real a and a complex b of 60 voxels -------------------------------
b = (rng.normal(size=(3, 4, 5)) + 1j * rng.normal(size=(3, 4, 5))).astype(np.complex64)
put("op_b", b)
put("op_real_plus_complex", a + b)
put("op_real_times_complex", a * b)
put("op_real_over_complex", a / b)
put("op_complex_over_complex", b / (b.ravel()[::-1].reshape(b.shape) + 0.5))
put("op_complex_minus_real", b - a)

# ---- the 3-D transform: numpy's fftn over (z, y, x) of a 6 x 5 x 4 volume ----------------
v = rng.normal(size=(4, 5, 6)).astype(F)
put("fft_input", v)
put("fft_output", np.fft.fftn(v.astype(np.float64)))

# ---- spherical filters of an 8 x 6 x 4 volume sampled at 0.5, 0.25 and 1 A ----------------
s = (0.5, 0.25, 1.0)
w = rng.normal(size=(4, 6, 8)).astype(F)
put("filter_input", w)
gz, gy, gx = np.meshgrid(np.fft.fftfreq(4, d=s[2]), np.fft.fftfreq(6, d=s[1]), np.fft.fftfreq(8, d=s[0]),
                         indexing="ij")
g2 = gx ** 2 + gy ** 2 + gz ** 2
spectrum = np.fft.fftn(w.astype(np.float64))
radius = 0.6
put("filter_lowpass", np.fft.ifftn(np.where(g2 > radius ** 2, 0, spectrum)).real)
put("filter_highpass", np.fft.ifftn(np.where(g2 < radius ** 2, 0, spectrum)).real)
put("filter_wilson", np.fft.ifftn(np.where(g2 < radius ** 2, g2 * spectrum, spectrum)).real)

# ---- rot90 of a 64 x 32 x 10 volume with one bright voxel at (x 5, y 3, z 7) --------------
bright = np.zeros((10, 32, 64), dtype=F)
bright[7, 3, 5] = 1
turned = np.rot90(bright, 1, axes=(1, 2))
zz, yy, xx = np.argwhere(turned == 1)[0]
put("rot90_shape", [turned.shape[2], turned.shape[1], turned.shape[0]])
put("rot90_position", [xx, yy, zz])

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "volume_references.txt"), "w") as out:
    out.write("\n".join(lines) + "\n")
