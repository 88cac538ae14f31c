// While a calculation runs and lets the interface handle events, the
// commands that change what it uses (the specimen, microscope, simulation,
// STEM and CBED set-ups among them) are off in the menus and do nothing when
// they arrive by code, shortcut or the simulation window's menus; they come
// back once the run has ended. Full Calculation runs on the silicon file and
// the commands are given from inside its event processing.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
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
#include "simulation/ui/display/RunInputCommands.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/simulation/ui/display/DisplayWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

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
    ASSERT_TRUE(mDir.isValid());
    const QString path = mDir.filePath("Si001.at");
    ASSERT_TRUE(QFile::copy(DisplayFixture("Si001.at"), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    mWindow = OpenInDisplayWindow(path);
    ASSERT_TRUE(mWindow);
    mSimulation = mWindow->GetSimulation();
    ASSERT_TRUE(mSimulation);
    // Through 21.72 Å: the run has slices enough to give commands in.
    AnswerNextModal([](QWidget* dialog) {
      TypeIntoField(dialog, "thicknessStart", "10.86");
      TypeIntoField(dialog, "thicknessEnd", "21.72");
      TypeIntoField(dialog, "thicknessIncrement", "5.43");
      static_cast<QDialog*>(dialog)->accept();
    });
    ASSERT_TRUE(mWindow->handleCommand(int(C("eSpc"))));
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
  for (const SetUpCommand& c : kSetUps) EXPECT_TRUE(ChangesWhatARunUses(FourCharCodeOf(c.code))) << c.code;
  gDisplayWindow = mWindow;
  gFrontWindow = mWindow;
  const bool specimenBefore = StatusEnabled("eSpc");
  ASSERT_TRUE(specimenBefore);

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
  hooks.processEvents = [&] {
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
    watch.stop();
  };
  const EngineHooks previous = SetEngineHooks(hooks);
  RunFullCalculation(mWindow);
  SetEngineHooks(previous);
  ASSERT_TRUE(asked);
  EXPECT_EQ(dialogs, 0);
  EXPECT_TRUE(sink.log().contains("\"eSpc\" waits: a calculation is running")) << sink.log().toStdString();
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
