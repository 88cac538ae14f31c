#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ImageTestSupport.h"
#include "ProcessingTestImages.h"
#include "core/numeric/FFTWPlanContext.h"
#include "image/ImageNoiseFilters.h"
#include "image/TImage.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

using CopyFilter = TImage* (TImage::*)(float);

struct NamedFilter {
  const char* name;
  CopyFilter filter;
};

const NamedFilter kFilters[] = {
    {"Wiener", &TImage::WienerFilter},
    {"threshold", &TImage::ThresholdFilter},
    {"background", &TImage::BackgroundSubtractFilter},
};

} // namespace

TEST(NoiseFilters, RingMedians) {
  // 8 pairs per row; rows 0 .. 3 are read. Put the value 1 + ring into the
  // first float of every element, except ring 2 which holds a spread of
  // values whose median is known.
  const int n = 8;
  std::vector<float> pairs(size_t(2) * n * n, 0.0f);
  std::vector<float> ringTwo;
  for (int i = 0; i < n / 2; ++i)
    for (int j = 0; j < n; ++j) {
      const int kx = j > n / 2 ? j - n : j;
      const int r = int(std::floor(std::sqrt(float(kx * kx + i * i)) + 0.5f));
      float v = 1.0f + float(r);
      if (r == 2) {
        v = float(ringTwo.size() * 3 % 7);
        ringTwo.push_back(v);
      }
      pairs[size_t(2) * (i * n + j)] = v;
    }
  std::vector<float> profile(n / 2, -1.0f);
  ASSERT_TRUE(FindMedianBackground(pairs.data(), n, profile.data(), false));
  EXPECT_EQ(profile[0], 1.0f);
  EXPECT_EQ(profile[1], 2.0f);
  EXPECT_EQ(profile[3], 4.0f);
  std::vector<float> sorted = ringTwo;
  std::sort(sorted.begin(), sorted.end());
  const size_t q = sorted.size();
  const float median = q % 2 ? sorted[q / 2] : 0.5f * (sorted[q / 2 - 1] + sorted[q / 2]);
  EXPECT_EQ(profile[2], median);

  // positiveOnly leaves out zeros; a ring of zeros alone has median 0.
  std::vector<float> zeros(size_t(2) * n * n, 0.0f);
  ASSERT_TRUE(FindMedianBackground(zeros.data(), n, profile.data(), true));
  for (float v : profile) EXPECT_EQ(v, 0.0f);

  // n = 1 writes nothing.
  float untouched = 7.0f;
  ASSERT_TRUE(FindMedianBackground(zeros.data(), 1, &untouched, true));
  EXPECT_EQ(untouched, 7.0f);
}

TEST(NoiseFilters, WienerWeightDependsOnTheAbsoluteScale) {
  // With k = 0 the weight is P / (P + 1): an amplitude of 1 is halved, one of
  // 100 keeps 99.99 %; the first element keeps its amplitude; elements outside
  // ring w/2 - 1 are cleared.
  const int w = 8, h = 8;
  std::vector<float> polarBuffer(size_t(2) * w * h, 0.0f), power(size_t(w) * h), noise(w / 2, 0.0f);
  auto set = [&](int j, int i, float a) {
    polarBuffer[size_t(2) * (i * w + j)] = a;
    power[size_t(i * w + j)] = a * a;
  };
  set(0, 0, 5.0f);
  set(1, 0, 1.0f);
  set(0, 2, 100.0f);
  set(4, 4, 3.0f);  // ring 6: beyond the profile
  DoApplyWienerFilter(polarBuffer.data(), noise.data(), power.data(), w, h, 0.0f);
  EXPECT_EQ(polarBuffer[0], 5.0f);
  EXPECT_FLOAT_EQ(polarBuffer[2], 0.5f);
  EXPECT_NEAR(polarBuffer[size_t(2) * (2 * w)], 100.0f * 10000.0f / 10001.0f, 1e-3);
  EXPECT_EQ(polarBuffer[size_t(2) * (4 * w + 4)], 0.0f);

  // The subtraction kernels: amplitude - k * median, never below 0.
  std::vector<float> a = {9.0f, 0.3f, 4.0f, 0.0f, 1.0f, 0.0f, 3.0f, 0.0f};  // 4 elements of a 2 x 2
  std::vector<float> profile = {100.0f};
  DoApplyThresholdFilter(a.data(), profile.data(), 2, 2, 1.0f);
  EXPECT_EQ(profile[0], 0.0f);
  EXPECT_EQ(a[0], 9.0f);
  EXPECT_EQ(a[1], 0.3f) << "phases stay";
  EXPECT_EQ(a[2], 0.0f) << "ring 1 has no profile value";
}

TEST(NoiseFilters, ConstantImagesPassAndLargeConstantsLeaveTheMean) {
  std::vector<float> flat(size_t(32) * 32, 4.5f);
  TImage constant(32, 32, flat.data(), 90.0f, FloatData);
  auto pattern = PatternImage(32, 32);
  const double mean = MeanOf(*pattern);
  for (const NamedFilter& f : kFilters) {
    std::unique_ptr<TImage> same((constant.*f.filter)(1.0f));
    ASSERT_TRUE(same) << f.name;
    for (int i = 0; i < same->mArray->count; ++i) ASSERT_NEAR(same->mArray->data[i], 4.5f, 1e-5) << f.name;
    std::unique_ptr<TImage> flattened((pattern.get()->*f.filter)(1e12f));
    ASSERT_TRUE(flattened) << f.name;
    EXPECT_FALSE(flattened->mArray->isComplex) << f.name;
    EXPECT_TRUE(flattened->mRealSpace) << f.name;
    for (int i = 0; i < flattened->mArray->count; ++i) ASSERT_NEAR(flattened->mArray->data[i], mean, 1e-4) << f.name;
  }
}

TEST(NoiseFilters, CornersOfTheSpectrumAreAlwaysCleared) {
  // A checkerboard lives only at frequency (w/2, h/2), outside the circle of
  // radius w/2: every filter removes it, whatever k.
  const int w = 16;
  std::vector<float> v(size_t(w) * w);
  for (int y = 0; y < w; ++y)
    for (int x = 0; x < w; ++x) v[size_t(y) * w + x] = 3.0f + ((x + y) % 2 ? 1.0f : -1.0f);
  TImage board(w, w, v.data(), 90.0f, FloatData);
  for (const NamedFilter& f : kFilters) {
    std::unique_ptr<TImage> result((board.*f.filter)(0.0f));
    ASSERT_TRUE(result) << f.name;
    for (int i = 0; i < result->mArray->count; ++i) ASSERT_NEAR(result->mArray->data[i], 3.0f, 1e-5) << f.name;
  }
}

TEST(NoiseFilters, ThresholdAndBackgroundSubtractionAgree) {
  auto pattern = PatternImage(64, 64, 7);
  std::unique_ptr<TImage> a(pattern->ThresholdFilter(1.0f)), b(pattern->BackgroundSubtractFilter(1.0f));
  ASSERT_TRUE(a && b);
  EXPECT_LT(MaxDifference(*a->mArray, *b->mArray), 1e-5);
  EXPECT_GT(MaxDifference(*a->mArray, *pattern->mArray), 0.01) << "the filter did something";
  // In place gives the copy's pixels.
  TImage inPlace(*pattern);
  inPlace.thresholdFilter(1.0f);
  EXPECT_LT(MaxDifference(*inPlace.mArray, *a->mArray), 1e-6);
  EXPECT_EQ(inPlace.mArray->storageMode, RealSpaceStorage);
}

TEST(NoiseFilters, RefusedArgumentsLeaveTheImageAlone) {
  CapturingMessageSink sink;
  auto pattern = PatternImage(16, 16);
  const TArray original(*pattern->mArray);
  EXPECT_EQ(pattern->WienerFilter(-1.0f), nullptr);
  pattern->wienerFilter(-0.5f);
  EXPECT_EQ(MaxDifference(*pattern->mArray, original), 0.0);
  ASSERT_EQ(sink.messages().size(), 2);
  EXPECT_EQ(sink.messages()[0], QStringLiteral("The Wiener filter constant must not be negative"));
  std::vector<float> buffer(size_t(2) * 16 * 16, 1.0f);
  EXPECT_FALSE(ApplyWienerFilter(buffer.data(), 16, 16, -2.0f));
  EXPECT_EQ(buffer[5], 1.0f);

  // Too few rows for the ring profile (rows 0 .. w/2 - 1 are read).
  auto wide = PatternImage(32, 8);
  const TArray wideOriginal(*wide->mArray);
  EXPECT_EQ(wide->ThresholdFilter(1.0f), nullptr);
  wide->backgroundSubtractFilter(1.0f);
  EXPECT_EQ(MaxDifference(*wide->mArray, wideOriginal), 0.0);
  EXPECT_FALSE(wide->mArray->isComplex);
  EXPECT_EQ(FindNoiseSpectrum(wide.get(), 0), nullptr);
  EXPECT_TRUE(sink.messages().last().startsWith(QStringLiteral("The noise filters need an image")));
  // A tall image is fine.
  auto tall = PatternImage(16, 40);
  std::unique_ptr<TImage> filtered(tall->WienerFilter(1.0f));
  EXPECT_TRUE(filtered);
}

TEST(NoiseFilters, NoiseSpectrumImages) {
  auto pattern = PatternImage(32, 32, 3);
  std::unique_ptr<TImage> profile(FindNoiseSpectrum(pattern.get(), 0));
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->mWidth, 16);
  EXPECT_EQ(profile->mHeight, 1);
  EXPECT_EQ(Pixel(*profile, 0, 0), 0.0f);
  EXPECT_GT(Pixel(*profile, 5, 0), 0.0f);

  std::unique_ptr<TImage> half(FindNoiseSpectrum(pattern.get(), 1));
  ASSERT_TRUE(half);
  std::unique_ptr<TImage> spectrum(pattern->PowerSpectrum());
  EXPECT_TRUE(half->mLogScale);
  EXPECT_EQ(Pixel(*half, 3, 9), Pixel(*spectrum, 3, 9)) << "left half: the power spectrum";
  EXPECT_FLOAT_EQ(Pixel(*half, 21, 16), Pixel(*profile, 5, 0)) << "right half: noise power at radius 5";
  EXPECT_EQ(Pixel(*half, 31, 31), 0.0f) << "beyond radius w/2 - 1";

  std::unique_ptr<TImage> full(FindNoiseSpectrum(pattern.get(), 2));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->mWidth, 32);
  EXPECT_FLOAT_EQ(Pixel(*full, 16, 11), Pixel(*profile, 5, 0));
  // Ring 0 holds the zero frequency alone: its "noise" is the squared mean term.
  EXPECT_NEAR(Pixel(*full, 16, 16), Pixel(*spectrum, 16, 16), 1e-5 * Pixel(*spectrum, 16, 16));

  EXPECT_EQ(FindNoiseSpectrum(pattern.get(), 5), nullptr);

  // The Wiener filter with a supplied noise profile: zero noise and k = 0
  // keeps the zero frequency and so the mean, and a real image stays real.
  std::vector<float> zeros(16, 0.0f);
  TImage noise(16, 1, zeros.data(), 90.0f, FloatData);
  TImage image(*pattern);
  ASSERT_TRUE(ApplyWienerFilter(&image, &noise, 0.0f));
  EXPECT_FALSE(image.mArray->isComplex);
  EXPECT_NEAR(MeanOf(image), MeanOf(*pattern), 1e-4);
  // The estimated profile removes more than a zero one.
  TImage strong(*pattern);
  ASSERT_TRUE(ApplyWienerFilter(&strong, profile.get(), 4.0f));
  EXPECT_GT(MaxDifference(*strong.mArray, *pattern->mArray), MaxDifference(*image.mArray, *pattern->mArray));
}

TEST(NoiseFilters, VectorRoutines) {
  std::vector<float> v = {1.0f, -2.0f, 3.0f, 4.0f};
  vsq(v.data(), 1, v.data(), 1, 4);
  EXPECT_EQ(v, (std::vector<float>{1.0f, 4.0f, 9.0f, 16.0f}));
  std::vector<float> c = {3.0f, 4.0f, -1.0f, 0.5f, 0.0f, -2.0f};
  const std::vector<float> original = c;
  polar(c.data(), 1, c.data(), 1, 3);
  EXPECT_FLOAT_EQ(c[0], 5.0f);
  EXPECT_FLOAT_EQ(c[5], -float(M_PI) / 2.0f);
  rect(c.data(), 1, c.data(), 1, 3);
  for (size_t i = 0; i < c.size(); ++i) EXPECT_NEAR(c[i], original[i], 1e-6);
  // Strides: every second float, and complex strides for polar.
  std::vector<float> s = {4.0f, 9.0f, 16.0f, 25.0f}, d(4, -1.0f);
  vsqrt(s.data(), 2, d.data(), 1, 2);
  EXPECT_EQ(d[0], 2.0f);
  EXPECT_EQ(d[1], 4.0f);
  vsmul(s.data(), 1, 0.5f, d.data(), 1, 4);
  EXPECT_EQ(d[3], 12.5f);
  vmov(s.data(), 3, d.data(), 1, 2);
  EXPECT_EQ(d[1], 25.0f);
  vclr(d.data(), 2, 2);
  EXPECT_EQ(d, (std::vector<float>{0.0f, 25.0f, 0.0f, 12.5f}));
  vclr(d.data(), 1, 0);
  polar(c.data(), 2, d.data(), 1, 2);
  EXPECT_FLOAT_EQ(d[0], 5.0f);
  EXPECT_FLOAT_EQ(d[2], 2.0f);
}
