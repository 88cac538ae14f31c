// The shared menus while a graph window is in front: the items its graph
// allows, the texts and ticks it sets, and the items that no graph command
// performs, which stay disabled.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <memory>
#include <vector>

#include "app/TQuorinApplication.h"
#include "core/messaging/FourCharCode.h"
#include "display/ui/GraphWindows.h"
#include "display/ui/TGraphWindow.h"
#include "gui/QuorinGlobals.h"
#include "gui/TClipBoard.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "image/TLineTrace.h"
#include "image/peaks/TLattice.h"
#include "tests/app/AppTestEnvironment.h"

namespace {

QAction* Item(const char* name) { return TestApplication()->FindAction(name); }

bool On(const char* name) {
  QAction* action = Item(name);
  EXPECT_NE(action, nullptr) << name;
  return action && action->isEnabled();
}

bool SubmenuOn(const char* parent, const char* name) {
  QMenu* top = TestApplication()->FindMenu(parent);
  QMenu* menu = top ? top->findChild<QMenu*>(name) : nullptr;
  EXPECT_NE(menu, nullptr) << name;
  return menu && menu->menuAction()->isEnabled();
}

TImage* LineImage(bool complex, ImageDisplayMode mode) {
  std::vector<float> values(complex ? 32 : 16);
  for (size_t i = 0; i < values.size(); ++i) values[i] = float(i % 5);
  auto* image = new TImage(16, 1, values.data(), 90.0f, complex ? ComplexFloatData : FloatData);
  image->SetDisplayType(mode);
  image->SetName("profile");
  return image;
}

class GraphMenusTest : public ::testing::Test {
protected:
  void SetUp() override {
    TestApplication();
    InstallGraphWindows();
    if (gClipBoard) gClipBoard->Clear();
  }
  void TearDown() override {
    const QList<TGraphWindow*> windows = TGraphWindow::qGraphWindowList;
    for (TGraphWindow* window : windows) delete window;
    gFrontWindow = nullptr;
    if (gClipBoard) gClipBoard->Clear();
  }

  static TGraphWindow* Front(TImage* image) {
    auto* window = new TGraphWindow(image);
    window->setModified(false);
    Refresh(window);
    return window;
  }
  static void Refresh(TGraphWindow* window) {
    gFrontWindow = window;
    window->SetMenuItems();
  }
};

} // namespace

TEST_F(GraphMenusTest, ARealGraphAndItsTransform) {
  TGraphWindow* window = Front(LineImage(false, kDisplayLinePlot));
  for (const char* name : {"actionFFT", "actionPower_Spectrum", "actionMin_and_Max", "actionStatisticsAll",
                           "actionSmooth", "actionInvert", "actionPad", "actionFind_Peaks", "actionAuto_Correlation",
                           "actionAdd_Lattice", "actionCopy", "actionDuplicate", "actionSaveWindow"})
    EXPECT_TRUE(On(name)) << name;
  for (const char* name : {"actionIFFT", "actionReal_Part", "actionModulus", "actionPhase", "actionEdit_Lattice",
                           "actionFit_Lattice"})
    EXPECT_FALSE(On(name)) << name;
  EXPECT_FALSE(SubmenuOn("menuView", "menuComplex_Display_Mode"));
  EXPECT_FALSE(SubmenuOn("menuImages", "menuExtract_From_Complex"));

  window->doFFT();
  TGraphWindow* transform = TGraphWindow::qGraphWindowList.last();
  ASSERT_NE(transform, window);
  Refresh(transform);
  for (const char* name : {"actionFFT", "actionPower_Spectrum", "actionMin_and_Max", "actionSmooth",
                           "actionAuto_Correlation", "actionFind_Peaks"})
    EXPECT_FALSE(On(name)) << name;
  for (const char* name : {"actionIFFT", "actionReal_Part", "actionImaginary_Part", "actionModulus", "actionPhase"})
    EXPECT_TRUE(On(name)) << name;
  // A derived graph: modified, no file yet.
  EXPECT_TRUE(On("actionSave"));
  EXPECT_EQ(Item("actionSave")->text(), QString("Save \"Fourier Transform of profile...\""));
  EXPECT_FALSE(On("actionSave_As"));
}

TEST_F(GraphMenusTest, ItemsThatNoGraphCommandPerformsStayDisabled) {
  TGraphWindow* window = Front(LineImage(false, kDisplayLinePlot));
  // Objects exist, so the plain window's rule would offer Object Info.
  window->doAddLattice();
  Refresh(window);
  for (const char* name : {"actionInteger_1_Byte_Signed", "actionInteger_1_Byte_Unsigned", "actionInteger_2_Byte_Signed",
                           "actionInteger_2_Byte_Unsigned", "actionInteger_4_Byte_Signed",
                           "actionInteger_4_Byte_Unsigned", "actionReal_4_Byte", "actionComplex_8_Byte",
                           "actionKernelConvolution", "actionFit_Peaks_as_Single_Gaussians",
                           "actionFit_Peaks_as_Pairs_of_Gaussians", "actionCreateTable", "actionCreateLine_Plot",
                           "actionObject_Info"})
    EXPECT_FALSE(On(name)) << name;
  bool enabled = true, marked = false;
  for (const char* code : {"1Bsn", "8BCm", "Kern", "FPGa", "FP2F", "TBLE", "LPLT", "Info"}) {
    enabled = true;
    EXPECT_TRUE(TestApplication()->GetCommandStatus(FourCharCodeOf(code), &enabled, &marked)) << code;
    EXPECT_FALSE(enabled) << code;
  }
}

TEST_F(GraphMenusTest, ALatticeWithoutPeaksOffersOnlyItsEditing) {
  TGraphWindow* window = Front(LineImage(false, kDisplayLinePlot));
  window->doAddLattice();
  ASSERT_NE(window->GetLattice(), nullptr);
  Refresh(window);
  EXPECT_TRUE(On("actionEdit_Lattice"));
  for (const char* name : {"actionFit_Lattice", "actionKeep_Only_Peak_at_Lattice_Points",
                           "actionRemove_Peaks_at_Lattice_Points", "actionTab_Delimited_Text_File"})
    EXPECT_FALSE(On(name)) << name;
}

TEST_F(GraphMenusTest, ComplexDisplayItemsOnlyForComplexLinePlots) {
  TGraphWindow* lines = Front(LineImage(true, kDisplayComplexLinePlot));
  EXPECT_TRUE(SubmenuOn("menuView", "menuComplex_Display_Mode"));
  for (const char* name : {"complexModulus", "complexPhase", "complexRealPart"}) EXPECT_TRUE(On(name)) << name;
  EXPECT_TRUE(Item("complexModulus")->isChecked());
  lines->displayImagePhase();
  Refresh(lines);
  EXPECT_TRUE(Item("complexPhase")->isChecked());
  EXPECT_FALSE(Item("complexModulus")->isChecked());

  Front(LineImage(true, kDisplayArgandPlot));
  EXPECT_FALSE(SubmenuOn("menuView", "menuComplex_Display_Mode"));
  EXPECT_TRUE(On("actionCreateArgand_Plot"));
}

TEST_F(GraphMenusTest, ALineTraceGraphRefusesPasteInto) {
  TGraphWindow* source = Front(LineImage(false, kDisplayLinePlot));
  source->doCommandCopy();
  Refresh(source);
  EXPECT_TRUE(On("actionPasteInto"));
  EXPECT_EQ(Item("actionPasteInto")->text(), QString("Paste Into Graph"));

  std::vector<float> values(200 * 48, 1.0f);
  TImage image(200, 48, values.data(), 90.0f, FloatData);
  QPoint press(0, 0);
  auto trace = std::make_unique<TLineTrace>(press, &image, nullptr, true);
  trace->mEnd1 = FPoint{10, 20};
  trace->mEnd2 = FPoint{60, 20};
  ASSERT_TRUE(trace->finishCreate());
  auto* traced = new TGraphWindow(trace.get(), nullptr);
  Refresh(traced);
  EXPECT_FALSE(On("actionPasteInto"));
  EXPECT_EQ(Item("actionPasteInto")->text(), QString("Paste Into"));
  EXPECT_TRUE(On("actionPaste"));
  delete traced;
}
