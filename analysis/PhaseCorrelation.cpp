// Phase correlation over two image areas with a frequency cut-off and an
// optional focus-difference weighting.

#include "analysis/PhaseCorrelation.h"

#include <cmath>
#include <memory>

#include "core/numeric/Messages.h"
#include "core/numeric/PiConstants.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"

namespace {

// The copy of the area (whole image for none), null when it cannot be made.
std::unique_ptr<TImage> areaCopy(TImage& image, const FRect* area) {
  if (!area) return std::make_unique<TImage>(&image, nullptr);
  TRect rect;
  rect = *area;
  return std::make_unique<TImage>(&image, &rect);
}

// Spatial-frequency steps of one Fourier pixel along x and y, and the
// cut-off in the same units.
struct FrequencyScale {
  double stepX, stepY;   // cut-off units per Fourier pixel
  double focusX, focusY; // 1/Å (or 1/pixel) per Fourier pixel, for the focus term
  double cutoff;
};

FrequencyScale frequencyScale(const TImage& image, int w, int h, float cutoff) {
  FrequencyScale s{};
  const int unit = image.mCalibrationUnit;
  const bool calibrated = (unit == 1 || unit == 2) && image.mCalibrationX > 0.0f && image.mCalibrationY > 0.0f;
  if (calibrated) {
    s.stepX = 1.0 / (double(w) * image.mCalibrationX);
    s.stepY = 1.0 / (double(h) * image.mCalibrationY);
    s.cutoff = cutoff;
    const double toAngstrom = unit == 2 ? 10.0 : 1.0;
    s.focusX = s.stepX / toAngstrom;
    s.focusY = s.stepY / toAngstrom;
  } else {
    s.stepX = 1.0 / w;
    s.stepY = 1.0 / h;
    s.cutoff = 0.5 * double(cutoff);
    s.focusX = s.stepX;
    s.focusY = s.stepY;
  }
  return s;
}

} // namespace

TImage* PhaseCorrelate(TImage& first, TImage& second, FRect* firstArea, FRect* secondArea, float cutoff,
                       float focusDifference, float wavelength, bool searchFocus) {
  if (!first.GetArray() || !second.GetArray()) return nullptr;
  std::unique_ptr<TImage> a = areaCopy(first, firstArea);
  std::unique_ptr<TImage> b = areaCopy(second, secondArea);
  if (a->Width() != b->Width() || a->Height() != b->Height()) {
    PutMessage("Images need to have the same dimensions");
    return nullptr;
  }
  if (!first.mRealSpace || !second.mRealSpace) {
    PutMessage("Images need to be real");
    return nullptr;
  }
  if (searchFocus) {
    PutMessage("The focus search belongs to the alignment of focal series");
    return nullptr;
  }
  const int w = a->Width(), h = a->Height();
  TArray A(*a->GetArray()), B(*b->GetArray());
  if (!A.FFT() || !B.FFT()) return nullptr;
  const FrequencyScale s = frequencyScale(first, w, h, cutoff);
  const double cut2 = s.cutoff * s.cutoff;
  const bool weighFocus = focusDifference != 0.0f;
  const double focusFactor = kPi * double(wavelength) * double(focusDifference);
  Cmplx* fa = A.ComplexData();
  const Cmplx* fb = B.ComplexData();
  for (int y = 0; y < h; ++y) {
    const int ky = y <= h / 2 ? y : y - h;
    for (int x = 0; x < w; ++x) {
      const int kx = x <= w / 2 ? x : x - w;
      const int64_t i = int64_t(y) * w + x;
      const double gx = kx * s.stepX, gy = ky * s.stepY;
      if ((kx == 0 && ky == 0) || gx * gx + gy * gy > cut2) {
        fa[i] = Cmplx{0.0f, 0.0f};
        continue;
      }
      // conj(F1)·F2, with the focus weight on the conjugated first transform.
      double re = double(fa[i].re) * fb[i].re + double(fa[i].im) * fb[i].im;
      double im = double(fa[i].re) * fb[i].im - double(fa[i].im) * fb[i].re;
      if (weighFocus) {
        const double fx = kx * s.focusX, fy = ky * s.focusY;
        const double weight = std::cos(focusFactor * (fx * fx + fy * fy));
        re *= weight;
        im *= weight;
      }
      const double divisor = std::hypot(re, im) + 0.01;
      fa[i] = Cmplx{float(re / divisor), float(im / divisor)};
    }
  }
  if (!A.IFFT(false, true)) return nullptr;
  auto* result = new TImage(&A, 90.0f);
  result->GetArray()->ConvertStorage(ReciprocalSpaceStorage);
  result->mData = result->GetArray()->data;
  result->GetArray()->InvalidateStatistics();
  return result;
}
