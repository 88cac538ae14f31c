// The spiral walks of the peak fits.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "image/peaks/T2Spiral.h"
#include "image/peaks/TSpiral.h"

TEST(Spiral, SmallWindowsListTheirPixelsInSpiralOrder) {
  TSpiral four(4, 9, 2);
  EXPECT_EQ(four.count, 8);
  EXPECT_EQ(four.capacity, 16);
  const std::vector<std::pair<int, int>> first = {{2, 2}, {2, 1}, {1, 1}, {1, 3}, {2, 3}, {3, 3}};
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(four.xOffsets[i], first[i].first) << i;
    EXPECT_EQ(four.yOffsets[i], first[i].second) << i;
  }
  TSpiral five(5, 0, 2);
  EXPECT_EQ(five.count, 15);

  TSpiral large(25, 368, 2);
  EXPECT_EQ(large.count, 576);
  EXPECT_EQ(large.capacity, 625);
  EXPECT_EQ(large.xOffsets[0], 12);
  EXPECT_EQ(large.yOffsets[0], 12);
}

TEST(Spiral, EveryInnerPixelOnceFromSizeSixUp) {
  for (int size : {6, 7, 10, 20, 26, 41}) {
    TSpiral s(size, 0, 2);
    ASSERT_EQ(s.count, (size - 1) * (size - 1)) << size;
    std::set<std::pair<int, int>> seen;
    for (int i = 0; i < s.count; ++i) {
      EXPECT_GE(s.xOffsets[i], 1);
      EXPECT_LE(s.xOffsets[i], size - 1);
      EXPECT_GE(s.yOffsets[i], 1);
      EXPECT_LE(s.yOffsets[i], size - 1);
      seen.insert({s.xOffsets[i], s.yOffsets[i]});
    }
    EXPECT_EQ(int(seen.size()), s.count) << size;
  }
  // A minimum count above size² makes room, not pixels.
  TSpiral s(6, 100, 2);
  EXPECT_EQ(s.capacity, 100);
  EXPECT_EQ(s.count, 25);
}

TEST(Spiral, OneDimensionalWalkAlternatesAboutTheCentre) {
  TSpiral five(5, 0, 1);
  EXPECT_EQ(five.yOffsets, nullptr);
  EXPECT_EQ(five.count, 25);
  // Beyond the window's left edge it goes on one pixel at a time.
  const std::vector<int> expected = {2, 1, 3, 0, 4, -1, 5, -2, 6};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(five.xOffsets[i], expected[i]) << i;
  TSpiral six(6, 40, 1);
  EXPECT_EQ(six.count, 40);
  const std::vector<int> even = {3, 2, 4, 1, 5, 0, 6, -1};
  for (size_t i = 0; i < even.size(); ++i) EXPECT_EQ(six.xOffsets[i], even[i]) << i;
}

TEST(Spiral, DegenerateSizesGiveEmptySpirals) {
  for (int size : {0, -3}) {
    TSpiral s(size, 10, 2);
    EXPECT_EQ(s.count, 0);
    TSpiral t(size, 10, 1);
    EXPECT_EQ(t.count, 0);
  }
  TSpiral one(1, 0, 2);
  EXPECT_EQ(one.count, 0);
  T2Spiral none(0);
  EXPECT_EQ(none.count, 0);
  T2Spiral negative(-2);
  EXPECT_EQ(negative.count, 0);
}

TEST(Spiral, RadiusWalkStartsAtTheCentre) {
  struct Case {
    int radius, count;
  };
  for (const Case c : {Case{10, 285}, Case{20, 1215}}) {
    T2Spiral s(c.radius);
    EXPECT_EQ(s.radius, c.radius);
    EXPECT_EQ(s.count, c.count) << c.radius;
    EXPECT_EQ(s.xOffsets[0], 0);
    EXPECT_EQ(s.yOffsets[0], 0);
    EXPECT_EQ(s.xSpacing, 1.0);
    EXPECT_EQ(s.ySpacing, 1.0);
    std::set<std::pair<int, int>> seen;
    for (int i = 0; i < s.count; ++i) {
      EXPECT_LE(std::abs(s.xOffsets[i]), c.radius - 1);
      EXPECT_LE(std::abs(s.yOffsets[i]), c.radius - 1);
      seen.insert({s.xOffsets[i], s.yOffsets[i]});
    }
    EXPECT_EQ(int(seen.size()), s.count);
  }
}
