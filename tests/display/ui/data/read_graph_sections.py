#!/usr/bin/python3
"""Reads a graph data text file as another program would: one section per
graph, each a header line "X<tab>Y" followed by tab-separated x and y
numbers. Prints every section as 'n x0 y0 x1 y1 ...' on one line."""
import io
import sys

import numpy as np


def sections(text):
    blocks, current = [], None
    for line in text.split("\n"):
        if line == "X\tY":
            current = []
            blocks.append(current)
        elif line.strip() and current is not None:
            current.append(line)
    return [np.loadtxt(io.StringIO("\n".join(b)), delimiter="\t", ndmin=2) for b in blocks]


if __name__ == "__main__":
    with open(sys.argv[1], encoding="ascii") as f:
        for block in sections(f.read()):
            print(len(block), " ".join(repr(float(v)) for v in block.reshape(-1)))
