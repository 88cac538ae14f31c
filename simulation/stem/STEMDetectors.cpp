#include "simulation/stem/STEMDetectors.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "simulation/multislice/STEMRecord.h"
#include "simulation/stem/STEMGrid.h"

namespace stem_detectors {

// Fills a real array of the grid's size with f(k²) in FFT order.
template <class F>
TArray realMask(const STEMGrid& grid, F f) {
  const int nx = std::max(grid.Width(), 0), ny = std::max(grid.Height(), 0);
  TArray mask(nx, ny, RealArraySpace);
  if (!grid.IsValid()) return mask;
  for (int j = 0; j < ny; ++j) {
    const int l = STEMSignedIndex(j, ny);
    for (int i = 0; i < nx; ++i) mask.data[int64_t(j) * nx + i] = float(f(grid.KSquared(STEMSignedIndex(i, nx), l)));
  }
  mask.storageMode = ReciprocalSpaceStorage;
  return mask;
}

// Å per pixel of a calibration (nm taken as 10 Å, anything else as Å).
double angstromsPerPixel(float calibration, int32_t unit) {
  return unit == kNanometer ? 10.0 * double(calibration) : double(calibration);
}

}  // namespace stem_detectors

TArray STEMAnnularDetector(const STEMGrid& grid, double innerMilliradians, double outerMilliradians,
                           double wavelength) {
  const double kin = STEMAngleToFrequency(innerMilliradians, wavelength);
  const double kout = std::min(STEMAngleToFrequency(outerMilliradians, wavelength), grid.gMax);
  const double in2 = kin * kin, out2 = kout * kout;
  return stem_detectors::realMask(grid, [=](double k2) { return k2 >= in2 && k2 <= out2 ? 1.0 : 0.0; });
}

TArray STEMQuadrantDetector(const STEMGrid& grid, int segment, double innerMilliradians, double outerMilliradians,
                            double wavelength) {
  TArray mask = STEMAnnularDetector(grid, innerMilliradians, outerMilliradians, wavelength);
  const int nx = mask.Width(), ny = mask.Height();
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      double kx, ky;
      grid.Cartesian(STEMSignedIndex(i, nx), STEMSignedIndex(j, ny), &kx, &ky);
      const int quadrant = ky > 0.0 ? (kx > 0.0 ? 1 : 2) : (kx > 0.0 ? 4 : 3);
      if (quadrant != segment) mask.data[int64_t(j) * nx + i] = 0.0f;
    }
  return mask;
}

QString STEMDetectorBandLimitNote(const STEMGrid& grid, double outerMilliradians, double wavelength) {
  const double largest = STEMLargestAngle(grid, wavelength);
  if (outerMilliradians <= largest) return QString();
  return QString::asprintf("The detector ends at the band limit of the grid, %.1f mrad, not at the outer angle of "
                           "%.1f mrad\n",
                           largest, outerMilliradians);
}

double STEMDetectorOuterAngle(const STEMGrid& grid, double outerMilliradians, double wavelength) {
  const QString note = STEMDetectorBandLimitNote(grid, outerMilliradians, wavelength);
  if (note.isEmpty()) return outerMilliradians;
  Report(note);
  return STEMLargestAngle(grid, wavelength);
}

STEMRingLayout STEMDetectorRings(const STEMGrid& grid) {
  STEMRingLayout rings;
  if (!grid.IsValid()) return rings;
  const double step = std::min(grid.reciprocal.aStar, grid.reciprocal.bStar);
  rings.count = std::max(1, int(grid.gMax / step));
  rings.width = grid.gMax / rings.count;
  return rings;
}

TArray STEMRingIndices(const STEMGrid& grid, const STEMRingLayout& rings) {
  const double width = rings.width > 0.0 ? rings.width : 1.0;
  return stem_detectors::realMask(grid, [=](double k2) { return std::floor(std::sqrt(k2) / width); });
}

double STEMDetectorIntensity(const TArray* wave, const TArray* detector) {
  if (!wave || !detector || wave->Width() != detector->Width() || wave->Height() != detector->Height())
    return std::numeric_limits<double>::quiet_NaN();
  const int n = wave->Count();
  const float* w = wave->data;
  const int step = wave->IsComplex() ? 2 : 1;
  const int detectorStep = detector->IsComplex() ? 2 : 1;
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    const double re = w[int64_t(step) * i], im = step == 2 ? w[int64_t(step) * i + 1] : 0.0;
    sum += (re * re + im * im) * double(detector->data[int64_t(detectorStep) * i]);
  }
  return sum;
}

bool ApplySTEMPointSpreadFunction(TImage* image, const STEMRecord* record) {
  if (!image || !record || !image->mArray || image->mArray->IsComplex() || !image->mRealSpace) return false;
  if (!(record->mPointSpreadFunction > 0.0f)) return true;
  TArray& pixels = *image->mArray;
  const int nx = pixels.Width(), ny = pixels.Height();
  if (nx < 1 || ny < 1) return true;
  const double dx = stem_detectors::angstromsPerPixel(image->mCalibrationX, image->mCalibrationUnit);
  const double dy = stem_detectors::angstromsPerPixel(image->mCalibrationY, image->mCalibrationUnit);
  const double gamma = double(image->mGamma) * std::acos(-1.0) / 180.0;
  double cosGamma = std::cos(gamma);
  if (std::abs(cosGamma) < 1e-12) cosGamma = 0.0;
  const double sinGamma = std::sin(gamma);
  const double sigma = double(record->mPointSpreadFunction) / 1.6651092223153954;
  const double d = 1.0 / (sigma * sigma);
  // The kernel, centred on pixel (0, 0) with periodic wrap-around.
  TArray kernel(nx, ny, ComplexArraySpace);
  Cmplx* k = kernel.ComplexData();
  for (int j = 0; j < ny; ++j) {
    const double y = STEMSignedIndex(j, ny) * dy;
    for (int i = 0; i < nx; ++i) {
      const double x = STEMSignedIndex(i, nx) * dx;
      const double u = x + y * cosGamma, v = y * sinGamma;
      const double e = (u * u + v * v) * d;
      k[int64_t(j) * nx + i] = Cmplx{e < 25.0 ? float(std::exp(-e)) : 0.0f, 0.0f};
    }
  }
  TArray blurred(pixels);
  blurred.MakeComplex();
  const FFTWFewTransformsScope once;
  if (!kernel.FFT() || !blurred.FFT()) return false;
  // Divided by the kernel's own sum (its zero frequency), so the mean of the
  // image stays as it was.
  const Cmplx sum = k[0];
  if (!(sum.re > 0.0f)) return false;
  Cmplx* b = blurred.ComplexData();
  const double scale = 1.0 / double(sum.re);
  for (int i = 0; i < blurred.Count(); ++i) {
    const double re = double(b[i].re) * k[i].re - double(b[i].im) * k[i].im;
    const double im = double(b[i].re) * k[i].im + double(b[i].im) * k[i].re;
    b[i] = Cmplx{float(re * scale), float(im * scale)};
  }
  if (!blurred.IFFT(false, true)) return false;
  std::copy(blurred.data, blurred.data + pixels.Count(), pixels.data);
  pixels.InvalidateStatistics();
  image->mMean = kStatisticNotComputed;
  image->mStandardDeviation = kStatisticNotComputed;
  image->mContrast = 1.0f;
  image->mBrightness = 0.5f;
  image->mLimitsFixed = false;
  image->mModified = true;
  return true;
}

void ClearPositionsNotScanned(TImage& image, const STEMScanHeld& held) {
  TArray* a = image.GetArray();
  if (held.Whole() || !a || held.width < 1 || held.height < 1) return;
  const int fx = a->Width() / held.width, fy = a->Height() / held.height;
  for (int row = 0; row < held.height; ++row)
    for (int column = 0; column < held.width; ++column) {
      if (held.scanned[size_t(row) * size_t(held.width) + size_t(column)]) continue;
      for (int y = row * fy; y < (row + 1) * fy; ++y)
        std::fill_n(a->data + int64_t(y) * a->Width() + int64_t(column) * fx, fx, 0.0f);
    }
  a->InvalidateStatistics();
  image.mMean = kStatisticNotComputed;
  image.mStandardDeviation = kStatisticNotComputed;
}

QString StoppedScanText(bool lineScan, const STEMScanHeld& held) {
  const int width = std::max(held.width, 1);
  int positions = 0, lines = 0;
  for (int row = 0; row < held.height; ++row) {
    const auto begin = held.scanned.begin() + int64_t(row) * width;
    const int inRow = int(std::count(begin, begin + width, uint8_t(1)));
    positions += inRow;
    if (inRow == width) ++lines;
  }
  if (lineScan) return QString::asprintf("(stopped: %d of %d positions)", positions, width);
  const int beyond = positions - lines * width;
  return beyond > 0 ? QString::asprintf("(stopped: %d of %d lines and %d positions)", lines, held.height, beyond)
                    : QString::asprintf("(stopped: %d of %d lines)", lines, held.height);
}
