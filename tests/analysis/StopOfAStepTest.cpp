// A work that a script runs as a step leaves a stop made for the script to
// the script: it neither takes back a stop made before it began nor one it
// saw and ended on.

#include <gtest/gtest.h>

#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "analysis/TIERecord.h"
#include "analysis/reconstruction/AberrationSolver.h"
#include "analysis/reconstruction/NonLinearImage.h"
#include "analysis/reconstruction/SchiskeFilter.h"
#include "analysis/reconstruction/TransportOfIntensity.h"
#include "core/numeric/Abort.h"
#include "core/numeric/Rectangles.h"
#include "core/numeric/TArray.h"
#include "core/progress/RunningCalculations.h"
#include "image/TImage.h"
#include "image/microscope/TMicroscope.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

struct Step {
  const char* name;
  std::function<void()> run;
};

// A focal series that holds no image: the reconstructions end at once.
TIERecord EmptySeries() {
  TIERecord record;
  record.lastIndex = record.firstIndex - 1;
  return record;
}

// A flat image with no peak list: the aberration solver refuses at once.
std::unique_ptr<TImage> Flat() {
  const std::vector<float> values(16 * 16, 1.0f);
  return std::make_unique<TImage>(16, 16, values.data(), 90.0f, FloatData);
}

}  // namespace

TEST(StopOfAStep, AScriptsStopOutlivesTheStepsThatStartAndEnd) {
  const Step steps[] = {
      {"Schiske filter", [] {
         TIERecord record = EmptySeries();
         ApplyShiskeFilters(&record);
       }},
      {"low-resolution exit wave", [] {
         TIERecord record = EmptySeries();
         TIEReconstructLowResolutionExitWave(&record);
       }},
      {"transport of intensity", [] {
         TIERecord record = EmptySeries();
         TIEReconstructExitWaveFunction(&record);
       }},
      {"non-linear image", [] {
         TArray spectrum(16, 16, ComplexArraySpace);
         spectrum = 1.0f;
         TMicroscope microscope;
         microscope.voltage = 300.0f;
         microscope.Update();
         TArray image(16, 16, RealArraySpace);
         EXPECT_FALSE(CalculateNonLinearImage(&spectrum, &microscope, 0.3f, &image));
       }},
      {"aberration distance matrix", [] {
         TAberrationSolver solver(Flat().get(), nullptr, TRect{});
         EXPECT_FALSE(solver.generateDistanceMatrix({}));
       }},
      {"aberration equations", [] {
         TAberrationSolver solver(Flat().get(), nullptr, TRect{});
         EXPECT_FALSE(solver.solveAXequalB());
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    CapturingMessageSink sink;
    {
      const WorkScope script(QStringLiteral("the script \"a\""));
      gAbort = true;
      step.run();
      EXPECT_TRUE(gAbort) << "the step took back the script's stop";
    }
    gAbort = false;
  }
}
