#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "analysis/drift/ScanMergeRefinementFunctions.h"
#include "analysis/drift/ScanMergeStages.h"
#include "analysis/drift/STEMdriftCorrectionRecord.h"
#include "core/numeric/Abort.h"
#include "core/progress/EngineHooks.h"
#include "tests/analysis/SyntheticScans.h"

namespace {

// Collects what a run reports; hooks let a test act at a given moment.
class RecordingObserver : public ScanMergeObserver {
public:
  void log(const std::string& text) override { logs.push_back(text); }
  void print(const std::string& text) override { printed.push_back(text); }
  void refinementStarted() override {
    ++started;
    if (onStarted) onStarted();
  }
  void primaryRefinementStarted(bool graph) override { primary = graph ? 2 : 1; }
  void refinementPoint(int iteration, double mad) override {
    points.emplace_back(iteration, mad);
    if (onPoint) onPoint(iteration);
  }
  void imageRebuiltAfterRestore(int image) override {
    ++rebuiltAfterRestore;
    if (onRestored) onRestored(image);
  }
  void refinementEnded(bool c) override {
    ended = true;
    cancelled = c;
  }
  bool logged(const std::string& text) const { return std::find(logs.begin(), logs.end(), text) != logs.end(); }

  std::vector<std::string> logs, printed;
  std::vector<std::pair<int, double>> points;
  int started = 0, primary = 0, rebuiltAfterRestore = 0;
  bool ended = false, cancelled = false;
  std::function<void()> onStarted;
  std::function<void(int)> onPoint, onRestored;
};

// The engine thread count for one test.

// The driver's copy of the default settings.
void defaultSettings(NSMergeStruct& m) {
  const STEMdriftCorrectionRecord r;
  m.numInitialGlobalIterations = r.numInitialGlobalIterations;
  m.numRefinementCycles = r.numRefinementCycles;
  m.densityCutoff = r.densityCutoff;
  m.KDEsigma = r.KDEsigma;
  m.paddingScale = r.paddingScale;
  m.phaseCorrelationCutoff = r.phaseCorrelationCutoff;
  m.reportProgress = true;
  m.graphProgress = true;
}

struct MergeRun {
  NSMergeStruct merge;
  RecordingObserver observer;
  explicit MergeRun(const SyntheticScans& s, const std::function<void(NSMergeStruct&)>& settings = {}) {
    defaultSettings(merge);
    if (settings) settings(merge);
    gAbort = false;
    merge01(s.angles, s.scans, merge, &observer);
  }
  void refine() { merge02(merge, &observer); }
};

// Errors of the refined origins against the truth after removing the mean
// error of the lines taken (one common translation), over the lines
// [L/8, 7L/8) of every image: the lines of a scan's first and last eighth
// have the other scans on one side only.
struct OriginErrors {
  double worst = 0, rms = 0;
};
OriginErrors originErrors(const NArray3D<double>& origins, const NArray3D<double>& truth) {
  const uint64_t lines = truth.ny, from = lines / 8, to = lines - lines / 8;
  double mx = 0, my = 0;
  int count = 0;
  for (uint64_t k = 0; k < truth.nz; ++k)
    for (uint64_t l = from; l < to; ++l) {
      mx += origins(0, l, k) - truth(0, l, k);
      my += origins(1, l, k) - truth(1, l, k);
      ++count;
    }
  mx /= count;
  my /= count;
  OriginErrors e;
  for (uint64_t k = 0; k < truth.nz; ++k)
    for (uint64_t l = from; l < to; ++l) {
      const double d = std::hypot(origins(0, l, k) - truth(0, l, k) - mx, origins(1, l, k) - truth(1, l, k) - my);
      e.worst = std::max(e.worst, d);
      e.rms += d * d;
    }
  e.rms = std::sqrt(e.rms / count);
  return e;
}

TEST(DriftStages, RefinementRecoversSyntheticDrift) {
  for (const std::vector<double>& angles : {std::vector<double>{0, 90}, std::vector<double>{0, 90, 180, 270}}) {
    SyntheticScanOptions options;
    options.angles = angles;
    const SyntheticScans scans = MakeSyntheticScans(options);
    const OriginErrors before = originErrors(scans.idealOrigins, scans.trueOrigins);
    const ThreadCount threads(4);
    MergeRun run(scans);
    run.refine();
    const OriginErrors after = originErrors(*run.merge.scanOrigins, scans.trueOrigins);
    EXPECT_GT(before.worst, 2.5) << angles.size();
    EXPECT_LT(after.worst, 1.0) << angles.size();
    EXPECT_LT(after.rms, 0.5) << angles.size();
    EXPECT_FALSE(run.observer.cancelled);
  }
}


SyntheticScans driftFree(uint64_t size, std::vector<double> angles) {
  SyntheticScanOptions o;
  o.pixels = o.lines = size;
  o.angles = std::move(angles);
  o.linearDrift = o.sinusoidDrift = o.jitter = 0;
  return MakeSyntheticScans(o);
}

TEST(DriftStages, InitialAlignmentGeometryAndLogs) {
  const SyntheticScans scans = driftFree(512, {0, 90});
  struct Mode {
    bool phase, report;
  };
  for (const Mode mode : {Mode{true, true}, Mode{false, true}, Mode{true, false}}) {
    MergeRun run(scans, [&](NSMergeStruct& m) {
      m.alignPhaseCorrelation = mode.phase;
      m.reportProgress = mode.report;
      m.phaseCorrelationCutoff = 0.5;
    });
    const NSMergeStruct& m = run.merge;
    EXPECT_EQ(m.imageSize[0], 640);
    EXPECT_EQ(m.imageSize[1], 640);
    for (uint64_t l : {0u, 1u, 300u, 511u}) {
      EXPECT_EQ((*m.scanOrigins)(0, l, 0), double(l + 64));
      EXPECT_EQ((*m.scanOrigins)(1, l, 0), 64.0);
    }
    EXPECT_EQ((*m.scanDirections)(0, 0), 0.0);
    EXPECT_EQ((*m.scanDirections)(1, 0), 1.0);
    EXPECT_EQ((*m.scanDirections)(0, 1), -1.0);
    EXPECT_EQ((*m.scanDirections)(1, 1), 0.0);
    // Image 1 starts in row 576 and carries the measured whole-pixel shift.
    EXPECT_EQ(scans.idealOrigins(0, 0, 1), 576.0);
    const double sx = (*m.scanOrigins)(0, 0, 1) - scans.idealOrigins(0, 0, 1);
    const double sy = (*m.scanOrigins)(1, 0, 1) - scans.idealOrigins(1, 0, 1);
    EXPECT_EQ(sx, std::round(sx));
    EXPECT_LE(std::fabs(sx) + std::fabs(sy), 1.0);  // drift-free scans barely move
    for (uint64_t l = 1; l < 512; l += 97) {
      EXPECT_EQ((*m.scanOrigins)(0, l, 1) - scans.idealOrigins(0, l, 1), sx);
      EXPECT_EQ((*m.scanOrigins)(1, l, 1) - scans.idealOrigins(1, l, 1), sy);
    }
    const std::string name = mode.phase ? "phaseCorrelation" : "crossCorrelation";
    if (!mode.report) {
      EXPECT_TRUE(run.observer.logs.empty());
    } else {
      ASSERT_EQ(run.observer.logs.size(), 2u);
      EXPECT_EQ(run.observer.logs[0].rfind("\nImage Alignment Shifts between images (" + name + "):  row = ", 0), 0u);
      EXPECT_EQ(run.observer.logs[1].rfind("\nMinimum of difference image at: row = ", 0), 0u);
    }
    ASSERT_EQ(run.observer.printed.size(), mode.phase ? 0u : 1u);
    if (!mode.phase)
      EXPECT_EQ(run.observer.printed[0].rfind("\nImage Alignment Shifts between images (crossCorrelationShift): x = ", 0),
                0u);
  }
}

TEST(DriftStages, PlantedWholeImageShiftIsRecovered) {
  SyntheticScanOptions o;
  o.linearDrift = o.sinusoidDrift = o.jitter = 0;
  o.shifts = {{0, 0}, {5, -3}};
  const SyntheticScans scans = MakeSyntheticScans(o);
  for (bool phase : {true, false}) {
    MergeRun run(scans, [&](NSMergeStruct& m) { m.alignPhaseCorrelation = phase; });
    for (uint64_t l = 0; l < 256; l += 51) {
      EXPECT_EQ((*run.merge.scanOrigins)(0, l, 1) - scans.idealOrigins(0, l, 1), 5.0) << phase;
      EXPECT_EQ((*run.merge.scanOrigins)(1, l, 1) - scans.idealOrigins(1, l, 1), -3.0) << phase;
    }
  }
}

TEST(DriftStages, RasterPlacementAndDirections) {
  NSMergeStruct m;
  m.imageSize[0] = m.imageSize[1] = 16;
  m.numImages = 4;
  m.scanAngles = std::make_unique<NArray1D<double>>(4);
  const double angles[] = {30, 45, 90, 0};
  for (uint64_t k = 0; k < 4; ++k) (*m.scanAngles)[k] = angles[k];
  m.scanLines = std::make_unique<NArray3D<double>>(16, 8, 4);  // 16 pixels, 8 lines
  m.scanOrigins = std::make_unique<NArray3D<double>>(2, 8, 4);
  m.scanDirections = std::make_unique<NArray2D<double>>(2, 4);
  m.imageTransform = std::make_unique<NArray3D<double>>(16, 16, 4);
  m.imageDensity = std::make_unique<NArray3D<double>>(16, 16, 4);
  for (int k = 0; k < 4; ++k) setInitialOrigins(m, k);
  const NArray2D<double>& d = *m.scanDirections;
  EXPECT_DOUBLE_EQ(d(0, 0), -0.5);  // 30°: (cos 120°, sin 120°), not snapped
  EXPECT_NEAR(d(1, 0), 0.8660254037844387, 1e-15);
  EXPECT_NEAR(d(0, 1), -std::sqrt(0.5), 1e-15);
  EXPECT_NEAR(d(1, 1), std::sqrt(0.5), 1e-15);
  EXPECT_EQ(d(0, 2), -1.0);
  EXPECT_EQ(d(1, 2), 0.0);
  EXPECT_EQ(d(0, 3), 0.0);
  EXPECT_EQ(d(1, 3), 1.0);
  // At 30° line 0 starts at (8.536, -0.928): the fractions are taken toward
  // zero, so it moves to (8, 0), and every line moves with it.
  const NArray3D<double>& o = *m.scanOrigins;
  EXPECT_EQ(o(0, 0, 0), 8.0);
  EXPECT_EQ(o(1, 0, 0), 0.0);
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  for (uint64_t l = 1; l < 8; ++l) {
    EXPECT_NEAR(o(0, l, 0) - o(0, 0, 0), double(l) * c, 1e-12);
    EXPECT_NEAR(o(1, l, 0) - o(1, 0, 0), double(l) * s, 1e-12);
  }
}

TEST(DriftStages, SingleImageAlignsAtTheOrigin) {
  const SyntheticScans scans = driftFree(64, {0});
  MergeRun run(scans);
  EXPECT_EQ(run.merge.referencePoint[0], 0);
  EXPECT_EQ(run.merge.referencePoint[1], 0);
  // Alone, no line has a partner to move against: a pass moves nothing and
  // halves every step, and the refinement ends after its first iteration.
  const NArray3D<double> before(*run.merge.scanOrigins);
  NArray2D<double> steps(64, 1);
  for (uint64_t p = 0; p < steps.numel; ++p) steps[p] = 0.5;
  refineScanLines(run.merge, steps, 0.8, 0);
  for (uint64_t p = 0; p < steps.numel; ++p) EXPECT_EQ(steps[p], 0.25);
  run.merge.numInitialGlobalIterations = 0;
  run.refine();
  EXPECT_EQ(run.observer.points.size(), 1u);
  for (uint64_t p = 0; p < before.numel; ++p) EXPECT_EQ((*run.merge.scanOrigins)[p], before[p]);
}

TEST(DriftStages, RefinementFunctions) {
  auto vec = [](std::vector<double> v) {
    NArray1D<double> a(v.size());
    for (size_t i = 0; i < v.size(); ++i) a[i] = v[i];
    return a;
  };
  auto values = [](const NArrayData<double>& a) { return std::vector<double>(a.data, a.data + a.numel); };
  using V = std::vector<double>;
  EXPECT_EQ(values(conv1(vec({1, 2, 3}), vec({1, 1, 1}))), V({3, 6, 5}));
  EXPECT_EQ(values(conv1(vec({1, 2, 3}), vec({1}))), V({1, 2, 3}));
  EXPECT_EQ(conv1(NArray1D<double>(), vec({1})).numel, 0u);

  NSMergeStruct m;
  m.scanOrigins = std::make_unique<NArray3D<double>>(2, 4, 1);
  NArray3D<double> norm;
  computeKDEnorm(m, vec({1, 1, 1}), norm);
  for (uint64_t q = 0; q < 2; ++q) {
    const double expected[] = {0.5, 1.0 / 3, 1.0 / 3, 0.5};
    for (uint64_t j = 0; j < 4; ++j) EXPECT_DOUBLE_EQ(norm(q, j, 0), expected[j]);
  }
  NArray3D<double> tracks(2, 4, 1);
  const double ramp[] = {0, 0, 3, 3};
  for (uint64_t j = 0; j < 4; ++j) {
    tracks(0, j, 0) = ramp[j];
    tracks(1, j, 0) = 7.0;
  }
  convolveScanOr(tracks, vec({1, 1, 1}), norm);
  const double smoothed[] = {0, 1, 2, 3};
  for (uint64_t j = 0; j < 4; ++j) {
    EXPECT_DOUBLE_EQ(tracks(0, j, 0), smoothed[j]);
    EXPECT_DOUBLE_EQ(tracks(1, j, 0), 7.0);
  }

  auto design = [](std::vector<double> x) {
    NArray2D<double> d(2, x.size());
    for (size_t j = 0; j < x.size(); ++j) d(1, j) = x[j];
    return d;
  };
  EXPECT_EQ(values(solveLinearFit(design({0, 1, 2}), vec({1, 3, 5}))), V({1, 2}));
  const char* vertical = "Cannot fit a vertical line using this method.";
  for (const V& x : {V{5, 5 + 1e-8, 5}, V{2}}) {
    try {
      solveLinearFit(design(x), vec(V(x.size(), 1.0)));
      ADD_FAILURE() << "no error for " << x.size() << " abscissae";
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), vertical);
    }
  }
  NArray3D<double> single(2, 1, 1), fit(2, 1, 1);
  single(0, 0, 0) = 4;
  single(1, 0, 0) = 5;
  fit(0, 0, 0) = fit(1, 0, 0) = -1;
  computeLinearFit(fit, single, design({0}));
  EXPECT_EQ(fit(0, 0, 0), 0.0);
  EXPECT_EQ(fit(1, 0, 0), 0.0);

  NArray2D<double> row(5, 1);
  const double rowValues[] = {0, 9, 9, 9, 9};
  for (uint64_t i = 0; i < 5; ++i) row[i] = rowValues[i];
  const NArray2D<double> mask = computeDensityMask(row, 1, 2);
  const double maskValues[] = {0, 0.5, 1, 1, 1};
  for (uint64_t i = 0; i < 5; ++i) EXPECT_NEAR(mask[i], maskValues[i], 1e-15);
  const NArray2D<double> ones = computeDensityMask(row, -1, 1e9);
  for (uint64_t i = 0; i < 5; ++i) EXPECT_EQ(ones[i], 1.0);
  NArray2D<double> image(2, 3), zeros(2, 3), full(2, 3);
  for (uint64_t p = 0; p < 6; ++p) {
    image[p] = double(p);
    full[p] = 1.0;
  }
  EXPECT_EQ(values(applyDensityMask(image, full, 9)), values(image));
  EXPECT_EQ(values(applyDensityMask(image, zeros, 9)), V(6, 9.0));
  try {
    applyDensityMask(image, NArray2D<double>(3, 2), 0);
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Image and densityMask dimensions must match.");
  }

  NArray3D<double> pair(1, 1, 2);
  pair[1] = 2;
  EXPECT_EQ(calculateImageDifference(pair)[0], 1.0);
  NArray3D<double> density(1, 2, 2), scans(1, 1, 2);
  density[0] = 0.9; density[1] = 0.95; density[2] = 0.8; density[3] = 0.99;
  scans[0] = 1; scans[1] = 3;
  NArray2D<double> e(1, 2);
  e[0] = 4;
  e[1] = 6;
  // Pixel 0's smallest density equals the threshold: only pixel 1 counts.
  EXPECT_DOUBLE_EQ(calculateMeanAbsoluteDifference(density, e, scans, 0.8), 6.0 / 2.0);
  EXPECT_EQ(calculateMeanAbsoluteDifference(density, e, scans, 0.99), 0.0);

  const V odd{3, 1, 2}, even{4, 1, 3, 2}, none;
  EXPECT_EQ(median(odd), 2.0);
  EXPECT_EQ(median(even), 2.5);
  EXPECT_EQ(median(none), 0.0);
  NArray3D<double> complex(1, 1, 1);
  narray::makeComplex(complex);
  complex[0] = 3;
  complex[1] = 4;
  EXPECT_EQ(computeMedian(complex), 5.0);

  EXPECT_EQ(extractIndices({false, true, true, false, true}), std::vector<int32_t>({1, 2, 4}));
  EXPECT_EQ(bwmorphDilate({false, false, true, false, false}), std::vector<bool>({false, true, true, true, false}));
  EXPECT_EQ(bwmorphDilate({true}), std::vector<bool>({true}));
}

TEST(DriftStages, RefinementEdgeCases) {
  const SyntheticScans scans = MakeSyntheticScans(SyntheticScanOptions{128, 128});
  {  // No iterations of either stage.
    MergeRun run(scans, [](NSMergeStruct& m) {
      m.numInitialGlobalIterations = 0;
      m.numRefinementCycles = 0;
    });
    const NArray3D<double> before(*run.merge.scanOrigins);
    run.refine();
    for (uint64_t p = 0; p < run.merge.startingScanLines->numel; ++p) EXPECT_FALSE((*run.merge.startingScanLines)[p]);
    EXPECT_TRUE(run.observer.points.empty());
    EXPECT_TRUE(run.observer.ended && !run.observer.cancelled);
    ASSERT_EQ(run.observer.logs.size(), 4u);  // two from the initial alignment
    EXPECT_EQ(run.observer.logs[2], "\nBeginning primary refinement ...");
    EXPECT_EQ(run.observer.logs[3], "\nFinished refinement\nGenerating final image...");
    for (uint64_t p = 0; p < before.numel; ++p) EXPECT_EQ((*run.merge.scanOrigins)[p], before[p]);
  }
  {  // A threshold no iteration can reach ends after the first.
    MergeRun run(scans, [](NSMergeStruct& m) {
      m.numInitialGlobalIterations = 1;
      m.pixelsMovedThreshold = 1e9;
    });
    run.refine();
    EXPECT_EQ(run.observer.points.size(), 1u);
    EXPECT_EQ(run.observer.primary, 2);
    EXPECT_TRUE(run.observer.logged("\nInitial refinement 1/1 of image 2/2 ...."));
    EXPECT_TRUE(run.observer.logged("\nChecking global alignment for refinement step 1 ..."));
  }
  {  // Stopped while the refinement is prepared: no primary refinement.
    MergeRun run(scans);
    run.observer.onStarted = [] { gAbort = true; };
    run.refine();
    gAbort = false;
    EXPECT_TRUE(run.observer.cancelled);
    EXPECT_EQ(run.merge.refinementStats, nullptr);
    EXPECT_FALSE(run.observer.logged("\nBeginning primary refinement ..."));
  }
  {  // Stopped at iteration 3: no final message, the moves made stay.
    MergeRun run(scans);
    run.observer.onPoint = [](int q) {
      if (q == 3) gAbort = true;
    };
    run.refine();
    gAbort = false;
    EXPECT_TRUE(run.observer.cancelled);
    EXPECT_EQ(run.observer.points.size(), 4u);
    EXPECT_FALSE(run.observer.logged("\nFinished refinement\nGenerating final image..."));
    EXPECT_EQ((*run.merge.refinementStats)(0, 3), 3.0);
    EXPECT_EQ((*run.merge.refinementStats)(1, 4), 0.0);
  }
}

TEST(DriftStages, ProgressLinesOfLongImages) {
  SyntheticScanOptions o;
  o.pixels = 16;
  o.lines = 300;
  const SyntheticScans scans = MakeSyntheticScans(o);
  MergeRun run(scans, [](NSMergeStruct& m) {
    m.numInitialGlobalIterations = 0;
    m.numRefinementCycles = 1;
    m.flagGlobalShift = false;
  });
  run.refine();
  std::vector<std::string> lines;
  for (const std::string& text : run.observer.logs)
    if (text.rfind("\nMean Abs. Diff. = ", 0) == 0) lines.push_back(text);
  ASSERT_EQ(lines.size(), 8u);  // lines 0, 128, 256 and 299 of both images
  EXPECT_NE(lines[0].find("iter. 1,/1, 0 percent complete"), std::string::npos) << lines[0];
  EXPECT_NE(lines[3].find(", 50 percent complete"), std::string::npos) << lines[3];
  EXPECT_NE(lines[7].find(", 100 percent complete"), std::string::npos) << lines[7];
}

TEST(DriftStages, SeedLinesAndTrustedBand) {
  const SyntheticScans scans = driftFree(512, {0, 90});
  MergeRun run(scans, [](NSMergeStruct& m) { m.reportProgress = false; });
  NSMergeStruct& m = run.merge;
  m.startingScanLines = std::make_unique<NArray2D<bool>>(512, 2);
  NArray1D<int> seeds(2);
  m.referencePoint[0] = 300;
  m.referencePoint[1] = 200;
  for (int a = 0; a < 2; ++a) setStartingScanLines(m, seeds, a);
  // Image 0's lines run along the columns: the seed is the line in row 300;
  // τ = (512 + 512)/32 = 32 marks the 63 lines closer than 32 rows to it.
  EXPECT_EQ((*m.scanOrigins)(0, uint64_t(seeds[0]), 0), 300.0);
  int trusted = 0;
  for (uint64_t l = 0; l < 512; ++l) trusted += (*m.startingScanLines)(l, 0);
  EXPECT_EQ(trusted, 63);
  EXPECT_NEAR((*m.scanOrigins)(1, uint64_t(seeds[1]), 1), 200.0, 0.5);
}

TEST(DriftStages, PerImageSteps) {
  const SyntheticScans scans = driftFree(64, {0, 90});
  MergeRun run(scans, [](NSMergeStruct& m) { m.reportProgress = false; });
  NSMergeStruct& m = run.merge;
  NArray2D<double> steps(64, 2);
  for (uint64_t p = 0; p < steps.numel; ++p) steps[p] = 0.5;
  const NArray3D<double> before(*m.scanOrigins);
  gAbort = true;  // stopped: nothing changes
  refineScanLines(m, steps, 0.8, 0);
  gAbort = false;
  for (uint64_t p = 0; p < before.numel; ++p) EXPECT_EQ((*m.scanOrigins)[p], before[p]);
  for (uint64_t p = 0; p < steps.numel; ++p) EXPECT_EQ(steps[p], 0.5);
  // Drift-free scans already agree: no line moves, every step is halved.
  refineScanLines(m, steps, 0.8, 0);
  int halved = 0;
  for (uint64_t l = 0; l < 64; ++l) halved += steps(l, 0) == 0.25;
  EXPECT_GT(halved, 48);

  // Growing image 0 from its seed against image 1 keeps the seed in place.
  m.startingScanLines = std::make_unique<NArray2D<bool>>(64, 2);
  NArray1D<int> seeds(2);
  for (int a = 0; a < 2; ++a) setStartingScanLines(m, seeds, a);
  const double seedX = (*m.scanOrigins)(0, uint64_t(seeds[0]), 0);
  auto coverage = [&](int image) {
    const NArray2D<double> d = m.imageDensity->plane(uint64_t(image));
    double total = 0;
    for (uint64_t p = 0; p < d.numel; ++p) total += d[p];
    return total;
  };
  const double partnerBefore = coverage(1);
  performInitialAlignment(m, seeds, 0.8, 0);
  // The partner of image 0 is image 1, rebuilt from its trusted band only.
  EXPECT_LT(coverage(1), 0.5 * partnerBefore);
  EXPECT_EQ((*m.scanOrigins)(0, uint64_t(seeds[0]), 0), seedX);
  double worst = 0;
  for (uint64_t l = 8; l < 56; ++l)
    worst = std::max(worst, std::fabs((*m.scanOrigins)(0, l, 0) - before(0, l, 0)));
  EXPECT_LE(worst, 1.0);
}

// A short refinement of small scans, for comparisons between runs.
NArray3D<double> shortRefinement(const SyntheticScans& scans, int threads, std::vector<std::string>* logs = nullptr,
                                 const std::function<void(NSMergeStruct&)>& settings = {}) {
  const ThreadCount count(threads);
  MergeRun run(scans, [&](NSMergeStruct& m) {
    m.numInitialGlobalIterations = 2;
    m.numRefinementCycles = 6;
    if (settings) settings(m);
  });
  run.refine();
  if (logs) *logs = run.observer.logs;
  return *run.merge.scanOrigins;
}

TEST(DriftStages, SameResultsOnAnyThreadCountAndScale) {
  const SyntheticScans scans = MakeSyntheticScans(SyntheticScanOptions{128, 128, {0, 90, 180}});
  std::vector<std::string> logs1;
  const NArray3D<double> one = shortRefinement(scans, 1, &logs1);
  for (int threads : {2, 4}) {
    std::vector<std::string> logs;
    const NArray3D<double> many = shortRefinement(scans, threads, &logs);
    for (uint64_t p = 0; p < one.numel; ++p) ASSERT_EQ(many[p], one[p]) << threads << " threads, at " << p;
    EXPECT_EQ(logs, logs1) << threads << " threads";
  }
  SyntheticScanOptions small{128, 128, {0, 90, 180}};
  small.scale = std::ldexp(1.0, -10);
  const NArray3D<double> scaled = shortRefinement(MakeSyntheticScans(small), 4);
  for (uint64_t p = 0; p < one.numel; ++p) ASSERT_EQ(scaled[p], one[p]) << "scaled, at " << p;
}

TEST(DriftStages, RejectedGlobalShiftsRestoreTheirImages) {
  const SyntheticScans scans = MakeSyntheticScans(SyntheticScanOptions{128, 128});
  // With a negative least shift every measured shift is taken, none
  // improves the score (the images are aligned), and all are undone.
  MergeRun run(scans, [](NSMergeStruct& m) {
    m.numInitialGlobalIterations = 2;
    m.numRefinementCycles = 6;
    m.minGlobalShift = -1;
  });
  // A restored image is the one its restored origins build.
  int differing = 0;
  run.observer.onRestored = [&](int image) {
    NSMergeStruct& m = run.merge;
    const NArray2D<double> transform = m.imageTransform->plane(uint64_t(image));
    const NArray2D<double> density = m.imageDensity->plane(uint64_t(image));
    makeImage(m, image, nullptr);
    for (uint64_t p = 0; p < transform.numel; ++p)
      differing += transform[p] != (*m.imageTransform)[p + uint64_t(image) * transform.numel] ||
                   density[p] != (*m.imageDensity)[p + uint64_t(image) * density.numel];
  };
  run.refine();
  EXPECT_GT(run.observer.rebuiltAfterRestore, 0);
  EXPECT_EQ(differing, 0);
  const NArray3D<double> without =
      shortRefinement(scans, 4, nullptr, [](NSMergeStruct& m) { m.flagGlobalShift = false; });
  const double withChecks = originErrors(*run.merge.scanOrigins, scans.trueOrigins).rms;
  EXPECT_LE(withChecks, originErrors(without, scans.trueOrigins).rms + 1e-9);
}


TEST(DriftStages, GlobalShiftsBeyondTheLeastShiftOnly) {
  SyntheticScanOptions o;
  o.linearDrift = o.sinusoidDrift = o.jitter = 0;
  const SyntheticScans scans = MakeSyntheticScans(o);
  // A whole-image error of (3, -1) planted after the initial alignment:
  // |Δrow| + |Δcolumn| = 4.
  for (double least : {4.0, 3.9}) {
    MergeRun run(scans, [&](NSMergeStruct& m) {
      m.numInitialGlobalIterations = 0;
      m.numRefinementCycles = 1;
      m.minGlobalShift = least;
    });
    for (uint64_t l = 0; l < 256; ++l) {
      (*run.merge.scanOrigins)(0, l, 1) += 3;
      (*run.merge.scanOrigins)(1, l, 1) -= 1;
    }
    run.refine();
    ASSERT_EQ(run.observer.points.size(), 1u);
    const double scored = run.observer.points[0].second, kept = (*run.merge.refinementStats)(1, 0);
    if (least == 4.0) {
      EXPECT_EQ(kept, scored);  // not applied
    } else {
      EXPECT_LT(kept, 0.5 * scored);  // applied, and the images agree again
      EXPECT_NEAR((*run.merge.scanOrigins)(0, 128, 1) - scans.idealOrigins(0, 128, 1), 0.0, 0.6);
    }
  }
}


TEST(DriftStages, TrialsStayBetweenTheNeighboursProjections) {
  // Image 0 at 0°: three lines of 8 pixels in rows 10, 11 and 12, scored
  // against image 1, whose plane holds its row number everywhere.
  NSMergeStruct m;
  m.numImages = 2;
  m.imageSize[0] = m.imageSize[1] = 32;
  m.scanLines = std::make_unique<NArray3D<double>>(8, 3, 2);
  m.scanOrigins = std::make_unique<NArray3D<double>>(2, 3, 2);
  m.scanDirections = std::make_unique<NArray2D<double>>(2, 2);
  m.imageTransform = std::make_unique<NArray3D<double>>(32, 32, 2);
  m.imageDensity = std::make_unique<NArray3D<double>>(32, 32, 2);
  (*m.scanDirections)(1, 0) = 1.0;
  (*m.scanDirections)(0, 1) = -1.0;
  for (uint64_t row = 0; row < 32; ++row)
    for (uint64_t col = 0; col < 32; ++col) {
      (*m.imageTransform)(col, row, 1) = double(row);
      (*m.imageDensity)(col, row, 1) = 1.0;
    }
  // Line 0 asks for row 0 (no neighbour below), line 1 for row 6 (below
  // line 0), line 2 for its own row.
  const double wanted[] = {0, 6, 12};
  for (uint64_t l = 0; l < 3; ++l) {
    (*m.scanOrigins)(0, l, 0) = 10.0 + double(l);
    (*m.scanOrigins)(1, l, 0) = 5.0;
    for (uint64_t t = 0; t < 8; ++t) (*m.scanLines)(t, l, 0) = wanted[l];
  }
  NArray2D<double> steps(3, 2);
  for (uint64_t p = 0; p < steps.numel; ++p) steps[p] = 3.0;
  refineScanLines(m, steps, 0.5, 0);
  const NArray3D<double>& o = *m.scanOrigins;
  EXPECT_EQ(o(0, 0, 0), 7.0);   // the first line is bounded above only
  EXPECT_EQ(o(0, 1, 0), 10.0);  // moved exactly onto line 0's projection
  EXPECT_EQ(o(0, 2, 0), 12.0);  // stays, its step halved
  EXPECT_EQ(steps(2, 0), 1.5);
  EXPECT_EQ(steps(1, 0), 3.0);
}

}  // namespace
