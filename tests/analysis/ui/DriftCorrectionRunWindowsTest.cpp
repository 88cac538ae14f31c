// What a drift-correction run shows: the stop dialog while the refinement is
// prepared and grows its lines, then the "Mean Absolute Image Difference"
// graph that fills, finishes, or stops the run with its button.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QThread>

#include "analysis/drift/STEMdriftCorrectionRecord.h"
#include "analysis/drift/ScanMergeDriver.h"
#include "analysis/ui/TDriftCorrectionRunWindows.h"
#include "analysis/ui/TRunningChiSquareWindow.h"
#include "core/numeric/Abort.h"
#include "image/ui/window/TImageWindow.h"
#include "gui/StopCalculationDialog.h"
#include "tests/analysis/SyntheticScans.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"

namespace drift_correction_run_windows_test {

// Under an X server the whole screen, as the user sees it (window manager
// included), else the window's own picture; only with QUORIN_SCREENSHOT_DIR.
void Screenshot(QWidget& widget, const char* name) {
  const QByteArray dir = qgetenv("QUORIN_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  for (int i = 0; i < 20; ++i) {
    QApplication::processEvents();
    QThread::msleep(25);
  }
  if (QGuiApplication::platformName() == "xcb") {
    QDir().mkpath(QString::fromLocal8Bit(dir));
    QProcess::execute("import", {"-window", "root", QDir(QString::fromLocal8Bit(dir)).filePath(QString(name) + ".png")});
  } else {
    SaveWindowScreenshot(widget, name);
  }
}

// The run's windows, with what the test saw of them on the way.
class WatchedRunWindows : public TDriftCorrectionRunWindows {
public:
  void refinementStarted() override {
    TDriftCorrectionRunWindows::refinementStarted();
    stopShown = StopDialog() && StopDialog()->isVisible();
    stopMessage = StopDialog() ? StopDialog()->messageLabel()->text() : QString();
    if (StopDialog()) Screenshot(*StopDialog(), "drift-stop-dialog");
  }
  void refinementPoint(int iteration, double mad) override {
    TDriftCorrectionRunWindows::refinementPoint(iteration, mad);
    stopGoneDuringPoints = stopGoneDuringPoints && StopDialog() == nullptr;
    ++points;
    if (iteration == stopAt && ProgressWindow()) ProgressWindow()->StopButton()->click();
  }
  bool stopShown = false, stopGoneDuringPoints = true;
  QString stopMessage;
  int points = 0, stopAt = -1;
};

class DriftCorrectionRunWindowsTest : public ::testing::Test {
protected:
  void SetUp() override {
    PrepareImageWindowTest();
    gAbort = false;
  }
  void TearDown() override {
    gAbort = false;
    FlushEvents();
  }

  void run(WatchedRunWindows& windows) {
    const SyntheticScans scans = MakeSyntheticScans(SyntheticScanOptions{96, 96});
    NSMergeStruct merge;
    merge.numInitialGlobalIterations = 1;
    merge.numRefinementCycles = 6;
    merge.pixelsMovedThreshold = 0;
    merge.reportProgress = false;
    merge01(scans.angles, scans.scans, merge, &windows);
    merge02(merge, &windows);
  }
};

TEST_F(DriftCorrectionRunWindowsTest, StopDialogThenTheGraphUntilFinished) {
  WatchedRunWindows windows;
  run(windows);
  EXPECT_TRUE(windows.stopShown);
  EXPECT_EQ(windows.stopMessage, "STEM Drift correction in Progress");
  EXPECT_TRUE(windows.stopGoneDuringPoints);
  EXPECT_EQ(windows.StopDialog(), nullptr);
  TRunningChiSquareWindow* graph = windows.ProgressWindow();
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(graph->windowTitle(), "Mean Absolute Image Difference");
  EXPECT_EQ(graph->size(), QSize(600, 450));
  EXPECT_TRUE(graph->GraphWidget()->mToolsEnabled);
  EXPECT_EQ(graph->GraphWidget()->PointCount(), 6);
  EXPECT_TRUE(graph->GraphWidget()->IsFinished());
  EXPECT_EQ(graph->StopButton()->text(), "Finished");
  EXPECT_FALSE(graph->StopButton()->isEnabled());
  Screenshot(*graph, "drift-mean-absolute-difference");
  delete graph;
}

TEST_F(DriftCorrectionRunWindowsTest, TheGraphsStopButtonEndsTheRun) {
  WatchedRunWindows windows;
  windows.stopAt = 2;
  run(windows);
  EXPECT_EQ(windows.points, 3);
  TRunningChiSquareWindow* graph = windows.ProgressWindow();
  ASSERT_NE(graph, nullptr);
  EXPECT_FALSE(graph->GraphWidget()->IsFinished());
  EXPECT_EQ(graph->StopButton()->text(), "Stopped");
  delete graph;
}

TEST_F(DriftCorrectionRunWindowsTest, WithoutTheGraphTheStopDialogGoesAtTheEnd) {
  WatchedRunWindows windows;
  const SyntheticScans scans = MakeSyntheticScans(SyntheticScanOptions{64, 64});
  NSMergeStruct merge;
  merge.numInitialGlobalIterations = 1;
  merge.numRefinementCycles = 2;
  merge.graphProgress = false;
  merge.reportProgress = false;
  merge01(scans.angles, scans.scans, merge, &windows);
  merge02(merge, &windows);
  EXPECT_TRUE(windows.stopShown);
  EXPECT_EQ(windows.ProgressWindow(), nullptr);
  EXPECT_EQ(windows.StopDialog(), nullptr);
}

// The run's own display: the corrected stacks are volumes whose windows own
// them, so they paint and stay until closed.
TEST_F(DriftCorrectionRunWindowsTest, TheRunShowsTheCorrectedStacksInWindows) {
  const SyntheticScans scans = MakeSyntheticScans(SyntheticScanOptions{64, 64});
  STEMdriftCorrectionRecord r;
  r.numInitialGlobalIterations = 1;
  r.numRefinementCycles = 2;
  r.reportProgress = false;
  r.graphProgress = false;
  r.showIntermediateImages = r.showIntermediateDensities = true;
  r.imageStack = makeImageStackFromArray(scans.scans);
  r.useImageStack = true;
  r.scanFiles = {{"", 0}, {"", 90}};
  ASSERT_TRUE(runSTEM_DriftCorrection(r));
  FlushEvents();
  for (const char* name : {"Starting Images", "Corrected Images", "Corrected Density Maps", "finalImage"}) {
    TImageWindow* window = ImageWindowTitled(name);
    ASSERT_NE(window, nullptr) << name;
    EXPECT_FALSE(window->grab().isNull()) << name;
  }
  CloseAllImageWindows();
}

}  // namespace drift_correction_run_windows_test
