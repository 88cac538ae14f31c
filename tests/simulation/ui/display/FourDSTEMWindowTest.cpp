// The 4-D STEM data set opens in an image window of its own, whose File
// menu saves it, and not among the results of the structure display window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>

#include "core/messaging/FourCharCode.h"
#include "image/TImage3D.h"
#include "image/TSectionImage.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/multislice/CalculationHooks.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "tests/simulation/ui/display/DisplayWindowTestSupport.h"

namespace {

class FourDSTEMWindow : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureStructureDisplayInstalled();
    InstallImageWindows();
  }
  void TearDown() override { CloseAllDisplayWindows(); }
};

}  // namespace

TEST_F(FourDSTEMWindow, TheDataSetOpensInItsOwnWindowWhichSavesIt) {
  TDisplayWindow* window = OpenInDisplayWindow(DisplayFixture("Si.at"));
  ASSERT_NE(window, nullptr);
  const int shownBefore = ShownObjectCount(window);
  auto* volume = new TImage3D(8, 8, 6, RealArraySpace, 90.0f);
  volume->SetName(QStringLiteral("4D STEM Diffraction Patterns"));
  QPointer<TImageWindow> own;
  ShowSimulationVolumeInOwnWindow(*window->GetDataObject()->mSimulation, volume);
  EXPECT_EQ(ShownObjectCount(window), shownBefore);
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* shown = qobject_cast<TImageWindow*>(w); shown && shown->GetImage() &&
                                                      shown->GetImage()->GetName() == "4D STEM Diffraction Patterns")
      own = shown;
  ASSERT_NE(own, nullptr);
  bool enabled = false, marked = false;
  ASSERT_TRUE(own->GetCommandStatus(FourCharCode("save"), &enabled, &marked));
  EXPECT_TRUE(enabled);
  delete own.data();
}
