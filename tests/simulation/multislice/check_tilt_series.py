#!/usr/bin/python3
"""Independent checks of the files of a tilt series.

  check_tilt_series.py mrc FILE EXPECTED MODE NX NY NZ XLEN YLEN ZLEN
      FILE is read with mrcfile; EXPECTED holds the series' stack images as
      float32 (complex64 for mode 4) values, NZ images of NY rows of NX. The
      mode, the sizes and the cell must match, the data must equal EXPECTED
      converted to the mode (integers truncated toward zero and clipped to
      the type), dmin, dmax and dmean must describe all sections, and the
      labels' CalibrationX and CalibrationY must be the voxel size.
  check_tilt_series.py raw EXPECTED DTYPE NX NY FILE...
      every FILE (one per image) must hold the EXPECTED image of its index as
      raw values of the numpy DTYPE.
Several checks may be given in one call, separated by "+".
Exit code 0 when everything matches; the reason is printed otherwise.
"""
import sys

import numpy as np


def fail(text):
    print(text)
    sys.exit(1)


def check_mrc(args):
    import mrcfile

    path, expected_path = args[0], args[1]
    mode, nx, ny, nz = (int(v) for v in args[2:6])
    xlen, ylen, zlen = (float(v) for v in args[6:9])
    with mrcfile.open(path, permissive=False) as mrc:
        header = mrc.header
        data = np.asarray(mrc.data)
        if int(header.mode) != mode:
            fail("mode %d, expected %d" % (header.mode, mode))
        if (int(header.nx), int(header.ny), int(header.nz)) != (nx, ny, nz):
            fail("size %s" % ((header.nx, header.ny, header.nz),))
        if (int(header.mx), int(header.my), int(header.mz)) != (nx, ny, nz):
            fail("sampling %s" % ((header.mx, header.my, header.mz),))
        cell = (float(header.cella.x), float(header.cella.y), float(header.cella.z))
        if not np.allclose(cell, (xlen, ylen, zlen), rtol=1e-5):
            fail("cell %s, expected %s" % (cell, (xlen, ylen, zlen)))
        labels = [bytes(l).decode("latin-1").strip("\0 ") for l in header.label[: int(header.nlabl)]]
        for axis in ("x", "y"):
            label = [l for l in labels if l.startswith("Calibration%s: " % axis.upper())]
            voxel = float(getattr(mrc.voxel_size, axis))
            if len(label) != 1 or abs(float(label[0].split(": ")[1]) - voxel) > 1e-6 * (1 + voxel):
                fail("voxel %s %g, labels %s" % (axis, voxel, labels))
        dtype = np.complex64 if mode == 4 else np.float32
        expected = np.fromfile(expected_path, dtype=dtype).reshape(nz, ny, nx)
        if mode in (0, 1, 6):
            info = np.iinfo({0: np.int8, 1: np.int16, 6: np.uint16}[mode])
            expected = np.clip(np.trunc(expected.astype(np.float64)), info.min, info.max)
        data = data.reshape(nz, ny, nx)
        if not np.allclose(data, expected, rtol=1e-6, atol=1e-6):
            fail("data differ by up to %g" % np.max(np.abs(data - expected)))
        values = np.abs(data) if mode == 4 else data.astype(np.float64)
        stats = (float(header.dmin), float(header.dmax), float(header.dmean))
        want = (values.min(), values.max(), values.mean())
        if not np.allclose(stats, want, rtol=1e-4, atol=1e-4):
            fail("statistics %s, expected %s" % (stats, want))


def check_raw(args):
    expected_path, dtype = args[0], np.dtype(args[1])
    nx, ny = int(args[2]), int(args[3])
    files = args[4:]
    stored = np.complex64 if dtype.kind == "c" else np.float32
    expected = np.fromfile(expected_path, dtype=stored).reshape(-1, ny, nx)
    if len(files) != expected.shape[0]:
        fail("%d files for %d images" % (len(files), expected.shape[0]))
    for i, name in enumerate(files):
        values = np.fromfile(name, dtype=dtype)
        if values.size != nx * ny:
            fail("%s holds %d values" % (name, values.size))
        if not np.allclose(values.reshape(ny, nx), expected[i], rtol=1e-6, atol=1e-6):
            fail("%s differs from image %d" % (name, i))


if __name__ == "__main__":
    job = []
    for word in sys.argv[1:] + ["+"]:
        if word != "+":
            job.append(word)
            continue
        if job:
            (check_mrc if job[0] == "mrc" else check_raw)(job[1:])
        job = []
