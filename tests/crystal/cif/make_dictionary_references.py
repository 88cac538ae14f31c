#!/usr/bin/python3
"""Writes the references of the dictionary tests from the shipped
dictionaries (Debian's libcifpp-data), read with python3-gemmi:

  fixtures/dictionary_titles.json      title and version of the DDL2 core and
                                       of the PDBx/mmCIF dictionary
  fixtures/cif_mm_name_attributes.tsv  one record per item of the PDBx/mmCIF
                                       dictionary, by the library's rules

The rules, applied here to the tables gemmi reads: the rows of each
definition category are taken in file order over the save frames (the pairs
of a category in one frame are one row; a row of only '?' and '.' is left
out); a name the frame leaves implicit is the frame's name when the DDL2
core marks that item "implicit". Then for each "item" row in order whose name
is not yet recorded: its ancestors through "item_linked"; type code from the
first "item_type" row of the name or an ancestor, data type 2 for int and
integer, 3 for real, float and double, 1 otherwise; the first "item_type_list"
row of that code with a primitive code gives the construct index and the case
(0 for uchar); the first "item_structure" row of the name or an ancestor gives
the organization and the structure code, whose first "item_structure_list" row
gives dimension and index; the first "item_default" row of the name its
default; its "item_aliases" rows, in order, its aliases. The item's
descendants not yet recorded get a copy with their own aliases and default.

TSV columns: name (lower case; descendants as spelled in "item_linked"),
data type, case, construct index, type code, organization, dimension, index,
number of values, default ('-' when none), aliases joined by '|'.

Run: /usr/bin/python3 tests/crystal/cif/make_dictionary_references.py
"""
import json
import os

from gemmi import cif

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
SOURCE = "/usr/share/libcifpp"
TABLES = ["item", "item_type", "item_type_list", "item_structure", "item_structure_list", "item_default",
          "item_aliases", "item_linked"]


def present(raw):
    return raw is not None and not cif.is_null(raw)


def text(raw):
    return cif.as_string(raw) if present(raw) else None


def implicit_items(ddl):
    """Categories whose item standing for the frame's item name or category
    id is implicit: {category: (keyword, 'item' or 'category')}."""
    block = ddl.sole_block()
    rows = collect(block, None)
    mandatory = {}
    for row in rows["item"]:
        if row.get("name") and row.get("mandatory_code"):
            mandatory.setdefault(row["name"].lower(), row["mandatory_code"].lower())
    out = {}
    for row in rows["item_linked"]:
        child, parent = row.get("child_name"), row.get("parent_name")
        if not child or not parent or mandatory.get(child.lower()) != "implicit":
            continue
        category, keyword = child[1:].split(".", 1)
        if parent.lower() == "_item.name":
            out[category.lower()] = (keyword, "item")
        elif parent.lower() == "_category.id":
            out[category.lower()] = (keyword, "category")
    out["item"] = ("name", "item")
    return out


def rows_of(container):
    """The rows of each table in one block or frame, in file order."""
    rows = {}
    pairs = {}
    for item in container:
        if item.pair is not None:
            tag, raw = item.pair
            category, keyword = tag[1:].split(".", 1)
            pairs.setdefault(category.lower(), []).append((keyword.lower(), raw))
        elif item.loop is not None:
            loop = item.loop
            category = loop.tags[0][1:].split(".", 1)[0].lower()
            keywords = [t[1:].split(".", 1)[1].lower() for t in loop.tags]
            for r in range(loop.length()):
                raws = [loop.val(r, c) for c in range(loop.width())]
                rows.setdefault(category, []).append(list(zip(keywords, raws)))
    for category, values in pairs.items():
        rows.setdefault(category, []).insert(0, values)
    return rows


def collect(block, implicit):
    tables = {t: [] for t in TABLES}
    containers = [(block, None)]
    for item in block:
        if item.frame is not None:
            containers.append((item.frame, item.frame.name))
    # File order: the block's own rows come where they stand; the shipped
    # dictionaries write their definitions in frames only, after a header.
    for container, frame in containers:
        for category, rows in rows_of(container).items():
            if category not in tables:
                continue
            for row in rows:
                if not any(present(raw) for _, raw in row):
                    continue
                values = {k: text(raw) for k, raw in row}
                if frame is not None and implicit and category in implicit:
                    keyword, kind = implicit[category]
                    is_item_frame = frame.startswith("_")
                    if (kind == "item") == is_item_frame and values.get(keyword) is None:
                        values[keyword] = frame
                tables[category].append(values)
    return tables


def main():
    ddl = cif.read_file(os.path.join(SOURCE, "mmcif_ddl.dic"))
    mm = cif.read_file(os.path.join(SOURCE, "mmcif_pdbx.dic"))
    titles = {}
    for key, doc in (("ddl_core", ddl), ("cif_mm.dic", mm)):
        b = doc.sole_block()
        titles[key] = {"title": cif.as_string(b.find_value("_dictionary.title")),
                       "version": cif.as_string(b.find_value("_dictionary.version"))}
    with open(os.path.join(HERE, "dictionary_titles.json"), "w") as f:
        json.dump(titles, f, indent=1, sort_keys=True)
        f.write("\n")

    t = collect(mm.sole_block(), implicit_items(ddl))
    parents, children = {}, {}
    for row in t["item_linked"]:
        c, p = row.get("child_name"), row.get("parent_name")
        if c and p:
            parents.setdefault(c.lower(), []).append(p)
            children.setdefault(p.lower(), []).append(c)

    def walk(links, name):
        out, seen = [], {name.lower()}

        def go(n):
            for nxt in links.get(n.lower(), []):
                if nxt.lower() in seen:
                    continue
                seen.add(nxt.lower())
                out.append(nxt)
                go(nxt)
        go(name)
        return out

    def ancestors(name):
        if name == "datablock_id" or name.split(".", 1)[-1] == "datablock_id":
            return ["_datablock.id"]
        return walk(parents, name)

    def first_row(table, names):
        wanted = {n.lower() for n in names}
        for row in t[table]:
            if row.get("name") and row["name"].lower() in wanted:
                return row
        return None

    def record(name, family):
        rec = {"type": 1, "case": 1, "construct": -1, "code": "", "org": 0, "dim": 1, "index": 1, "num": 1}
        row = first_row("item_type", family)
        if row is not None:
            code = row.get("code")
            if code is not None:
                rec["code"] = code
                c = code.lower()
                rec["type"] = 2 if c in ("int", "integer") else 3 if c in ("real", "float", "double") else 1
                for i, lrow in enumerate(t["item_type_list"]):
                    if lrow.get("code") is not None and lrow["code"].lower() == c:
                        rec["construct"] = i
                        if lrow.get("primitive_code") is not None:
                            rec["case"] = 0 if lrow["primitive_code"].lower() == "uchar" else 1
                            break
        row = first_row("item_structure", family)
        if row is not None:
            if row.get("organization") is not None:
                rec["org"] = 1 if row["organization"].lower() == "columnwise" else 0
            code = row.get("code")
            if code is not None:
                for lrow in t["item_structure_list"]:
                    if lrow.get("code") is not None and lrow["code"].lower() == code.lower():
                        if lrow.get("dimension") is not None:
                            rec["dim"] = int(lrow["dimension"])
                        if lrow.get("index") is not None:
                            rec["index"] = int(lrow["index"])
                        rec["num"] = rec["dim"] ** rec["index"] if rec["index"] > 0 else 1
                        break
        return rec

    def own(rec, name):
        rec = dict(rec)
        row = first_row("item_default", [name])
        rec["default"] = row.get("value") if row is not None and row.get("value") is not None else None
        rec["aliases"] = [r["alias_name"] for r in t["item_aliases"]
                          if r.get("name") and r["name"].lower() == name.lower() and r.get("alias_name")]
        return rec

    records = {}
    for row in t["item"]:
        name = row.get("name")
        if name is None or name.lower() in records:
            continue
        rec = own(record(name, [name] + ancestors(name)), name)
        records[name.lower()] = (name.lower(), rec)
        for d in walk(children, name):
            if d.lower() not in records:
                records[d.lower()] = (d, own(rec, d))
    with open(os.path.join(HERE, "cif_mm_name_attributes.tsv"), "w") as f:
        for key in sorted(records):
            name, r = records[key]
            fields = [name, r["type"], r["case"], r["construct"], r["code"], r["org"], r["dim"], r["index"],
                      r["num"], r["default"] if r["default"] is not None else "-", "|".join(r["aliases"])]
            f.write("\t".join(str(x) for x in fields) + "\n")


if __name__ == "__main__":
    main()
