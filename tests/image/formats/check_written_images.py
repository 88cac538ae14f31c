#!/usr/bin/python3
"""Reads image files written by the system's writers with independent
libraries (tifffile, mrcfile) and prints what they find as JSON, one object
per file, for the C++ tests to compare with the pixels that were saved.

    check_written_images.py FILE...
"""
import json
import sys

import mrcfile
import numpy as np
import tifffile


def describe_tiff(path):
    with tifffile.TiffFile(path) as tif:
        page = tif.pages[0]
        data = page.asarray()
        tags = page.tags
        # Two float samples per pixel are the real and imaginary parts.
        if data.ndim == 3 and data.shape[2] == 2 and data.dtype == np.float32:
            data = data[..., 0] + 1j * data[..., 1]
        out = {
            "dtype": str(data.dtype),
            "shape": list(data.shape),
            "values": [float(v) for v in np.real(data).ravel()],
            "imag": [float(v) for v in np.imag(data).ravel()] if np.iscomplexobj(data) else [],
            "xres": list(tags["XResolution"].value),
            "yres": list(tags["YResolution"].value),
            "unit": int(tags["ResolutionUnit"].value),
            "pages": len(tif.pages),
        }
        if "ColorMap" in tags:
            out["colormap"] = np.asarray(tags["ColorMap"].value).tolist()
        return out


def describe_mrc(path):
    valid = mrcfile.validate(path, print_file=open("/dev/null", "w"))
    with mrcfile.open(path, permissive=True) as m:
        data = m.data.squeeze(axis=0) if m.data.ndim == 3 and m.data.shape[0] == 1 else m.data
        return {
            "valid": bool(valid),
            "dtype": str(data.dtype),
            "shape": list(data.shape),
            "values": [float(v) for v in np.real(data).ravel()],
            "imag": [float(v) for v in np.imag(data).ravel()] if np.iscomplexobj(data) else [],
            "mode": int(m.header.mode),
            "voxel": [float(m.voxel_size.x), float(m.voxel_size.y)],
        }


result = []
for path in sys.argv[1:]:
    result.append(describe_mrc(path) if path.lower().endswith(".mrc") else describe_tiff(path))
print(json.dumps(result))
