#!/usr/bin/python3
"""Reads the files that tests/script/ScriptImageManagementTest.cpp makes the
script builtins write, with independent readers, and compares their pixels.

    check_saved_images.py checks.json

checks.json is a list of {"path", "reader", "width", "height", "values"
[, "dtype", "tolerance", "normalised"]}: reader "tiff" (tifffile), "mrc" (mrcfile) or
"raw" (numpy.fromfile with the numpy dtype given, e.g. ">i2"); values the
expected pixels row by row (pairs for complex raw data); normalised
compares both after mapping them onto 0 .. 1. Exit 0 when every
file matches, 1 with the differences on stderr, 77 without the readers.
"""
import json
import sys

try:
    import numpy as np
    import mrcfile
    import tifffile
except ImportError:
    sys.exit(77)

failures = []
for check in json.load(open(sys.argv[1])):
    path, reader = check['path'], check['reader']
    expected = np.array(check['values'], dtype=np.float64)
    tolerance = check.get('tolerance', 0.0)
    try:
        if reader == 'tiff':
            data = tifffile.imread(path).astype(np.float64)
        elif reader == 'mrc':
            with mrcfile.open(path, permissive=True) as m:
                data = np.array(m.data, dtype=np.float64)
        else:
            data = np.fromfile(path, dtype=np.dtype(check['dtype']))
            if np.iscomplexobj(data):
                data = np.stack([data.real, data.imag], axis=-1)
            data = data.astype(np.float64)
    except Exception as error:  # a file an independent reader refuses
        failures.append('%s: %s' % (path, error))
        continue
    data = data.reshape(-1)
    if check.get('normalised'):
        data = (data - data.min()) / max(data.max() - data.min(), 1e-30)
        expected = (expected - expected.min()) / max(expected.max() - expected.min(), 1e-30)
    if reader != 'raw' and data.size != check['width'] * check['height']:
        failures.append('%s: %d pixels, expected %d x %d' % (path, data.size, check['width'], check['height']))
        continue
    if data.size != expected.size or not np.allclose(data, expected, rtol=0, atol=tolerance):
        failures.append('%s: %s, expected %s' % (path, data[:8], expected[:8]))
if failures:
    sys.stderr.write('\n'.join(failures) + '\n')
    sys.exit(1)
