// Phase correlation over two image areas with a frequency cut-off and an
// optional focus-difference weighting.

#include "analysis/PhaseCorrelation.h"

#include <cmath>
#include <algorithm>
#include <memory>
#include <vector>

#include "core/numeric/Messages.h"
#include "core/numeric/PiConstants.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"

namespace {

// The copy of the area (whole image for none).
std::unique_ptr<TImage> areaCopy(TImage& image, const TRect* area) { return std::make_unique<TImage>(&image, area); }

// Spatial-frequency steps of one Fourier pixel along x and y (1/Å, or
// 1/pixel for uncalibrated images) and the cut-off in the same units; with
// mask false nothing is cut off.
struct FrequencyScale {
  double stepX = 0.0, stepY = 0.0;
  double cutoff = 0.0;
  bool mask = true;
};

bool inAngstromOrNanometre(const TImage& image) {
  return (image.mCalibrationUnit == 1 || image.mCalibrationUnit == 2) && image.mCalibrationX > 0.0f;
}

FrequencyScale frequencyScale(const TImage& first, const TImage& second, int w, int h, float cutoff) {
  FrequencyScale s;
  const TImage* calibrated = inAngstromOrNanometre(first) ? &first : inAngstromOrNanometre(second) ? &second : nullptr;
  if (calibrated) {
    const double toAngstrom = calibrated->mCalibrationUnit == 2 ? 10.0 : 1.0;
    const double sampling = toAngstrom * calibrated->mCalibrationX;
    s.stepX = 1.0 / (sampling * w);
    s.stepY = 1.0 / (sampling * h);
    s.cutoff = cutoff;
  } else if (first.mCalibrationUnit != 0 && second.mCalibrationUnit != 0) {
    s.mask = false;
  } else {
    s.stepX = 1.0 / w;
    s.stepY = 1.0 / h;
    s.cutoff = 0.5 * double(cutoff);
  }
  return s;
}

// The signed frequency index of storage index i of n.
inline int frequencyIndex(int i, int n) { return i <= n / 2 ? i : i - n; }

// Zeroes the zero frequency and every frequency past the cut-off of a
// spectrum in transform order.
void maskSpectrum(TArray& F, const FrequencyScale& s) {
  Cmplx* f = F.ComplexData();
  const int w = F.width, h = F.height;
  const double cut2 = s.cutoff * s.cutoff;
  for (int y = 0; y < h; ++y) {
    const double gy = frequencyIndex(y, h) * s.stepY;
    for (int x = 0; x < w; ++x) {
      const double gx = frequencyIndex(x, w) * s.stepX;
      if ((x == 0 && y == 0) || (s.mask && gx * gx + gy * gy > cut2)) f[int64_t(y) * w + x] = Cmplx{0.0f, 0.0f};
    }
  }
}

// How the products of a correlation across focus are turned: their phases
// doubled, or turned by π on every ring of frequencies (one frequency pixel
// wide) whose products point away, taken together, from those of a pure
// shift by the (column, row) offset.
struct SignFreeProducts {
  bool doubled = false;
  bool towards = false;
  double column = 0.0, row = 0.0;
};

// conj(A)·B weighted by cos(π λ Δf g²) where the focus factor π λ Δf is
// not zero, turned as asked, divided by its modulus plus 0.01, into A; then
// back to a real array in centred order.
void phaseCorrelateSpectra(TArray& A, const TArray& B, const FrequencyScale& s, double focusFactor,
                           const SignFreeProducts& turn = {}) {
  Cmplx* fa = A.ComplexData();
  const Cmplx* fb = B.ComplexData();
  const int w = A.width, h = A.height;
  // The sum of cos δ over every ring, δ the angle between a product and
  // that of the shift. Focus reverses the contrast ring by ring, where
  // noise would turn single products.
  const auto ring = [w, h](int x, int y) {
    const double u = double(frequencyIndex(x, w)) / w, v = double(frequencyIndex(y, h)) / h;
    return size_t(std::lround(std::sqrt(u * u + v * v) * std::max(w, h)));
  };
  const auto shiftPhase = [&](int x, int y) {
    return 2.0 * kPi * (double(frequencyIndex(x, w)) * turn.column / w + double(frequencyIndex(y, h)) * turn.row / h);
  };
  std::vector<double> agreement;
  if (turn.towards) {
    agreement.assign(size_t(std::max(w, h)), 0.0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int64_t i = int64_t(y) * w + x;
        const double re = double(fa[i].re) * fb[i].re + double(fa[i].im) * fb[i].im;
        const double im = double(fa[i].re) * fb[i].im - double(fa[i].im) * fb[i].re;
        const double m = std::hypot(re, im);
        if (m == 0.0) continue;
        const double phase = shiftPhase(x, y);
        agreement[ring(x, y)] += (re * std::cos(phase) - im * std::sin(phase)) / m;
      }
  }
  for (int y = 0; y < h; ++y) {
    const double gy = frequencyIndex(y, h) * s.stepY;
    for (int x = 0; x < w; ++x) {
      const double gx = frequencyIndex(x, w) * s.stepX;
      const int64_t i = int64_t(y) * w + x;
      double re = double(fa[i].re) * fb[i].re + double(fa[i].im) * fb[i].im;
      double im = double(fa[i].re) * fb[i].im - double(fa[i].im) * fb[i].re;
      if (focusFactor != 0.0) {
        const double weight = std::cos(focusFactor * (gx * gx + gy * gy));
        re *= weight;
        im *= weight;
      }
      const double modulus = std::hypot(re, im), divisor = modulus + 0.01;
      if (turn.towards) {
        if (agreement[ring(x, y)] < 0.0) re = -re, im = -im;
      } else if (turn.doubled) {
        // (re + i im)² / modulus: twice the phase, the same modulus.
        const double square = modulus > 0.0 ? 1.0 / modulus : 0.0;
        const double r = (re * re - im * im) * square;
        im = 2.0 * re * im * square;
        re = r;
      }
      fa[i] = Cmplx{float(re / divisor), float(im / divisor)};
    }
  }
  A.IFFT(false, true);
  A.ConvertStorage(ReciprocalSpaceStorage);
  A.InvalidateStatistics();
}

// The two areas as arrays, after the checks with their messages; false when
// refused.
bool checkedAreas(TImage& first, TImage& second, TRect* firstArea, TRect* secondArea, std::unique_ptr<TImage>& a,
                  std::unique_ptr<TImage>& b) {
  if (!first.GetArray() || !second.GetArray()) return false;
  a = areaCopy(first, firstArea);
  b = areaCopy(second, secondArea);
  if (!a->GetArray() || !b->GetArray() || a->Width() != b->Width() || a->Height() != b->Height()) {
    PutMessage("Images need to have the same dimensions");
    return false;
  }
  if (!first.mRealSpace || !second.mRealSpace) {
    PutMessage("Images need to be real");
    return false;
  }
  return true;
}

} // namespace

void FindPhaseCorrelationFocusDifference(TImage& first, TImage& second, TRect* firstArea, TRect* secondArea,
                                         float cutoff) {
  std::unique_ptr<TImage> a, b;
  if (!checkedAreas(first, second, firstArea, secondArea, a, b)) return;
  TArray A(*a->GetArray()), B(*b->GetArray());
  if (!A.FFT() || !B.FFT()) return;
  const FrequencyScale s = frequencyScale(first, second, A.width, A.height, cutoff);
  maskSpectrum(A, s);
  maskSpectrum(B, s);
}

TImage* PhaseCorrelate(TImage& first, TImage& second, TRect* firstArea, TRect* secondArea, float cutoff,
                       float focusDifference, float wavelength, bool findFocus) {
  std::unique_ptr<TImage> a, b;
  if (!checkedAreas(first, second, firstArea, secondArea, a, b)) return nullptr;
  if (findFocus) {
    FindPhaseCorrelationFocusDifference(first, second, firstArea, secondArea, cutoff);
    return nullptr;
  }
  TArray A(*a->GetArray()), B(*b->GetArray());
  if (!A.FFT() || !B.FFT()) return nullptr;
  const FrequencyScale s = frequencyScale(first, second, A.width, A.height, cutoff);
  maskSpectrum(A, s);
  maskSpectrum(B, s);
  phaseCorrelateSpectra(A, B, s, kPi * double(wavelength) * double(focusDifference));
  auto* result = new TImage(&A, 90.0f);
  result->mData = result->GetArray()->data;
  result->GetArray()->InvalidateStatistics();
  return result;
}

TImage* PhaseCorrelateAcrossFocus(TImage& first, TImage& second, TRect* firstArea, TRect* secondArea, float cutoff,
                                  const FPoint* near) {
  std::unique_ptr<TImage> a, b;
  if (!checkedAreas(first, second, firstArea, secondArea, a, b)) return nullptr;
  TArray A(*a->GetArray()), B(*b->GetArray());
  if (!A.FFT() || !B.FFT()) return nullptr;
  const FrequencyScale s = frequencyScale(first, second, A.width, A.height, cutoff);
  maskSpectrum(A, s);
  maskSpectrum(B, s);
  SignFreeProducts turn;
  if (near) {
    turn.towards = true;
    turn.column = near->x;
    turn.row = near->y;
  } else {
    turn.doubled = true;
  }
  phaseCorrelateSpectra(A, B, s, 0.0, turn);
  auto* result = new TImage(&A, 90.0f);
  result->mData = result->GetArray()->data;
  result->GetArray()->InvalidateStatistics();
  return result;
}

TImage* PhaseCorrelate(TImage& first, TImage& second, FRect* firstArea, FRect* secondArea, float cutoff,
                       float focusDifference, float wavelength, bool findFocus) {
  // Pixel coordinates as doubles, truncated.
  TRect a, b;
  if (firstArea) a = *firstArea;
  if (secondArea) b = *secondArea;
  return PhaseCorrelate(first, second, firstArea ? &a : nullptr, secondArea ? &b : nullptr, cutoff, focusDifference,
                        wavelength, findFocus);
}

TArray* PhaseCorrelate(TArray& first, TArray& second) {
  if (first.width != second.width || first.height != second.height || first.count == 0) return nullptr;
  auto A = std::make_unique<TArray>(first);
  TArray B(second);
  if (!A->FFT() || !B.FFT()) return nullptr;
  FrequencyScale s;
  s.stepX = 1.0 / A->width;
  s.stepY = 1.0 / A->height;
  s.cutoff = std::sqrt(0.11111112);
  maskSpectrum(*A, s);
  maskSpectrum(B, s);
  phaseCorrelateSpectra(*A, B, s, 0.0);
  return A.release();
}
