// Views of an image as line and Argand plots, and Create Line Plots / Create
// Argand Plot from an image window: graph windows of a copy of the image.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenuBar>
#include <QPointer>

#include <cmath>
#include <vector>

#include "app/CommandDispatch.h"
#include "app/TQuorinApplication.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/TArray.h"
#include "display/ui/GraphWindows.h"
#include "display/ui/TGraphWindow.h"
#include "gui/QuorinGlobals.h"
#include "gui/TTable.h"
#include "image/ImageWindowHooks.h"
#include "image/LineTraceGraph.h"
#include "image/TImage.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"

namespace {

constexpr ImageDisplayMode kPlotDisplayModes[] = {kDisplayLinePlot, kDisplayArgandPlot, kDisplayComplexLinePlot,
                                            kDisplayPolarPlot};

class ImageWindowPlotTest : public GraphWindowTest {};

void MakePlotSourceActive(TWindow* window) {
  gFrontWindow = window;
  window->activateWindow();
  QApplication::setActiveWindow(window);
  FlushEvents();
}

bool PlotCommandEnabled(unsigned int code) {
  bool enabled = false;
  return TestApplication()->GetCommandStatus(code, &enabled, nullptr) && enabled;
}

// A complex spiral of n points in real space: re = r cos t, im = r sin t.
TImage* SpiralImage(int n, const char* name) {
  std::vector<float> pairs;
  for (int i = 0; i < n; ++i) {
    const float t = 0.2f * float(i), r = 1.0f + 0.1f * float(i);
    pairs.push_back(r * std::cos(t));
    pairs.push_back(r * std::sin(t));
  }
  auto* image = new TImage(n, 1, pairs.data(), 90.0f, ComplexFloatData);
  image->SetName(name);
  image->SetDisplayType(kDisplayRaster);  // one row would otherwise be shown as a line plot
  return image;
}

TEST_F(ImageWindowPlotTest, ComplexImageViewedAsLinePlotThenArgandPlotKeepsItsTag) {
  TImage* image = SpiralImage(40, "spiral");
  image->mWindowTag = 321;
  TImageWindow* window = DisplayInWindow(image);
  ASSERT_NE(window, nullptr);
  MakePlotSourceActive(window);
  EXPECT_TRUE(PlotCommandEnabled(FourCharCode("lplt")));
  EXPECT_TRUE(PlotCommandEnabled(FourCharCode("argn")));
  QPointer<TImageWindow> gone(window);
  ASSERT_TRUE(HandleQuorinCommand(FourCharCode("lplt")));
  FlushEvents();
  EXPECT_TRUE(gone.isNull());
  ASSERT_EQ(TGraphWindow::qGraphWindowList.size(), 1);
  TGraphWindow* lines = TGraphWindow::qGraphWindowList.first();
  ASSERT_NE(lines->GetImage(), nullptr);
  EXPECT_EQ(QString::fromLatin1(lines->GetWindowTag()), "A321");
  EXPECT_EQ(lines->GetImage()->mDisplayType, kDisplayComplexLinePlot);
  EXPECT_EQ(lines->GetImage()->mComplexDisplayMode, kIntensity);
  EXPECT_NEAR(lines->YValues(0)[10], 4.0, 1e-4);  // |1 + 0.1·10|²
  SaveWindowScreenshot(*lines, "graph_view_as_line_plot");

  MakePlotSourceActive(lines);
  ASSERT_TRUE(HandleQuorinCommand(FourCharCode("argn")));
  FlushEvents();
  ASSERT_EQ(TGraphWindow::qGraphWindowList.size(), 1);
  TGraphWindow* argand = TGraphWindow::qGraphWindowList.first();
  ASSERT_NE(argand->GetImage(), nullptr);
  EXPECT_EQ(QString::fromLatin1(argand->GetWindowTag()), "A321");
  EXPECT_EQ(argand->Properties(0).mGraphStyle, kGraphPoints);
  EXPECT_NEAR(argand->XValues(0)[0], 1.0, 1e-6);
  SaveWindowScreenshot(*argand, "graph_view_as_argand_plot");

  MakePlotSourceActive(argand);
  ASSERT_TRUE(HandleQuorinCommand(FourCharCode("rast")));
  FlushEvents();
  EXPECT_TRUE(TGraphWindow::qGraphWindowList.isEmpty());
  ASSERT_EQ(ImageWindows().size(), 1);
  EXPECT_EQ(QString::fromLatin1(ImageWindows().first()->GetWindowTag()), "A321");
}

TEST_F(ImageWindowPlotTest, ViewsActOnTheFrontWindowWhileTheMenuBarsWindowIsActive) {
  TImageWindow* window = DisplayInWindow(SpiralImage(16, "spiral"));
  ASSERT_NE(window, nullptr);
  MakePlotSourceActive(window);
  // Clicking the menu bar activates it: it is a top-level window of its own.
  QMenuBar* menuBar = TestApplication()->menuBar();
  ASSERT_NE(menuBar, nullptr);
  menuBar->show();
  QApplication::setActiveWindow(menuBar);
  FlushEvents();
  if (QApplication::activeWindow() != menuBar) GTEST_SKIP() << "this platform does not activate windows";
  ASSERT_EQ(gFrontWindow, window);
  EXPECT_TRUE(PlotCommandEnabled(FourCharCode("lplt")));
  EXPECT_TRUE(PlotCommandEnabled(FourCharCode("argn")));
  ASSERT_TRUE(HandleQuorinCommand(FourCharCode("argn")));
  FlushEvents();
  EXPECT_EQ(TGraphWindow::qGraphWindowList.size(), 1);
}

TEST_F(ImageWindowPlotTest, PlotViewsNeedTheirWindowsAndArgandNeedsComplexData) {
  TImageWindow* window = DisplayInWindow(IndexImage(8, 2, "real"));
  MakePlotSourceActive(window);
  EXPECT_TRUE(PlotCommandEnabled(FourCharCode("lplt")));
  EXPECT_FALSE(PlotCommandEnabled(FourCharCode("argn")));
  EXPECT_FALSE(HandleQuorinCommand(FourCharCode("argn")));
  for (ImageDisplayMode mode : kPlotDisplayModes) RegisterImageWindowMaker(mode, {});
  EXPECT_FALSE(PlotCommandEnabled(FourCharCode("lplt")));
  EXPECT_FALSE(HandleQuorinCommand(FourCharCode("lplt")));
  bool enabled = true;
  ASSERT_TRUE(window->GetCommandStatus(FourCharCode("LPLT"), &enabled, nullptr));
  EXPECT_FALSE(enabled);
  EXPECT_EQ(ImageWindows().size(), 1);
  EXPECT_TRUE(TGraphWindow::qGraphWindowList.isEmpty());
}

TEST_F(ImageWindowPlotTest, CreatePlotsOpenGraphsOfACopyBesideTheWindow) {
  TImageWindow* window = DisplayInWindow(IndexImage(16, 3, "rows"));
  window->setModified(false);
  gFrontWindow = window;
  bool enabled = false;
  ASSERT_TRUE(window->GetCommandStatus(FourCharCode("LPLT"), &enabled, nullptr));
  EXPECT_TRUE(enabled);
  ASSERT_TRUE(window->GetCommandStatus(FourCharCode("ARGN"), &enabled, nullptr));
  EXPECT_FALSE(enabled);
  ASSERT_TRUE(window->handleCommand(int(FourCharCode("LPLT"))));
  ASSERT_EQ(TGraphWindow::qGraphWindowList.size(), 1);
  TGraphWindow* graph = TGraphWindow::qGraphWindowList.first();
  EXPECT_TRUE(graph->windowTitle().endsWith(" : Line Plots of rows")) << graph->windowTitle().toStdString();
  EXPECT_NE(QString::fromLatin1(graph->GetWindowTag()), QString::fromLatin1(window->GetWindowTag()));
  EXPECT_EQ(graph->NumberOfGraphs(), 3);
  EXPECT_EQ(window->GetImage()->GetName(), "rows");
  SaveWindowScreenshot(*graph, "graph_three_line_plots");

  TImageWindow* complexWindow = DisplayInWindow(SpiralImage(30, "wave"));
  ASSERT_NE(complexWindow, nullptr);
  gFrontWindow = complexWindow;
  ASSERT_TRUE(complexWindow->GetCommandStatus(FourCharCode("ARGN"), &enabled, nullptr));
  EXPECT_TRUE(enabled);
  ASSERT_TRUE(complexWindow->handleCommand(int(FourCharCode("ARGN"))));
  ASSERT_EQ(TGraphWindow::qGraphWindowList.size(), 2);
  EXPECT_TRUE(TGraphWindow::qGraphWindowList.last()->windowTitle().endsWith(" : Argand Plots of wave"));
}

TEST_F(ImageWindowPlotTest, TableOfAnImageCreatesItsPlotsToo) {
  TImage* image = SpiralImage(20, "table wave");
  image->SetDisplayType(kDisplayTable);
  image->Display();
  auto* table = dynamic_cast<TTable*>(image->GetWindow());
  ASSERT_NE(table, nullptr);
  gFrontWindow = table;
  for (unsigned int code : {FourCharCode("LPLT"), FourCharCode("ARGN")}) {
    bool enabled = false;
    ASSERT_TRUE(table->GetCommandStatus(code, &enabled, nullptr));
    EXPECT_TRUE(enabled);
    ASSERT_TRUE(table->handleCommand(int(code)));
  }
  ASSERT_EQ(TGraphWindow::qGraphWindowList.size(), 2);
  EXPECT_EQ(TGraphWindow::qGraphWindowList.first()->GetImage()->mDisplayType, kDisplayComplexLinePlot);
  EXPECT_TRUE(TGraphWindow::qGraphWindowList.last()->windowTitle().endsWith(" : Argand Plots of table wave"));
  table->setModified(false);
  delete table;
}

TEST_F(ImageWindowPlotTest, PolarPlotOfRowPairs) {
  std::vector<float> rows;
  for (int pair = 0; pair < 2; ++pair) {
    for (int i = 0; i < 50; ++i) rows.push_back(1.0f + 0.5f * float(pair) + 0.02f * float(i));
    for (int i = 0; i < 50; ++i) rows.push_back(0.12f * float(i));
  }
  auto* image = new TImage(50, 4, rows.data(), 90.0f, FloatData);
  image->SetName("polar");
  image->SetDisplayType(kDisplayPolarPlot);
  image->Display();
  ASSERT_EQ(TGraphWindow::qGraphWindowList.size(), 1);
  TGraphWindow* graph = TGraphWindow::qGraphWindowList.first();
  EXPECT_EQ(graph->NumberOfGraphs(), 2);
  SaveWindowScreenshot(*graph, "graph_polar_plot");
}

} // namespace

namespace {

// The 1-D rotational average: half the width of points, zero beyond the
// largest ring that fits the shorter side, in a graph window of its own.
TEST_F(ImageWindowPlotTest, RotationalAverageProfileOpensAGraphWindow) {
  TImage* image = IndexImage(256, 128, "wide");
  std::fill_n(image->GetArray()->data, 256 * 128, 2.0f);
  TImageWindow* window = DisplayInWindow(image);
  ASSERT_NE(window, nullptr);
  gFrontWindow = window;
  window->doAzimuthalAve1D();
  ASSERT_EQ(TGraphWindow::qGraphWindowList.size(), 1);
  TGraphWindow* graph = TGraphWindow::qGraphWindowList.first();
  EXPECT_TRUE(graph->windowTitle().endsWith(" : 1D Rotational Average of wide")) << graph->windowTitle().toStdString();
  ASSERT_EQ(graph->NumberOfPoints(0), 128);
  for (int i = 0; i < 64; ++i) EXPECT_FLOAT_EQ(graph->YValues(0)[i], 2.0f) << i;
  for (int i = 64; i < 128; ++i) EXPECT_FLOAT_EQ(graph->YValues(0)[i], 0.0f) << i;
  EXPECT_FLOAT_EQ(graph->XValues(0)[127], 127.0f);

  // Without graph windows the command is off and not taken.
  for (ImageDisplayMode mode : kPlotDisplayModes) RegisterImageWindowMaker(mode, {});
  TImageWindow* square = DisplayInWindow(IndexImage(64, 64, "square"));
  gFrontWindow = square;
  bool enabled = true;
  ASSERT_TRUE(square->GetCommandStatus(FourCharCode("az1d"), &enabled, nullptr));
  EXPECT_FALSE(enabled);
  EXPECT_FALSE(square->handleCommand(int(FourCharCode("az1d"))));
}

} // namespace
