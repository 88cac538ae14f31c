#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "analysis/drift/ScanMergeKernels.h"
#include "analysis/drift/ScanMergeState.h"
#include "analysis/drift/STEMdriftCorrectionRecord.h"
#include "image/TImageStack.h"

namespace {

// A merge state of one image on a rows × columns grid with the lines given
// by their origins, all stepping (0, 1) along the columns.
struct OneImage {
  NSMergeStruct merge;
  OneImage(int rows, int columns, uint64_t pixels, const std::vector<std::pair<double, double>>& origins,
           double value) {
    merge.numImages = 1;
    merge.imageSize[0] = rows;
    merge.imageSize[1] = columns;
    const uint64_t lines = origins.size();
    merge.scanLines = std::make_unique<NArray3D<double>>(pixels, lines, 1);
    for (uint64_t p = 0; p < merge.scanLines->numel; ++p) (*merge.scanLines)[p] = value;
    merge.scanOrigins = std::make_unique<NArray3D<double>>(2, lines, 1);
    for (uint64_t l = 0; l < lines; ++l) {
      (*merge.scanOrigins)(0, l, 0) = origins[l].first;
      (*merge.scanOrigins)(1, l, 0) = origins[l].second;
    }
    merge.scanDirections = std::make_unique<NArray2D<double>>(2, 1);
    (*merge.scanDirections)(1, 0) = 1.0;
    merge.imageTransform = std::make_unique<NArray3D<double>>(uint64_t(columns), uint64_t(rows), 1);
    merge.imageDensity = std::make_unique<NArray3D<double>>(uint64_t(columns), uint64_t(rows), 1);
  }
  // Grid element (x, y) of a plane: array element (y, x).
  double transform(int x, int y) const { return (*merge.imageTransform)(uint64_t(y), uint64_t(x), 0); }
  double density(int x, int y) const { return (*merge.imageDensity)(uint64_t(y), uint64_t(x), 0); }
};

double splatWeight(const NArray2D<double>& g, uint64_t columns, int x, int y) {
  return g[2 * (uint64_t(y) + columns * uint64_t(x)) + 1];
}
double splatSignal(const NArray2D<double>& g, uint64_t columns, int x, int y) {
  return g[2 * (uint64_t(y) + columns * uint64_t(x))];
}

TEST(DriftMergeState, SingleSampleSplatsAndNormalises) {
  OneImage one(64, 64, 1, {{10.25, 20.5}}, 2.0);
  const NArray2D<double> g = splatScanLines(one.merge, 0, nullptr);
  const struct { int x, y; double w; } expected[] = {{10, 20, 0.375}, {11, 20, 0.125}, {10, 21, 0.375}, {11, 21, 0.125}};
  double total = 0;
  for (uint64_t p = 0; p < g.numel; ++p) total += g[2 * p + 1];
  EXPECT_DOUBLE_EQ(total, 1.0);
  for (const auto& e : expected) {
    EXPECT_DOUBLE_EQ(splatWeight(g, 64, e.x, e.y), e.w);
    EXPECT_DOUBLE_EQ(splatSignal(g, 64, e.x, e.y), 2 * e.w);
  }
  makeImage(one.merge, 0, nullptr);
  int covered = 0;
  for (int x = 0; x < 64; ++x)
    for (int y = 0; y < 64; ++y) {
      const double v = one.transform(x, y);
      if (x >= 9 && x <= 12 && y >= 19 && y <= 22) {  // smoothed weight above 1e-4
        EXPECT_NEAR(v, 2.0, 1e-9) << x << "," << y;
        ++covered;
      }
    }
  EXPECT_EQ(covered, 16);
  EXPECT_LT(one.density(10, 20), 1.0);  // data-free elements lie within 16
}

// The smoothing, summed directly over the few taps of a narrow kernel or
// made through the transform for a wide one, against the transform route on
// the splatted grids: conv2FFT of signal and weight, then the normalisation.
TEST(DriftMergeState, SmoothingAgreesWithTheTransformRoute) {
  std::vector<std::pair<double, double>> origins;
  for (int l = 0; l < 9; ++l) origins.emplace_back(8.3 + 2.6 * l + 0.4 * std::sin(l), 6.7 + 0.9 * std::cos(l));
  for (double sigma : {0.5, 2.5}) {
    OneImage one(48, 40, 23, origins, 0.0);
    for (uint64_t p = 0; p < one.merge.scanLines->numel; ++p)
      (*one.merge.scanLines)[p] = 3.0 + std::sin(0.37 * double(p));
    one.merge.KDEsigma = sigma;
    makeImage(one.merge, 0, nullptr);
    const NArray2D<double> grid = splatScanLines(one.merge, 0, nullptr);
    NArray2D<double> signal(40, 48), weight(40, 48);
    for (uint64_t p = 0; p < signal.numel; ++p) {
      signal[p] = grid[2 * p];
      weight[p] = grid[2 * p + 1];
    }
    const int r = std::max(int(std::ceil(3 * sigma)), 5);
    const NArray2D<double> kernel = fspecialNArray("gaussian", 2 * r + 1, sigma);
    const NArray2D<double> s = conv2FFT(signal, kernel, "normal"), w = conv2FFT(weight, kernel, "normal");
    double worst = 0;
    for (uint64_t p = 0; p < s.numel; ++p) {
      const double expected = w[p] > 0.0001 ? s[p] / w[p] : s[p];
      worst = std::max(worst, std::fabs((*one.merge.imageTransform)[p] - expected));
    }
    // Where the weight is just above 1e-4 the quotient magnifies the
    // transform's rounding.
    EXPECT_LT(worst, 1e-10) << "sigma " << sigma;
  }
}

TEST(DriftMergeState, FarOriginsPileUpOnTheBorder) {
  // Columns run from y = 1000 onwards: clamped to column 30 of 32; the row
  // -500 becomes row 0. The second line lies beyond the last row.
  OneImage one(32, 32, 5, {{-500.0, 1000.0}, {400.0, -7.5}}, 1.0);
  const NArray2D<double> g = splatScanLines(one.merge, 0, nullptr);
  EXPECT_DOUBLE_EQ(splatWeight(g, 32, 0, 30), 5.0);
  // Line 2: row 30 (the last but one), columns -7.5 .. -3.5 all clamped to 0.
  EXPECT_DOUBLE_EQ(splatWeight(g, 32, 30, 0), 5.0);
  double total = 0;
  for (uint64_t p = 0; p < g.numel; ++p) total += g[2 * p + 1];
  EXPECT_DOUBLE_EQ(total, 10.0);
}

TEST(DriftMergeState, NoActiveLinesLeavesOnlyTheBorderWeights) {
  OneImage one(24, 20, 8, {{5, 5}, {6, 5}}, 3.0);
  NArray1D<bool> none(2);
  makeImage(one.merge, 0, &none);
  const double side = std::pow(std::sin(M_PI / 32), 2), corner = std::pow(std::sin(std::sqrt(2.0) * M_PI / 32), 2);
  for (int x = 0; x < 24; ++x)
    for (int y = 0; y < 20; ++y) {
      EXPECT_EQ(one.transform(x, y), 0.0);
      const bool edgeRow = x == 0 || x == 23, edgeColumn = y == 0 || y == 19;
      const double expected = edgeRow && edgeColumn ? corner : (edgeRow || edgeColumn ? side : 0.0);
      EXPECT_NEAR(one.density(x, y), expected, 1e-15) << x << "," << y;
    }
}

TEST(DriftMergeState, FullScanKeepsDensityOneToTheBorder) {
  std::vector<std::pair<double, double>> origins;
  for (int l = 0; l < 40; ++l) origins.emplace_back(l, 0.0);
  OneImage one(40, 40, 40, origins, 1.5);
  makeImage(one.merge, 0, nullptr);
  for (int x = 0; x < 40; ++x)
    for (int y = 0; y < 40; ++y) {
      EXPECT_EQ(one.density(x, y), 1.0) << x << "," << y;
      EXPECT_NEAR(one.transform(x, y), 1.5, 1e-9) << x << "," << y;
    }
  // Selecting all lines explicitly, after a partial build, gives the same.
  NArray1D<bool> some(40);
  some[3] = true;
  makeImage(one.merge, 0, &some);
  makeImageConcurrent(one.merge, 0, nullptr);
  EXPECT_EQ(one.density(0, 0), 1.0);
  EXPECT_NEAR(one.transform(20, 20), 1.5, 1e-9);

  destroyMergeState(one.merge);
  EXPECT_EQ(one.merge.scanLines, nullptr);
  EXPECT_EQ(one.merge.imageDensity, nullptr);
}

TEST(DriftMergeState, TooSmallGridIsRefused) {
  OneImage one(1, 8, 2, {{0, 0}}, 1.0);
  EXPECT_THROW(makeImage(one.merge, 0, nullptr), std::invalid_argument);
}

TEST(DriftRecord, ClearResetsTheInputOnly) {
  STEMdriftCorrectionRecord r;
  r.inputReady = true;
  r.useImageStack = r.displayedImageStack = r.useFileSeries = true;
  r.imageStack = new TImageStack();
  r.scanFiles.push_back({"a.dm3", 90.0});
  r.scanIncrement = 45.0;
  r.startingScanAngle = 10.0;
  r.sampling = 0.3;
  r.calibrated = 1;
  r.KDEsigma = 1.0;
  r.numImages = 4;
  r.fileName = "series-01.tif";
  r.clear();
  r.clear();  // twice is harmless
  EXPECT_FALSE(r.inputReady);
  EXPECT_EQ(r.imageStack, nullptr);
  EXPECT_TRUE(r.scanFiles.empty());
  EXPECT_FALSE(r.useImageStack || r.displayedImageStack || r.useFileSeries);
  EXPECT_EQ(r.scanIncrement, 90.0);
  EXPECT_EQ(r.startingScanAngle, 0.0);
  EXPECT_EQ(r.sampling, 1.0);
  EXPECT_EQ(r.calibrated, 0);
  EXPECT_EQ(r.KDEsigma, 1.0);
  EXPECT_EQ(r.numImages, 4);
  EXPECT_EQ(r.fileName, "series-01.tif");

  r.setBaseName(std::string(300, 'b'));
  EXPECT_EQ(std::string(r.baseName), std::string(255, 'b'));
  r.setFileExtension(".a-very-long-extension");
  EXPECT_EQ(std::string(r.fileExtension), ".a-very-long-ex");
  EXPECT_EQ(std::string(STEMdriftCorrectionRecord().baseName), " -");
}

TEST(DriftRecord, CheckNamesTheFirstUnusableValue) {
  struct Case {
    void (*spoil)(STEMdriftCorrectionRecord&);
    const char* field;
  };
  const Case cases[] = {
      {[](STEMdriftCorrectionRecord& r) { r.upsamplefactor = 0; }, "upsamplefactor"},
      {[](STEMdriftCorrectionRecord& r) { r.KDEsigma = 0; }, "KDEsigma"},
      {[](STEMdriftCorrectionRecord& r) { r.KDEsigma = std::nan(""); }, "KDEsigma"},
      {[](STEMdriftCorrectionRecord& r) { r.sigmaDensity = -1; }, "sigmaDensity"},
      {[](STEMdriftCorrectionRecord& r) { r.paddingScale = 0.9; }, "paddingScale"},
      {[](STEMdriftCorrectionRecord& r) { r.numInitialGlobalIterations = -1; }, "numInitialGlobalIterations"},
      {[](STEMdriftCorrectionRecord& r) { r.numRefinementCycles = -2; }, "numRefinementCycles"},
      {[](STEMdriftCorrectionRecord& r) { r.densityCutoff = 0; }, "densityCutoff"},
      {[](STEMdriftCorrectionRecord& r) { r.densityCutoff = 1; }, "densityCutoff"},
      {[](STEMdriftCorrectionRecord& r) { r.stepSizeReduce = 0; }, "stepSizeReduce"},
      {[](STEMdriftCorrectionRecord& r) { r.stepSizeReduce = 1.5; }, "stepSizeReduce"},
  };
  STEMdriftCorrectionRecord defaults;
  EXPECT_EQ(CheckDriftCorrectionSettings(defaults), "");
  for (const Case& c : cases) {
    STEMdriftCorrectionRecord r;
    c.spoil(r);
    const std::string message = CheckDriftCorrectionSettings(r, 512, 512);
    EXPECT_EQ(message.rfind(c.field, 0), 0u) << c.field << ": " << message;
  }
  STEMdriftCorrectionRecord unit;
  unit.stepSizeReduce = 1.0;
  unit.paddingScale = 1.0;  // a grid of exactly the scans' size
  EXPECT_EQ(CheckDriftCorrectionSettings(unit, 512, 256), "");
  // 4·round(0.995·30/4) = 28 is smaller than 30.
  unit.paddingScale = 0.995;
  EXPECT_NE(CheckDriftCorrectionSettings(unit, 30, 512), "");
  EXPECT_EQ(MergeGridExtent(1.25, 512), 640);
}

}  // namespace
