// The spiral walks of the peak fits.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "image/peaks/T2Spiral.h"
#include "image/peaks/TSpiral.h"
#include "core/numeric/TArray.h"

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

namespace {

std::vector<std::pair<int, int>> offsetsOf(const T2Spiral& s) {
  std::vector<std::pair<int, int>> v;
  for (int i = 0; i < s.count; ++i) v.push_back({s.xOffsets[i], s.yOffsets[i]});
  return v;
}

} // namespace

TEST(Spiral, RadiusWalkSequencesOfSmallRadii) {
  using Offsets = std::vector<std::pair<int, int>>;
  EXPECT_EQ(offsetsOf(T2Spiral(1)), (Offsets{{0, 0}}));
  EXPECT_EQ(offsetsOf(T2Spiral(2)), (Offsets{{0, 0}, {-1, 0}}));
  EXPECT_EQ(offsetsOf(T2Spiral(3)),
            (Offsets{{0, 0}, {-1, 0}, {0, -1}, {1, -1}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}, {-1, 2}}));
  EXPECT_EQ(T2Spiral(5).count, 47);
  const Offsets first = {{0, 0}, {0, -1}, {1, 0}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {1, -1}, {1, 1}, {0, 2}, {-2, 0}, {0, -2}};
  const Offsets ten = offsetsOf(T2Spiral(10));
  EXPECT_EQ(Offsets(ten.begin(), ten.begin() + 12), first);
}

TEST(Spiral, FixedWalkOfRadiusTen) {
  T2Spiral s;
  EXPECT_EQ(s.radius, 10);
  EXPECT_EQ(s.count, 309);
  EXPECT_EQ(s.xSpacing, 1.0);
  EXPECT_EQ(s.ySpacing, 1.0);
  const std::vector<std::pair<int, int>> first = {{0, 0},  {0, -1}, {-1, -1}, {-1, 0}, {-2, -1}, {-2, 0},
                                                  {-1, 1}, {0, 1},  {1, 0},   {1, -1}, {1, -2},  {0, -2}};
  const auto all = offsetsOf(s);
  EXPECT_EQ(decltype(all)(all.begin(), all.begin() + 12), first);
  std::set<std::pair<int, int>> seen(all.begin(), all.end());
  EXPECT_EQ(int(seen.size()), s.count);
  for (const auto& [dx, dy] : all) {
    EXPECT_LE(std::abs(dx), 9);
    EXPECT_LE(std::abs(dy), 9);
  }
}

TEST(Spiral, ThresholdWalkKeepsOnlyStrongValuesInFourierOrder) {
  TArray values(16, 12, RealArraySpace);
  for (int i = 0; i < 16 * 12; ++i) values.data[i] = 1.0f + float(i % 7);
  // Below every value: exactly the radius walk; above the maximum: nothing.
  EXPECT_EQ(offsetsOf(T2Spiral(5, &values, 0.5f)), offsetsOf(T2Spiral(5)));
  EXPECT_EQ(T2Spiral(5, &values, 7.0f).count, 0);
  T2Spiral strict(5, &values, 7.0f);
  EXPECT_EQ(strict.xSpacing, 1.0);
  EXPECT_EQ(strict.ySpacing, 1.0);

  // Only the last column of row 0 passes: the walk holds (-1, 0) alone.
  for (int i = 0; i < 16 * 12; ++i) values.data[i] = 0.0f;
  values.data[15] = 2.0f;
  EXPECT_EQ(offsetsOf(T2Spiral(3, &values, 1.0f)), (std::vector<std::pair<int, int>>{{-1, 0}}));
  // NaN fails the test.
  values.data[15] = std::nanf("");
  EXPECT_EQ(T2Spiral(3, &values, 1.0f).count, 0);
}
