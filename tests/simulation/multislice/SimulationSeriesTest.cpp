// The output series of a simulation: focus series and their signs, the
// per-slice output test, status bits cleared by the series setters, and the
// montage table.

#include <gtest/gtest.h>

#include "image/TDisplaySettings.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/TSimulation.h"
#include "tests/support/CapturingMessageSink.h"

TEST(SimulationSeries, FocusStepRunsTowardsTheEnd) {
  const struct {
    float start, end, step;
    float expectedStep;
    int count;
  } cases[] = {
      {100, -100, 20, -20, 11},  // positive step towards a lower end
      {-100, 100, -20, 20, 11},  // negative step towards a higher end
      {-600, -600, 0, 0, 1},
      {-600, -600, 10, 10, 1},   // start = end: one value whatever the step
      {0, 100, 30, 30, 4},       // 0, 30, 60, 90
  };
  for (const auto& c : cases) {
    TMicroscope microscope;
    microscope.focus = c.start;
    microscope.focusEnd = c.end;
    microscope.focusStep = c.step;
    TSimulation simulation;
    simulation.fMicroscope = &microscope;
    simulation.SetFocus();
    EXPECT_EQ(simulation.fFocusStep, c.expectedStep) << c.start << " " << c.end << " " << c.step;
    EXPECT_EQ(simulation.fNumFocus, c.count) << c.start << " " << c.end << " " << c.step;
    simulation.fMicroscope = nullptr;
  }
}

TEST(SimulationSeries, ChangeFocusClearsImagesAndWritesTheMicroscope) {
  TMicroscope microscope;
  TSimulation simulation;
  simulation.fMicroscope = &microscope;
  simulation.fStatus = kStatusNothing | kStatusPotentials | kStatusExitWaves | kStatusImages | kStatusImagePlaneWaves;
  TVector focus{100, -100, 20, 0};
  simulation.ChangeFocus(focus);
  EXPECT_EQ(simulation.fStatus, kStatusNothing | kStatusPotentials | kStatusExitWaves);
  EXPECT_EQ(simulation.fNumFocus, 11);
  EXPECT_EQ(microscope.focus, 100.0f);
  EXPECT_EQ(microscope.focusEnd, -100.0f);
  EXPECT_EQ(microscope.focusStep, -20.0f);
  EXPECT_FLOAT_EQ(simulation.GetImageFocus(12), 80.0f); // image 12: thickness 1, focus 1
  simulation.fMicroscope = nullptr;
}

TEST(SimulationSeries, ChangeThicknessClearsExitWavesAndWhatDependsOnThem) {
  TSimulation simulation;
  simulation.fSliceThickness = 2.0f;
  simulation.fStatus = kStatusNothing | kStatusPotentials | kStatusExitWaves | kStatusImages | kStatusImagePlaneWaves;
  TVector thickness{10, 50, 10, 0};
  simulation.ChangeThickness(thickness);
  EXPECT_EQ(simulation.fStatus, kStatusNothing | kStatusPotentials);
  EXPECT_EQ(simulation.fNumThickness, 5);
  EXPECT_EQ(simulation.fTotalSlices, 25);
  TVector backwards{50, 10, 10, 0}; // the step points away: no thickness
  simulation.ChangeThickness(backwards);
  EXPECT_EQ(simulation.fNumThickness, 0);
}

TEST(SimulationSeries, OutputThicknessesAreFoundOncePerSeriesValue) {
  struct Case {
    float start, end, step;
    std::vector<float> reached;  // thickness after each slice given in turn
    std::vector<bool> expected;
  };
  const Case cases[] = {
      // Slices of 2 Å, outputs at 4, 8, 12 Å.
      {4, 12, 4, {2, 4, 6, 8, 10, 12, 14}, {false, true, false, true, false, true, false}},
      // Zero step: only the end thickness, within half a slice.
      {4, 12, 0, {4, 10, 11.5f, 12, 12.9f, 13.1f}, {false, false, true, true, true, false}},
      // The same series value twice in a row is output once.
      {4, 12, 4, {4, 4.5f, 8}, {true, false, true}},
      // A step pointing away from the end, or an end below the start.
      {4, 12, -4, {4, 8, 12}, {false, false, false}},
      {12, 4, 4, {4, 8, 12}, {false, false, false}},
  };
  for (const Case& c : cases) {
    TSimulation simulation;
    simulation.fSliceThickness = 2.0f;
    simulation.fThicknessStart = c.start;
    simulation.fThicknessEnd = c.end;
    simulation.fThicknessStep = c.step;
    for (size_t i = 0; i < c.reached.size(); ++i)
      EXPECT_EQ(simulation.OutputThisThickness(c.reached[i]), c.expected[i])
          << c.start << ".." << c.end << " by " << c.step << " at " << c.reached[i];
  }
}

TEST(SimulationSeries, MontageTableNumbersImagesByThicknessAndFocus) {
  TSimulation simulation;
  simulation.fDisplaySettings = new TDisplaySettings;
  simulation.fNumThickness = 3;
  simulation.fNumFocus = 4;
  simulation.fDisplaySettings->montageLayout = 0; // a row per thickness
  ASSERT_TRUE(simulation.SetMontageSequence());
  EXPECT_EQ(simulation.MontageImage(0, 0), 1);
  EXPECT_EQ(simulation.MontageImage(0, 3), 4);
  EXPECT_EQ(simulation.MontageImage(2, 1), 10);
  simulation.fDisplaySettings->montageLayout = 1; // a row per focus
  ASSERT_TRUE(simulation.SetMontageSequence());
  EXPECT_EQ(simulation.MontageImage(1, 2), 10); // thickness 2, focus 1
  EXPECT_EQ(simulation.MontageImage(3, 0), 4);

  CapturingMessageSink sink;
  simulation.fNumFocus = 201; // 201 rows of 3 in order 1: beyond the table
  EXPECT_FALSE(simulation.SetMontageSequence());
  simulation.fDisplaySettings->montageLayout = 0;
  simulation.fNumFocus = 200;
  simulation.fNumThickness = 100;
  EXPECT_TRUE(simulation.SetMontageSequence()); // exactly the table
  EXPECT_EQ(simulation.MontageImage(99, 199), 20000);
  EXPECT_EQ(sink.messages().size(), 1);
}
