#!/usr/bin/python3
"""Area and enclosed volume of skimage's marching-cubes surface of a sphere,
for the tests of the iso-surface polygoniser.

argv: n cx cy cz radius step. The field is the distance from the centre on
an n^3 voxel grid (index order z, y, x as the volume stores it), sampled at
every step-th voxel; the surface is at the radius, in voxel units.
Prints "area volume". Exit 77 when numpy or skimage is missing.
"""
import sys

try:
    import numpy as np
    from skimage import measure
except ImportError:
    sys.exit(77)


def main():
    n = int(sys.argv[1])
    cx, cy, cz, radius = (float(v) for v in sys.argv[2:6])
    step = int(sys.argv[6])
    z, y, x = np.mgrid[0:n, 0:n, 0:n].astype(np.float64)
    field = np.sqrt((x - cx) ** 2 + (y - cy) ** 2 + (z - cz) ** 2).astype(np.float32)
    sampled = field[::step, ::step, ::step]
    verts, faces, _, _ = measure.marching_cubes(sampled, level=radius, spacing=(step, step, step))
    area = measure.mesh_surface_area(verts, faces)
    a, b, c = verts[faces[:, 0]], verts[faces[:, 1]], verts[faces[:, 2]]
    volume = abs(np.einsum("ij,ij->i", a, np.cross(b, c)).sum()) / 6.0
    print("%.9f %.9f" % (area, volume))


if __name__ == "__main__":
    main()
