#!/usr/bin/python3
"""References of the template matching: skimage.feature.match_template of a
real image and template, and numpy's direct sums of the complex form.

Run in this folder with /usr/bin/python3. Writes little-endian float64 files:
  tm_image.f64 (70 x 83), tm_template.f64 (11 x 15), tm_skimage.f64 (60 x 69),
  tm_cimage.f64, tm_ctemplate.f64 (interleaved complex), tm_complex.f64.
"""
import numpy as np
from skimage.feature import match_template

rng = np.random.default_rng(17)
ny, nx = 70, 83
th, tw = 11, 15
yy, xx = np.mgrid[0:ny, 0:nx]
image = (np.sin(xx * 0.37) * np.cos(yy * 0.23) + 0.3 * rng.standard_normal((ny, nx)) + 50.0)
templ = image[20:20 + th, 31:31 + tw] + 0.2 * rng.standard_normal((th, tw))
# float32 as the images hold them.
image = image.astype(np.float32).astype(np.float64)
templ = templ.astype(np.float32).astype(np.float64)
ref = match_template(image, templ)  # (ny - th + 1, nx - tw + 1), window top-left at [r, c]
image.tofile("tm_image.f64")
templ.tofile("tm_template.f64")
ref.astype(np.float64).tofile("tm_skimage.f64")

# Complex: Re((I - w) conj(T - mT)) / sqrt(sum |I - w|^2 sum |T - mT|^2) over
# every whole window, with normalisation.
cy, cx = 40, 37
cth, ctw = 9, 8
cimage = (rng.standard_normal((cy, cx)) + 1j * rng.standard_normal((cy, cx))).astype(np.complex64).astype(np.complex128)
ctempl = cimage[12:12 + cth, 5:5 + ctw] * (0.8 - 0.3j) + 0.1 * rng.standard_normal((cth, ctw))
ctempl = ctempl.astype(np.complex64).astype(np.complex128)
t = ctempl - ctempl.mean()
st = np.sum(np.abs(t) ** 2)
out = np.zeros((cy - cth + 1, cx - ctw + 1))
for r in range(out.shape[0]):
    for c in range(out.shape[1]):
        win = cimage[r:r + cth, c:c + ctw]
        d = win - win.mean()
        out[r, c] = np.sum((d * np.conj(t)).real) / np.sqrt(np.sum(np.abs(d) ** 2) * st)
np.stack([cimage.real, cimage.imag], axis=-1).astype(np.float64).tofile("tm_cimage.f64")
np.stack([ctempl.real, ctempl.imag], axis=-1).astype(np.float64).tofile("tm_ctemplate.f64")
out.tofile("tm_complex.f64")
