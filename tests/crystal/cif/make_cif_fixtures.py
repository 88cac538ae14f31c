#!/usr/bin/python3
"""Writes the CIF fixtures of the library's reading test with two independent
writers, gemmi and PyCifRW (in its CIF 1.1 grammar), and next to each
<name>.cif a <name>.json of what gemmi reads from it: the blocks, their save
frames and, in file order, each pair and loop with its values. A value is
{"raw": the token as written, "text": its text, "status": 0 for a value,
1 for a bare "?", 2 for a bare "."}.

Run with the system Python, which has python3-gemmi and python3-pycifrw:
    /usr/bin/python3 tests/crystal/cif/make_cif_fixtures.py
"""

import contextlib
import io
import json
import os
import sys

import CifFile
from gemmi import cif

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")


def value_record(raw):
    status = 0
    if cif.is_null(raw):
        status = 1 if raw == "?" else 2
    return {"raw": raw, "text": cif.as_string(raw), "status": status}


def items_of(block):
    out = []
    for item in block:
        if item.pair is not None:
            tag, raw = item.pair
            out.append({"pair": tag, "value": value_record(raw)})
        elif item.loop is not None:
            loop = item.loop
            out.append({"loop": list(loop.tags), "values": [value_record(v) for v in loop.values]})
    return out


def gemmi_reading(path):
    doc = cif.read_file(path)
    blocks = []
    for block in doc:
        frames = []
        for item in block:
            if item.frame is not None:
                frames.append({"name": item.frame.name, "items": items_of(item.frame)})
        blocks.append({"name": block.name, "items": items_of(block), "frames": frames})
    return {"blocks": blocks}


def save(name, text):
    path = os.path.join(HERE, name + ".cif")
    with open(path, "wb") as f:
        f.write(text.encode("utf-8"))
    with open(os.path.join(HERE, name + ".json"), "w", encoding="utf-8") as f:
        json.dump(gemmi_reading(path), f, indent=1, ensure_ascii=False)
        f.write("\n")


def gemmi_document():
    """Two blocks of DDL2 and core names, loops, quoted values, numbers with
    uncertainties, bare and quoted "?" and ".", and text fields."""
    doc = cif.Document()
    b = doc.add_new_block("first")
    b.set_pair("_entry.id", "FIRST")
    b.set_pair("_cell.length_a", "5.431(2)")
    b.set_pair("_cell.length_b", "1.234(5)")
    b.set_pair("_cell.angle_gamma", "?")
    b.set_pair("_cell.Z_PDB", ".")
    b.set_pair("_struct.title", "'it''s'")
    b.set_pair("_struct.pdbx_descriptor", "\"a'b c\"")
    b.set_pair("_struct.pdbx_details", "'say \"hi\"'")
    b.set_pair("_struct.pdbx_quoted_null", "'?'")
    b.set_pair("_struct.pdbx_quoted_dot", "'.'")
    b.set_pair("_exptl.method", ";X-RAY DIFFRACTION\n  second line; with 'quotes'\n;")
    b.set_pair("_exptl.details", ";first line on the opening line\nthen this\n;")
    # A category whose one row holds no value.
    b.set_pair("_refine.ls_R_factor", "?")
    b.set_pair("_refine.ls_wR_factor", ".")
    loop = b.init_loop("_atom_site.", ["group_PDB", "id", "type_symbol", "label_atom_id", "Cartn_x", "occupancy", "details"])
    loop.add_row(["ATOM", "1", "N", "N", "1.234(5)", "1.00", "?"])
    loop.add_row(["ATOM", "2", "C", "CA", "-0.5", ".", cif.quote("it's")])
    loop.add_row(["HETATM", "3", "O", cif.quote("O 1"), "2.0e-1", "'?'", cif.quote('say "hi"')])
    loop.add_row(["?", "?", ".", "?", ".", "?", "?"])
    loop.add_row(["ATOM", "4", "S", "SG", "0", "1", ";a text field\nin a loop\n;"])
    b2 = doc.add_new_block("second")
    b2.set_pair("_cell_length_a", "3.9(1)")
    b2.set_pair("_cell_length_c", "12.0")
    b2.set_pair("_symmetry_space_group_name_H-M", "'P 4/m m m'")
    sym = b2.init_loop("_symmetry_equiv_pos_", ["as_xyz"])
    for op in ["x,y,z", "-x,-y,z", "'-y, x, z'"]:
        sym.add_row([op if op.startswith("'") else cif.quote(op)])
    sites = b2.init_loop("_atom_site_", ["label", "fract_x", "fract_y", "fract_z", "U_iso_or_equiv"])
    sites.add_row(["Sr1", "0", "0", "0", "0.0051(3)"])
    sites.add_row(["Ti1", "0.5", "0.5", "0.5", "?"])
    sites.add_row(["O1", "0.5", "0.5", "0", "."])
    return doc


def gemmi_save_frames():
    """Save frames, as a dictionary writes them, read and written out by gemmi."""
    source = (
        "data_frames\n"
        "_dictionary.title frames\n"
        "save_atom_site\n"
        "_category.id atom_site\n"
        "_category.description\n;\nData items of one atom site.\n;\n"
        "save_\n"
        "save__atom_site.id\n"
        "_item.name '_atom_site.id'\n"
        "_item.category_id atom_site\n"
        "_item.mandatory_code yes\n"
        "loop_\n_item_enumeration.value\n_item_enumeration.detail\n"
        "  A 'first site'\n  B \"second's\"\n"
        "save_\n"
        "save__atom_site.type\n"
        "_item.name '_atom_site.type'\n"
        "_item.category_id atom_site\n"
        "_item.mandatory_code no\n"
        "save_\n"
    )
    return cif.read_string(source).as_string()


def pycifrw_text():
    """A core CIF written by PyCifRW in its CIF 1.1 grammar."""
    cf = CifFile.CifFile()
    b = CifFile.CifBlock()
    cf["pycifrw"] = b
    b["_chemical_name_common"] = "it's"
    b["_chemical_formula_sum"] = "a'b c"
    b["_journal_name_full"] = 'say "hi"'
    b["_cell_length_a"] = "1.234(5)"
    b["_cell_length_b"] = "5.0"
    b["_cell_measurement_temperature"] = "?"
    b["_diffrn_ambient_pressure"] = "."
    b["_publ_section_comment"] = "A text field written by PyCifRW\nover two lines"
    b["_atom_site_label"] = ["Na1", "Cl1", "X1"]
    b["_atom_site_fract_x"] = ["0", "0.5", "?"]
    b["_atom_site_occupancy"] = ["1.0(2)", ".", "?"]
    b.CreateLoop(["_atom_site_label", "_atom_site_fract_x", "_atom_site_occupancy"])
    b2 = CifFile.CifBlock()
    cf["second_block"] = b2
    b2["_space_group_IT_number"] = "225"
    b2["_space_group_name_H-M_alt"] = "F m -3 m"
    cf.set_grammar("1.1")
    # PyCifRW reports each block it writes on stdout.
    with contextlib.redirect_stdout(io.StringIO()):
        return str(cf.WriteOut())


# Broken files: each named fault, with text around it so that its line
# number means something. broken_lines.json gives the line of gemmi's error
# for each (null when gemmi reads the file without one).
BROKEN = {
    "broken_stray_value": b"data_stray\n_cell.length_a 5.0\n_cell.length_b 6.0\n"
                          b"loop_\n_atom_site.id\n1\n_symmetry.cell_setting cubic chloride\n_entry.id X\n",
    "broken_unmatched_quote": b"data_quote\n_entry.id Q\nloop_\n_atom_site.id\n_atom_site.label\n"
                              b"1 C1\n2 'C2\n3 C3\n",
    "broken_open_text_field": b"data_text\n_entry.id T\n_struct.title\n;\nA title\nnever closed\n",
    "broken_nul_byte": b"data_nul\n_entry.id N\n_struct.title a\x00b\n_cell.length_a 1\n",
    "broken_ff_byte": b"data_ff\n_entry.id F\n_struct.title a\xffb\n_cell.length_a 1 2\n",
    "broken_short_loop": b"data_short\nloop_\n_atom_site.id\n_atom_site.label\n1 C1\n2 C2\n3\n",
    "broken_include_loop": b"data_incl\n_entry.id I\ninclude_ broken_include_loop.cif\n_cell.length_a 1\n",
}


def gemmi_error_line(path):
    try:
        cif.read_file(path)
    except Exception as error:  # gemmi: "PATH:LINE[:COLUMN] message"
        after = str(error)[len(path) + 1:]
        return int(after.split(":")[0].split(" ")[0])
    return None


def broken():
    lines = {}
    for name, data in BROKEN.items():
        path = os.path.join(HERE, name + ".cif")
        with open(path, "wb") as f:
            f.write(data)
        lines[name] = gemmi_error_line(path)
    with open(os.path.join(HERE, "broken_lines.json"), "w", encoding="utf-8") as f:
        json.dump(lines, f, indent=1, sort_keys=True)
        f.write("\n")


def main():
    os.makedirs(HERE, exist_ok=True)
    broken()
    doc = gemmi_document()
    text = doc.as_string()
    save("gemmi_blocks", text)
    save("gemmi_crlf", text.replace("\n", "\r\n"))
    # No final newline, and the last value quoted right up to the end.
    last = cif.Document()
    b = last.add_new_block("last")
    b.set_pair("_entry.id", "LAST")
    b.set_pair("_struct.title", "'ends here'")
    save("gemmi_no_final_newline", last.as_string().rstrip("\n"))
    save("gemmi_save_frames", gemmi_save_frames())
    save("pycifrw_core", pycifrw_text())
    save("pycifrw_crlf_no_final_newline", pycifrw_text().rstrip("\n").replace("\n", "\r\n"))


if __name__ == "__main__":
    sys.exit(main())
