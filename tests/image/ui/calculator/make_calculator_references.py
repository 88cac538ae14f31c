#!/usr/bin/python3
"""Writes calculator_references.txt: numpy's results for the calculator's
image operations on two small fixed images, in single precision as the
program computes them.

Each line: name width height complex(0/1) values... (complex values as
real, imaginary pairs). Run: /usr/bin/python3 make_calculator_references.py
"""
import os
import numpy as np

a = np.array([[1.5, 2.0, 3.25, 4.0, 0.5],
              [6.0, 7.5, 8.0, 9.0, 10.0],
              [0.25, 12.0, 13.0, 14.5, 15.0],
              [16.0, 0.75, 18.0, 19.0, 20.0]], dtype=np.float32)
b = np.array([[2.0, 1.0, 0.5, 3.0, 4.0],
              [1.25, 2.5, 6.0, 1.0, 2.0],
              [3.0, 0.5, 1.5, 2.0, 5.0],
              [1.0, 4.0, 2.0, 0.25, 3.5]], dtype=np.float32)

results = {
    "a": a,
    "b": b,
    "a_plus_b": a + b,
    "a_minus_b": a - b,
    "a_times_3.5": a * np.float32(3.5),
    "sqrt_a": np.sqrt(a),
    "log_a": np.log(a),
    "fft_a": np.fft.fft2(a.astype(np.float64)),
}

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "calculator_references.txt"), "w") as out:
    for name, values in results.items():
        h, w = values.shape
        is_complex = np.iscomplexobj(values)
        flat = []
        for v in values.ravel():
            flat += [v.real, v.imag] if is_complex else [v]
        out.write("%s %d %d %d %s\n" % (name, w, h, int(is_complex), " ".join("%.9g" % x for x in flat)))
