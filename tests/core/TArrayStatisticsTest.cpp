#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/numeric/TArray.h"
#include "tests/core/ArrayTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

FRect region(double top, double left, double bottom, double right) {
  FRect r;
  r.top = top;
  r.left = left;
  r.bottom = bottom;
  r.right = right;
  return r;
}

} // namespace

TEST(TArrayStatistics, QuarterRegionOfATenByTenArray) {
  TArray a = rampArray(10, 10);  // element (x, y) = 10y + x
  FRect quarter = region(0.25, 0.25, 0.75, 0.75);
  // Rows 2..6 and columns 2..6: 25 pixels.
  double sum = 0.0, sumSq = 0.0;
  for (int y = 2; y <= 6; ++y)
    for (int x = 2; x <= 6; ++x) {
      sum += 10 * y + x;
      sumSq += double(10 * y + x) * (10 * y + x);
    }
  const double mean = sum / 25.0;
  EXPECT_DOUBLE_EQ(a.Mean(&quarter), mean);
  EXPECT_EQ(a.Min(&quarter), 22.0f);
  EXPECT_EQ(a.Max(&quarter), 66.0f);
  EXPECT_EQ(a.MinMax(&quarter), (std::pair<double, double>{22.0, 66.0}));
  EXPECT_NEAR(a.Stdv(&quarter), std::sqrt(sumSq / 25.0 - mean * mean), 1e-9);
  EXPECT_NEAR(a.RMS(&quarter), std::sqrt(sumSq / 25.0), 1e-9);
  // Region calls leave the cache alone.
  EXPECT_EQ(a.cachedMean, kStatisticNotComputed);
  EXPECT_EQ(a.cachedMin, float(kStatisticNotComputed));
  EXPECT_EQ(a.cachedMax, float(kStatisticNotComputed));
  EXPECT_EQ(a.cachedStdv, kStatisticNotComputed);

  // In reciprocal-space storage the region is read through the centred view:
  // pixel (x, y) is stored element ((x - 5) mod 10, (y - 5) mod 10).
  a.storageMode = ReciprocalSpaceStorage;
  double centredSum = 0.0;
  float centredMin = 1e30f;
  for (int y = 2; y <= 6; ++y)
    for (int x = 2; x <= 6; ++x) {
      const float v = float(((y + 5) % 10) * 10 + (x + 5) % 10);
      centredSum += v;
      centredMin = std::min(centredMin, v);
    }
  EXPECT_DOUBLE_EQ(a.Mean(&quarter), centredSum / 25.0);
  EXPECT_EQ(a.Min(&quarter), centredMin);
  EXPECT_DOUBLE_EQ(a.Mean(), 49.5);  // the whole array ignores the storage mode
}

TEST(TArrayStatistics, EmptyRegionsAndDeviationDivisors) {
  TArray a = realArray(4, 1, {1, 2, 3, 4});
  EXPECT_DOUBLE_EQ(a.Stdv(), std::sqrt(1.25));
  EXPECT_DOUBLE_EQ(a.cachedStdv, std::sqrt(1.25));
  EXPECT_DOUBLE_EQ(a.cachedMean, 2.5);

  FRect none = region(0.5, 0.5, 0.5, 0.9);  // no rows
  EXPECT_EQ(a.Min(&none), 1e20f);
  EXPECT_EQ(a.Max(&none), -1e20f);
  EXPECT_TRUE(std::isnan(a.Mean(&none)));
  EXPECT_TRUE(std::isnan(a.Stdv(&none)));

  TArray z = complexArray(2, 1, {{3, 4}, {0, 0}});
  EXPECT_DOUBLE_EQ(z.Mean(), 2.5);  // moduli 5 and 0
  EXPECT_DOUBLE_EQ(z.Stdv(), 2.5);
  EXPECT_DOUBLE_EQ(z.Sum(), 5.0);
  EXPECT_DOUBLE_EQ(z.RMS(), std::sqrt(12.5));
  EXPECT_EQ(z.Min(), 0.0f);
  EXPECT_EQ(z.Max(), 5.0f);
}

TEST(TArrayStatistics, PositionsOfExtremesTakeTheFirstOccurrence) {
  TArray a = realArray(2, 2, {1, 0, 0, 5});
  int x = -1, y = -1;
  EXPECT_EQ(a.Min(&x, &y), 0.0f);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(a.cachedMin, 0.0f);
  EXPECT_EQ(a.Max(&x, &y), 5.0f);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 1);
  EXPECT_EQ(a.cachedMax, 5.0f);

  TArray empty(0, 0, RealArraySpace);
  EXPECT_EQ(empty.Min(&x, &y), 1e20f);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

TEST(TArrayStatistics, CachedStatisticsStayUntilTheCallerResetsThem) {
  TArray a = realArray(3, 1, {1, 7, 4});
  EXPECT_EQ(a.Max(), 7.0f);
  EXPECT_DOUBLE_EQ(a.Mean(), 4.0);
  const double stdv = a.Stdv();
  EXPECT_EQ(a.Min(), 1.0f);

  a.data[1] = 9.0f;  // changed without resetting the cache
  a.data[0] = -2.0f;
  EXPECT_EQ(a.Max(), 7.0f);           // cached
  EXPECT_DOUBLE_EQ(a.Mean(), 4.0);    // cached
  EXPECT_DOUBLE_EQ(a.Stdv(), stdv);   // cached
  EXPECT_EQ(a.Min(), -2.0f);          // always rescans
  EXPECT_EQ(a.cachedMin, -2.0f);
  EXPECT_DOUBLE_EQ(a.Sum(), 11.0);    // never cached

  // MinMax and the position forms rescan and write the cache.
  EXPECT_EQ(a.MinMax(), (std::pair<double, double>{-2.0, 9.0}));
  EXPECT_EQ(a.cachedMax, 9.0f);
  a.data[2] = 20.0f;
  int x, y;
  EXPECT_EQ(a.Max(&x, &y), 20.0f);
  EXPECT_EQ(a.Max(), 20.0f);

  a.InvalidateStatistics();
  EXPECT_DOUBLE_EQ(a.Mean(), 9.0);
  EXPECT_NEAR(a.Stdv(), std::sqrt(((-11.0) * (-11.0) + 0.0 + 11.0 * 11.0) / 3.0), 1e-6);
}

TEST(TArrayStatistics, Medians) {
  struct Case {
    Floats values;
    bool skipZeros;
    float expected;
  };
  const Case cases[] = {
      {{3, 1, 2, 4}, false, 2.5f},
      {{0, 0, 5, 1, 3}, true, 3.0f},
      {{0, 0, 5, 1, 3}, false, 1.0f},
      {{-1, 0, 2}, true, 0.0f},  // the negative sorts first, so no zero is skipped
      {{7}, false, 7.0f},
      {{0, 0}, true, 0.0f},
  };
  for (const Case& c : cases) {
    TArray a(int(c.values.size()), 1, RealArraySpace);
    for (size_t i = 0; i < c.values.size(); ++i) a.data[i] = c.values[i];
    const int64_t before = TArray::sizeOfAllocatedArrays.load();
    EXPECT_EQ(a.Median(c.skipZeros), c.expected);
    EXPECT_EQ(TArray::sizeOfAllocatedArrays.load(), before);
    EXPECT_EQ(floatsOf(a), c.values);  // the array itself is not sorted
  }
  TArray s = realArray(5, 1, {3, -1, 2, 2, 0});
  s.Sort();
  EXPECT_EQ(floatsOf(s), (Floats{-1, 0, 2, 2, 3}));
}

TEST(TArrayStatistics, ComplexComponents) {
  TArray z = complexArray(2, 1, {{1, 5}, {3, -2}});
  EXPECT_EQ(z.CMin().re, 1.0f);
  EXPECT_EQ(z.CMin().im, -2.0f);
  EXPECT_EQ(z.CMax().re, 3.0f);
  EXPECT_EQ(z.CMax().im, 5.0f);
  EXPECT_EQ(z.CMean().re, 2.0f);
  EXPECT_EQ(z.CMean().im, 1.5f);
  EXPECT_EQ(z.CSum().re, 4.0f);
  EXPECT_EQ(z.CStdv().re, 1.0f);
  EXPECT_EQ(z.CStdv().im, 3.5f);
  EXPECT_FLOAT_EQ(z.CRMS().re, std::sqrt(5.0f));

  // Over a region the deviation and RMS divide by the region's pixel count.
  TArray w = complexArray(4, 1, {{1, 2}, {3, 6}, {100, 100}, {-100, 0}});
  FRect firstHalf = region(0, 0, 1, 0.5);
  EXPECT_EQ(w.CMean(&firstHalf).re, 2.0f);
  EXPECT_EQ(w.CStdv(&firstHalf).re, 1.0f);
  EXPECT_EQ(w.CStdv(&firstHalf).im, 2.0f);
  EXPECT_FLOAT_EQ(w.CRMS(&firstHalf).re, std::sqrt(5.0f));
  EXPECT_FLOAT_EQ(w.CRMS(&firstHalf).im, std::sqrt(20.0f));
}

TEST(TArrayStatistics, ElementwiseExtremesWithAnotherArray) {
  TArray a = realArray(3, 1, {1, 5, NAN});
  TArray mask = realArray(3, 1, {2, NAN, 0});
  a.Max(&mask);
  EXPECT_EQ(a.data[0], 2.0f);
  EXPECT_EQ(a.data[1], 5.0f);
  EXPECT_TRUE(std::isnan(a.data[2]));
  a.Min(&mask);
  EXPECT_EQ(a.data[0], 2.0f);

  CapturingMessageSink sink;
  TArray other = realArray(2, 1, {-10, -10});
  a.Min(&other);
  EXPECT_EQ(sink.messages().size(), 1);
  EXPECT_EQ(a.data[0], 2.0f);
}

TEST(TArrayStatistics, DotProductAndVectorLength) {
  TArray a = realArray(3, 1, {1, 2, 3});
  TArray b = realArray(3, 1, {4, 5, 6});
  EXPECT_EQ(DotProduct(&a, &b), 32.0);
  TArray z = complexArray(1, 1, {{1, 1}});
  TArray z2 = complexArray(1, 1, {{1, 1}});
  EXPECT_EQ(DotProduct(&z, &z2), 2.0);
  EXPECT_EQ(floatsOf(z), (Floats{1, 1}));
  EXPECT_EQ(DotProduct(&a, &z), 0.0);

  CapturingMessageSink sink;
  TArray shorter = realArray(2, 1, {1, 1});
  EXPECT_EQ(DotProduct(&a, &shorter), 0.0);
  EXPECT_EQ(sink.messages().size(), 1);

  EXPECT_DOUBLE_EQ(realArray(2, 1, {3, 4}).VectorLength(), 5.0);
  EXPECT_DOUBLE_EQ(complexArray(2, 1, {{1, 2}, {2, 4}}).VectorLength(), 5.0);
}

TEST(TArrayStatistics, AutoCorrelation) {
  TArray a = realArray(4, 3, {1, 2, 0, -1, 3, 0, 0, 1, 2, 2, -3, 1});
  a.AutoCorrelation();
  EXPECT_FALSE(a.isComplex);
  EXPECT_EQ(a.storageMode, RealSpaceStorage);
  EXPECT_NEAR(a.data[2 * 4 + 0], 1.0f, 1e-5f);  // element (0, h - 1)
  for (int i = 0; i < a.count; ++i) EXPECT_LE(a.data[i], 1.0f + 1e-5f);

  TArray zero(4, 4, RealArraySpace);
  zero.AutoCorrelation();
  for (int i = 0; i < zero.count; ++i) EXPECT_TRUE(std::isnan(zero.data[i]));
}

TEST(TArrayStatistics, AzimuthalAverageAndSum) {
  // A constant 5 with one negative pixel on ring 1, which takes no part.
  TArray a(8, 8, RealArraySpace);
  a = 5.0f;
  a.data[4 * 8 + 5] = -3.0f;  // (5, 4), radius 1
  TArray s(a);
  a.AzimuthalAverage(90.0f);
  EXPECT_FLOAT_EQ(a.data[4 * 8 + 4], 5.0f);
  EXPECT_FLOAT_EQ(a.data[4 * 8 + 5], 5.0f);
  EXPECT_FLOAT_EQ(a.data[4 * 8 + 6], 5.0f);  // (6, 4): radius 2 = R - 1, ring 2
  EXPECT_EQ(a.data[4 * 8 + 7], 0.0f);        // radius 3: outside
  EXPECT_EQ(a.data[0], 0.0f);
  EXPECT_FLOAT_EQ(a.data[5 * 8 + 5], 5.0f);  // radius sqrt 2, between rings 1 and 2

  // Rings of the sum: ring 0 holds the centre, ring 1 the pixels whose radius
  // rounds to 1 (the four neighbours and the four diagonals), less the negative one.
  s.AzimuthalSum(90.0f);
  EXPECT_FLOAT_EQ(s.data[4 * 8 + 4], 5.0f);
  EXPECT_FLOAT_EQ(s.data[3 * 8 + 4], 35.0f);

  // Only the centre is positive: ring 0 = 3, the other rings hold nothing.
  TArray c(8, 8, ComplexArraySpace);
  c.ComplexData()[4 * 8 + 4] = Cmplx{3, -1};
  c.AzimuthalAverage(90.0f);
  EXPECT_FLOAT_EQ(c.data[2 * (4 * 8 + 4)], 3.0f);
  EXPECT_FLOAT_EQ(c.data[2 * (4 * 8 + 4) + 1], -1.0f);
  EXPECT_EQ(c.data[2 * (4 * 8 + 5)], 0.0f);
  EXPECT_FLOAT_EQ(c.data[2 * (4 * 8 + 4) + 1], -1.0f);

  // No ring fits: everything becomes 0.
  TArray tiny = realArray(2, 2, {1, 2, 3, 4});
  tiny.AzimuthalAverage(90.0f);
  EXPECT_EQ(floatsOf(tiny), (Floats{0, 0, 0, 0}));
}

TEST(TArrayStatistics, WholeArrayExtremesPassOverNaN) {
  TArray a = realArray(3, 1, {NAN, 2, -1});
  EXPECT_EQ(a.Min(), -1.0f);
  EXPECT_EQ(a.Max(), 2.0f);
  TArray allNaN = realArray(1, 1, {NAN});
  EXPECT_EQ(allNaN.MinMax(), (std::pair<double, double>{double(1e20f), double(-1e20f)}));
  TArray empty(0, 0, RealArraySpace);
  EXPECT_EQ(empty.Min(), 1e20f);
}

// A pixel rectangle handed over as its edges divided by the size in single
// precision (as the script and the windows pass one) is that rectangle on
// every size: 3/37 in single precision times 37 is 2.9999999, which a plain
// truncation took for pixel 2.
TEST(TArrayStatistics, PixelRectanglesAsFractionsAreThoseRectanglesOnEverySize) {
  std::mt19937 random(214);
  int wrong = 0;
  for (int w = 1; w <= 200; ++w)
    for (int h = 1; h <= 200; ++h) {
      TArray a(w, h, RealArraySpace);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) a.data[int64_t(y) * w + x] = float(x + 1000 * y);
      const auto span = [&random](int n, int& lo, int& hi) {
        lo = std::uniform_int_distribution<int>(0, n - 1)(random);
        hi = std::uniform_int_distribution<int>(lo + 1, n)(random);
      };
      int left, right, top, bottom;
      span(w, left, right);
      span(h, top, bottom);
      FRect r = region(float(top) / float(h), float(left) / float(w), float(bottom) / float(h),
                       float(right) / float(w));
      const double rows = bottom - top, columns = right - left;
      const double mean = (left + right - 1) / 2.0 + 1000.0 * (top + bottom - 1) / 2.0;
      const double variance = (columns * columns - 1.0) / 12.0 + 1e6 * (rows * rows - 1.0) / 12.0;
      const bool right_ = a.Min(&r) == float(left + 1000 * top) &&
                          a.Max(&r) == float(right - 1 + 1000 * (bottom - 1)) &&
                          std::fabs(a.Mean(&r) - mean) < 1e-6 * (1.0 + mean) &&
                          std::fabs(a.Stdv(&r) - std::sqrt(variance)) < 1e-4 * (1.0 + std::sqrt(variance));
      if (!right_ && ++wrong <= 5)
        ADD_FAILURE() << w << " x " << h << ": rows " << top << ".." << bottom - 1 << ", columns " << left << ".."
                      << right - 1 << " gave min " << a.Min(&r) << ", max " << a.Max(&r);
    }
  EXPECT_EQ(wrong, 0);
  // Fractions that are no pixel edge still truncate.
  TArray a = rampArray(10, 10);
  FRect inside = region(0.29, 0.29, 0.71, 0.71);  // rows and columns 2..6
  EXPECT_EQ(a.Min(&inside), 22.0f);
  EXPECT_EQ(a.Max(&inside), 66.0f);
}
