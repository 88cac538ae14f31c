// The correlation coefficient of two Fourier-transformed images and the
// estimate of their shift from the phases of low-order coefficients.
//
// The coefficients summed are the elements 1 up to N/2 − 1 without
// W/2 .. W − 1: one of each conjugate pair of a real image's transform,
// without the zero frequency. The shift is read from the strongest
// coefficient of row 0 (for x) and of column 0 (for y), checked against the
// first and second harmonics, which are unambiguous up to a whole turn.

#include "analysis/ImageMatching.h"
#include "analysis/refinement/TMicroscopeRefinement.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace fourier_correlation {

const double kPi = 2.0 * std::asin(1.0);
const double kTwoPi = 2.0 * kPi;

struct Spectra {
  const float* left;   // the first (experimental) transform
  const float* right;  // the second (model) transform
  int64_t count;       // elements of each
  int width, height;
  double threshold;  // |R|² above which a coefficient counts

  float leftPower(int64_t i) const { return left[2 * i] * left[2 * i] + left[2 * i + 1] * left[2 * i + 1]; }
  float rightPower(int64_t i) const { return right[2 * i] * right[2 * i] + right[2 * i + 1] * right[2 * i + 1]; }
  // A coefficient counts when the model's is strong enough and the first
  // image has one too: a coefficient of zero modulus has no phase.
  bool counts(int64_t i) const {
    return i >= 0 && i < count && double(rightPower(i)) > threshold && leftPower(i) > 0.0f;
  }
  static double phase(const float* z) {
    double p = double(std::atan(z[1] / z[0]));
    if (z[0] < 0.0f) p += kPi;
    return p;
  }
  double phaseDifference(int64_t i) const { return phase(left + 2 * i) - phase(right + 2 * i); }
};

// Whole pixels for the phase difference of harmonic k of an axis of n pixels.
int pixelsOf(double phaseDifference, int n, int k) { return inear(phaseDifference * n / (k * kTwoPi)); }

struct AxisEstimate {
  int value = 0;
  bool found = false;   // the strongest coefficient of the axis counted
  bool stands = false;  // checked by the harmonics
};

// Steps 1 to 4 along one axis: elements k·stride for k = 1 .. n/2 − 1.
AxisEstimate estimateAxis(const Spectra& s, int n, int64_t stride, int entry) {
  AxisEstimate e;
  e.value = entry;
  if (n < 4) return e;
  const int half = n / 2;
  int strongest = 0;
  float strongestPower = -1.0f;
  for (int k = 1; k <= half - 1; ++k) {
    const int64_t i = k * stride;
    if (!s.counts(i)) continue;
    if (s.leftPower(i) > strongestPower) strongestPower = s.leftPower(i), strongest = k;
  }
  if (strongest == 0) return e;
  e.found = true;
  e.value = pixelsOf(s.phaseDifference(strongest * stride), n, strongest);
  const int64_t first = stride, second = 2 * stride;
  if (strongest == 1) {
    e.stands = true;
  } else if (strongest % 2 == 1) {
    if (s.counts(first)) {
      e.value = pixelsOf(s.phaseDifference(first), n, 1);
      e.stands = true;
    }
  } else {
    if (strongest != 2 && s.counts(second)) e.value = pixelsOf(s.phaseDifference(second), n, 2);
    if (s.counts(first)) {
      const int r = std::abs(pixelsOf(s.phaseDifference(first), n, 1));
      if (r >= half - 2 && r <= half + 2) e.value = half;
      e.stands = true;
    }
  }
  return e;
}

// Steps 5 and 6: an open axis from the mixed coefficient, corrected by the
// other axis' shift.
void settleFromMixed(const Spectra& s, AxisEstimate& open, int n, int64_t element, int other, int otherSize) {
  if (n < 4 || open.stands || !s.counts(element)) return;
  double m = s.phaseDifference(element);
  if (other != 0 && other != otherSize / 2) m -= 2.0 * (kTwoPi * other / otherSize);
  const int candidate = inear(m * n / kTwoPi);
  if (std::abs(std::abs(open.value) - std::abs(candidate)) > 0.25 * n) {
    int v = candidate % n;
    if (v < 0) v += n;
    open.value = v;
  }
}

void estimateShift(const Spectra& s, int& shiftX, int& shiftY) {
  const int w = int16_t(s.width), h = int16_t(s.height);
  AxisEstimate x = estimateAxis(s, w, 1, shiftX);
  AxisEstimate y = estimateAxis(s, h, w, shiftY);
  settleFromMixed(s, x, w, 2 * int64_t(w) + 1, y.value, h);
  settleFromMixed(s, y, h, int64_t(w) + 2, x.value, w);
  shiftX = w > 0 ? x.value % w : x.value;
  shiftY = h > 0 ? y.value % h : y.value;
}

}  // namespace fourier_correlation

float FourierSpaceXCoeffCompare(TImage* first, TImage* second, int& shiftX, int& shiftY) {
  namespace fc = fourier_correlation;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  if (first == nullptr || second == nullptr || first->GetArray() == nullptr || second->GetArray() == nullptr)
    return nan;
  const TArray& l = *first->GetArray();
  const TArray& r = *second->GetArray();
  if (!l.IsComplex() || !r.IsComplex() || l.Width() != r.Width() || l.Height() != r.Height()) return nan;
  const int64_t n = int64_t(r.Width()) * r.Height();
  const fc::Spectra s{l.data, r.data, n, l.Width(), l.Height(), double(n) * 1e-4};
  const bool exact = gCalculateExactFTXCF;
  if (!exact && gEstimateImageShift) fc::estimateShift(s, shiftX, shiftY);
  const int64_t end = n / 2, skipFrom = l.Width() / 2, skipTo = l.Width();
  double cross = 0.0, leftSum = 0.0, rightSum = 0.0;
  for (int64_t i = 1; i < end; ++i) {
    if (i >= skipFrom && i < skipTo) continue;
    const float pl = s.leftPower(i), pr = s.rightPower(i);
    if (exact) cross += double(l.data[2 * i] * r.data[2 * i] + l.data[2 * i + 1] * r.data[2 * i + 1]);
    else cross += std::sqrt(double(pl) * double(pr));
    leftSum += double(pl);
    rightSum += double(pr);
  }
  return float(cross / std::sqrt(leftSum * rightSum));
}
