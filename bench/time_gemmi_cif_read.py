#!/usr/bin/python3
"""Times gemmi's cif.read_file on the files of make_cif_bench_files.py (the
best of five reads of each), to compare with bench_cif_read. As there,
freeing the document is not timed.

    /usr/bin/python3 bench/time_gemmi_cif_read.py /tmp/cif-bench
"""

import os
import sys
import time

from gemmi import cif


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: time_gemmi_cif_read.py FOLDER")
    for rows in (235000, 470000):
        path = os.path.join(sys.argv[1], "atom_site_%d.cif" % rows)
        best = None
        for _ in range(5):
            start = time.perf_counter()
            doc = cif.read_file(path)
            elapsed = time.perf_counter() - start
            assert len(doc[0].find_values("_atom_site.id")) == rows
            del doc
            best = elapsed if best is None else min(best, elapsed)
        print("%s: %.1f ms" % (os.path.basename(path), best * 1e3))
    # The shipped dictionaries (Debian's libcifpp-data), read the same way.
    best = None
    for _ in range(5):
        start = time.perf_counter()
        docs = [cif.read_file(os.path.join("/usr/share/libcifpp", name)) for name in ("mmcif_ddl.dic",
                                                                                      "mmcif_pdbx.dic")]
        elapsed = time.perf_counter() - start
        del docs
        best = elapsed if best is None else min(best, elapsed)
    print("dictionaries (mmcif_ddl.dic, mmcif_pdbx.dic): %.1f ms" % (best * 1e3))


if __name__ == "__main__":
    main()
