#!/usr/bin/python3
"""Reference of the motif averages: a periodic crystal image (two atoms per
cell of an oblique lattice, Gaussian columns) with Gaussian noise, its peaks
at the lattice points, and the noiseless motif the averages must reproduce:
the 24 x 20 template around a lattice point and the unit cell sampled
ceil(|u|) x ceil(|v|) times along u and v from the corner -(u + v)/2.

Run in this folder with /usr/bin/python3. Writes motif_image.f32 (200 x 180,
little-endian float32), motif_setup.txt (origin, u, v, then one peak x y per
line), motif_template.f64 (20 x 24) and motif_cell.f64 (nv x nu).
"""
import numpy as np

NX, NY = 200, 180
o = np.array([11.3, 9.7])
u = np.array([21.4, 3.1])
v = np.array([-4.2, 18.6])
sigma = 2.2


def crystal(x, y):
    """The noiseless periodic image at points (x, y) (arrays)."""
    total = np.zeros_like(x, dtype=np.float64)
    for i in range(-3, 14):
        for j in range(-3, 14):
            r = o + i * u + j * v
            for frac, amp in ((np.zeros(2), 1.0), (0.45 * u + 0.5 * v, 0.55)):
                c = r + frac
                total += amp * np.exp(-((x - c[0]) ** 2 + (y - c[1]) ** 2) / (2 * sigma ** 2))
    return total


rng = np.random.default_rng(11)
yy, xx = np.mgrid[0:NY, 0:NX].astype(np.float64)
image = crystal(xx, yy) + 0.1 * rng.standard_normal((NY, NX))
image.astype(np.float32).tofile("motif_image.f32")

peaks = []
for i in range(-2, 12):
    for j in range(-2, 12):
        r = o + i * u + j * v
        if 0 <= r[0] < NX and 0 <= r[1] < NY:
            peaks.append(r)
with open("motif_setup.txt", "w") as f:
    f.write(f"{o[0]} {o[1]} {u[0]} {u[1]} {v[0]} {v[1]}\n")
    for p in peaks:
        f.write(f"{p[0]:.6f} {p[1]:.6f}\n")

# Around the lattice point o + 4u + 4v (any lattice point gives the same).
c = o + 4 * u + 4 * v
W, H = 24, 20
k, j = np.meshgrid(np.arange(W), np.arange(H))
crystal(c[0] - W // 2 + k, c[1] - H // 2 + j).tofile("motif_template.f64")
nu, nv = int(np.ceil(np.hypot(*u))), int(np.ceil(np.hypot(*v)))
k, j = np.meshgrid(np.arange(nu), np.arange(nv))
corner = c - (u + v) / 2
px = corner[0] + k / nu * u[0] + j / nv * v[0]
py = corner[1] + k / nu * u[1] + j / nv * v[1]
crystal(px, py).tofile("motif_cell.f64")
print(len(peaks), "peaks; cell", nu, "x", nv)
