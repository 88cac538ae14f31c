#!/usr/bin/python3
"""Reads CIF files that the library wrote with python3-gemmi and
python3-pycifrw.
  check_written_cif.py same ORIGINAL WRITTEN
      every block and item of ORIGINAL has the same values in WRITTEN, in
      each reader (and WRITTEN has no other items);
  check_written_cif.py within ORIGINAL WRITTEN
      every item of WRITTEN has the values it has in ORIGINAL (a write
      under other names that leaves items out);
  check_written_cif.py expect WRITTEN EXPECTED.json
      the values of WRITTEN are those of EXPECTED.json:
      {block: {tag: [value, ...]}} with a value a text, {"mark": "?"} or
      {"mark": "."} for the unknown and inapplicable marks, or
      {"number": x, "esd": e} for a number (esd optional).
Numbers are equal when their values and esds are. Texts are compared as
the library reads them (and an item that holds only
"?" and "." may be missing from WRITTEN, as the library leaves such rows out): the line break after a text
field's opening ";" is not part of the text, and a CR before a LF is a blank.
Exit 0 when all agree, 1 with the differences on stderr, 77 when a reader
is missing."""
import json
import math
import sys

try:
    import gemmi
    from CifFile import ReadCif
except ImportError:
    sys.exit(77)

problems = []


def as_library_reads(text):
    if text.startswith("\r\n"):
        text = text[2:]
    elif text.startswith("\n"):
        text = text[1:]
    text = text.replace("\r\n", " \n")
    return text[:-1] + " " if text.endswith("\r") else text


def gemmi_values(path):
    doc = gemmi.cif.read_file(path)
    blocks = {}
    for block in doc:
        tags = []
        for item in block:
            if item.pair is not None:
                tags.append(item.pair[0])
            elif item.loop is not None:
                tags.extend(item.loop.tags)
        values = {}
        for tag in tags:
            raw = list(block.find_values(tag))
            values[tag.lower()] = [("mark", v) if v in ("?", ".") else ("text", as_library_reads(
                gemmi.cif.as_string(v) + ("\r" if v.startswith(";") and v.endswith("\r\n;") else "")))
                for v in raw]
        for item in block:
            if item.loop is not None:
                drop_mark_rows(values, [t.lower() for t in item.loop.tags], lambda v: v[0] == "mark")
        blocks[block.name.lower()] = values
    return blocks


def drop_mark_rows(values, tags, is_mark_value):
    """The library leaves out the rows of a loop that hold only marks."""
    rows = len(values[tags[0]])
    keep = [r for r in range(rows) if not all(is_mark_value(values[t][r]) for t in tags)]
    for t in tags:
        values[t] = [values[t][r] for r in keep]


def pycifrw_values(path):
    with open(path, "rb") as f:
        crlf = b"\r\n" in f.read()
    cif = ReadCif(path)
    blocks = {}
    for name in cif.keys():
        block = cif[name]
        values = {}
        for tag in block.keys():
            v = block[tag]
            texts = [str(x) for x in (v if isinstance(v, list) else [v])]
            # PyCifRW drops the CR before a text field's closing line, which
            # the library reads as a trailing blank.
            values[tag.lower()] = [as_library_reads(x) + (" " if crlf and "\n" in x else "") for x in texts]
        done = set()
        for tag in list(values):
            if tag in done:
                continue
            loop = [t.lower() for t in block.GetLoopNames(tag)] if block.FindLoop(tag) != -1 else [tag]
            done.update(loop)
            if len(loop) > 1:
                drop_mark_rows(values, loop, lambda v: v in ("?", "."))
        blocks[name.lower()] = values
    return blocks


def is_mark(value):
    return value[0] == "mark" if isinstance(value, tuple) else value in ("?", ".")


def same_value(a, b):
    if a == b:
        return True
    ta = a[1] if isinstance(a, tuple) else a
    tb = b[1] if isinstance(b, tuple) else b
    if is_mark(a) or is_mark(b):
        return False
    try:
        return number_of(ta) == number_of(tb) or (
            number_of(ta)[0] == number_of(tb)[0] and number_of(ta)[1] is not None and
            number_of(tb)[1] is not None and math.isclose(number_of(ta)[1], number_of(tb)[1], rel_tol=1e-9))
    except ValueError:
        return False


def same_values(a, b):
    return len(a) == len(b) and all(same_value(x, y) for x, y in zip(a, b))


def within(reader, original, written):
    for name, items in written.items():
        if name not in original:
            problems.append(f"{reader}: block {name} is not in the original")
            continue
        for tag, values in items.items():
            if tag not in original[name]:
                problems.append(f"{reader}: {name} {tag} is not in the original")
            elif not same_values(original[name][tag], values):
                problems.append(f"{reader}: {name} {tag}: {original[name][tag]!r} against {values!r}")


def compare(reader, original, written):
    if sorted(original) != sorted(written):
        problems.append(f"{reader}: blocks {sorted(original)} against {sorted(written)}")
        return
    for name, items in original.items():
        other = written[name]
        # The library leaves out a row that holds only "?" and ".".
        items = {tag: values for tag, values in items.items()
                 if tag in other or not all(is_mark(v) for v in values)}
        if sorted(items) != sorted(other):
            problems.append(f"{reader}: block {name}: items {sorted(items)} against {sorted(other)}")
            continue
        for tag, values in items.items():
            if not same_values(values, other[tag]):
                problems.append(f"{reader}: {name} {tag}: {values!r} against {other[tag]!r}")


def number_of(text):
    text = text.strip()
    esd = None
    if text.endswith(")") and "(" in text:
        text, e = text[:-1].split("(", 1)
        digits = text.split("e")[0].split("E")[0]
        decimals = len(digits.split(".")[1]) if "." in digits else 0
        esd = int(e) * 10.0 ** -decimals
    return float(text), esd


def expect(reader, written, expected, marks_known):
    for name, items in expected.items():
        block = written.get(name.lower())
        if block is None:
            problems.append(f"{reader}: no block {name}")
            continue
        for tag, values in items.items():
            got = block.get(tag.lower())
            if got is None or len(got) != len(values):
                problems.append(f"{reader}: {name} {tag}: {got!r} against {values!r}")
                continue
            for want, have in zip(values, got):
                kind, text = have if isinstance(have, tuple) else ("text", have)
                if isinstance(want, str):
                    ok = text == want and kind == "text"
                elif "mark" in want:
                    ok = text == want["mark"] and (kind == "mark" or not marks_known)
                else:
                    try:
                        x, e = number_of(text)
                    except ValueError:
                        ok = False
                    else:
                        ok = x == want["number"] and (
                            ("esd" not in want and e is None) or
                            ("esd" in want and e is not None and math.isclose(e, want["esd"], rel_tol=1e-9)))
                if not ok:
                    problems.append(f"{reader}: {name} {tag}: {have!r} against {want!r}")


if len(sys.argv) != 4 or sys.argv[1] not in ("same", "within", "expect"):
    sys.exit(__doc__)
if sys.argv[1] == "within":
    within("gemmi", gemmi_values(sys.argv[2]), gemmi_values(sys.argv[3]))
    within("PyCifRW", pycifrw_values(sys.argv[2]), pycifrw_values(sys.argv[3]))
elif sys.argv[1] == "same":
    compare("gemmi", gemmi_values(sys.argv[2]), gemmi_values(sys.argv[3]))
    compare("PyCifRW", pycifrw_values(sys.argv[2]), pycifrw_values(sys.argv[3]))
else:
    with open(sys.argv[3]) as f:
        wanted = json.load(f)
    expect("gemmi", gemmi_values(sys.argv[2]), wanted, True)
    expect("PyCifRW", pycifrw_values(sys.argv[2]), wanted, False)
for p in problems:
    print(p, file=sys.stderr)
sys.exit(1 if problems else 0)
