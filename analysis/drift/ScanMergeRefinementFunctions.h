#pragma once
// The numerics of the scan-line refinement: the length-keeping 1-D
// convolution and its use along the line index of origin tracks, the edge
// normalisation that makes it an unbiased Gaussian mean, straight-line fits
// of the tracks against the line index, soft density masks, the two
// statistics that score an iteration, medians, and the growth of a set of
// lines on a boolean vector.
//
// Origin tracks are 2 × L × N arrays (the layout of scanOrigins): (0, j, k)
// is the x and (1, j, k) the y of line j of image k.

#include <vector>

#include "analysis/drift/NArray.h"

struct NSMergeStruct;

// The centred n values of the full convolution of x with k (m ≥ 1 values).
NArray1D<double> conv1(const NArray1D<double>& x, const NArray1D<double>& k);
// conv1 along the second index for every first and third index.
NArray3D<double> convn1D(const NArray3D<double>& a, const NArray1D<double>& k, const char* mode);
// out = 1 / (ones of scanOrigins' extents convolved with k along the lines);
// exact zeros stay 0.
void computeKDEnorm(const NSMergeStruct& merge, const NArray1D<double>& k, NArray3D<double>& out);
// Every track convolved with k and multiplied by the normalisation w.
void convolveScanOr(NArray3D<double>& origins, const NArray1D<double>& k, const NArray3D<double>& w);
// (intercept, slope) of y against row 1 of the 2 × n design matrix. Throws
// std::logic_error "Cannot fit a vertical line using this method." for
// fewer than two observations or abscissae all within 1e-7 of the first, and
// "Singular matrix encountered in solveLinearFit." for a zero determinant.
NArray1D<double> solveLinearFit(const NArray2D<double>& x, const NArray1D<double>& y);
// out(q, j, k) = the fitted line of track q of image k at X(1, j); a track
// that cannot be fitted gets zeros.
void computeLinearFit(NArray3D<double>& out, const NArray3D<double>& origins, const NArray2D<double>& x);
// sin²(π/2 · min(1, d/s)), d the distance to the nearest element below t.
NArray2D<double> computeDensityMask(const NArray2D<double>& d, double t, double s);
// I·M + (1 − M)·f; throws std::invalid_argument "Image and densityMask
// dimensions must match." when the extents differ.
NArray2D<double> applyDensityMask(const NArray2D<double>& image, const NArray2D<double>& mask, double fill);
// Mean absolute deviation of every pixel from the mean image.
NArray2D<double> calculateImageDifference(const NArray3D<double>& stack);
// The mean of e over the pixels whose density exceeds t in every image,
// over the mean of all values of the scans.
double calculateMeanAbsoluteDifference(const NArray3D<double>& density, const NArray2D<double>& e,
                                       const NArray3D<double>& scans, double t);
NArray2D<bool> minOverImageDimension(const NArray3D<double>& density, double t);
double meanMasked(const NArray2D<double>& e, const NArray2D<bool>& mask);
// Median of all values (moduli of a complex array).
double computeMedian(const NArray3D<double>& a);
// Median of v; 0 when empty.
double median(const std::vector<double>& v);
std::vector<int32_t> extractIndices(const std::vector<bool>& b);
// Element j true when b[j − 1], b[j] or b[j + 1] is.
std::vector<bool> bwmorphDilate(const std::vector<bool>& b);
