#!/usr/bin/env python3
"""Checks what libquorin_cif.so exports against the flat function interface.

    check_interface_symbols.py LIBRARY HEADER

Every function the header declares with C linkage must be a defined dynamic
symbol under its plain name; the functions it declares after the extern "C"
block keep C++ linkage and are exported under their mangled names only.
Besides those, only the range-error hook may be exported (and symbols of
the toolchain, which begin with "__" or "_init"/"_fini").
"""

import re
import subprocess
import sys


def declared(header):
    text = open(header, encoding="utf-8").read()
    # Comments out, then the two parts: inside extern "C" and after it.
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    start = text.index('extern "C" {')
    end = text.index("#ifdef __cplusplus\n}")
    names = lambda part: set(re.findall(r"\b(cif\w+)\s*\(", part))
    return names(text[start:end]), names(text[end:])


def exported(library, demangle):
    args = ["nm", "-D", "--defined-only"] + (["-C"] if demangle else []) + [library]
    lines = subprocess.run(args, check=True, capture_output=True, text=True).stdout.splitlines()
    return [line.split(None, 2)[2] for line in lines if len(line.split(None, 2)) == 3]


def main():
    library, header = sys.argv[1], sys.argv[2]
    plain, overloaded = declared(header)
    symbols = set(exported(library, False))
    demangled = set(exported(library, True))
    faults = []
    if len(plain) < 130:
        faults.append(f"only {len(plain)} functions found in {header}")
    faults += [f"{name} is not exported under its plain name" for name in sorted(plain - symbols)]
    for name in sorted(overloaded):
        if name in symbols:
            faults.append(f"{name} is exported with C linkage")
        if not any(s.startswith(name + "(") for s in demangled):
            faults.append(f"{name} is not exported with C++ linkage")
    allowed = plain | {"HandleRangeError"}
    for symbol in sorted(demangled):
        base = symbol.split("(")[0]
        if base in allowed or base in overloaded or base == "DefaultRangeErrorHandler":
            continue
        if symbol.startswith("__") or symbol in ("_init", "_fini") or symbol.startswith("_edata") or symbol in ("_end",):
            continue
        faults.append(f"{symbol} is exported but not part of the interface")
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"interface symbols: ok ({len(plain)} plain, {len(overloaded)} with C++ linkage)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
