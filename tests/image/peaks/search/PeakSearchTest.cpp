// The 2-D peak search: the candidate rules, plateaus, merging, minimum
// distance, edges, regions of one row, column or pixel, and the comparison
// with skimage's peak_local_max on a noisy oblique lattice (references from
// make_peak_search_references.py).
#include <gtest/gtest.h>

#include <QFile>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <vector>

#include "core/numeric/Rectangles.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/peaks/FindPeaks.h"
#include "image/peaks/PeakCriteria.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

struct Found {
  double x;
  double y;
  float value;
};

// A criteria record with everything but the value window switched off.
PeakCriteraRecord PlainCriteria(float lower, float upper) {
  PeakCriteraRecord c;
  c.lowerThreshold = lower;
  c.upperThreshold = upper;
  c.cmRadius = 0;
  c.edgeDistance = 0;
  c.minDistance = 0;
  return c;
}

// The peaks in acceptance order (the list keeps the newest first).
std::vector<Found> Search(int w, int h, const std::vector<float>& pixels, PeakCriteraRecord criteria,
                          TRect* rect = nullptr) {
  TImage image(w, h, pixels.data(), 90.0f, FloatData);
  std::unique_ptr<TPeakList> list(FindPeaks(&image, &criteria, rect));
  std::vector<Found> found;
  if (!list) return found;
  for (int i = list->count - 1; i >= 0; --i) {
    TPeak* p = list->GetPeak(i);
    found.push_back({p->x, p->y, p->value});
  }
  return found;
}

std::vector<float> Zeros(int w, int h) { return std::vector<float>(size_t(w) * size_t(h), 0.0f); }

std::vector<float> ReadFloats(const char* name, size_t n) {
  QFile file(SourceTreePath(QString("tests/image/peaks/search/") + name));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  const QByteArray bytes = file.readAll();
  std::vector<float> values(n, 0.0f);
  EXPECT_EQ(size_t(bytes.size()), n * sizeof(float)) << name;
  std::memcpy(values.data(), bytes.constData(), std::min(size_t(bytes.size()), n * sizeof(float)));
  return values;
}

using Pixel = std::pair<int, int>;

std::vector<Pixel> Pixels(const std::vector<Found>& found) {
  std::vector<Pixel> pixels;
  for (const Found& f : found) pixels.push_back({int(std::lround(f.x)), int(std::lround(f.y))});
  return pixels;
}

// A ring of value 10 around (cx, cy): the pixels 2.5 .. 3.5 from the centre.
void PaintRing(std::vector<float>& v, int w, int cx, int cy, float value) {
  for (int y = cy - 4; y <= cy + 4; ++y)
    for (int x = cx - 4; x <= cx + 4; ++x) {
      const double r = std::hypot(x - cx, y - cy);
      if (r >= 2.5 && r < 3.5) v[size_t(y) * w + x] = value;
    }
}

}  // namespace

// The plateau and merge rules, each a small image with the peaks it must give.
TEST(PeakSearchTest, PlateausAndMergesGiveOnePeakWhereThePartSays) {
  struct Case {
    const char* name;
    int w, h;
    std::function<void(std::vector<float>&)> paint;
    std::function<void(PeakCriteraRecord&)> set;
    std::vector<Pixel> expected;
  };
  const Case cases[] = {
      {"constant odd image: its centre", 9, 7, [](auto& v) { std::fill(v.begin(), v.end(), 3.0f); },
       [](auto& c) { c = PeakCriteraRecord(); c.lowerThreshold = 0; c.upperThreshold = 10; }, {{4, 3}}},
      {"constant even image: centre rounded up", 8, 6, [](auto& v) { std::fill(v.begin(), v.end(), 3.0f); },
       [](auto&) {}, {{4, 3}}},
      {"equal neighbours on a row: the right one", 20, 20,
       [](auto& v) { v[9 * 20 + 7] = v[9 * 20 + 8] = 5; }, [](auto&) {}, {{8, 9}}},
      {"equal neighbours in a column: the lower one", 20, 20,
       [](auto& v) { v[9 * 20 + 7] = v[10 * 20 + 7] = 5; }, [](auto&) {}, {{7, 10}}},
      {"ring plateau: its centre, not a candidate before", 21, 21, [](auto& v) { PaintRing(v, 21, 10, 10, 5); },
       [](auto&) {}, {{10, 10}}},
      {"U plateau: the arms merge at the bottom", 15, 15,
       [](auto& v) {
         for (int y = 3; y <= 9; ++y) v[y * 15 + 3] = v[y * 15 + 9] = 5;
         for (int x = 3; x <= 9; ++x) v[9 * 15 + x] = 5;
       },
       [](auto&) {}, {{6, 7}}},
      {"three starts joined later: one plateau", 16, 8,
       [](auto& v) {
         for (int x : {2, 3, 7, 8, 12, 13}) v[2 * 16 + x] = 5;  // three separate starts
         for (int x : {4, 5, 6, 9, 10, 11}) v[3 * 16 + x] = 5;  // joined in the next row
       },
       [](auto&) {}, {{8, 3}}},
      {"merge of offset (1, 0): the right one", 21, 21,
       [](auto& v) { PaintRing(v, 21, 10, 10, 10); v[10 * 21 + 11] = 2; },
       [](auto& c) { c.lowerThreshold = 1.5f; c.cmRadius = 1; }, {{11, 10}}},
      {"merge of offset (0, 1): the lower one", 21, 21,
       [](auto& v) { PaintRing(v, 21, 10, 10, 10); v[11 * 21 + 10] = 2; },
       [](auto& c) { c.lowerThreshold = 1.5f; c.cmRadius = 1; }, {{10, 11}}},
      {"equals two apart within the radius merge onto their middle", 20, 9,
       [](auto& v) { v[4 * 20 + 5] = v[4 * 20 + 7] = 5; v[4 * 20 + 6] = 4; },
       [](auto& c) { c.lowerThreshold = 3.0f; c.cmRadius = 2; }, {{6, 4}}},
      {"equals within the minimum distance: the left survives", 20, 9,
       [](auto& v) { v[4 * 20 + 5] = v[4 * 20 + 8] = 5; }, [](auto& c) { c.minDistance = 4; }, {{5, 4}}},
      {"within the minimum distance the stronger survives", 20, 9,
       [](auto& v) { v[4 * 20 + 5] = 5; v[4 * 20 + 8] = 6; v[6 * 20 + 2] = 5.5f; },
       [](auto& c) { c.minDistance = 4; }, {{8, 4}, {2, 6}}},
  };
  for (const Case& c : cases) {
    std::vector<float> v = Zeros(c.w, c.h);
    c.paint(v);
    PeakCriteraRecord criteria = PlainCriteria(1.0f, 10.0f);
    c.set(criteria);
    EXPECT_EQ(Pixels(Search(c.w, c.h, v, criteria)), c.expected) << c.name;
  }
}

TEST(PeakSearchTest, MergedCandidateKeepsItsOwnValue) {
  // The merge onto (11, 10) of the ring case: the peak's value is that pixel's.
  std::vector<float> v = Zeros(21, 21);
  PaintRing(v, 21, 10, 10, 10);
  v[10 * 21 + 11] = 2;
  PeakCriteraRecord criteria = PlainCriteria(1.5f, 11.0f);
  criteria.cmRadius = 1;
  const std::vector<Found> found = Search(21, 21, v, criteria);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_FLOAT_EQ(found[0].value, 2.0f);
  EXPECT_DOUBLE_EQ(found[0].x, 11.0);
}

TEST(PeakSearchTest, EdgeDistanceTrimsRowsAndColumnsOnlyBelowHalfTheSize) {
  std::vector<float> v = Zeros(20, 20);
  // In raster order, none touching another.
  const std::vector<Pixel> all = {{10, 1}, {4, 2}, {2, 4}, {18, 6}, {1, 10}, {17, 14}, {6, 17}, {14, 18}};
  for (const Pixel& p : all) v[size_t(p.second) * 20 + size_t(p.first)] = 5;
  struct Case {
    int edge;
    std::vector<Pixel> expected;
  };
  const Case cases[] = {
      {0, all},
      {2, {{4, 2}, {2, 4}, {17, 14}, {6, 17}}},
      {10, all},  // at half the size nothing is trimmed
      {9, {}},
  };
  for (const Case& c : cases) {
    PeakCriteraRecord criteria = PlainCriteria(1.0f, 10.0f);
    criteria.edgeDistance = int16_t(c.edge);
    EXPECT_EQ(Pixels(Search(20, 20, v, criteria)), c.expected) << "edge " << c.edge;
  }
}

TEST(PeakSearchTest, OneRowOneColumnAndOnePixelRegionsAreSearched) {
  const std::vector<float> profile = {0, 2, 5, 1, 0, 0, 2, 3, 2, 0, 0, 0, 1, 0, 0};
  PeakCriteraRecord criteria = PlainCriteria(1.5f, 10.0f);
  criteria.cmRadius = 1;
  criteria.edgeDistance = 3;  // trims columns (3 < 15 / 2), never rows
  // One row: the centre of mass uses the row only.
  std::vector<Found> row = Search(15, 1, profile, criteria);
  ASSERT_EQ(row.size(), 1u);  // the peak at 2 lies within the edge distance
  EXPECT_NEAR(row[0].x, 7.0, 1e-6);
  EXPECT_NEAR(row[0].y, 0.0, 1e-6);
  criteria.edgeDistance = 0;
  row = Search(15, 1, profile, criteria);
  ASSERT_EQ(row.size(), 2u);
  EXPECT_NEAR(row[0].x, (2 * 1 + 5 * 2 + 1 * 3) / 8.0, 1e-6);
  EXPECT_NEAR(row[1].x, 7.0, 1e-6);
  // One column: the same along y.
  std::vector<Found> column = Search(1, 15, profile, criteria);
  ASSERT_EQ(column.size(), 2u);
  EXPECT_NEAR(column[0].x, 0.0, 1e-6);
  EXPECT_NEAR(column[0].y, (2 * 1 + 5 * 2 + 1 * 3) / 8.0, 1e-6);
  EXPECT_NEAR(column[1].y, 7.0, 1e-6);
  // One pixel: that pixel, when it lies in the value window.
  std::vector<Found> pixel = Search(1, 1, {4.0f}, PlainCriteria(0.0f, 10.0f));
  ASSERT_EQ(pixel.size(), 1u);
  EXPECT_EQ(pixel[0].x, 0.0);
  EXPECT_EQ(pixel[0].value, 4.0f);
  EXPECT_TRUE(Search(1, 1, {4.0f}, PlainCriteria(5.0f, 10.0f)).empty());
}

TEST(PeakSearchTest, CentreOfMassNeedsTheRadiusToTheEdgeAndClipsItsDisc) {
  // x = W - R is refined over a clipped disc; x = W - R + 1 keeps its pixel.
  for (const int x : {17, 18}) {
    std::vector<float> v = Zeros(20, 20);
    v[10 * 20 + x] = 10;
    v[10 * 20 + x - 1] = 5;
    PeakCriteraRecord criteria = PlainCriteria(6.0f, 20.0f);
    criteria.cmRadius = 3;
    const std::vector<Found> found = Search(20, 20, v, criteria);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NEAR(found[0].x, x == 17 ? (5.0 * 16 + 10.0 * 17) / 15.0 : 18.0, 1e-5) << x;
  }
}

TEST(PeakSearchTest, MinimaOfNegativeDataAndNaNPixels) {
  std::vector<float> v(144, -1.0f);
  v[4 * 12 + 3] = -9.0f;
  v[8 * 12 + 8] = -7.0f;
  v[8 * 12 + 9] = std::numeric_limits<float>::quiet_NaN();
  PeakCriteraRecord criteria = PlainCriteria(-10.0f, -5.0f);
  criteria.findMaxima = false;
  TImage image(12, 12, v.data(), 90.0f, FloatData);
  std::unique_ptr<TPeakList> list(FindPeaks(&image, &criteria, nullptr));
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->peaksAreMinima);
  ASSERT_EQ(list->count, 2);
  // Newest first: the peak accepted last is at index 0.
  EXPECT_EQ(list->GetPeak(0)->x, 8.0);
  EXPECT_EQ(list->GetPeak(0)->value, -7.0f);
  EXPECT_EQ(list->GetPeak(1)->x, 3.0);
  EXPECT_EQ(list->GetPeak(1)->y, 4.0);
}

TEST(PeakSearchTest, PlateausAndRegionsBeyondSixteenBitsAreSearched) {
  // A flat square of 300 x 300 pixels (90000, beyond any 16-bit count).
  std::vector<float> v = Zeros(400, 400);
  for (int y = 60; y < 360; ++y)
    for (int x = 50; x < 350; ++x) v[size_t(y) * 400 + x] = 7;
  EXPECT_EQ(Pixels(Search(400, 400, v, PlainCriteria(1.0f, 10.0f))), (std::vector<Pixel>{{200, 210}}));
  // A row of 40000 pixels with a peak beyond 32767.
  std::vector<float> row(40000, 0.0f);
  row[35001] = 3;
  EXPECT_EQ(Pixels(Search(40000, 1, row, PlainCriteria(1.0f, 10.0f))), (std::vector<Pixel>{{35001, 0}}));
}

TEST(PeakSearchTest, RectangleOffsetsAndClipsTheRegion) {
  std::vector<float> v = Zeros(30, 20);
  v[8 * 30 + 12] = 5;
  v[2 * 30 + 25] = 5;
  TRect inside(10, 5, 20, 15);
  EXPECT_EQ(Pixels(Search(30, 20, v, PlainCriteria(1, 10), &inside)), (std::vector<Pixel>{{12, 8}}));
  TRect beyond(-5, -5, 100, 100);
  EXPECT_EQ(Pixels(Search(30, 20, v, PlainCriteria(1, 10), &beyond)), (std::vector<Pixel>{{25, 2}, {12, 8}}));
  TRect empty(10, 5, 10, 15);
  EXPECT_TRUE(Search(30, 20, v, PlainCriteria(1, 10), &empty).empty());
}

TEST(PeakSearchTest, ComplexImagesAndImpossibleSizesAreRefused) {
  CapturingMessageSink sink;
  TImage complex(8, 8, ComplexFloatData, nullptr, 90.0f);
  PeakCriteraRecord criteria = PlainCriteria(-1, 1);
  EXPECT_EQ(FindPeaks(&complex, &criteria, nullptr), nullptr);
  EXPECT_EQ(sink.messages().size(), 1);
  // A plane whose pixels cannot be numbered in 32 bits gets no memory.
  std::vector<RegionPeak> peaks;
  float one = 1.0f;
  EXPECT_EQ(SearchPeaksInPlane(&one, 70000, 70000, 70000, criteria, false, peaks),
            PlaneSearchOutcome::kOutOfMemory);
}

TEST(PeakSearchTest, ExtremumFiltersMatchScipy) {
  const std::vector<float> input = ReadFloats("filter_13x9.f32", 13 * 9);
  const std::vector<float> maxRef = ReadFloats("filter_13x9_max.f32", 13 * 9);
  const std::vector<float> minRef = ReadFloats("filter_13x9_min.f32", 13 * 9);
  std::vector<float> out(13 * 9);
  CreateMaxOfImage(input.data(), out.data(), 13, 9);
  EXPECT_EQ(out, maxRef);
  CreateMinOfImage(input.data(), out.data(), 13, 9);
  EXPECT_EQ(out, minRef);
  // The candidate mask: pixels equal to their maximum inside the window.
  CreateMaxOfImage(input.data(), out.data(), 13, 9);
  long expected = 0;
  for (size_t i = 0; i < input.size(); ++i) expected += input[i] == maxRef[i] && maxRef[i] >= 3 && maxRef[i] <= 5;
  EXPECT_EQ(CreateUnrefinedBinaryImage(input.data(), out.data(), 13, 9, 3, 5), expected);
}

namespace {

struct LatticeReference {
  int width = 0, height = 0, minDistance = 0, border = 0;
  float threshold = 0;
  std::vector<Pixel> skimagePeaks;
  std::vector<std::pair<double, double>> centres;
};

LatticeReference ReadLatticeReference() {
  LatticeReference r;
  QFile file(SourceTreePath("tests/image/peaks/search/oblique_lattice_reference.txt"));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  std::stringstream text;
  for (const QByteArray& line : file.readAll().split('\n'))
    if (!line.startsWith('#')) text << line.toStdString() << '\n';
  size_t n = 0;
  text >> r.width >> r.height >> r.minDistance >> r.threshold >> r.border >> n;
  r.skimagePeaks.resize(n);
  for (Pixel& p : r.skimagePeaks) text >> p.first >> p.second;
  text >> n;
  r.centres.resize(n);
  for (auto& c : r.centres) text >> c.first >> c.second;
  return r;
}

}  // namespace

TEST(PeakSearchTest, AgreesWithSkimagePeakLocalMaxOnANoisyObliqueLattice) {
  const LatticeReference ref = ReadLatticeReference();
  ASSERT_GT(ref.skimagePeaks.size(), 100u);
  const std::vector<float> image = ReadFloats("oblique_lattice_200x160.f32", size_t(ref.width) * ref.height);
  PeakCriteraRecord criteria = PlainCriteria(ref.threshold, 1000.0f);
  criteria.minDistance = int16_t(ref.minDistance);
  criteria.edgeDistance = int16_t(ref.border);
  // Radius 0: the integer positions are skimage's.
  std::vector<Pixel> found = Pixels(Search(ref.width, ref.height, image, criteria));
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, ref.skimagePeaks);
  // Radius 3: within 0.1 pixel of the true centres, one peak per centre.
  criteria.cmRadius = 3;
  const std::vector<Found> refined = Search(ref.width, ref.height, image, criteria);
  EXPECT_EQ(refined.size(), ref.centres.size());
  std::vector<bool> matched(ref.centres.size(), false);
  for (const Found& f : refined) {
    size_t best = 0;
    double distance = 1e9;
    for (size_t i = 0; i < ref.centres.size(); ++i) {
      const double d = std::hypot(f.x - ref.centres[i].first, f.y - ref.centres[i].second);
      if (d < distance) {
        distance = d;
        best = i;
      }
    }
    EXPECT_LT(distance, 0.1) << f.x << ", " << f.y;
    EXPECT_FALSE(matched[best]);
    matched[best] = true;
  }
}

namespace {

// Puts back every global that SetGlobalDiffractionPeakCriteria writes.
struct SavedPeakSettings {
  float saturation = PeakIsSaturated, tolerance = PeakOffTol, tooLow = PeakTooLow, size = Psizer, radius = RadSize,
        tune = Btune, tune2 = Btune2;
  bool quadratic = QuadraticFit, cubic = CubicFit, biweight = UseBiweight, all = UseAllDiffractionSpots;
  int32_t criteria = gPeakCriteria, method = gIntensityMeasurementMethod;
  ~SavedPeakSettings() {
    PeakIsSaturated = saturation;
    PeakOffTol = tolerance;
    PeakTooLow = tooLow;
    Psizer = size;
    RadSize = radius;
    Btune = tune;
    Btune2 = tune2;
    QuadraticFit = quadratic;
    CubicFit = cubic;
    UseBiweight = biweight;
    UseAllDiffractionSpots = all;
    gPeakCriteria = criteria;
    gIntensityMeasurementMethod = method;
  }
};

}  // namespace

TEST(PeakSettingsTest, ToleranceAndDiffractionCriteria) {
  SavedPeakSettings saved;
  EXPECT_NEAR(ReturnOffTol(), std::sqrt(24.99f), 1e-6);
  SetOffTol(5.0f);
  EXPECT_FLOAT_EQ(ReturnOffTol(), 5.0f);
  TPeakMotifOptions options;
  SetUseZero(true);
  SetGlobalDiffractionPeakCriteria(options);
  EXPECT_FLOAT_EQ(PeakOffTol, 20.0f);
  EXPECT_FLOAT_EQ(PeakIsSaturated, 254.9f);
  EXPECT_FALSE(UseZero());
  options.censorValue = 3.0f;
  SetGlobalDiffractionPeakCriteria(options);
  EXPECT_EQ(Btune2, 1.0f / (3.0f * 3.0f));
}
