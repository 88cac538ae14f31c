// Geometric operations on images: transposition, quarter and half turns,
// mirroring, rotation by any angle, re-expression of an oblique cell on the
// axes a and a + b, and small operations on complex pixels.

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "core/numeric/ArrayIndexing.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/ImageGrid.h"
#include "image/TImage.h"

namespace {

// Fills a new array of the swapped size with new(x, y) = old(source(x, y))
// and installs it; the calibration follows the axes.
template <typename Source>
void swapAxes(TImage& image, Source source) {
  if (image.mArray == nullptr) return;
  const TArray& old = *image.mArray;
  const int w = old.width, h = old.height, fpe = FloatsPerElement(old);
  auto* turned = new TArray(h, w, old.isComplex ? ComplexArraySpace : RealArraySpace);
  turned->storageMode = old.storageMode;
  for (int y = 0; y < w; ++y)
    for (int x = 0; x < h; ++x) {
      int sx, sy;
      source(x, y, w, h, sx, sy);
      const float* from = old.data + (int64_t(sy) * w + sx) * fpe;
      float* to = turned->data + (int64_t(y) * h + x) * fpe;
      for (int part = 0; part < fpe; ++part) to[part] = from[part];
    }
  if (ReplacePixelArray(image, turned)) image.mSizeChanged = true;
  SetPlainObjectRect(image);
  std::swap(image.mPhysicalWidth, image.mPhysicalHeight);
  std::swap(image.mCalibrationX, image.mCalibrationY);
}

inline double complexQuantity(double re, double im, int mode) {
  switch (mode) {
  case kModulus: return std::sqrt(float(re * re + im * im));
  case kPhase: return std::atan2(im, re);
  case kIntensity: return re * re + im * im;
  case kRealPart: return re;
  default: return im;
  }
}

double complexExtreme(const TArray* a, int mode, bool largest) {
  if (a == nullptr || a->count == 0 || mode < kModulus || mode > kImaginaryPart) return 0.0;
  const int fpe = FloatsPerElement(*a);
  double best = largest ? -HUGE_VAL : HUGE_VAL;
  for (int64_t i = 0; i < a->count; ++i) {
    const double re = a->data[i * fpe], im = fpe == 2 ? a->data[i * fpe + 1] : 0.0;
    const double v = complexQuantity(re, im, mode);
    best = largest ? std::max(best, v) : std::min(best, v);
  }
  return best;
}

} // namespace

void TImage::Transpose() {
  swapAxes(*this, [](int x, int y, int, int, int& sx, int& sy) {
    sx = y;
    sy = x;
  });
}

void TImage::RotateRight() {
  swapAxes(*this, [](int x, int y, int, int h, int& sx, int& sy) {
    sx = y;
    sy = h - 1 - x;
  });
}

void TImage::RotateLeft() {
  swapAxes(*this, [](int x, int y, int w, int, int& sx, int& sy) {
    sx = w - 1 - y;
    sy = x;
  });
}

void TImage::FlipVertical() {
  if (mArray == nullptr) return;
  mArray->FlipVertical();
  mData = mArray->data;
  mGamma = 180.0f - mGamma;
}

void TImage::FlipHorizontal() {
  if (mArray == nullptr) return;
  const int w = mWidth, fpe = FloatsPerElement(*mArray);
  for (int y = 0; y < mHeight; ++y) {
    float* row = mArray->data + int64_t(y) * w * fpe;
    for (int a = 0, b = w - 1; a < b; ++a, --b)
      for (int part = 0; part < fpe; ++part) std::swap(row[a * fpe + part], row[b * fpe + part]);
  }
  mGamma = 180.0f - mGamma;
}

void TImage::RotateClockWise(float angle) {
  if (mArray == nullptr || mArray->count == 0) return;
  if (std::fabs(angle - 90.0f) < 0.001f) {
    RotateRight();
    return;
  }
  if (std::fabs(angle + 90.0f) < 0.001f) {
    RotateLeft();
    return;
  }
  if (std::fabs(angle) == 180.0f) {
    FlipVertical();
    FlipHorizontal();
    return;
  }
  const double theta = double(angle) * (2.0 * std::asin(1.0)) / 180.0;
  const float s = std::sin(float(theta)), c = std::cos(float(theta));
  const int w = mWidth, h = mHeight;
  const int W = inear(std::fabs(float(w) * c) + std::fabs(float(h) * s));
  const int H = inear(std::fabs(float(w) * s) + std::fabs(float(h) * c));
  const int cx = (w - 1) / 2, cy = (h - 1) / 2, tx = (W - 1) / 2, ty = (H - 1) / 2;
  const TArray& old = *mArray;
  const int fpe = FloatsPerElement(old);
  TArray* turned = nullptr;
  try {
    turned = new TArray(std::max(W, 1), std::max(H, 1), old.isComplex ? ComplexArraySpace : RealArraySpace);
  } catch (const std::bad_alloc&) {
    PutMessage("Memory allocation error in 'TImage::Rotate'");
    return;
  }
  turned->storageMode = old.storageMode;

  if (old.isComplex && !mRealSpace) {
    // A transform turns about the zero frequency, element by signed frequency.
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const float dx = float(x - tx), dy = float(y - ty);
        const float fx = dx * c + dy * s, fy = -dx * s + dy * c;
        const int m = int(std::floor(fx)), n = int(std::floor(fy));
        float* to = turned->GetRealHK(x - tx, y - ty);
        if (m < -cx || m >= cx - 1 || n < -cy || n >= cy - 1) continue;
        const double phi = fx - float(m), psi = fy - float(n);
        for (int part = 0; part < 2; ++part)
          to[part] = float(bilinearCorners(old.GetRealHK(m, n)[part], old.GetRealHK(m + 1, n)[part],
                                           old.GetRealHK(m, n + 1)[part], old.GetRealHK(m + 1, n + 1)[part], phi,
                                           psi));
      }
  } else {
    double sum = 0.0;
    int64_t counted = 0;
    float lowest = 1e27f, highest = -1e27f;
    auto at = [&](int x, int y, int part) -> double {
      return x < 0 || x >= w || y < 0 || y >= h ? 0.0 : double(old.data[(int64_t(y) * w + x) * fpe + part]);
    };
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const float dx = float(x - tx), dy = float(y - ty);
        const float sx = dx * c + dy * s + float(cx), sy = -dx * s + dy * c + float(cy);
        const int m = int(std::floor(sx)), n = int(std::floor(sy));
        if (m < -1 || m >= w || n < -1 || n >= h) continue;
        const double phi = sx - float(m), psi = sy - float(n);
        float* to = turned->data + (int64_t(y) * W + x) * fpe;
        for (int part = 0; part < fpe; ++part)
          to[part] = float(bilinearCorners(at(m, n, part), at(m + 1, n, part), at(m, n + 1, part), at(m + 1, n + 1, part),
                                           phi, psi));
        if (fpe == 1) {
          lowest = std::min(lowest, to[0]);
          highest = std::max(highest, to[0]);
          sum += to[0];
          ++counted;
        }
      }
    if (fpe == 1) {
      mMinimum = lowest;
      mMaximum = highest;
      mMean = counted > 0 ? sum / double(counted) : 0.0;
    }
  }
  if (ReplacePixelArray(*this, turned)) mSizeChanged = true;
  SetPlainObjectRect(*this);
  mPhysicalWidth = float(mWidth) * mCalibrationX;
  mPhysicalHeight = float(mHeight) * mCalibrationY;
}

void TImage::MakeOblique() {
  if (mGamma <= 90.0f || mArray == nullptr || mArray->count == 0) return;
  const float degree = float(Pi / 180.0);
  const float sinG = std::sin(mGamma * degree), cosG = std::cos(mGamma * degree);
  const float oldHeight = mPhysicalHeight;
  const float newGamma = std::atan(mPhysicalHeight * sinG / (mPhysicalHeight * cosG + mPhysicalWidth)) / degree;
  const bool hexagonal = std::fabs(newGamma - 60.0f) < 0.01f;
  // The hexagonal cell, where |a + b| = |b|, keeps its sine and mirrors its cosine.
  const float sinN = hexagonal ? sinG : std::sin(newGamma * degree);
  const float cosN = hexagonal ? -cosG : std::cos(newGamma * degree);
  if (!std::isfinite(newGamma) || !(std::fabs(sinG) > 1e-6f) || !(std::fabs(sinN) > 1e-6f) || !(mPhysicalWidth > 0.0f)) {
    PutMessage("This cell has no second axis a + b to re-express it on");
    return;
  }
  mGamma = hexagonal ? 60.0f : newGamma;
  if (!hexagonal) mPhysicalHeight = sinG * mPhysicalHeight / sinN;
  const int w = mWidth, h = mHeight;
  mCalibrationY = mPhysicalHeight / float(h);
  const float px = mPhysicalWidth / float(w), py = oldHeight / float(h);
  float shear = (cosN * sinG / sinN - cosG) * py / px;
  // A whole number of pixels per row (the hexagonal cell on square pixels)
  // is kept exact, so that the cell maps onto itself without interpolation.
  if (std::fabs(shear - std::round(shear)) < 1e-5f) shear = std::round(shear);
  ShearRowsPeriodically(*mArray, shear);
}

void TImage::SetAmplitude(TImage& amplitude) {
  if (mArray == nullptr || amplitude.mArray == nullptr || !mArray->isComplex ||
      amplitude.mArray->count != mArray->count) {
    PutMessage("The amplitude image must have as many pixels as the complex image");
    return;
  }
  const TArray& a = *amplitude.mArray;
  const int afpe = FloatsPerElement(a);
  float* p = mArray->data;
  for (int64_t i = 0; i < mArray->count; ++i) {
    const float phi = std::atan2(p[2 * i + 1], p[2 * i]);
    const float A = a.data[i * afpe];
    p[2 * i] = A * std::cos(phi);
    p[2 * i + 1] = A * std::sin(phi);
  }
  mArray->InvalidateStatistics();
}

double TImage::Max(ComplexImageDisplayMode mode) { return complexExtreme(mArray, mode, true); }
double TImage::Min(ComplexImageDisplayMode mode) { return complexExtreme(mArray, mode, false); }
