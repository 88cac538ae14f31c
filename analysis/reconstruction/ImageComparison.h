#pragma once
// How closely one image matches another: the chi-square of a fit of the
// second onto the first, and the largest normalised cyclic cross-correlation
// of the two. The reconstructions compare propagated waves with the
// recorded amplitudes through them.

#include <cstdint>

class TImage;
struct TRect;

// How complex images are compared; 0 compares real images (real parts).
using ComplexFittingMethod = int32_t;

// With s = σ(a)/σ(b) over the whole images, the mean over the pixels of
// area (of a, in pixels, clipped to both images; null: all of a) of
// ((a − s·b − (mean a − s·mean b)) / (0.1·σ(a)))². A constant image gives
// the scale or the normaliser 1 instead of a division by zero. Smaller is
// better; −1 when an image has no pixels.
float ComputeImageChiSquare(TImage* a, TImage* b, TRect* area, ComplexFittingMethod method = 0);
// The fit behind that measure, from the mean and standard deviation of the
// two images: a is compared with scale·b + offset, in units of normaliser.
struct ChiSquareFit {
  double scale = 1.0, offset = 0.0, normaliser = 1.0;
};
ChiSquareFit ChiSquareFitOf(double meanA, double deviationA, double meanB, double deviationB);
// The same measure on two real width × height pixel arrays (row order).
float ComputeArrayChiSquare(const float* a, const float* b, int width, int height, const TRect* area);

// The maximum over all cyclic shifts r of Σ a(p)·b(p + r) / (‖a‖·‖b‖) over
// area (the same pixels of both; null: the whole images), without taking
// the means off: 1 for an image and a positively scaled cyclic shift of it.
// 0 after the correlation's message when the images or areas differ in size.
float ComputeCrossCorrelationCoefficient(TImage* a, TImage* b, TRect* area);
