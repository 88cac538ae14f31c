#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "image/ImagePairs.h"
#include "tests/image/ProcessingTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

using Owned = std::unique_ptr<TImage>;

Owned zeros(int w, int h) {
  return ImageOf(w, h, [](int, int) { return 0.0f; });
}

// A small blob: a 1 at (0, 0) with weights 0.1 on its four neighbours
// (periodically). Its transform 1 + 0.2·(cos u + cos v) has no zeros.
Owned blobPSF(int w, int h) {
  return ImageOf(w, h, [=](int x, int y) {
    if (x == 0 && y == 0) return 1.0f;
    const bool nx = (x == 1 || x == w - 1) && y == 0, ny = (y == 1 || y == h - 1) && x == 0;
    return nx || ny ? 0.1f : 0.0f;
  });
}

}  // namespace

TEST(ImagePairs, DotProductsAndCorrelationCoefficients) {
  auto a = ImageOf(10, 10, Pattern);
  EXPECT_NEAR(DotProduct(a.get(), a.get(), true), 1.0, 1e-6);
  double squares = 0;
  for (int i = 0; i < 100; ++i) squares += double(a->mArray->data[i]) * a->mArray->data[i];
  EXPECT_NEAR(DotProduct(a.get(), a.get(), false), squares, 1e-7 * squares);  // float products

  auto scaled = ImageOf(10, 10, [](int x, int y) { return 3.0f * Pattern(x, y) + 5.0f; });
  auto negative = ImageOf(10, 10, [](int x, int y) { return -Pattern(x, y); });
  EXPECT_NEAR(crossCorrelationCoefficent(a.get(), scaled.get(), true), 1.0, 1e-6);
  EXPECT_NEAR(crossCorrelationCoefficent(a.get(), negative.get(), true), -1.0, 1e-6);
  EXPECT_LT(crossCorrelationCoefficent(a.get(), scaled.get(), false), 1.0);

  CapturingMessageSink sink;
  auto tall = ImageOf(10, 12, Pattern);
  EXPECT_EQ(DotProduct(a.get(), tall.get(), true), 0.0);
  EXPECT_EQ(crossCorrelationCoefficent(a.get(), tall.get(), true), 0.0);
  auto fourier = ImageOf(10, 10, Pattern);
  fourier->mRealSpace = false;
  EXPECT_EQ(DotProduct(a.get(), fourier.get(), false), 0.0);
  EXPECT_EQ(sink.messages(), (QStringList{"Images need to have the same dimensions",
                                          "Images need to have the same dimensions", "Images need to be real"}));
}

TEST(ImagePairs, CorrelationImagesPeakAtTheShift) {
  const int w = 32, h = 24;
  auto a = ImageOf(w, h, Pattern);
  auto shifted = ImageOf(w, h, [=](int x, int y) { return Pattern((x - 3 + w) % w, (y - 4 + h) % h); });

  Owned self(CrossCorrelationImage(a.get(), a.get()));
  ASSERT_TRUE(self);
  EXPECT_EQ(ArgMax(*self), std::make_pair(0, 0));
  const double squares = DotProduct(a.get(), a.get(), false);
  EXPECT_NEAR(At(*self, 0, 0), squares, 1e-5 * squares);
  EXPECT_FALSE(self->mIsComplex);
  EXPECT_EQ(self->mGamma, 90.0f);

  Owned moved(CrossCorrelationImage(a.get(), shifted.get()));
  EXPECT_EQ(ArgMax(*moved), std::make_pair(3, 4));

  // Correlate is normalised (1 at the zero shift) and comes back in storage
  // mode 1, which puts the zero shift at the centre pixel and the shift of
  // the second image against the first the way it runs.
  Owned normalised(Correlate(a.get(), a.get()));
  ASSERT_TRUE(normalised);
  EXPECT_EQ(normalised->mArray->storageMode, ReciprocalSpaceStorage);
  EXPECT_EQ(ArgMax(*normalised), std::make_pair(w / 2, h / 2));
  EXPECT_NEAR(At(*normalised, w / 2, h / 2), 1.0f, 1e-5f);
  Owned normalisedShift(Correlate(a.get(), shifted.get()));
  EXPECT_EQ(ArgMax(*normalisedShift), std::make_pair(w / 2 + 3, h / 2 + 4));

  // Rectangles: a 16 x 16 part of a against the same part of the shifted copy.
  TRect ra(4, 2, 20, 18), rb(7, 6, 23, 22);
  Owned part(CrossCorrelate(a.get(), shifted.get(), &ra, &rb));
  ASSERT_TRUE(part);
  EXPECT_EQ(part->mWidth, 16);
  EXPECT_NEAR(At(*part, 8, 8), 1.0f, 1e-5f);
}

TEST(ImagePairs, PairsThatDoNotFitAreRefused) {
  CapturingMessageSink sink;
  auto a = ImageOf(16, 16, Pattern);
  auto wide = ImageOf(20, 16, Pattern);
  EXPECT_EQ(CrossCorrelationImage(a.get(), wide.get()), nullptr);
  EXPECT_EQ(Correlate(a.get(), wide.get()), nullptr);
  EXPECT_EQ(angleOfRotation(a.get(), wide.get()), 0.0f);
  TRect r1(0, 0, 8, 8), r2(0, 0, 8, 9);
  EXPECT_EQ(CrossCorrelate(a.get(), a.get(), &r1, &r2), nullptr);
  auto fourier = ImageOf(16, 16, Pattern);
  fourier->mRealSpace = false;
  EXPECT_EQ(Correlate(a.get(), fourier.get()), nullptr);
  EXPECT_EQ(Convolve(fourier.get(), a.get(), false), nullptr);
  EXPECT_EQ(Convolve(a.get(), wide.get(), false), nullptr);
  EXPECT_EQ(DeConvolve(a.get(), wide.get(), false, 0.0f), nullptr);
  const QString size = "Images need to have the same dimensions", real = "Images need to be real",
                psf = "Image 2 (PSF) cannot be greater than image 1";
  EXPECT_EQ(sink.messages(), (QStringList{size, size, size, size, real, real, psf, psf}));

  // Min and Max refuse other sizes without a message.
  EXPECT_EQ(Min(a.get(), wide.get()), nullptr);
  EXPECT_EQ(Max(a.get(), wide.get()), nullptr);
  EXPECT_EQ(sink.messages().size(), 8);
}

TEST(ImagePairs, ConvolutionWithAPointSpreadFunction) {
  const int w = 32, h = 32;
  auto image = ImageOf(w, h, Pattern);
  auto delta = ImageOf(w, h, [](int x, int y) { return x == 0 && y == 0 ? 1.0f : 0.0f; });
  Owned same(Convolve(image.get(), delta.get(), false));
  ASSERT_TRUE(same);
  EXPECT_LT(MaxDifference(*same, *image), 1e-5f);
  EXPECT_EQ(MaxDifference(*image, *ImageOf(w, h, Pattern)), 0.0f);  // arguments untouched

  // A 5 x 5 function with its 1 at its centre pixel (2, 2), padded centred:
  // without centring the result is displaced by about half the image.
  auto small = ImageOf(5, 5, [](int x, int y) { return x == 2 && y == 2 ? 1.0f : 0.0f; });
  Owned displaced(Convolve(image.get(), small.get(), false));
  Owned centred(Convolve(image.get(), small.get(), true));
  EXPECT_LT(MaxDifference(*centred, *image), 1e-5f);
  auto expected = ImageOf(w, h, [=](int x, int y) { return Pattern((x - 16 + w) % w, (y - 16 + h) % h); });
  EXPECT_LT(MaxDifference(*displaced, *expected), 1e-5f);

  // Deconvolution undoes the convolution where the transform has no zeros.
  auto psf = blobPSF(w, h);
  Owned blurred(Convolve(image.get(), psf.get(), false));
  EXPECT_GT(MaxDifference(*blurred, *image), 0.1f);
  Owned restored(DeConvolve(blurred.get(), psf.get(), false, 0.0f));
  ASSERT_TRUE(restored);
  EXPECT_LT(MaxDifference(*restored, *image), 2e-4f);  // single-precision transforms of values near 4
  Owned regularised(DeConvolve(blurred.get(), psf.get(), false, 100.0f));
  EXPECT_GT(MaxDifference(*regularised, *image), 0.1f);
}

TEST(ImagePairs, PixelwiseMinimumAndMaximum) {
  auto a = ImageOf(3, 2, [](int x, int y) { return float(x + 3 * y); });
  auto b = ImageOf(3, 2, [](int x, int y) { return x == 1 ? NAN : float(5 - x - 3 * y); });
  Owned lo(Min(a.get(), b.get())), hi(Max(a.get(), b.get()));
  const float low[] = {0, 1, 2, 2, 4, 0}, high[] = {5, 1, 3, 3, 4, 5};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(At(*lo, i % 3, i / 3), low[i]) << i;  // NaN keeps a's value
    EXPECT_EQ(At(*hi, i % 3, i / 3), high[i]) << i;
  }
}

TEST(ImagePairs, PolarMapsAndTheAngleOfRotation) {
  auto centre = ImageOf(64, 64, [](int x, int y) { return x == 32 && y == 32 ? 1.0f : 0.0f; });
  Owned map(polar(centre.get(), 360, false));
  ASSERT_TRUE(map);
  EXPECT_EQ(map->mWidth, 32);
  EXPECT_EQ(map->mHeight, 360);
  EXPECT_EQ(At(*map, 0, 180), 1.0f);
  EXPECT_EQ(map->mArray->Sum(), 1.0);

  auto ones = ImageOf(64, 64, [](int, int) { return 1.0f; });
  Owned half(polar(ones.get(), 180, true));
  // Every pixel of the right half within radius 31 falls into a bin once;
  // the points straight up (angle exactly π/2) are dropped.
  double inside = 0;
  for (int y = -32; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      if (std::floor(std::sqrt(float(x * x + y * y))) < 32 && !(x == 0 && y > 0)) ++inside;
  EXPECT_EQ(half->mArray->Sum(), inside);

  // Two patterns of waves, the second turned by 30 degrees. The score uses the
  // radii n/16 ... n/8 of the spectrum: 24 periods across 256 pixels.
  const int n = 256;
  auto waves = [=](float degrees) {
    return ImageOf(n, n, [=](int x, int y) {
      float v = 0;
      for (float extra : {0.0f, 70.0f}) {
        const float t = (degrees + extra) * kPiF / 180.0f;
        v += std::cos(2.0f * kPiF * 24.0f * (std::cos(t) * float(x) + std::sin(t) * float(y)) / float(n));
      }
      return v;
    });
  };
  auto a = waves(10.0f), b = waves(40.0f);
  EXPECT_EQ(angleOfRotation(a.get(), a.get()), 0.0f);
  EXPECT_NEAR(angleOfRotation(a.get(), b.get()), 30.0f, 1.0f);
  EXPECT_EQ(angleOfRotation(zeros(n, n).get(), zeros(n, n).get()), 0.0f);
}
