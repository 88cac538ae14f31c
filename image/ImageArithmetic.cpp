// Pixel-by-pixel combination of images, pasting one image into another, the
// basic statistics, and the complex-to-real conversions of an image.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/progress/ParallelParts.h"
#include "image/TImage.h"

void TImage::promoteToComplex() {
  if (mArray == nullptr || mArray->isComplex) return;
  const int64_t pixels = int64_t(mWidth) * mHeight;
  sizeOfAllocatedImages.fetch_sub(4 * pixels);
  mArray->MakeComplex();
  mData = mArray->data;
  mIsComplex = true;
  mArray->InvalidateStatistics();
  mContrast = 1.0f;
  mBrightness = 0.5f;
  mLimitsFixed = false;
  if (mDisplayed) Update(true);
  sizeOfAllocatedImages.fetch_add(8 * pixels);
}

template <class Op>
TImage& TImage::combine(const TImage& constOther, Op op) {
  // The domain rule may reorder the other image's data, as callers expect.
  auto& other = const_cast<TImage&>(constOther);
  if (mArray == nullptr || other.mArray == nullptr) return *this;
  if (mRealSpace != other.mRealSpace) {
    if (mRealSpace) {
      mArray->ConvertToReciprocalSpaceStorage();
    } else {
      other.mArray->ConvertToReciprocalSpaceStorage();
      other.mRealSpace = false;
    }
    mRealSpace = false;
    mArray->storageMode = ReciprocalSpaceStorage;
  }
  if (other.mArray->isComplex) {
    mRealBeforeTransform = false;
    promoteToComplex();
  }
  op(*mArray, *other.mArray);
  mData = mArray->data;
  mIsComplex = mArray->isComplex;
  mModified = true;
  mArray->InvalidateStatistics();
  return *this;
}

TImage& TImage::operator+=(const TImage& other) {
  return combine(other, [](TArray& a, const TArray& b) { a += b; });
}
TImage& TImage::operator-=(const TImage& other) {
  return combine(other, [](TArray& a, const TArray& b) { a -= b; });
}
TImage& TImage::operator*=(const TImage& other) {
  return combine(other, [](TArray& a, const TArray& b) { a *= b; });
}
TImage& TImage::operator/=(const TImage& other) {
  return combine(other, [](TArray& a, const TArray& b) { a /= b; });
}

void TImage::Merge(TImage* source, int x, int y) {
  if (source == nullptr || source->mArray == nullptr || mArray == nullptr) return;
  const int W = mWidth, H = mHeight, w = source->mWidth, h = source->mHeight;
  const int columns = w + std::min(x, 0) - std::max(x + w - W, 0);
  const int rows = h + std::min(y, 0) - std::max(y + h - H, 0);
  if (columns <= 0 || rows <= 0) return;
  if (mArray->isComplex && !source->mArray->isComplex) source->promoteToComplex();
  else if (!mArray->isComplex && source->mArray->isComplex) promoteToComplex();
  const int floats = mArray->isComplex ? 2 : 1;
  const int left = std::max(x, 0), top = std::max(y, 0);
  for (int j = top; j < top + rows; ++j) {
    const float* from = source->mArray->data + (int64_t(j - y) * w + (left - x)) * floats;
    float* to = mArray->data + (int64_t(j) * W + left) * floats;
    std::memcpy(to, from, size_t(columns) * floats * sizeof(float));
  }
}

void TImage::SetMeanAndStandardDeviation() {
  mMean = 0.0;
  mStandardDeviation = 0.0;
  mMinimum = 1e30f;
  mMaximum = -1e30f;
  if (mArray == nullptr || mArray->data == nullptr) return;
  const int64_t n = int64_t(mArray->width) * mArray->height;
  const float* d = mArray->data;
  const bool complex = mArray->isComplex;
  auto value = [&](int64_t i) {
    if (!complex) return d[i];
    const float re = d[2 * i], im = d[2 * i + 1];
    return std::sqrt(re * re + im * im);
  };
  // In blocks of a fixed size on the engine's parts: each block's sum and
  // its squared deviations from its own mean (a second pass over the block
  // while it is in the cache), joined in order as sums of squares about the
  // whole mean, sum_b (M2_b + n_b (mean_b - mean)^2): one pass over the
  // memory, the same whatever the threads.
  constexpr int64_t kBlock = int64_t(1) << 16;
  const int blocks = int((n + kBlock - 1) / kBlock);
  struct Partial {
    double sum = 0.0, squares = 0.0;
    float lo = 1e30f, hi = -1e30f;
  };
  std::vector<Partial> partial(size_t(std::max(blocks, 0)));
  RunForEachIndex(blocks, [&](int b) {
    const int64_t first = int64_t(b) * kBlock, end = std::min(n, first + kBlock);
    // Eight sums side by side (each a chain of its own, added in order at
    // the end), kept here and written once: the blocks' results lie side
    // by side.
    constexpr int kLanes = 8;
    double sums[kLanes] = {}, squares[kLanes] = {};
    float los[kLanes], his[kLanes];
    std::fill_n(los, kLanes, 1e30f);
    std::fill_n(his, kLanes, -1e30f);
    const int64_t whole = first + (end - first) / kLanes * kLanes;
    for (int64_t i = first; i < whole; i += kLanes)
      for (int j = 0; j < kLanes; ++j) {
        const float v = value(i + j);
        los[j] = v < los[j] ? v : los[j];
        his[j] = v > his[j] ? v : his[j];
        sums[j] += v;
      }
    for (int64_t i = whole; i < end; ++i) {
      const float v = value(i);
      los[0] = v < los[0] ? v : los[0];
      his[0] = v > his[0] ? v : his[0];
      sums[0] += v;
    }
    Partial p;
    for (int j = 0; j < kLanes; ++j) {
      p.sum += sums[j];
      p.lo = std::min(p.lo, los[j]);
      p.hi = std::max(p.hi, his[j]);
    }
    const double blockMean = p.sum / double(end - first);
    for (int64_t i = first; i < whole; i += kLanes)
      for (int j = 0; j < kLanes; ++j) {
        const float deviation = float(value(i + j) - blockMean);
        squares[j] += double(deviation * deviation);
      }
    for (int64_t i = whole; i < end; ++i) {
      const float deviation = float(value(i) - blockMean);
      squares[0] += double(deviation * deviation);
    }
    for (int j = 0; j < kLanes; ++j) p.squares += squares[j];
    partial[size_t(b)] = p;
  });
  double sum = 0.0;
  float lo = 1e30f, hi = -1e30f;
  for (const Partial& p : partial) {
    sum += p.sum;
    lo = std::min(lo, p.lo);
    hi = std::max(hi, p.hi);
  }
  const double mean = sum / double(n);
  double total = 0.0;
  for (int b = 0; b < blocks; ++b) {
    const double count = double(std::min(n, (int64_t(b) + 1) * kBlock) - int64_t(b) * kBlock);
    const double offset = partial[size_t(b)].sum / count - mean;
    total += partial[size_t(b)].squares + count * offset * offset;
  }
  mMinimum = lo;
  mMaximum = hi;
  mMean = mean;
  mStandardDeviation = std::sqrt(total / double(n));
  if (!(mean == 0.0)) mMeanIsZero = false;
  mArray->cachedMin = lo;
  mArray->cachedMax = hi;
  mArray->cachedMean = mMean;
  mArray->cachedStdv = mStandardDeviation;
}

void TImage::finishComplexToReal() {
  mData = mArray->data;
  mIsComplex = mArray->isComplex;
  mArray->InvalidateStatistics();
  mContrast = 1.0f;
  mBrightness = 0.5f;
  mLimitsFixed = false;
  mComplexDisplayMode = kModulus;
  mRealBeforeTransform = true;
  if (mDisplayed) Update(true);
}

void TImage::Intensity() {
  if (mArray == nullptr) return;
  ConvertingToReal();
  mArray->Intensity(false);
  finishComplexToReal();
}

void TImage::Phase(int range) {
  if (mArray == nullptr) return;
  ConvertingToReal();
  mArray->Phase(range != 0);
  finishComplexToReal();
}

void TImage::Modulus() {
  if (mArray == nullptr) return;
  ConvertingToReal();
  mArray->Modulus(false);
  finishComplexToReal();
}

void TImage::Real(bool toRealSpace) {
  if (mArray == nullptr) return;
  ConvertingToReal();
  mArray->RealPart(toRealSpace);
  finishComplexToReal();
}

void TImage::Imaginary(bool toRealSpace) {
  if (mArray == nullptr) return;
  ConvertingToReal();
  if (mArray->isComplex) mArray->ImaginaryPart(toRealSpace);
  else *mArray = 0.0f;
  finishComplexToReal();
}
