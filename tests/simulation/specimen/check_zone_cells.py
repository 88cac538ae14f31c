#!/usr/bin/python3
"""Independent check of specimen cells found along zone axes.

Reads the dump written by ZoneAxisCellNumpyTest: per case the crystal cell,
its unit-cell atoms, the zone, the specimen's edges in crystal lattice
coordinates (rows of mCellVectors), its cell lengths and angles, its
Cartesian edges and its atoms. From the crystal's cell alone (its metric
tensor) it checks that
  - every specimen atom, mapped back into crystal coordinates through the
    edges, is a crystal atom of the same element modulo the lattice (1e-5);
  - each crystal atom appears |det(edges)| times (the volume ratio);
  - c is parallel to the zone and points along it;
  - the lengths and angles, and the Cartesian edges, reproduce the metric of
    the edges in the crystal's cell.
Prints "ok" or the failures, one per line.
"""
import sys

import numpy as np


def metric(a, b, c, alpha, beta, gamma):
    ca, cb, cg = (np.cos(np.radians(x)) for x in (alpha, beta, gamma))
    return np.array([[a * a, a * b * cg, a * c * cb],
                     [a * b * cg, b * b, b * c * ca],
                     [a * c * cb, b * c * ca, c * c]])


def check(case):
    name = case["name"]
    problems = []
    G = metric(*case["cell"])
    V = np.array(case["edges"])
    crystal = case["crystal"]
    ratio = abs(np.linalg.det(V))
    if abs(ratio - round(ratio)) > 1e-6 or round(ratio) < 1:
        problems.append(f"{name}: volume ratio {ratio}")
    hits = [0] * len(crystal)
    for z, f in case["specimen"]:
        p = np.array(f) @ V
        match = None
        for j, (zc, q) in enumerate(crystal):
            d = p - np.array(q)
            if zc == z and np.all(np.abs(d - np.round(d)) < 1e-5):
                match = j
                break
        if match is None:
            problems.append(f"{name}: specimen atom {z} {f} is no crystal atom")
        else:
            hits[match] += 1
    if any(h != round(ratio) for h in hits):
        problems.append(f"{name}: crystal atoms appear {hits} times, expected {round(ratio)}")

    zone = np.array(case["zone"])
    c = V[2]
    if np.linalg.norm(np.cross(c, zone)) > 1e-9 or c @ zone <= 0:
        problems.append(f"{name}: c' {c} is not along the zone {zone}")

    M = V @ G @ V.T  # metric of the specimen cell from the crystal's
    a, b, cc, alpha, beta, gamma = case["specimenCell"]
    M2 = metric(a, b, cc, alpha, beta, gamma)
    if not np.allclose(M, M2, atol=1e-6):
        problems.append(f"{name}: cell lengths and angles {case['specimenCell']} disagree with the edges")
    E = np.array(case["cartesian"])
    if not np.allclose(E @ E.T, M, atol=1e-6):
        problems.append(f"{name}: Cartesian edges disagree with the metric")
    if abs(E[2][0]) > 1e-9 or abs(E[2][1]) > 1e-9 or abs(E[0][1]) > 1e-9:
        problems.append(f"{name}: Cartesian c is not along z or a not in the x-z plane")
    return problems


def read(path):
    cases, case = [], None
    for line in open(path):
        words = line.split()
        if not words:
            continue
        key, values = words[0], words[1:]
        if key == "case":
            case = {"name": " ".join(values), "crystal": [], "specimen": [], "edges": [], "cartesian": []}
            cases.append(case)
        elif key == "cell":
            case["cell"] = [float(v) for v in values]
        elif key == "zone":
            case["zone"] = [float(v) for v in values]
        elif key == "edge":
            case["edges"].append([float(v) for v in values])
        elif key == "cartesian":
            case["cartesian"].append([float(v) for v in values])
        elif key == "specimenCell":
            case["specimenCell"] = [float(v) for v in values]
        elif key in ("crystalAtom", "specimenAtom"):
            atom = (int(values[0]), [float(v) for v in values[1:4]])
            case["crystal" if key == "crystalAtom" else "specimen"].append(atom)
    return cases


def main():
    cases = read(sys.argv[1])
    problems = [p for case in cases for p in check(case)]
    if not cases:
        problems.append("no cases")
    print("\n".join(problems) if problems else "ok")


if __name__ == "__main__":
    main()
