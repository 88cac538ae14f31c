#pragma once
// The element of an array that is shown at a displayed pixel (x, y): the
// pixel itself in natural order, or for data in FFT order the centred
// element, the frequency (x − ⌊W/2⌋, y − ⌊H/2⌋) with negative indices taken
// from the far end. The cursor read-out of an image and the pixel
// amplitudes of the peak measurements both read through it.

#include <cstdint>

#include "core/numeric/TArray.h"

// The element (the value, or the real part followed by the imaginary part),
// or null outside the array.
inline const float* ShownArrayElement(const TArray* a, int x, int y, bool natural) {
  if (!a || x < 0 || y < 0 || x >= a->width || y >= a->height) return nullptr;
  if (natural) return a->data + (a->isComplex ? 2 : 1) * (int64_t(y) * a->width + x);
  return a->isComplex ? a->GetRealHK(x - a->width / 2, y - a->height / 2)
                      : a->GetDataHK(x - a->width / 2, y - a->height / 2);
}
