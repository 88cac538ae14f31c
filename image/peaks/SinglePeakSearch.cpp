#include "image/peaks/SinglePeakSearch.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/ShownElement.h"
#include "image/TImage.h"
#include "image/peaks/PeakCentres.h"

PeakForm gPeakForm = kGaussianPeak;

namespace {

// π as the single-precision 2·asin(1) of the estimates.
const double kSearchPi = double(float(2.0 * std::asin(1.0)));

double amplitudeCorrection(double d, double threshold) {
  if (std::fabs(d) <= threshold) return 1.0;
  return (1.0 - d * d) * kSearchPi * d / std::sin(kSearchPi * d);
}

double interpolatedOffset(double low, double high, double m) {
  const double n = std::max(low, high);
  const double d = (2.0 * n - m) / (m + n);
  return high < low ? -d : d;
}

// The result of a form: the position and the value, false for a form
// without an estimator.
bool estimateByForm(TArray* a, PeakForm form, int mx, int my, double m, int radius, double& x, double& y,
                    double& value) {
  switch (form) {
  case kMaximumPixelPeak:
  case kGaussianPeak: {
    float cx, cy, v;
    FitGaussianPeak(a, mx, my, radius, cx, cy, v);
    x = cx, y = cy, value = form == kMaximumPixelPeak ? m : v;
    return true;
  }
  case kCentreOfMassPeak: {
    float cx, cy, v;
    FindCMPeak(a, mx, my, radius, cx, cy, v);
    x = cx, y = cy, value = v;
    return true;
  }
  case kFourierPeak: {
    const FourierPeakEstimate e = InterpolateFourierPeak(a, mx, my, m, 0.001);
    x = mx + e.dx, y = my + e.dy, value = m * e.fx * e.fy;
    return true;
  }
  default: return false;
  }
}

void recordImageMean(TImage* image) { image->mMean = image->GetArray()->Mean(); }

bool regionInImage(const TImage* image, const TRect& r) {
  const TArray* a = image->GetArray();
  return r.left >= 0 && r.top >= 0 && r.right < a->width && r.bottom < a->height;
}

// Step 8 of the searches: an estimate too far from the centre gives 0.
float acceptEstimate(const TRect& r, double x, double y, double value, FPoint* point) {
  const FPoint centre{double((r.left + r.right) / 2), double((r.top + r.bottom) / 2)};
  const int limit = std::min((r.right - r.left) / 2, (r.bottom - r.top) / 2);
  if (std::fabs(x - centre.x) > limit || std::fabs(y - centre.y) > limit) {
    *point = centre;
    return 0.0f;
  }
  *point = FPoint{x, y};
  return float(value);
}

// Wraps a position into a periodic array (complex or in FFT order).
double periodicAmplitude(const TArray* a, int x, int y) {
  if (a->isComplex || a->storageMode == ReciprocalSpaceStorage) {
    x %= a->width;
    y %= a->height;
    if (x < 0) x += a->width;
    if (y < 0) y += a->height;
  }
  return PixelAmplitude(a, x, y);
}

std::complex<double> periodicElement(const TArray* a, int x, int y) {
  if (a->isComplex || a->storageMode == ReciprocalSpaceStorage) {
    x %= a->width;
    y %= a->height;
    if (x < 0) x += a->width;
    if (y < 0) y += a->height;
  }
  const float* e = ShownArrayElement(a, x, y, a->storageMode != ReciprocalSpaceStorage);
  if (!e) return {};
  return a->isComplex ? std::complex<double>(e[0], e[1]) : std::complex<double>(e[0], 0.0);
}

double periodicPhase(const TArray* a, int x, int y) { return std::arg(periodicElement(a, x, y)); }

double wienerWeight(double b, double sigma) {
  const double s2 = sigma * sigma;
  return std::max(b * b - s2, 0.0) * b / (b * b + s2);
}

} // namespace

FourierPeakEstimate InterpolateFourierPeak(const TArray* array, int mx, int my, double m, double threshold) {
  FourierPeakEstimate e;
  if (!array) return e;
  e.dx = interpolatedOffset(periodicAmplitude(array, mx - 1, my), periodicAmplitude(array, mx + 1, my), m);
  e.dy = interpolatedOffset(periodicAmplitude(array, mx, my - 1), periodicAmplitude(array, mx, my + 1), m);
  if (!std::isfinite(e.dx)) e.dx = 0.0;
  if (!std::isfinite(e.dy)) e.dy = 0.0;
  e.fx = amplitudeCorrection(e.dx, threshold);
  e.fy = amplitudeCorrection(e.dy, threshold);
  return e;
}

float FindPeak(TImage* image, TRect* region, FPoint* point, bool testMean) {
  if (!image || !image->GetArray() || !region || !point) return 0.0f;
  TArray* a = image->GetArray();
  const TRect r = *region;
  *point = FPoint{double((r.left + r.right) / 2), double((r.top + r.bottom) / 2)};
  if (!regionInImage(image, r)) return 0.0f;
  recordImageMean(image);
  const double imageMean = image->mMean;
  if (r.bottom <= r.top || r.right == r.left) return 0.0f;
  double largest = -1e27, sum = 0.0;
  int mx = r.left, my = r.top, count = 0;
  for (int y = r.top; y <= r.bottom; ++y)
    for (int x = r.left; x <= r.right; ++x) {
      const double v = PixelAmplitude(a, x, y);
      if (v > largest) largest = v, mx = x, my = y;
      sum += v;
      ++count;
    }
  if (testMean && imageMean > sum / count) return 0.0f;
  double x, y, value;
  if (!estimateByForm(a, gPeakForm, mx, my, largest, r.right - r.left, x, y, value)) return 0.0f;
  if (gPeakForm == kFourierPeak) value *= 8.0;
  return acceptEstimate(r, x, y, value, point);
}

float FindPeak(TImage* image, FPoint* point, short s, PeakForm form) {
  if (!image || !image->GetArray() || !point) return 0.0f;
  TArray* a = image->GetArray();
  const TRect r(int(point->x - s), int(point->y - s), int(point->x + s), int(point->y + s));
  if (!regionInImage(image, r)) return 0.0f;
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  *point = FPoint{double(cx), double(cy)};
  const double a0 = PixelAmplitude(a, cx, cy);
  if (s == 0) return float(a0);
  double sum = 0.0;
  int count = 0;
  for (int y = r.top; y <= r.bottom; ++y)
    for (int x = r.left; x <= r.right; ++x) sum += PixelAmplitude(a, x, y), ++count;
  const bool maximum = a0 > sum / count;
  double extremum = a0;
  int ex = cx, ey = cy;
  for (int y = r.top; y <= r.bottom; ++y)
    for (int x = r.left; x <= r.right; ++x) {
      const double v = PixelAmplitude(a, x, y);
      if (maximum ? v > extremum : v < extremum) extremum = v, ex = x, ey = y;
    }
  const double base = maximum ? extremum : a0;
  double x, y, value;
  if (!estimateByForm(a, form, ex, ey, form == kFourierPeak ? base : extremum, r.right - r.left, x, y, value)) {
    return 0.0f;
  }
  return acceptEstimate(r, x, y, value, point);
}

float FindPeakInNeighborhood(TImage* image, FPoint* point, short s, PeakForm form) {
  if (!image || !image->GetArray() || !point) return 0.0f;
  TArray* a = image->GetArray();
  const TRect r(int(point->x - s), int(point->y - s), int(point->x + s), int(point->y + s));
  *point = FPoint{double((r.left + r.right) / 2), double((r.top + r.bottom) / 2)};
  if (!regionInImage(image, r)) return 0.0f;
  recordImageMean(image);
  if (r.right == r.left || r.bottom == r.top) return 0.0f;
  double largest = -1e27;
  int mx = r.left, my = r.top;
  for (int y = r.top; y <= r.bottom; ++y)
    for (int x = r.left; x <= r.right; ++x) {
      const double v = PixelAmplitude(a, x, y);
      if (v > largest) largest = v, mx = x, my = y;
    }
  double x, y, value;
  if (!estimateByForm(a, form, mx, my, largest, r.right - r.left, x, y, value)) return 0.0f;
  return acceptEstimate(r, x, y, value, point);
}

void ExtractAmplitudePhase(TArray* array, int x, int y, float& amplitude, float& phase) {
  if (!array || array->width < 1 || array->height < 1) return;
  double m = -1e10;
  int mx = x, my = y;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const double v = periodicAmplitude(array, x + dx, y + dy);
      if (v > m) m = v, mx = x + dx, my = y + dy;
    }
  switch (gPeakForm) {
  case kMaximumPixelPeak: {
    std::complex<double> sum;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) sum += periodicElement(array, x + dx, y + dy);
    amplitude = float(std::abs(sum));
    phase = float(std::arg(sum));
    return;
  }
  case kFourierPeak: {
    const FourierPeakEstimate e = InterpolateFourierPeak(array, mx, my, m, 1e-4);
    amplitude = float(8.0 * m * e.fx * e.fy);
    phase = float(periodicPhase(array, mx, my) - kSearchPi * (e.dx + e.dy));
    return;
  }
  default:
    // Forms 1 to 3, and the forms without an estimator: the maximum pixel.
    amplitude = float(m);
    phase = float(periodicPhase(array, mx, my));
    return;
  }
}

void ExtractAmplitudePhaseT(TArray* array, float& x, float& y, float& amplitude, float& phase, float noise, int32_t) {
  if (!array || array->width < 1 || array->height < 1) return;
  const double sigma = noise > 1e-5f ? noise : 1e-5;
  const int ix = inear(x), iy = inear(y);
  if (gPeakForm == kFourierPeak) {
    double m = periodicAmplitude(array, ix, iy);
    int mx = ix, my = iy;
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        const double v = periodicAmplitude(array, ix + dx, iy + dy);
        if (v > m) m = v, mx = ix + dx, my = iy + dy;
      }
    const FourierPeakEstimate e = InterpolateFourierPeak(array, mx, my, m, 1e-4);
    x = float(mx + e.dx);
    y = float(my + e.dy);
    amplitude = float(8.0 * m * e.fx * e.fy);
    phase = float(periodicPhase(array, mx, my) - kSearchPi * (e.dx + e.dy));
    return;
  }
  double sum = 0.0;
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx)
      if (dx * dx + dy * dy < 5) sum += wienerWeight(periodicAmplitude(array, ix + dx, iy + dy), sigma);
  double s = 0.0, c = 0.0;
  const int x0 = int(x), y0 = int(y);
  for (int row = y0; row <= y0 + 1; ++row)
    for (int column = x0; column <= x0 + 1; ++column) {
      const double w = wienerWeight(periodicAmplitude(array, column, row), sigma);
      double phi = periodicPhase(array, column, row);
      if ((row + column) % 2 != 0) phi += kSearchPi;
      s += w * std::sin(phi);
      c += w * std::cos(phi);
    }
  amplitude = float(sum);
  phase = float(std::atan2(s, c));
}
