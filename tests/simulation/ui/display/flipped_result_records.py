"""Writes the records of a simulation result file as a person sees them in
the structure display window, read independently of the program: each
record of nx by ny values behind the 80-byte header, shown with the cell's
b axis upwards and its origin on row 0 (row r holds the record's row
(ny - r) mod ny), in file order (thickness-major for images), as little-endian float32 (complex
records interleaved real, imaginary) into the output file.
Usage: flipped_result_records.py result-file output-file
Exit 77 when numpy is missing (the test skips)."""
import struct
import sys

try:
    import numpy as np
except ImportError:
    sys.exit(77)

path, output = sys.argv[1], sys.argv[2]
with open(path, "rb") as f:
    header = f.read(80)
nx, ny = struct.unpack_from("<2h", header, 18)
complex_flag = header[24]
dtype = np.complex64 if complex_flag else np.float32
data = np.fromfile(path, dtype=dtype, offset=80)
records = data.size // (nx * ny)
data = data[: records * nx * ny].reshape(records, ny, nx)
rows = (ny - np.arange(ny)) % ny
flipped = np.ascontiguousarray(data[:, rows, :])
flipped.view(np.float32).astype("<f4").tofile(output)
