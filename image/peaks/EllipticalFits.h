#pragma once
// Fitting every peak of a peak list with an elliptical Gaussian
// (fEllipticalGauss2) or, on a complex image, with the squared modulus of a
// complex value whose parts are two elliptical Gaussians about one centre
// (fEllipticalComplexGauss2).
//
// A peak's pixels are taken along gT2Spiral (radius r = half the window,
// the window being the peak size but at least 40), from the peak outwards:
// at least the pixels per peak (at most what the spiral lists), then on
// until the spiral ends or more than 3 ridge pixels were taken. The spiral
// stays installed after the call. Peaks within r of an edge are skipped.
// Whether the peaks (each part of a complex peak) are dark is decided once
// per call from the mean of the 8 × 8 pixels about the first peak fitted.
//
// Tables (x, y the rounded start; q the chi-square per walk pixel):
//   elliptical (10): x, y, x + a1, y + a2, a3, |a4|, |a5|, |a6|, a7, q
//   complex (15):    x, y, x + a1, y + a2, a3, |a4|, |a5|, |a6|, a7, a8,
//                    |a9|, |a10|, |a11|, a12, q
// A fit is accepted when the engine succeeded, a3 is not 0, the centre
// moved less than 8 pixels in x and in y and q is below the limit; the
// elliptical fit logs why it refused one. *list is deleted and replaced by
// copies of the accepted peaks at their fitted centres, each added at the
// front (so the last table row is peak 0).
// Shared fitting state: main thread only.

class TArray;
class TImage;
class TPeakList;

TArray* FitElipticalGaussianPeaks(TImage* image, TPeakList** list, float chisqLimit, short size, short pixels,
                                  short maxIter);
TArray* FitComplexElipticalGaussianPeaks(TImage* image, TPeakList** list, float chisqLimit, short size,
                                         short pixels, short maxIter);
void FitSingleEllipticalPeak(double* values, int n, double* chisq, double* a, short maxIter);
void FitSingleComplexPeak(double* values, int n, double* chisq, double* a, short maxIter);
