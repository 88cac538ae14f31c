#!/usr/bin/python3
"""Wrapped phases and their unwrapping by scikit-image, for PhaseUnwrappingTest.

Smooth phases of 48 x 36 pixels (a ramp, a quadratic, a sum of Gaussians and
a ramp with steps between neighbours; every neighbour difference below the
tolerance 0.4 of the unwrapping, which counts only jumps within that
tolerance of a full turn as wraps) are wrapped into [-pi, pi) and unwrapped with
skimage.restoration.unwrap_phase, an independent (quality-guided, path
following) algorithm. Its result equals the true phase up to one multiple
of 2 pi; so must the unwrapping of the code.

Writes phase_unwrapping_images.txt: blocks "name width height" followed by
the wrapped values, then the same for name + "_skimage".
"""
import numpy as np
from pathlib import Path
from skimage.restoration import unwrap_phase

w, h = 48, 36
y, x = np.mgrid[0:h, 0:w].astype(np.float64)
cases = {
    "ramp": 0.3 * x - 0.25 * y + 0.3,
    "quadratic": 0.003 * (x - 20) ** 2 + 0.004 * (y - 30) ** 2 - 0.002 * (x - 20) * (y - 30) - 5.0,
    "gaussians": 3.0 * np.exp(-((x - 20) ** 2 + (y - 15) ** 2) / 120.0)
    - 2.5 * np.exp(-((x - 36) ** 2 + (y - 26) ** 2) / 90.0)
    + 0.08 * x,
    "steps": 0.12 * x + 0.1 * y + 0.2 * (x >= 24) + 0.15 * (y >= 18),
}

out = []
for name, phase in cases.items():
    steps = max(np.abs(np.diff(phase, axis=0)).max(), np.abs(np.diff(phase, axis=1)).max())
    assert steps < 0.35, (name, steps)
    wrapped = (phase + np.pi) % (2 * np.pi) - np.pi
    wrapped = wrapped.astype(np.float32)
    unwrapped = unwrap_phase(wrapped.astype(np.float64))
    for label, values in ((name, wrapped), (name + "_skimage", unwrapped)):
        out.append(f"{label} {w} {h}")
        out.append(" ".join(f"{v:.9g}" for v in values.ravel()))

Path(__file__).with_name("phase_unwrapping_images.txt").write_text("\n".join(out) + "\n")
