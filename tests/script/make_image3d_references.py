#!/usr/bin/env python3
"""numpy references of the Image3D member tests (ScriptImage3DObjectTest.cpp).

The test script fills a 6 x 5 x 7 volume with
    f(x, y, z) = 0.5 x^2 + 3 y - 0.25 z^2 + 0.1 x y z
and reads and writes voxels. Written into image3d_references.txt, one name
and its values per line (volumes as z planes, rows y, x fastest):
  getvoxel_a      f trilinearly interpolated at (1.5, 2, 3)
  getvoxel_b      the same at (1.25, 2.5, 3.75)
  set_whole       the volume after setvoxel(3, 4, 5, 7)
  set_half_z      the volume after setvoxel(3, 4, 5.5, 8)
  set_fraction    the volume after setvoxel(1.5, 2.25, 3.75, 8)
A fractional write gives each of the eight surrounding voxels its trilinear
share of the value in place of what it held; voxels of weight 0 keep theirs.
Run from this folder: python3 make_image3d_references.py
"""
import numpy as np

NX, NY, NZ = 6, 5, 7
z, y, x = np.meshgrid(np.arange(NZ), np.arange(NY), np.arange(NX), indexing='ij')
volume = 0.5 * x * x + 3 * y - 0.25 * z * z + 0.1 * x * y * z


def interpolate(v, px, py, pz):
    ix, iy, iz = int(px), int(py), int(pz)
    fx, fy, fz = px - ix, py - iy, pz - iz
    total = 0.0
    for dz, wz in ((0, 1 - fz), (1, fz)):
        for dy, wy in ((0, 1 - fy), (1, fy)):
            for dx, wx in ((0, 1 - fx), (1, fx)):
                w = wx * wy * wz
                if w:
                    total += w * v[iz + dz, iy + dy, ix + dx]
    return total


def set_voxel(v, px, py, pz, value):
    out = v.copy()
    ix, iy, iz = int(px), int(py), int(pz)
    fx, fy, fz = px - ix, py - iy, pz - iz
    for dz, wz in ((0, 1 - fz), (1, fz)):
        for dy, wy in ((0, 1 - fy), (1, fy)):
            for dx, wx in ((0, 1 - fx), (1, fx)):
                w = wx * wy * wz
                if w and iz + dz < NZ and iy + dy < NY and ix + dx < NX:
                    out[iz + dz, iy + dy, ix + dx] = w * value
    return out


lines = []


def put(name, values):
    lines.append(name + " " + " ".join(repr(float(v)) for v in np.ravel(values)))


put("getvoxel_a", [interpolate(volume, 1.5, 2, 3)])
put("getvoxel_b", [interpolate(volume, 1.25, 2.5, 3.75)])
put("set_whole", set_voxel(volume, 3, 4, 5, 7))
put("set_half_z", set_voxel(volume, 3, 4, 5.5, 8))
put("set_fraction", set_voxel(volume, 1.5, 2.25, 3.75, 8))
with open("image3d_references.txt", "w") as f:
    f.write("\n".join(lines) + "\n")
