#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ImageTestSupport.h"
#include "ProcessingTestImages.h"
#include "image/TImage.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

std::vector<float> Values(const TImage& image) {
  std::vector<float> v;
  for (int y = 0; y < image.mHeight; ++y)
    for (int x = 0; x < image.mWidth; ++x) v.push_back(Pixel(image, x, y));
  return v;
}

} // namespace

TEST(ImageGeometry, QuarterTurnsAndTransposeMoveThePixelsAndTheCalibration) {
  struct Case {
    const char* name;
    void (TImage::*op)();
    std::vector<float> expected;
  };
  const Case cases[] = {
      {"RotateRight", &TImage::RotateRight, {4, 1, 5, 2, 6, 3}},
      {"RotateLeft", &TImage::RotateLeft, {3, 6, 2, 5, 1, 4}},
      {"Transpose", &TImage::Transpose, {1, 4, 2, 5, 3, 6}},
  };
  for (const Case& c : cases) {
    auto image = RealImage(3, 2, {1, 2, 3, 4, 5, 6});
    image->mCalibrationX = 0.5f;
    image->mCalibrationY = 2.0f;
    image->mPhysicalWidth = 1.5f;
    image->mPhysicalHeight = 4.0f;
    image->mGamma = 80.0f;
    const int64_t before = TImage::sizeOfAllocatedImages.load();
    ((*image).*c.op)();
    EXPECT_EQ(image->mWidth, 2) << c.name;
    EXPECT_EQ(image->mHeight, 3) << c.name;
    EXPECT_EQ(image->mArray->width, 2) << c.name;
    EXPECT_EQ(Values(*image), c.expected) << c.name;
    EXPECT_EQ(image->mCalibrationX, 2.0f) << c.name;
    EXPECT_EQ(image->mCalibrationY, 0.5f) << c.name;
    EXPECT_EQ(image->mPhysicalWidth, 4.0f) << c.name;
    EXPECT_TRUE(image->mSizeChanged) << c.name;
    EXPECT_EQ(image->mGamma, 80.0f) << c.name;
    EXPECT_EQ(image->mRect, QRect(QPoint(0, 0), QPoint(2, 3))) << c.name;
    EXPECT_EQ(TImage::sizeOfAllocatedImages.load(), before) << c.name;
  }
  auto square = RealImage(2, 2, {1, 2, 3, 4});
  square->Transpose();
  EXPECT_FALSE(square->mSizeChanged);
  EXPECT_EQ(Values(*square), (std::vector<float>{1, 3, 2, 4}));

  // Complex pixels move as pairs.
  auto complexImage = ComplexImage(2, 1, {1, 2, 3, 4});
  complexImage->RotateRight();
  EXPECT_EQ(complexImage->mArray->data[2], 3.0f);
  EXPECT_EQ(complexImage->mArray->data[3], 4.0f);
}

TEST(ImageGeometry, FlipsMirrorAndTurnGammaIntoItsSupplement) {
  auto image = RealImage(3, 2, {1, 2, 3, 4, 5, 6});
  image->mGamma = 75.0f;
  image->FlipVertical();
  EXPECT_EQ(Values(*image), (std::vector<float>{4, 5, 6, 1, 2, 3}));
  EXPECT_EQ(image->mGamma, 105.0f);
  image->FlipHorizontal();
  EXPECT_EQ(Values(*image), (std::vector<float>{6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(image->mGamma, 75.0f);

  // The half turn is the two flips, for either sign of 180.
  for (float angle : {180.0f, -180.0f}) {
    auto turned = RealImage(3, 2, {1, 2, 3, 4, 5, 6});
    turned->RotateClockWise(angle);
    EXPECT_EQ(Values(*turned), (std::vector<float>{6, 5, 4, 3, 2, 1})) << angle;
  }
  auto right = RealImage(3, 2, {1, 2, 3, 4, 5, 6});
  right->RotateClockWise(90.0005f);
  EXPECT_EQ(Values(*right), (std::vector<float>{4, 1, 5, 2, 6, 3}));
  auto left = RealImage(3, 2, {1, 2, 3, 4, 5, 6});
  left->RotateClockWise(-90.0005f);
  EXPECT_EQ(Values(*left), (std::vector<float>{3, 6, 2, 5, 1, 4}));
}

TEST(ImageGeometry, RotationByAnyAngle) {
  std::vector<float> ones(100 * 100, 1.0f);
  TImage image(100, 100, ones.data(), 90.0f, FloatData);
  image.mCalibrationX = image.mCalibrationY = 0.2f;
  const int64_t before = TImage::sizeOfAllocatedImages.load();
  image.RotateClockWise(45.0f);
  EXPECT_EQ(image.mWidth, 141);
  EXPECT_EQ(image.mHeight, 141);
  EXPECT_EQ(image.mCalibrationX, 0.2f);
  EXPECT_FLOAT_EQ(image.mPhysicalWidth, 141 * 0.2f);
  EXPECT_TRUE(image.mSizeChanged);
  EXPECT_EQ(TImage::sizeOfAllocatedImages.load() - before, int64_t(4) * (141 * 141 - 100 * 100));
  for (auto [x, y] : {std::pair{0, 0}, {140, 0}, {0, 140}, {140, 140}}) EXPECT_EQ(Pixel(image, x, y), 0.0f);
  EXPECT_FLOAT_EQ(Pixel(image, 70, 70), 1.0f);
  EXPECT_NEAR(image.mMaximum, 1.0f, 1e-6);
  EXPECT_GE(image.mMinimum, 0.0f);
  EXPECT_LT(image.mMinimum, 0.5f) << "interpolated pixels at the edge fade to 0";
  EXPECT_GT(image.mMean, 0.4);
  EXPECT_LT(image.mMean, 1.0);

  // A tiny angle runs the general path: same size, values almost unchanged,
  // the outer edge blending a little with 0.
  auto pattern = PatternImage(20, 20);
  TImage tilted(*pattern);
  tilted.RotateClockWise(0.0005f);
  EXPECT_EQ(tilted.mWidth, 20);
  EXPECT_NEAR(Pixel(tilted, 10, 10), Pixel(*pattern, 10, 10), 1e-3);
  EXPECT_NEAR(Pixel(tilted, 3, 15), Pixel(*pattern, 3, 15), 1e-3);

  // Clockwise on the screen: a pixel right of the centre moves below it.
  std::vector<float> dot(21 * 21, 0.0f);
  dot[10 * 21 + 15] = 1.0f;
  TImage spot(21, 21, dot.data(), 90.0f, FloatData);
  spot.RotateClockWise(30.0f);
  float best = 0.0f;
  int bx = 0, by = 0;
  for (int y = 0; y < spot.mHeight; ++y)
    for (int x = 0; x < spot.mWidth; ++x)
      if (Pixel(spot, x, y) > best) {
        best = Pixel(spot, x, y);
        bx = x;
        by = y;
      }
  const int c = (spot.mWidth - 1) / 2;
  EXPECT_NEAR(bx - c, 5 * std::cos(M_PI / 6), 1.0);
  EXPECT_NEAR(by - c, 5 * std::sin(M_PI / 6), 1.0);
}

TEST(ImageGeometry, RotationOfATransformTurnsAboutTheZeroFrequency) {
  // A single coefficient at frequency (4, 0), turned by 60 degrees: the new
  // element at (dx, dy) takes the old one at the rotation of (dx, dy).
  const int w = 16;
  std::vector<float> pairs(size_t(2) * w * w, 0.0f);
  pairs[2 * 4] = 1.0f;
  TImage spectrum(w, w, pairs.data(), 90.0f, ComplexFloatData);
  spectrum.mRealSpace = false;
  spectrum.mArray->storageMode = ReciprocalSpaceStorage;
  spectrum.RotateClockWise(60.0f);
  const TArray& a = *spectrum.mArray;
  EXPECT_EQ(a.storageMode, ReciprocalSpaceStorage);
  // The source of (dx, dy) is (dx c + dy s, -dx s + dy c); (4, 0) comes from
  // (dx, dy) = (4 cos 60, 4 sin 60) = (2, 3.46): the weight lies around there.
  double total = 0.0, weightedX = 0.0, weightedY = 0.0;
  const int W = spectrum.mWidth, H = spectrum.mHeight;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const float v = a.data[2 * (int64_t(y) * W + x)];
      const int u = x > W / 2 ? x - W : x, t = y > H / 2 ? y - H : y;
      total += v;
      weightedX += v * u;
      weightedY += v * t;
    }
  ASSERT_GT(total, 0.5);
  EXPECT_NEAR(weightedX / total, 2.0, 0.5);
  EXPECT_NEAR(weightedY / total, 3.46, 0.5);
}

TEST(ImageGeometry, MakeObliqueReexpressesAHexagonalCell) {
  // 120 degrees with equal sides: the new axis a + b at exactly 60 degrees,
  // of the same length, and a shear of exactly one pixel per row.
  auto square = RealImage(4, 4, {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33});
  square->mGamma = 120.0f;
  square->mPhysicalWidth = square->mPhysicalHeight = 10.0f;
  square->MakeOblique();
  EXPECT_EQ(square->mGamma, 60.0f);
  EXPECT_EQ(square->mPhysicalHeight, 10.0f);
  EXPECT_FLOAT_EQ(square->mCalibrationY, 2.5f);
  EXPECT_EQ(Values(*square), (std::vector<float>{0, 1, 2, 3, 11, 12, 13, 10, 22, 23, 20, 21, 33, 30, 31, 32}));

  // Unequal sides: a + b at arctan(8.66 / (20 - 5)) = 30 degrees, of length 17.32.
  auto longer = RealImage(4, 4, {});
  longer->mGamma = 120.0f;
  longer->mPhysicalWidth = 20.0f;
  longer->mPhysicalHeight = 10.0f;
  longer->MakeOblique();
  EXPECT_NEAR(longer->mGamma, 30.0f, 1e-4);
  EXPECT_NEAR(longer->mPhysicalHeight, 10.0f * std::sqrt(3.0f), 1e-4);
  EXPECT_NEAR(longer->mCalibrationY, 10.0f * std::sqrt(3.0f) / 4.0f, 1e-4);

  // A flat cell (180 degrees) or one without size has no a + b to use.
  CapturingMessageSink sink;
  for (auto [gamma, width] : {std::pair{180.0f, 10.0f}, std::pair{120.0f, 0.0f}}) {
    auto flat = RealImage(2, 2, {1, 2, 3, 4});
    flat->mGamma = gamma;
    flat->mPhysicalWidth = width;
    flat->mPhysicalHeight = 10.0f;
    flat->MakeOblique();
    EXPECT_EQ(flat->mGamma, gamma);
    EXPECT_EQ(flat->mPhysicalHeight, 10.0f);
    EXPECT_EQ(Values(*flat), (std::vector<float>{1, 2, 3, 4}));
  }
  EXPECT_EQ(sink.messages().size(), 2);

  auto rectangular = RealImage(2, 2, {1, 2, 3, 4});
  rectangular->MakeOblique();
  EXPECT_EQ(rectangular->mGamma, 90.0f);
  EXPECT_EQ(Values(*rectangular), (std::vector<float>{1, 2, 3, 4}));
}

TEST(ImageGeometry, ComplexAmplitudeAndExtremes) {
  auto image = ComplexImage(3, 1, {3, 4, 0, 0, -1, 0});
  const auto ones = RealImage(3, 1, {1, 2, 1});
  image->SetAmplitude(*ones);
  EXPECT_FLOAT_EQ(image->mArray->data[0], 0.6f);
  EXPECT_FLOAT_EQ(image->mArray->data[1], 0.8f);
  EXPECT_FLOAT_EQ(image->mArray->data[2], 2.0f) << "(0, 0) takes phase 0";
  EXPECT_NEAR(image->mArray->data[4], -1.0f, 1e-6);

  auto values = ComplexImage(3, 1, {3, 4, -6, 1, 0.5f, -2});
  EXPECT_DOUBLE_EQ(values->Max(kRealPart), 3.0);
  EXPECT_DOUBLE_EQ(values->Min(kRealPart), -6.0);
  EXPECT_DOUBLE_EQ(values->Max(kImaginaryPart), 4.0);
  EXPECT_NEAR(values->Max(kModulus), std::sqrt(37.0), 1e-5);
  EXPECT_DOUBLE_EQ(values->Min(kIntensity), 4.25);
  EXPECT_NEAR(values->Max(kPhase), std::atan2(1.0, -6.0), 1e-12);
  EXPECT_EQ(values->Max(ComplexImageDisplayMode(6)), 0.0);

  // A mismatched amplitude image is refused.
  CapturingMessageSink sink;
  const auto small = RealImage(2, 1, {5, 5});
  image->SetAmplitude(*small);
  EXPECT_EQ(sink.messages().size(), 1);
  EXPECT_FLOAT_EQ(image->mArray->data[0], 0.6f);
}
