// The 'stem' command of a simulation: the record made once with the
// simulation's microscope, the dialog's title, the calculation chosen by the
// keys held when the dialog closes or by the scan mode, the probe's
// aberrations copied back after a run (its focus kept in the record) and
// nothing after Cancel, and earlier choices kept for the next command.
#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>

#include <vector>

#include "core/messaging/FourCharCode.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/CalculationHooks.h"
#include "simulation/multislice/STEMCommand.h"
#include "simulation/multislice/STEMRecord.h"
#include "simulation/multislice/TLayeredSimulation.h"
#include "simulation/multislice/TSimulation.h"
#include "core/progress/EngineHooks.h"
#include "simulation/specimen/TSpecimen.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

class STEMCommand : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureCrystalResources();
    ASSERT_TRUE(dir.isValid());
    crystal.reset(MakeCrystal(5.4, 5.4, 5.4, 90, 90, 90, 1, false, {{"Si", 0, 0, 0}}));
    auto* specimen = new TSpecimen(crystal.get());
    TVector zone{0, 0, 1, 0};
    specimen->CreateSpecimenUnitCell(zone);
    sim.fSpecimen = specimen;
    specimen->mSimulation = &sim;
    sim.fMicroscope = new TMicroscope;
    sim.fMicroscope->SetVoltage(300.0f);
    sim.fMicroscope->focus = -600.0f;
    sim.SetFilePath(dir.filePath("si.at"));
    CalculationOptionDialogs dialogs;
    dialogs.stemInput = [this](STEMRecord& record, const QString& title) {
      titles.push_back(title);
      seenFocus.push_back(record.focus);
      seenStep.push_back(record.mScanIncrement);
      EXPECT_EQ(record.mSimulation, &sim);
      record.focus = -250.0f;
      record.mScanIncrement = 7;
      record.mScanMode = scanMode;
      record.mRunKind = runKind;
      return accept;
    };
    previousDialogs = SetCalculationOptionDialogs(std::move(dialogs));
    previousRunner = SetSTEMCalculationRunner([this](TSimulation& s, STEMCalculation c) {
      EXPECT_EQ(&s, &sim);
      runs.push_back(c);
    });
    EngineHooks keys;
    keys.optionKeyDown = [this] { return option; };
    keys.shiftKeyDown = [this] { return shift; };
    previousKeys = SetEngineHooks(std::move(keys));
  }
  void TearDown() override {
    SetCalculationOptionDialogs(std::move(previousDialogs));
    SetSTEMCalculationRunner(std::move(previousRunner));
    SetEngineHooks(std::move(previousKeys));
  }
  void Command() {
    bool handled = false;
    sim.DoCommand(MessageId("stem"), &handled);
    EXPECT_TRUE(handled);
  }

  QTemporaryDir dir;
  std::unique_ptr<TCrystal> crystal;
  TSimulation sim;
  bool accept = true, option = false, shift = false;
  int scanMode = AreaScan, runKind = 0;
  std::vector<QString> titles;
  std::vector<float> seenFocus;
  std::vector<int> seenStep;
  std::vector<STEMCalculation> runs;
  CalculationOptionDialogs previousDialogs;
  STEMCalculationRunner previousRunner;
  EngineHooks previousKeys;
};

}  // namespace

TEST_F(STEMCommand, MakesTheRecordOnceAndCopiesTheMicroscopeBackOnlyAfterARun) {
  bool enabled = false;
  EXPECT_TRUE(sim.GetCommandStatus(MessageId("stem"), &enabled, nullptr));
  EXPECT_TRUE(enabled);

  accept = false;
  Command();
  ASSERT_NE(sim.fSTEMRecord, nullptr);
  STEMRecord* record = sim.fSTEMRecord;
  EXPECT_EQ(titles.at(0), "Calculate STEM Images for si");
  EXPECT_EQ(seenFocus.at(0), -600.0f);  // the simulation's microscope, copied in
  EXPECT_TRUE(runs.empty());
  EXPECT_EQ(sim.fMicroscope->focus, -600.0f);

  accept = true;
  Command();
  EXPECT_EQ(sim.fSTEMRecord, record);  // the same record
  EXPECT_EQ(seenStep.at(1), 7);         // what the first opening chose
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(sim.fMicroscope->focus, -600.0f);  // the microscope keeps its own focus
}

// A run takes the probe's aberrations into the microscope but leaves its
// focus or focal series as typed: the HRTEM images that follow are those of
// the series, while the run itself used the dialog's focus from the record.
TEST_F(STEMCommand, ARunLeavesTheFocusSeriesAndRunsTheProbeFocus) {
  const struct {
    const char* name;
    float begin, step, end;
    bool accepted;
    int images;  // of the HRTEM series afterwards
  } cases[] = {
      {"single focus", -600, 0, -600, true, 1},
      {"series", -600, 50, 0, true, 13},
      {"series typed downwards", 0, 50, -600, true, 13},
      {"cancelled", -600, 50, 0, false, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim.fMicroscope->focus = c.begin;
    sim.fMicroscope->focusStep = c.step;
    sim.fMicroscope->focusEnd = c.end;
    sim.fMicroscope->astig2 = 0.0f;
    accept = c.accepted;
    CalculationOptionDialogs dialogs = SetCalculationOptionDialogs({});
    CalculationOptionDialogs probe;
    probe.stemInput = [&](STEMRecord& record, const QString& title) {
      const bool accepted = dialogs.stemInput(record, title);
      record.focus = -343.0f;
      record.astig2 = 12.0f;
      return accepted;
    };
    SetCalculationOptionDialogs(std::move(probe));
    std::vector<float> ranFocus;
    STEMCalculationRunner counting = SetSTEMCalculationRunner(
        [&](TSimulation& s, STEMCalculation) { ranFocus.push_back(s.fSTEMRecord->focus); });
    CapturingMessageSink sink;
    Command();
    SetCalculationOptionDialogs(std::move(dialogs));
    SetSTEMCalculationRunner(std::move(counting));
    EXPECT_EQ(sim.fMicroscope->focus, c.begin);
    EXPECT_EQ(sim.fMicroscope->focusStep, c.step);
    EXPECT_EQ(sim.fMicroscope->focusEnd, c.end);
    EXPECT_EQ(sim.fMicroscope->astig2, c.accepted ? 12.0f : 0.0f);
    sim.SetFocus();
    EXPECT_EQ(sim.fNumFocus, c.images);
    EXPECT_EQ(sim.fFocusStart, c.begin);
    EXPECT_EQ(ranFocus, c.accepted ? std::vector<float>{-343.0f} : std::vector<float>{});
    EXPECT_EQ(sim.fSTEMRecord->focus, -343.0f);  // the probe's focus stays with the record
    EXPECT_FALSE(sink.log().contains("focus")) << sink.log().toStdString();
    EXPECT_TRUE(sink.messages().isEmpty());
  }
}

TEST_F(STEMCommand, OptionBeforeShiftBeforeTheDialogsRunKindBeforeTheScanMode) {
  const struct {
    bool option, shift;
    int mode, kind;
    STEMCalculation expected;
  } cases[] = {
      {true, true, LineScan, 0, STEMCalculation::DifferentialPhaseContrast},
      {false, true, ProbePosition, 0, STEMCalculation::FourDimensional},
      {false, true, AreaScan, 2, STEMCalculation::FourDimensional},
      {true, false, AreaScan, 1, STEMCalculation::DifferentialPhaseContrast},
      {false, false, LineScan, 1, STEMCalculation::FourDimensional},
      {false, false, AreaScan, 2, STEMCalculation::DifferentialPhaseContrast},
      {false, false, AreaScan, 0, STEMCalculation::AreaScan},
      {false, false, LineScan, 0, STEMCalculation::LineScan},
      {false, false, ProbePosition, 0, STEMCalculation::ProbePropagation},
  };
  for (const auto& c : cases) {
    option = c.option;
    shift = c.shift;
    scanMode = c.mode;
    runKind = c.kind;
    runs.clear();
    Command();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], c.expected) << c.option << c.shift << c.mode << c.kind;
  }
}

TEST_F(STEMCommand, IsOffWithoutTheDialogOrTheRunner) {
  CalculationOptionDialogs none;
  CalculationOptionDialogs installed = SetCalculationOptionDialogs(none);
  bool enabled = true;
  sim.GetCommandStatus(MessageId("stem"), &enabled, nullptr);
  EXPECT_FALSE(enabled);
  Command();
  EXPECT_EQ(sim.fSTEMRecord, nullptr);
  SetCalculationOptionDialogs(std::move(installed));
  STEMCalculationRunner runner = SetSTEMCalculationRunner({});
  enabled = true;
  sim.GetCommandStatus(MessageId("stem"), &enabled, nullptr);
  EXPECT_FALSE(enabled);
  SetSTEMCalculationRunner(std::move(runner));
}

TEST_F(STEMCommand, ALayeredSimulationRunsItOnceItHasASequence) {
  // The dialog hook of the fixture expects its own simulation; this one
  // only counts.
  CalculationOptionDialogs dialogs;
  int opened = 0;
  dialogs.stemInput = [&](STEMRecord&, const QString&) { return ++opened, true; };
  CalculationOptionDialogs fixture = SetCalculationOptionDialogs(std::move(dialogs));
  std::vector<TSimulation*> ran;
  STEMCalculationRunner fixtureRunner =
      SetSTEMCalculationRunner([&](TSimulation& s, STEMCalculation) { ran.push_back(&s); });
  TLayeredSimulation layered(new TSpecimen(sim.fSpecimen), new TMicroscope(*sim.fMicroscope));
  bool enabled = true, handled = false;
  EXPECT_TRUE(layered.GetCommandStatus(MessageId("stem"), &enabled, nullptr));
  EXPECT_FALSE(enabled);
  layered.fTotalSlices = 2;
  EXPECT_TRUE(layered.GetCommandStatus(MessageId("stem"), &enabled, nullptr));
  EXPECT_TRUE(enabled);
  layered.DoCommand(MessageId("stem"), &handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(opened, 1);
  ASSERT_EQ(ran.size(), 1u);
  EXPECT_EQ(ran[0], &layered);
  SetCalculationOptionDialogs(std::move(fixture));
  SetSTEMCalculationRunner(std::move(fixtureRunner));
}
