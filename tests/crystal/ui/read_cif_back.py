#!/usr/bin/python3
"""Reads a CIF file with python3-gemmi and python3-ase and prints what each
finds, for the tests of the CIF text written from JSON structures.

argv[1]: the CIF file. Output, one line each, for reader in gemmi, ase:
"<reader> cell a b c alpha beta gamma" and "<reader> site El x y z"
(fractional, unwrapped). Exit 77 when a reader is missing.
"""
import sys

try:
    import ase.io
    import gemmi
except ImportError:
    sys.exit(77)


def main():
    path = sys.argv[1]
    small = gemmi.make_small_structure_from_block(gemmi.cif.read(path).sole_block())
    print("gemmi cell", *("%.9f" % v for v in small.cell.parameters))
    for site in small.sites:
        print("gemmi site", site.type_symbol, *("%.9f" % v for v in (site.fract.x, site.fract.y, site.fract.z)))
    atoms = ase.io.read(path, format="cif")
    print("ase cell", *("%.9f" % v for v in atoms.cell.cellpar()))
    for symbol, p in zip(atoms.get_chemical_symbols(), atoms.get_scaled_positions(wrap=False)):
        print("ase site", symbol, *("%.9f" % v for v in p))


if __name__ == "__main__":
    main()
