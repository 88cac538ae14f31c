#!/usr/bin/python3
"""Writes the mmCIF files of the CIF reading benchmark into a folder:
atom_site_235000.cif (235 000 atom_site rows, about 20 MB) and
atom_site_470000.cif (twice the rows, about 40 MB), each with a cell round
its sites and the space group P 1. bench_cif_read reads
them from the folder named by QUORIN_CIF_BENCH_DIR, and writes the same
text itself when that is not set; time_gemmi_cif_read.py reads them with
gemmi.

    /usr/bin/python3 bench/make_cif_bench_files.py /tmp/cif-bench
"""

import os
import sys

TAGS = ["group_PDB", "id", "type_symbol", "label_atom_id", "label_alt_id", "label_comp_id", "label_asym_id",
        "label_entity_id", "label_seq_id", "pdbx_PDB_ins_code", "Cartn_x", "Cartn_y", "Cartn_z", "occupancy",
        "B_iso_or_equiv", "pdbx_formal_charge", "auth_seq_id", "auth_comp_id", "auth_asym_id", "auth_atom_id",
        "pdbx_PDB_model_num"]
COMPONENTS = ["ALA", "GLY", "SER", "LEU", "MET"]
ATOMS = [("N", "N"), ("C", "CA"), ("C", "C"), ("O", "O"), ("C", "CB")]


# A cell round the sites and a space group, so that a structure reader builds
# a crystal of the file.
CELL = ("_cell.length_a 100\n_cell.length_b 100\n_cell.length_c 100\n"
        "_cell.angle_alpha 90\n_cell.angle_beta 90\n_cell.angle_gamma 90\n"
        "_symmetry.space_group_name_H-M 'P 1'\n#\n")


def header():
    return ("data_bench\n#\n_entry.id BENCH\n#\n" + CELL + "loop_\n" +
            "".join("_atom_site.%s\n" % t for t in TAGS))


def row(i):
    seq = i // 5 + 1
    symbol, name = ATOMS[i % 5]
    component = COMPONENTS[seq % 5]
    x = (i * 7919 % 100000) / 1000.0 - 50.0
    y = (i * 104729 % 100000) / 1000.0 - 50.0
    z = (i * 1299709 % 100000) / 1000.0 - 50.0
    b = 5.0 + (i % 3000) / 100.0
    return "ATOM %d %s %s . %s A 1 %d ? %.3f %.3f %.3f 1.00 %.2f ? %d %s A %s 1\n" % (
        i + 1, symbol, name, component, seq, x, y, z, b, seq, component, name)


def write(folder, rows):
    path = os.path.join(folder, "atom_site_%d.cif" % rows)
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write(header())
        for i in range(rows):
            f.write(row(i))
        f.write("#\n")
    return path


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_cif_bench_files.py FOLDER")
    os.makedirs(sys.argv[1], exist_ok=True)
    for rows in (235000, 470000):
        path = write(sys.argv[1], rows)
        print("%s: %.1f MB" % (path, os.path.getsize(path) / 1e6))


if __name__ == "__main__":
    main()
