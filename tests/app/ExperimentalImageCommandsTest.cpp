// The commands that choose the experimental image and the actions that
// follow it: the front image as experimental image, once or twice, a
// complex one, none in front, and the experimental image going away; the
// comparisons only once their dialogs exist.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QWidget>

#include <vector>

#include "analysis/ImageMatching.h"
#include "analysis/refinement/ComparisonCommands.h"
#include "analysis/refinement/MicroscopeRefinementRun.h"
#include "analysis/refinement/RefinementRun.h"
#include "analysis/refinement/ExperimentalImage.h"
#include "analysis/refinement/TMicroscopeRefinement.h"
#include "app/TQuorinApplication.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/TArray.h"
#include "gui/QuorinGlobals.h"
#include "gui/TWindow.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "simulation/multislice/TSimulation.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/support/CapturingMessageSink.h"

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

// Dialogs that are accepted at once and a table that takes the result, as
// the comparison windows install them.
struct ComparisonDialogs {
  int dialogs = 0;
  ComparisonCommandHooks previous;
  ComparisonDialogs() {
    ComparisonCommandHooks hooks = SetComparisonCommandHooks({});
    previous = hooks;
    hooks.imageComparisonDialog = [this](ExitWaveMode) {
      ++dialogs;
      return false;
    };
    hooks.twoImagesDialog = [this](std::unique_ptr<TImage>&, std::unique_ptr<TImage>&) {
      ++dialogs;
      return false;
    };
    hooks.showTable = [](TImage* result, const MatchingTableLayout&) {
      delete result;
      return nullptr;
    };
    SetComparisonCommandHooks(hooks);
    // The refinement's settings dialog and progress window, declining.
    previousSettings = SetStructureRefinementSettingsDialog([](TStructureRefinement&) { return false; });
    previousMaker = SetStructureRefinementProgressMaker([](std::shared_ptr<TStructureRefinement>) {
      return static_cast<StructureRefinementProgress*>(nullptr);
    });
    previousParameterSettings = SetParameterRefinementSettingsDialog([this](TMicroscopeRefinement&) {
      ++dialogs;
      return false;
    });
    previousParameterMaker = SetParameterRefinementProgressMaker([](std::shared_ptr<TMicroscopeRefinement>) {
      return static_cast<ParameterRefinementProgress*>(nullptr);
    });
    TestApplication()->updateExperimentActions();
  }
  ~ComparisonDialogs() {
    SetComparisonCommandHooks(previous);
    SetStructureRefinementSettingsDialog(previousSettings);
    SetStructureRefinementProgressMaker(previousMaker);
    SetParameterRefinementSettingsDialog(previousParameterSettings);
    SetParameterRefinementProgressMaker(previousParameterMaker);
    TestApplication()->updateExperimentActions();
  }
  StructureRefinementSettingsDialog previousSettings;
  StructureRefinementProgressMaker previousMaker;
  ParameterRefinementSettingsDialog previousParameterSettings;
  ParameterRefinementProgressMaker previousParameterMaker;
};

bool TwoImagesEnabled() {
  QAction* action = TestApplication()->FindAction("actionCompare_2Images");
  return action != nullptr && action->isEnabled();
}

class ExperimentalImageCommandsTest : public ::testing::Test {
protected:
  ExperimentalImageCommandsTest() : mFrontBefore(gCurrentFrontImageWindow), mFrontWindowBefore(gFrontWindow) {
    gFrontWindow = nullptr;
  }
  ~ExperimentalImageCommandsTest() override {
    ClearExperimentalImage();
    QCoreApplication::processEvents();
    gCurrentFrontImageWindow = mFrontBefore;
    gFrontWindow = mFrontWindowBefore;
  }
  void UseFront() { ASSERT_TRUE(TestApplication()->handleCommand(int(FourCharCode("uxpi")))); }
  QWidget* mFrontBefore;
  TWindow* mFrontWindowBefore;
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
  // Without their dialogs the comparisons and the refinements stay off.
  EXPECT_EQ(ActionStates(), std::vector<bool>(5, false));
  EXPECT_FALSE(TwoImagesEnabled());
  {
    ComparisonDialogs dialogs;
    EXPECT_EQ(ActionStates(), std::vector<bool>(5, true));
    EXPECT_TRUE(TwoImagesEnabled());
  }
  EXPECT_FALSE(TwoImagesEnabled());
  EXPECT_EQ(source.GetName(), QString("lattice")) << "the front image keeps its name";

  // The experiment's own window comes to the front once it is shown: taking
  // the front image then keeps the experiment, and copies nothing it freed.
  TImage* experiment = gExperimentalImage;
  FrontImageWindow experimentWindow(experiment);
  gCurrentFrontImageWindow = &experimentWindow;
  gFrontWindow = nullptr;
  UseFront();
  EXPECT_EQ(gExperimentalImage, experiment);
  EXPECT_EQ(gExperimentalImageName, QString("Experiment-lattice"));
  EXPECT_EQ(experiment->GetName(), QString("Experiment-lattice"));
}

TEST_F(ExperimentalImageCommandsTest, AComplexFrontImageLeavesRefineParametersOff) {
  TImage source = Picture(true);
  FrontImageWindow front(&source);
  gCurrentFrontImageWindow = &front;
  ComparisonDialogs dialogs;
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

// Another window in front of the image window (a graph, a structure): its
// image is not the front image, and the one behind is not taken either.
TEST_F(ExperimentalImageCommandsTest, AnotherWindowInFrontOfTheImageGivesNoExperiment) {
  TImage source = Picture(false);
  FrontImageWindow image(&source);
  gCurrentFrontImageWindow = &image;
  auto* graph = new TWindow(nullptr);
  gFrontWindow = graph;
  UseFront();
  EXPECT_FALSE(HasExperimentalImage());
  delete graph;
  gFrontWindow = nullptr;
}

TEST_F(ExperimentalImageCommandsTest, TheActionsGoOffWithTheExperimentalImage) {
  TImage source = Picture(false);
  FrontImageWindow front(&source);
  gCurrentFrontImageWindow = &front;
  ComparisonDialogs dialogs;
  UseFront();
  ASSERT_EQ(ActionStates(), std::vector<bool>(5, true));
  // Its window closes: the image ends, and with it the actions.
  ClearExperimentalImage();
  QCoreApplication::processEvents();
  EXPECT_EQ(ActionStates(), std::vector<bool>(5, false));
}

// The comparison codes are answered once their dialogs exist: each runs
// its dialog (here cancelled) and compares nothing.
TEST_F(ExperimentalImageCommandsTest, TheComparisonCodesRunTheirDialogs) {
  const unsigned codes[] = {FourCharCode("comp"), FourCharCode("cxwa"), FourCharCode("cxwp"), FourCharCode("cmp2")};
  for (unsigned code : codes) EXPECT_FALSE(TestApplication()->handleCommand(int(code))) << code;
  TImage source = Picture(false);
  FrontImageWindow front(&source);
  gCurrentFrontImageWindow = &front;
  UseFront();
  TSimulation* const simulation = gCurrentSimulation;
  gCurrentSimulation = nullptr;
  ComparisonDialogs dialogs;
  CapturingMessageSink sink;
  for (unsigned code : codes) EXPECT_TRUE(TestApplication()->handleCommand(int(code))) << code;
  gCurrentSimulation = simulation;
  // Without a simulation the simulation comparisons refuse before their
  // dialog; the two-image comparison needs none.
  EXPECT_EQ(dialogs.dialogs, 1);
  EXPECT_EQ(sink.messages(), QStringList(3, "There is no simulation to compare the experimental image with"));
}

// Refine Structure is answered once its settings dialog and progress
// window exist.
TEST_F(ExperimentalImageCommandsTest, RefineStructureIsAnsweredWithItsWindows) {
  EXPECT_FALSE(TestApplication()->handleCommand(int(FourCharCode("rfst"))));
  TImage source = Picture(false);
  FrontImageWindow front(&source);
  gCurrentFrontImageWindow = &front;
  UseFront();
  TSimulation* const simulation = gCurrentSimulation;
  gCurrentSimulation = nullptr;
  ComparisonDialogs dialogs;
  CapturingMessageSink sink;
  EXPECT_TRUE(TestApplication()->handleCommand(int(FourCharCode("rfst"))));
  gCurrentSimulation = simulation;
}

// Refine Parameters is answered once its settings dialog and progress window
// exist, and asks its dialog on the current simulation.
TEST_F(ExperimentalImageCommandsTest, RefineParametersIsAnsweredWithItsWindows) {
  EXPECT_FALSE(TestApplication()->handleCommand(int(FourCharCode("rfpr"))));
  TImage source = Picture(false);
  FrontImageWindow front(&source);
  gCurrentFrontImageWindow = &front;
  UseFront();
  TSimulation* const simulation = gCurrentSimulation;
  gCurrentSimulation = nullptr;
  ComparisonDialogs dialogs;
  CapturingMessageSink sink;
  EXPECT_TRUE(TestApplication()->handleCommand(int(FourCharCode("rfpr"))));
  EXPECT_EQ(sink.messages(), QStringList{"No Current Simulation\nMake sure there is an active Simulation Window"});
  EXPECT_EQ(dialogs.dialogs, 0);
  gCurrentSimulation = simulation;
}

}  // namespace experimental_image_commands_test
