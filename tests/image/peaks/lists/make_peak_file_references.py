#!/usr/bin/env python3
"""Reference files of the peak-file tests, written with numpy.

peaks_numpy.txt: a heading line and 12 peaks (x, y, value) written by
  numpy.savetxt with tabs, which the program's reader must read as 12 peaks.
peaks_frame.smp: the raw binary peak file of the same peaks in a 300 x 250
  image without selection: float32 little endian blocks x - W/2, H/2 - y,
  value (numpy.tofile).
Checked on the way: numpy.loadtxt(skiprows=1) of peaks_program.txt (the
program's text form of these peaks, kept here as the program writes it)
gives the peaks back.

Run from this folder: python3 make_peak_file_references.py
"""
import numpy as np

peaks = np.array([[10.5 + 20 * i, 30.25 + 15 * (i % 4), 100.0 + i] for i in range(12)], dtype=np.float64)
np.savetxt("peaks_numpy.txt", peaks, fmt="%.6f", delimiter="\t", header="X\tY\tIntensity", comments="")
W, H = 300, 250
blocks = np.concatenate([peaks[:, 0] - W * 0.5, H * 0.5 - peaks[:, 1], peaks[:, 2]]).astype("<f4")
blocks.tofile("peaks_frame.smp")
with open("peaks_program.txt", "w", newline="\n") as f:
    f.write("X\tY\tIntensity\n")
    for x, y, v in peaks.astype(np.float32):
        f.write("%f\t%f\t%f\n" % (x, y, v))
back = np.loadtxt("peaks_program.txt", skiprows=1)
assert np.allclose(back, peaks, atol=1e-5)
assert np.fromfile("peaks_frame.smp", "<f4").reshape(3, 12).shape == (3, 12)
