#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ImageTestSupport.h"
#include "image/TImage.h"
#include "tests/support/EngineThreadCount.h"

TEST(ImageArithmetic, RealPlusComplexBecomesComplex) {
  auto a = RealImage(4, 4, {1, 2, 3, 4});
  auto b = ComplexImage(4, 4, {10, 20, 30, 40});
  a->mContrast = 3.0f;
  a->mBrightness = 0.1f;
  a->mRealBeforeTransform = true;
  const int64_t before = TImage::sizeOfAllocatedImages;
  *a += *b;
  EXPECT_EQ(TImage::sizeOfAllocatedImages - before, 64);
  EXPECT_TRUE(a->mIsComplex);
  EXPECT_FLOAT_EQ(a->mArray->data[0], 11.0f);
  EXPECT_FLOAT_EQ(a->mArray->data[1], 20.0f);
  EXPECT_FLOAT_EQ(a->mArray->data[2], 32.0f);
  EXPECT_FLOAT_EQ(a->mArray->data[3], 40.0f);
  EXPECT_FLOAT_EQ(a->mContrast, 1.0f);
  EXPECT_FLOAT_EQ(a->mBrightness, 0.5f);
  EXPECT_FALSE(a->mRealBeforeTransform);
  EXPECT_TRUE(a->mModified);
  EXPECT_EQ(a->mArray->cachedMean, kStatisticNotComputed);
}

TEST(ImageArithmetic, OperatorsAndSizeMismatch) {
  struct Case {
    const char* name;
    void (*apply)(TImage&, const TImage&);
    float expected;
  };
  const Case cases[] = {
      {"+", [](TImage& a, const TImage& b) { a += b; }, 8.0f},
      {"-", [](TImage& a, const TImage& b) { a -= b; }, 4.0f},
      {"*", [](TImage& a, const TImage& b) { a *= b; }, 12.0f},
      {"/", [](TImage& a, const TImage& b) { a /= b; }, 3.0f},
  };
  for (const Case& c : cases) {
    auto a = RealImage(2, 1, {6, 6});
    auto b = RealImage(2, 1, {2, 2});
    c.apply(*a, *b);
    EXPECT_FLOAT_EQ(Pixel(*a, 1, 0), c.expected) << c.name;
  }
  auto a = RealImage(2, 1, {6, 6});
  auto b = RealImage(3, 1, {2, 2, 2});
  *a += *b;  // refused by the pixel array, which reports it
  EXPECT_FLOAT_EQ(Pixel(*a, 0, 0), 6.0f);
}

TEST(ImageArithmetic, DirectSpaceDataAreReorderedBeforeMeetingFourierData) {
  auto fourier = RealImage(2, 2, {1, 0, 0, 0});
  fourier->mRealSpace = false;
  fourier->mArray->storageMode = ReciprocalSpaceStorage;
  // Centred storage: the zero frequency is element (1, 1).
  auto direct = RealImage(2, 2, {0, 0, 0, 5});
  *fourier += *direct;
  EXPECT_FALSE(fourier->mRealSpace);
  EXPECT_FALSE(direct->mRealSpace);
  EXPECT_EQ(direct->mArray->storageMode, ReciprocalSpaceStorage);
  EXPECT_FLOAT_EQ(Pixel(*fourier, 0, 0), 6.0f);

  auto left = RealImage(2, 2, {0, 0, 0, 5});
  auto right = RealImage(2, 2, {1, 0, 0, 0});
  right->mRealSpace = false;
  right->mArray->storageMode = ReciprocalSpaceStorage;
  *left += *right;
  EXPECT_FALSE(left->mRealSpace);
  EXPECT_EQ(left->mArray->storageMode, ReciprocalSpaceStorage);
  EXPECT_FLOAT_EQ(Pixel(*left, 0, 0), 6.0f);
}

TEST(ImageArithmetic, MergeClipsToTheTarget) {
  TImage target(16, 16, nullptr, 90.0f, FloatData);
  auto source = RealImage(10, 10, {});
  for (int i = 0; i < 100; ++i) source->mArray->data[i] = float(i + 1);
  target.Merge(source.get(), -3, 8);
  int copied = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const float v = Pixel(target, x, y);
      if (x <= 6 && y >= 8) {
        EXPECT_FLOAT_EQ(v, Pixel(*source, x + 3, y - 8)) << x << "," << y;
        ++copied;
      } else {
        EXPECT_FLOAT_EQ(v, 0.0f) << x << "," << y;
      }
    }
  EXPECT_EQ(copied, 7 * 8);

  TImage untouched(16, 16, nullptr, 90.0f, FloatData);
  untouched.Merge(source.get(), 20, 20);
  EXPECT_FLOAT_EQ(untouched.mArray->Sum(), 0.0f);
}

TEST(ImageArithmetic, MergeOfComplexSourceMakesTargetComplex) {
  TImage target(4, 4, nullptr, 90.0f, FloatData);
  auto source = ComplexImage(1, 1, {2, 3});
  const int64_t before = TImage::sizeOfAllocatedImages;
  target.Merge(source.get(), 1, 1);
  EXPECT_TRUE(target.mIsComplex);
  EXPECT_EQ(TImage::sizeOfAllocatedImages - before, 64);
  EXPECT_FLOAT_EQ(target.mArray->GetRealHK(1, 1)[1], 3.0f);
}

TEST(ImageStatistics, RealAndComplexPixels) {
  auto real = RealImage(2, 2, {1, 2, 3, 4});
  real->SetMeanAndStandardDeviation();
  EXPECT_DOUBLE_EQ(real->mMean, 2.5);
  EXPECT_NEAR(real->mStandardDeviation, std::sqrt(1.25), 1e-12);
  EXPECT_FLOAT_EQ(real->mMinimum, 1.0f);
  EXPECT_FLOAT_EQ(real->mMaximum, 4.0f);
  EXPECT_DOUBLE_EQ(real->mArray->cachedMean, 2.5);

  auto complex = ComplexImage(2, 1, {3, 4, 0, 0});
  complex->SetMeanAndStandardDeviation();
  EXPECT_DOUBLE_EQ(complex->mMean, 2.5);
  EXPECT_DOUBLE_EQ(complex->mStandardDeviation, 2.5);

  auto zero = RealImage(2, 1, {-1, 1});
  zero->mMeanIsZero = true;
  zero->SetMeanAndStandardDeviation();
  EXPECT_TRUE(zero->mMeanIsZero);
  zero->mArray->data[0] = 0.0f;
  zero->SetMeanAndStandardDeviation();
  EXPECT_FALSE(zero->mMeanIsZero);
}

TEST(ImageArithmetic, IntensityAndPhaseMakeTheImageReal) {
  auto z = ComplexImage(2, 1, {3, 4, 0, -2});
  z->mContrast = 2.0f;
  const int64_t before = TImage::sizeOfAllocatedImages;
  z->Intensity();
  EXPECT_FALSE(z->mIsComplex);
  EXPECT_EQ(TImage::sizeOfAllocatedImages - before, -8);
  EXPECT_FLOAT_EQ(Pixel(*z, 0, 0), 25.0f);
  EXPECT_FLOAT_EQ(z->mContrast, 1.0f);
  EXPECT_TRUE(z->mRealBeforeTransform);

  auto p = ComplexImage(2, 1, {0, 1, -1, 0});
  p->Phase(0);
  EXPECT_NEAR(Pixel(*p, 0, 0), M_PI / 2, 1e-6);
  EXPECT_NEAR(Pixel(*p, 1, 0), M_PI, 1e-6);
}

// Statistics over many blocks (a size no block count divides, values far
// from zero on a slope across the blocks, where a sum of squares about a
// wrong mean shows at once): those of sums in long double, and the same to the
// bit on one thread and on four.
TEST(ImageStatistics, ManyBlocksAgreeWithLongDoubleSumsOnAnyThreads) {
  const int w = 1031, h = 397;
  for (const bool complex : {false, true}) {
    SCOPED_TRACE(complex ? "complex" : "real");
    std::vector<float> values(size_t(w) * h * (complex ? 2 : 1));
    // A slope across the blocks (their means differ) and a small ripple.
    for (size_t i = 0; i < values.size(); ++i)
      values[i] = 1.0e4f + float(i) * 0.01f + float((i * 7919) % 1013) * 0.01f;
    auto image = std::make_unique<TImage>(w, h, nullptr, 90.0f, FloatData);
    if (complex) image->mArray->MakeComplex();
    std::copy(values.begin(), values.end(), image->mArray->data);
    long double sum = 0.0L, lo = 1e30L, hi = -1e30L;
    const size_t n = size_t(w) * h;
    const auto value = [&](size_t i) -> long double {
      if (!complex) return values[i];
      return std::sqrt(float(values[2 * i]) * values[2 * i] + values[2 * i + 1] * values[2 * i + 1]);
    };
    for (size_t i = 0; i < n; ++i) {
      sum += value(i);
      lo = std::min(lo, value(i));
      hi = std::max(hi, value(i));
    }
    const long double mean = sum / n;
    long double squares = 0.0L;
    for (size_t i = 0; i < n; ++i) squares += (value(i) - mean) * (value(i) - mean);
    const double deviation = double(std::sqrt(squares / n));
    double means[2], deviations[2];
    for (const int threads : {1, 4}) {
      const ThreadCount count(threads);
      image->SetMeanAndStandardDeviation();
      means[threads == 4] = image->mMean;
      deviations[threads == 4] = image->mStandardDeviation;
      EXPECT_NEAR(image->mMean, double(mean), 1e-12 * double(mean));
      EXPECT_NEAR(image->mStandardDeviation, deviation, 1e-5 * deviation);
      EXPECT_EQ(image->mMinimum, float(lo));
      EXPECT_EQ(image->mMaximum, float(hi));
    }
    EXPECT_EQ(means[0], means[1]);
    EXPECT_EQ(deviations[0], deviations[1]);
  }
}
