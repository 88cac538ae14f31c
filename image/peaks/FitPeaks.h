#pragma once
// Fitting one peak model (shapes 0 to 4: Gaussian, exponential, parabola,
// cone, cosine) to every peak of an image, each on the pixels of a spiral
// walk about its rounded position, with a table of the accepted fits.
//
// The walk takes the window's pixels in spiral order and stops at the 4th
// ridge pixel (an extremum of the opposite kind along a row or a column) or
// the window's spiral points: in the array form and in search mode it takes
// at least `pixels` pixels, in the list form with peaks at most that many
// (and, before a ridge may stop it, twelve per model parameter). A pixel is
// walked at most once per call. Pixels per peak above what the window's
// spiral lists are taken as that count. The Gaussian and exponential widths
// start, for each peak from its own walk, at the distance of the nearest
// walked pixel that has fallen to half the centre's height above the walk's
// background (5 when none has).
//
// Peaks are maxima unless the given container carries the minima flag of
// its list; without peaks (search mode) every local minimum of the image,
// in row order, whose centre lies below the mean of its 8 × 8 neighbourhood
// and that no earlier walk has passed over, is fitted.
//
// Table columns (x, y: the rounded start; half = size / 2; a1..a6 the fitted
// parameters of PeakModels.h; q = chi-square per walk pixel):
//   Gaussian, exponential (8): x, y, x + a1 - half, y + a2 - half, a5, |a3|, a4, q
//   parabola (8):              x, y, ..., -a4, a3·a5, a3·a6, q
//   cone (9):                  x, y, ..., a6, a3, a4, a5, q
//   cosine (9):                x, y, ..., a5, a3, a4, a6, q
// A fit is accepted when the engine succeeded, q is below chisqLimit, the
// centre moved less than 4 pixels (array form) or 5 pixels (list form) in x
// and in y and lies within the pixels the walk took, and (Gaussian,
// exponential) it is a peak of the image where its start is, standing out
// of the noise: an amplitude of the sign of the peaks fitted, above a tenth
// of the start's height over the walk's background, standing more than 4.5
// standard errors out of the noise (the amplitude over its error with the
// fitted centre and width held, at least the float spacing at the
// baseline): the image's own noise where there is no peak, its level about
// the start and its correlation at every lag, from the image's spectrum
// with a lattice's spots taken out. From a walk of at least two pixels per
// parameter (where peaks crowd a walk, the fit again on the walk's pixels
// that no refused start lies nearer to than its own, with the accepted
// peaks about it taken out, when that is accepted and its half maximum
// stays within half the distance to the nearest accepted peak); its centre
// no nearer to another start than to its own; the start within the fitted
// half maximum and its pixel at least half the
// amplitude above the fitted baseline; half the height reached within the
// walked pixels (the farthest from the fitted centre). A fit
// from a start between peaks or in the background is no fitted peak. A
// status line "Fitted Peak #%d (chisq=%.4f)" follows each accepted fit
// of given peaks, once every peak has been fitted; the list form logs the
// cause of each rejection, and both forms with peaks a line "%d of %d peaks
// were not fitted: ..." with the count of each reason.
//
// Refusals (message box, null, nothing changed): a size of 3 or less, 9 or
// fewer pixels per peak. Complex images are fitted on their real parts.
// Uses the shared fitting state of PeakModels.h: main thread only, one call
// at a time.

#include "image/peaks/PeakModels.h"

class TArray;
class TImage;
class TPeakArray;
class TPeakList;

// The peaks of the array (read only), or search mode when it is null.
TArray* FitPeaks(TImage* image, TPeakArray* peaks, float chisqLimit, short size, short pixels, short maxIter,
                 PeakShapeType shape);
// The peaks of *list, or search mode when *list is null. Unless refused, the
// list is deleted and *list set to a new list of the accepted peaks at their
// fitted positions (also when none was accepted): with given peaks copies of
// them (new peaks of value 0 for shapes other than Gaussian and exponential),
// in search mode new peaks whose value is column 4 and, for the Gaussian and
// the exponential, whose width is the fitted width.
TArray* FitPeaks(TImage* image, TPeakList** list, float chisqLimit, short size, short pixels, short maxIter,
                 PeakShapeType shape);
