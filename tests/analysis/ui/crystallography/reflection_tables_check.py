#!/usr/bin/env python3
"""Reads saved reflection tables back with pandas and recomputes their d*
with numpy from the reciprocal cell they were built on.

Arguments: one "path,kind,a*,b*,gamma*,rows" per table, kind "crystal"
(columns col/row, [h,k], d-star, d, Amplitude, Phase) or "pattern" (h, k,
u, Amp, Phase, Include, Use Phase). Exit 0 when every table matches, 1 on a
mismatch (printed), 77 when pandas is missing.
"""
import sys

try:
    import numpy as np
    import pandas as pd
except ImportError as missing:
    print(f"skipped: {missing}")
    sys.exit(77)

HEADERS = {
    "crystal": ["col/row", "[h,k]", "d-star", "d", "Amplitude", "Phase"],
    "pattern": ["h", "k", "u", "     Amp", "Phase", "Include", "Use Phase"],
}


def d_star(h, k, a, b, gamma):
    c = np.cos(np.radians(gamma))
    return np.sqrt(h * h * a * a + k * k * b * b + 2 * h * k * a * b * c)


def check(path, kind, a, b, gamma, rows):
    table = pd.read_csv(path, sep="\t", dtype=str, keep_default_na=False)
    errors = []
    if list(table.columns) != HEADERS[kind]:
        errors.append(f"{path}: header {list(table.columns)}")
    if len(table) != rows:
        errors.append(f"{path}: {len(table)} rows, expected {rows}")
    if kind == "crystal":
        hk = table["[h,k]"].str.strip("[]").str.split(",", expand=True).astype(int)
        h, k = hk[0].to_numpy(), hk[1].to_numpy()
        saved = table["d-star"].astype(float).to_numpy()
    else:
        h, k = table["h"].astype(int).to_numpy(), table["k"].astype(int).to_numpy()
        saved = table["u"].astype(float).to_numpy()
        if not (table["Phase"] == "  0").all() or not (table["Include"] == "  Yes").all() \
                or not (table["Use Phase"] == "   No").all():
            errors.append(f"{path}: flags or phases")
    expected = d_star(h, k, a, b, gamma)
    # The pattern table saves d* with two decimals.
    tolerance = 1e-3 if kind == "crystal" else 5e-3
    if len(saved) and np.max(np.abs(saved - expected)) > tolerance:
        errors.append(f"{path}: d* off by {np.max(np.abs(saved - expected))}")
    if len(saved) > 1 and np.any(np.diff(saved) < -1e-3):
        errors.append(f"{path}: not in order of d*")
    return errors


def main():
    errors = []
    for argument in sys.argv[1:]:
        path, kind, a, b, gamma, rows = argument.split(",")
        errors += check(path, kind, float(a), float(b), float(gamma), int(rows))
    for e in errors:
        print(e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
