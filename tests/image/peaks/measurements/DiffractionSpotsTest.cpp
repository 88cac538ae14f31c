// Diffraction spots at lattice points: the single-spot measurement (shift,
// re-centring, off-lattice handling, saturation), and the lattice scans on
// a synthetic pattern of one spot shape scaled by known factors on a
// sloped background, on a mildly distorted lattice (fixtures from
// make_measurement_references.py).
#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>
#include <algorithm>
#include <functional>
#include <cmath>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/numeric/NumericHelpers.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/peaks/DiffractionSpots.h"
#include "image/peaks/LatticePeaks.h"
#include "image/peaks/PeakCriteria.h"
#include "image/peaks/TLattice.h"
#include "tests/image/peaks/measurements/MeasurementTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

struct TrueSpot {
  double x, y, scale;
};

struct SpotPattern {
  OwnedMeasureImage image = MeasureFixture("spots_256.f32", 256, 256);
  OwnedMeasureImage templ = MeasureFixture("spot_template.f32", 16, 16);
  float cx[13] = {}, cy[13] = {};
  std::map<std::pair<int, int>, TrueSpot> spots;

  SpotPattern() {
    QFile file(SourceTreePath("tests/image/peaks/measurements/spots_reference.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return;
    QTextStream in(&file);
    in.readLine();
    for (float* c : {cx, cy})
      for (int i = 0; i < 6; ++i) in >> c[i];
    in.readLine();
    in.readLine();
    while (!in.atEnd()) {
      int h, k;
      TrueSpot s;
      in >> h >> k >> s.x >> s.y >> s.scale;
      if (in.status() != QTextStream::Ok) break;
      spots[{h, k}] = s;
    }
  }

  TLattice Lattice() const {
    TVector o, u, v;
    o.x = cx[0], o.y = cy[0], u.x = cx[1], u.y = cy[1], v.x = cx[2], v.y = cy[2];
    return TLattice(o, u, v);
  }
};

// Each value divided by its spot's scale, over the peaks of known spots.
std::vector<double> RatiosToScale(TPeakList* list, const SpotPattern& pattern, const std::function<double(const TPeak&)>& of) {
  std::vector<double> r;
  for (int i = 0; list && i < list->NumberOfPeaks(); ++i) {
    const TPeak& p = *list->GetPeak(i);
    auto it = pattern.spots.find({p.h, p.k});
    if (it != pattern.spots.end()) r.push_back(of(p) / it->second.scale);
  }
  return r;
}

// Every ratio within the tolerance of their median.
void ExpectProportional(std::vector<double> ratios, double tolerance, const char* what) {
  ASSERT_FALSE(ratios.empty()) << what;
  std::vector<double> sorted = ratios;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[sorted.size() / 2];
  for (double r : ratios) EXPECT_NEAR(r / median, 1.0, tolerance) << what;
}

TEST(DiffractionScans, FirstPassFindsTheSpotPixels) {
  MeasureSettingsGuard keep;
  SpotPattern pattern;
  ASSERT_GT(pattern.spots.size(), 30u);
  TLattice lattice = pattern.Lattice();
  std::unique_ptr<TPeakList> list(FindDiffractionSpotsAtLatticePoints(pattern.image.get(), &lattice));
  ASSERT_TRUE(list);
  EXPECT_GE(list->NumberOfPeaks(), int(pattern.spots.size()) - 2);
  for (int i = 0; i < list->NumberOfPeaks(); ++i) {
    const TPeak& p = *list->GetPeak(i);
    const TrueSpot& s = pattern.spots.at({p.h, p.k});
    EXPECT_LE(std::fabs(p.x - s.x), 0.5 + 1e-9);
    EXPECT_LE(std::fabs(p.y - s.y), 0.5 + 1e-9);
  }
}

// The template scan on the plain lattice re-centres on the distorted spots:
// the correlation maximum (method 0) and the background-subtracted sum
// (method 3) are proportional to the true scales.
TEST(DiffractionScans, TemplateScanValuesFollowTheIntensities) {
  MeasureSettingsGuard keep;
  SpotPattern pattern;
  TLattice lattice = pattern.Lattice();
  for (int method : {0, 3}) {
    gIntensityMeasurementMethod = method;
    std::unique_ptr<TPeakList> list(
        FindDiffractionSpotsAtLatticePoints(pattern.image.get(), &lattice, pattern.templ.get(), 0.0f));
    ASSERT_TRUE(list) << method;
    EXPECT_GE(list->NumberOfPeaks(), int(pattern.spots.size()) - 4) << method;
    ExpectProportional(RatiosToScale(list.get(), pattern, [](const TPeak& p) { return p.value; }), 0.02,
                       method == 0 ? "template scan, method 0" : "template scan, method 3");
    for (int i = 0; i < list->NumberOfPeaks(); ++i) {
      EXPECT_EQ(list->GetPeak(i)->background, 0.0f);
      EXPECT_EQ(list->GetPeak(i)->quality, 1.0f);
    }
  }
}

// The scans placed by the distortion models (the quadratic model, and the
// same model as a cubic one): sums proportional to the scales, the
// background the region's mean (sum / pixels), and the R-factor of the
// normalised correlation falling as 1 / scale.
TEST(DiffractionScans, ModelScansValuesBackgroundsAndRFactors) {
  MeasureSettingsGuard keep;
  SpotPattern pattern;
  TLattice lattice = pattern.Lattice();
  gIntensityMeasurementMethod = 3;
  for (bool cubic : {false, true}) {
    std::unique_ptr<TPeakList> list(
        cubic ? FindDiffractionSpotsAtLatticePointsC(pattern.image.get(), &lattice, pattern.templ.get(), 0.0f,
                                                     pattern.cx, pattern.cy)
              : FindDiffractionSpotsAtLatticePoints(pattern.image.get(), &lattice, pattern.templ.get(), 0.0f,
                                                    pattern.cx, pattern.cy));
    ASSERT_TRUE(list);
    const char* what = cubic ? "cubic model" : "quadratic model";
    ExpectProportional(RatiosToScale(list.get(), pattern, [](const TPeak& p) { return p.value; }), 0.02, what);
    ExpectProportional(RatiosToScale(list.get(), pattern, [](const TPeak& p) { return 1.0 / p.quality; }), 0.05, what);
    int measured = 0;
    for (int i = 0; i < list->NumberOfPeaks(); ++i) {
      const TPeak& p = *list->GetPeak(i);
      if (!pattern.spots.count({p.h, p.k})) continue;
      ++measured;
      const TrueSpot& s = pattern.spots.at({p.h, p.k});
      EXPECT_NEAR(p.background * 256.0f, p.value, 1e-3 * std::fabs(p.value)) << what;
      EXPECT_LE(std::hypot(p.x - s.x, p.y - s.y), 1.0) << what;
    }
    EXPECT_EQ(measured, int(pattern.spots.size())) << what;
  }
  // Method 0: the normalised correlation maximum, close to 1 for every spot.
  gIntensityMeasurementMethod = 0;
  std::unique_ptr<TPeakList> list(FindDiffractionSpotsAtLatticePoints(pattern.image.get(), &lattice,
                                                                      pattern.templ.get(), 0.0f, pattern.cx, pattern.cy));
  ASSERT_TRUE(list);
  for (int i = 0; i < list->NumberOfPeaks(); ++i)
    if (pattern.spots.count({list->GetPeak(i)->h, list->GetPeak(i)->k})) {
      EXPECT_GT(list->GetPeak(i)->value, 0.95f);
      EXPECT_LE(list->GetPeak(i)->value, 1.0001f);
    }
}

// The template scan at threshold 0.9: "XCF+Mask" and "XCF+Estimate" keep
// the same spots with the same values.
TEST(DiffractionScans, TemplateScanMaskAndEstimateAgree) {
  MeasureSettingsGuard keep;
  SpotPattern pattern;
  TLattice lattice = pattern.Lattice();
  std::unique_ptr<TPeakList> lists[2];
  for (int method : {1, 2}) {
    gIntensityMeasurementMethod = method;
    lists[method - 1].reset(
        FindDiffractionSpotsAtLatticePoints(pattern.image.get(), &lattice, pattern.templ.get(), 0.9f));
    ASSERT_TRUE(lists[method - 1]) << method;
  }
  ASSERT_EQ(lists[0]->NumberOfPeaks(), lists[1]->NumberOfPeaks());
  EXPECT_GE(lists[0]->NumberOfPeaks(), int(pattern.spots.size()) - 4);
  for (int i = 0; i < lists[0]->NumberOfPeaks(); ++i) {
    const TPeak &a = *lists[0]->GetPeak(i), &b = *lists[1]->GetPeak(i);
    EXPECT_EQ(std::make_pair(a.h, a.k), std::make_pair(b.h, b.k));
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.value, b.value);
  }
}

// A spot whose correlation estimate E = P / L (L the length of the
// background-free patch) is 0.85, for a template of unit length: the patch
// is 100 × (T + n N), N of unit length, orthogonal to T and radially
// symmetric, so the correlation still peaks at zero shift with P = 100 and
// E = 1 / √(1 + n²). Both lie inside the template's central hole, on a
// sloped background.
struct EstimateSpot {
  static constexpr int kWidth = 32;
  static constexpr float kEstimate = 0.85f;
  OwnedMeasureImage templ, image;
  double patchSum = 0.0;

  EstimateSpot() {
    const int n = kWidth * kWidth;
    auto blob = [](double sigma) {
      std::vector<double> b(size_t(kWidth) * kWidth);
      for (int y = 0; y < kWidth; ++y)
        for (int x = 0; x < kWidth; ++x) {
          const double r2 = (x - 16.0) * (x - 16.0) + (y - 16.0) * (y - 16.0);
          b[size_t(y) * kWidth + x] = r2 < 49.0 ? std::exp(-r2 / (2.0 * sigma * sigma)) : 0.0;
        }
      return b;
    };
    auto dot = [&](const std::vector<double>& a, const std::vector<double>& b) {
      double s = 0.0;
      for (int i = 0; i < n; ++i) s += a[i] * b[i];
      return s;
    };
    auto unit = [&](std::vector<double>& a) {
      const double l = std::sqrt(dot(a, a));
      for (double& v : a) v /= l;
    };
    std::vector<double> t = blob(2.0), other = blob(3.5);
    unit(t);
    const double along = dot(other, t);
    for (int i = 0; i < n; ++i) other[i] -= along * t[i];
    unit(other);
    const double weight = std::sqrt(1.0 / (double(kEstimate) * kEstimate) - 1.0);
    std::vector<double> patch(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) patchSum += patch[i] = 100.0 * (t[i] + weight * other[i]);
    templ = MeasureImageOf(kWidth, kWidth, [&](int x, int y) { return float(t[size_t(y) * kWidth + x]); });
    // The patch's centre pixel (16, 16) on the lattice origin (32, 32).
    image = MeasureImageOf(64, 64, [&](int x, int y) {
      const int px = x - 16, py = y - 16;
      const bool inside = px >= 0 && px < kWidth && py >= 0 && py < kWidth;
      return float(5.0 + 0.02 * x + 0.01 * y + (inside ? patch[size_t(py) * kWidth + px] : 0.0));
    });
  }
  // The origin is the one lattice point whose patch fits on the image.
  static TLattice Lattice() {
    TLattice lattice;
    lattice.origin = FPoint{32, 32};
    lattice.u = FPoint{30, 0};
    lattice.v = FPoint{0, 30};
    return lattice;
  }
};

TEST(DiffractionScans, TemplateScanThresholdAgainstTheEstimate) {
  MeasureSettingsGuard keep;
  EstimateSpot spot;
  TLattice lattice = EstimateSpot::Lattice();
  const float P = 100.0f, sum = float(spot.patchSum);
  struct Case {
    int method;
    float threshold;
    float value;  // 0: no spot
  } cases[] = {
      {0, 0.9f, 0.0f}, {0, 0.8f, P},    // "XCF": the estimate decides
      {1, 0.9f, P},    {2, 0.9f, P},    // "XCF+Mask", "XCF+Estimate": kept with P
      {3, 0.9f, P},    {3, 0.8f, sum},  // "Integration": the sum only above the threshold
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "method " << c.method << ", threshold " << c.threshold);
    gIntensityMeasurementMethod = c.method;
    std::unique_ptr<TPeakList> list(
        FindDiffractionSpotsAtLatticePoints(spot.image.get(), &lattice, spot.templ.get(), c.threshold));
    if (c.value == 0.0f) {
      EXPECT_FALSE(list);
      continue;
    }
    ASSERT_TRUE(list);
    ASSERT_EQ(list->NumberOfPeaks(), 1);
    const TPeak& p = *list->GetPeak(0);
    EXPECT_EQ(p.x, 32.0);
    EXPECT_EQ(p.y, 32.0);
    EXPECT_NEAR(p.value, c.value, 2e-3 * c.value);
  }
}

// One spot of the template's shape about (32 + offset, 32) on a 64 × 64 image.
OwnedMeasureImage SingleSpot(const SpotPattern& pattern, int offset, float scale) {
  const float* t = pattern.templ->GetArray()->data;
  return MeasureImageOf(64, 64, [&](int x, int y) {
    const int tx = x - (24 + offset), ty = y - 24;
    const float spot = (tx >= 0 && tx < 16 && ty >= 0 && ty < 16) ? t[ty * 16 + tx] : 0.0f;
    return 5.0f + 0.02f * x + scale * spot;
  });
}

TEST(DiffractionSpot, ShiftRecentringAndOffLattice) {
  MeasureSettingsGuard keep;
  CapturingMessageSink sink;
  SpotPattern pattern;
  TLattice lattice;
  lattice.origin = FPoint{32, 32};
  lattice.u = FPoint{10, 0};
  lattice.v = FPoint{0, 10};
  UseAllDiffractionSpots = true;
  gIntensityMeasurementMethod = 1;
  struct Case {
    int offset;
    float offTol;
    int method;
    bool useAll;
    bool kept;
    double x;
    float scale;
  } cases[] = {
      {0, 24.99f, 1, true, true, 32, 100},  // at its point: no shift
      {1, 24.99f, 1, true, true, 33, 100},  // one pixel off: no re-centring, stored off the point
      {3, 24.99f, 1, true, true, 35, 100},  // three pixels off: one re-centring onto the spot
      {3, 5.0f, 0, false, false, 0, 5},     // beyond the tolerance: rejected
      // Method 2: measured at zero shift. (The R-factor of the normalised
      // correlation, O·F / F², passes the limit 0.01 only for a weak spot.)
      {3, 5.0f, 2, false, true, 32, 5},
      {3, 5.0f, 2, false, false, 0, 100},
  };
  for (const Case& c : cases) {
    auto image = SingleSpot(pattern, c.offset, c.scale);
    PeakOffTol = c.offTol;
    gIntensityMeasurementMethod = c.method;
    UseAllDiffractionSpots = c.useAll;
    TPoint at{32.0, 32.0};
    std::unique_ptr<TPeak> peak(FindDiffractionSpotAtLatticePoint(at, image.get(), &lattice, pattern.templ.get()));
    ASSERT_EQ(peak != nullptr, c.kept) << c.offset << " " << c.method;
    if (!peak) continue;
    EXPECT_EQ(peak->x, c.x) << c.offset;
    EXPECT_EQ(peak->y, 32.0);
    EXPECT_EQ(peak->h, inear((c.x - 32.0) / 10.0));
    EXPECT_GT(peak->value, 0.0f);
  }
  EXPECT_TRUE(sink.log().contains("Origin ")) << sink.log().toStdString();
  EXPECT_TRUE(sink.log().contains("X shift 3 Y shift 0"));

  // A saturated spot: not measured by the lattice form, told by the test form.
  PeakIsSaturated = 50.0f;
  PeakOffTol = 24.99f;
  auto bright = SingleSpot(pattern, 0, 100.0f);
  TPoint at{32.0, 32.0};
  TImage* mask = NewFixedHoleSpotMask(16, 16);
  EXPECT_EQ(FindLatticePeak(bright.get(), at, pattern.templ.get(), mask, &lattice), nullptr);
  EXPECT_EQ(TestLatticePeak(bright.get(), at, pattern.templ.get(), mask, &lattice), nullptr);
  EXPECT_TRUE(sink.log().contains("Peak border is saturated\nNot measurable"));
  // The distance form measures it as it is.
  FPoint p{32, 32};
  gIntensityMeasurementMethod = 1;
  EXPECT_GT(FindLatticePeak(bright.get(), &p, pattern.templ.get(), mask, 0.0f, 64.0f), 0.0f);
  delete mask;
}

} // namespace
