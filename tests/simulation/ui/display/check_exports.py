#!/usr/bin/python3
"""Reads structure files exported by the structure display window back with
gemmi and ase: CIF and PDB files must give the cell length (within 1e-4 A)
and 8 atoms in the unit cell, XYZ files the 8 sites of the cubic cell. Arguments: pairs of a file
and its cell length a. Exit code 77 when gemmi or ase is missing."""
import sys

try:
    import gemmi
    import ase.io
except ImportError as error:
    print(f"skipped: {error}")
    sys.exit(77)

failures = []
args = sys.argv[1:]
for path, a in zip(args[0::2], args[1::2]):
    a = float(a)
    kind = path.rsplit(".", 1)[-1].lower()
    if kind in ("cif", "pdb"):
        if kind == "cif":
            small = gemmi.read_small_structure(path)
            cell = small.cell
            count = len(small.get_all_unit_cell_sites())
        else:
            structure = gemmi.read_structure(path)
            cell = structure.cell
            count = sum(1 for _ in structure[0].all())
        if abs(cell.a - a) > 1e-4:
            failures.append(f"{path}: gemmi cell a {cell.a} instead of {a}")
        if count != 8:
            failures.append(f"{path}: gemmi finds {count} atoms in the cell")
        atoms = ase.io.read(path)
        if abs(atoms.cell.lengths()[0] - a) > 1e-4:
            failures.append(f"{path}: ase cell a {atoms.cell.lengths()[0]} instead of {a}")
        if len(atoms) != 8:
            failures.append(f"{path}: ase finds {len(atoms)} atoms")
    elif kind == "xyz":
        # The file holds the atoms of the shown block, periodic images on its
        # faces included: folded into one cubic cell of edge a they must be
        # the cell's 8 sites.
        atoms = ase.io.read(path)
        sites = {tuple(round(((x / a) % 1.0) % 1.0, 3) % 1.0 for x in p) for p in atoms.positions}
        if len(sites) != 8:
            failures.append(f"{path}: ase finds {len(sites)} distinct sites in {len(atoms)} atoms")
for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
