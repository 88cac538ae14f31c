// The stop dialog of long calculations and the script's progress bar.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <cstdlib>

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

// The share of the bar's middle row drawn in the highlight colour rather
// than the base colour.
double FilledShare(QProgressBar* bar) {
  const QImage picture = bar->grab().toImage();
  const QColor filled = bar->palette().color(QPalette::Highlight), empty = bar->palette().color(QPalette::Base);
  const auto distance = [](QRgb p, const QColor& c) {
    return std::abs(qRed(p) - c.red()) + std::abs(qGreen(p) - c.green()) + std::abs(qBlue(p) - c.blue());
  };
  const int y = picture.height() / 2;
  int count = 0;
  for (int x = 0; x < picture.width(); ++x)
    if (distance(picture.pixel(x, y), filled) < distance(picture.pixel(x, y), empty)) ++count;
  return double(count) / picture.width();
}

// The window shows its title and a bar filled as far as the progress set.
TEST_F(StopDialogTest, PictureOfTheProgressWindow) {
  OpenProgressWindow("Reading Structure File...");
  SetProgress(40);
  TProgressWindow* shown = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* p = dynamic_cast<TProgressWindow*>(w)) shown = p;
  ASSERT_NE(shown, nullptr);
  SaveScreenshot(shown, "progress_window");
  EXPECT_TRUE(shown->isVisible());
  EXPECT_EQ(shown->windowTitle(), "Reading Structure File...");
  EXPECT_EQ(shown->progressBar()->value(), 40);
  EXPECT_NEAR(FilledShare(shown->progressBar()), 0.4, 0.06);
  SetProgress(80, "Slicing");
  EXPECT_EQ(shown->windowTitle(), "Slicing");
  EXPECT_NEAR(FilledShare(shown->progressBar()), 0.8, 0.06);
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
