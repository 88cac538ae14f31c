// The stop dialog of long calculations and the script's progress bar.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "core/numeric/Abort.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptWindows.h"
#include "gui/ScriptProgressBar.h"
#include "gui/ProgressWindow.h"
#include "gui/StopCalculationDialog.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/script/ui/ScriptUiTestSupport.h"

namespace stopDialogTest {

class StopDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureScriptUiApplication();
  }
};

TEST_F(StopDialogTest, NewDialogClearsALeftStopAndStopSetsIt) {
  gAbort = true;
  TStopCalculationDialog dialog("Refining the lattice", nullptr);
  EXPECT_FALSE(gAbort);
  EXPECT_EQ(dialog.messageLabel()->text(), "Refining the lattice");
  EXPECT_EQ(dialog.size(), QSize(400, 75));
  EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
  dialog.show();
  SaveScreenshot(&dialog, "stop_dialog");
  QTest::mouseClick(dialog.stopButton(), Qt::LeftButton);
  EXPECT_TRUE(gAbort);
  EXPECT_EQ(dialog.messageLabel()->text(), "Canceled...");
  EXPECT_FALSE(dialog.isVisible());
  gAbort = false;

  TStopCalculationDialog plain(nullptr, nullptr);
  EXPECT_EQ(plain.messageLabel()->text(), "Calculation in Progress. ");
  EXPECT_EQ(plain.findChild<QLabel*>("label_2")->text(), "Press 'Stop' to cancel.");
}

TEST_F(StopDialogTest, PictureOfTheProgressWindow) {
  OpenProgressWindow("Reading Structure File...");
  SetProgress(40);
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* p = dynamic_cast<TProgressWindow*>(w)) SaveScreenshot(p, "progress_window");
  CloseProgressWindow();
}

TEST_F(StopDialogTest, ScriptProgressBarIsMadeOnceAndClosedAtTheEndOfEveryRun) {
  setprogressbar(10);  // nothing to set
  closeprogresswindow();
  EXPECT_EQ(gProgressBar, nullptr);
  openandsetprogresswindow("Fitting", nullptr, nullptr);
  TProgressBar* bar = gProgressBar;
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->windowTitle(), "Fitting");
  EXPECT_FALSE(bar->isVisible());
  openandsetprogresswindow("Again", nullptr, nullptr);
  EXPECT_EQ(gProgressBar, bar);
  setprogressbar(40);
  EXPECT_EQ(bar->value(), 40);

  // The driver closes it after a run, and a second run finds none.
  ScriptWindowHooks hooks = GetScriptWindowHooks();
  const ScriptWindowHooks previous = hooks;
  hooks.closeScriptProgressBar = closeprogresswindow;
  SetScriptWindowHooks(hooks);
  const char* script = "number x = 1;";
  ExecuteScript(script, long(strlen(script)));
  EXPECT_EQ(gProgressBar, nullptr);
  ExecuteScript(script, long(strlen(script)));
  EXPECT_EQ(gProgressBar, nullptr);
  SetScriptWindowHooks(previous);
}

}  // namespace stopDialogTest
