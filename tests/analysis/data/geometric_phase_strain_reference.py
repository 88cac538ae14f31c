#!/usr/bin/python3
"""Expected strain of the homogeneous deformations in GeometricPhaseStrainTest.

A lattice image deformed by F (positions r' = F r about the image centre, y
along rows) has, to first order in the geometric phase analysis, the
distortion D = 2I - inv(F) (D_ij = delta_ij + du_i/dx_j). From D:
exx = Dxx - 1, eyy = Dyy - 1, exy = (Dxy + Dyx)/2, the rigid rotation
w = (Dxy - Dyx)/2, and the principal strains and their angle as the
eigenvalues and eigenvector angle of the symmetric strain tensor (numpy's
eigh, independent of the closed form the code uses).

Writes geometric_phase_strain_values.txt: one line per case,
name F11 F12 F21 F22 exx exy eyy w e1 e2 theta.
"""
import numpy as np
from pathlib import Path

rot = np.radians(2.0)
cases = {
    "stretch": np.array([[1.01, 0.0], [0.0, 1.0]]),
    "shear": np.array([[1.0, 0.01], [0.0, 1.0]]),
    "rotation": np.array([[np.cos(rot), -np.sin(rot)], [np.sin(rot), np.cos(rot)]]),
    "mixed": np.array([[1.01, 0.005], [0.003, 0.99]]),
}

lines = []
for name, F in cases.items():
    D = 2 * np.eye(2) - np.linalg.inv(F)
    e = np.array([[D[0, 0] - 1, (D[0, 1] + D[1, 0]) / 2], [(D[0, 1] + D[1, 0]) / 2, D[1, 1] - 1]])
    w = (D[0, 1] - D[1, 0]) / 2
    values, vectors = np.linalg.eigh(e)
    e2, e1 = values
    v = vectors[:, 1]
    theta = np.arctan2(v[1], v[0])
    # The orientation of an axis is defined modulo pi: bring it into (-pi/2, pi/2].
    if theta > np.pi / 2:
        theta -= np.pi
    if theta <= -np.pi / 2:
        theta += np.pi
    if abs(e1 - e2) < 1e-12:
        theta = 0.0
    row = [F[0, 0], F[0, 1], F[1, 0], F[1, 1], e[0, 0], e[0, 1], e[1, 1], w, e1, e2, theta]
    lines.append(name + " " + " ".join(f"{x:.12g}" for x in row))

Path(__file__).with_name("geometric_phase_strain_values.txt").write_text("\n".join(lines) + "\n")
