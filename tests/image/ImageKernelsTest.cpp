#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "image/ImageKernels.h"
#include "tests/image/ProcessingTestSupport.h"

namespace {

struct NamedKernel {
  std::string name;
  std::shared_ptr<TKernel> kernel;
  float sum;
};

template <class K>
NamedKernel named(const char* name, float sum) {
  return {name, std::make_shared<K>(), sum};
}

std::vector<NamedKernel> allKernels() {
  return {
      named<TLowPassKernel3X1Light>("LowPass3X1Light", 5),      named<TLowPassKernel3X1Medium>("LowPass3X1Medium", 4),
      named<TLowPassKernel3X1Heavy>("LowPass3X1Heavy", 3),      named<TLowPassKernel3X3Light>("LowPass3X3Light", 16),
      named<TLowPassKernel3X3Medium>("LowPass3X3Medium", 10),   named<TLowPassKernel3X3Heavy>("LowPass3X3Heavy", 9),
      named<TLowPassKernel5X1Light>("LowPass5X1Light", 22),     named<TLowPassKernel5X1Medium>("LowPass5X1Medium", 42),
      named<TLowPassKernel5X1Heavy>("LowPass5X1Heavy", 5),      named<TLowPassKernel5X5Light>("LowPass5X5Light", 60),
      named<TLowPassKernel5X5Medium>("LowPass5X5Medium", 160),  named<TLowPassKernel5X5Heavy>("LowPass5X5Heavy", 25),
      named<THighPassKernel3X1Light>("HighPass3X1Light", 1),    named<THighPassKernel3X1Medium>("HighPass3X1Medium", 3),
      named<THighPassKernel3X1Heavy>("HighPass3X1Heavy", 7),    named<THighPassKernel3X3Light>("HighPass3X3Light", 1),
      named<THighPassKernel3X3Medium>("HighPass3X3Medium", 1),  named<THighPassKernel3X3Heavy>("HighPass3X3Heavy", 1),
      named<THighPassKernel5X1Light>("HighPass5X1Light", 3),    named<THighPassKernel5X1Medium>("HighPass5X1Medium", 9),
      named<THighPassKernel5X1Heavy>("HighPass5X1Heavy", 7),    named<THighPassKernel5X5Light>("HighPass5X5Light", 1),
      named<THighPassKernel5X5Medium>("HighPass5X5Medium", 1),  named<THighPassKernel5X5Heavy>("HighPass5X5Heavy", 1),
      named<TLaplacianKernel3X1>("Laplacian3X1", 0),            named<TLaplacianKernel3X3>("Laplacian3X3", 0),
      named<TLaplacianKernel5X1>("Laplacian5X1", 0),            named<TLaplacianKernel5X5>("Laplacian5X5", 0),
  };
}

bool isSymmetric(const TKernel& k) {
  for (int r = 0; r < k.height; ++r)
    for (int c = 0; c < k.width; ++c) {
      const float v = k.rows[r][c];
      if (v != k.rows[k.height - 1 - r][c] || v != k.rows[r][k.width - 1 - c]) return false;
      if (k.width == k.height && v != k.rows[c][r]) return false;
    }
  return true;
}

std::unique_ptr<TKernel> userKernel(int w, int h, std::initializer_list<float> values) {
  return std::make_unique<TListedKernel>(short(w), short(h), values);
}

}  // namespace

TEST(ImageKernels, ConstantStaysUnderPassKernelsAndVanishesUnderLaplacians) {
  for (const NamedKernel& k : allKernels()) {
    SCOPED_TRACE(k.name);
    EXPECT_FLOAT_EQ(KernelSum(*k.kernel), k.sum);
    EXPECT_TRUE(isSymmetric(*k.kernel));
    auto image = ImageOf(12, 9, [](int, int) { return 3.5f; });
    *image *= *k.kernel;
    EXPECT_TRUE(image->mModified);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 12; ++x) {
        if (k.sum > 0) ASSERT_NEAR(At(*image, x, y), 3.5f, 1e-5f) << x << "," << y;
        else ASSERT_NEAR(At(*image, x, y), 0.0f, 1e-5f) << x << "," << y;
      }
  }
  for (void (TImage::*filter)() : {&TImage::Laplacian, &TImage::Sobel}) {
    auto image = ImageOf(8, 6, [](int, int) { return -2.0f; });
    (image.get()->*filter)();
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) ASSERT_NEAR(At(*image, x, y), 0.0f, 1e-6f);
  }
}

TEST(ImageKernels, DeltaKernelIsIdentityAndOffCentreDeltaShiftsPeriodically) {
  auto source = ImageOf(7, 5, Pattern);
  auto identity = ImageOf(7, 5, Pattern);
  *identity *= *userKernel(3, 3, {0, 0, 0, 0, 1, 0, 0, 0, 0});
  EXPECT_EQ(MaxDifference(*identity, *source), 0.0f);

  // 1 right of the centre ("K_14"): result(x, y) = source(x + 1, y), the
  // first column reappearing as the last.
  auto shifted = ImageOf(7, 5, Pattern);
  *shifted *= *userKernel(3, 3, {0, 0, 0, 0, 0, 1, 0, 0, 0});
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) ASSERT_EQ(At(*shifted, x, y), At(*source, (x + 1) % 7, y));
}

TEST(ImageKernels, NormalisationFollowsTheCoefficientSum) {
  // Sum 0.5: the convolved values are doubled; a negative sum divides nothing.
  auto half = ImageOf(5, 4, Pattern);
  *half *= *userKernel(1, 1, {0.5f});
  auto negative = ImageOf(5, 4, Pattern);
  *negative *= *userKernel(1, 1, {-2.0f});
  auto source = ImageOf(5, 4, Pattern);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) {
      EXPECT_FLOAT_EQ(At(*half, x, y), At(*source, x, y));
      EXPECT_FLOAT_EQ(At(*negative, x, y), -2.0f * At(*source, x, y));
    }
  // The one-row light low-pass wraps: the last column sees the first.
  auto row = ImageOf(4, 1, [](int x, int) { return x == 0 ? 5.0f : 0.0f; });
  *row *= TLowPassKernel3X1Light();
  EXPECT_FLOAT_EQ(At(*row, 3, 0), 1.0f);
  EXPECT_FLOAT_EQ(At(*row, 0, 0), 3.0f);
}

TEST(ImageKernels, FreeOperatorsReturnANewImageAndComplexPixelsConvolvePartByPart) {
  auto image = ImageOf(6, 6, Pattern);
  image->mModified = false;
  std::unique_ptr<TImage> left(TLowPassKernel3X3Medium() * *image);
  std::unique_ptr<TImage> right(*image * TLowPassKernel3X3Medium());
  auto inPlace = ImageOf(6, 6, Pattern);
  *inPlace *= TLowPassKernel3X3Medium();
  EXPECT_EQ(MaxDifference(*left, *inPlace), 0.0f);
  EXPECT_EQ(MaxDifference(*right, *inPlace), 0.0f);
  EXPECT_EQ(MaxDifference(*image, *ImageOf(6, 6, Pattern)), 0.0f);
  EXPECT_FALSE(image->mModified);

  TImage complexImage(3, 1, nullptr, 90.0f, ComplexFloatData);
  const float pairs[] = {1, 2, 0, 0, 0, 0};
  std::copy(pairs, pairs + 6, complexImage.mArray->data);
  complexImage *= TLaplacianKernel3X1();
  const float expected[] = {2, 4, -1, -2, -1, -2};
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(complexImage.mArray->data[i], expected[i]) << i;
}

TEST(ImageKernels, SmoothWeighsThePixelTwiceWithoutWrapping) {
  auto one = ImageOf(1, 1, [](int, int) { return 7.0f; });
  one->Smooth();
  EXPECT_FLOAT_EQ(At(*one, 0, 0), 7.0f);

  auto square = ImageOf(2, 2, [](int x, int y) { return float(1 + x + 2 * y); });  // 1 2 / 3 4
  square->Smooth();
  EXPECT_FLOAT_EQ(At(*square, 0, 0), (2 * 1 + 2 + 3 + 4) / 5.0f);
  EXPECT_FLOAT_EQ(At(*square, 1, 1), (2 * 4 + 1 + 2 + 3) / 5.0f);

  auto big = ImageOf(5, 4, Pattern);
  auto source = ImageOf(5, 4, Pattern);
  big->Smooth();
  float interior = 2 * At(*source, 2, 2), edge = 2 * At(*source, 2, 0);
  for (int j = -1; j <= 1; ++j)
    for (int i = -1; i <= 1; ++i) {
      if (i == 0 && j == 0) continue;
      interior += At(*source, 2 + i, 2 + j);
      if (j >= 0) edge += At(*source, 2 + i, j);
    }
  EXPECT_NEAR(At(*big, 2, 2), interior / 10.0f, 1e-5f);
  EXPECT_NEAR(At(*big, 2, 0), edge / 7.0f, 1e-5f);
}

TEST(ImageKernels, SharpenLaplacianAndSobelUseTheirFixedKernels) {
  auto row = ImageOf(5, 1, [](int x, int) { return x == 2 ? 4.0f : 0.0f; });
  row->Sharpen();
  const float sharpened[] = {0, -4, 12, -4, 0};
  for (int x = 0; x < 5; ++x) EXPECT_FLOAT_EQ(At(*row, x, 0), sharpened[x]);

  // Two rows: the 3 x 3 kernel wraps, each row's neighbours above and below
  // are both the other row.
  auto two = ImageOf(3, 2, [](int x, int y) { return x == 1 && y == 0 ? 1.0f : 0.0f; });
  two->Sharpen();
  EXPECT_FLOAT_EQ(At(*two, 1, 0), 9.0f);
  EXPECT_FLOAT_EQ(At(*two, 1, 1), -2.0f);

  auto laplace = ImageOf(3, 3, [](int x, int y) { return x == 1 && y == 1 ? 1.0f : 0.0f; });
  laplace->Laplacian();
  EXPECT_FLOAT_EQ(At(*laplace, 1, 1), 8.0f);
  EXPECT_FLOAT_EQ(At(*laplace, 0, 0), -1.0f);

  // A vertical step from 0 to 1 between columns 3 and 4 of an 8-wide image:
  // |Gx| = 4 on both sides of the step, 0 away from it.
  auto step = ImageOf(8, 6, [](int x, int) { return x >= 4 ? 1.0f : 0.0f; });
  step->Sobel();
  for (int y = 0; y < 6; ++y) {
    EXPECT_FLOAT_EQ(At(*step, 3, y), 4.0f);
    EXPECT_FLOAT_EQ(At(*step, 4, y), 4.0f);
    EXPECT_FLOAT_EQ(At(*step, 1, y), 0.0f);
    EXPECT_FLOAT_EQ(At(*step, 5, y), 0.0f);
  }
}
