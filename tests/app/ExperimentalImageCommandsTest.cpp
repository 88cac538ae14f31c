// The commands that choose the experimental image and the actions that
// follow it: the front image as experimental image, once or twice, a
// complex one, none in front, and the experimental image going away.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QWidget>

#include <vector>

#include "analysis/ImageMatching.h"
#include "analysis/refinement/ExperimentalImage.h"
#include "analysis/refinement/TMicroscopeRefinement.h"
#include "app/TQuorinApplication.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/TArray.h"
#include "gui/QuorinGlobals.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "tests/app/AppTestEnvironment.h"

namespace experimental_image_commands_test {

// A window in front that shows an image.
class FrontImageWindow : public QWidget, public TImageHost {
public:
  explicit FrontImageWindow(TImage* image) : mImage(image) {}
  void ShowHostedImage(TImage* image) override { mImage = image; }
  void ReleaseImageAndClose() override { mImage = nullptr; }
  TImage* HostedImage() const override { return mImage; }

private:
  TImage* mImage;
};

const char* const kActions[] = {"actionCompare_Image_Simulation", "actionCompare_XW_Amplitude_Simulation",
                                "actionCompare_XW_Phase_Simulation", "actionRefine_Parameters",
                                "actionRefine_Structure"};

std::vector<bool> ActionStates() {
  std::vector<bool> states;
  for (const char* name : kActions) {
    QAction* action = TestApplication()->FindAction(name);
    states.push_back(action != nullptr && action->isEnabled());
  }
  return states;
}

class ExperimentalImageCommandsTest : public ::testing::Test {
protected:
  ExperimentalImageCommandsTest() : mFrontBefore(gCurrentFrontImageWindow) {}
  ~ExperimentalImageCommandsTest() override {
    ClearExperimentalImage();
    QCoreApplication::processEvents();
    gCurrentFrontImageWindow = mFrontBefore;
  }
  void UseFront() { ASSERT_TRUE(TestApplication()->handleCommand(int(FourCharCode("uxpi")))); }
  QWidget* mFrontBefore;
};

TImage Picture(bool complex) {
  const std::vector<float> values = {1, 2, 4, 9};
  TImage real(2, 2, FloatData, values.data(), 90.0f);
  TImage image = complex ? TImage(real, real) : real;
  image.SetName("lattice");
  return image;
}

TEST_F(ExperimentalImageCommandsTest, TheFrontImageTwiceLeavesOneExperiment) {
  TImage source = Picture(false);
  FrontImageWindow front(&source);
  gCurrentFrontImageWindow = &front;
  UseFront();
  TImage* first = gExperimentalImage;
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, &source) << "a copy";
  UseFront();
  ASSERT_NE(gExperimentalImage, nullptr);
  EXPECT_EQ(gExperimentalImage->GetName(), QString("Experiment-lattice"));
  EXPECT_EQ(gExperimentalImageName, QString("Experiment-lattice"));
  EXPECT_FLOAT_EQ(float(gMeanOfExperiment), 4.0f);
  EXPECT_EQ(ActionStates(), std::vector<bool>(5, true));
  EXPECT_EQ(source.GetName(), QString("lattice")) << "the front image keeps its name";
}

TEST_F(ExperimentalImageCommandsTest, AComplexFrontImageLeavesRefineParametersOff) {
  TImage source = Picture(true);
  FrontImageWindow front(&source);
  gCurrentFrontImageWindow = &front;
  UseFront();
  ASSERT_TRUE(HasExperimentalImage());
  EXPECT_EQ(ActionStates(), (std::vector<bool>{true, true, true, false, true}));
}

TEST_F(ExperimentalImageCommandsTest, NoImageInFrontClearsAndEnablesNothing) {
  TImage source = Picture(false);
  FrontImageWindow front(&source);
  gCurrentFrontImageWindow = &front;
  UseFront();
  ASSERT_TRUE(HasExperimentalImage());
  gCurrentFrontImageWindow = nullptr;
  UseFront();
  EXPECT_FALSE(HasExperimentalImage());
  EXPECT_TRUE(gExperimentalImageName.isEmpty());
  EXPECT_EQ(ActionStates(), std::vector<bool>(5, false));
}

TEST_F(ExperimentalImageCommandsTest, TheActionsGoOffWithTheExperimentalImage) {
  TImage source = Picture(false);
  FrontImageWindow front(&source);
  gCurrentFrontImageWindow = &front;
  UseFront();
  ASSERT_EQ(ActionStates(), std::vector<bool>(5, true));
  // Its window closes: the image ends, and with it the actions.
  ClearExperimentalImage();
  QCoreApplication::processEvents();
  EXPECT_EQ(ActionStates(), std::vector<bool>(5, false));
}

}  // namespace experimental_image_commands_test
