// Peaks at lattice points: the scan's index ranges and aperture, the value
// and ring tests, the Fourier value test, the three searches along a
// lattice, and the refusal of lattices without points.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <utility>

#include "core/numeric/NumericHelpers.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/TPeakArray.h"
#include "image/peaks/LatticePeaks.h"
#include "image/peaks/SinglePeakSearch.h"
#include "image/peaks/TLattice.h"
#include "tests/image/peaks/measurements/MeasurementTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

TLattice LatticeOf(double ox, double oy, double ux, double uy, double vx, double vy) {
  TVector o, u, v;
  o.x = ox, o.y = oy, u.x = ux, u.y = uy, v.x = vx, v.y = vy;
  return TLattice(o, u, v);
}

std::set<std::pair<int, int>> IndicesOf(TPeakList* list) {
  std::set<std::pair<int, int>> s;
  for (int i = 0; list && i < list->NumberOfPeaks(); ++i) s.insert({list->GetPeak(i)->h, list->GetPeak(i)->k});
  return s;
}

// Gaussian spots of height 100 on 10 at the given points.
OwnedMeasureImage SpotsAt(int w, int h, const std::vector<FPoint>& points, double sigma = 1.2) {
  return MeasureImageOf(w, h, [&](int x, int y) {
    double v = 10.0;
    for (const FPoint& p : points)
      v += 100.0 * std::exp(-((x - p.x) * (x - p.x) + (y - p.y) * (y - p.y)) / (2 * sigma * sigma));
    return float(v);
  });
}

TEST(LatticeScan, IndexRangesAndAperture) {
  MeasureSettingsGuard keep;
  TLattice lattice = LatticeOf(64, 64, 16, 0, 0, 16);
  int i0, i1, j0, j1;
  ASSERT_TRUE(LatticeScanRange(lattice, 128, 128, &i0, &i1, &j0, &j1));
  EXPECT_EQ(i0, -4);
  EXPECT_EQ(i1, 4);
  EXPECT_EQ(j0, -4);
  EXPECT_EQ(j1, 4);
  auto image = MeasureImageOf(128, 128, [](int, int) { return 0.0f; });
  std::set<std::pair<int, int>> visited;
  ScanLatticePoints(image.get(), lattice, false, [&](int i, int j, FPoint&) { visited.insert({i, j}); });
  EXPECT_EQ(visited.size(), 64u);
  EXPECT_TRUE(visited.count({-4, -4}));
  EXPECT_FALSE(visited.count({4, 0}));
  // With the aperture: strictly inside the circle of radius 64.
  visited.clear();
  ScanLatticePoints(image.get(), lattice, true, [&](int i, int j, FPoint&) { visited.insert({i, j}); });
  EXPECT_FALSE(visited.count({-4, 0}));
  EXPECT_TRUE(visited.count({-3, 2}));
  gDiffractionAperture = 20.0f;
  EXPECT_EQ(LatticeAperture(lattice, 128, 128), 20.0f);

  // Parallel or zero vectors: no points, no division.
  // Cells of a millionth of a pixel: refused rather than scanned.
  for (const TLattice& flat : {LatticeOf(64, 64, 16, 0, 32, 0), LatticeOf(64, 64, 0, 0, 0, 16),
                               LatticeOf(64, 64, 0.001, 0, 0, 0.001)}) {
    EXPECT_FALSE(LatticeScanRange(flat, 128, 128, &i0, &i1, &j0, &j1));
    int count = 0;
    ScanLatticePoints(image.get(), flat, true, [&](int, int, FPoint&) { ++count; });
    EXPECT_EQ(count, 0);
  }
}

TEST(LatticePeaks, LocatedPeaksLetTheRefinementMoveALatticeThatIsOff) {
  // Spots on u = (16.3, 0.2), v = (-0.3, 15.8) about (64, 64); the start
  // lattice is the square one of 16 px. The points found at the lattice
  // points are the lattice's own; located, they carry the true positions.
  MeasureSettingsGuard keep;
  std::vector<FPoint> spots;
  for (int i = -3; i <= 3; ++i)
    for (int j = -3; j <= 3; ++j) spots.push_back({64 + 16.3 * i - 0.3 * j, 64 + 0.2 * i + 15.8 * j});
  auto image = SpotsAt(128, 128, spots);
  TLattice lattice = LatticeOf(64, 64, 16, 0, 0, 16);
  std::unique_ptr<TPeakList> found(FindPeaksAtLatticePoints(image.get(), &lattice, true));
  ASSERT_TRUE(found);
  LocateLatticePeaks(image.get(), lattice, found.get(), kCentreOfMassPeak);
  bool moved = false;
  for (int n = 0; n < found->NumberOfPeaks(); ++n) {
    const TPeak* p = found->GetPeak(n);
    const double tx = 64 + 16.3 * p->h - 0.3 * p->k, ty = 64 + 0.2 * p->h + 15.8 * p->k;
    EXPECT_NEAR(p->x, tx, 0.3) << p->h << "," << p->k;
    EXPECT_NEAR(p->y, ty, 0.3) << p->h << "," << p->k;
    moved = moved || std::abs(p->x - (64 + 16 * p->h)) > 0.5;
  }
  EXPECT_TRUE(moved);
  TPeakArray peaks(found.get(), nullptr);
  lattice.Refine2UV(&peaks, 0.05f);
  EXPECT_NEAR(lattice.u.x, 16.3, 0.05);
  EXPECT_NEAR(lattice.u.y, 0.2, 0.05);
  EXPECT_NEAR(lattice.v.x, -0.3, 0.05);
  EXPECT_NEAR(lattice.v.y, 15.8, 0.05);
}

TEST(LatticePeaks, ValueTestAndFoundNothing) {
  MeasureSettingsGuard keep;
  TLattice lattice = LatticeOf(64, 64, 16, 0, 0, 16);
  std::vector<FPoint> points;
  for (int i = -3; i <= 3; ++i)
    for (int j = -3; j <= 3; ++j) points.push_back({64.0 + 16 * i, 64.0 + 16 * j});
  auto spots = SpotsAt(128, 128, points);
  std::unique_ptr<TPeakList> list(FindPeaksAtLatticePoints(spots.get(), &lattice));
  ASSERT_TRUE(list);
  // The aperture of radius 64 keeps the points strictly inside it: 16²(i² + j²) < 64².
  EXPECT_EQ(list->NumberOfPeaks(), 45);
  EXPECT_TRUE(IndicesOf(list.get()).count({3, 2}));
  EXPECT_FALSE(IndicesOf(list.get()).count({3, 3}));
  EXPECT_NEAR(spots->mMean, spots->GetArray()->Mean(), 1e-9);

  CapturingMessageSink sink;
  // Spots between the lattice points: no point rises above its surroundings.
  std::vector<FPoint> between;
  for (const FPoint& p : points) between.push_back({p.x + 8, p.y + 8});
  auto shifted = SpotsAt(128, 128, between);
  EXPECT_EQ(FindPeaksAtLatticePoints(shifted.get(), &lattice), nullptr);
  EXPECT_EQ(sink.messages(), QStringList{"Found 0 peaks"});

  // The value test gives nothing for a point whose 3 × 3 square leaves the image.
  FPoint corner{127.6, 64};
  EXPECT_EQ(FindLatticePeak(spots.get(), &corner), 0.0f);
  FPoint onEdge{0, 64};
  EXPECT_EQ(FindFTLatticePeak(spots.get(), &onEdge), 0.0f);
}

TEST(LatticePeaks, RingTestThresholdSearchSquareAndBounds) {
  MeasureSettingsGuard keep;
  // Centre and its four neighbours 7, the ring at radius 2 (and 1 on the
  // diagonals) 5: the centre mean is exactly 1.4 times the ring mean.
  auto ring = [](float centre) {
    return MeasureImageOf(32, 32, [centre](int x, int y) {
      const int dx = std::abs(x - 16), dy = std::abs(y - 16);
      if (dx + dy <= 1) return (dx + dy == 0) ? centre + 0.001f : centre;
      return 5.0f;
    });
  };
  auto exact = ring(7.0f);
  FPoint p{16, 16};
  EXPECT_GT(FindLatticePeak(exact.get(), &p, 2.0f, 1), 0.0f);
  auto weak = ring(6.99f);
  p = FPoint{16, 16};
  EXPECT_EQ(FindLatticePeak(weak.get(), &p, 2.0f, 1), 0.0f);

  // r = 1.5 searches 3 × 3, r = 5 searches 5 × 5 (the peak two pixels off).
  auto off = SpotsAt(64, 64, {{34, 32}}, 1.0);
  p = FPoint{32, 32};
  EXPECT_EQ(FindLatticePeak(off.get(), &p, 1.5f, 1), 0.0f);
  p = FPoint{32, 32};
  EXPECT_GT(FindLatticePeak(off.get(), &p, 5.0f, 1), 0.0f);
  EXPECT_EQ(p.x, 34.0);
  EXPECT_EQ(p.y, 32.0);
  // All values 0 or negative: no maximum, no peak.
  auto negative = MeasureImageOf(32, 32, [](int x, int) { return -float(x); });
  p = FPoint{16, 16};
  EXPECT_EQ(FindLatticePeak(negative.get(), &p, 3.0f, 1), 0.0f);
  // Near the edge the point is refused before anything is read.
  p = FPoint{2, 16};
  EXPECT_EQ(FindLatticePeak(off.get(), &p, 3.0f, 0), 0.0f);
  // Other criteria: the plain amplitude for a positive radius.
  p = FPoint{34, 32};
  EXPECT_NEAR(FindLatticePeak(off.get(), &p, 3.0f, 7), 110.0f, 1e-3);
}

TEST(LatticePeaks, FourierValueTestAndTheSquareSearch) {
  MeasureSettingsGuard keep;
  auto off = SpotsAt(64, 64, {{33, 31}}, 1.0);
  gPeakForm = kGaussianPeak;
  FPoint p{32.4, 32.4};
  EXPECT_NEAR(FindFTLatticePeak(off.get(), &p), 10.0 + 100.0 * std::exp(-1.0), 1e-3);
  EXPECT_EQ(p.x, 32.0);
  gPeakForm = kMaximumPixelPeak;
  p = FPoint{32.4, 32.4};
  EXPECT_NEAR(FindFTLatticePeak(off.get(), &p), 110.0f, 1e-3);
  EXPECT_EQ(p.x, 33.0);
  EXPECT_EQ(p.y, 31.0);

  // The square search moves each point to its peak.
  TLattice lattice = LatticeOf(60, 60, 20, 0, 0, 20);
  std::vector<FPoint> points;
  for (int i = -2; i <= 2; ++i)
    for (int j = -2; j <= 2; ++j) points.push_back({61.0 + 20 * i, 59.0 + 20 * j});
  auto spots = SpotsAt(120, 120, points);
  std::unique_ptr<TPeakList> list(FindPeaksAlongLattice(spots.get(), &lattice, short(3)));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->NumberOfPeaks(), 25);
  for (int i = 0; i < list->NumberOfPeaks(); ++i) {
    const TPeak* peak = list->GetPeak(i);
    EXPECT_EQ(peak->x, 61.0 + 20 * peak->h);
    EXPECT_EQ(peak->y, 59.0 + 20 * peak->k);
  }
}

// The walk's search rectangle: half-size 2 for vectors of 12 pixels, 3 for
// 40, 0 below 4 (no peak can be found then).
TEST(LatticePeaks, WalkSearchSizes) {
  MeasureSettingsGuard keep;
  gPeakForm = kMaximumPixelPeak;
  struct Case {
    double length;
    int offset;
    bool found;
  } cases[] = {{12, 2, true}, {12, 3, false}, {40, 3, true}, {3, 0, false}};
  for (const Case& c : cases) {
    auto image = MeasureImageOf(128, 128, [&](int x, int y) { return (x == 64 + c.offset && y == 64) ? 50.0f : 0.0f; });
    TLattice lattice = LatticeOf(64, 64, c.length, 0, 0, c.length);
    std::unique_ptr<TPeakList> list(FindPeaksAlongLattice(image.get(), &lattice, false));
    EXPECT_EQ(list != nullptr, c.found) << c.length << " " << c.offset;
    if (list && c.found) {
      EXPECT_EQ(list->NumberOfPeaks(), 1);
      EXPECT_EQ(list->GetPeak(0)->x, 64.0 + c.offset);
    }
  }
}

// The walk follows a slowly bending row beyond where the straight lattice
// would miss its peaks.
TEST(LatticePeaks, WalkFollowsADistortedLattice) {
  MeasureSettingsGuard keep;
  gPeakForm = kMaximumPixelPeak;
  std::vector<FPoint> points;
  for (int i = -5; i <= 5; ++i)
    for (int j = -5; j <= 5; ++j) points.push_back({100.0 + 16 * i + 0.1 * j * j, 100.0 + 16 * j + 0.08 * i * i});
  auto spots = MeasureImageOf(200, 200, [&](int x, int y) {
    for (const FPoint& p : points)
      if (x == inear(p.x) && y == inear(p.y)) return 100.0f;
    return 1.0f;
  });
  TLattice lattice = LatticeOf(100, 100, 16, 0, 0, 16);
  std::unique_ptr<TPeakList> list(FindPeaksAlongLattice(spots.get(), &lattice, true));
  ASSERT_TRUE(list);
  // Every point well inside the aperture (radius 100) is found at its own
  // peak; the straight lattice would miss the outer ones by up to 2.5 pixels.
  int inside = 0;
  for (const FPoint& p : points) inside += std::hypot(inear(p.x) - 100.0, inear(p.y) - 100.0) < 95.0;
  EXPECT_GE(list->NumberOfPeaks(), inside);
  for (int i = 0; i < list->NumberOfPeaks(); ++i) {
    const TPeak* peak = list->GetPeak(i);
    EXPECT_EQ(peak->x, inear(100.0 + 16 * peak->h + 0.1 * peak->k * peak->k));
    EXPECT_EQ(peak->y, inear(100.0 + 16 * peak->k + 0.08 * peak->h * peak->h));
  }
}

TEST(LatticePeaks, TemplateSearchKeepsTheLatticePoint) {
  MeasureSettingsGuard keep;
  TLattice lattice = LatticeOf(64, 64, 20, 0, 0, 20);
  std::vector<FPoint> points;
  for (int i = -2; i <= 2; ++i)
    for (int j = -2; j <= 2; ++j) points.push_back({65.0 + 20 * i, 64.0 + 20 * j});
  auto spots = SpotsAt(128, 128, points);
  auto templ = MeasureImageOf(12, 12, [](int x, int y) {
    return float(std::exp(-((x - 6.0) * (x - 6.0) + (y - 6.0) * (y - 6.0)) / (2 * 1.44)));
  });
  std::unique_ptr<TPeakList> list(FindPeaksAlongLattice(spots.get(), &lattice, templ.get(), 0.0f));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->NumberOfPeaks(), 25);
  for (int i = 0; i < list->NumberOfPeaks(); ++i) {
    const TPeak* peak = list->GetPeak(i);
    EXPECT_EQ(peak->x, 64.0 + 20 * peak->h);  // the lattice point, not the re-centred spot
    EXPECT_NEAR(peak->value, 110.0f, 1.0f);
  }
  // A threshold above every correlation keeps nothing.
  EXPECT_EQ(FindPeaksAlongLattice(spots.get(), &lattice, templ.get(), 1e12f), nullptr);
}

} // namespace
