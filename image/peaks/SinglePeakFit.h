#pragma once
// Fitting one peak: the fitting loop over a sequence of pixel values, and the
// sub-pixel refinement of one peak of an image.
//
// Both use the shared fitting state of PeakModels.h and must not overlap
// with any other peak fit (main thread only).

#include <string>

#include "image/peaks/PeakModels.h"

class TImage;
class TPeak;

// Fits the model of the shape (gPeakModels2D, gNumFitParameters parameters
// a[1..n]) to data[0..N-1], data point k being pixel k of gSpiral. Every
// point has the same standard deviation, the mean absolute difference of
// successive values. The engine is called until two accepted steps have
// each lowered chi-square by less than 0.1 (rejected steps, which only raise
// λ, do not count) or maxIter calls were made; then the covariance call ends
// the fit. *chisq is the chi-square of
// the fitted a, in units of that deviation squared. NR_ERROR set on return
// means the fit failed (and a is the last accepted point); data of fewer
// than n + 1 points set it without a fit. A shape outside 0..5, or maxIter
// ≤ 0, makes no engine call: chisq 0 and a unchanged.
void FitSinglePeak(float* data, int N, double* chisq, double* a, short maxIter, PeakShapeType shape);

// Refines the peak at the rounded position of *peak in a window of size
// pixels around it: pixels are taken along the spiral, at least minPixels
// and then on until the 4th valley pixel (a pixel not above both its
// horizontal or both its vertical neighbours) or the spiral points of the
// window, and fitted with shape 0..4. Accepted when the centre moved less
// than 4 pixels in x and in y and chi-square per pixel is below chisqLimit:
// the peak then gets the fitted position, height (peak value), first fit
// value (background) and chi-square per pixel (quality), and the result is
// true. Pixels per peak above what the window's spiral lists are taken as
// that count. Refusals: a size of 3 or less, 9 or fewer pixels per peak, or
// a spiral listing fewer pixels than the model's parameters + 1 (message
// box); a centre pixel below the mean of its 8 × 8 neighbourhood
// (message box "Badly Formed Peak..."); a window that does not fit inside
// the image (silent). A rejected fit writes its cause to the log. A complex
// image is fitted on its real part. Other shapes are never fitted.
bool FitPeak(TPeak* peak, TImage* image, float chisqLimit, short size, short minPixels, short maxIter,
             PeakShapeType shape);

// FitPeak's Gaussian fitted to the pixels of whole rings about the rounded
// position of *peak (the pixels at one distance from it, the nearest ring
// first): at least minPixels, then on to the ring of the 4th valley pixel
// or the disc of the radius. The pixels taken lie the same way about the
// peak after the image is mirrored or transposed, so the fit mirrors or
// transposes with it. Accepted and written as FitPeak's; a refused fit
// leaves its cause in `refusal` (FitPeak's not-fitted line without its line
// end, or that the centre left the disc) and logs nothing: the caller says
// what it takes instead. False, with an empty `refusal`, when the disc does
// not lie inside the array. A complex array is fitted on its real part.
bool FitPeakInRings(TPeak* peak, const TArray& pixels, float chisqLimit, int radius, int minPixels,
                    short maxIter, std::string& refusal);

// ---- helpers shared by the peak fits ----

// The number of spiral points of a window: three quarters of the inscribed
// disc, to the nearest integer.
int PeakFitSpiralPoints(int size);
// The value of pixel (x, y) of the image's array (the real part when it is
// complex); the position must lie inside.
float PeakFitPixel(const TArray& array, int x, int y);
// The mean of the pixels with columns x0..x1-1 and rows y0..y1-1, clipped to
// the array; 0 when nothing is left.
double PeakFitBoxMean(const TArray& array, int x0, int y0, int x1, int y1);
