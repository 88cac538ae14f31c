#pragma once
// Fitting a one-dimensional peak model to every peak of a line profile (the
// first row of an image, as graph windows show it); only the x positions of
// the peaks are used.
//
// The pixels of a peak are taken in the walk A, A - 1, A + 1, A - 2, ...
// about its rounded position A, at least gPeakFitMinPixels of them, then on
// until the profile's half width or the second ridge pixel (a pixel not
// above its two neighbours, the profile taken as periodic and, above 100
// pixels, smoothed over 5 pixels for peaks 16 or more apart, 3 pixels for
// 10 to 15) or the profile's end. The fit reads the unsmoothed values.
//
// Models (PeakModels.h): Gaussian fgauss4, parabola fpara3, cone fcone3,
// cosine fcos4. The exponential and donut shapes have no profile model:
// nothing is fitted for them.
//
// Table columns (A the rounded start, h = size / 2, a1.. fitted, q the
// chi-square per walk pixel):
//   Gaussian (8):  A, 0, A + a1 - h, 0, a4, |a2|, a3, q
//   parabola (8):  A, 0, A + a1 - h, 0, -a3, a2, 0, q
//   cone (9):      A, 0, A + a1 - h, 0, a3, 1, 0, a2, q
//   cosine (9):    A, 0, A + a1 - h, 0, (a3 - a2) / 2, π / (2 a4), 0, -a3 - a2, q
// A fit is accepted when the engine succeeded, the fitted top differs from
// the centre value by at most half of it (not for the parabola; a centre
// value of 0 fails), the centre moved less than w (4; for the Gaussian
// |a2| / 2 truncated when that is 5 or more) and q is below the limit.
// "Fitted Peak #%d (chisq=%.4f)" goes to the status line after each fit.
//
// Shared fitting state of PeakModels.h: main thread only.

#include "image/peaks/PeakModels.h"

class TArray;
class TImage;
class TPeakArray;
class TPeakList;

// The list form. With two or more peaks the size is the smallest spacing of
// consecutive rounded positions (refused when 3 or less: "Peak Size is too
// small"); with fewer the size must exceed 3 and the pixels per peak 9
// ("Number pf pixels per Peak is too small"). Unless refused, *list is
// deleted and replaced by a list of copies of the accepted peaks moved in x
// only, each added at the front (so the last table row is peak 0). The table (caller owns) or null.
TArray* Fit1DPeaks(TImage* image, TPeakList** list, float chisqLimit, short size, short pixels, short maxIter,
                   PeakShapeType shape);
// The array form: size and pixels per peak always as given; the array is
// only read.
TArray* Fit1DPeaks(TImage* image, TPeakArray* peaks, float chisqLimit, short size, short pixels, short maxIter,
                   PeakShapeType shape);
// The fitting loop of one profile peak over its n walk values.
void FitSingle1DPeak(float* values, int n, double* chisq, double* a, short maxIter, PeakShapeType shape);
