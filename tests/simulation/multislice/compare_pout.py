"""Compares potential result files (.pout) independently of the program: each
file's 80-byte header is read by struct, its complex64 records by numpy, and
files are compared in groups (arguments separated by "--"), one line per file:
  <group> <file name> <records> <largest |difference| / largest |value| of
  the group's first file>   ("-" for the first file itself)
Exit 77 when
numpy is missing (the test skips), 1 when a file's size does not fit its
header."""
import os
import struct
import sys

try:
    import numpy as np
except ImportError:
    sys.exit(77)


def read(path):
    with open(path, "rb") as f:
        header = f.read(80)
    magic, u, v, w, nx, ny, count, complex_flag = struct.unpack("<12s3h3hB", header[:25])
    if magic.rstrip(b"\0") != b"QUORIXSIM-1" or not complex_flag:
        sys.exit(1)
    size = os.path.getsize(path) - 80
    if size % (nx * ny * 8):
        sys.exit(1)
    return np.fromfile(path, dtype=np.complex64, offset=80).reshape(-1, ny, nx).astype(np.complex128)


groups = [[]]
for argument in sys.argv[1:]:
    if argument == "--":
        groups.append([])
    else:
        groups[-1].append(argument)
for g, paths in enumerate(groups):
    reference = read(paths[0])
    print(g, os.path.basename(paths[0]), len(reference), "-")
    scale = np.abs(reference).max()
    for path in paths[1:]:
        other = read(path)
        difference = np.abs(other - reference).max() / scale if other.shape == reference.shape else float("inf")
        print(g, os.path.basename(path), len(other), "%.3e" % difference)
