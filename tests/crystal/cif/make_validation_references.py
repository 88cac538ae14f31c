#!/usr/bin/python3
"""Writes fixtures/validation/gemmi_findings.json: the items and values that
`gemmi validate --no-mandatory -d cif_mm.dic` reports in the files of
fixtures/validation (enumeration, range and type faults). A core CIF file is
validated after its tags are renamed through the dictionary's item_aliases,
so that both files are judged by the PDBx/mmCIF definitions.

Findings: {file: [[item name, value], ...]} with item names in lower case,
and "rows": the rows gemmi counts in two loops of the core file.

Run: /usr/bin/python3 tests/crystal/cif/make_validation_references.py
(Debian's gemmi program and python3-gemmi, libcifpp-data).
"""
import json
import os
import re
import subprocess
import tempfile

from gemmi import cif

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "validation")
DICTIONARY = "/usr/share/libcifpp/mmcif_pdbx.dic"


def aliases():
    """Alias name (lower case) -> item name."""
    out = {}
    for item in cif.read_file(DICTIONARY).sole_block():
        if item.frame is None:
            continue
        frame = item.frame
        name = frame.name
        for alias in frame.find_values("_item_aliases.alias_name"):
            out.setdefault(cif.as_string(alias).lower(), name)
    return out


def renamed(path, table):
    lines = []
    for line in open(path).read().split("\n"):
        word = line.split(" ")[0]
        if word.startswith("_") and word.lower() in table:
            line = table[word.lower()] + line[len(word):]
        lines.append(line)
    return "\n".join(lines)


def findings(path):
    text = open(path).read().split("\n")
    result = subprocess.run(["gemmi", "validate", "--no-mandatory", "-d", DICTIONARY, path],
                            capture_output=True, text=True)
    found = []
    for line in (result.stdout + result.stderr).split("\n"):
        m = re.match(r".*?:(\d+) in data_\S+: (?:(_\S+): )?(.*)$", line)
        if not m:
            continue
        number, tag, message = int(m.group(1)), m.group(2), m.group(3)
        value = None
        for pattern in (r"value out of expected range: (.*)$", r"expected number, got: (.*)$",
                        r"expected integer, got: (.*)$", r"^(.*) is not one of the allowed values:$",
                        r"value does not match the .* type: (.*)$"):
            v = re.search(pattern, message)
            if v:
                value = v.group(1)
                break
        if value is None:
            continue
        if tag is None:  # a pair: the tag starts its line
            tag = text[number - 1].split()[0]
        found.append([tag.lower(), value])
    return sorted(found)


def main():
    table = aliases()
    out = {"faults_mmcif.cif": findings(os.path.join(HERE, "faults_mmcif.cif"))}
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "faults_core.cif")
        with open(path, "w") as f:
            f.write(renamed(os.path.join(HERE, "faults_core.cif"), table))
        out["faults_core.cif"] = findings(path)
    # Rows as gemmi counts them: repeated atom labels, and a loop of a
    # category the dictionary lacks.
    core = cif.read_file(os.path.join(HERE, "faults_core.cif")).sole_block()
    out["rows"] = {tag: len(core.find_values(tag)) for tag in ("_atom_site_label", "_quorin_extra_a")}
    with open(os.path.join(HERE, "gemmi_findings.json"), "w") as f:
        json.dump(out, f, indent=1, sort_keys=True)
        f.write("\n")


if __name__ == "__main__":
    main()
