#pragma once
// Refinements of many peak positions at once, each returning a table of real
// floats with one row per peak (element (column j, row i) is value j of peak
// i), owned by the caller: donut fits, the maximum of a 9 × 9 neighbourhood,
// a parabola through the nearest neighbours of the 3 × 3 maximum, and the
// least-squares plane through 3-D points.
//
// The donut fits use the shared fitting state of PeakModels.h (main thread
// only). Complex images are read through their real parts.

#include "image/peaks/PeakModels.h"

class TArray;
class TImage;
class TPeakArray;
class TPeakList;
class Vector;
struct FPoint3D;

// Fits the donut (a downward bowl with a Gaussian dip at its centre, shape 5)
// to the spiral points of a window of size pixels around each peak whose
// window lies inside the image. A status line "Fitted Peak #%d (chisq=%.4f)"
// per fit; accepted when the centre moved less than 4 pixels in x and y and
// chi-square per pixel is below chisqLimit. Columns: x, y (rounded start),
// fitted x, fitted y, height a4, x curvature a3, y curvature a5, dip
// amplitude a6, dip width a7, chi-square per pixel. Null when no peak was
// accepted or the size is 9 or less ("Peak Size is too small").
TArray* FitDonutPeaks(TImage* image, TPeakArray* peaks, float chisqLimit, short size, short maxIter);
// The same over a peak list; unless the size is refused, *list is replaced
// by a new list of copies of the accepted peaks at their fitted positions
// (also when none was accepted).
TArray* FitDonutPeaks(TImage* image, TPeakList** list, float chisqLimit, short size, short maxIter);

// Moves each peak to the largest pixel of the 9 × 9 block around its
// rounded position (the first in row order on ties), leaving out the last
// row and column of the image; the value becomes that pixel's. Columns: old
// x, old y, new x, new y, new value. Null for an empty array.
TArray* FindPeak(TImage* image, TPeakArray* peaks);

// Moves each peak to the largest pixel of its 3 × 3 block, then by the
// vertex of the parabola through that pixel and its left and right (upper
// and lower) neighbours, and raises its value to the vertex's. Peaks on the
// image's edge rows and columns keep their places; an axis along which the
// three pixels are equal keeps its coordinate. Columns: x, y after the 3 × 3
// maximum, x, y and value after the parabola. Null for an empty array or
// list.
TArray* FitParabolaNearestNeighbor(TImage* image, TPeakArray* peaks);
TArray* FitParabolaNearestNeighbor(TImage* image, TPeakList* list);

// The plane z = a·x + b·y + d through the points in the least-squares
// sense: a new vector (a, b, d). Null for fewer than three points.
Vector* FitPlane(FPoint3D* points, int N);
