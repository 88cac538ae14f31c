// The small objects of the graph subsystem: error bars of graph windows,
// ovals and graph circles, the colour components, and the graph object
// model with the window made from it.

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <memory>

#include "core/drawing/Colors.h"
#include "core/numeric/TArray.h"
#include "display/plot/ColorComponents.h"
#include "display/ui/TGraphObject.h"
#include "display/ui/TOval.h"
#include "image/ui/dialogs/TDrawingArea.h"
#include "tests/display/ui/GraphTestSupport.h"
#include "tests/support/RecordingPaintDevice.h"

using namespace graphtest;

namespace {

class GraphObjectsTest : public ::testing::Test {
protected:
  void SetUp() override { EnsureGraphApplication(); }
  void TearDown() override { CloseAllGraphs(); }
};

// The caps of error bars: coloured horizontal lines 8 pixels long and 2 wide.
int ErrorBarCaps(const RecordingPaintDevice& device) {
  int n = 0;
  for (const auto& item : device.OfKind(RecordingPaintDevice::kLine))
    if (std::fabs(item.pen.widthF() - 2.0) < 1e-6 && item.line.dy() == 0 && std::fabs(item.line.dx()) == 8 &&
        item.pen.color() != QColor(Qt::black))
      ++n;
  return n;
}

TArray* Row(std::vector<float> values) { return new TArray(int(values.size()), 1, RealArraySpace, values.data()); }

} // namespace

TEST_F(GraphObjectsTest, ErrorBarRecordsGoToTheirGraphsAndOnlyExistingGraphsAreDrawn) {
  TGraphWindow* window = FrontGraph({{1, 2, 3}, {2, 3, 4}, {3, 4, 5}});
  std::vector<float> one = {0.1f, 0.2f, 0.3f};
  window->addErrorBars(new TImage(3, 1, one.data(), 90.0f, FloatData), 0);
  ASSERT_EQ(window->ErrorBars().size(), 1u);
  EXPECT_EQ(window->ErrorBars()[0].graph, 3);

  TGraphWindow* two = FrontGraph({{1, 2, 3}, {2, 3, 4}});
  std::vector<float> four(12, 0.5f);
  TImage rows(3, 4, four.data(), 90.0f, FloatData);
  two->addErrorBars(&rows, 7);
  ASSERT_EQ(two->ErrorBars().size(), 2u);
  EXPECT_EQ(two->ErrorBars()[0].graph, 1);
  EXPECT_EQ(two->ErrorBars()[1].graph, 2);
  EXPECT_EQ(two->ErrorBars()[1].errors->Height(), 1);

  // A record naming graph 5 of a window of two is kept but not drawn.
  two->addErrorBars(new TImage(3, 1, one.data(), 90.0f, FloatData), 5);
  RecordingPaintDevice device(600, 400);
  {
    QPainter painter(&device);
    two->Draw(painter);
  }
  EXPECT_EQ(ErrorBarCaps(device), 2 * 2 * 3);
  const QString keep = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR");
  if (!keep.isEmpty()) two->grab().save(keep + "/graph_error_bars.png");
}

TEST_F(GraphObjectsTest, OvalsAreHitOnTheirOutlineAndResizedByADrag) {
  TDrawingArea area;
  area.resize(400, 400);
  TRGBColor red = RGBred;
  TOval oval(200, 200, 20, 2.0f, red, &area);
  EXPECT_TRUE(oval.IsSelected());
  RecordingPaintDevice device(400, 400);
  {
    QPainter painter(&device);
    oval.Draw(painter);
  }
  EXPECT_EQ(device.OfKind(RecordingPaintDevice::kRect).size(), 4u);

  QPoint centre(200, 200);
  EXPECT_FALSE(oval.InObject(centre));
  QPoint outline(220, 200);
  EXPECT_TRUE(oval.InObject(outline));
  QPoint band(200, 240);
  EXPECT_TRUE(oval.InObject(band));

  QMouseEvent move(QEvent::MouseMove, QPointF(230, 200), QPointF(230, 200), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  oval.mouseMoveEvent(&move, 0);
  EXPECT_NEAR(oval.mRadius, 30.0f, 1.0f);
  EXPECT_NEAR(oval.mRadius * oval.mAspect, 60.0f, 2.0f);
  EXPECT_FLOAT_EQ(oval.mCenterX, 200.0f);
}

TEST_F(GraphObjectsTest, ColourComponentsOfRedAndBlue) {
  float h, s, v;
  getHsv(QColor(255, 0, 0), &h, &s, &v);
  EXPECT_FLOAT_EQ(h, 0.0f);
  EXPECT_FLOAT_EQ(s, 1.0f);
  EXPECT_FLOAT_EQ(v, 1.0f);
  getHsv(QColor(0, 0, 255), &h, &s, &v);
  EXPECT_NEAR(h, 2.0f / 3.0f, 1e-4);
  float r, g, b;
  getRgb(QColor(0, 0, 255), &r, &g, &b);
  EXPECT_FLOAT_EQ(r, 0.0f);
  EXPECT_FLOAT_EQ(b, 1.0f);
}

TEST_F(GraphObjectsTest, GraphsCopyTheirValuesAndTheObjectColoursThem) {
  TGraph empty(new TArray(0, 1, RealArraySpace));
  EXPECT_EQ(empty.NumberOfPoints(), 0);
  TGraph five(Row({5, 4, 3, 2, 1}));
  ASSERT_EQ(five.NumberOfPoints(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(five.mX->data[i], float(i));

  // A copy holds the real parts and starts with default properties.
  std::vector<float> pairs = {1, 10, 2, 20, 3, 30};
  TGraph complex(Row({0, 1, 2}), new TArray(3, 1, ComplexArraySpace, pairs.data()));
  complex.mProperties.mGraphStyle = kGraphPoints;
  TGraph copy(&complex);
  EXPECT_FLOAT_EQ(copy.mY->data[1], 2.0f);
  EXPECT_EQ(copy.mProperties.mGraphStyle, GraphProperties().mGraphStyle);

  TGraphObject none;
  none.setColors();
  EXPECT_TRUE(none.mGraphs.empty());
  TGraphObject single;
  single.AddGraph(new TGraph(Row({1, 2})));
  const TRGBColor before = single.mGraphs[0]->mProperties.mColor;
  single.setColors();
  EXPECT_EQ(single.mGraphs[0]->mProperties.mGraphStyle, kGraphFilled);
  EXPECT_FLOAT_EQ(single.mGraphs[0]->mProperties.mColor.blue, before.blue);
  // Its columns, the last one's included, lie inside its limits; the lines
  // of several graphs end at their last points.
  single.SetLimitsFromData();
  EXPECT_FLOAT_EQ(single.mXMin, 0.0f);
  EXPECT_FLOAT_EQ(single.mXMax, 2.0f);
  TGraphObject lines;
  lines.AddGraph(new TGraph(Row({1, 2, 3})));
  lines.AddGraph(new TGraph(Row({3, 2, 1})));
  lines.setColors();
  lines.SetLimitsFromData();
  EXPECT_FLOAT_EQ(lines.mXMax, 2.0f);
  TGraphObject points;
  points.mPointsOnly = true;
  points.AddGraph(new TGraph(Row({1, 2})));
  points.AddGraph(new TGraph(Row({2, 1})));
  points.setColors();
  for (TGraph* graph : points.mGraphs) EXPECT_EQ(graph->mProperties.mGraphStyle, kGraphPoints);
}

TEST_F(GraphObjectsTest, DrawingBarsOnlyForGraphsWithErrorsAndThePenEndsAtWidthOne) {
  TGraphObject object;
  object.AddGraph(new TGraph(Row({0, 1, 2}), Row({1, 2, 3})));
  object.AddGraph(new TGraph(Row({0, 1, 2}), Row({3, 2, 1}), Row({0.5f, 0.5f, 0.5f})));
  RecordingPaintDevice device(400, 300);
  QPainter painter(&device);
  QRect rect(QPoint(0, 0), QPoint(399, 299));
  object.Draw(painter, rect);
  EXPECT_EQ(rect, QRect(QPoint(40, 30), QPoint(359, 269)));
  EXPECT_EQ(ErrorBarCaps(device), 2 * 3);
  GraphProperties properties;
  painter.setPen(QPen(Qt::black, 5));
  object.drawErrorBars(painter, nullptr, nullptr, nullptr, 0, properties);
  EXPECT_EQ(painter.pen().width(), 1);
}

TEST_F(GraphObjectsTest, AWindowFromAGraphObjectTakesItsGraphsAndTexts) {
  auto* object = new TGraphObject;
  object->AddGraph(new TGraph(Row({0, 0.5f, 1, 1.5f}), Row({1, 2, 3, 4})));
  object->AddGraph(new TGraph(Row({0, 0.5f}), Row({-1, 5})));
  std::snprintf(object->mXUnit, sizeof object->mXUnit, "nm");
  auto* window = new TGraphWindow(object);
  ASSERT_EQ(window->NumberOfGraphs(), 2);
  EXPECT_EQ(window->NumberOfPoints(0), 4);
  EXPECT_EQ(window->NumberOfPoints(1), 2);
  EXPECT_FLOAT_EQ(window->GetImage()->mCalibrationX, 0.5f);
  EXPECT_STREQ(window->XUnit(), "nm");
  float x0, x1, y0, y1;
  window->GetLimits(&x0, &x1, &y0, &y1);
  EXPECT_FLOAT_EQ(x0, 0.0f);
  EXPECT_FLOAT_EQ(x1, 1.5f);
  EXPECT_FLOAT_EQ(y0, -1.3f);
  EXPECT_FLOAT_EQ(y1, 5.3f);
  EXPECT_TRUE(window->windowTitle().endsWith(": untitled"));
}
