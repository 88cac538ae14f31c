// The experimental image in image windows: Use Front Image as the
// Experimental Image twice leaves one "Experiment-" window, which closes
// without a question and takes the experimental image with it; Load
// Experimental Image... replaces the window before.

#include <gtest/gtest.h>

#include <QApplication>

#include "analysis/ImageMatching.h"
#include "analysis/refinement/ExperimentalImage.h"
#include "app/TQuorinApplication.h"
#include "core/messaging/FourCharCode.h"
#include "gui/QuorinGlobals.h"
#include "image/TImage.h"
#include "image/ui/window/TImageWindow.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"

namespace experiment_windows_test {

int ExperimentWindows() {
  int n = 0;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* window = qobject_cast<TImageWindow*>(widget); window && window->isVisible() &&
                                                             window->windowTitle().contains("Experiment-"))
      ++n;
  return n;
}

class ExperimentWindowsTest : public ::testing::Test {
protected:
  void SetUp() override { PrepareImageWindowTest(); }
  void TearDown() override {
    ClearExperimentalImage();
    CloseAllImageWindows();
  }
};

TEST_F(ExperimentWindowsTest, FrontImageTwiceLeavesOneExperimentWindow) {
  TImageWindow* front = DisplayInWindow(IndexImage(8, 6, "grains"));
  ASSERT_NE(front, nullptr);
  gCurrentFrontImageWindow = front;
  for (int i = 0; i < 2; ++i) {
    // The image window is brought to the front again each time.
    gCurrentFrontImageWindow = front;
    gFrontWindow = front;
    ASSERT_TRUE(TestApplication()->handleCommand(int(FourCharCode("uxpi"))));
    FlushEvents();
  }
  EXPECT_EQ(ExperimentWindows(), 1);
  ASSERT_TRUE(HasExperimentalImage());
  EXPECT_EQ(gExperimentalImage->GetName(), QString("Experiment-grains"));

  // Closing the experimental window ends the image.
  qobject_cast<TImageWindow*>(gExperimentalImage->GetWindow())->close();
  FlushEvents();
  EXPECT_FALSE(HasExperimentalImage());
  EXPECT_EQ(ExperimentWindows(), 0);
}

TEST_F(ExperimentWindowsTest, LoadingReplacesTheWindowBefore) {
  int n = 0;
  const ExperimentalImageImporter previous = SetExperimentalImageImporter([&] { return IndexImage(4, 4, n++ ? "second" : "first"); });
  ASSERT_TRUE(TestApplication()->handleCommand(int(FourCharCode("lxim"))));
  FlushEvents();
  ASSERT_TRUE(TestApplication()->handleCommand(int(FourCharCode("lxim"))));
  FlushEvents();
  EXPECT_EQ(ExperimentWindows(), 1);
  ASSERT_TRUE(HasExperimentalImage());
  EXPECT_EQ(gExperimentalImage->GetName(), QString("Experiment-second-"));
  SetExperimentalImageImporter(previous);
}

}  // namespace experiment_windows_test
