// The profile, elliptical, complex and double-peak fits: pairing of peaks,
// recovery of known peaks, the acceptance windows, and agreement with
// scipy.optimize.least_squares on the same walk pixels
// (make_elliptical_references.py).

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/TPeakArray.h"
#include "image/peaks/DoublePeakFits.h"
#include "image/peaks/EllipticalFits.h"
#include "image/peaks/ProfileFits.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace shapeAndPairFitsTest {

std::unique_ptr<TPeakArray> Array(std::initializer_list<std::array<float, 3>> peaks) {
  auto array = std::make_unique<TPeakArray>(int(peaks.size()));
  int i = 0;
  for (const auto& p : peaks) {
    array->x[size_t(i)] = p[0], array->y[size_t(i)] = p[1], array->value[size_t(i)] = p[2];
    ++i;
  }
  return array;
}

struct Pair {
  float x1, y1, v1, x2, y2, v2;
};

std::vector<Pair> Pairs(const TPeakArray& a) {
  std::vector<Pair> out;
  for (int k = 0; k < a.count; ++k)
    out.push_back({a.x[size_t(2 * k)], a.y[size_t(2 * k)], a.value[size_t(2 * k)], a.x[size_t(2 * k + 1)],
                   a.y[size_t(2 * k + 1)], a.value[size_t(2 * k + 1)]});
  return out;
}

TEST(DoublePeakPairing, PairsByArrayOrderDistanceAndUnresolvedTwins) {
  // Three in a row 5 px apart: the first two pair, the third stays alone.
  auto row = Array({{{10, 10, 1}}, {{15, 10, 2}}, {{20, 10, 3}}});
  std::unique_ptr<TPeakArray> p(CreateDoublePeaks(row.get(), 10, false, 2, 2));
  ASSERT_EQ(p->count, 1);
  EXPECT_EQ(Pairs(*p)[0].x2, 15.0f);
  // With unresolved twins the third pairs with its assumed neighbour.
  p.reset(CreateDoublePeaks(row.get(), 10, true, 2, 2));
  ASSERT_EQ(p->count, 2);
  EXPECT_EQ(Pairs(*p)[1].x1, 20.0f);
  EXPECT_EQ(Pairs(*p)[1].x2, 22.0f);
  // Exactly maxSeparation apart: no pair.
  auto apart = Array({{{0, 0, 1}}, {{6, 8, 1}}});
  p.reset(CreateDoublePeaks(apart.get(), 10, false, 2, 2));
  EXPECT_EQ(p->count, 0);
  // The first partner in array order, not the nearest.
  auto order = Array({{{0, 0, 1}}, {{9, 0, 1}}, {{1, 0, 1}}});
  p.reset(CreateDoublePeaks(order.get(), 10, false, 2, 2));
  ASSERT_EQ(p->count, 1);
  EXPECT_EQ(Pairs(*p)[0].x2, 9.0f);
  // An entry at x = -1 counts as used.
  auto used = Array({{{-1, 0, 1}}, {{0, 0, 1}}});
  p.reset(CreateDoublePeaks(used.get(), 10, false, 2, 2));
  EXPECT_EQ(p->count, 0);
  // The unresolved twin of a lone peak at (100, 100) of value 50.
  auto lone = Array({{{100, 100, 50}}});
  p.reset(CreateDoublePeaks(lone.get(), 10, true, 2, 2));
  ASSERT_EQ(p->count, 1);
  const Pair t = Pairs(*p)[0];
  EXPECT_EQ(t.x1, 100.0f);
  EXPECT_EQ(t.v1, 50.0f);
  EXPECT_EQ(t.x2, 102.0f);
  EXPECT_EQ(t.y2, 102.0f);
  EXPECT_EQ(t.v2, 40.0f);
}

// Two circular Gaussians exp(-r²/σ²) on one baseline.
std::unique_ptr<TImage> TwoGaussians(int w, int h, double x1, double y1, double x2, double y2, double s1, double s2) {
  std::vector<float> px(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double r1 = (x - x1) * (x - x1) + (y - y1) * (y - y1);
      const double r2 = (x - x2) * (x - x2) + (y - y2) * (y - y2);
      px[size_t(y) * size_t(w) + size_t(x)] = float(5.0 + 100.0 * std::exp(-r1 / (s1 * s1)) +
                                                    70.0 * std::exp(-r2 / (s2 * s2)));
    }
  return std::make_unique<TImage>(w, h, px.data(), 1.0f, FloatData);
}

TEST(DoublePeakFits, SeparateOverlappingGaussians) {
  CapturingMessageSink sink;
  auto image = TwoGaussians(80, 80, 37.3, 40.2, 42.6, 41.1, 3.0, 3.0);
  auto peaks = Array({{{37, 40, 100}}, {{43, 41, 70}}});
  std::unique_ptr<TArray> common(FitDoublePeaks(image.get(), peaks.get(), 10.0f, 26, 100, 10, 20, false, 2, 2));
  ASSERT_TRUE(common);
  ASSERT_EQ(common->width, 9);
  ASSERT_EQ(common->height, 1);
  const float* r = common->data;
  EXPECT_NEAR(r[0], 37.3, 0.1);
  EXPECT_NEAR(r[1], 40.2, 0.1);
  EXPECT_NEAR(r[3], 42.6, 0.1);
  EXPECT_NEAR(r[4], 41.1, 0.1);
  EXPECT_NEAR(r[6], 3.0, 0.05);
  EXPECT_NEAR(r[7], 5.0, 0.5);

  auto wide = TwoGaussians(80, 80, 37.3, 40.2, 42.6, 41.1, 2.5, 3.5);
  std::unique_ptr<TArray> two(FitDoublePeaks2(wide.get(), peaks.get(), 10.0f, 26, 100, 10, 20, false, 2, 2));
  ASSERT_TRUE(two);
  ASSERT_EQ(two->width, 10);
  const float* s = two->data;
  EXPECT_NEAR(s[0], 37.3, 0.1);
  EXPECT_NEAR(s[4], 42.6, 0.1);
  EXPECT_NEAR(s[3], 2.5, 0.05);
  EXPECT_NEAR(s[7], 3.5, 0.05);
}

TEST(DoublePeakFits, NoPairAndPairsAtTheBorder) {
  auto image = TwoGaussians(80, 80, 37.3, 40.2, 42.6, 41.1, 3.0, 3.0);
  {
    CapturingMessageSink sink;
    auto far = Array({{{20, 20, 1}}, {{60, 60, 1}}});
    EXPECT_EQ(FitDoublePeaks(image.get(), far.get(), 10.0f, 26, 100, 10, 20, false, 2, 2), nullptr);
    EXPECT_TRUE(sink.messages().contains("No double peaks were found"));
  }
  {
    // h = 13: a peak exactly 13 px from the left edge is skipped silently.
    CapturingMessageSink sink;
    auto edge = Array({{{13, 40, 1}}, {{18, 40, 1}}});
    EXPECT_EQ(FitDoublePeaks(image.get(), edge.get(), 10.0f, 26, 100, 10, 20, false, 2, 2), nullptr);
    EXPECT_TRUE(sink.messages().isEmpty());
  }
  {
    // More pixels per walk than the spiral lists, and no iterations: clamped,
    // one step, no crash.
    CapturingMessageSink sink;
    auto peaks = Array({{{37, 40, 100}}, {{43, 41, 70}}});
    std::unique_ptr<TArray> t(FitDoublePeaks(image.get(), peaks.get(), 1e6f, 26, 30000, 10, 0, false, 2, 2));
    SUCCEED();
  }
}

std::unique_ptr<TImage> Profile(const std::vector<std::array<double, 3>>& peaks, int width) {
  std::vector<float> px(size_t(width), 2.0f);
  for (int i = 0; i < width; ++i)
    for (const auto& p : peaks) px[size_t(i)] += float(p[1] * std::exp(-(i - p[0]) * (i - p[0]) / (p[2] * p[2])));
  return std::make_unique<TImage>(width, 1, px.data(), 1.0f, FloatData);
}

TEST(ProfileFits, GaussiansOfALineProfileAndTheWindowWidthRule) {
  CapturingMessageSink sink;
  auto image = Profile({{{30.4, 50.0, 3.0}}, {{60.7, 80.0, 3.0}}, {{91.2, 40.0, 3.0}}}, 120);
  auto* list = new TPeakList;
  for (double x : {30.0, 61.0, 91.0}) {
    TPeak p(x, 0.0, 1.0f);
    p.y = 7.0;
    list->AddPeak(p);
  }
  std::unique_ptr<TArray> table(Fit1DPeaks(image.get(), &list, 10.0f, 25, 10, 10, GaussianPeakShape));
  ASSERT_TRUE(table);
  ASSERT_EQ(table->width, 8);
  ASSERT_EQ(table->height, 3);
  // Rows in list order (91, 61, 30); the list holds them front first.
  const double truth[3] = {91.2, 60.7, 30.4};
  for (int r = 0; r < 3; ++r) {
    EXPECT_NEAR(table->data[r * 8 + 2], truth[r], 0.01) << r;
    EXPECT_NEAR(table->data[r * 8 + 5], 3.0, 0.01) << r;
    EXPECT_NEAR(table->data[r * 8 + 6], 2.0, 0.05) << r;
  }
  ASSERT_EQ(list->NumberOfPeaks(), 3);
  EXPECT_NEAR(list->GetPeak(0)->x, 30.4, 0.01);
  EXPECT_EQ(list->GetPeak(0)->y, 7.0);  // only x moves
  delete list;

  // A wide Gaussian (width 14, so w = 7) starting 6 px off its centre is
  // accepted; with width 9 (w = 4) the same start is refused.
  for (const auto& [width, accepted] : {std::pair{14.0, true}, std::pair{9.0, false}}) {
    auto wide = Profile({{{60.0, 100.0, width}}}, 100);
    auto* one = new TPeakList;
    TPeak p(54.0, 0.0, 1.0f);
    one->AddPeak(p);
    std::unique_ptr<TArray> t(Fit1DPeaks(wide.get(), &one, 10.0f, 40, 40, 20, GaussianPeakShape));
    EXPECT_EQ(t != nullptr, accepted) << width;
    if (t) EXPECT_NEAR(t->data[2], 60.0, 0.01);
    delete one;
  }
}

TEST(ProfileFits, Refusals) {
  CapturingMessageSink sink;
  auto image = Profile({{{30.0, 50.0, 3.0}}}, 64);
  auto* close = new TPeakList;
  for (double x : {30.0, 33.0}) {
    TPeak p(x, 0.0, 1.0f);
    close->AddPeak(p);
  }
  TPeakList* before = close;
  EXPECT_EQ(Fit1DPeaks(image.get(), &close, 10.0f, 25, 10, 10, GaussianPeakShape), nullptr);
  EXPECT_EQ(close, before);
  EXPECT_TRUE(sink.messages().contains("Peak Size is too small"));
  delete close;
  auto* lone = new TPeakList;
  TPeak p(30.0, 0.0, 1.0f);
  lone->AddPeak(p);
  EXPECT_EQ(Fit1DPeaks(image.get(), &lone, 10.0f, 25, 9, 10, GaussianPeakShape), nullptr);
  EXPECT_TRUE(sink.messages().contains("Number pf pixels per Peak is too small"));
  delete lone;
  // A centre value of 0 fails the height test.
  std::vector<float> zero(64, 0.0f);
  TImage flat(64, 1, zero.data(), 1.0f, FloatData);
  auto* z = new TPeakList;
  TPeak q(30.0, 0.0, 1.0f);
  z->AddPeak(q);
  EXPECT_EQ(Fit1DPeaks(&flat, &z, 10.0f, 25, 10, 10, GaussianPeakShape), nullptr);
  delete z;
}

std::vector<double> Reference(const char* name) {
  std::ifstream in(SourceTreePath(QString("tests/image/peaks/fitting/") + name).toStdString());
  std::vector<double> v;
  double d;
  while (in >> d) v.push_back(d);
  return v;
}

std::vector<float> Floats(const char* name, size_t n) {
  QFile file(SourceTreePath(QString("tests/image/peaks/fitting/") + name));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  const QByteArray bytes = file.readAll();
  std::vector<float> v(n, 0.0f);
  EXPECT_EQ(size_t(bytes.size()), n * 4);
  std::memcpy(v.data(), bytes.constData(), std::min(size_t(bytes.size()), n * 4));
  return v;
}

void ExpectAgreement(const TArray& table, const std::vector<double>& ref, int columns) {
  ASSERT_EQ(table.width, columns);
  ASSERT_EQ(table.height, 1);
  // Centres within 1e-3 px, the other parameters within 1e-3 relative.
  EXPECT_NEAR(table.data[2], ref[1], 1e-3);
  EXPECT_NEAR(table.data[3], ref[2], 1e-3);
  for (int c = 4; c < columns - 1; ++c)
    EXPECT_NEAR(table.data[c], ref[size_t(c - 1)], 1e-3 * std::fabs(ref[size_t(c - 1)]) + 1e-7) << c;
}

TEST(EllipticalFits, AgreeWithScipyOnTheWalkPixels) {
  CapturingMessageSink sink;
  const std::vector<double> ref = Reference("elliptical_reference.txt");
  ASSERT_EQ(ref.size(), 8u);
  std::vector<float> px = Floats("elliptical_64x64.f32", 64 * 64);
  TImage image(64, 64, px.data(), 1.0f, FloatData);
  auto* list = new TPeakList;
  TPeak p(32.2, 31.8, 1.0f);
  list->AddPeak(p);
  std::unique_ptr<TArray> table(FitElipticalGaussianPeaks(&image, &list, 10.0f, 25, 100, 50));
  ASSERT_TRUE(table);
  ExpectAgreement(*table, ref, 10);
  ASSERT_EQ(list->NumberOfPeaks(), 1);
  EXPECT_NEAR(list->GetPeak(0)->x, ref[1], 1e-3);
  delete list;
}

TEST(EllipticalFits, ComplexPairOfEllipticalGaussians) {
  CapturingMessageSink sink;
  const std::vector<double> ref = Reference("complex_reference.txt");
  ASSERT_EQ(ref.size(), 13u);
  std::vector<float> px = Floats("complex_64x64.f32", 2 * 64 * 64);
  TImage image(64, 64, px.data(), 1.0f, ComplexFloatData);
  auto* list = new TPeakList;
  TPeak p(32.0, 32.0, 1.0f);
  list->AddPeak(p);
  std::unique_ptr<TArray> table(FitComplexElipticalGaussianPeaks(&image, &list, 10.0f, 25, 100, 200));
  ASSERT_TRUE(table);
  ExpectAgreement(*table, ref, 15);
  delete list;
}

TEST(EllipticalFits, EdgePeaksAndRefusedShiftsLeaveAnEmptyList) {
  CapturingMessageSink sink;
  std::vector<float> px = Floats("elliptical_64x64.f32", 64 * 64);
  TImage image(64, 64, px.data(), 1.0f, FloatData);
  auto* list = new TPeakList;
  TPeak edge(20.0, 32.0, 1.0f);  // within the radius 20 of the edge
  list->AddPeak(edge);
  EXPECT_EQ(FitElipticalGaussianPeaks(&image, &list, 10.0f, 25, 100, 10), nullptr);
  EXPECT_EQ(list->NumberOfPeaks(), 0);
  delete list;
}

}  // namespace shapeAndPairFitsTest
