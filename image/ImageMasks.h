#pragma once
// The apodisation windows of TImage::Mask, applied before Fourier transforms.

#include <cstdint>

enum ImageMaskType : int32_t {
  kCosineMask = 0,   // sin² window positive on the outermost pixels, about the minimum
  kHanningMask = 1,  // Hann window, zero on the first row and column, about the minimum
  kCircularMask = 2  // disc with a cosine edge
};
