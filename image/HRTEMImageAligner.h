#pragma once
// The alignment of a series of high-resolution images of one area to the
// first image of the series, on plain matrices (rows of numbers, the outer
// index the row y): for every further image a sub-pixel translation against
// the first is estimated, the image shifted by it, and the aligned series
// averaged. Estimators: phase correlation ("phase"), minimisation of the
// negative correlation coefficient over the shift by a quasi-Newton (BFGS)
// search ("mle"), and the search started from phase correlation ("hybrid").
// The images used for the estimate can first be smoothed (a Gaussian blur,
// or an edge-preserving blend of image and blur); the shifted output is made
// from the unsmoothed image.
//
// A shift s = (row, column) moves a matrix as out(i, j) = in(i - s.first,
// j - s.second), bilinear; positions beyond the border read the nearest edge
// pixel, so a zero shift gives the image itself. Every estimator returns the
// shift that brings the moving image onto the reference.
//
// Matrices of unequal sizes, without rows or columns, or with rows of unequal
// length are refused by std::invalid_argument with a message. The 2-D
// transforms are FFTW's in double precision with the calling thread's plan of
// the size. The synthetic series generator makes test data for it. Any thread.

#include <complex>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class TImage;
class TImageStack;

using AlignerMatrix = std::vector<std::vector<double>>;
using AlignerIntMatrix = std::vector<std::vector<int32_t>>;
using AlignerComplexMatrix = std::vector<std::vector<std::complex<double>>>;
// (row displacement, column displacement) in pixels.
using AlignerShift = std::pair<double, double>;

struct AlignmentResult {
  AlignerMatrix alignedImage;
  AlignerShift shift;
  std::string methodName; // "phase", "mle" or "hybrid"
};

struct AlignAndAverageResult {
  std::vector<AlignerMatrix> alignedImages; // in input order
  std::vector<AlignerShift> shifts;         // the first is (0, 0)
  AlignerMatrix averagedImage;
};

class HRTEMImageAligner {
public:
  // 1 Gaussian blur (sigma 1), 2 edge-preserving blend, other: none.
  int32_t preprocessing = 2;
  // 0 phase correlation, 1 correlation search from a zero shift, other: hybrid.
  int32_t method = 2;

  // Converted to double with 1e-10 added, then smoothed as set.
  AlignerMatrix preprocess(const AlignerIntMatrix& m) const;
  AlignerMatrix preprocess(const AlignerMatrix& m) const;
  // The kernel is 2 ceil(3 sigma) + 1 wide (3 at least), no wider than the
  // smaller side less one, made odd; terms beyond the border are dropped.
  AlignerMatrix gaussianBlur(const AlignerMatrix& m, double sigma) const;
  // The blur, kept where the 3 x 3 neighbourhood is flat and replaced by
  // the pixel itself where it varies strongly (weight exp(-S / 1.8), S the
  // sum of squared differences to the eight neighbours); borders blurred.
  AlignerMatrix waveletDenoise(const AlignerMatrix& m) const;
  AlignerComplexMatrix fft2D(const AlignerMatrix& m) const;
  // The real part of the backward transform, divided by R W.
  AlignerMatrix ifft2D(const AlignerComplexMatrix& f) const;
  // The phase-correlation surface of a against b: Q = A conj(B), Q / (|Q| + 1e-10).
  AlignerMatrix correlation2D(const AlignerMatrix& a, const AlignerMatrix& b) const;
  // The surface's maximum (ties: the first in row-major order), wrapped to
  // -R/2 < dy <= R/2 (row R/2 counts as +R/2), refined by a parabola through
  // its neighbours when it lies inside the surface.
  AlignerShift phaseCorrelationAlignment(const AlignerMatrix& reference, const AlignerMatrix& moving) const;
  AlignerMatrix shiftImage(const AlignerMatrix& m, const AlignerShift& s) const;
  // The integer form truncates every value toward zero.
  AlignerIntMatrix shiftImage(const AlignerIntMatrix& m, const AlignerShift& s) const;
  // -(Pearson coefficient) over the pixels positive in both the reference and
  // the shifted moving image; 0 with fewer than 10 such pixels or no spread.
  double negativeCorrelation(const AlignerShift& s, const AlignerMatrix& reference, const AlignerMatrix& moving) const;
  // Quasi-Newton minimisation from the start: forward-difference gradients
  // (step 1e-6), halving line search with trial components clamped to
  // +-bound, BFGS update of the inverse Hessian, at most 100 iterations.
  AlignerShift bfgsOptimize(const std::function<double(const AlignerShift&)>& cost, AlignerShift start,
                            double bound) const;
  AlignerShift mleAlignment(const AlignerMatrix& reference, const AlignerMatrix& moving, AlignerShift start) const;
  AlignerShift hybridAlignment(const AlignerMatrix& reference, const AlignerMatrix& moving) const;
  AlignmentResult align(const AlignerIntMatrix& reference, const AlignerIntMatrix& moving) const;
  AlignmentResult align(const AlignerMatrix& reference, const AlignerMatrix& moving) const;
  AlignAndAverageResult alignAndAverage(const std::vector<AlignerIntMatrix>& images) const;
  AlignAndAverageResult alignAndAverage(const std::vector<AlignerMatrix>& images) const;

private:
  AlignerShift estimate(const AlignerMatrix& p, const AlignerMatrix& q) const;
  std::string methodName() const;
};

// The real parts of the image's pixels (+ 1e-10).
AlignerMatrix makeMatrix2D(TImage* image);
// The real parts of every image of the stack, in stack order (no offset).
std::vector<AlignerMatrix> makeMatrix3D(TImageStack* stack);
// The stack's images aligned (edge-preserving blend, hybrid estimator) as a
// new stack of float images held in memory, not shown, owned by the caller;
// the input is not changed. Null for a stack without images.
TImageStack* alignImageStack(TImageStack* stack);

// Synthetic test series: a square pattern sin(t_j) sin(t_i) + sin(1.5 t_j)
// sin(1.5 t_i), t_k = k 2 pi / (N / 16), scaled to mean counts 0 .. 10,
// recorded with Poisson noise once in place and once shifted (the aligner's
// shift), with 5 % dead pixels in each. The double argument has no effect.
// Draws come from the calling thread's engine (Random::engine()). Sizes
// below 2 are refused by std::invalid_argument.
class HRTEMDataGenerator {
public:
  static std::pair<AlignerIntMatrix, AlignerIntMatrix> generateSyntheticHRTEMData(int size, double unused,
                                                                                  const AlignerShift& shift);
  static std::pair<AlignerMatrix, AlignerMatrix> generateSyntheticRealHRTEMData(int size, double unused,
                                                                              const AlignerShift& shift);
  // The noiseless mean counts of the pattern (N x N, 0 .. 10).
  static AlignerMatrix meanCounts(int size);
};

// The stack of count shifted noisy images (each its own shift, components in
// [-7, 7)), named "generated-noisy-shifted-images"; returned for the caller
// to show or keep (null for a count below 1). Sizes below 2 and negative
// counts are refused by std::invalid_argument.
TImageStack* makeSyntheticImageStack(int count, int size);
// The same, shown (TImage::Display of the stack); a stack no window took is
// deleted.
void generateSynhteticImageStack(int count, int size);
