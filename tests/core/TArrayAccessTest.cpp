#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/numeric/TArray.h"
#include "tests/core/ArrayTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

TEST(TArrayAccess, HKAccessorsTakeNegativeIndicesFromTheFarEnd) {
  TArray a = rampArray(4, 3);
  EXPECT_EQ(a.GetDataHK(-1, -1), a.data + 11);
  EXPECT_EQ(*a.GetDataHK(1, 2), 9.0f);
  EXPECT_EQ(*a.GetRealHK(-2, 0), 2.0f);

  TArray c = complexArray(2, 2, {{1, 2}, {3, 4}, {5, 6}, {7, 8}});
  EXPECT_EQ(*c.GetRealHK(1, 1), 7.0f);
  EXPECT_EQ(*c.GetImagHK(-1, 0), 4.0f);
  EXPECT_EQ(*c.GetImagHK(0, -1), 6.0f);
}

TEST(TArrayAccess, FractionalReadsOfRealAndComplexArrays) {
  TArray a = rampArray(4, 3);  // element (x, y) = 4y + x
  struct Case {
    float x, y, expected;
  };
  const Case cases[] = {
      {2.005f, 1.0f, 6.0f},    // within 0.01 of an integer: read directly
      {-0.005f, 0.0f, 0.0f},   // outside, although near 0
      {1.5f, 1.0f, 5.5f},      // halfway along a row
      {1.0f, 0.25f, 2.0f},     // a quarter down a column
      {3.0f, 1.5f, 9.0f},      // last column: no neighbour to the right
      {1.5f, 2.0f, 9.5f},      // last row: no neighbour below
      {3.0f, 2.0f, 11.0f},     // last element
      {3.5f, 0.0f, 0.0f},      // past the last column
      {0.0f, 2.2f, 0.0f},      // past the last row
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(a.GetComplexPixelReal(c.x, c.y), c.expected) << c.x << ", " << c.y;
    EXPECT_EQ(a.GetComplexPixelImag(c.x, c.y), 0.0f);
    EXPECT_FLOAT_EQ(a.GetPixelAmplitude(c.x, c.y), c.expected) << c.x << ", " << c.y;
    EXPECT_EQ(a.GetPixelPhase(c.x, c.y), 0.0f);
  }

  TArray z = complexArray(2, 1, {{1, 0}, {0, 2}});
  EXPECT_FLOAT_EQ(z.GetComplexPixelReal(0.5f, 0.0f), 0.5f);
  EXPECT_FLOAT_EQ(z.GetComplexPixelImag(0.5f, 0.0f), 1.0f);
  EXPECT_FLOAT_EQ(z.GetPixelAmplitude(0.5f, 0.0f), std::sqrt(1.25f));
  EXPECT_FLOAT_EQ(z.GetPixelPhase(0.5f, 0.0f), std::atan2(1.0f, 0.5f));
}

TEST(TArrayAccess, IntegralAmplitudeAndPhaseReadTheCentredElementOfComplexArrays) {
  TArray z(4, 4, ComplexArraySpace);
  z.ComplexData()[0] = Cmplx{3, 4};
  z.ComplexData()[10] = Cmplx{0, -9};  // element (2, 2)
  EXPECT_FLOAT_EQ(z.GetPixelAmplitude(2, 2), 5.0f);
  EXPECT_FLOAT_EQ(z.GetPixelPhase(2, 2), std::atan2(4.0f, 3.0f));
  EXPECT_FLOAT_EQ(z.GetPixelAmplitude(0, 0), 9.0f);

  TArray r = rampArray(4, 4);
  EXPECT_EQ(r.GetPixelAmplitude(2, 2), 10.0f);
  r.storageMode = ReciprocalSpaceStorage;
  EXPECT_EQ(r.GetPixelAmplitude(2, 2), 0.0f);
  EXPECT_EQ(r.GetPixelAmplitude(3, 2), 1.0f);
}

TEST(TArrayAccess, IntensityClampsItsCornersAtTheEdges) {
  TArray a = realArray(4, 2, {0, 1, 2, 3, 4, 5, 6, 7});
  EXPECT_FLOAT_EQ(a.GetPixelIntensity(3.5f, 0.5f), 5.0f);  // mean of (3, 0) and (3, 1)
  EXPECT_FLOAT_EQ(a.GetPixelIntensity(0.5f, 0.0f), 0.5f);
  TArray z = complexArray(2, 1, {{3, 4}, {0, 1}});
  EXPECT_FLOAT_EQ(z.GetPixelIntensity(0.5f, 0.0f), 3.0f);  // mean of the moduli 5 and 1
}

TEST(TArrayAccess, FillingWithAValue) {
  TArray z = complexArray(2, 1, {{1, 2}, {3, 4}});
  z = 2.5;
  EXPECT_EQ(floatsOf(z), (Floats{2.5f, 0, 2.5f, 0}));
  TArray r = rampArray(3, 1);
  r = -1.0;
  EXPECT_EQ(floatsOf(r), (Floats{-1, -1, -1}));
}

TEST(TArrayAccess, ReSizeInterpolatesTowardTheWrappedNeighbour) {
  TArray a = realArray(2, 1, {1, 3});
  a.storageMode = ReciprocalSpaceStorage;
  a.cachedMax = 3.0f;
  const int64_t before = TArray::sizeOfAllocatedArrays.load();
  EXPECT_TRUE(a.ReSize(4, 1));
  EXPECT_EQ(floatsOf(a), (Floats{1, 2, 3, 2}));
  EXPECT_EQ(a.width, 4);
  EXPECT_EQ(a.count, 4);
  EXPECT_EQ(TArray::sizeOfAllocatedArrays.load() - before, 8);
  EXPECT_EQ(a.storageMode, ReciprocalSpaceStorage);
  EXPECT_EQ(a.cachedMax, 3.0f);

  TArray z = complexArray(2, 2, {{0, 0}, {2, -2}, {4, 4}, {6, 6}});
  EXPECT_TRUE(z.ReSize(1, 1));
  EXPECT_EQ(floatsOf(z), (Floats{0, 0}));
  EXPECT_TRUE(z.ReSize(1, 1));
}

TEST(TArrayAccess, ShiftOriginWrapsAndInterpolatesBetweenNeighbours) {
  struct Case {
    float dx;
    Floats expected;
  };
  const Case cases[] = {
      {1.0f, {2, 3, 4, 1}},
      {-1.0f, {4, 1, 2, 3}},
      {0.5f, {1.5f, 2.5f, 3.5f, 2.5f}},
      // A negative fraction mixes the element before and the element itself.
      {-0.5f, {2.5f, 1.5f, 2.5f, 3.5f}},
      {-1.25f, {3.75f, 1.75f, 1.75f, 2.75f}},
      {5.0f, {2, 3, 4, 1}},
  };
  for (const Case& c : cases) {
    TArray a = realArray(4, 1, {1, 2, 3, 4});
    a.ShiftOrigin(c.dx, 0.0f);
    const Floats got = floatsOf(a);
    for (size_t i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(got[i], c.expected[i]) << "dx " << c.dx << " element " << i;
  }

  // Vertical and complex: every part shifts alike.
  TArray z = complexArray(1, 4, {{1, -1}, {2, -2}, {3, -3}, {4, -4}});
  z.ShiftOrigin(0.0f, -0.5f);
  EXPECT_EQ(floatsOf(z), (Floats{2.5f, -2.5f, 1.5f, -1.5f, 2.5f, -2.5f, 3.5f, -3.5f}));
}

TEST(TArrayAccess, ShiftOriginFractionalInBothDirections) {
  TArray a = rampArray(3, 3);
  a.ShiftOrigin(0.5f, -0.5f);
  // new(x, y) = mean of old(x, y-1), old(x+1, y-1), old(x, y), old(x+1, y), wrapped.
  auto old = [](int x, int y) { return float(((y + 3) % 3) * 3 + (x + 3) % 3); };
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_FLOAT_EQ(a.data[y * 3 + x], 0.25f * (old(x, y - 1) + old(x + 1, y - 1) + old(x, y) + old(x + 1, y)));
}

TEST(TArrayAccess, RepeatTilesTheArray) {
  TArray a = realArray(2, 2, {1, 2, 3, 4});
  const int64_t before = TArray::sizeOfAllocatedArrays.load();
  a.Repeat(2, 3);
  EXPECT_EQ(a.width, 4);
  EXPECT_EQ(a.height, 6);
  EXPECT_EQ(TArray::sizeOfAllocatedArrays.load() - before, (24 - 4) * 4);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(a.data[y * 4 + x], float(1 + (y % 2) * 2 + x % 2));

  TArray z = complexArray(1, 1, {{1, 2}});
  z.Repeat(1, 1);
  EXPECT_EQ(z.count, 1);
  z.Repeat(3, 1);
  EXPECT_EQ(floatsOf(z), (Floats{1, 2, 1, 2, 1, 2}));
}

TEST(TArrayAccess, FlipVerticalReversesRows) {
  TArray a = rampArray(2, 3);
  a.FlipVertical();
  EXPECT_EQ(floatsOf(a), (Floats{4, 5, 2, 3, 0, 1}));
  a.FlipVertical();
  EXPECT_EQ(floatsOf(a), floatsOf(rampArray(2, 3)));

  TArray z = complexArray(1, 2, {{1, 2}, {3, 4}});
  z.FlipVertical();
  EXPECT_EQ(floatsOf(z), (Floats{3, 4, 1, 2}));
}
