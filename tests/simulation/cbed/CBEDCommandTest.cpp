// The CBED command on silicon [001]: the dialog on a CBED copy with the
// simulation's record, cancel, the choice of Bloch waves or multislice, and
// the set-up kept for the next run.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "crystal/CBEDRecord.h"
#include "simulation/cbed/CBEDCommand.h"
#include "simulation/cbed/TCBEDSimulation.h"
#include "simulation/multislice/CalculationHooks.h"
#include "core/progress/EngineHooks.h"
#include "tests/simulation/cbed/CBEDTestFixture.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

// The fixture's small window given to the document's simulation as its
// record; the dialog hook records what it was given and answers `accept`.
struct CommandFixture : CBEDFixture {
  CalculationOptionDialogs previousDialogs;
  EngineHooks previousEngine;
  bool accept = true;
  bool optionKey = false;
  std::vector<CBEDRecord> opened;
  std::vector<TSimulation*> dialogSimulations;

  CommandFixture() {
    CBEDRecord& r = record();
    r.surfaceNormal = r.zoneAxis;
    r.xAxis = TVector{1, 0, 0, 0};
    r.gMaxCalculation = 1.0f;
    setWindow(0.1f, 2, 1.2);
    base.fCBEDRecord = new CBEDRecord(r);
    CalculationOptionDialogs dialogs;
    dialogs.cbedParameters = [this](TCBEDSimulation& s, CBEDRecord& record) {
      opened.push_back(record);
      dialogSimulations.push_back(&s);
      record.thickness = 123.0f;
      return accept;
    };
    previousDialogs = SetCalculationOptionDialogs(dialogs);
    EngineHooks engine;
    engine.optionKeyDown = [this] { return optionKey; };
    previousEngine = SetEngineHooks(engine);
  }
  ~CommandFixture() {
    SetCalculationOptionDialogs(previousDialogs);
    SetEngineHooks(previousEngine);
  }
};

}  // namespace

TEST(CBEDCommand, CancelRunsNothingAndKeepsTheRecord) {
  CommandFixture f;
  f.accept = false;
  CapturingMessageSink sink;
  EXPECT_FALSE(RunCBEDCommand(f.base));
  ASSERT_EQ(f.opened.size(), 1u);
  EXPECT_NE(f.dialogSimulations[0], &f.base);
  EXPECT_TRUE(f.shown.empty());
  EXPECT_EQ(f.base.fCBEDRecord->thickness, 400.0f);
}

TEST(CBEDCommand, BlochWavesByDefaultMultisliceWithOptionOrByChoice) {
  struct Case {
    const char* what;
    uint8_t useBlochWave;
    bool optionKey;
    const char* name;
  };
  const Case cases[] = {
      {"Bloch waves", 1, false, "Calculated CBED Pattern"},
      {"Option held", 1, true, "Calculated CBED Pattern (multislice)"},
      {"multislice chosen", 0, false, "Calculated CBED Pattern (multislice)"},
  };
  for (const Case& c : cases) {
    CommandFixture f;
    f.base.fCBEDRecord->useBlochWave = c.useBlochWave;
    f.optionKey = c.optionKey;
    CapturingMessageSink sink;
    EXPECT_TRUE(RunCBEDCommand(f.base)) << c.what;
    ASSERT_EQ(f.shown.size(), 1u) << c.what;
    EXPECT_EQ(f.shown[0]->GetName(), QString(c.name)) << c.what;
  }
}

TEST(CBEDCommand, TheAcceptedSetUpOpensTheNextRun) {
  CommandFixture f;
  CapturingMessageSink sink;
  ASSERT_TRUE(RunCBEDCommand(f.base));
  EXPECT_EQ(f.base.fCBEDRecord->thickness, 123.0f);
  f.accept = false;
  EXPECT_FALSE(RunCBEDCommand(f.base));
  ASSERT_EQ(f.opened.size(), 2u);
  EXPECT_EQ(f.opened[1].thickness, 123.0f);
  EXPECT_EQ(f.opened[1].diskRadiusPixels, 2);
}

TEST(CBEDCommand, ANewRecordFollowsTheSimulation) {
  CommandFixture f;
  delete f.base.fCBEDRecord;
  f.base.fCBEDRecord = nullptr;
  f.base.fZoneAxis = TVector{1, 1, 0, 0};
  f.accept = false;
  EXPECT_FALSE(RunCBEDCommand(f.base));
  ASSERT_EQ(f.opened.size(), 1u);
  EXPECT_EQ(f.opened[0].zoneAxis, (TVector{1, 1, 0, 0}));
  EXPECT_EQ(f.opened[0].surfaceNormal, (TVector{1, 1, 0, 0}));
  EXPECT_EQ(f.opened[0].voltage, 300.0f);
  EXPECT_EQ(f.opened[0].diskRadius, -1.0f);
  EXPECT_EQ(f.base.fCBEDRecord, nullptr);
}
