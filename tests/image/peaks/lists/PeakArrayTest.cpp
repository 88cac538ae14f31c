// The peak array: building it from a list, the Shell sort that moves every
// column, the lattice-point rule (hand-worked cases and an oblique lattice
// against numpy, make_lattice_references.py), degenerate lattices, the list's
// lattice filters and the Argand printout of a complex image.

#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/TPeakArray.h"
#include "image/peaks/TLattice.h"
#include "tests/image/peaks/lists/PeakTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

std::unique_ptr<TLattice> MakeLattice(double ox, double oy, double ax, double ay, double bx, double by, int nU = 1,
                                      int nV = 1) {
  TVector o, a, b;
  o.x = ox;
  o.y = oy;
  a.x = ax;
  a.y = ay;
  b.x = bx;
  b.y = by;
  auto lattice = std::make_unique<TLattice>(o, a, b);
  lattice->numLatticeVectorsU = int16_t(nU);
  lattice->numLatticeVectorsV = int16_t(nV);
  return lattice;
}

TPeakArray ArrayAt(const std::vector<std::pair<float, float>>& places) {
  TPeakArray array(int(places.size()));
  for (size_t i = 0; i < places.size(); ++i) {
    array.x[i] = places[i].first;
    array.y[i] = places[i].second;
    array.value[i] = float(i);
  }
  return array;
}

class PeakArrayTest : public ::testing::Test {
protected:
  void SetUp() override { EnsurePeakTestApplication(); }
};

} // namespace

TEST_F(PeakArrayTest, FromAListLeavesOutRejectedPeaksAndKeepsListOrder) {
  TPeakList list;
  list.peaksAreMinima = true;
  for (int i = 0; i < 5; ++i) {
    TPeak p(i, 10 * i, float(i));
    p.mark = i == 1 || i == 3 ? 2 : (i == 4 ? 1 : 0);
    p.h = i;
    p.background = 0.5f * i;
    list.AddPeak(p);
  }
  TPeakArray array(&list, nullptr);
  ASSERT_EQ(array.count, 3);
  EXPECT_EQ(array.peaksAreMinima, 1u);
  EXPECT_EQ(array.h, (std::vector<int32_t>{4, 2, 0}));
  EXPECT_EQ(array.background, (std::vector<float>{2.0f, 1.0f, 0.0f}));
  // Within a rectangle (edges included), and copies of copies.
  TRect rect(0, 0, 4, 20);
  TPeakArray inside(&list, &rect);
  EXPECT_EQ(inside.h, (std::vector<int32_t>{2, 0}));
  TPeakArray again(&array, &rect);
  EXPECT_EQ(again.h, (std::vector<int32_t>{2, 0}));
  std::unique_ptr<TPeakArray> copy(static_cast<TPeakArray*>(array.Copy()));
  EXPECT_EQ(copy->x, array.x);
  EXPECT_EQ(copy->peaksAreMinima, 1u);
}

TEST_F(PeakArrayTest, SortMovesAllEightColumnsTogether) {
  TPeakArray array(3);
  const float values[] = {3, 1, 2};
  for (int i = 0; i < 3; ++i) {
    array.value[size_t(i)] = values[i];
    array.x[size_t(i)] = 10 * values[i];
    array.y[size_t(i)] = 20 * values[i];
    array.background[size_t(i)] = 30 * values[i];
    array.quality[size_t(i)] = 40 * values[i];
    array.h[size_t(i)] = int(values[i]);
    array.k[size_t(i)] = -int(values[i]);
    array.group[size_t(i)] = 100 + int(values[i]);
  }
  TPeakArray unchanged(&array, nullptr);
  unchanged.Sort(SortDirection(7));
  EXPECT_EQ(unchanged.value, (std::vector<float>{3, 1, 2}));

  array.Sort(kSortDecreasing);
  EXPECT_EQ(array.value, (std::vector<float>{3, 2, 1}));
  for (int i = 0; i < 3; ++i) {
    const float v = array.value[size_t(i)];
    EXPECT_EQ(array.x[size_t(i)], 10 * v);
    EXPECT_EQ(array.y[size_t(i)], 20 * v);
    EXPECT_EQ(array.background[size_t(i)], 30 * v);
    EXPECT_EQ(array.quality[size_t(i)], 40 * v);
    EXPECT_EQ(array.h[size_t(i)], int(v));
    EXPECT_EQ(array.k[size_t(i)], -int(v));
    EXPECT_EQ(array.group[size_t(i)], 100 + int(v));
  }

  // Many entries in both directions: ordered, and every row still whole.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> uniform(-50.0f, 50.0f);
  const int n = 257;
  TPeakArray big(n);
  for (int i = 0; i < n; ++i) {
    big.value[size_t(i)] = uniform(random);
    big.x[size_t(i)] = 2.0f * big.value[size_t(i)];
    big.group[size_t(i)] = i;
  }
  std::vector<float> expected = big.value;
  for (SortDirection direction : {kSortIncreasing, kSortDecreasing}) {
    big.Sort(direction);
    std::sort(expected.begin(), expected.end());
    if (direction == kSortDecreasing) std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(big.value, expected);
    std::vector<int32_t> groups = big.group;
    std::sort(groups.begin(), groups.end());
    std::vector<int32_t> all(n);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(groups, all);
    for (int i = 0; i < n; ++i) EXPECT_EQ(big.x[size_t(i)], 2.0f * big.value[size_t(i)]);
  }
}

TEST_F(PeakArrayTest, LatticePointRuleOnHandWorkedCases) {
  struct Case {
    const char* what;
    int nU, nV;
    float x, y;
    bool at;    // kept by KeepPeaksAtLatticePoints
    bool away;  // kept by RemovePeaksAtLatticePoints
  };
  // Origin (10, 10), a = (20, 0), b = (0, 20), tolerance 0.15.
  const Case cases[] = {
      {"s = 1.05, t = 1.95", 1, 1, 31, 49, true, false},
      {"s = 1.2", 1, 1, 34, 50, false, true},
      {"row along a, 2.5 pixels off it", 1, 0, 50, 12.5f, true, false},
      {"row along a, 3.5 pixels off it", 1, 0, 50, 13.5f, false, true},
      {"row along a, between its points", 1, 0, 45, 10, false, true},
      {"a count below 0 is no extent", 1, -1, 50, 12.5f, true, false},
      {"row along b", 0, 1, 12, 70, true, false},
      {"row along b, 4 pixels off it", 0, 1, 14, 70, false, true},
  };
  for (const Case& c : cases) {
    auto lattice = MakeLattice(10, 10, 20, 0, 0, 20, c.nU, c.nV);
    TPeakArray keep = ArrayAt({{c.x, c.y}});
    TPeakArray remove = ArrayAt({{c.x, c.y}});
    EXPECT_TRUE(keep.KeepPeaksAtLatticePoints(lattice.get(), 0.15f));
    EXPECT_TRUE(remove.RemovePeaksAtLatticePoints(lattice.get(), 0.15f));
    EXPECT_EQ(keep.count, c.at ? 1 : 0) << c.what;
    EXPECT_EQ(remove.count, c.away ? 1 : 0) << c.what;
  }
}

TEST_F(PeakArrayTest, LatticePointRuleMatchesNumpyOnAnObliqueLattice) {
  QFile file(SourceTreePath("tests/image/peaks/lists/lattice_points.txt"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  QTextStream in(&file);
  std::vector<double> header;
  std::vector<std::pair<float, float>> places;
  std::vector<bool> at;
  while (!in.atEnd()) {
    const QString line = in.readLine();
    if (line.startsWith('#')) continue;
    const QStringList f = line.split(' ', Qt::SkipEmptyParts);
    if (header.empty()) {
      for (const QString& v : f) header.push_back(v.toDouble());
    } else if (f.size() == 5) {
      places.emplace_back(f[0].toFloat(), f[1].toFloat());
      at.push_back(f[4] == "1");
    }
  }
  ASSERT_EQ(header.size(), 7u);
  ASSERT_EQ(places.size(), 400u);
  auto lattice = MakeLattice(header[0], header[1], header[2], header[3], header[4], header[5]);
  const float tolerance = float(header[6]);
  TPeakArray keep = ArrayAt(places), remove = ArrayAt(places);
  ASSERT_TRUE(keep.KeepPeaksAtLatticePoints(lattice.get(), tolerance));
  ASSERT_TRUE(remove.RemovePeaksAtLatticePoints(lattice.get(), tolerance));
  // Survivors in their old order: the entries' values are their old indices.
  std::vector<float> expectedAt, expectedAway;
  for (size_t i = 0; i < at.size(); ++i) (at[i] ? expectedAt : expectedAway).push_back(float(i));
  ASSERT_GT(expectedAt.size(), 10u);
  EXPECT_EQ(keep.value, expectedAt);
  EXPECT_EQ(remove.value, expectedAway);
}

TEST_F(PeakArrayTest, DegenerateLatticesAreRefusedAndNothingChanges) {
  struct Case {
    const char* what;
    double ax, ay, bx, by;
    int nU, nV;
  };
  const Case cases[] = {
      {"parallel vectors", 20, 0, 40, 0, 1, 1},
      {"a zero vector", 20, 0, 0, 0, 1, 1},
      {"both zero", 0, 0, 0, 0, 1, 1},
      {"a row along a zero vector", 0, 0, 0, 20, 1, 0},
      {"a row along a zero b", 20, 0, 0, 0, 0, 1},
      {"not a number", NAN, 0, 0, 20, 1, 1},
  };
  for (const Case& c : cases) {
    CapturingMessageSink sink;
    auto lattice = MakeLattice(10, 10, c.ax, c.ay, c.bx, c.by, c.nU, c.nV);
    TPeakList list;
    for (int i = 0; i < 4; ++i) {
      TPeak p(10 + 20 * i, 10, float(i));
      p.mark = 1;
      list.AddPeak(p);
    }
    EXPECT_FALSE(list.KeepPeaksAtLatticePoints(lattice.get(), 0.15f)) << c.what;
    EXPECT_FALSE(list.RemovePeaksAtLatticePoints(lattice.get(), 0.15f)) << c.what;
    ASSERT_EQ(list.NumberOfPeaks(), 4) << c.what;
    EXPECT_DOUBLE_EQ(list.GetPeak(0)->x, 70) << c.what;
    EXPECT_EQ(list.GetPeak(0)->mark, 1) << "the list is not rebuilt";
    EXPECT_EQ(sink.messages().size(), 2) << c.what;
    EXPECT_TRUE(sink.messages().value(0).contains("parallel or zero"));
  }
}

TEST_F(PeakArrayTest, ListLatticeFiltersDropRejectedPeaksAndReverseTheSurvivors) {
  auto lattice = MakeLattice(10, 10, 20, 0, 0, 20);
  TPeakList list;
  // At lattice points: (30, 10), (50, 30), (70, 50); away: (40, 40).
  const std::pair<double, double> places[] = {{30, 10}, {40, 40}, {50, 30}, {70, 50}};
  for (auto [x, y] : places) {
    TPeak p(x, y, 1);
    p.quality = 0.25f;
    p.color = RGBblue;
    p.mark = x == 50 ? 2 : 1;
    list.AddPeak(p);
  }
  // The list from index 0: (70, 50), (50, 30) rejected, (40, 40), (30, 10).
  ASSERT_TRUE(list.KeepPeaksAtLatticePoints(lattice.get(), 0.15f));
  ASSERT_EQ(list.NumberOfPeaks(), 2);
  EXPECT_DOUBLE_EQ(list.GetPeak(0)->x, 30);
  EXPECT_DOUBLE_EQ(list.GetPeak(1)->x, 70);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(list.GetPeak(i)->mark, 0);
    EXPECT_FLOAT_EQ(list.GetPeak(i)->quality, 1.0f);
    EXPECT_EQ(list.GetPeak(i)->color.blue, 0.0f);
  }

  TPeakList away;
  for (auto [x, y] : places) {
    TPeak p(x, y, 1);
    away.AddPeak(p);
  }
  ASSERT_TRUE(away.RemovePeaksAtLatticePoints(lattice.get(), 0.15f));
  ASSERT_EQ(away.NumberOfPeaks(), 1);
  EXPECT_DOUBLE_EQ(away.GetPeak(0)->x, 40);

  // Every peak rejected: the list empties.
  TPeakList rejected;
  for (auto [x, y] : places) {
    TPeak p(x, y, 1);
    p.mark = 2;
    rejected.AddPeak(p);
  }
  EXPECT_TRUE(rejected.KeepPeaksAtLatticePoints(lattice.get(), 0.15f));
  EXPECT_EQ(rejected.NumberOfPeaks(), 0);
}

TEST_F(PeakArrayTest, OnAGraphTheLatticeIsARowAlongX) {
  // The graph's lattice has no extent along v and its origin in the middle of
  // the plotted range: only x decides.
  auto data = PeakTestImage(64, 1, [](int, int) { return 0.0; });
  PeakTestWindow window(data.get(), 1.0f, {}, FourCharCode("igrf"));
  auto lattice = MakeLattice(4, 500, 8, 0, 0, 0, 1, 0);
  TPeakList list;
  list.SetWindow(&window);
  for (double x : {4.0, 12.5, 20.0, 27.0}) {
    TPeak p(x, 0, 1);
    list.AddPeak(p);
  }
  ASSERT_TRUE(list.KeepPeaksAtLatticePoints(lattice.get(), 0.1f));
  ASSERT_EQ(list.NumberOfPeaks(), 3);
  EXPECT_DOUBLE_EQ(list.GetPeak(0)->x, 4);
  EXPECT_DOUBLE_EQ(list.GetPeak(1)->x, 12.5);
  EXPECT_DOUBLE_EQ(list.GetPeak(2)->x, 20);
}

TEST_F(PeakArrayTest, ArgandPrintoutGivesModulusAndPhaseOfComplexImagesOnly) {
  const int w = 8, h = 6;
  std::vector<std::complex<float>> values(size_t(w) * h);
  for (int i = 0; i < w * h; ++i) values[size_t(i)] = std::complex<float>(float(i % w) - 3.0f, float(i / w) - 2.0f);
  TImage image(w, h, values.data(), 90.0f, ComplexFloatData);
  PeakTestWindow window(&image);
  TPeakArray array = ArrayAt({{1.4f, 4.6f}, {6.0f, 0.0f}});
  array.SetWindow(&window);
  CapturingMessageSink sink;
  array.CreateArgandPlot();
  QString expected;
  for (auto [x, y] : {std::pair{1, 5}, std::pair{6, 0}}) {
    const std::complex<float> v = values[size_t(y * w + x)];
    expected += QString::asprintf("Amplitude: %f\tPhase: %f\n", double(std::abs(v)), double(std::arg(v)));
  }
  EXPECT_EQ(sink.log(), expected);

  auto real = PeakTestImage(w, h, [](int x, int) { return x; });
  PeakTestWindow realWindow(real.get());
  array.SetWindow(&realWindow);
  CapturingMessageSink quiet;
  array.CreateArgandPlot();
  EXPECT_TRUE(quiet.log().isEmpty());
}
