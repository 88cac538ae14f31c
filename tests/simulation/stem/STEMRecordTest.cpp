// The STEM parameter record: its defaults, its microscope, its life with the
// simulation that owns it, and the STEM simulation's thickness snapping.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/numeric/TArray.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/STEMRecord.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/stem/TSTEMSimulation.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

// A simulation of silicon along [001] (c = 5.431 Å) without a document: it
// owns its specimen and its microscope (200 kV, focus -55 Å).
class STEMRecordTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureCrystalResources();
    crystal.reset(MakeCrystal(5.431, 5.431, 5.431, 90, 90, 90, 1, false, {{"Si", 0, 0, 0}}));
    TVector zone{0, 0, 1, 0};
    sim = std::make_unique<TSimulation>();
    sim->fSpecimen = new TSpecimen(crystal.get(), zone, false);
    sim->fMicroscope = new TMicroscope;
    sim->fMicroscope->SetVoltage(200.0f);
    sim->fMicroscope->focus = -55.0f;
    sim->fMicroscope->astig2 = 12.0f;
  }

  std::unique_ptr<TCrystal> crystal;
  std::unique_ptr<TSimulation> sim;
};

// One field of the record and its default; integer and flag fields are
// compared as doubles.
struct RecordField {
  const char* name;
  double value, expected;
  template <class Value, class Expected>
  RecordField(const char* n, Value v, Expected e) : name(n), value(double(v)), expected(double(e)) {}
};

TEST_F(STEMRecordTest, DefaultsAgreeWithEachOther) {
  const STEMRecord r(nullptr);
  EXPECT_EQ(r.mSimulation, nullptr);
  const RecordField fields[] = {
      {"mScanLineStart.x", r.mScanLineStart[0], 0.0}, {"mScanLineStart.y", r.mScanLineStart[1], 0.5},
      {"mScanLineEnd.x", r.mScanLineEnd[0], 1.0},     {"mScanLineEnd.y", r.mScanLineEnd[1], 0.5},
      {"mScanArea.top", r.mScanArea.top, 0.0},        {"mScanArea.left", r.mScanArea.left, 0.0},
      {"mScanArea.bottom", r.mScanArea.bottom, 1.0},  {"mScanArea.right", r.mScanArea.right, 1.0},
      {"mNumSlices", r.mNumSlices, 1},                {"mNumPotentialSlices", r.mNumPotentialSlices, 1},
      {"mNumCellsWide", r.mNumCellsWide, 1},          {"mNumCellsHigh", r.mNumCellsHigh, 1},
      {"mExtendCellsWide", r.mExtendCellsWide, 1},    {"mExtendCellsHigh", r.mExtendCellsHigh, 1},
      {"mOversampleFactor", r.mOversampleFactor, 4},  {"mNumConfigurations", r.mNumConfigurations, 5},
      {"mProbeSize", r.mProbeSize, 128},              {"mScanIncrement", r.mScanIncrement, 4},
      {"mNumDetectorRings", r.mNumDetectorRings, 30}, {"mSampling.x", r.mSampling[0], 0.0625},
      {"mSampling.y", r.mSampling[1], 0.0625},        {"mReciprocalSampling.x", r.mReciprocalSampling[0], 0.125},
      {"mReciprocalSampling.y", r.mReciprocalSampling[1], 0.125},
      {"mDetectorRingWidth", r.mDetectorRingWidth, 0.1}, {"mProbeSampling", r.mProbeSampling, 0.0625},
      {"mProbeWidth", r.mProbeWidth, 8.0},            {"mProbeAngle", r.mProbeAngle, 23.0},
      {"mPointSpreadFunction", r.mPointSpreadFunction, 0.7}, {"mInnerAperture", r.mInnerAperture, 30.0},
      {"mOuterAperture", r.mOuterAperture, 200.0},    {"mUseFrozenPhonons", r.mUseFrozenPhonons, 0},
      {"mExtendSpecimen", r.mExtendSpecimen, 0},      {"mSubslicePotential", r.mSubslicePotential, 0},
      {"mOversampleImage", r.mOversampleImage, 1},    {"mShowEachPotential", r.mShowEachPotential, 0},
      {"mAdjustImageAngle", r.mAdjustImageAngle, 1},  {"mDynamicCalculation", r.mDynamicCalculation, 1},
      {"mUsePartialOccupancy", r.mUsePartialOccupancy, 0}, {"mScanMode", r.mScanMode, AreaScan},
  };
  for (const RecordField& f : fields) EXPECT_NEAR(f.value, f.expected, 1e-6) << f.name;
  // The probe window, its sampling and the reciprocal sampling describe one
  // window: N·dx = width, du = 1/(N·dx).
  EXPECT_FLOAT_EQ(r.mProbeWidth, float(r.mProbeSize) * r.mProbeSampling);
  EXPECT_FLOAT_EQ(r.mReciprocalSampling[0], 1.0f / (float(r.mProbeSize) * r.mSampling[0]));
  EXPECT_FLOAT_EQ(r.mReciprocalSampling[1], 1.0f / (float(r.mProbeSize) * r.mSampling[1]));
}

TEST_F(STEMRecordTest, ANewRecordTakesTheSimulationsMicroscope) {
  const STEMRecord r(sim.get());
  EXPECT_EQ(r.mSimulation, sim.get());
  EXPECT_EQ(r.voltage, 200.0f);
  EXPECT_FLOAT_EQ(r.wavelength, sim->fMicroscope->wavelength);
  EXPECT_EQ(r.focus, -55.0f);
  EXPECT_EQ(r.astig2, 12.0f);
  EXPECT_EQ(r.mProbeAngle, 23.0f);  // the record's own fields keep their defaults
}

TEST_F(STEMRecordTest, ACopiedSimulationHasItsOwnRecordPointingBackToIt) {
  CapturingMessageSink sink;
  sim->fSTEMRecord = new STEMRecord(sim.get());
  sim->fSTEMRecord->mProbeAngle = 31.0f;
  sim->fSTEMRecord->mScanMode = LineScan;
  sim->fSTEMRecord->focus = -80.0f;
  std::unique_ptr<TSimulation> copy(sim->Copy());
  ASSERT_NE(copy->fSTEMRecord, nullptr);
  EXPECT_NE(copy->fSTEMRecord, sim->fSTEMRecord);
  EXPECT_EQ(copy->fSTEMRecord->mSimulation, copy.get());
  EXPECT_EQ(sim->fSTEMRecord->mSimulation, sim.get());
  EXPECT_EQ(copy->fSTEMRecord->mProbeAngle, 31.0f);
  EXPECT_EQ(copy->fSTEMRecord->mScanMode, LineScan);
  EXPECT_EQ(copy->fSTEMRecord->focus, -80.0f);
  // Changing the copy's record leaves the original's alone; destroying the
  // copy frees its record only (AddressSanitizer checks both records).
  copy->fSTEMRecord->mProbeAngle = 10.0f;
  copy.reset();
  EXPECT_EQ(sim->fSTEMRecord->mProbeAngle, 31.0f);
  // A simulation without a record copies none.
  delete sim->fSTEMRecord;
  sim->fSTEMRecord = nullptr;
  std::unique_ptr<TSimulation> bare(sim->Copy());
  EXPECT_EQ(bare->fSTEMRecord, nullptr);
}

TEST(STEMThicknesses, SnapToWholeCells) {
  const double cell = 5.431;
  struct Case {
    double start, end, step;
    float snappedStart, snappedStep;
    int count;
  } cases[] = {
      {10, 100, 20, 10.862f, 21.724f, 5},  // 2 cells, 4 cells, 4 steps to 97.758
      {2, 100, 20, 5.431f, 21.724f, 5},    // a start below half a cell becomes one cell
      {10, 100, 1, 10.862f, 0.0f, 1},      // a step below half a cell: one thickness
      {50, 10, 20, 48.879f, 21.724f, 1},   // an end below the start: one thickness
      {10, 10, 20, 10.862f, 21.724f, 1},
  };
  for (const Case& c : cases) {
    const STEMThicknessSeries s = SnapSTEMThicknesses(c.start, c.end, c.step, cell);
    SCOPED_TRACE(testing::Message() << c.start << " to " << c.end << " by " << c.step);
    EXPECT_NEAR(s.start, c.snappedStart, 1e-4);
    EXPECT_NEAR(s.step, c.snappedStep, 1e-4);
    EXPECT_EQ(s.count, c.count);
    EXPECT_NEAR(s.end, s.start + (s.count - 1) * s.step, 1e-4);
  }
}

TEST_F(STEMRecordTest, TheSTEMSimulationIsACopyWithSnappedThicknesses) {
  CapturingMessageSink sink;
  sim->fSpecimen->mThickness = TVector{10, 100, 20, 0};
  sim->fSTEMRecord = new STEMRecord(sim.get());
  TSTEMSimulation stem(sim.get());
  EXPECT_NE(stem.fSpecimen, sim->fSpecimen);
  ASSERT_NE(stem.fSTEMRecord, nullptr);
  EXPECT_EQ(stem.fSTEMRecord->mSimulation, &stem);
  EXPECT_NEAR(stem.fThicknessStart, 10.862f, 1e-4);
  EXPECT_NEAR(stem.fThicknessStep, 21.724f, 1e-4);
  EXPECT_NEAR(stem.fThicknessEnd, 97.758f, 1e-4);
  EXPECT_EQ(stem.fNumThickness, 5);

  // Its grid is the record's probe window on the record's sampling at the
  // cell's angle; probe and propagator come from it.
  const STEMGrid grid = stem.ProbeGrid();
  ASSERT_TRUE(grid.IsValid());
  EXPECT_EQ(grid.Width(), 128);
  EXPECT_DOUBLE_EQ(grid.dx, 0.0625);
  EXPECT_NEAR(grid.reciprocal.aStar, stem.fSTEMRecord->mReciprocalSampling[0], 1e-7);
  EXPECT_DOUBLE_EQ(grid.reciprocal.cosGammaStar, 0.0);
  auto probe = stem.CalculateSTEMProbe(grid);
  auto focussed = stem.CalculateFocussedSTEMProbe(grid, true);
  ASSERT_TRUE(probe && focussed);
  EXPECT_EQ(probe->Width(), 128);
  EXPECT_TRUE(probe->IsComplex());
  stem.fSliceThickness = 1.3575f;
  stem.fPropagator = new TArray(16, 16, ComplexArraySpace);
  ASSERT_TRUE(stem.CalculateSTEMProbePropagator(grid));
  EXPECT_EQ(stem.fPropagator->Width(), 128);
  EXPECT_NEAR(std::hypot(stem.fPropagator->data[2], stem.fPropagator->data[3]), 1.0 / (128.0 * 128.0), 1e-10);
  EXPECT_FALSE(stem.CalculateSTEMProbePropagator(STEMGrid{}));
  // Without a record there is nothing to build.
  delete stem.fSTEMRecord;
  stem.fSTEMRecord = nullptr;
  EXPECT_FALSE(stem.ProbeGrid().IsValid());
  EXPECT_FALSE(stem.CalculateSTEMProbe(grid));
}

}  // namespace
