// STEM results that the structure display window does not draw: the 4-D
// data set opens in an image window of its own, whose File menu saves it,
// and a line scan (one row) opens as a profile in a graph window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>

#include <iterator>
#include <vector>

#include "core/messaging/FourCharCode.h"
#include "display/ui/GraphWindows.h"
#include "display/ui/TGraphWindow.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TSectionImage.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/multislice/CalculationHooks.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "tests/simulation/ui/display/DisplayWindowTestSupport.h"

namespace {

class STEMResultWindows : public ::testing::Test {
protected:
  // The window makers of the image and graph windows, for these tests only:
  // the other tests of the program here run without them.
  void SetUp() override {
    EnsureStructureDisplayInstalled();
    for (int mode : kModes) before.push_back(GetImageWindowMaker(mode));
    InstallImageWindows();
    InstallGraphWindows();
  }
  void TearDown() override {
    CloseAllDisplayWindows();
    for (size_t i = 0; i < std::size(kModes); ++i) RegisterImageWindowMaker(kModes[i], before[i]);
  }
  static constexpr int kModes[] = {kDisplayRaster, kDisplayTable, kDisplayLinePlot, kDisplayArgandPlot,
                                   kDisplayComplexLinePlot, kDisplayPolarPlot};
  std::vector<ImageWindowMaker> before;
};

}  // namespace

TEST_F(STEMResultWindows, TheDataSetOpensInItsOwnWindowWhichSavesIt) {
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

TEST_F(STEMResultWindows, ALineScanOpensAsAProfileGraph) {
  TDisplayWindow* window = OpenInDisplayWindow(DisplayFixture("Si.at"));
  ASSERT_NE(window, nullptr);
  const int shownBefore = ShownObjectCount(window);
  const float values[5] = {1, 3, 2, 5, 4};
  auto* line = new TImage(5, 1, values, 90.0f, FloatData);
  line->SetName(QStringLiteral("STEM Line Scan # 1 at thickness 5.4 "));
  ShowSimulationImage(*window->GetDataObject()->mSimulation, line);
  EXPECT_EQ(ShownObjectCount(window), shownBefore);
  auto* graph = dynamic_cast<TGraphWindow*>(line->GetWindow());
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(graph->NumberOfGraphs(), 1);
  EXPECT_EQ(graph->NumberOfPoints(0), 5);
  EXPECT_FLOAT_EQ(graph->YValues(0)[3], 5.0f);
  delete graph;

  // A two-dimensional result stays in the structure display window.
  auto* area = new TImage(4, 4, nullptr, 90.0f, FloatData);
  ShowSimulationImage(*window->GetDataObject()->mSimulation, area);
  EXPECT_EQ(ShownObjectCount(window), shownBefore + 1);
}
