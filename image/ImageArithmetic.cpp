// Pixel-by-pixel combination of images, pasting one image into another, the
// basic statistics, and the complex-to-real conversions of an image.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "core/Platform.h"
#include "core/numeric/FFTWCalls.h"
#include "core/numeric/ValueRange.h"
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

namespace {

struct StatisticsPartial {
  double sum = 0.0, squares = 0.0;
  float lo = 1e30f, hi = -1e30f;
};

// The sum, least, largest and squared deviations from their own mean of n
// values: the sums eight side by side (each a chain of its own, joined in
// order at the end, kept here and written once: the blocks' results lie
// side by side), the range and the deviations in passes of their own while
// the values are in the cache.
ALSO_BUILT_FOR_AVX2 StatisticsPartial blockStatistics(const float* v, int64_t n) {
  constexpr int kLanes = 8;
  double sums[kLanes] = {}, squares[kLanes] = {};
  const int64_t whole = n / kLanes * kLanes;
  for (int64_t i = 0; i < whole; i += kLanes)
    for (int j = 0; j < kLanes; ++j) sums[j] += v[i + j];
  for (int64_t i = whole; i < n; ++i) sums[0] += v[i];
  StatisticsPartial p;
  for (int j = 0; j < kLanes; ++j) p.sum += sums[j];
  const ValueRange range = RangeOfValues(v, n, {p.lo, p.hi});
  p.lo = range.least;
  p.hi = range.largest;
  const double blockMean = p.sum / double(n);
  for (int64_t i = 0; i < whole; i += kLanes)
    for (int j = 0; j < kLanes; ++j) {
      const double deviation = v[i + j] - blockMean;
      squares[j] += deviation * deviation;
    }
  for (int64_t i = whole; i < n; ++i) {
    const double deviation = v[i] - blockMean;
    squares[0] += deviation * deviation;
  }
  for (int j = 0; j < kLanes; ++j) p.squares += squares[j];
  return p;
}

// The owner of the moduli's per-thread scratch.
struct BlockModuli;

// The same of the moduli of n complex values, taken once into this thread's
// scratch.
ALSO_BUILT_FOR_AVX2 StatisticsPartial complexBlockStatistics(const float* d, int64_t n) {
  float* moduli = ThreadScratch<float, BlockModuli>((size_t(n) + 1) / 2);
  if (!moduli) throw std::bad_alloc();
  for (int64_t i = 0; i < n; ++i) {
    const float re = d[2 * i], im = d[2 * i + 1];
    moduli[i] = std::sqrt(re * re + im * im);
  }
  return blockStatistics(moduli, n);
}

} // namespace

void TImage::SetMeanAndStandardDeviation() {
  mMean = 0.0;
  mStandardDeviation = 0.0;
  mMinimum = 1e30f;
  mMaximum = -1e30f;
  if (mArray == nullptr || mArray->data == nullptr) return;
  const int64_t n = int64_t(mArray->width) * mArray->height;
  const float* d = mArray->data;
  const bool complex = mArray->isComplex;
  // In blocks of a fixed size on the engine's parts, joined in order as
  // sums of squares about the whole mean, sum_b (M2_b + n_b (mean_b -
  // mean)^2): one pass over the memory, the same whatever the threads.
  constexpr int64_t kBlock = int64_t(1) << 16;
  const int blocks = int((n + kBlock - 1) / kBlock);
  std::vector<StatisticsPartial> partial(size_t(std::max(blocks, 0)));
  RunForEachIndex(blocks, [&](int b) {
    const int64_t first = int64_t(b) * kBlock, end = std::min(n, first + kBlock);
    partial[size_t(b)] =
        complex ? complexBlockStatistics(d + 2 * first, end - first) : blockStatistics(d + first, end - first);
  });
  double sum = 0.0;
  float lo = 1e30f, hi = -1e30f;
  for (const StatisticsPartial& p : partial) {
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
