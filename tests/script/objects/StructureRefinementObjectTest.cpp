// The script class StructureRefinement on a committed cell of three heavy
// columns: opening structure files of the script folder, the argument
// errors, short runs with and without the progress window, the simulation
// the refinement lends, saving to the current file, and a value that goes
// while the run's window still holds its refinement.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QList>
#include <QPointer>

#include <memory>
#include <string>

#include "analysis/refinement/RefinementRun.h"
#include "analysis/ui/TStructureRefinementProgressWindow.h"
#include "image/TImage.h"
#include "script/objects/refinement/StructureRefinementObject.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/relaxation/TStructureRefinement.h"
#include "simulation/ui/scripting/ScriptSimulations.h"
#include "simulation/ui/specimen/RefinementCrystalView.h"
#include "tests/analysis/refinement/ThreeColumnCell.h"
#include "tests/script/ScriptHarness.h"
#include "tests/support/FileBytes.h"

namespace {

void FlushEvents() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}

// The script folder holds the cell (cell.at) and its simulated image
// (cell.mrc); runs are short (two attempts per temperature, two
// temperatures) and their windows are recorded.
class StructureRefinementObject : public ::testing::Test {
protected:
  void SetUp() override {
    InstallScriptSimulations();
    InstallStructureRefinementObjects();
    InstallRefinementCrystalView();
    savedRecord = gRelaxationParamRecord;
    gRelaxationParamRecord.numAttemptsPerTemp = 2;
    savedImage = gExperimentalImage;
    ASSERT_TRUE(WriteThreeColumnCellAndImage(folder.filePath("cell.at"), folder.filePath("cell.mrc")));
    fixture = ReadAll(folder.filePath("cell.at"));
    maker = SetStructureRefinementProgressMaker([this](std::shared_ptr<TStructureRefinement> refinement) {
      window = new TStructureRefinementProgressWindow(std::move(refinement), nullptr);
      window->show();
      shown.append(window);
      ++windows;
      return static_cast<StructureRefinementProgress*>(window.data());
    });
  }
  void TearDown() override {
    SetStructureRefinementProgressMaker(maker);
    for (const QPointer<TStructureRefinementProgressWindow>& w : shown)
      if (w) {
        w->setStopped();
        w->close();
      }
    FlushEvents();
    gRelaxationParamRecord = savedRecord;
    gExperimentalImage = savedImage;
  }
  ScriptRunResult RunOk(const std::string& text) {
    ScriptRunResult r = harness.Run(text);
    EXPECT_TRUE(r.ok) << r.messages.join("\n").toStdString();
    return r;
  }
  // The script of a short run of the cell's heavy columns against its image.
  static std::string ShortRun(const char* run) {
    return std::string("structurerefinement r(\"cell.at\"); r.openimage(\"cell.mrc\"); "
                       "r.setrefinementparameters(\"11000\"); r.setrefinementarea(0.2, 0.2, 0.35, 0.35); "
                       "r.setcomparisonmethod(\"chi-square\"); r.setstarttemperature(0.01); "
                       "r.setendtemperature(0.004); r.setdeltatemperature(0.5); ") +
           run;
  }

  TemporaryScriptFolder folder;
  QByteArray fixture;
  ScriptHarness harness;
  RelaxationParamRecord savedRecord;
  TImage* savedImage = nullptr;
  StructureRefinementProgressMaker maker;
  QPointer<TStructureRefinementProgressWindow> window;  // the last one
  QList<QPointer<TStructureRefinementProgressWindow>> shown;
  int windows = 0;
};

TEST_F(StructureRefinementObject, OpensStructureFilesOfTheScriptFolderAndLogsThoseItCannot) {
  const ScriptRunResult r = RunOk(
      "structurerefinement r; number a = r.open(\"cell.at\"); number b = r.open(\"missing.at\"); "
      "structurerefinement q(\"cell.at\"); simulation s = q.getsimulation(); number f = s.getfocus(); "
      "structurerefinement m(\"gone.at\"); number c = 1;");
  EXPECT_EQ(r["a"].text, "1");
  EXPECT_EQ(r["b"].text, "0") << "the script goes on";
  EXPECT_EQ(r["f"].text, "-400") << "the constructor reads the file of the script folder";
  EXPECT_EQ(r["c"].text, "1");
  for (const char* name : {"missing.at", "gone.at"}) {
    const QString line = "The file '" + folder.filePath(name) + "' cannot be opened";
    EXPECT_TRUE(r.log.contains(line)) << name << "\n" << r.log.toStdString();
  }
}

TEST_F(StructureRefinementObject, WrongArgumentsEndTheRunWithTheirMessages) {
  struct Case {
    const char* call;
    const char* message;
  };
  const Case cases[] = {
      {"r.setstarttemperature(\"x\")", "First Argument is not a Number"},
      {"r.setendtemperature()", "Wrong number of arguments to member function 'setEndTemp'"},
      {"r.setimagearea(0, 0, 1)", "Wrong number of arguments to member function 'setImageArea'"},
      {"r.setcomparisonarea(0, 0, 1)", "Wrong number of arguments to member function 'setImageArea'"},
      {"r.setrefinementarea(0, 0, 1)", "Wrong number of arguments to member function 'setRefinementArea'"},
      {"r.addrefinementarea(0, 0, 1, 1, 1)", "Wrong number of arguments to member function 'addRefinementArea'"},
      {"r.setcomparisonmethod(1)", "First Argument is not a character"},
      {"r.setrefinementparameters(1)", "First Argument to setRefinementParameters is not a string"},
      {"r.save(1)", "First Argument is not a file name "},
      {"r.save(\"a.at\", 1)", "Wrong number of arguments to member function 'save'"},
      {"r.open(2)", "Wrong Type of argument to member function 'open'"},
      {"r.setimage(\"nothing.mrc\", 0)", "The file '%1/nothing.mrc' cannot be opened"},
      {"r.refine()", "refine is not a member function of class StructureRefinement"},
  };
  for (const Case& c : cases) {
    const ScriptRunResult r = harness.Run(std::string("structurerefinement r(\"cell.at\"); ") + c.call + ";");
    EXPECT_FALSE(r.ok) << c.call;
    const QString expected = QString::fromLatin1(c.message).replace("%1", folder.path());
    EXPECT_TRUE(r.messages.join(" | ").contains(expected)) << c.call << ": " << r.messages.join(" | ").toStdString();
  }
  const ScriptRunResult r = RunOk("structurerefinement r; r.setbondpotential(\"tersoff\"); number a = r.display();");
  EXPECT_EQ(r["a"].text, "0");
  EXPECT_TRUE(r.messages.contains("setbondpotential is not yet implemented of class StructureRefinement"))
      << r.messages.join(" | ").toStdString();
}

TEST_F(StructureRefinementObject, RunsCompleteAndOnlyRunOneShowsTheProgressWindow) {
  struct Case {
    const char* run;
    int windows;
  };
  for (const Case& c : {Case{"r.run();", 0}, Case{"r.run(0);", 0}, Case{"r.run(1);", 1}}) {
    windows = 0;
    const ScriptRunResult r = RunOk(ShortRun(c.run));
    EXPECT_TRUE(r.log.contains("Elapsed Time for Structure Refinement")) << c.run << "\n" << r.messages.join("|").toStdString();
    EXPECT_EQ(windows, c.windows) << c.run;
  }
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->windowTitle().startsWith("Structure Refinement - "));
}

TEST_F(StructureRefinementObject, TheSimulationItLendsIsTheRefinementsOwn) {
  const ScriptRunResult r = RunOk(
      "structurerefinement r(\"cell.at\"); simulation s = r.getsimulation(); s.setfocus(-300); "
      "simulation t = r.getsimulation(); number f = t.getfocus();");
  EXPECT_EQ(r["f"].text, "-300");
  // A structure reopened takes the simulation the value lent away from it.
  const ScriptRunResult again = harness.Run(
      "structurerefinement r(\"cell.at\"); simulation s = r.getsimulation(); r.open(\"cell.at\"); s.setfocus(1);");
  EXPECT_FALSE(again.ok);
  EXPECT_TRUE(again.messages.join(" | ").contains("The simulation s does not exist"))
      << again.messages.join(" | ").toStdString();
}

TEST_F(StructureRefinementObject, ValuesThatGoWithTheirFunctionLeaveNoReferenceBehind) {
  // The returned value refers to a refinement whose variable has gone; the
  // declared one keeps its own.
  const ScriptRunResult r = RunOk(
      "made() { structurerefinement r(\"cell.at\"); return r; }\n"
      "main() { structurerefinement q = made(); number a = q.open(\"cell.at\"); number x = made(); }");
  EXPECT_EQ(r["a"].text, "1");
  // A parameter shares the caller's refinement and lets it live on.
  const ScriptRunResult p = RunOk(
      "use(structurerefinement p) { number opened = p.open(\"cell.at\"); }\n"
      "main() { structurerefinement r; use(r); r.save(\"after.at\"); number b = 1; }");
  EXPECT_EQ(p["b"].text, "1");
  EXPECT_TRUE(QFile::exists(folder.filePath("after.at"))) << "the caller's refinement has the structure";
}

TEST_F(StructureRefinementObject, SaveWithoutANameWritesTheCurrentFile) {
  // After a save with a name, that file is the current one.
  RunOk("structurerefinement r(\"cell.at\"); r.save(\"next.at\"); r.save();");
  EXPECT_EQ(ReadAll(folder.filePath("cell.at")), fixture) << "the structure file is left alone";
  EXPECT_TRUE(QFile::exists(folder.filePath("next.at")));

  // Before any, the structure file the refinement was opened from.
  RunOk("structurerefinement r; r.open(\"cell.at\"); r.save(); r.save(\"copy.at\");");
  const QByteArray saved = ReadAll(folder.filePath("cell.at"));
  EXPECT_NE(saved, fixture) << "the structure file was written again";
  EXPECT_EQ(saved, ReadAll(folder.filePath("copy.at")));

  const ScriptRunResult empty = harness.Run("structurerefinement r; r.save();");
  EXPECT_FALSE(empty.ok) << "nothing to save ends the run";
}

TEST_F(StructureRefinementObject, AValueGoesWhileTheRunsWindowHoldsItsRefinement) {
  RunOk("refine() { " + ShortRun("r.run(1); } main() { refine(); number after = 1; }"));
  ASSERT_TRUE(window) << "the window outlives the value";
  window->repaint();
  FlushEvents();
  window->close();
  FlushEvents();
  EXPECT_FALSE(window);

  // Reopening a refinement that a window shows leaves the window's as it was.
  const ScriptRunResult r = RunOk(ShortRun("r.run(1); r.open(\"cell.at\"); r.run(0);"));
  EXPECT_EQ(r.log.count("Elapsed Time for Structure Refinement"), 2) << "the reopened structure runs too";
  ASSERT_TRUE(window);
  window->repaint();
  window->close();
  FlushEvents();
  EXPECT_FALSE(window);
}

}  // namespace
