#include "analysis/reconstruction/AberrationPhase.h"

#include <cmath>
#include <vector>

#include "core/numeric/TArray.h"
#include "image/TImage.h"

namespace {

struct Term {
  int n, m;
};
// C10 first, then the ten terms of the fits in their order.
constexpr Term kTerms[] = {{1, 0}, {0, 2}, {0, 3}, {1, 1}, {0, 4}, {1, 2}, {0, 5}, {1, 3}, {2, 1}, {0, 6}, {2, 2}};

// One frequency step of a transformed image in 1/Å (the transform of an
// image in nm is in 1/nm).
double stepInInverseAngstrom(float calibration, int32_t unit) {
  return unit == kInverseNanometer ? 0.1 * double(calibration) : double(calibration);
}


} // namespace

double AberrationPhase(const AberrationTable& table, double wavelength, double kx, double ky, bool withDefocus) {
  const double k = std::sqrt(kx * kx + ky * ky);
  const double phi = std::atan2(ky, kx);
  const double lk = wavelength * k;
  double chi = 0.0;
  for (const Term& t : kTerms) {
    if (t.m == 0 && !withDefocus) continue;
    const AberrationTerm& c = table[size_t(t.n)][size_t(t.m)];
    if (c.x == 0.0f && c.y == 0.0f) continue;
    const double power = std::pow(lk, 2 * t.n + t.m);
    chi += power * (double(c.x) * std::cos(t.m * phi) + double(c.y) * std::sin(t.m * phi));
  }
  return chi;
}

TImage* CorrectedExitWave(const TImage& wave, const AberrationTable& table, double wavelength, bool withDefocus) {
  auto* w = new TImage(wave, nullptr);
  w->ConvertingToComplex();
  w->FFT();
  const int width = w->Width(), height = w->Height();
  const double dkx = stepInInverseAngstrom(w->mCalibrationX, w->mCalibrationUnit);
  const double dky = stepInInverseAngstrom(w->mCalibrationY, w->mCalibrationUnit);
  Cmplx* data = w->GetArray()->ComplexData();
  for (int i = 0; i < height; ++i) {
    const double ky = SignedFrequencyIndex(i, height) * dky;
    for (int j = 0; j < width; ++j) {
      const double kx = SignedFrequencyIndex(j, width) * dkx;
      Cmplx& c = data[size_t(i) * size_t(width) + size_t(j)];
      if (kx * kx + ky * ky >= kCorrectedWaveLimit2) {
        c = Cmplx{0.0f, 0.0f};
        continue;
      }
      const double chi = AberrationPhase(table, wavelength, kx, ky, withDefocus);
      const float cs = float(std::cos(chi)), sn = float(std::sin(chi));
      const float re = c.re, im = c.im;
      c = Cmplx{re * cs + im * sn, im * cs - re * sn};
    }
  }
  w->GetArray()->InvalidateStatistics();
  w->IFFT(true);
  w->mComplexDisplayMode = wave.mComplexDisplayMode;
  return w;
}

TImage* OverSampleRadialFunction(const TImage* profile, int factor) {
  if (!profile || !profile->GetArray() || factor < 1) return nullptr;
  const int n = profile->Width() * profile->Height();
  if (n < 1) return nullptr;
  const TArray& a = *profile->GetArray();
  auto value = [&](int k) { return double(a.isComplex ? a.ComplexData()[k].re : a.data[k]); };
  std::vector<double> mirrored(size_t(2 * n));
  mirrored[0] = value(n - 1);
  for (int k = 1; k <= n; ++k) mirrored[size_t(k)] = value(n - k);
  for (int j = 1; j < n; ++j) mirrored[size_t(n + j)] = value(j);
  TImage wide(mirrored);
  wide.mCalibrationX = wide.mCalibrationY = profile->mCalibrationX;
  wide.mCalibrationUnit = profile->mCalibrationUnit;
  wide.Oversample(factor);
  const int b = wide.Width();
  std::vector<double> half(size_t(b / 2));
  for (int k = 0; k < b / 2; ++k) half[size_t(k)] = double(wide.GetArray()->data[b / 2 + k]);
  auto* result = new TImage(half);
  result->mCalibrationUnit = profile->mCalibrationUnit;
  result->mCalibrationX = result->mCalibrationY = wide.mCalibrationX;
  result->mPhysicalWidth = float(result->Width()) * wide.mCalibrationX;
  result->mPhysicalHeight = float(result->Height()) * wide.mCalibrationX;
  result->UpdateCalibrationUnitString();
  return result;
}
