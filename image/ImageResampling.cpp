// Resampling of images: Fourier and bilinear resizing, oversampling, equal
// and given sampling, removal of an oblique axis angle, block averaging and
// binning, scaling, extraction, tiling, padding, periodic shifts, zero mean,
// centre of mass and copying between images.

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "core/numeric/ArrayIndexing.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/ImageGrid.h"
#include "image/ImageResampling.h"
#include "image/TImage.h"
#include "image/formats/ImageFileData.h"

// ---- shared grid helpers ---------------------------------------------------------------

void ShearRowsPeriodically(TArray& a, double shift) {
  const int w = a.width, fpe = FloatsPerElement(a);
  if (w == 0 || !std::isfinite(shift) || std::fabs(shift) * a.height > 1e9) return;
  std::vector<float> row(size_t(w) * fpe);
  for (int y = 0; y < a.height; ++y) {
    float* data = a.data + int64_t(y) * w * fpe;
    std::copy(data, data + int64_t(w) * fpe, row.begin());
    const double offset = double(y) * shift;
    for (int x = 0; x < w; ++x) {
      const double position = double(x) + offset;
      const double whole = std::floor(position), phi = position - whole;
      const int m = positiveModulo(int(whole), w), m1 = m + 1 == w ? 0 : m + 1;
      for (int part = 0; part < fpe; ++part)
        data[x * fpe + part] = float((1.0 - phi) * row[size_t(m * fpe + part)] + phi * row[size_t(m1 * fpe + part)]);
    }
  }
  a.InvalidateStatistics();
}

void CopyBySignedFrequency(const TArray& source, TArray& target, float factor, bool crop) {
  const int w = source.width, h = source.height, W = target.width, H = target.height;
  const int fpe = FloatsPerElement(source), tfpe = FloatsPerElement(target);
  for (int i = 0; i < h; ++i) {
    const int v = i > h / 2 ? i - h : i;
    if (crop && (v <= -H / 2 || v > H / 2)) continue;
    if (v < -H || v >= H) continue;  // never wraps more than once
    for (int j = 0; j < w; ++j) {
      const int u = j > w / 2 ? j - w : j;
      if (crop && (u <= -W / 2 || u > W / 2)) continue;
      if (u < -W || u >= W) continue;
      const float* from = source.data + (int64_t(i) * w + j) * fpe;
      float* to = tfpe == 2 ? target.GetRealHK(u, v) : target.GetDataHK(u, v);
      for (int part = 0; part < std::min(fpe, tfpe); ++part) to[part] = from[part] * factor;
    }
  }
}

namespace {

void refuse(const QString& text) { PutMessage(text); }

// Fourier interpolation of the image's pixels onto a W x H grid: the new array
// is made first (so a failed allocation leaves the image as it was), then the
// old pixels are transformed, their coefficients copied by signed frequency
// (times factor, cropped when asked) and transformed back. False after a
// message when the memory cannot be had.
bool fourierInterpolate(TImage& image, int W, int H, float factor, bool crop) {
  TArray* resized = nullptr;
  try {
    resized = new TArray(W, H, ComplexArraySpace);
  } catch (const std::bad_alloc&) {
    refuse("Unable to allocate space for the new image");
    return false;
  }
  resized->storageMode = ReciprocalSpaceStorage;
  const int64_t oldBytes = image.PixelBytes();
  TArray& old = *image.mArray;
  const bool wasComplex = old.isComplex;
  bool transformed = false;
  try {
    transformed = old.FFT();
    if (transformed) {
      CopyBySignedFrequency(old, *resized, factor, crop);
      resized->IFFT(wasComplex, true);
      ReplacePixelArray(image, resized, oldBytes);
      return true;
    }
  } catch (const std::bad_alloc&) {
    refuse("Unable to allocate space for the new image");
  }
  // Put the old pixels back as they were.
  delete resized;
  if (transformed) old.IFFT(wasComplex, true);
  else if (!wasComplex) old.MakeReal();
  image.mData = old.data;
  return false;
}

bool isWholeMultiple(int size, int64_t n) { return n > 0 && size % n == 0; }

// Mean of each n x n block, as a new array.
TArray* blockMeans(const TArray& a, int n) {
  const int W = a.width / n, H = a.height / n, fpe = FloatsPerElement(a);
  auto* out = new TArray(W, H, a.isComplex ? ComplexArraySpace : RealArraySpace);
  out->storageMode = a.storageMode;
  const double scale = 1.0 / (double(n) * n);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      for (int part = 0; part < fpe; ++part) {
        double sum = 0.0;
        for (int r = 0; r < n; ++r) {
          const float* row = a.data + (int64_t(y * n + r) * a.width + int64_t(x) * n) * fpe;
          for (int c = 0; c < n; ++c) sum += row[c * fpe + part];
        }
        out->data[(int64_t(y) * W + x) * fpe + part] = float(sum * scale);
      }
  return out;
}

// After a reduction by factor n: calibrated images keep their physical size
// per pixel block.
void scaleCalibration(TImage& image, double n) {
  if (image.mCalibrationUnit == kPixels) return;
  image.mCalibrationX = float(image.mCalibrationX * n);
  image.mCalibrationY = float(image.mCalibrationY * n);
  image.mPhysicalWidth = float(image.mWidth) * image.mCalibrationX;
  image.mPhysicalHeight = float(image.mHeight) * image.mCalibrationY;
}

void copyAtOffset(const TArray& source, TArray& target, int left, int top) {
  const int fpe = FloatsPerElement(source);
  const size_t rowBytes = size_t(source.width) * fpe * sizeof(float);
  for (int y = 0; y < source.height; ++y)
    std::memcpy(target.data + (int64_t(y + top) * target.width + left) * fpe,
                source.data + int64_t(y) * source.width * fpe, rowBytes);
}

// Fills a new array of the image's kind and storage with a constant and places
// the old pixels in it: by signed frequency for arrays in FFT order, else at
// the given offset.
TArray* paddedArray(const TArray& old, int W, int H, float re, float im, int left, int top) {
  auto* padded = new TArray(W, H, old.isComplex ? ComplexArraySpace : RealArraySpace);
  padded->storageMode = old.storageMode;
  if (old.isComplex) *padded = Cmplx{re, im};
  else *padded = re;
  if (old.storageMode == ReciprocalSpaceStorage) CopyBySignedFrequency(old, *padded, 1.0f, false);
  else copyAtOffset(old, *padded, left, top);
  return padded;
}

} // namespace

// ---- resizing --------------------------------------------------------------------------

bool TImage::ReSize(int width, int height) {
  if (mArray == nullptr) return false;
  if (width == mWidth && height == mHeight) return true;
  if (width < 1 || height < 1) {
    refuse(QString("Cannot resize an image to %1 x %2 pixels").arg(width).arg(height));
    return false;
  }
  // The size is checked before anything is allocated or computed.
  const int64_t pixels = int64_t(width) * height;
  const QString tooLarge = ArraySizeProblem(pixels, pixels * int64_t(IsComplex() ? 8 : 4));
  if (!tooLarge.isEmpty()) {
    refuse(QString("Cannot resize an image to %1 x %2 pixels: %3").arg(width).arg(height).arg(tooLarge));
    return false;
  }
  const int w = mWidth, h = mHeight;
  if (width > w && height > h && width == height) {
    if (!fourierInterpolate(*this, width, height, float(double(width) * height / (double(w) * h)), false)) return false;
  } else {
    const int64_t oldBytes = PixelBytes();
    if (!mArray->ReSize(width, height)) {
      refuse("Unable to allocate space for the new image");
      return false;
    }
    mWidth = width;
    mHeight = height;
    mData = mArray->data;
    sizeOfAllocatedImages.fetch_add(PixelBytes() - oldBytes);
  }
  mCalibrationX *= float(w) / float(width);
  mCalibrationY *= float(h) / float(height);
  mArray->InvalidateStatistics();
  SetGridObjectRect(*this);
  mSizeChanged = true;
  return true;
}

void TImage::Oversample(int n) {
  if (mArray == nullptr || n == 1) return;
  if (n < 1) {
    refuse(QString("Cannot oversample an image by %1").arg(n));
    return;
  }
  const int W = mWidth > 1 ? n * mWidth : mWidth, H = mHeight > 1 ? n * mHeight : mHeight;
  const bool both = W > 1 && H > 1;
  if (!fourierInterpolate(*this, W, H, float(both ? n * n : n), false)) return;
  if (W > 1) mCalibrationX /= float(n);
  if (H > 1) mCalibrationY /= float(n);
  if (!both) return;
  SetGridObjectRect(*this);
  mSizeChanged = true;
}

bool TImage::AdjustSampling(float sampling) {
  if (mArray == nullptr) return false;
  if (!(sampling > 0.0f)) {
    refuse(QString("The sampling must be positive (%1)").arg(sampling));
    return false;
  }
  const int w = mWidth, h = mHeight;
  const int W = inear(mPhysicalWidth / sampling), H = h == 1 ? 1 : inear(mPhysicalHeight / sampling);
  if (W == w && H == h) return true;
  if (W < 1 || H < 1) {
    refuse(QString("A sampling of %1 leaves no pixel of this image").arg(sampling));
    return false;
  }
  if (!fourierInterpolate(*this, W, H, float((double(H) / h) * (double(W) / w)), true)) return false;
  mCalibrationX = sampling;
  if (H > 1) mCalibrationY = sampling;
  SetGridObjectRect(*this);
  mSizeChanged = true;
  return true;
}

EqualSamplingSize EqualSampledSize(int w, int h, float a, float b, float physicalWidth, float physicalHeight) {
  if (!(a > 0.0f && b > 0.0f) || std::fabs((a - b) / a) < 0.001f) return {w, h};
  if (a > b) return {w, inear(physicalHeight / a)};  // y is the finer axis
  return {inear(physicalWidth / b), h};
}

bool TImage::AdjustSampling() {
  if (mArray == nullptr) return false;
  const float a = mCalibrationX, b = mCalibrationY;
  if (!(a > 0.0f && b > 0.0f)) {
    refuse("Equal sampling needs positive calibrations along x and y");
    return false;
  }
  if (std::fabs((a - b) / a) < 0.001f) return true;
  const TArray& old = *mArray;
  const int w = mWidth, h = mHeight, fpe = FloatsPerElement(old);
  const bool rows = a > b;  // y is the finer axis
  const EqualSamplingSize size = EqualSampledSize(w, h, a, b, mPhysicalWidth, mPhysicalHeight);
  const int W = size.width, H = size.height, n = rows ? H : W;
  if (n < 1) {
    refuse("Equal sampling would leave no pixel of this image");
    return false;
  }
  auto* resampled = new TArray(W, H, old.isComplex ? ComplexArraySpace : RealArraySpace);
  resampled->storageMode = old.storageMode;
  const double step = rows ? double(a) / b : double(b) / a;
  const int oldCount = rows ? h : w;
  for (int i = 0; i < n; ++i) {
    const double t = double(i) * step;
    const int m = positiveModulo(int(t), oldCount), m1 = m + 1 == oldCount ? 0 : m + 1;
    const double phi = t - std::trunc(t);
    const int other = rows ? w : h;
    for (int k = 0; k < other; ++k) {
      const int64_t e0 = rows ? int64_t(m) * w + k : int64_t(k) * w + m;
      const int64_t e1 = rows ? int64_t(m1) * w + k : int64_t(k) * w + m1;
      const int64_t out = rows ? int64_t(i) * W + k : int64_t(k) * W + i;
      for (int part = 0; part < fpe; ++part)
        resampled->data[out * fpe + part] =
            float((1.0 - phi) * old.data[e0 * fpe + part] + phi * old.data[e1 * fpe + part]);
    }
  }
  if (rows) mCalibrationY = a;
  else mCalibrationX = b;
  ReplacePixelArray(*this, resampled);
  SetGridObjectRect(*this);
  return true;
}

bool TImage::AdjustSamplingToEqualXY() { return true; }

bool TImage::AdjustAngle() {
  if (mArray == nullptr) return false;
  const float gamma = mGamma;
  if (std::fabs(gamma - 90.0f) < 0.005f) return true;
  const float radians = gamma * float(Pi / 180.0);
  const float cx = mPhysicalWidth / float(mWidth), cy = mPhysicalHeight / float(mHeight);
  if (!(cx > 0.0f && cy > 0.0f)) {
    refuse("Removing the axis angle needs a positive physical width and height");
    return false;
  }
  mCalibrationX = cx;
  mCalibrationY = cy;
  float shift = -std::cos(radians) * cy / cx;
  if (std::fabs(shift - 0.5f) < 1e-5f) shift = 0.5f;  // the hexagonal cell with equal sampling
  ShearRowsPeriodically(*mArray, shift);
  mGamma = 90.0f;
  mPhysicalHeight *= std::sin(radians);
  mCalibrationY = mPhysicalHeight / float(mHeight);
  SetPlainObjectRect(*this);
  return AdjustSampling();
}

// ---- block averaging and binning -------------------------------------------------------

void TImage::downsampleAverage(int n) {
  if (mArray == nullptr || n == 1) return;
  if (n < 1 || !isWholeMultiple(mWidth, n) || !isWholeMultiple(mHeight, n)) {
    refuse(QString("Averaging %1 x %1 blocks needs an image size that is a multiple of %1 (this one is %2 x %3)")
               .arg(n)
               .arg(mWidth)
               .arg(mHeight));
    return;
  }
  ReplacePixelArray(*this, blockMeans(*mArray, n));
  scaleCalibration(*this, n);
  SetGridObjectRect(*this);
}

void TImage::scaleDownBy2n(int n) {
  if (mArray == nullptr || n == 0) return;
  const int64_t block = n > 0 && n < 31 ? int64_t(1) << n : 0;
  if (!isWholeMultiple(mWidth, block) || !isWholeMultiple(mHeight, block)) {
    refuse(QString("Halving the image %1 times needs a size that is a multiple of 2^%1 (this one is %2 x %3)")
               .arg(n)
               .arg(mWidth)
               .arg(mHeight));
    return;
  }
  for (int i = 0; i < n; ++i) ReplacePixelArray(*this, blockMeans(*mArray, 2));
  scaleCalibration(*this, double(block));
  SetGridObjectRect(*this);
}

void TImage::downSampleBy2n(int n) { scaleDownBy2n(n); }

void TImage::Scale(float xPercent, float yPercent) {
  if (mArray == nullptr) return;
  const int W = inear(float(mWidth) * xPercent / 100.0f), H = inear(float(mHeight) * yPercent / 100.0f);
  if (W < 1 || H < 1) {
    refuse(QString("Scaling by %1 % x %2 % leaves no pixel of this image").arg(xPercent).arg(yPercent));
    return;
  }
  if (std::fabs(xPercent - yPercent) < 0.01f) {
    const float ratio = float(mWidth) / float(W);
    const int f = inear(ratio);
    if (std::fabs(ratio - float(f)) < 0.01f && f >= 1 && mWidth % f == 0 && mHeight % f == 0) {
      downsampleAverage(f);
      return;
    }
  }
  ReSize(W, H);
}

TImage* TImage::bin(int n) {
  if (mArray == nullptr) return nullptr;
  const int W = n >= 1 ? mWidth / n : 0, H = n >= 1 ? mHeight / n : 0;
  if (W < 1 || H < 1) {
    refuse(QString("Binning by %1 leaves no pixel of this %2 x %3 image").arg(n).arg(mWidth).arg(mHeight));
    return nullptr;
  }
  const TArray& a = *mArray;
  const int fpe = FloatsPerElement(a);
  std::vector<float> sums(size_t(W) * H * fpe, 0.0f);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      for (int part = 0; part < fpe; ++part) {
        double sum = 0.0;
        for (int r = 0; r < n; ++r)
          for (int c = 0; c < n; ++c) sum += a.data[(int64_t(y * n + r) * mWidth + x * n + c) * fpe + part];
        sums[(size_t(y) * W + x) * fpe + part] = float(sum);
      }
  auto* binned = new TImage(W, H, sums.data(), 90.0f, a.isComplex ? ComplexFloatData : FloatData);
  binned->mWhiteBackground = mWhiteBackground;
  binned->mCalibrationUnit = mCalibrationUnit;
  binned->UpdateCalibrationUnitString();
  if (mCalibrationUnit != kPixels) {
    binned->mCalibrationX = mCalibrationX * float(n);
    binned->mCalibrationY = mCalibrationY * float(n);
    binned->mPhysicalWidth = float(W) * binned->mCalibrationX;
    binned->mPhysicalHeight = float(H) * binned->mCalibrationY;
  }
  return binned;
}

// ---- extraction, tiling and padding ----------------------------------------------------

TImage* TImage::Extract(float x, float y, int width, int height) {
  if (mArray == nullptr || width < 1 || height < 1) return nullptr;
  const float hw = float(width) / 2.0f, hh = float(height) / 2.0f;
  if (x - hw < 0.0f || y - hh < 0.0f || x + hw > float(mWidth - 1) || y + hh > float(mHeight - 1)) return nullptr;
  const TArray& a = *mArray;
  const int fpe = FloatsPerElement(a);
  std::vector<float> pixels(size_t(width) * height * fpe);
  for (int j = 0; j < height; ++j) {
    const float sy = float(j) + y - hh;
    const int n = int(sy);
    const int n1 = std::min(n + 1, mHeight - 1);
    const double psi = sy - float(n);
    for (int i = 0; i < width; ++i) {
      const float sx = float(i) + x - hw;
      const int m = int(sx);
      const int m1 = std::min(m + 1, mWidth - 1);
      const double phi = sx - float(m);
      for (int part = 0; part < fpe; ++part) {
        auto at = [&](int c, int r) { return double(a.data[(int64_t(r) * mWidth + c) * fpe + part]); };
        pixels[(size_t(j) * width + i) * fpe + part] =
            float(bilinearCorners(at(m, n), at(m1, n), at(m, n1), at(m1, n1), phi, psi));
      }
    }
  }
  return new TImage(width, height, pixels.data(), 90.0f, a.isComplex ? ComplexFloatData : FloatData);
}

void TImage::Repeat(int nx, int ny) {
  if (mArray == nullptr || (nx == 1 && ny == 1)) return;
  if (nx < 1 || ny < 1) {
    refuse(QString("Cannot tile an image %1 x %2 times").arg(nx).arg(ny));
    return;
  }
  const int64_t oldBytes = PixelBytes();
  try {
    mArray->Repeat(nx, ny);
  } catch (const std::bad_alloc&) {
    refuse("Unable to allocate space for the new image");
    return;
  }
  mWidth = mArray->width;
  mHeight = mArray->height;
  mData = mArray->data;
  sizeOfAllocatedImages.fetch_add(PixelBytes() - oldBytes);
  mPhysicalWidth *= float(nx);
  mPhysicalHeight *= float(ny);
  mArray->InvalidateStatistics();
  SetGridObjectRect(*this);
}

void TImage::PadToPowersOf2() {
  if (mArray == nullptr) return;
  if (mWidth == mHeight && IsPower2(mWidth)) return;
  const int larger = std::max(mWidth, mHeight);
  const double lg = std::log2(double(larger));
  int k = int(std::floor(lg));
  if (lg - k > 1e-5) ++k;
  const int N = 1 << k;
  const float fill = mArray->isComplex ? 0.0f : float(mArray->Mean());
  ReplacePixelArray(*this, paddedArray(*mArray, N, N, fill, 0.0f, (N - mWidth) / 2, (N - mHeight) / 2));
  SetPlainObjectRect(*this);
}

void TImage::PadWithConstant(int width, int height, PaddingOption option, float real, float imaginary) {
  if (mArray == nullptr) return;
  const int w = mWidth, h = mHeight;
  if (width < w || height < h) {
    refuse(QString("Padding cannot make the image smaller: %1 x %2 is less than %3 x %4")
               .arg(width)
               .arg(height)
               .arg(w)
               .arg(h));
    return;
  }
  int left = 0, top = 0;
  switch (option) {
  case kPadCenter:
    left = (width - w) / 2;
    top = (height - h) / 2;
    break;
  case kPadTopRight: left = width - w; break;
  case kPadBottomLeft: top = height - h; break;
  case kPadBottomRight:
    left = width - w;
    top = height - h;
    break;
  default: break;
  }
  ReplacePixelArray(*this, paddedArray(*mArray, width, height, real, imaginary, left, top));
  SetPlainObjectRect(*this);
  mArray->InvalidateStatistics();
  if (mDisplayed) Update(true);
}

// ---- shifts, mean and centre of mass ---------------------------------------------------

void TImage::ShiftOrigin(float dx, float dy) {
  if (mArray == nullptr) return;
  mArray->ShiftOrigin(dx, dy);
  mData = mArray->data;
  mArray->InvalidateStatistics();
}

void TImage::ZeroMean(FRect* region) {
  if (mArray == nullptr || mArray->count == 0) return;
  TArray& a = *mArray;
  if (region == nullptr) {
    if (mMeanIsZero) return;
    if (a.isComplex) {
      a -= a.CMean();
    } else {
      double sum = 0.0;
      for (int64_t i = 0; i < a.count; ++i) sum += a.data[i];
      a -= float(sum / double(a.count));
    }
    a.InvalidateStatistics();
    mMeanIsZero = true;
    mMean = 0.0;
    return;
  }
  // Complex images lose their complex mean, real ones their mean.
  const Cmplx cm = a.isComplex ? a.CMean(region) : Cmplx{};
  mMean = a.isComplex ? std::hypot(double(cm.re), double(cm.im)) : a.Mean(region);
  // The rows and columns of the region, kept inside the image.
  const int top = std::clamp(RegionEdge(region->top, mHeight), 0, mHeight);
  const int bottom = std::clamp(RegionEdge(region->bottom, mHeight), 0, mHeight);
  const int left = std::clamp(RegionEdge(region->left, mWidth), 0, mWidth);
  const int right = std::clamp(RegionEdge(region->right, mWidth), 0, mWidth);
  const int fpe = FloatsPerElement(a);
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      float* e = a.data + (int64_t(y) * mWidth + x) * fpe;
      e[0] -= a.isComplex ? cm.re : float(mMean);
      if (fpe == 2) e[1] -= cm.im;
    }
  a.InvalidateStatistics();
}

void TImage::CenterOfMass(float& x, float& y) {
  if (mArray == nullptr) return;
  const TArray& a = *mArray;
  const int fpe = FloatsPerElement(a);
  double S = 0.0, X = 0.0, Y = 0.0;
  for (int r = 0; r < mHeight; ++r)
    for (int c = 0; c < mWidth; ++c) {
      const double v = a.data[(int64_t(r) * mWidth + c) * fpe];
      S += v;
      X += v * c;
      Y += v * r;
    }
  if (S == 0.0) {
    // No weight at all: the centre of the pixel grid.
    x = float(mWidth - 1) / 2.0f;
    y = float(mHeight - 1) / 2.0f;
    return;
  }
  x = float(X / S);
  y = float(Y / S);
}

// ---- copying between images ------------------------------------------------------------

namespace {

bool rectInside(const TRect& r, const TImage& image) {
  return r.left >= 0 && r.top >= 0 && r.right <= image.mWidth && r.bottom <= image.mHeight && r.left < r.right &&
         r.top < r.bottom;
}

} // namespace

void CopyImage(TImage* source, TImage* target, TRect* sourceRect, TRect* targetRect) {
  if (source == nullptr || target == nullptr || source->mArray == nullptr || target->mArray == nullptr) return;
  if (targetRect != nullptr) return;
  const int64_t oldBytes = target->PixelBytes();
  if (sourceRect == nullptr) {
    *target->mArray = *source->mArray;
  } else {
    if (!rectInside(*sourceRect, *source)) {
      PutMessage("The rectangle to copy lies outside the source image");
      return;
    }
    *target->mArray = TArray(*source->mArray, sourceRect);
  }
  target->mData = target->mArray->data;
  target->mIsComplex = target->mArray->isComplex;
  TImage::sizeOfAllocatedImages.fetch_add(target->PixelBytes() - oldBytes);
}

void CopyImageToImage(TImage* source, TRect* sourceRect, TImage* target, TRect* targetRect, float factor) {
  if (source == nullptr || target == nullptr || sourceRect == nullptr || targetRect == nullptr) return;
  if (source->mArray == nullptr || target->mArray == nullptr) return;
  if (!rectInside(*sourceRect, *source) || !rectInside(*targetRect, *target)) return;
  if (sourceRect->Width() != targetRect->Width() || sourceRect->Height() != targetRect->Height()) return;
  const TArray& s = *source->mArray;
  TArray& t = *target->mArray;
  if (s.isComplex != t.isComplex) return;
  const int fpe = FloatsPerElement(s), columns = sourceRect->Width() * fpe;
  for (int y = 0; y < sourceRect->Height(); ++y) {
    const float* from = s.data + (int64_t(sourceRect->top + y) * s.width + sourceRect->left) * fpe;
    float* to = t.data + (int64_t(targetRect->top + y) * t.width + targetRect->left) * fpe;
    if (factor == 1.0f) std::memcpy(to, from, size_t(columns) * sizeof(float));
    else
      for (int i = 0; i < columns; ++i) to[i] = from[i] * factor;
  }
  t.InvalidateStatistics();
}
