// Crystallographic Image Processing of an image window: the even-sized copy
// it hands over, the window it opens, and when it is not offered.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QListWidget>

#include <memory>
#include <vector>

#include "analysis/ui/crystallography/CrystallographicWindows.h"
#include "analysis/ui/crystallography/TCrystallographicFourierAnalysisWindow.h"
#include "analysis/ui/crystallography/TGeometricPhaseAnalysisWindow.h"
#include "analysis/ui/crystallography/TGeometricPhaseImage.h"
#include "app/CommandDispatch.h"
#include "core/messaging/FourCharCode.h"
#include "gui/QuorinGlobals.h"
#include "image/TImage.h"
#include "image/TSelection.h"
#include "core/numeric/TArray.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"
#include "tests/analysis/ui/crystallography/LatticeTestImages.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"

namespace crystallographic_processing_command_test {

// The Fourier analysis window sets the lattice tools' aperture for its
// spectrum: the fixture puts it back for the tests that follow.
class CrystallographicProcessingCommandTest : public LatticeGlobalsTest {
protected:
  void SetUp() override {
    LatticeGlobalsTest::SetUp();
    PrepareImageWindowTest();
    CrystallographicWindowOpeners openers;
    openers.fourierAnalysis = [this](TImage* copy) { mCopies.emplace_back(copy); };
    SetCrystallographicWindowOpeners(openers);
  }
  void TearDown() override {
    SetCrystallographicWindowOpeners({});
    CloseAllImageWindows();
    LatticeGlobalsTest::TearDown();
  }
  TImageWindow* Front(TImage* image) {
    TImageWindow* window = DisplayInWindow(image);
    gFrontWindow = window;
    return window;
  }

  std::vector<std::unique_ptr<TImage>> mCopies;
};

TEST_F(CrystallographicProcessingCommandTest, TheCopyHasEvenSides) {
  struct Case {
    int width, height;
    double x, y, w, h;  // the selection, none when w is 0
    int left, top, copyWidth, copyHeight;
  };
  for (const Case& c : {Case{512, 256, 0, 0, 0, 0, 128, 0, 256, 256}, Case{256, 256, 0, 0, 0, 0, 0, 0, 256, 256},
                        Case{201, 301, 0, 0, 0, 0, 0, 50, 200, 200},
                        // 101 wide reaching the last column: one pixel further left.
                        Case{256, 256, 154, 10, 101, 100, 153, 10, 102, 100},
                        Case{256, 256, 20, 10, 101, 99, 20, 10, 102, 100}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " selection " << c.w);
    TImageWindow* window = Front(IndexImage(c.width, c.height, "crystal"));
    if (c.w > 0) window->SetSelection(RectSelection(window, c.x, c.y, c.w, c.h));
    mCopies.clear();
    ASSERT_TRUE(HandleQuorinCommand(FourCharCode("xprc")));
    ASSERT_EQ(mCopies.size(), 1u);
    const TImage& copy = *mCopies.front();
    EXPECT_EQ(copy.Width(), c.copyWidth);
    EXPECT_EQ(copy.Height(), c.copyHeight);
    EXPECT_EQ(copy.GetName(), "crystal");
    // Pixel (x, y) of an index image holds y·width + x.
    EXPECT_EQ(*copy.GetArray()->GetDataHK(0, 0), float(c.top * c.width + c.left));
    EXPECT_EQ(window->GetImage()->Width(), c.width);  // the window's image stays
  }
}

TEST_F(CrystallographicProcessingCommandTest, NotOfferedForComplexImagesOrWithoutTheWindow) {
  Front(ComplexIndexImage(64, 64));
  EXPECT_FALSE(HandleQuorinCommand(FourCharCode("xprc")));
  Front(IndexImage(64, 64));
  SetCrystallographicWindowOpeners({});
  EXPECT_FALSE(HandleQuorinCommand(FourCharCode("xprc")));
  EXPECT_TRUE(mCopies.empty());
}

TEST_F(CrystallographicProcessingCommandTest, OpensTheFourierAnalysisWindowWithItsFonts) {
  InstallCrystallographicWindows();
  Front(IndexImage(64, 64, "lattice"));
  ASSERT_TRUE(HandleQuorinCommand(FourCharCode("xprc")));
  TCrystallographicFourierAnalysisWindow* opened = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* f = qobject_cast<TCrystallographicFourierAnalysisWindow*>(w)) opened = f;
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->windowTitle(), "Fourier Spectrum Analysis - lattice");
  EXPECT_TRUE(opened->transform->GetArray()->IsComplex());
  // The residual list's "Monaco" stands for a fixed-pitch family: the
  // columns keep under their headings.
  const QFontMetrics list(opened->findChild<QListWidget*>("planeGroup")->font());
  EXPECT_EQ(list.horizontalAdvance("p1       0.00"), list.horizontalAdvance("p4mm  1234.56"));
  delete opened;
}

// 'GPhs' opens the phase analysis window on the same even-sized copy; not
// for complex images.
TEST_F(CrystallographicProcessingCommandTest, GeometricPhaseAnalysisOpensOnTheEvenCopy) {
  Front(ComplexIndexImage(64, 64));
  bool enabled = true;
  EXPECT_FALSE(HandleQuorinCommand(FourCharCode("GPhs")));
  InstallCrystallographicWindows();
  EXPECT_FALSE(HandleQuorinCommand(FourCharCode("GPhs")));
  TImageWindow* window = Front(IndexImage(96, 64, "lattice"));
  ASSERT_TRUE(window->GetCommandStatus(FourCharCode("GPhs"), &enabled, nullptr));
  EXPECT_TRUE(enabled);
  ASSERT_TRUE(HandleQuorinCommand(FourCharCode("GPhs")));
  TGeometricPhaseAnalysisWindow* opened = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* f = qobject_cast<TGeometricPhaseAnalysisWindow*>(w)) opened = f;
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->windowTitle(), "Geometric Phase Analysis Window - PowerSpectrum");
  const TImage* analysed = opened->FindGeometricPhaseImage(0)->image;
  EXPECT_EQ(analysed->Width(), 64);  // the centred square
  EXPECT_EQ(*analysed->GetArray()->GetDataHK(0, 0), 16.0f);
  EXPECT_EQ(window->GetImage()->Width(), 96);
  delete opened;
}

} // namespace crystallographic_processing_command_test
