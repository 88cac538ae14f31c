// The analysis of an exit wave propagated through focus at its columns: the
// focus series and its settings record, the circles and the common point
// against numpy and scipy (tests/analysis/data/column_circles_reference.py),
// the separations and focus offsets, the refusals, and that nothing runs
// inside a running operation.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/propagation/ColumnPropagation.h"
#include "analysis/reconstruction/WavePropagation.h"
#include "core/numeric/Abort.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace column_propagation_test {

// Records what the engine shows; a hook runs on every event pass.
struct RecordingDisplay : ColumnPropagationDisplay {
  QStringList statuses, progressTitles;
  std::vector<int> percents;
  int events = 0;
  int width = 0, height = 0;
  float home[4] = {}, view[4] = {};
  QString graphTitle;
  std::function<void()> onEvents;
  void setStatus(const QString& text) override { statuses << text; }
  void openProgress(const QString& title) override { progressTitles << title; }
  void setProgress(int percent) override { percents.push_back(percent); }
  void handleEvents() override {
    ++events;
    if (onEvents) onEvents();
  }
  int plotWidth() const override { return width; }
  int plotHeight() const override { return height; }
  void setPlotRanges(const float (&h)[4], const float (&v)[4]) override {
    std::copy(h, h + 4, home);
    std::copy(v, v + 4, view);
  }
  void showGraph(TImage* image, const QString& title) override {
    graphTitle = title;
    delete image;
  }
};

std::unique_ptr<TImage> Wave(int n, std::function<std::complex<float>(int, int)> value) {
  std::vector<float> v(2 * size_t(n) * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const std::complex<float> z = value(x, y);
      v[2 * (size_t(y) * n + x)] = z.real();
      v[2 * (size_t(y) * n + x) + 1] = z.imag();
    }
  return std::make_unique<TImage>(n, n, v.data(), 90.0f, ComplexFloatData);
}

// A weak phase object: a soft dot in a unit wave.
std::unique_ptr<TImage> DotWave() {
  return Wave(32, [](int x, int y) {
    const double r2 = (x - 12) * (x - 12) + (y - 17) * (y - 17);
    return std::polar(1.0f, float(0.3 * std::exp(-r2 / 4.0)));
  });
}

// A complex table of N columns: the position, then the values.
TArray Table(const std::vector<std::vector<std::complex<float>>>& rows) {
  const int w = int(rows[0].size()) + 1, h = int(rows.size());
  TArray table(w, h, ComplexArraySpace);
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j) {
      const std::complex<float> z = j == 0 ? std::complex<float>(float(i), 0.0f) : rows[size_t(i)][size_t(j - 1)];
      table.data[2 * (size_t(i) * w + j)] = z.real();
      table.data[2 * (size_t(i) * w + j) + 1] = z.imag();
    }
  return table;
}

// The records of column_circles.txt by key, in file order.
std::multimap<std::string, std::vector<double>> Reference() {
  std::multimap<std::string, std::vector<double>> records;
  std::ifstream in(SourceTreePath("tests/analysis/data/column_circles.txt").toStdString());
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string key;
    fields >> key;
    std::vector<double> numbers;
    for (double v; fields >> v;) numbers.push_back(v);
    records.emplace(key, numbers);
  }
  return records;
}

std::vector<std::vector<double>> All(const std::multimap<std::string, std::vector<double>>& r, const std::string& key) {
  std::vector<std::vector<double>> out;
  for (auto [it, end] = r.equal_range(key); it != end; ++it) out.push_back(it->second);
  return out;
}

// The state over the fixture's circles (exact or noisy values).
void LoadCircles(TColumnPropagation& state, const std::string& key) {
  std::vector<std::vector<std::complex<float>>> rows;
  for (const auto& v : All(Reference(), key)) {
    std::vector<std::complex<float>> row;
    for (size_t k = 1; k + 1 < v.size(); k += 2) row.emplace_back(float(v[k]), float(v[k + 1]));
    rows.push_back(row);
  }
  ASSERT_EQ(rows.size(), 4u) << "run column_circles_reference.py";
  ASSERT_TRUE(state.SetColumnValues(Table(rows), 1.0f, false));
}

TEST(ColumnPropagation, RecordDefaultsAndWhatThePropagationsWriteBack) {
  const TPropagateColumnsRecord fresh;
  EXPECT_EQ(fresh.numSteps, 20);
  EXPECT_EQ(fresh.averageRadius, 0);
  EXPECT_FLOAT_EQ(fresh.sampling, 0.2f);
  EXPECT_FLOAT_EQ(fresh.voltage, 300.0f);
  EXPECT_FLOAT_EQ(fresh.focusStep, 1.0f);
  EXPECT_FLOAT_EQ(fresh.endFocus, 20.0f);
  EXPECT_FALSE(fresh.twoSided);
  const TPropagateColumnsRecord saved = gPropagateColumnsRecord;
  TColumnPropagation peaks(PropagationWindowKind::Peaks, nullptr);
  peaks.SetWave(DotWave().get());
  peaks.SetPositions({{12, 17}});
  // 0 to -100 by about 30: three steps of -33.333, the adjusted step kept.
  ASSERT_TRUE(peaks.PropagatePeaks({0.0f, -100.0f, 30.0f, 2, 200.0f, 0.25f}));
  EXPECT_EQ(gPropagateColumnsRecord.numSteps, 3);
  EXPECT_NEAR(gPropagateColumnsRecord.focusStep, -33.3333f, 1e-4f);
  EXPECT_EQ(gPropagateColumnsRecord.averageRadius, 2);
  EXPECT_FLOAT_EQ(gPropagateColumnsRecord.voltage, 200.0f);
  EXPECT_EQ(peaks.mAveragePixelCount, 13) << "the disc of radius 2";
  ASSERT_EQ(peaks.NumFocusValues(), 4);
  for (int j = 1; j <= 4; ++j) EXPECT_NEAR(peaks.FocusOfValue(j), -100.0 * (j - 1) / 3.0, 1e-3) << j;
  // The focus series keeps the typed step.
  ASSERT_TRUE(peaks.PropagateExitWave({0.0f, -100.0f, 30.0f, 2, 200.0f, 0.25f}));
  EXPECT_FLOAT_EQ(gPropagateColumnsRecord.focusStep, 30.0f);
  TColumnPropagation columns(PropagationWindowKind::Columns, nullptr);
  columns.SetWave(DotWave().get());
  columns.SetPositions({{12, 17}});
  ASSERT_TRUE(columns.PropagateColumns({40, 2.5f, 300.0f, 0.2f, false}));
  EXPECT_EQ(gPropagateColumnsRecord.numSteps, 40) << "the steps, not the values";
  EXPECT_FLOAT_EQ(gPropagateColumnsRecord.focusStep, 2.5f);
  gPropagateColumnsRecord = saved;
}

TEST(ColumnPropagation, TheSeriesHoldsTheWaveAtEveryFocus) {
  // Single- and two-sided foci; the two-sided series holds the wave itself.
  const struct {
    bool twoSided;
    std::vector<double> foci;
  } cases[] = {{false, {0, 10, 20}}, {true, {-20, -10, 0, 10, 20}}};
  for (const auto& c : cases) {
    TColumnPropagation state(PropagationWindowKind::Columns, nullptr);
    state.SetWave(DotWave().get());
    state.SetPositions({{12.0f, 17.0f}, {3.5f, 20.25f}});
    ASSERT_TRUE(state.PropagateColumns({2, 10.0f, 300.0f, 0.2f, c.twoSided}));
    ASSERT_EQ(state.NumFocusValues(), int(c.foci.size()));
    for (size_t j = 0; j < c.foci.size(); ++j) {
      EXPECT_DOUBLE_EQ(state.FocusOfValue(int(j) + 1), c.foci[j]);
      // Each value is the wave shifted to its focus, read bilinearly in
      // modulus and phase at the column.
      TImage shifted(*state.Wave());
      ShiftWaveFocus(&shifted, float(c.foci[j]), 300.0f, 0.2f, 0.2f);
      TImage phase(shifted), modulus(shifted);
      phase.Phase(0);
      modulus.Modulus();
      for (int i = 0; i < 2; ++i) {
        const ColumnPosition at = state.Positions()[size_t(i)];
        const std::complex<float> expected =
            std::polar(modulus.GetArray()->GetPixelAmplitude(at.x, at.y), phase.GetArray()->GetPixelAmplitude(at.x, at.y));
        EXPECT_NEAR(state.Real(i, int(j) + 1), expected.real(), 2e-4) << c.foci[j];
        EXPECT_NEAR(state.Imag(i, int(j) + 1), expected.imag(), 2e-4) << c.foci[j];
      }
    }
    EXPECT_EQ(state.Real(0, 0), 0.0f) << "no positions in a column window's values";
  }
  // A constant wave gives its value everywhere; one peak's mean is itself.
  const std::complex<float> z(0.6f, -0.3f);
  TColumnPropagation constant(PropagationWindowKind::Peaks, nullptr);
  constant.SetWave(Wave(16, [z](int, int) { return z; }).get());
  constant.SetPositions({{4.0f, 5.0f}});
  ASSERT_TRUE(constant.PropagatePeaks({-10.0f, 10.0f, 5.0f, 0, 300.0f, 0.2f}));
  for (int j = 1; j <= constant.NumFocusValues(); ++j) {
    EXPECT_NEAR(constant.Real(0, j), z.real(), 1e-5);
    EXPECT_NEAR(constant.Imag(0, j), z.imag(), 1e-5);
    EXPECT_EQ(constant.MeanValues()[2 * size_t(j - 1)], constant.Real(0, j));
  }
  EXPECT_EQ(constant.Real(0, 0), 4.0f) << "the peak window keeps the position";
  EXPECT_EQ(constant.Imag(0, 0), 5.0f);
}

TEST(ColumnPropagation, APlotWindowForEqualValuesAndEqualScales) {
  RecordingDisplay display;
  TColumnPropagation state(PropagationWindowKind::Columns, &display);
  ASSERT_TRUE(state.SetColumnValues(Table({{{3, 0}, {3, 0}, {3, 0}}}), 1.0f, false));
  EXPECT_FLOAT_EQ(display.view[0], 2.8425f);
  EXPECT_FLOAT_EQ(display.view[1], 3.15f);
  EXPECT_FLOAT_EQ(display.view[2], -0.05f);
  EXPECT_FLOAT_EQ(display.view[3], 0.05f);
  // The peak window stretches the view to equal scales on its plot.
  display.width = 400, display.height = 200;
  TColumnPropagation peaks(PropagationWindowKind::Peaks, &display);
  ASSERT_TRUE(peaks.SetColumnValues(Table({{{0, 0}, {1, 0}, {1, 1}}}), 1.0f, false));
  EXPECT_FLOAT_EQ(display.home[0], -0.5f);
  EXPECT_FLOAT_EQ(display.home[1], 1.5f);
  EXPECT_FLOAT_EQ((display.view[1] - display.view[0]) / 400, (display.view[3] - display.view[2]) / 200);
  EXPECT_FLOAT_EQ(display.view[1] - display.view[0], 4.0f);
}

TEST(ColumnPropagation, ASecondRunClearsTheAnalysisAndGivesTheSameValues) {
  TColumnPropagation state(PropagationWindowKind::Peaks, nullptr);
  state.SetWave(DotWave().get());
  state.SetPositions({{12, 17}, {20, 10}, {5, 25}});
  const PeakSeriesSettings settings{0.0f, 30.0f, 3.0f, 0, 300.0f, 0.2f};
  ASSERT_TRUE(state.PropagatePeaks(settings));
  const std::vector<float> first = state.mPeakValues;
  ASSERT_TRUE(state.FitCircles());
  state.mCommonPoint = {1.0, 0.0};
  ASSERT_TRUE(state.PropagatePeaks(settings));
  EXPECT_EQ(state.mPeakValues, first);
  EXPECT_TRUE(state.mCircles.empty());
  EXPECT_FALSE(state.mCommonPoint.isSet());
  EXPECT_EQ(state.mOriginalPeakValues, first);
}

TEST(ColumnPropagation, TheFocusSeriesVolumeIsTheWaveStepByStep) {
  RecordingDisplay display;
  TColumnPropagation state(PropagationWindowKind::Peaks, &display);
  state.SetWave(DotWave().get());
  ASSERT_TRUE(state.PropagateExitWave({-20.0f, 10.0f, 10.0f, 0, 300.0f, 0.2f}));
  ASSERT_TRUE(state.mFocusSeries);
  ASSERT_EQ(state.mFocusSeries->depth, 4);
  TImage stepped(*state.Wave());
  ShiftWaveFocus(&stepped, -20.0f, 300.0f, 0.2f, 0.2f);
  const TArray3D& v = *state.mFocusSeries->array;
  for (int s = 0; s < 4; ++s) {
    if (s > 0) ShiftWaveFocus(&stepped, 10.0f, 300.0f, 0.2f, 0.2f);
    double worst = 0.0;
    const float* plane = v.data + 2 * size_t(s) * 32 * 32;
    for (int i = 0; i < 32 * 32; ++i)
      worst = std::max(worst, double(std::abs(std::complex<float>(plane[2 * i], plane[2 * i + 1]) -
                                              std::complex<float>(stepped.GetArray()->data[2 * i],
                                                                  stepped.GetArray()->data[2 * i + 1]))));
    EXPECT_LT(worst, 1e-5) << "plane " << s;
  }
  EXPECT_FLOAT_EQ(state.mFocusSeries->samplingZ, 10.0f);
}

TEST(ColumnPropagation, RefusalsLeaveTheStateAlone) {
  CapturingMessageSink sink;
  TColumnPropagation state(PropagationWindowKind::Peaks, nullptr);
  state.SetWave(DotWave().get());
  EXPECT_FALSE(state.PropagatePeaks({0.0f, 10.0f, 1.0f, 0, 300.0f, 0.2f})) << "no peaks";
  state.SetPositions({{12, 17}});
  EXPECT_FALSE(state.PropagatePeaks({0.0f, 10.0f, 0.0f, 0, 300.0f, 0.2f})) << "a zero step";
  EXPECT_FALSE(state.Propagated());
  EXPECT_EQ(sink.messages().size(), 2);
  // One focus value: no separations.
  ASSERT_TRUE(state.PropagatePeaks({5.0f, 5.0f, 1.0f, 0, 300.0f, 0.2f}));
  EXPECT_EQ(state.NumFocusValues(), 1);
  EXPECT_FALSE(state.FindPropagatedPeakSeparations());
  EXPECT_EQ(sink.messages().size(), 3);
  EXPECT_FALSE(state.FindFocusOffsets()) << "no circles, no common point";
}

TEST(ColumnPropagation, CirclesAndTheCommonPointAgainstNumpyAndScipy) {
  const auto reference = Reference();
  // Exact values: the circles through (1, 0) and the point itself.
  TColumnPropagation exact(PropagationWindowKind::Columns, nullptr);
  LoadCircles(exact, "exact_values");
  ASSERT_TRUE(exact.FitCircles());
  const auto exactCircles = All(reference, "exact_circle");
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(exact.mCircles[i].centerX, exactCircles[i][1], 1e-5) << i;
    EXPECT_NEAR(exact.mCircles[i].centerY, exactCircles[i][2], 1e-5) << i;
    EXPECT_NEAR(exact.mCircles[i].radius, exactCircles[i][3], 1e-5) << i;
  }
  float x = 0.0f, y = 0.0f;
  ASSERT_TRUE(exact.EstimateCommonPoint(x, y));
  EXPECT_NEAR(x, 1.0, 1e-5);
  EXPECT_NEAR(y, 0.0, 1e-5);
  ASSERT_TRUE(exact.FindCommonPoint());
  EXPECT_LE(exact.mCommonPointPasses, 2) << "exact data end at once";
  EXPECT_NEAR(exact.mCommonPoint.x, 1.0, 1e-5);
  ASSERT_TRUE(exact.FitCircleToCenters());
  const auto centres = All(reference, "centre_circle")[0];
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(exact.mCenterCircle[k], centres[size_t(k)], 1e-4) << k;
  // Centred circles: every value moved by its centre, the centres at 0.
  const float firstRe = exact.Real(2, 1) - exact.mCircles[2].centerX;
  ASSERT_TRUE(exact.CenterCircles());
  EXPECT_FLOAT_EQ(exact.Real(2, 1), firstRe);
  EXPECT_EQ(exact.mCircles[2].centerX, 0.0f);
  EXPECT_NEAR(std::hypot(exact.Real(2, 5), exact.Imag(2, 5)), exactCircles[2][3], 1e-5);

  // Noisy values: numpy's algebraic circles, scipy's common point and refits.
  TColumnPropagation noisy(PropagationWindowKind::Columns, nullptr);
  LoadCircles(noisy, "noisy_values");
  ASSERT_TRUE(noisy.FitCircles());
  const auto noisyCircles = All(reference, "noisy_circle");
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(noisy.mCircles[i].centerX, noisyCircles[i][1], 1e-4) << i;
    EXPECT_NEAR(noisy.mCircles[i].centerY, noisyCircles[i][2], 1e-4) << i;
    EXPECT_NEAR(noisy.mCircles[i].radius, noisyCircles[i][3], 1e-4) << i;
  }
  ASSERT_TRUE(noisy.FindCommonPoint());
  const auto common = All(reference, "common")[0];
  EXPECT_NEAR(noisy.mCommonPoint.x, common[0], 1e-4);
  EXPECT_NEAR(noisy.mCommonPoint.y, common[1], 1e-4);
  EXPECT_LT(noisy.mCommonPointPasses, 50);
  noisy.mCommonPoint = {common[0], common[1]};
  // At the pass limit a circle keeps its last accepted centre, with the
  // radius to the common point.
  TColumnPropagation limited(PropagationWindowKind::Columns, nullptr);
  LoadCircles(limited, "noisy_values");
  ASSERT_TRUE(limited.FitCircles());
  limited.mCommonPoint = noisy.mCommonPoint;
  limited.mMaxIterations = 1;
  ASSERT_TRUE(limited.FitToCommonPoint());
  const FittedCircleRecord& one = limited.mCircles[0];
  EXPECT_NEAR(one.radius, std::hypot(one.centerX - common[0], one.centerY - common[1]), 1e-5);
  ASSERT_TRUE(noisy.FitToCommonPoint());
  const auto refits = All(reference, "refit");
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(noisy.mCircles[i].centerX, refits[i][1], 1e-4) << i;
    EXPECT_NEAR(noisy.mCircles[i].centerY, refits[i][2], 1e-4) << i;
    EXPECT_NEAR(noisy.mCircles[i].radius, refits[i][3], 1e-4) << i;
  }
}

TEST(ColumnPropagation, StopRequestsEndTheIterationsAndAreCleared) {
  RecordingDisplay display;
  TColumnPropagation state(PropagationWindowKind::Columns, &display);
  LoadCircles(state, "noisy_values");
  ASSERT_TRUE(state.FitCircles());
  // Tiny steps would take many passes; the stop button is pressed at once.
  state.mGamma = 1e-4f;
  display.onEvents = [] { gAbort = true; };
  ASSERT_TRUE(state.FindCommonPoint());
  EXPECT_FALSE(gAbort);
  EXPECT_LT(state.mCommonPointPasses, 1000);
  EXPECT_TRUE(state.mCommonPoint.isSet());
  // A stop pending when the refits start leaves every circle as it was.
  const std::vector<FittedCircleRecord> before = state.mCircles;
  display.onEvents = {};
  gAbort = true;
  ASSERT_TRUE(state.FitToCommonPoint());
  EXPECT_FALSE(gAbort);
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(state.mCircles[i].centerX, before[i].centerX) << i;
}

TEST(ColumnPropagation, UndefinedEstimatesGiveAMessageAndNoCommonPoint) {
  CapturingMessageSink sink;
  // Two circles of radius 1 about (0, 0) and (0, 1) meet at (±0.866, 0.5);
  // the first values, near (+0.866, 0.5), leave the other intersection.
  TColumnPropagation pair(PropagationWindowKind::Columns, nullptr);
  ASSERT_TRUE(pair.SetColumnValues(Table({{{1, 0}, {0, 1}, {-1, 0}}, {{1, 1}, {0, 2}, {-1, 1}}}), 1.0f, false));
  pair.mCircles = {{0, 0, 0, 0, 1}, {0, 0, 0, 1, 1}};
  float x = 0.0f, y = 0.0f;
  ASSERT_TRUE(pair.EstimateCommonPoint2(x, y));
  EXPECT_EQ(pair.mNumIntersections, 1);
  EXPECT_NEAR(x, -0.8660254, 1e-5);
  EXPECT_NEAR(y, 0.5, 1e-5);
  // Apart: no intersection; on one line: no radical centre.
  pair.mCircles = {{0, 0, 0, 0, 1}, {0, 0, 5, 3, 1}};
  EXPECT_FALSE(pair.EstimateCommonPoint2(x, y));
  pair.mCircles = {{0, 0, 0, 0, 1}, {0, 0, 1, 1, 1}};
  TColumnPropagation line(PropagationWindowKind::Columns, nullptr);
  ASSERT_TRUE(line.SetColumnValues(Table({{{1, 0}, {0, 1}, {-1, 0}}, {{1, 1}, {0, 2}, {-1, 1}},
                                          {{3, 3}, {2, 4}, {1, 3}}}),
                                   1.0f, false));
  line.mCircles = {{0, 0, 0, 0, 1}, {0, 0, 1, 1, 1}, {0, 0, 2, 2, 1}};
  EXPECT_FALSE(line.EstimateCommonPoint(x, y));
  EXPECT_FALSE(line.FindCommonPoint());
  EXPECT_FALSE(line.mCommonPoint.isSet()) << "(-1, -1), not a number";
  EXPECT_EQ(sink.messages().size(), 3);
  // A clicked estimate that was never set.
  line.mUseSpecifiedEstimate = true;
  EXPECT_FALSE(line.FindCommonPoint());
  EXPECT_EQ(sink.messages().last(), "Estimated Common Point Has Not Been Set");
}

TEST(ColumnPropagation, SeparationsTheirStretchesAndTheOppositePoints) {
  CapturingMessageSink sink;
  RecordingDisplay display;
  // Values along the real axis 0, 1, 4, 6, 8, 13: separations 1, 3, 2, 2, 5;
  // the second column's 2, 2 take the first pair.
  TColumnPropagation state(PropagationWindowKind::Columns, &display);
  ASSERT_TRUE(state.SetColumnValues(Table({{{0, 0}, {1, 0}, {4, 0}, {6, 0}, {8, 0}, {13, 0}},
                                           {{0, 0}, {0, 2}, {0, 4}, {0, 5}, {0, 5.5f}, {0, 5.75f}}}),
                                    10.0f, false));
  ASSERT_TRUE(state.FindPropagatedPeakSeparations());
  EXPECT_EQ(display.graphTitle, "Propagated Peak Separations vs focus");
  EXPECT_EQ(state.mMaxSeparationIndices, (std::vector<int>{4, 0}));
  EXPECT_FLOAT_EQ(state.mFocusOffsets[0], 50.0f) << "the focus of the value after the largest separation";
  EXPECT_TRUE(sink.log().contains("Maximum Separation for peak 1 occurs at focus distance 50.00\n"));
  ASSERT_TRUE(state.FitPeakSeparationsToCosines());
  // Foci 2 to 5 for the first column (a collinear stretch, refused by the
  // circle fit); the second column's separations fall all the way, so its
  // stretch runs from the first pair to the last value.
  EXPECT_EQ(state.mSeparationFitPoints[0], (std::vector<float>{4, 0, 6, 0, 8, 0, 13, 0}));
  EXPECT_EQ(state.mSeparationFitPoints[1].size(), 12u);
  // The common point opposite the values after the largest separations.
  state.mCircles = {{0, 0, 10, 0, 3}, {0, 0, 0, 3, 1}};
  ASSERT_TRUE(state.FitCommonPointToCosineFittedPeaks());
  EXPECT_DOUBLE_EQ(state.mCommonPoint.x, 0.5 * ((20 - 13) + (0 - 0)));
  EXPECT_DOUBLE_EQ(state.mCommonPoint.y, 0.5 * ((0 - 0) + (6 - 2)));

  // The peak window counts the foci from its start.
  TColumnPropagation peaks(PropagationWindowKind::Peaks, nullptr);
  peaks.SetWave(DotWave().get());
  peaks.SetPositions({{12, 17}});
  ASSERT_TRUE(peaks.PropagatePeaks({-50.0f, 0.0f, 10.0f, 0, 300.0f, 0.2f}));
  EXPECT_DOUBLE_EQ(peaks.FocusOfValue(4), -20.0) << "the value after the pair 2, 3";
}

TEST(ColumnPropagation, FocusOffsetsFromTheInverseAnglesAgainstNumpy) {
  CapturingMessageSink sink;
  const auto reference = Reference();
  const auto values = All(reference, "offset_values")[0];
  std::vector<std::complex<float>> row;
  for (size_t k = 0; k + 1 < values.size(); k += 2) row.emplace_back(float(values[k]), float(values[k + 1]));
  TColumnPropagation state(PropagationWindowKind::Columns, nullptr);
  ASSERT_TRUE(state.SetColumnValues(Table({row, row}), 1.0f, false));
  state.mCircles = {{0, 0, 0, 0, 1}, {0, 0, 0, 0, 1}};
  state.mCommonPoint = {1.0, 0.0};
  state.mLogProgress = true;
  ASSERT_TRUE(state.FindFocusOffsets());
  const double expected = All(reference, "offset")[0][0];
  EXPECT_NEAR(state.mFocusOffsets[0], expected, 1e-5);
  EXPECT_DOUBLE_EQ(state.mOppositePoints[0].x, -1.0);
  EXPECT_TRUE(sink.log().contains(QString::asprintf("Focus Shift for Peak # 2 at (1,0)  :  %.2f  \n", expected)));
  // Values at the common point's own direction (angle 0) have no inverse
  // and are left out: with one value left the offset is undefined.
  std::vector<std::complex<float>> flat(row.size(), {1.0f, 0.0f});
  flat[3] = row[3];
  ASSERT_TRUE(state.SetColumnValues(Table({flat}), 1.0f, false));
  state.mCircles = {{0, 0, 0, 0, 1}};
  state.mCommonPoint = {1.0, 0.0};
  ASSERT_TRUE(state.FindFocusOffsets());
  EXPECT_TRUE(std::isnan(state.mFocusOffsets[0]));
  EXPECT_TRUE(sink.log().contains("Focus Shift for Peak # 1 at (0,0)  :  undefined  \n"));
}

TEST(ColumnPropagation, NothingRunsInsideARunningOperation) {
  RecordingDisplay display;
  TColumnPropagation state(PropagationWindowKind::Columns, &display);
  state.SetWave(DotWave().get());
  state.SetPositions({{12, 17}, {20, 10}, {5, 25}, {26, 6}});
  const ColumnSeriesSettings settings{6, 4.0f, 300.0f, 0.2f, true};
  // A second command arriving through the event processing of a
  // propagation, and of the common point's iteration, is refused.
  int refused = 0;
  display.onEvents = [&] {
    refused += !state.PropagateColumns(settings);
    refused += !state.FitCircles();
    refused += !state.FindCommonPoint();
  };
  ASSERT_TRUE(state.PropagateColumns(settings));
  EXPECT_GT(refused, 0);
  const std::vector<float> values = state.mPeakValues;
  display.onEvents = {};
  ASSERT_TRUE(state.PropagateColumns(settings));
  EXPECT_EQ(state.mPeakValues, values);
  ASSERT_TRUE(state.FitCircles());
  refused = 0;
  state.mGamma = 0.1f;
  display.onEvents = [&] { refused += !state.PropagateColumns(settings); };
  state.FindCommonPoint();
  EXPECT_EQ(state.mCircles.size(), 4u) << "the circles in use were not freed";
  EXPECT_FALSE(state.Running());
}

} // namespace column_propagation_test
