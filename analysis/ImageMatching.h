#pragma once
// How well two images match: correlation coefficients in real and Fourier
// space (the latter with an estimate of the shift), chi-square with or
// without a per-pixel standard-deviation image, root-mean-square and
// fractional mean absolute differences, cross and relative entropy, and the
// residual (difference) image. The first image is the reference (the
// experimental image where there is one), the second the model.
//
// Areas are fractions (top, left, bottom, right) of the first image; a null
// area or exactly (0, 0, 1, 1) is the whole image. The truncating mapping
// takes rows trunc(top·H) up to trunc(bottom·H) and columns likewise; the
// rounding mapping takes the pixel rectangle inear(W·left), inear(H·top),
// inear(W·right), inear(H·bottom). Differences and products are formed in
// single precision, sums in double precision.
//
// Images of different sizes, a standard-deviation image of another size, or
// a real image against a complex one are never read: the single measures
// return NaN and CompareImageWithImage returns null after a message naming
// both sizes. Only RealSpaceXCoeffCompare looks for the best placement of a
// smaller second image.
//
// GUI thread only; the measures keep nothing between calls beyond the
// statistics they store in the images (and the zero-mean pixels of the
// whole-image correlation).

#include "core/numeric/Rectangles.h"

#include <functional>
#include <memory>

class TImage;

enum ComparisonMethod : int {
  XcfRealSpace = 0,
  XcfReciprocalSpace = 1,
  ChiSquare = 2,
  RMS = 3,
  DifferenceImage = 4,
  FMAD = 5,
};

// How two complex images are compared: real with real and imaginary with
// imaginary parts, or moduli with moduli and phases with phases.
enum ComplexFittingMethod : int { RealImaginary = 0, AmplitudePhase = 1 };

// Which part of an exit wave is compared.
enum class ExitWaveMode : int { Amplitude = 0, Phase = 1, ComplexExitWave = 2 };

// Correlation coefficient over the area, in [-1, 1]. The whole-image form
// leaves both images zero-mean; the area form stores the area means in both
// images and leaves the pixels alone. Complex pairs are split by the method
// and the two coefficients averaged.
float RealSpaceXCoeffCompareFromArea(TImage* first, TImage* second, FRect* area, ComplexFittingMethod method);

// Correlation of two Fourier-transformed images (mean removed before the
// forward transform, zero frequency at element 0). With gCalculateExactFTXCF
// the ordinary coefficient at zero shift; otherwise from the moduli only,
// and with gEstimateImageShift also the shift of the first image against the
// second in whole pixels, written to the references (entry values reduced
// modulo the size on an axis where nothing is found).
float FourierSpaceXCoeffCompare(TImage* first, TImage* second, int& shiftX, int& shiftY);

// The fit behind the chi-square, from the mean and standard deviation of the
// two images: a is compared with scale·b + offset, in units of normaliser; a
// constant image takes the scale or the normaliser 1.
struct ChiSquareFit {
  double scale = 1.0, offset = 0.0, normaliser = 1.0;
};
ChiSquareFit ChiSquareFitOf(double meanA, double deviationA, double meanB, double deviationB);

// Chi-square of the first image against the second scaled onto its mean and
// standard deviation; sigma may be null (then 0.1 of the first image's
// standard deviation). Divided by the pixel count less the parameter count
// (at least 2, else 1). Stores mean and standard deviation of both images. A
// real sigma image weighs both parts of complex data; a complex one weighs
// the first part with its real and the second with its imaginary part.
float ComputeImageChiSquare(TImage* first, TImage* second, TImage* sigma, FRect* area, int parameterCount,
                            ComplexFittingMethod method);
// The same over a pixel rectangle (null: the whole image), without sigma and
// parameter count.
float ComputeImageChiSquare(TImage* first, TImage* second, TRect* rect, ComplexFittingMethod method);
// Whole-image chi-square with the first image mapped onto the second.
float ComputeImageChiSquare(TImage* first, TImage* second, TImage* sigma, ComplexFittingMethod method);
// Unscaled chi-square of two real images, divided by N − parameterCount.
double calculateChiSquare(TImage* first, TImage* second, TImage* sigma, int parameterCount);

// Root-mean-square and fractional mean absolute difference. Scaled (unscaled
// false), the second image is mapped onto gMeanOfExperiment and
// gSigmaOfExperiment. A null area is the whole image.
float ComputeMeanSquareDifference(TImage* first, TImage* second, FRect* area, bool unscaled);
float ComputeFMAD(TImage* first, TImage* second, FRect* area, bool unscaled);

// Cross entropy −Σ P ln Q and relative entropy Σ P (ln P − ln Q) of the two
// real images as distributions over the rounding mapping of the area; terms
// of non-positive values count 0. The images are not changed.
double ComputeCrossEntropy(TImage* first, TImage* second, FRect* area);
double ComputeRelativeEntropy(TImage* first, TImage* second, FRect* area);

// Writes first − second over the rounding mapping of the area into residual
// (which must have that size and the first image's kind); with sigma a
// difference smaller than sigma there is 0. Returns the chi-square of the
// area's copies.
float ComputeResidualImage(TImage* first, TImage* second, TImage* sigma, FRect* area, TImage* residual);

// The weighted residual of the whole first image: (first − k·second − d)/σ
// with the second mapped onto gMeanOfExperiment and gSigmaOfExperiment, σ
// the sigma image where above 0.01 (else 1; without one, 0.1 of
// gSigmaOfExperiment). residual must be real and of the first image's size.
// Returns the chi-square over the area with the parameter count; NaN, and
// nothing written, for images that do not fit.
float ComputeResidualImage(TImage* first, TImage* second, TImage* sigma, FRect* area, TImage* residual,
                           int parameterCount);

// Replaces *image by a bilinear resize to width × height (a real image with
// its gamma and name), neighbours past the last row or column wrapping
// round to the first. Returns true.
bool AdjustImageSize(TImage** image, int width, int height);

// A window that shows residual images as a grid of tiles, one per compared
// image (columns advancing fastest). It takes every image it is given,
// also when it refuses it (false). Show hands the window to the window
// system; a handle destroyed before deletes the window and its images.
class ResidualImageDisplayHandle {
public:
  virtual ~ResidualImageDisplayHandle() = default;
  virtual bool AddImageToDisplay(TImage* image) = 0;
  virtual void Show() = 0;
  // Makes the window the exit-wave comparison's (gResidualImageDisplay), in
  // place of the one before, which goes.
  virtual void MakeExitWaveDisplay() {}
};
// Makes the window for images of the size and axis angle, in columns and
// rows. The analysis widgets install it; headless the images are let go.
using ResidualImageDisplayMaker =
    std::function<std::unique_ptr<ResidualImageDisplayHandle>(int width, int height, float angle, int columns, int rows)>;
ResidualImageDisplayMaker SetResidualImageDisplayMaker(ResidualImageDisplayMaker maker);
std::unique_ptr<ResidualImageDisplayHandle> MakeResidualImageDisplay(int width, int height, float angle, int columns,
                                                                     int rows);

// Measures copies of the areas of both images by the method: a new real
// image (caller owns) with the value in pixel 0; 3 × 1 with the negated
// shift in pixels 1 and 2 for the amplitude-only Fourier form with shift
// estimation. Sets gComparisonMethod. Null after a message on a failure.
TImage* CompareImageWithImage(TImage* first, TImage* second, FRect* area, ComparisonMethod method, TImage* sigma);

// Whole-image correlation coefficient; for a smaller second image the best
// placement of it inside the first (−1 when it is larger along an axis).
float RealSpaceXCoeffCompare(TImage* first, TImage* second);
float CrossCorrelationCoefficient(TImage* first, TImage* second);

bool HasExperimentalImage();
bool HasStandardDeviationImage();
