// The command table, the messages and the menu states of the image window.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "gui/QuorinGlobals.h"
#include "app/TQuorinApplication.h"
#include "core/messaging/FourCharCode.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/TSelection.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"

namespace {

class ImageWindowCommandsTest : public ::testing::Test {
protected:
  void SetUp() override { PrepareImageWindowTest(); }
  void TearDown() override { CloseAllImageWindows(); }
};

// A listener that records the messages it is sent.
class RecordingListener : public TListener {
public:
  bool ListenToMessage(TMessage& message) override {
    received << message.id;
    return false;
  }
  QList<unsigned long long> received;
};

TImageWindow* FrontWindow(TImage* image) {
  TImageWindow* window = DisplayInWindow(image);
  gFrontWindow = window;
  return window;
}

bool Enabled(const char* name) {
  QAction* action = TestApplication()->FindAction(name);
  return action && action->isEnabled();
}

void RunImageHandlers(TImageWindow* window) {
  window->on_actionFileMenuAboutToShow();
  window->on_actionEditMenuAboutToShow();
  window->on_actionViewMenuAboutToShow();
  window->on_actionReconstructionMenuAboutToShow();
  window->on_actionImageMenuAboutToShow();
  window->on_actionImageStackMenuAboutToShow();
}

} // namespace

TEST_F(ImageWindowCommandsTest, UndoReachesTheWindowBaseAndUnknownCodesAreNotTaken) {
  TImageWindow* window = FrontWindow(IndexImage(32, 32));
  EXPECT_TRUE(window->handleCommand(int(FourCharCode("undo"))));
  EXPECT_FALSE(window->handleCommand(int(FourCharCode("zzzz"))));
}

TEST_F(ImageWindowCommandsTest, DisplayModesChangeTheViewAndTellListeners) {
  TImageWindow* window = FrontWindow(ComplexIndexImage(16, 16));
  RecordingListener listener;
  window->AddListener(&listener, FourCharCode("chIM"));
  EXPECT_TRUE(window->handleCommand(int(FourCharCode("real"))));
  EXPECT_EQ(window->GetImage()->mComplexDisplayMode, kRealPart);
  EXPECT_TRUE(window->WasHandled());
  EXPECT_TRUE(window->handleCommand(int(FourCharCode("phas"))));
  EXPECT_EQ(window->GetImage()->mComplexDisplayMode, kPhase);
  bool enabled = false, marked = false;
  ASSERT_TRUE(window->GetCommandStatus(FourCharCode("phas"), &enabled, &marked));
  EXPECT_TRUE(enabled);
  EXPECT_TRUE(marked);
  ASSERT_TRUE(window->GetCommandStatus(FourCharCode("modu"), &enabled, &marked));
  EXPECT_FALSE(marked);
  window->RemoveListener(&listener);
}

TEST_F(ImageWindowCommandsTest, PalettesAreApplied) {
  TImageWindow* window = FrontWindow(IndexImage(16, 16));
  EXPECT_TRUE(window->handleCommand(int(FourCharCode("rnbo"))));
  EXPECT_EQ(window->GetImage()->mPaletteType, kRainbowPalette);
  bool enabled = false, marked = false;
  window->GetCommandStatus(FourCharCode("rnbo"), &enabled, &marked);
  EXPECT_TRUE(marked);
  window->GetCommandStatus(FourCharCode("gray"), &enabled, &marked);
  EXPECT_FALSE(marked);
}

TEST_F(ImageWindowCommandsTest, MessagesNeedARegistrationExceptClose) {
  TImageWindow* window = FrontWindow(IndexImage(16, 8));
  TImage* shown = window->GetImage();
  TImage transform(16, 4, nullptr, 90.0f, FloatData);

  // Not registered: the transform is ignored.
  TMessage unregistered(nullptr, FourCharCode("Lfft"), &transform);
  EXPECT_FALSE(window->ListenToMessage(unregistered));
  EXPECT_EQ(window->GetImage(), shown);

  // Registered: another height replaces the image by a copy.
  window->AddMessageCode(FourCharCode("Lfft"));
  TMessage linked(nullptr, FourCharCode("Lfft"), &transform);
  window->ListenToMessage(linked);
  ASSERT_NE(window->GetImage(), &transform);
  EXPECT_EQ(window->GetImage()->Height(), 4);
  EXPECT_EQ(window->GetImage()->GetWindow(), window);

  // Lfft without an image ends the link.
  TMessage ended(nullptr, FourCharCode("Lfft"), nullptr);
  window->ListenToMessage(ended);
  EXPECT_FALSE(window->HasMessageCode(FourCharCode("Lfft")));

  // clos is answered without registration: the closing window stops listening.
  TImageWindow* other = DisplayInWindow(IndexImage(8, 8));
  window->AddListener(other);
  ASSERT_TRUE(window->HasListener(other));
  TMessage closing(nullptr, FourCharCode("clos"), static_cast<TWindow*>(other));
  EXPECT_FALSE(window->ListenToMessage(closing));
  EXPECT_FALSE(window->HasListener(other));
}

TEST_F(ImageWindowCommandsTest, ClosingTheLeaderReleasesItsFollower) {
  TImageWindow* leader = FrontWindow(IndexImage(16, 16));
  RecordingListener follower;
  leader->AddListener(&follower, FourCharCode("Lfft"));
  delete leader;
  EXPECT_FALSE(follower.HasMessageCode(FourCharCode("Lfft")));
}

TEST_F(ImageWindowCommandsTest, MenuStatesFollowTheImage) {
  struct Case {
    const char* what;
    int width, height;
    bool complex, fourier;
    const char* entry;
    bool enabled;
  };
  const Case cases[] = {
      // A complex Fourier transform: forward entries off, inverse and parts on.
      {"complex FT", 64, 64, true, true, "actionFFT", false},
      {"complex FT", 64, 64, true, true, "actionPower_Spectrum", false},
      {"complex FT", 64, 64, true, true, "actionMin_and_Max", false},
      {"complex FT", 64, 64, true, true, "actionGaussian_Low_Pass_Filter", false},
      {"complex FT", 64, 64, true, true, "actionRotate", false},
      {"complex FT", 64, 64, true, true, "actionIFFT", true},
      {"complex FT", 64, 64, true, true, "actionReal_Part", true},
      {"complex FT", 64, 64, true, true, "actionFindFocusFromImage", true},
      // Not square: the filters needing a square and the linked transform are off.
      {"512 x 256", 512, 256, false, false, "actionWienerFilterNormal", false},
      {"512 x 256", 512, 256, false, false, "actionGaussian_Low_Pass_Filter", false},
      {"512 x 256", 512, 256, false, false, "actionLinked_Fourier_Transform", false},
      {"512 x 256", 512, 256, false, false, "action1D_Image", false},
      {"512 x 256", 512, 256, false, false, "actionFFT", true},
      // Binning by the size.
      {"150 x 150", 150, 150, false, false, "actionBin2x2", true},
      {"150 x 150", 150, 150, false, false, "actionBin3x3", true},
      {"150 x 150", 150, 150, false, false, "actionBin4x4", false},
      {"300 x 300", 300, 300, false, false, "actionBin4x4", true},
      // A complex square real-space image.
      {"complex square", 64, 64, true, false, "actionBGSNormal", true},
      {"complex square", 64, 64, true, false, "actionGaussian_Low_Pass_Filter", true},
      {"complex square", 64, 64, true, false, "actionWienerFilterNormal", false},
      {"complex square", 64, 64, true, false, "actionBGSWeak", false},
      {"complex square", 64, 64, true, false, "actionIFFT", false},
      // An uncalibrated image has no scale bar.
      {"uncalibrated", 64, 64, false, false, "actionScaleBar", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.what << ": " << c.entry);
    TImage* image = c.complex ? ComplexIndexImage(c.width, c.height) : IndexImage(c.width, c.height);
    if (c.fourier) image->mRealSpace = false;
    TImageWindow* window = FrontWindow(image);
    RunImageHandlers(window);
    EXPECT_EQ(Enabled(c.entry), c.enabled);
    CloseAllImageWindows();
  }
}

TEST_F(ImageWindowCommandsTest, ASquareSelectionEnablesTheSquareFilters) {
  TImageWindow* window = FrontWindow(IndexImage(512, 256));
  window->SetSelection(RectSelection(window, 10, 0, 256, 256));
  RunImageHandlers(window);
  EXPECT_TRUE(Enabled("actionWienerFilterNormal"));
  EXPECT_TRUE(Enabled("actionLinked_Fourier_Transform"));
  EXPECT_TRUE(Enabled("actionCut"));
  EXPECT_EQ(TestApplication()->FindAction("actionExtract_Volume_to_New_Stack")->text(), "Extract New Stack from Selection");
}

TEST_F(ImageWindowCommandsTest, ALinkedFollowerTurnsTheLinkedTransformOff) {
  TImageWindow* window = FrontWindow(IndexImage(64, 64));
  RunImageHandlers(window);
  EXPECT_TRUE(Enabled("actionLinked_Fourier_Transform"));
  RecordingListener follower;
  window->AddListener(&follower, FourCharCode("Lfft"));
  RunImageHandlers(window);
  EXPECT_FALSE(Enabled("actionLinked_Fourier_Transform"));
  window->RemoveListener(&follower);
}

TEST_F(ImageWindowCommandsTest, SaveEntriesNameTheImage) {
  TImage* image = IndexImage(16, 16);
  image->SetName(QString());
  TImageWindow* window = FrontWindow(image);
  ASSERT_EQ(window->windowTitle(), "A0 : untitled");
  window->SetWindowTitle("A3 : untitled 2");
  RunImageHandlers(window);
  QAction* save = TestApplication()->FindAction("actionSave");
  EXPECT_EQ(save->text(), "Save Image \"untitled 2\"...");
  EXPECT_TRUE(save->isEnabled()); // a new image is modified
  EXPECT_FALSE(Enabled("actionSave_As"));

  window->GetImage()->SetName("test");
  window->GetImage()->mHasFile = true;
  window->GetImage()->mModified = false;
  RunImageHandlers(window);
  EXPECT_EQ(save->text(), "Save Image \"test\"");
  EXPECT_FALSE(save->isEnabled());
  EXPECT_TRUE(Enabled("actionSave_As"));
  EXPECT_EQ(TestApplication()->FindAction("actionSave_As")->text(), "Save Image As...");
}

TEST_F(ImageWindowCommandsTest, OnlyPerformedCommandsStayEnabledAfterTheStatePass) {
  TImageWindow* window = FrontWindow(ComplexIndexImage(64, 64));
  QMenu* view = TestApplication()->FindMenu("menuView");
  ASSERT_TRUE(view);
  Q_EMIT view->aboutToShow();
  TestApplication()->UpdateMenuState(view);
  // The display modes and the table view are performed, the line plots not yet.
  EXPECT_TRUE(Enabled("complexModulus"));
  EXPECT_TRUE(Enabled("actionViewAsRaster_Image"));
  EXPECT_TRUE(Enabled("actionViewAsTable"));
  EXPECT_FALSE(Enabled("actionViewAsLine_Plot"));
  QMenu* images = TestApplication()->FindMenu("menuImages");
  Q_EMIT images->aboutToShow();
  TestApplication()->UpdateMenuState(images);
  EXPECT_TRUE(Enabled("actionFFT"));
  EXPECT_TRUE(Enabled("actionLaplacian"));
  EXPECT_TRUE(Enabled("actionFind_Peaks"));
  EXPECT_TRUE(Enabled("actionAdd_Lattice"));
  // With a lattice and peaks the rules offer the lattice entries and the
  // displacement analysis.
  window->handleCommand(int(FourCharCode("ALtc")));
  window->AddObject(new TPeakList());
  Q_EMIT images->aboutToShow();
  TestApplication()->UpdateMenuState(images);
  EXPECT_TRUE(Enabled("actionFit_Lattice"));
  EXPECT_TRUE(Enabled("actionAnalyze_Displacements_from_Lattice"));
}

TEST_F(ImageWindowCommandsTest, ViewAsRasterReopensTheImageInAFreshWindow) {
  TImageWindow* window = FrontWindow(IndexImage(16, 16, "kept"));
  TImage* image = window->GetImage();
  window->handleCommand(int(FourCharCode("rast")));
  FlushEvents();
  ASSERT_EQ(ImageWindows().size(), 1);
  EXPECT_EQ(ImageWindows().first()->GetImage(), image);
}

TEST_F(ImageWindowCommandsTest, FunctionOfRThetaOpensThePolarDistributionOfTheFrontWindow) {
  QAction* polar = TestApplication()->FindAction("actionPolar");
  ASSERT_TRUE(polar);
  // It sits in the Transform submenu of the Processing menu.
  EXPECT_TRUE(TestApplication()->FindMenu("menuTransform")->actions().contains(polar));
  TImageWindow* window = FrontWindow(IndexImage(64, 64, "lattice"));
  window->on_actionImageMenuAboutToShow();
  EXPECT_TRUE(polar->isEnabled());
  polar->trigger();
  ASSERT_EQ(ImageWindows().size(), 2);
  TImageWindow* result = ImageWindows().last();
  EXPECT_EQ(result->GetImage()->GetName(), "Polar distribution of lattice");
  EXPECT_EQ(result->GetImage()->Height(), 1024); // one row per angle

  // Off for a volume's section, and once no image window is in front.
  TImageWindow* section = FrontWindow(IndexImage(16, 16, "section"));
  section->GetImage()->mType = FourCharCode("sect");
  section->on_actionImageMenuAboutToShow();
  EXPECT_FALSE(polar->isEnabled());
  section->GetImage()->mType = FourCharCode("imag");
  gFrontWindow = window;
  window->on_actionImageMenuAboutToShow();
  ASSERT_TRUE(polar->isEnabled());
  gFrontWindow = nullptr;
  Q_EMIT TestApplication()->FindMenu("menuImages")->aboutToShow();
  EXPECT_FALSE(polar->isEnabled());
}
