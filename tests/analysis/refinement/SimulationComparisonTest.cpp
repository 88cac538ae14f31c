// The walks over a simulation's series: a small simulation of 3 foci × 2
// thicknesses (and its 2 exit waves) calculated by the engine, one of its
// own images as experimental image, the cell layout, the status counts, a
// stop after the first image and the complex exit-wave comparison.

#include "analysis/refinement/SimulationComparison.h"
#include "tests/analysis/refinement/SeriesSimulation.h"

#include "analysis/refinement/TMicroscopeRefinement.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Abort.h"
#include "core/numeric/TArray.h"
#include "core/progress/RunningCalculations.h"
#include "crystal/TCrystal.h"
#include "image/TImage.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace simulation_comparison_test {

using comparison_test_support::SeriesSimulation;
using comparison_test_support::Settings;

float Cell(const TImage& result, int column, int row) { return result.GetArray()->data[row * result.Width() + column]; }

// The cell of the best value: the largest correlation or the smallest misfit.
std::pair<int, int> Best(const TImage& result, bool largest) {
  std::pair<int, int> best{0, 0};
  for (int r = 0; r < result.Height(); ++r)
    for (int c = 0; c < result.Width(); ++c) {
      const float v = Cell(result, c, r), b = Cell(result, best.first, best.second);
      if (largest ? v > b : v < b) best = {c, r};
    }
  return best;
}

TEST(SimulationComparison, OwnImageIsFoundInItsCellOfTheSeries) {
  SeriesSimulation sim;
  for (int k : {1, 4}) {
    const int f = k % 3, t = k / 3;
    SCOPED_TRACE(k);
    {
      const Settings settings(XcfRealSpace);
      const auto e = sim.experiment(sim.s.ImageLoadImage(k, kRealSpace));
      CapturingMessageSink sink;
      const std::unique_ptr<TImage> result(CompareImageWithSavedImages(sim.s, e.get(), nullptr));
      ASSERT_NE(result, nullptr);
      EXPECT_EQ(result->Width(), 3);
      EXPECT_EQ(result->Height(), 2);
      EXPECT_NEAR(Cell(*result, f, t), 1.0, 1e-4);
      EXPECT_EQ(Best(*result, true), std::make_pair(f, t));
      for (int n = 1; n <= 6; ++n)
        EXPECT_TRUE(sink.log().contains(QString("Comparing image #%1(of 6)").arg(n))) << n;
      EXPECT_TRUE(sink.log().contains("IDLE"));
    }
    {
      const Settings settings(ChiSquare);
      const auto e = sim.experiment(sim.s.ImageLoadImage(k, kRealSpace));
      const std::unique_ptr<TImage> result(CompareImageWithSavedImages(sim.s, e.get(), nullptr));
      ASSERT_NE(result, nullptr);
      EXPECT_NEAR(Cell(*result, f, t), 0.0, 1e-5);
      EXPECT_EQ(Best(*result, false), std::make_pair(f, t));
    }
  }
  const Settings shift(XcfReciprocalSpace, false, true);
  const auto e = sim.experiment(sim.s.ImageLoadImage(2, kRealSpace));
  const std::unique_ptr<TImage> result(CompareImageWithSavedImages(sim.s, e.get(), nullptr));
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->Width(), 9);
  EXPECT_NEAR(Cell(*result, 6, 0), 1.0, 1e-5);
  EXPECT_EQ(Cell(*result, 7, 0), 0.0f);
  EXPECT_EQ(Cell(*result, 8, 0), 0.0f);
}

// Stops the walk when the first image has been counted.
class StopAfterFirstImage final : public MessageSink {
public:
  StopAfterFirstImage() : mPrevious(SetMessageSink(this)) {}
  ~StopAfterFirstImage() override { SetMessageSink(mPrevious); }
  void putMessage(const QString&) override {}
  void report(const QString& text) override {
    log += text;
    if (text.contains("#1(")) gAbort = true;
  }
  QString log;

private:
  MessageSink* mPrevious;
};

// The walk takes its stop back when it is the one work; a stop of the
// script whose step it is stays for the script.
TEST(SimulationComparison, AStopAfterTheFirstImageKeepsZerosElsewhere) {
  SeriesSimulation sim;
  const Settings settings(XcfRealSpace);
  const auto e = sim.experiment(sim.s.ImageLoadImage(0, kRealSpace));
  for (const bool inScript : {false, true}) {
    SCOPED_TRACE(inScript ? "in a script" : "alone");
    std::optional<WorkScope> script;
    if (inScript) script.emplace(QStringLiteral("the script \"a\""));
    StopAfterFirstImage stop;
    const std::unique_ptr<TImage> result(CompareImageWithSavedImages(sim.s, e.get(), nullptr));
    ASSERT_NE(result, nullptr);
    EXPECT_NEAR(Cell(*result, 0, 0), 1.0, 1e-4);
    for (int k = 1; k < 6; ++k) EXPECT_EQ(Cell(*result, k % 3, k / 3), 0.0f) << k;
    EXPECT_TRUE(stop.log.contains("Cancelled !"));
    EXPECT_EQ(gAbort.load(), inScript);
    gAbort = false;
  }
}

// The current simulation goes (its window closed) while the walk lets the
// GUI run: the walk stops without a result, which no table could label.
class CloseAfterFirstImage final : public MessageSink {
public:
  CloseAfterFirstImage() : mPrevious(SetMessageSink(this)) {}
  ~CloseAfterFirstImage() override { SetMessageSink(mPrevious); }
  void putMessage(const QString& text) override { messages << text; }
  void report(const QString& text) override {
    if (text.contains("#1(")) gCurrentSimulation = nullptr;
  }
  QStringList messages;

private:
  MessageSink* mPrevious;
};

TEST(SimulationComparison, AWalkWhoseSimulationGoesStopsWithoutAResult) {
  SeriesSimulation sim;
  const Settings settings(XcfRealSpace);
  const auto e = sim.experiment(sim.s.ImageLoadImage(0, kRealSpace));
  TSimulation* const previous = gCurrentSimulation;
  gCurrentSimulation = &sim.s;
  {
    CloseAfterFirstImage close;
    EXPECT_EQ(CompareImageWithSavedImages(sim.s, e.get(), nullptr), nullptr);
    EXPECT_EQ(close.messages, QStringList{"The current simulation changed during the comparison, which stops"});
  }
  gCurrentSimulation = previous;
}

TEST(SimulationComparison, TheExitWaveWalkFindsTheThickness) {
  SeriesSimulation sim;
  struct Target {
    ExitWaveMode mode;
    DisplayObjectType kind;
    ComparisonMethod method;
  };
  const std::vector<Target> targets = {{ExitWaveMode::Amplitude, kExitWaveAmplitude, XcfRealSpace},
                                       {ExitWaveMode::Phase, kExitWavePhase, ChiSquare},
                                       {ExitWaveMode::ComplexExitWave, kExitWaveComplex, XcfRealSpace},
                                       {ExitWaveMode::ComplexExitWave, kExitWaveComplex, ChiSquare}};
  for (const Target& target : targets) {
    SCOPED_TRACE(int(target.mode) * 10 + int(target.method));
    const Settings settings(target.method);
    const auto e = sim.experiment(sim.s.ImageLoadExitWaveFunction(1, target.kind, kRealSpace));
    const std::unique_ptr<TImage> result(CompareExitWaveWithCalculation(sim.s, e.get(), nullptr, target.mode));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->Width(), 1);
    EXPECT_EQ(result->Height(), 2);
    const bool correlation = target.method == XcfRealSpace;
    EXPECT_NEAR(Cell(*result, 0, 1), correlation ? 1.0 : 0.0, 1e-4);
    EXPECT_EQ(Best(*result, correlation), std::make_pair(0, 1));
  }
}

TEST(SimulationComparison, RefusalsSayWhy) {
  SeriesSimulation sim;
  struct Case {
    ComparisonMethod method;
    bool complexTarget;
    const char* message;
  };
  const std::vector<Case> cases = {
      {XcfRealSpace, false, "For your Image Comparison Setting, the Exit Wave must be Complex"},
      {RMS, true, "The RMS difference has no form for complex exit waves"},
      {FMAD, true, "The FMAD has no form for complex exit waves"},
      {XcfReciprocalSpace, true, "The Fourier-space cross-correlation has no form for complex exit waves"},
  };
  for (const Case& c : cases) {
    const Settings settings(c.method);
    const auto e = sim.experiment(
        sim.s.ImageLoadExitWaveFunction(0, c.complexTarget ? kExitWaveComplex : kExitWaveAmplitude, kRealSpace));
    CapturingMessageSink sink;
    EXPECT_EQ(CompareExitWaveWithCalculation(sim.s, e.get(), nullptr, ExitWaveMode::ComplexExitWave), nullptr);
    EXPECT_EQ(sink.messages(), QStringList{c.message});
  }
  CapturingMessageSink sink;
  EXPECT_EQ(CompareImageWithSavedImages(sim.s, nullptr, nullptr), nullptr);
  EXPECT_EQ(sink.messages(), QStringList{"You haven't loaded an experimental image"});
}

}  // namespace simulation_comparison_test
