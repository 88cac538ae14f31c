#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "analysis/drift/ScanMergeHelperFunctions.h"

namespace {

using Rows = std::vector<std::vector<double>>;

// Every rectangle of entries not below 1 - threshold, the largest kept; of
// equal areas the one that ends highest, then the one that ends leftmost,
// then the tallest: the order in which the row-by-row stack search meets them.
PackedRectangle bruteForce(const Rows& rows, double threshold) {
  PackedRectangle best{0, 0, -1, -1};
  long bestArea = 0;
  const int h = int(rows.size()), w = h > 0 ? int(rows[0].size()) : 0;
  auto better = [&](long area, int top, int bottom, int right) {
    if (area != bestArea) return area > bestArea;
    if (bottom != best.bottom) return bottom < best.bottom;
    if (right != best.right) return right < best.right;
    return top < best.top;
  };
  for (int top = 0; top < h; ++top)
    for (int bottom = top; bottom < h; ++bottom)
      for (int left = 0; left < w; ++left)
        for (int right = left; right < w; ++right) {
          bool all = true;
          for (int y = top; y <= bottom && all; ++y)
            for (int x = left; x <= right && all; ++x) all = rows[y][x] >= 1.0 - threshold;
          if (!all) continue;
          const long area = long(bottom - top + 1) * (right - left + 1);
          if (better(area, top, bottom, right)) {
            bestArea = area;
            best = {top, left, bottom, right};
          }
        }
  return best;
}

void expectSame(const PackedRectangle& a, const PackedRectangle& b) {
  EXPECT_EQ(a.top, b.top);
  EXPECT_EQ(a.left, b.left);
  EXPECT_EQ(a.bottom, b.bottom);
  EXPECT_EQ(a.right, b.right);
}

} // namespace

TEST(FindLargestRectangle, FirstOfEqualAreasWins) {
  const Rows rows = {{1, 1, 0}, {1, 1, 1}, {0, 1, 1}};
  const int64_t packed = findLargestRectangle(rows, 0.1);
  expectSame(UnpackLargestRectangle(packed), {0, 0, 1, 1});
  // Fields from the least significant: top, left, bottom, right.
  EXPECT_EQ(packed, int64_t(0) | (int64_t(0) << 16) | (int64_t(1) << 32) | (int64_t(1) << 48));
  const TRect r = LargestRectangleAsTRect(packed);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 1);
  EXPECT_EQ(r.bottom, 1);
}

TEST(FindLargestRectangle, NothingFound) {
  for (const Rows& rows : {Rows{}, Rows{{0.5, 0.89}, {0.0, 0.1}}}) {
    const PackedRectangle r = UnpackLargestRectangle(findLargestRectangle(rows, 0.1));
    expectSame(r, {0, 0, -1, -1});
  }
}

TEST(FindLargestRectangle, ThresholdIsOneMinusItsArgument) {
  const Rows rows = {{0.9, 0.95}, {0.899, 1.0}};
  expectSame(UnpackLargestRectangle(findLargestRectangle(rows, 0.1)), {0, 0, 0, 1});
  expectSame(UnpackLargestRectangle(findLargestRectangle(rows, 0.2)), {0, 0, 1, 1});
}

TEST(FindLargestRectangle, EqualsBruteForceOnRandomMatrices) {
  std::mt19937 engine(12345);
  for (int trial = 0; trial < 400; ++trial) {
    const int h = 1 + int(engine() % 7), w = 1 + int(engine() % 8);
    // Denser matrices give larger rectangles and more ties.
    const double density = 0.4 + 0.5 * double(engine() % 100) / 100.0;
    std::bernoulli_distribution one(density);
    Rows rows(h, std::vector<double>(w));
    for (auto& row : rows)
      for (double& v : row) v = one(engine) ? 1.0 : 0.0;
    SCOPED_TRACE(trial);
    expectSame(UnpackLargestRectangle(findLargestRectangle(rows, 0.1)), bruteForce(rows, 0.1));
  }
}

TEST(FindLargestRectangle, LargeIndicesPackAsSixteenBitFields) {
  Rows rows(3, std::vector<double>(2000, 0.0));
  rows[2][1500] = rows[2][1501] = 1.0;
  expectSame(UnpackLargestRectangle(findLargestRectangle(rows, 0.1)), {2, 1500, 2, 1501});
}
