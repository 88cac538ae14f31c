#!/usr/bin/python3
"""Reads exported simulation outputs back with mrcfile, tifffile and numpy and
compares them with the records of the simulation's result files, read here
independently (records of nx*ny float32 values, complex ones interleaved,
after an 80-byte header). Exported images hold their rows as the program
shows them, the cell's b axis upwards with the origin on the first row:
row r of a file is row (NY - r) mod NY of the record.

  check_exported_outputs.py mrc FILE.mrc RESULT.mout NX NY N amplitude|complex
      the MRC file validates, has N sections of NX x NY, and section k equals
      |record k| (or record k as complex64)
  check_exported_outputs.py tiff FILE.tif RESULT NX NY K real|complex
      the floating-point TIFF equals record K of the result file
  check_exported_outputs.py same FILE.tif OTHER.tif
      the two TIFF files hold the same values in the same order
  check_exported_outputs.py polar FILE.tif X Y real|phase
      in the floating-point TIFF (first row at the top) the real part or the
      phase at the fractional cell position (X, Y), y measured upwards from
      the bottom edge, is larger than at its mirror image (X, 1 - Y)
  check_exported_outputs.py tiff16 FILE.tif NX NY
      a 16-bit grey TIFF of NX x NY
  check_exported_outputs.py pattern FILE.txt RESULT.mout NX NY K amplitude|intensity
      every value of the text table (h, k, l, value, phase; pattern indices)
      equals |FFT(record K)|/(NX*NY) at its (h, k), squared for intensities,
      within 1e-4 relative (or half the last of the six decimals written)

Exits 0 when every check passes, 2 with the reason otherwise; 3 when a
module is missing.
"""
import sys

try:
    import numpy as np
    import mrcfile
    import tifffile
except ImportError as missing:
    print(missing)
    sys.exit(3)

HEADER = 80


def record(path, nx, ny, k, complex_values):
    count = nx * ny * (2 if complex_values else 1)
    data = np.fromfile(path, dtype="<f4", count=count, offset=HEADER + k * count * 4)
    if data.size != count:
        fail(f"record {k} of {path} is short")
    if complex_values:
        return (data[0::2] + 1j * data[1::2]).reshape(ny, nx).astype(np.complex64)
    return data.reshape(ny, nx)


def shown(values):
    """The record's rows in the order the program shows them."""
    return np.roll(values[::-1], 1, axis=0)


def fail(reason):
    print(reason)
    sys.exit(2)


def close(a, b, what, rtol=1e-5):
    scale = max(float(np.max(np.abs(b))), 1e-30)
    err = float(np.max(np.abs(a - b))) / scale
    if err > rtol:
        fail(f"{what}: relative difference {err:.3g}")


def main(argv):
    kind = argv[1]
    if kind == "mrc":
        path, result, nx, ny, n, form = argv[2], argv[3], int(argv[4]), int(argv[5]), int(argv[6]), argv[7]
        if not mrcfile.validate(path, print_file=sys.stdout):
            fail("mrcfile does not validate " + path)
        with mrcfile.open(path, permissive=False) as mrc:
            data = mrc.data
            if mrc.header.nz != n or mrc.header.mz != n:
                fail(f"nz {mrc.header.nz}, mz {mrc.header.mz}, expected {n}")
            if data.shape != (n, ny, nx):
                fail(f"shape {data.shape}")
            if mrc.header.machst.tobytes()[:2] != b"\x44\x44":
                fail("not little-endian")
            for k in range(n):
                ref = shown(record(result, nx, ny, k, True))
                close(data[k], np.abs(ref) if form == "amplitude" else ref, f"section {k}")
    elif kind == "tiff":
        path, result, nx, ny, k, form = argv[2], argv[3], int(argv[4]), int(argv[5]), int(argv[6]), argv[7]
        data = tifffile.imread(path)
        if data.shape != (ny, nx):
            fail(f"shape {data.shape}")
        ref = shown(record(result, nx, ny, k, form == "complex"))
        if form == "complex" and not np.iscomplexobj(data):
            fail("not complex")
        if form != "complex" and data.dtype != np.float32:
            fail(f"dtype {data.dtype}")
        close(data, ref, path)
    elif kind == "same":
        a, b = tifffile.imread(argv[2]), tifffile.imread(argv[3])
        if a.shape != b.shape or a.dtype != b.dtype:
            fail(f"{a.dtype} {a.shape} against {b.dtype} {b.shape}")
        close(a, b, argv[2] + " against " + argv[3])
    elif kind == "polar":
        path, x, y, part = argv[2], float(argv[3]), float(argv[4]), argv[5]
        data = tifffile.imread(path)
        if data.ndim == 3 and data.shape[2] == 2:
            # A complex image: two float samples, real and imaginary, per pixel.
            data = data[:, :, 0] + 1j * data[:, :, 1]
        if data.ndim != 2:
            fail(f"shape {data.shape} of {data.dtype}")
        values = np.angle(data) if part == "phase" else np.real(data)
        height, width = values.shape
        column = int(round(x * width)) % width
        at = values[int(round((1.0 - y) * height)) % height, column]
        mirrored = values[int(round(y * height)) % height, column]
        if not at > mirrored:
            fail(f"{part} {at} at ({x}, {y}) is not above {mirrored} at its mirror ({x}, {1.0 - y})")
    elif kind == "tiff16":
        path, nx, ny = argv[2], int(argv[3]), int(argv[4])
        data = tifffile.imread(path)
        if data.dtype != np.uint16 or data.shape != (ny, nx):
            fail(f"{data.dtype} {data.shape}")
    elif kind == "pattern":
        path, result, nx, ny, k, form = argv[2], argv[3], int(argv[4]), int(argv[5]), int(argv[6]), argv[7]
        spectrum = np.fft.fft2(record(result, nx, ny, k, True).astype(np.complex128)) / (nx * ny)
        rows = 0
        with open(path) as text:
            for line in text:
                fields = line.split("\t")
                try:
                    h, kk, value = int(fields[0]), int(fields[1]), float(fields[3])
                except (ValueError, IndexError):
                    continue
                expected = abs(spectrum[kk % ny, h % nx])
                if form == "intensity":
                    expected = expected ** 2
                if abs(value - expected) > max(1e-4 * abs(expected), 5.1e-7):
                    fail(f"({h}, {kk}): {value} against {expected}")
                rows += 1
        if rows == 0:
            fail("no reflections in " + path)
    else:
        fail("unknown check " + kind)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
