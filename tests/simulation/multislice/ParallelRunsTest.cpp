// Independent runs mapped over a pool give the same waves whatever the
// number of threads, and a stop skips the runs not yet started.
#include "simulation/multislice/ParallelRuns.h"

#include <gtest/gtest.h>

#include <QThreadPool>
#include <atomic>
#include <vector>

#include "core/numeric/Abort.h"
#include "core/numeric/FFTWPlanContext.h"
#include "simulation/microscope/ElectronWavelength.h"
#include "simulation/multislice/MultisliceRun.h"
#include "simulation/multislice/PhaseGrating.h"
#include "simulation/multislice/Propagator.h"

namespace {

constexpr int kN = 64;
constexpr int kRuns = 9;

// A tilt series: run i tilts by (0.3·i, -0.2·i) through two shared gratings.
std::vector<std::vector<float>> tiltSeries(QThreadPool* pool, bool* ok) {
  FFTWFloatPlanPair plans(kN, kN);
  std::vector<TArray> cell;
  for (int s = 0; s < 2; ++s) {
    TArray slice(kN, kN, ComplexArraySpace);
    for (int e = 0; e < kN * kN; ++e) slice.data[2 * e] = float(5.0 * std::sin(0.37 * e + s) + 3.0 * s);
    ApplyPhaseGrating(slice, InteractionConstant(300.0), 1.5, nullptr);
    cell.push_back(std::move(slice));
  }
  const std::vector<const TArray*> gratings{&cell[0], &cell[1]};
  std::vector<std::vector<float>> waves(kRuns);
  *ok = RunIndependentMultislices(kRuns, plans, kN, kN, [&](int i, MultisliceRun& run) {
    PropagatorSettings settings;
    settings.grid = {kN, kN, 1.0 / 15.0, 1.0 / 15.0, 0.0};
    settings.wavelength = ElectronWavelength(300.0);
    settings.sliceThickness = 1.5;
    settings.gMax = 2.0;
    settings.tiltX = 0.3 * i;
    settings.tiltY = -0.2 * i;
    FillPropagator(run.Propagator(), settings, true);
    run.SetPlaneWave();
    if (!run.Run(gratings, 20)) return false;
    waves[i].assign(run.Wave().data, run.Wave().data + 2 * kN * kN);
    return true;
  }, pool);
  return waves;
}

TEST(ParallelRuns, WavesDoNotDependOnTheThreadCount) {
  gAbort = false;
  QThreadPool one, four;
  one.setMaxThreadCount(1);
  four.setMaxThreadCount(4);
  bool ok1 = false, ok4 = false;
  const auto serial = tiltSeries(&one, &ok1);
  const auto parallel = tiltSeries(&four, &ok4);
  ASSERT_TRUE(ok1);
  ASSERT_TRUE(ok4);
  for (int i = 0; i < kRuns; ++i) {
    ASSERT_EQ(serial[i].size(), size_t(2 * kN * kN));
    EXPECT_EQ(serial[i], parallel[i]) << "run " << i;
  }
  EXPECT_NE(serial[0], serial[1]);  // the tilts differ
}

TEST(ParallelRuns, AStopSkipsTheRunsNotStartedAndAFailedRunFailsTheMap) {
  gAbort = false;
  FFTWFloatPlanPair plans(16, 16);
  QThreadPool one;
  one.setMaxThreadCount(1);
  std::atomic<int> started{0};
  EXPECT_FALSE(RunIndependentMultislices(6, plans, 16, 16, [&](int, MultisliceRun&) {
    if (++started == 2) gAbort = true;
    return true;
  }, &one));
  EXPECT_EQ(started.load(), 2);
  gAbort = false;
  EXPECT_FALSE(RunIndependentMultislices(3, plans, 16, 16, [](int i, MultisliceRun&) { return i != 1; }, &one));
  EXPECT_TRUE(RunIndependentMultislices(3, plans, 16, 16, [](int, MultisliceRun&) { return true; }));
}

} // namespace
