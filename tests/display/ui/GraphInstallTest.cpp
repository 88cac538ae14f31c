#include <gtest/gtest.h>

#include <QApplication>

#include <memory>
#include <vector>

#include "core/numeric/TArray.h"
#include "display/ui/GraphWindows.h"
#include "display/ui/TGraphWidget.h"
#include "display/ui/TGraphWindow.h"
#include "gui/TWindow.h"
#include "image/ImageWindowHooks.h"
#include "image/LineTraceGraph.h"
#include "image/TImage.h"
#include "image/TLineTrace.h"
#include "image/ui/dialogs/TDrawingArea.h"

namespace {

class GraphInstallTest : public ::testing::Test {
protected:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "test_graph";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    gWindowPosition = QPoint(100, 200);
    InstallGraphWindows();
  }
  void TearDown() override {
    SetLineTraceGraphMaker(nullptr);
    for (int mode : {kDisplayLinePlot, kDisplayArgandPlot, kDisplayComplexLinePlot, kDisplayPolarPlot})
      RegisterImageWindowMaker(mode, {});
  }
};

// A 64 x 48 image whose pixels hold their column.
std::unique_ptr<TImage> ColumnImage() {
  std::vector<float> values(64 * 48);
  for (size_t i = 0; i < values.size(); ++i) values[i] = float(i % 64);
  auto image = std::make_unique<TImage>(64, 48, values.data(), 90.0f, FloatData);
  image->SetName("ramp");
  return image;
}

std::unique_ptr<TLineTrace> TraceOn(TImage* image, TDrawingArea* area, float x2) {
  QPoint press(0, 0);
  auto trace = std::make_unique<TLineTrace>(press, image, nullptr, true);
  trace->SetDrawingArea(area);
  trace->mEnd1 = FPoint{10, 20};
  trace->mEnd2 = FPoint{x2, 20};
  EXPECT_TRUE(trace->finishCreate());
  return trace;
}

TEST_F(GraphInstallTest, TraceOpensItsGraphBesideTheImageAndTheGraphFollowsIt) {
  auto image = ColumnImage();
  TDrawingArea area;
  auto trace = TraceOn(image.get(), &area, 30);
  auto* graph = dynamic_cast<TGraphWindow*>(trace->GetGraph());
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(graph->geometry().topLeft(), QPoint(140, 100));
  EXPECT_TRUE(graph->windowTitle().endsWith(" : LineTrace ramp")) << graph->windowTitle().toStdString();
  EXPECT_EQ(graph->GetLineTrace(), trace.get());
  ASSERT_EQ(graph->NumberOfPoints(0), 20);
  EXPECT_FLOAT_EQ(graph->YValues(0)[0], 10);
  EXPECT_FLOAT_EQ(graph->YValues(0)[19], 29);

  // A drag that keeps the length keeps the zoom; another length resets it.
  graph->mMagnification = 2;
  trace->Shift(0, 1);
  EXPECT_EQ(graph->mMagnification, 2);
  trace->mEnd2 = FPoint{40, 21};
  trace->SetTraceData();
  EXPECT_EQ(graph->mMagnification, 1);
  EXPECT_EQ(graph->NumberOfPoints(0), 30);
  float x0, x1, y0, y1;
  graph->GetLimits(&x0, &x1, &y0, &y1);
  EXPECT_FLOAT_EQ(y1, graph->YValues(0)[29]);

  // The trace deleted first: the window keeps its last profile.
  trace.reset();
  EXPECT_EQ(graph->GetLineTrace(), nullptr);
  graph->grab();
  delete graph;
}

TEST_F(GraphInstallTest, ClosingTheGraphFirstLetsTheTraceOpenANewOne) {
  auto image = ColumnImage();
  TDrawingArea area;
  auto trace = TraceOn(image.get(), &area, 30);
  delete dynamic_cast<TGraphWindow*>(trace->GetGraph());
  EXPECT_EQ(trace->GetGraph(), nullptr);
  trace->Shift(1, 0);
  auto* reopened = dynamic_cast<TGraphWindow*>(trace->GetGraph());
  ASSERT_NE(reopened, nullptr);
  trace.reset();
  EXPECT_EQ(reopened->GetLineTrace(), nullptr);
  delete reopened;
}

TEST_F(GraphInstallTest, WidgetOfATraceUnlinksEitherWayAndLeavesTheWindowsLink) {
  auto image = ColumnImage();
  TDrawingArea area;
  auto trace = TraceOn(image.get(), &area, 30);
  auto* window = dynamic_cast<TGraphWindow*>(trace->GetGraph());
  ASSERT_NE(window, nullptr);

  // Widget deleted first: the markers go, the trace keeps its window.
  trace->ShowMarkerPosition(3, -1);
  auto widget = std::make_unique<TGraphWidget>(trace.get(), nullptr);
  ASSERT_EQ(widget->NumberOfPoints(0), 20);
  EXPECT_FLOAT_EQ(widget->YValues(0)[5], 15);
  EXPECT_EQ(widget->Properties(0).mGraphStyle, kGraphFilled);
  EXPECT_EQ(widget->GetLineTrace(), trace.get());
  EXPECT_EQ(widget->GetImage()->Width(), 20);
  widget.reset();
  EXPECT_FALSE(trace->showMarker);
  EXPECT_EQ(trace->GetGraph(), window);

  // Trace deleted first: the widget keeps the last profile and forgets it.
  widget = std::make_unique<TGraphWidget>(trace.get(), nullptr);
  widget->mMagnification = 3;
  trace->mEnd2 = FPoint{30, 21};
  trace->SetTraceData();
  widget->Update(trace.get());
  EXPECT_EQ(widget->mMagnification, 3) << "same length keeps the zoom";
  trace->mEnd2 = FPoint{45, 20};
  trace->SetTraceData();
  widget->Update(trace.get());
  EXPECT_EQ(widget->mMagnification, 1) << "another length resets it";
  EXPECT_EQ(widget->NumberOfPoints(0), 35);
  trace.reset();
  EXPECT_EQ(widget->GetLineTrace(), nullptr);
  widget->grab();
  widget.reset();
  delete window;
}

TEST_F(GraphInstallTest, ImagesInGraphModesAreShownInGraphWindows) {
  for (ImageDisplayMode mode : {kDisplayLinePlot, kDisplayArgandPlot, kDisplayComplexLinePlot, kDisplayPolarPlot}) {
    std::vector<float> pairs{0, 1, 1, 2, 2, 3, 3, 5};
    auto* image = new TImage(4, 1, pairs.data(), 90.0f, ComplexFloatData);
    image->SetDisplayType(mode);
    image->Display();
    auto* graph = dynamic_cast<TGraphWindow*>(image->GetWindow());
    ASSERT_NE(graph, nullptr) << mode;
    EXPECT_EQ(graph->GetImage(), image);
    EXPECT_TRUE(TGraphWindow::qGraphWindowList.contains(graph));
    delete graph;
  }
}

} // namespace
