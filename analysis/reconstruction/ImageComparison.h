#pragma once

#include <cstdint>
// How closely one image matches another: the chi-square of a fit of the
// second onto the first, and the largest normalised cyclic cross-correlation
// of the two. The reconstructions compare propagated waves with the
// recorded amplitudes through them.

// The chi-square of a fit of one image onto another is the image matching
// measures' ComputeImageChiSquare (analysis/ImageMatching.h); below, the same
// fit on bare pixel arrays, for the reconstructions' cycles.
#include "analysis/ImageMatching.h"

class TImage;
struct TRect;

// The mean and the standard deviation (over n, not n − 1) of n pixels.
struct PixelMoments {
  double mean = 0.0, deviation = 0.0;
};
PixelMoments MomentsOf(const float* data, int64_t n);

// The chi-square (fit by ChiSquareFitOf) on two real width × height pixel arrays (row order).
float ComputeArrayChiSquare(const float* a, const float* b, int width, int height, const TRect* area);

// The maximum over all cyclic shifts r of Σ a(p)·b(p + r) / (‖a‖·‖b‖) over
// area (the same pixels of both; null: the whole images), without taking
// the means off: 1 for an image and a positively scaled cyclic shift of it.
// 0 after the correlation's message when the images or areas differ in size.
float ComputeCrossCorrelationCoefficient(TImage* a, TImage* b, TRect* area);
