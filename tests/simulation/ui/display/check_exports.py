#!/usr/bin/python3
"""Reads structure files exported by the structure display window back with
gemmi and ase: CIF and PDB files must give the cell length (within 1e-4 A)
and 8 atoms in the unit cell, XYZ files the 8 sites of the cubic cell once
each, the same as the CIF file of the same name. Arguments: pairs of a file
and its cell length a, the CIF written beside each XYZ file. Exit code 77
when gemmi or ase is missing."""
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
        # The file holds the cell's atoms once each (no copies on the far
        # faces): ase reads 8 atoms, and folded into the cubic cell of edge a
        # they are the 8 sites, element by element, that gemmi gives for the
        # CIF file exported beside it.
        atoms = ase.io.read(path)
        if len(atoms) != 8:
            failures.append(f"{path}: ase reads {len(atoms)} atoms instead of 8")

        def fold(v):
            f = round((v / a) % 1.0, 3) % 1.0
            return 0.0 if abs(f - 1.0) < 1e-6 else f

        sites = sorted((s, tuple(fold(x) for x in p)) for s, p in zip(atoms.get_chemical_symbols(), atoms.positions))
        if len(set(sites)) != len(sites):
            failures.append(f"{path}: {len(sites) - len(set(sites))} atoms repeated")
        small = gemmi.read_small_structure(path[: -len(kind)] + "cif")
        reference = sorted(
            (site.type_symbol, tuple(round(x % 1.0, 3) % 1.0 for x in site.fract.tolist()))
            for site in small.get_all_unit_cell_sites()
        )
        # The XYZ origin is the centre of the cell: half a cell is added back
        # to each folded coordinate before the comparison.
        shifted = sorted((s, tuple(round((f + 0.5) % 1.0, 3) % 1.0 for f in p)) for s, p in sites)
        if shifted != reference:
            failures.append(f"{path}: sites {sites} differ from the CIF's {reference}")
for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
