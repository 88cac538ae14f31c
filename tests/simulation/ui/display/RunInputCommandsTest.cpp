// While a calculation runs and lets the interface handle events, the
// commands that change what it uses (the specimen, microscope, simulation,
// STEM and CBED set-ups among them) are off in the menus and do nothing when
// they arrive by code, shortcut or the simulation window's menus; they come
// back once the run has ended. Full Calculation runs on the silicon file and
// the commands are given from inside its event processing. And what Full
// Calculation says in a folder it cannot write.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include "app/CommandDispatch.h"
#include "app/TQuorinApplication.h"
#include "core/numeric/Abort.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/RunningCalculations.h"
#include "gui/QuorinGlobals.h"
#include "simulation/multislice/TSimulation.h"
#include "core/progress/WorkGate.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/simulation/ui/display/DisplayWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/UnprivilegedUser.h"

namespace {

using display_test::C;

// One command of each kind of set-up, and a second run, with its menu item.
struct SetUpCommand {
  const char* code;
  const char* action;
};
const SetUpCommand kSetUps[] = {
    {"eSpc", "actionEditSpecimen"},          {"eMic", "actionEditMicroscope"},
    {"parm", "actionShow_Main_Parameters"},  {"stem", "actionCalculate_STEM_Images"},
    {"cbed", "actionCalculate_CBED_Pattern"}, {"phni", "actionCalculate_Frozen_Phonon_Images"},
};

class RunInputCommands : public ::testing::Test {
protected:
  void SetUp() override {
    TestApplication();
    EnsureStructureDisplayInstalled();
    gAbort = false;
    mWindow = OpenSi001ForARun(mDir);
    ASSERT_TRUE(mWindow);
    mSimulation = mWindow->GetSimulation();
  }
  void TearDown() override {
    gAbort = false;
    CloseAllDisplayWindows();
  }

  bool StatusEnabled(const char* code) {
    bool enabled = false, marked = false;
    TestApplication()->GetCommandStatus(FourCharCodeOf(code), &enabled, &marked);
    return enabled;
  }

  // The menu item as the menu shows it, after the state pass.
  bool ItemEnabled(const char* action) {
    QAction* item = TestApplication()->FindAction(action);
    EXPECT_TRUE(item) << action;
    if (!item) return false;
    TestApplication()->UpdateAllMenuStates();
    return item->isEnabled();
  }

  QTemporaryDir mDir;
  QPointer<TDisplayWindow> mWindow;
  TSimulation* mSimulation = nullptr;
};

}  // namespace

TEST_F(RunInputCommands, SetUpsAreOffAndRefusedWhileARunGoesAndBackAfterwards) {
  for (const SetUpCommand& c : kSetUps) EXPECT_TRUE(GateRuleOfCommand(FourCharCodeOf(c.code)) & kChangesWhatARunUses) << c.code;
  gDisplayWindow = mWindow;
  gFrontWindow = mWindow;
  const bool specimenBefore = StatusEnabled("eSpc");
  ASSERT_TRUE(specimenBefore);

  const QString otherPath = mDir.filePath("Si.at");
  ASSERT_TRUE(QFile::copy(DisplayFixture("Si.at"), otherPath));
  QFile::setPermissions(otherPath, QFile::ReadOwner | QFile::WriteOwner);
  QPointer<TDisplayWindow> other = OpenInDisplayWindow(otherPath);
  ASSERT_TRUE(other);
  gDisplayWindow = mWindow;
  gFrontWindow = mWindow;
  CapturingMessageSink sink;
  bool asked = false;
  // A dialog that opens anyway is counted and closed.
  int dialogs = 0;
  QTimer watch;
  watch.setInterval(20);
  QObject::connect(&watch, &QTimer::timeout, [&dialogs] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      ++dialogs;
      dialog->reject();
    }
  });
  EngineHooks hooks;
  hooks.handleEvents = [&] {
    QCoreApplication::processEvents();
    if (asked || !(mSimulation->fStatus & kStatusPotentials) || mSimulation->fCurrentSlice < 1) return;
    asked = true;
    ASSERT_TRUE(CalculationRunning());
    watch.start();
    for (const SetUpCommand& c : kSetUps) {
      SCOPED_TRACE(c.code);
      EXPECT_FALSE(StatusEnabled(c.code));
      EXPECT_FALSE(ItemEnabled(c.action));
      // By code through the program, and straight to the window as the
      // simulation window's menus send it: taken, and nothing happens.
      EXPECT_TRUE(HandleQuorinCommand(FourCharCodeOf(c.code)));
      EXPECT_TRUE(mWindow->handleCommand(int(FourCharCodeOf(c.code))));
      QCoreApplication::processEvents();
    }
    // Another document's run waits too: it would take over the one print
    // file the running calculation writes its report to.
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->handleCommand(int(C("calc"))));
    EXPECT_EQ(other->GetSimulation()->fStatus & kStatusPotentials, 0);
    EXPECT_FALSE(QFile::exists(mDir.filePath("Si.p_prnt")));
    watch.stop();
  };
  const EngineHooks previous = SetEngineHooks(hooks);
  RunFullCalculation(mWindow);
  SetEngineHooks(previous);
  ASSERT_TRUE(asked);
  EXPECT_EQ(dialogs, 0);
  // The refusal names the running work.
  EXPECT_TRUE(sink.log().contains("\"Show Specimen Parameters\" waits: the calculation of \"Simulation: Si001\" is running"))
      << sink.log().toStdString();
  EXPECT_FALSE(CalculationRunning());
  // The run went on to its end with the parameters it started with.
  EXPECT_TRUE(mSimulation->fStatus & kStatusExitWaves) << mSimulation->fStatus;

  // Back at once, for the shortcuts too, before any menu is opened again.
  for (const char* action : {"actionEditSpecimen", "actionEditMicroscope", "actionShow_Main_Parameters"})
    EXPECT_TRUE(TestApplication()->FindAction(action)->isEnabled()) << action;
  gDisplayWindow = mWindow;
  gFrontWindow = mWindow;
  EXPECT_TRUE(StatusEnabled("eSpc"));
  EXPECT_TRUE(ItemEnabled("actionEditSpecimen"));
}

// Full Calculation in a folder the user may not write (a shared data disk):
// each file it could not make is named, the chain stops at the first step,
// the log says that nothing was written elsewhere, and the folder holds no
// new file.
TEST(ReadOnlyFolder, FullCalculationSaysWhereItCouldNotWriteAndStops) {
  TestApplication();
  EnsureStructureDisplayInstalled();
  QTemporaryDir dir;
  const QString path = dir.filePath("Si001.at");
  ASSERT_TRUE(QFile::copy(DisplayFixture("Si001.at"), path));
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
  TDisplayWindow* window = OpenInDisplayWindow(path);
  ASSERT_TRUE(window);
  const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
  QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
  CapturingMessageSink sink;
  const bool ran = AsUnprivilegedUser([&] { RunFullCalculation(window); });
  QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  CloseAllDisplayWindows();
  if (!ran) GTEST_SKIP() << "the test cannot run as an ordinary user";
  // One refusal, one box: the result file's; the print file and the folder
  // go to the log.
  EXPECT_EQ(sink.messages(), QStringList({"Error creating the file " + dir.filePath("Si001.pout")}));
  EXPECT_TRUE(sink.log().contains("Error creating the file Si001.p_prnt")) << sink.log().toStdString();
  EXPECT_TRUE(sink.log().contains("The results of Si001.at are written beside its structure file, in " + dir.path() +
                                  ", which cannot be written: the calculation stopped there and wrote nothing "
                                  "elsewhere."))
      << sink.log().toStdString();
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), before);
}
