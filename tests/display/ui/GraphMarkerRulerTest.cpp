// The graph cursor and the graph ruler: their texts in the units of the
// graph, their drags held inside the plot and the data, and the marks they
// put on the line trace whose profile the graph shows.

#include <gtest/gtest.h>

#include <QMouseEvent>

#include <cstring>
#include <memory>

#include "core/drawing/Colors.h"
#include "display/ui/TGraphMarker.h"
#include "display/ui/TGraphRuler.h"
#include "image/TLineTrace.h"
#include "tests/display/ui/GraphTestSupport.h"

using namespace graphtest;

namespace {

class GraphMarkerRulerTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureGraphApplication();
    Tools().tool = kPointerTool;
  }
  void TearDown() override { CloseAllGraphs(); }
};

// A one-row graph of n points spaced by the calibration, in the unit.
TGraphWindow* CalibratedGraph(int n, float calibration, int unit) {
  TImage* image = RowsImage({Ramp(n, 1.0f)});
  image->mCalibrationX = calibration;
  image->mCalibrationUnit = unit;
  image->UpdateCalibrationUnitString();
  auto* window = new TGraphWindow(image);
  window->resize(600, 400);
  gFrontWindow = window;
  return window;
}

QPoint WindowPoint(TGraphWindow* window, double x, double y) {
  double wx = 0, wy = 0;
  window->GetWindowPositionFromGraphXY(x, y, wx, wy);
  return QPoint(int(wx), int(wy));
}

void Drag(TObject* object, QPoint to) {
  QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  object->mouseMoveEvent(&move, 0);
}

} // namespace

TEST_F(GraphMarkerRulerTest, MarkerTextsFollowTheAxisAndCutLongUnits) {
  TGraphWindow* index = FrontGraph({Ramp(11)});
  index->NewMarker(WindowPoint(index, 4.2, 0));
  ASSERT_NE(index->GetMarker(), nullptr);
  EXPECT_EQ(index->GetMarker()->XText(), QString("4"));

  TGraphWindow* nm = CalibratedGraph(21, 0.5f, 2);
  nm->NewMarker(WindowPoint(nm, 3.0, 0));
  ASSERT_NE(nm->GetMarker(), nullptr);
  EXPECT_EQ(nm->GetMarker()->XText(), QString("3.00"));
  EXPECT_EQ(nm->GetMarker()->YText(), QString("6.0000"));

  const float y[3] = {1, 2, 3};
  TGraphMarker marker(nullptr, QPoint(100, 100), QRect(QPoint(50, 40), QPoint(550, 360)), y, 3, 0, 2, 0, 3, 1.0f,
                      "nanometres", "counts per s");
  EXPECT_STREQ(marker.mXUnit, "nanomet");
  EXPECT_STREQ(marker.mYUnit, "counts ");
}

TEST_F(GraphMarkerRulerTest, MarkerDraggedBeyondThePlotStopsOnTheLastPoint) {
  TGraphWindow* window = FrontGraph({Ramp(11)});
  const QRect plot = window->GetPlotRect();
  window->NewMarker(plot.center());
  window->GetMarker()->Shift(QPoint(plot.right() + 200, plot.center().y()));
  // The plot's edge lies over the last point's column: the marker stays on
  // that point.
  EXPECT_DOUBLE_EQ(window->GetMarker()->mGraphX, 10.0);
  EXPECT_EQ(int(window->GetMarker()->mScreenX), WindowPoint(window, 10.0, 0.0).x());
  EXPECT_LT(int(window->GetMarker()->mScreenX), plot.right());
}

TEST_F(GraphMarkerRulerTest, RulerMeasuresInTheGraphsUnitAndInPixels) {
  TGraphWindow* window = CalibratedGraph(41, 0.5f, 2);
  QPoint start = WindowPoint(window, 0, 0);
  auto* ruler = new TGraphRuler(start, window, &RGBred);
  window->AddObject(ruler);
  ruler->mEndX = 10.0;
  EXPECT_EQ(ruler->LengthText(), QString("10.000 nm (20.0 px)"));
  char info[256];
  ruler->GetObjectInfoText(info);
  EXPECT_STREQ(info, "Ruler:\nL=10.000 nm(20.0px)");
  // A unit the ruler does not know is measured in pixels.
  ruler->mCalibrationUnit = 6;
  EXPECT_EQ(ruler->LengthText(), QString("10.0 px"));
  ruler->GetObjectInfoText(info);
  EXPECT_STREQ(info, "Ruler:\nL=10.0px");
}

TEST_F(GraphMarkerRulerTest, RulerDraggedByItsBodyKeepsItsLengthInsideTheData) {
  TGraphWindow* window = FrontGraph({Ramp(21)});
  QPoint at = WindowPoint(window, 5, 0);
  auto* ruler = new TGraphRuler(at, window, &RGBred);
  window->AddObject(ruler);
  ruler->mStartX = 5;
  ruler->mEndX = 10;
  QPoint body = WindowPoint(window, 7.5, ruler->mLineY);
  ASSERT_TRUE(ruler->InObject(body));
  Drag(ruler, WindowPoint(window, 40, ruler->mLineY));
  EXPECT_DOUBLE_EQ(ruler->mEndX, 20.0);
  EXPECT_DOUBLE_EQ(ruler->mStartX, 15.0);

  // With the end left of the start the body is empty; the handles still hit.
  ruler->mStartX = 10;
  ruler->mEndX = 5;
  QPoint middle = WindowPoint(window, 7.5, ruler->mLineY);
  EXPECT_FALSE(ruler->InObject(middle));
  QPoint startHandle = WindowPoint(window, 10, ruler->mLineY);
  QPoint endHandle = WindowPoint(window, 5, ruler->mLineY);
  EXPECT_TRUE(ruler->InObject(startHandle));
  EXPECT_EQ(ruler->mDragPart, 10);
  EXPECT_TRUE(ruler->InObject(endHandle));
  EXPECT_EQ(ruler->mDragPart, 11);
}

TEST_F(GraphMarkerRulerTest, PositionsReachTheLineTraceAsPointIndexes) {
  std::vector<float> values(200 * 48);
  for (size_t i = 0; i < values.size(); ++i) values[i] = float(i % 200);
  TImage image(200, 48, values.data(), 90.0f, FloatData);
  QPoint press(0, 0);
  auto trace = std::make_unique<TLineTrace>(press, &image, nullptr, true);
  trace->mEnd1 = FPoint{10, 20};
  trace->mEnd2 = FPoint{110, 20};
  ASSERT_TRUE(trace->finishCreate());
  trace->mCalibrationFactor = 0.5f;
  auto* window = new TGraphWindow(trace.get(), nullptr);
  ASSERT_EQ(window->NumberOfPoints(0), 100);
  window->ShowMarkerPositionOnLineTrace(10, -1);
  EXPECT_TRUE(trace->showMarker);
  EXPECT_FLOAT_EQ(trace->markerPosition, 20);
  window->ShowMarkerPositionOnLineTrace(10, 60);
  EXPECT_FALSE(trace->showMarker);
  window->ShowMarkerPositionOnLineTrace(10, -1);
  window->ShowMarkerPositionOnLineTrace(-3, -1);
  EXPECT_FALSE(trace->showMarker);
  delete window;
}
