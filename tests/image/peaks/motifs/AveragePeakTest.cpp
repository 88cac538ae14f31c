// The average peak: how many peaks of the array it takes, the cut-out size
// rules, the background-free normalised shape of identical Gaussian peaks on
// a sloping background, the re-centring of the motif form, and the refusal
// when nothing contributes.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TPeakArray.h"
#include "image/peaks/AveragePeaks.h"
#include "image/peaks/PeakCriteria.h"
#include "image/peaks/TLattice.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

constexpr int kAvgSide = 128;
constexpr double kAvgAmplitude = 100.0, kAvgSigma = 2.0;

// Gaussian peaks (amplitude 100, sigma 2) at the grid 20 + 24 i, 20 + 24 j,
// on the plane 10 + 0.05 x + 0.02 y.
std::unique_ptr<TImage> averagePeakImage() {
  std::vector<float> pixels(size_t(kAvgSide) * kAvgSide);
  for (int y = 0; y < kAvgSide; ++y)
    for (int x = 0; x < kAvgSide; ++x) {
      double v = 10.0 + 0.05 * x + 0.02 * y;
      for (int cy = 20; cy < kAvgSide; cy += 24)
        for (int cx = 20; cx < kAvgSide; cx += 24) {
          const double d2 = double(x - cx) * (x - cx) + double(y - cy) * (y - cy);
          v += kAvgAmplitude * std::exp(-d2 / (2.0 * kAvgSigma * kAvgSigma));
        }
      pixels[size_t(y) * kAvgSide + size_t(x)] = float(v);
    }
  return std::make_unique<TImage>(kAvgSide, kAvgSide, pixels.data(), 90.0f, FloatData);
}

// n peak positions on the grid (row by row), shifted by (dx, dy).
std::unique_ptr<TPeakArray> gridPeaks(int n, float dx = 0.0f, float dy = 0.0f) {
  auto peaks = std::make_unique<TPeakArray>(n);
  for (int k = 0; k < n; ++k) {
    peaks->x[size_t(k)] = 20.0f + 24.0f * float(k % 4) + dx;
    peaks->y[size_t(k)] = 20.0f + 24.0f * float(k / 4) + dy;
  }
  return peaks;
}

// The expected average: the Gaussian inside the peak radius rho, nothing
// outside, normalised to unit length, mean removed, normalised again.
std::vector<double> expectedAveragePeak(int r) {
  const int n = 2 * r;
  const double rho = r * double(RadSize);
  std::vector<double> v(size_t(n) * n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const double d2 = double(j - r) * (j - r) + double(i - r) * (i - r);
      v[size_t(i) * n + size_t(j)] = d2 <= rho * rho ? std::exp(-d2 / (2.0 * kAvgSigma * kAvgSigma)) : 0.0;
    }
  double mean = 0.0;
  for (double x : v) mean += x;
  mean /= double(v.size());
  double length = 0.0;
  for (double& x : v) {
    x -= mean;
    length += x * x;
  }
  for (double& x : v) x /= std::sqrt(length);
  return v;
}

double largestDeviation(const TImage& image, const std::vector<double>& expected) {
  const TArray& a = *image.GetArray();
  double worst = 0.0;
  for (size_t k = 0; k < expected.size(); ++k) worst = std::max(worst, std::fabs(double(a.data[k]) - expected[k]));
  return worst;
}

} // namespace

TEST(AveragePeakTest, TakesTheStrongestPeaksAndGivesTheNormalisedShape) {
  auto image = averagePeakImage();
  CapturingMessageSink sink;
  NumbBiwt = 15;
  // The first inear(0.8 n) + 1 peaks, at most all of them.
  const struct {
    int peaks, plain, noIteration;
  } cases[] = {{10, 9, 10}, {5, 5, 5}, {2, 2, 2}};
  for (const auto& c : cases) {
    auto peaks = gridPeaks(c.peaks);
    int used = -1;
    std::unique_ptr<TImage> average(FindAveragePeak(image.get(), nullptr, peaks.get(), 5, &used));
    ASSERT_NE(average, nullptr) << c.peaks;
    EXPECT_EQ(used, c.plain) << c.peaks;
    std::unique_ptr<TImage> noIter(FindAveragePeakMotifNoIter(image.get(), nullptr, peaks.get(), 5, &used));
    ASSERT_NE(noIter, nullptr) << c.peaks;
    EXPECT_EQ(used, c.noIteration) << c.peaks;
    EXPECT_EQ(NumbBiwt, 15); // restored
  }
  // Size 5: r = 10, N = 20; the slope is gone, the peak centred, zero mean, unit length.
  auto peaks = gridPeaks(10);
  std::unique_ptr<TImage> average(FindAveragePeak(image.get(), nullptr, peaks.get(), 5));
  ASSERT_NE(average, nullptr);
  ASSERT_EQ(average->Width(), 20);
  ASSERT_EQ(average->Height(), 20);
  EXPECT_LT(largestDeviation(*average, expectedAveragePeak(10)), 2e-3);
  double sum = 0.0, squares = 0.0;
  const TArray& a = *average->GetArray();
  for (int k = 0; k < 400; ++k) {
    sum += a.data[k];
    squares += double(a.data[k]) * a.data[k];
  }
  EXPECT_NEAR(sum, 0.0, 1e-4);
  EXPECT_NEAR(squares, 1.0, 1e-4);
  EXPECT_TRUE(sink.log().contains("9 of 10 peaks contributed"));
}

TEST(AveragePeakTest, SizeRules) {
  auto image = averagePeakImage();
  auto peaks = gridPeaks(10);
  CapturingMessageSink sink;
  // Size 0 without a lattice: half a spacing of 10, r = inear(10 * 0.75) = 8.
  std::unique_ptr<TImage> plain(FindAveragePeak(image.get(), nullptr, peaks.get(), 0));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->Width(), 16);
  // A lattice of 24 and 30 pixels: r = inear(12 * 0.75) = 9, N = 18.
  TLattice lattice;
  lattice.u.x = 24.0;
  lattice.u.y = 0.0;
  lattice.v.x = 0.0;
  lattice.v.y = 30.0;
  std::unique_ptr<TImage> motif(FindAveragePeakMotif(image.get(), &lattice, peaks.get(), 0));
  ASSERT_NE(motif, nullptr);
  EXPECT_EQ(motif->Width(), 18);
  EXPECT_EQ(motif->Height(), 18);
  // The motif form needs the lattice for size 0; a cut-out larger than the image is refused.
  const int before = int(sink.messages().size());
  EXPECT_EQ(FindAveragePeakMotif(image.get(), nullptr, peaks.get(), 0), nullptr);
  EXPECT_EQ(FindAveragePeak(image.get(), nullptr, peaks.get(), 40), nullptr);
  EXPECT_EQ(int(sink.messages().size()), before + 2);
}

TEST(AveragePeakTest, MotifFormRecentresOnThePeaks) {
  auto image = averagePeakImage();
  CapturingMessageSink sink;
  // Positions 2 px right and 1 px up of the true centres.
  auto peaks = gridPeaks(10, 2.0f, -1.0f);
  MotifSum = -1.0f;
  int used = 0;
  std::unique_ptr<TImage> motif(FindAveragePeakMotif(image.get(), nullptr, peaks.get(), 5, &used));
  ASSERT_NE(motif, nullptr);
  EXPECT_EQ(used, 9);
  EXPECT_LT(largestDeviation(*motif, expectedAveragePeak(10)), 2e-3);
  EXPECT_GT(MotifSum, 0.0f); // the pixel sum of the unit-length average
  // The plain average stays where it was told: its maximum is off centre.
  std::unique_ptr<TImage> plain(FindAveragePeak(image.get(), nullptr, peaks.get(), 5));
  ASSERT_NE(plain, nullptr);
  int mx = 0, my = 0;
  plain->GetArray()->Max(&mx, &my);
  EXPECT_EQ(mx, 8);
  EXPECT_EQ(my, 11);
  // Beyond the offset tolerance (|d|^2 = 25 > 24.99) the motif form drops every peak.
  auto far = gridPeaks(10, 3.0f, 4.0f);
  EXPECT_EQ(FindAveragePeakMotif(image.get(), nullptr, far.get(), 5, &used), nullptr);
  EXPECT_EQ(used, 0);
}

TEST(AveragePeakTest, NothingContributingMakesNoImage) {
  auto image = averagePeakImage();
  CapturingMessageSink sink;
  // Every cut-out crosses the border.
  auto peaks = std::make_unique<TPeakArray>(3);
  peaks->x = {2.0f, 125.0f, 64.0f};
  peaks->y = {2.0f, 64.0f, 126.0f};
  int used = -1;
  EXPECT_EQ(FindAveragePeak(image.get(), nullptr, peaks.get(), 5, &used), nullptr);
  EXPECT_EQ(used, 0);
  EXPECT_EQ(sink.messages().size(), 1);
  // Peaks too low for the motif forms (the plain background lies below PeakTooLow).
  std::vector<float> flat(size_t(kAvgSide) * kAvgSide, 1.0f);
  TImage dim(kAvgSide, kAvgSide, flat.data(), 90.0f, FloatData);
  auto grid = gridPeaks(4);
  EXPECT_EQ(FindAveragePeakMotifNoIter(&dim, nullptr, grid.get(), 5, &used), nullptr);
  EXPECT_EQ(used, 0);
  EXPECT_EQ(sink.messages().size(), 2);
}
