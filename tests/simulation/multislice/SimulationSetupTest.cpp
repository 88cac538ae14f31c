// Setting a simulation up from a specimen: the thickness series moved to
// whole slices, copies that own their specimen and microscope, the stored-beam
// tables, the lattice setters and the crystal tilt.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/numeric/TArray.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

struct SpecimenFixture {
  std::unique_ptr<TCrystal> crystal;
  std::unique_ptr<TSpecimen> specimen;

  SpecimenFixture(double a, double b, double c, double gamma, int group) {
    EnsureCrystalResources();
    crystal.reset(MakeCrystal(a, b, c, 90, 90, gamma, group, false, {{"Si", 0.1, 0.2, 0.3}}));
    specimen = std::make_unique<TSpecimen>(crystal.get());
    TVector zone{0, 0, 1, 0};
    specimen->CreateSpecimenUnitCell(zone);
  }
};

} // namespace

TEST(SimulationSetup, ThicknessesMoveToWholeSlicesOnceUntilTheFlagIsCleared) {
  SpecimenFixture f(4, 4, 8, 90, 1);
  f.specimen->mNumSlices = 4;
  f.specimen->mUse3DPotential = true;
  TSimulation simulation(f.specimen.get());
  simulation.fUse3DPotential = true;
  simulation.fNumSlices = simulation.fSlicesPerCell = 4;
  gHaveWarnedAboutIncompleteCell = false;

  CapturingMessageSink sink;
  TVector series{5, 19, 3, 0};
  simulation.SetThickness(series, -1);
  // Slices of 2 Å: start 6 (3 slices), step 4 (2), end 20 (10), then the
  // end on the step grid: 6 + round(3.5) × 4 = 22.
  EXPECT_EQ(simulation.fThicknessStart, 6.0f);
  EXPECT_EQ(simulation.fThicknessStep, 4.0f);
  EXPECT_EQ(simulation.fThicknessEnd, 22.0f);
  EXPECT_EQ(simulation.fNumThickness, 5);
  EXPECT_EQ(simulation.fSliceThickness, 2.0f);
  EXPECT_EQ(simulation.fTotalSlices, 11);
  EXPECT_EQ(sink.messages(), QStringList({"One of the output thicknesses fall on an incomplete unit cell"}));
  EXPECT_EQ(f.specimen->mThickness, (TVector{6, 22, 4, 0}));

  simulation.SetThickness(series, -1); // the flag is set: taken as given
  EXPECT_EQ(simulation.fThicknessStart, 5.0f);
  EXPECT_EQ(simulation.fThicknessEnd, 19.0f);
  EXPECT_EQ(simulation.fThicknessStep, 3.0f);
  EXPECT_EQ(simulation.fNumThickness, 5);
  EXPECT_EQ(sink.messages().size(), 1);

  // A start below half a slice becomes one slice; an end equal to the start
  // leaves no step.
  gHaveWarnedAboutIncompleteCell = false;
  TVector thin{0.5, 0.7, 0.1, 0};
  simulation.SetThickness(thin, -1);
  EXPECT_EQ(simulation.fThicknessStart, 2.0f);
  EXPECT_EQ(simulation.fThicknessEnd, 2.0f);
  EXPECT_EQ(simulation.fThicknessStep, 0.0f);
  EXPECT_EQ(simulation.fNumThickness, 1);
  gHaveWarnedAboutIncompleteCell = false;
}

// Si [110] (repeat 5.4307·√2 Å) in 3 slices per cell, with the series the
// specimen dialog makes of 20 to 100 Å by 20 Å: whole cells, 23.04 to
// 92.16 Å by 23.04 Å. In float the end lies a rounding error short of three
// steps; the images must still count all four thicknesses the multislice
// writes exit waves for.
TEST(SimulationSetup, ThicknessCountTakesAnEndOnTheStepGridDespiteRounding) {
  SpecimenFixture f(4, 4, 8, 90, 1);
  f.specimen->mNumSlices = 3;
  f.specimen->mUse3DPotential = true;
  TSimulation simulation(f.specimen.get());
  simulation.fUse3DPotential = true;
  simulation.fNumSlices = simulation.fSlicesPerCell = 3;
  const float repeat = float(5.4307 * std::sqrt(2.0));
  gHaveWarnedAboutIncompleteCell = false;
  CapturingMessageSink sink;
  TVector series{3 * repeat, 12 * repeat, 3 * repeat, 0};
  simulation.SetThickness(series, repeat);
  simulation.fSliceThickness = repeat / 3.0f;
  simulation.SetNumSlices();
  EXPECT_NEAR(simulation.fThicknessEnd, 92.162f, 1e-3f);
  EXPECT_EQ(simulation.fTotalSlices, 36);
  int outputs = 0;
  for (int slice = 1; slice <= simulation.fTotalSlices; ++slice)
    if (simulation.OutputThisThickness(float(slice) * simulation.fSliceThickness)) ++outputs;
  EXPECT_EQ(outputs, 4);
  EXPECT_EQ(simulation.fNumThickness, 4);

  // A series whose end is off the grid still counts only whole steps.
  TVector ragged{10, 45, 10, 0};
  simulation.ChangeThickness(ragged);
  EXPECT_EQ(simulation.fNumThickness, 4);
  gHaveWarnedAboutIncompleteCell = false;
}

TEST(SimulationSetup, CopyOwnsItsSpecimenAndMicroscope) {
  SpecimenFixture f(4, 5, 6, 90, 1);
  f.specimen->mCrystalTilt = TVector{0.5, 0.25, 0, 0};
  f.specimen->mThickness = TVector{10, 30, 10, 0};
  TMicroscope microscope;
  microscope.focus = -100;
  microscope.focusEnd = 100;
  microscope.focusStep = -50;
  TSimulation original(f.specimen.get());
  original.fMicroscope = &microscope;
  original.SetFilePath("/data/run/si.at");

  std::unique_ptr<TSimulation> copy(original.Copy());
  ASSERT_NE(copy->fSpecimen, f.specimen.get());
  ASSERT_NE(copy->fMicroscope, &microscope);
  EXPECT_EQ(copy->fSpecimen->mSimulation, copy.get());
  EXPECT_EQ(copy->fName, "si");
  EXPECT_STREQ(copy->fFilePathC, "/data/run/si.at");
  EXPECT_EQ(copy->fNumThickness, 3);
  EXPECT_EQ(copy->fFocusStep, 50.0f);
  EXPECT_EQ(copy->fNumFocus, 5);
  // The tilt follows from the Laue-circle centre: |g| = sqrt((0.5/4)² + (0.25/5)²).
  const double g = std::hypot(0.5 / 4, 0.25 / 5);
  EXPECT_NEAR(copy->fCrystalTilt.z, std::asin(microscope.wavelength * g), 1e-6);
  EXPECT_NEAR(copy->fCrystalTilt.t, std::atan2(0.25 / 5, 0.5 / 4) * 180 / Pi, 1e-4);
  EXPECT_EQ(copy->fSpecimen->mCrystalTilt.z, copy->fCrystalTilt.z);
  original.fMicroscope = nullptr;
  // The copy frees its own specimen and microscope (checked under ASan).
}

TEST(SimulationSetup, StoredBeamTablesFollowTheSpecimen) {
  SpecimenFixture f(4, 4, 4, 90, 1);
  f.specimen->mThickness = TVector{4, 8, 4, 0};
  f.specimen->mStoreAmplitudes = true;
  f.specimen->mNumStoredBeams = 2;
  f.specimen->mStoredBeamH = new int16_t[2]{0, 1};
  f.specimen->mStoredBeamK = new int16_t[2]{0, -1};
  f.specimen->mStoredBeamL = new int16_t[2]{0, 0};
  TSimulation simulation(f.specimen.get());
  simulation.Update();
  ASSERT_TRUE(simulation.fStoreAmplitudes);
  ASSERT_EQ(simulation.fNumStoredBeams, 2);
  EXPECT_EQ(simulation.fStoredBeamIndices[1].k, -1.0);
  EXPECT_EQ(simulation.fTotalSlices, 2);
  ASSERT_TRUE(simulation.fStoredAmplitudes);
  EXPECT_EQ(simulation.fStoredAmplitudes->Count(), 4);
  f.specimen->mStoreAmplitudes = false;
  simulation.Update();
  EXPECT_EQ(simulation.fStoredBeamIndices, nullptr);
  EXPECT_EQ(simulation.fStoredAmplitudes, nullptr);
}

TEST(SimulationSetup, LatticeSettersCoupleEdgesBySpaceGroup) {
  struct Case {
    int group;
    double expectedB, expectedC;
  };
  for (const Case c : {Case{225, 6, 6}, Case{62, 4.5, 5.5}, Case{123, 6, 5.5}}) {
    const double b = c.group == 62 ? 4.5 : 4, cc = c.group == 225 ? 4 : 5.5;
    SpecimenFixture f(4, b, cc, 90, c.group);
    TSimulation simulation(f.specimen.get());
    simulation.fStatus = kStatusNothing | kStatusPotentials;
    simulation.SetLatticeParameterA(6);
    EXPECT_EQ(f.crystal->mA, 6.0) << c.group;
    EXPECT_EQ(f.crystal->mB, c.expectedB) << c.group;
    EXPECT_EQ(f.crystal->mC, c.expectedC) << c.group;
    EXPECT_EQ(simulation.fStatus, kStatusNothing) << c.group;
    EXPECT_FLOAT_EQ(simulation.GetLatticeParameterA(), 6.0f) << c.group;
  }
}

TEST(SimulationSetup, SpecimenAnglesNearRightAndHexagonalComeBackExact) {
  SpecimenFixture f(4, 4, 4, 90, 1);
  TSimulation simulation(f.specimen.get());
  f.specimen->mAlpha = 89.9995 * Pi / 180;
  f.specimen->mBeta = 120.0009 * Pi / 180;
  EXPECT_EQ(simulation.GetAlpha(), 90.0f);
  EXPECT_EQ(simulation.GetBeta(), 120.0f);
  f.specimen->mAlpha = 89.99 * Pi / 180;
  EXPECT_NEAR(simulation.GetAlpha(), 89.99f, 1e-4);
}

TEST(SimulationSetup, CrystalTiltRoundTripsThroughTheLaueCircle) {
  for (double gamma : {90.0, 120.0}) {
    SpecimenFixture f(4, 4, 6, gamma, 1);
    TMicroscope microscope;
    TSimulation simulation(f.specimen.get());
    simulation.fMicroscope = &microscope;
    simulation.SetCrystalTiltDirection(30);
    simulation.SetCrystalTiltAngle(20); // mrad
    EXPECT_NEAR(simulation.GetCrystalTiltAngle(), 20.0f, 1e-3) << gamma;
    EXPECT_NEAR(simulation.GetCrystalTiltDirection(), 30.0f, 1e-3) << gamma;
    EXPECT_EQ(simulation.fCrystalTilt.t, 30.0) << gamma;
    EXPECT_EQ(f.specimen->mCrystalTilt, TVector{}) << gamma; // the specimen's own tilt stays
    simulation.fMicroscope = nullptr;
  }
}
