#!/usr/bin/python3
"""Prints "format width height" of a picture file as python3-pil reads it,
for the tests of the 3-D windows' Save Window. Exit 77 without PIL."""
import sys

try:
    from PIL import Image
except ImportError:
    sys.exit(77)

with Image.open(sys.argv[1]) as picture:
    picture.load()
    print(picture.format, picture.size[0], picture.size[1])
