// What a script sets on a document's simulation is what its parameter
// dialogs show and keep: each setter of the script class Simulation, then
// Specimen Settings..., Microscope Settings... and Show All Simulation
// Parameters... opened and OK pressed with nothing typed, leave every value
// the script reads back as the setter left it.

#include <gtest/gtest.h>

#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <string>

#include "tests/support/CapturingMessageSink.h"
#include "simulation/document/StructureDocumentDialogs.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/dialogs/SimulationDocumentDialogs.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/ui/scripting/ScriptSimulations.h"
#include "tests/script/ScriptHarness.h"
#include "tests/simulation/ui/display/DisplayWindowTestSupport.h"

namespace {

using display_test::C;

struct SetterCase {
  const char* setter;
  // Statements that read the values back into numbers.
  const char* readBack;
};

const char kThicknesses[] =
    "number t0 = s.getstartthickness(); number t1 = s.getendthickness(); number t2 = s.getdeltathickness();";
const char kFocus[] = "number f0 = s.getstartfocus(); number f1 = s.getendfocus(); number f2 = s.getdeltafocus();";
const char kTilt[] = "number h = s.gettilth(); number k = s.gettiltk(); number t = s.gettiltangle();"
                     " number d = s.gettiltdirection();";
const char kAxis[] = "number h; number k; s.getopticaxishk(h, k); number t; number d; s.getopticaxis(t, d);";
const char kAperture[] = "number h; number k; s.getaperturecenterhk(h, k); number t; number d; s.getaperturecenter(t, d);";

const SetterCase kSetters[] = {
    {"s.setthickness(150000);", kThicknesses},
    {"s.setstartthickness(10.3); s.setendthickness(97.758); s.setdeltathickness(8.9);", kThicknesses},
    {"s.setfocus(-512.7);", kFocus},
    {"s.setstartfocus(-100.4); s.setendfocus(-900.2); s.setdeltafocus(-37.5);", kFocus},
    {"s.settilthk(1.234, -0.567);", kTilt},
    {"s.settilt(12.345, 45.6);", kTilt},
    {"s.settiltangle(7.77);", kTilt},
    {"s.setbeamtilthk(0.371, 0.213);", kAxis},
    {"s.setbeamtilt(5.55, 30.3);", kAxis},
    {"s.setaperturecenterhk(0.413, -0.217);", kAperture},
    {"s.setaperturecenter(3.33, 60.6);", kAperture},
    {"s.setvoltage(297.3);", "number v = s.getvoltage();"},
    {"s.setcs(1.23456); s.setcs5(2.345);", "number c = s.getcs(); number c5 = s.getcs5();"},
    {"s.setdelta(37.46); s.setdivergence(0.4567);", "number f = s.getdelta(); number d = s.getdivergence();"},
    {"s.setinneraperture(0.1234); s.setouteraperture(1.2345);",
     "number i = s.getinneraperture(); number o = s.getouteraperture();"},
    {"s.setvibration(0.123, 0.456);", "number x = s.getvibrationx(); number y = s.getvibrationy();"},
    {"s.setgmax(1.777);", "number g = s.getgmax();"},
    {"s.setunitcella(5.4321);", "number a = s.getunitcella(); number c = s.getunitcellc();"},
};

const struct {
  const char* item;
  unsigned code;
} kDialogs[] = {{"Specimen Settings", C("eSpc")}, {"Microscope Settings", C("eMic")}, {"All Parameters", C("parm")}};

class ScriptValuesInDialogs : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureStructureDisplayInstalled();
    InstallScriptSimulations();
    // The program's own simulation parameters dialog, for this test only.
    static StructureDocumentDialogs* const programDialogs = [] {
      StructureDocumentDialogs* before = GetStructureDocumentDialogs();
      InstallSimulationDocumentDialogs();
      StructureDocumentDialogs* installed = GetStructureDocumentDialogs();
      SetStructureDocumentDialogs(before);
      return installed;
    }();
    previousDialogs = SetStructureDocumentDialogs(programDialogs);
    ASSERT_TRUE(folder.isValid());
    gHaveWarnedAboutIncompleteCell = false;
  }
  void TearDown() override {
    CloseAllDisplayWindows();
    SetStructureDocumentDialogs(previousDialogs);
  }

  ScriptRunResult Run(const std::string& body) {
    return harness.Run("simulation s = GetSimulation(\"Si110\"); " + body);
  }

  QTemporaryDir folder;
  ScriptHarness harness;
  StructureDocumentDialogs* previousDialogs = nullptr;
};

}  // namespace

TEST_F(ScriptValuesInDialogs, OKWithNothingTypedKeepsWhatTheScriptSet) {
  const QString path = folder.filePath("Si110.at");
  for (const SetterCase& c : kSetters) {
    for (const auto& dialog : kDialogs) {
      SCOPED_TRACE(std::string(c.setter) + " then " + dialog.item);
      QFile::remove(path);
      ASSERT_TRUE(QFile::copy(DisplayFixture("Si.at"), path));
      TDisplayWindow* window = OpenInDisplayWindow(path);
      ASSERT_NE(window, nullptr);
      const ScriptRunResult set = Run(std::string(c.setter) + " " + c.readBack);
      ASSERT_TRUE(set.ok) << set.messages.join("\n").toStdString();

      bool closed = false;
      QString refusal;
      AnswerNextModal([&](QWidget* shown) {
        CapturingMessageSink sink;
        auto* d = static_cast<QDialog*>(shown);
        d->accept();
        closed = !d->isVisible();
        refusal = sink.messages().join(" | ");
        if (!closed) d->reject();
      });
      ASSERT_TRUE(window->handleCommand(int(dialog.code)));
      EXPECT_TRUE(closed) << "OK refused: " << refusal.toStdString();

      const ScriptRunResult after = Run(c.readBack);
      ASSERT_TRUE(after.ok) << after.messages.join("\n").toStdString();
      for (const auto& [name, value] : set.variables) {
        if (name == "s") continue;
        EXPECT_FLOAT_EQ(after[name].re, value.re) << name;
      }
      CloseAllDisplayWindows();
    }
  }
}
