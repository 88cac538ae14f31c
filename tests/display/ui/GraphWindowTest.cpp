#include <gtest/gtest.h>

#include <QContextMenuEvent>

#include <QComboBox>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/numeric/TArray.h"
#include "display/ui/TGraphWidget.h"
#include "display/ui/TGraphOptionsWindow.h"
#include "display/ui/TGraphWindow.h"
#include "gui/QuorinGlobals.h"
#include "gui/TWindow.h"
#include "gui/WindowTags.h"
#include "image/TImage.h"
#include "tests/support/RecordingPaintDevice.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "test_graph";
  static char* argv[] = {name, nullptr};
  // Never deleted: the application must outlive the Qt globals it uses.
  if (!QApplication::instance()) new QApplication(argc, argv);
}

// A real image of the rows given, in the display mode.
TImage* RealImage(const std::vector<std::vector<float>>& rows, ImageDisplayMode mode) {
  const int w = int(rows[0].size()), h = int(rows.size());
  std::vector<float> values;
  for (const auto& row : rows) values.insert(values.end(), row.begin(), row.end());
  auto* image = new TImage(w, h, values.data(), 90.0f, FloatData);
  image->SetDisplayType(mode);
  return image;
}

// A complex one-row image of the pairs (re, im).
TImage* ComplexImage(const std::vector<float>& re, const std::vector<float>& im, ImageDisplayMode mode) {
  std::vector<float> pairs;
  for (size_t i = 0; i < re.size(); ++i) {
    pairs.push_back(re[i]);
    pairs.push_back(im[i]);
  }
  auto* image = new TImage(int(re.size()), 1, pairs.data(), 90.0f, ComplexFloatData);
  image->SetDisplayType(mode);
  return image;
}

class GraphWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureApplication();
    gWindowPosition = QPoint(100, 100);
  }
};

TEST_F(GraphWindowTest, PlotRectangleMappingAndWorldWindowFollowZoom) {
  auto window = std::make_unique<TGraphWindow>(RealImage({{0, 1, 2}}, kDisplayLinePlot));
  window->resize(600, 400);
  window->SetLimits(0, 10, 0, 1);
  EXPECT_EQ(window->GetPlotRect(), QRect(QPoint(59, 39), QPoint(540, 360)));
  double wx = 0, wy = 0;
  window->GetWindowPositionFromGraphXY(5, 0.5, wx, wy);
  EXPECT_EQ(wx, 300);
  EXPECT_EQ(wy, 200);
  double x = 0, y = 0;
  window->GetGraphXYFromWindowPosition(300, 200, x, y);
  EXPECT_NEAR(x, 5, 0.02);
  EXPECT_NEAR(y, 0.5, 0.002);
  double x0, x1, y0, y1;
  window->GetWorldWindow(&x0, &x1, &y0, &y1);
  EXPECT_DOUBLE_EQ(x0, 0);
  EXPECT_DOUBLE_EQ(x1, 10);
  EXPECT_DOUBLE_EQ(y0, 0);
  EXPECT_DOUBLE_EQ(y1, 1);
  window->mMagnification = 2;
  window->GetWorldWindow(&x0, &x1, &y0, &y1);
  EXPECT_DOUBLE_EQ(x0, 0);
  EXPECT_DOUBLE_EQ(x1, 5);
  EXPECT_DOUBLE_EQ(y0, 0.5);
  EXPECT_DOUBLE_EQ(y1, 1);
}

TEST_F(GraphWindowTest, EqualLimitsAndZeroMagnificationNeverReachTheMapping) {
  auto window = std::make_unique<TGraphWindow>(RealImage({{0, 1, 2}}, kDisplayLinePlot));
  window->resize(600, 400);
  window->SetLimits(3, 3, 0, 0);
  window->mMagnification = 0;
  double x0, x1, y0, y1, wx, wy, x, y;
  window->GetWorldWindow(&x0, &x1, &y0, &y1);
  window->GetWindowPositionFromGraphXY(3, 0, wx, wy);
  window->GetGraphXYFromWindowPosition(300, 200, x, y);
  for (double v : {x0, x1, y0, y1, wx, wy, x, y}) EXPECT_TRUE(std::isfinite(v));
  EXPECT_FLOAT_EQ(float(x1), 3.15f);
  EXPECT_FLOAT_EQ(float(x0), 3.0f - 0.05f * 3.15f);
  EXPECT_FLOAT_EQ(float(y0), -0.05f);
  EXPECT_FLOAT_EQ(float(y1), 0.05f);
  window->grab();  // paints without dividing by zero
}

TEST_F(GraphWindowTest, LimitsOfFlatAndSinglePointGraphs) {
  struct Case {
    std::vector<float> row;
    float origin;
    float xMin, xMax, yMin, yMax;
  } cases[] = {
      // Columns: the limits reach one step past the last point, over its column.
      {{0.5f, 0.5f, 0.5f}, 0, 0, 3, 0.47375f, 0.525f},
      {{0, 0, 0}, 0, 0, 3, -0.05f, 0.05f},
      {{2, 2}, 0, 0, 2, 1.895f, 2.1f},
      {{7}, 0, -0.05f, 1.05f, 7 - 0.05f * 7.35f, 7.35f},
      {{0, 1}, 0, 0, 2, -0.05f, 1.05f},
  };
  for (const Case& c : cases) {
    TImage* image = RealImage({c.row}, kDisplayLinePlot);
    image->mCalibrationOffset = c.origin;
    TGraphWindow window(image);
    float x0, x1, y0, y1;
    window.GetLimits(&x0, &x1, &y0, &y1);
    EXPECT_FLOAT_EQ(x0, c.xMin) << c.row[0];
    EXPECT_FLOAT_EQ(x1, c.xMax) << c.row[0];
    EXPECT_FLOAT_EQ(y0, c.yMin) << c.row[0];
    EXPECT_FLOAT_EQ(y1, c.yMax) << c.row[0];
  }
  // DoUpdate on x min = x max = 3 widens x around 3.
  TImage* single = RealImage({{1}}, kDisplayLinePlot);
  single->mCalibrationOffset = 3;
  TGraphWindow window(single);
  window.DoUpdate(true);
  float x0, x1, y0, y1;
  window.GetLimits(&x0, &x1, &y0, &y1);
  EXPECT_FLOAT_EQ(x1, 3.15f);
  EXPECT_FLOAT_EQ(x0, 2.8425f);
}

TEST_F(GraphWindowTest, ReciprocalImageIsShownCentred) {
  std::vector<float> re{0, 1, 2, 3, 4, 5, 6, 7}, im(8, 0.0f);
  for (bool complex : {true, false}) {
    TImage* image = complex ? ComplexImage(re, im, kDisplayRaster) : RealImage({re}, kDisplayRaster);
    image->mRealSpace = false;
    image->mCalibrationX = 0.5f;
    TGraphWindow window(image);
    ASSERT_EQ(window.NumberOfGraphs(), 1);
    const float* x = window.XValues(0);
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(x[i], -2.0f + 0.5f * float(i)) << i;
    EXPECT_FLOAT_EQ(window.YValues(0)[0], 4.0f) << complex;
    EXPECT_FLOAT_EQ(window.YValues(0)[4], 0.0f) << complex;
  }
}

TEST_F(GraphWindowTest, RowPairsInPolarModeMakeGraphsOfPoints) {
  std::vector<std::vector<float>> rows{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}};
  TGraphWindow window(RealImage(rows, kDisplayPolarPlot));
  ASSERT_EQ(window.NumberOfGraphs(), 2);
  EXPECT_FLOAT_EQ(window.XValues(1)[0], 7);
  EXPECT_FLOAT_EQ(window.YValues(1)[2], 12);
  EXPECT_EQ(window.Properties(0).mGraphStyle, kGraphPoints);
  TGraphWidget widget(RealImage(rows, kDisplayPolarPlot), nullptr);
  ASSERT_EQ(widget.NumberOfGraphs(), 2);
  EXPECT_EQ(widget.Properties(1).mGraphStyle, kGraphPointsLine);
  QString heading, xTitle, yTitle;
  window.GetTitles(&heading, &xTitle, &yTitle);
  EXPECT_TRUE(heading.isEmpty());  // real data get no titles
}

TEST_F(GraphWindowTest, ComplexPairsOfUnevenXAreDrawnAsPoints) {
  TGraphWindow uneven(ComplexImage({0, 1, 2, 4}, {1, 1, 1, 1}, kDisplayLinePlot));
  EXPECT_EQ(uneven.Properties(0).mGraphStyle, kGraphPoints);
  TGraphWindow even(ComplexImage({0, 1, 2, 3}, {1, 1, 1, 1}, kDisplayLinePlot));
  EXPECT_EQ(even.Properties(0).mGraphStyle, kGraphFilled);
  TGraphWindow argand(ComplexImage({0, 1}, {1, 0}, kDisplayArgandPlot));
  QString heading, xTitle, yTitle;
  argand.GetTitles(&heading, &xTitle, &yTitle);
  EXPECT_EQ(heading, "Argand Plot");
  EXPECT_EQ(xTitle, "real");
  EXPECT_EQ(yTitle, "imaginary");
}

// A graph window writes its heading and y title whole (not cut to eight
// letters set 4 pixels apart), the heading centred 5 pixels above the plot.
TEST_F(GraphWindowTest, HeadingAndYTitleAreDrawnWhole) {
  TGraphWindow argand(ComplexImage({0, 1, 0}, {1, 0, -1}, kDisplayArgandPlot));
  argand.resize(600, 400);
  RecordingPaintDevice device(600, 400);
  {
    QPainter painter(&device);
    argand.Draw(painter);
  }
  bool heading = false, yTitle = false;
  for (const RecordingPaintDevice::Item& text : device.OfKind(RecordingPaintDevice::kText)) {
    if (text.text == "Argand Plot") {
      heading = true;
      EXPECT_EQ(int(text.origin.y()), 400 - int(399 * 0.9f + 0.5f) - 5);
    }
    yTitle = yTitle || text.text == "imaginary";
  }
  EXPECT_TRUE(heading);
  EXPECT_TRUE(yTitle);
}

// Every column of a column graph is drawn, the last point's too (it
// repeats the step before it, past the point), in a graph window and in a
// graph widget, for columns from the point (as opened), centred on it and
// narrowed (the limits reset to the data after the change).
TEST_F(GraphWindowTest, ColumnGraphsShowTheColumnOfEveryPoint) {
  struct Case {
    const char* name;
    GraphStyle style;
    bool centre, drawColumns;
    float columnWidth;
    double first, last; // the middle of the first and the last column (x)
  } cases[] = {
      {"from the point", kGraphFilled, false, false, 1.0f, 0.5, 7.5},
      {"from the point, with the line", kGraphFilledLine, false, false, 1.0f, 0.5, 7.5},
      {"centred", kGraphFilled, true, false, 1.0f, 0.0, 7.0},
      {"narrowed", kGraphFilled, false, true, 0.5f, 0.0, 7.0},
  };
  // The first, a middle and the last columns are the tallest.
  const std::vector<float> values{4, 2, 3, 4, 3, 2, 3, 4};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGraphWindow window("columns", values);
    TGraphWidget widget(new TImage(8, 1, values.data(), 90.0f, FloatData), nullptr);
    widget.resize(400, 300);
    for (TGraphHost* host : {static_cast<TGraphHost*>(&window), static_cast<TGraphHost*>(&widget)}) {
      SCOPED_TRACE(host == &window ? "window" : "widget");
      GraphProperties& p = host->PropertiesList()[0];
      p.mGraphStyle = c.style;
      p.mCenterColumns = c.centre;
      p.mDrawColumns = c.drawColumns;
      p.mColumnWidth = c.columnWidth;
      if (c.style != kGraphFilled || c.centre || c.drawColumns) host->ResetLimitsToExtents();
      QWidget* shown = host == &window ? static_cast<QWidget*>(&window) : static_cast<QWidget*>(&widget);
      const QImage picture = shown->grab().toImage();
      // Below the tallest columns' tops, above the others', off the grid
      // lines (a little right of the columns' middles).
      const auto pixel = [&](double x) {
        double wx = 0.0, wy = 0.0;
        host->GetWindowPositionFromGraphXY(x + 0.15, 3.7, wx, wy);
        const QPoint at{int(wx), int(wy)};
        EXPECT_TRUE(host->GetPlotRect().contains(at)) << "x = " << x << " at " << at.x() << ", " << at.y();
        return picture.pixelColor(at * picture.devicePixelRatio());
      };
      const QColor fill = pixel(c.first);
      EXPECT_EQ(pixel(c.last), fill);
      EXPECT_EQ(pixel(3.0 + (c.last - 7.0)), fill);
    }
  }
}

TEST_F(GraphWindowTest, GraphsOfOneArrayAndOfXYArrays) {
  std::vector<float> values(100);
  for (int i = 0; i < 100; ++i) values[size_t(i)] = float(i % 7);
  TGraphWindow window("profile", values);
  EXPECT_EQ(window.NumberOfGraphs(), 1);
  EXPECT_EQ(window.Properties(0).mGraphStyle, kGraphFilled);
  EXPECT_EQ(window.width(), 600);
  EXPECT_TRUE(window.windowTitle().endsWith(" : Graph of profile")) << window.windowTitle().toStdString();
  EXPECT_EQ(window.Values(), values);
  float x0, x1, y0, y1;
  window.GetLimits(&x0, &x1, &y0, &y1);
  EXPECT_FLOAT_EQ(x0, 0);
  EXPECT_FLOAT_EQ(x1, 100);  // the last point's column reaches one step past it

  TArray even(4, 1, RealArraySpace, std::vector<float>{1, 2, 3, 4}.data());
  TArray twoRows(4, 2, RealArraySpace, std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}.data());
  TGraphWindow shared("shared x", &even, &twoRows, "nm", nullptr);
  EXPECT_EQ(shared.NumberOfGraphs(), 2);
  EXPECT_EQ(shared.Properties(1).mGraphStyle, kGraphLine);
  EXPECT_FLOAT_EQ(shared.XValues(1)[3], 4);
  shared.GetLimits(&x0, &x1, &y0, &y1);
  EXPECT_FLOAT_EQ(x0, 1);
  EXPECT_FLOAT_EQ(x1, 4);

  TArray uneven(4, 1, RealArraySpace, std::vector<float>{1, 2, 4, 8}.data());
  TArray oneRow(4, 1, RealArraySpace, std::vector<float>{5, 5, 5, 5}.data());
  TGraphWindow points("uneven", &uneven, &oneRow, nullptr, nullptr);
  EXPECT_EQ(points.Properties(0).mGraphStyle, kGraphPoints);
  points.GetLimits(&x0, &x1, &y0, &y1);
  EXPECT_FLOAT_EQ(y1, 5.25f);
  EXPECT_FLOAT_EQ(y0, 4.7375f);
}

TEST_F(GraphWindowTest, WindowWidthFollowsThePointsUpToTheScreenEdge) {
  const int screen = QGuiApplication::primaryScreen()->availableGeometry().width();
  for (int points : {250, 900}) {
    gWindowPosition = QPoint(100, 100);
    TGraphWindow window("width", std::vector<float>(size_t(points), 1.0f));
    // The cap is taken from the position kept for the next window (130).
    EXPECT_EQ(window.width(), std::min(std::max(600, points), screen - 130)) << points;
    EXPECT_EQ(window.height(), 400);
  }
}

TEST_F(GraphWindowTest, WidgetWithoutDataPaintsOnlyItsBackground) {
  TGraphWidget widget(nullptr);
  widget.resize(200, 120);
  widget.DoUpdate(true);
  const QImage picture = widget.grab().toImage();
  for (int y = 0; y < picture.height(); y += 7)
    for (int x = 0; x < picture.width(); x += 7) ASSERT_EQ(picture.pixelColor(x, y), QColor(Qt::white)) << x << "," << y;
  widget.SetImage(RealImage({{0, 1, 0, 1}}, kDisplayLinePlot));
  EXPECT_EQ(widget.NumberOfGraphs(), 1);
  EXPECT_NE(widget.grab().toImage(), picture);
  widget.SetImage(nullptr);
  EXPECT_EQ(widget.NumberOfGraphs(), 0);
}

// Without axes over the whole widget the picture is the curve alone: no
// frame, ticks or labels, and the (filled) ramp's edge runs from corner to
// corner.
TEST_F(GraphWindowTest, WidgetWithoutAxesDrawsTheCurveAloneOverTheWholeWidget) {
  const auto dark = [](const QImage& picture, int x, int y) { return picture.pixelColor(x, y).lightness() < 200; };
  TGraphWidget widget(nullptr);
  widget.resize(200, 120);
  std::vector<float> ramp(64);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i);
  widget.SetImage(RealImage({ramp}, kDisplayLinePlot));
  const QImage framed = widget.grab().toImage();
  int leftOfFrame = 0;  // the y tick labels
  for (int x = 0; x < 15; ++x)
    for (int y = 0; y < framed.height(); ++y) leftOfFrame += dark(framed, x, y);
  EXPECT_GT(leftOfFrame, 0);
  widget.SetAxes(false, false, false);
  widget.SetPlotArea(0.0f, 0.0f, 1.0f, 1.0f);
  EXPECT_FALSE(widget.DrawsAxes());
  EXPECT_EQ(widget.GetPlotRect(), QRect(QPoint(0, 0), QPoint(200, 120)));
  const QImage bare = widget.grab().toImage();
  for (int x = 1; x < bare.width() - 1; ++x) {
    int top = bare.height();
    for (int y = bare.height() - 1; y >= 0; --y)
      if (dark(bare, x, y)) top = y;
    const double edge = (1.0 - x / double(bare.width() - 1)) * (bare.height() - 1);
    ASSERT_NEAR(top, edge, 8.0) << x;  // the y range keeps a margin
  }
}

TEST_F(GraphWindowTest, MismatchedXRowsAreReportedOnce) {
  CapturingMessageSink sink;
  TArray x(3, 2, RealArraySpace, std::vector<float>{0, 1, 2, 9, 9, 9}.data());
  TArray y(3, 3, RealArraySpace);
  TGraphWindow window("rows", &x, &y, nullptr, nullptr);
  EXPECT_EQ(sink.messages(), QStringList{"Unexpected situation in creation of graphwindow"});
  ASSERT_EQ(window.NumberOfGraphs(), 3);
  EXPECT_FLOAT_EQ(window.XValues(2)[2], 2);
}

TEST_F(GraphWindowTest, TagsComeFromTheSharedTableWithoutDuplicates) {
  TImage* first = RealImage({{1, 2}}, kDisplayLinePlot);
  first->mWindowTag = 3;
  TGraphWindow a(first);
  EXPECT_STREQ(a.GetWindowTag(), "A3");
  EXPECT_TRUE(a.windowTitle().startsWith("A3 : "));
  TImage* second = RealImage({{1, 2}}, kDisplayLinePlot);
  second->mWindowTag = 3;
  const int lowestFree = FirstFreeWindowTag();
  TGraphWindow b(second);
  EXPECT_EQ(b.GetWindowTagNumber(), lowestFree);
  EXPECT_EQ(second->mWindowTag, lowestFree);
  {
    CapturingMessageSink sink;
    b.SetWindowTag(700);
    EXPECT_EQ(sink.messages(), QStringList{"Please use a window tag in the range 0-499"});
    EXPECT_STREQ(b.GetWindowTag(), "A499");
    EXPECT_TRUE(b.windowTitle().startsWith("A499 : "));
  }
  {
    CapturingMessageSink sink;
    a.SetWindowTag(700);  // 499 is b's: a takes the lowest free tag
    EXPECT_NE(a.GetWindowTagNumber(), 499);
    EXPECT_EQ(TWindow::FindWindowWithTag(499), &b);
  }
  a.SetWindowTag(499);
  EXPECT_NE(a.GetWindowTagNumber(), 499);
}

TEST_F(GraphWindowTest, WidgetRunningGraphLimitsAndDataSnapping) {
  TGraphWidget widget(RealImage({{1, 2, 3}, {4, 5, 6}}, kDisplayLinePlot), nullptr);
  widget.addGraphPoint(QPointF(2, 5));
  EXPECT_EQ(widget.GetImage(), nullptr);  // the replaced graphs are freed
  float x0, x1, y0, y1;
  widget.GetLimits(&x0, &x1, &y0, &y1);
  EXPECT_FLOAT_EQ(x0, 2);
  EXPECT_FLOAT_EQ(x1, 10);
  EXPECT_FLOAT_EQ(y0, 0);
  EXPECT_FLOAT_EQ(y1, 6);
  widget.addGraphPoint(QPointF(3, -1));
  widget.GetLimits(&x0, &x1, &y0, &y1);
  EXPECT_FLOAT_EQ(y0, -2.2f);
  EXPECT_FLOAT_EQ(y1, 6);
  widget.addGraphPoint(QPointF(11, 4));
  widget.GetLimits(&x0, &x1, &y0, &y1);
  EXPECT_FLOAT_EQ(x1, 15);
  widget.resize(400, 300);
  double wx, wy, x, y;
  widget.GetWindowPositionFromGraphXY(2.9, 0, wx, wy);
  widget.GetGraphXYDataFromWindowPosition(wx, wy, x, y);
  EXPECT_DOUBLE_EQ(x, 3);
  EXPECT_DOUBLE_EQ(y, -1);
  widget.grab();

  TGraphWidget zero(nullptr);
  zero.addGraphPoint(QPointF(1, 0));
  zero.GetLimits(&x0, &x1, &y0, &y1);
  EXPECT_FLOAT_EQ(x0, 1);
  EXPECT_FLOAT_EQ(x1, 5);
  EXPECT_FLOAT_EQ(y0, -0.05f);
  EXPECT_FLOAT_EQ(y1, 0.05f);
}

TEST_F(GraphWindowTest, MismatchedUpdatesAndAddedGraphsAreRefused) {
  TGraphWidget widget(RealImage({{1, 2, 3, 4}, {5, 6, 7, 8}}, kDisplayLinePlot), nullptr);
  {
    CapturingMessageSink sink;
    TArray narrow(3, 2, RealArraySpace);
    TArray complex(4, 2, ComplexArraySpace);
    widget.UpdateData(&narrow);
    widget.UpdateData(&complex);
    EXPECT_EQ(sink.messages().size(), 2);
    EXPECT_FLOAT_EQ(widget.YValues(1)[3], 8);
    std::unique_ptr<TImage> complexImage(ComplexImage({1, 2}, {3, 4}, kDisplayLinePlot));
    EXPECT_EQ(widget.AddGraph(complexImage.get()), nullptr);
    EXPECT_EQ(sink.messages().size(), 3);
    EXPECT_EQ(widget.NumberOfGraphs(), 2);
  }
  TArray next(4, 2, RealArraySpace, std::vector<float>{0, 0, 0, 0, 9, 9, 9, 10}.data());
  widget.UpdateData(&next);
  EXPECT_FLOAT_EQ(widget.YValues(1)[3], 10);

  TGraphWindow window(RealImage({{1, 2, 3}}, kDisplayLinePlot));
  const TRGBColor firstColour = window.Properties(0).mColor;
  std::unique_ptr<TImage> two(RealImage({{4, 5, 6, 7, 8}, {7, 8, 9, 10, 11}}, kDisplayLinePlot));
  TImage* merged = window.AddGraph(two.get());
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(window.GetImage(), merged);
  EXPECT_EQ(merged->Width(), 5);
  EXPECT_EQ(window.NumberOfGraphs(), 3);
  EXPECT_EQ(window.NumberOfPoints(0), 3);
  EXPECT_EQ(window.NumberOfPoints(2), 5);
  EXPECT_FLOAT_EQ(window.Properties(0).mColor.blue, firstColour.blue);
  EXPECT_FLOAT_EQ(window.YValues(2)[4], 11);
  float x0, x1, y0, y1;
  window.GetLimits(&x0, &x1, &y0, &y1);
  EXPECT_FLOAT_EQ(x1, 2);  // calibrated graphs leave the x limits to the first
  EXPECT_FLOAT_EQ(y1, 11 + 0.5f);
}

// The window's own image added to it (a script's AddGraphToGraph(g, g))
// adds its graphs a second time: the image is replaced by the merged one
// only once its rows are copied.
TEST_F(GraphWindowTest, AGraphAddedToItselfShowsItsGraphsTwice) {
  TGraphWindow window(RealImage({{1, 2, 3}, {4, 5, 6}}, kDisplayLinePlot));
  TImage* merged = window.AddGraph(window.GetImage());
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(window.GetImage(), merged);
  ASSERT_EQ(window.NumberOfGraphs(), 4);
  ASSERT_EQ(merged->Height(), 4);
  for (int g = 0; g < 4; ++g)
    for (int k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(window.YValues(g)[k], float(3 * (g % 2) + k + 1)) << g << ", " << k;
      EXPECT_FLOAT_EQ(merged->GetArray()->data[3 * g + k], float(3 * (g % 2) + k + 1)) << g << ", " << k;
    }
}

TEST_F(GraphWindowTest, AddingGraphsRemakesAnOpenOptionsWindowWhereItWas) {
  TGraphWindow window(RealImage({{1, 2, 3}}, kDisplayLinePlot));
  window.show();
  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(300, 200), QPoint(300, 200));
  QApplication::sendEvent(&window, &menu);
  ASSERT_NE(window.OptionsWindow(), nullptr);
  window.OptionsWindow()->setGeometry(QRect(123, 77, window.OptionsWindow()->width(), window.OptionsWindow()->height()));
  const QRect before = window.OptionsWindow()->geometry();
  std::unique_ptr<TImage> two(RealImage({{4, 5, 6}, {7, 8, 9}}, kDisplayLinePlot));
  ASSERT_NE(window.AddGraph(two.get()), nullptr);
  TGraphOptionsWindow* options = window.OptionsWindow();
  ASSERT_NE(options, nullptr);
  EXPECT_TRUE(options->isVisible());
  EXPECT_EQ(options->geometry(), before);
  EXPECT_EQ(options->findChild<QComboBox*>("switchGraph")->count(), 3);
}

TEST_F(GraphWindowTest, CopiesAreIndependentWithTheirOwnTagAndDataLimits) {
  auto* original = new TGraphWindow(RealImage({{1, 2, 4, 3}, {0, 0, 0, 0}}, kDisplayLinePlot));
  original->SetLimits(-5, 5, -5, 5);
  auto* copy = new TGraphWindow(original);
  EXPECT_NE(copy->GetImage(), original->GetImage());
  EXPECT_EQ(copy->GetImage()->GetWindow(), copy);
  EXPECT_EQ(copy->GetImage()->mDisplayType, kDisplayLinePlot);
  EXPECT_NE(QString::fromLatin1(copy->GetWindowTag()), QString::fromLatin1(original->GetWindowTag()));
  EXPECT_EQ(copy->windowTitle(),
            QString("%1 : Copy of %2").arg(QString::fromLatin1(copy->GetWindowTag()), original->windowTitle()));
  ASSERT_EQ(copy->NumberOfGraphs(), 2);
  float x0, x1, y0, y1;
  copy->GetLimits(&x0, &x1, &y0, &y1);
  EXPECT_EQ(std::vector<float>({x0, x1, y0, y1}), std::vector<float>({0, 3, 0, 4})) << "data extents, no margins";
  // Refilling the copy from its own image leaves the original as it was.
  copy->GetImage()->GetArray()->data[0] = 9;
  copy->DoUpdate(true);
  EXPECT_FLOAT_EQ(copy->YValues(0)[0], 9);
  EXPECT_FLOAT_EQ(original->YValues(0)[0], 1);
  delete copy;
  delete original;

  // Flat graphs are widened, as new windows are.
  auto* flat = new TGraphWindow(RealImage({{0.5f, 0.5f, 0.5f}}, kDisplayLinePlot));
  auto* flatCopy = new TGraphWindow(flat);
  flatCopy->GetLimits(&x0, &x1, &y0, &y1);
  EXPECT_FLOAT_EQ(y0, 0.47375f);
  EXPECT_FLOAT_EQ(y1, 0.525f);
  delete flatCopy;
  delete flat;

  // A widget copy has no parent.
  QWidget parent;
  TGraphWidget widget(RealImage({{1, 2, 3}}, kDisplayLinePlot), &parent);
  TGraphWidget widgetCopy(widget);
  EXPECT_EQ(widgetCopy.parentWidget(), nullptr);
  EXPECT_NE(widgetCopy.GetImage(), widget.GetImage());
  EXPECT_FLOAT_EQ(widgetCopy.YValues(0)[2], 3);
}

TEST_F(GraphWindowTest, OptionCloseClosesEveryGraphWindowUnasked) {
  auto* first = new TGraphWindow(RealImage({{1, 2}}, kDisplayLinePlot));
  auto* second = new TGraphWindow(RealImage({{3, 4}}, kDisplayLinePlot));
  second->setModified(true);
  QPointer<TGraphWindow> firstAlive(first), secondAlive(second);
  gOptionKeyDown = true;
  second->doCommandClose();
  gOptionKeyDown = false;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(firstAlive.isNull());
  EXPECT_TRUE(secondAlive.isNull());
  EXPECT_TRUE(TGraphWindow::qGraphWindowList.isEmpty());
}

TEST_F(GraphWindowTest, OffsetRelabelsRealSpaceRealGraphsOnly) {
  auto* window = new TGraphWindow(RealImage({{1, 2, 3, 4}, {5, 6, 7, 8}}, kDisplayLinePlot));
  window->GetImage()->mCalibrationX = 0.5f;
  window->SetOffsetAndCalibrationX(10, 0.25f);
  EXPECT_EQ(std::vector<float>(window->XValues(1), window->XValues(1) + 4), std::vector<float>({10, 10.25f, 10.5f, 10.75f}));
  float x0, x1, y0, y1;
  window->GetLimits(&x0, &x1, &y0, &y1);
  EXPECT_FLOAT_EQ(x0, 10);
  EXPECT_FLOAT_EQ(x1, 10.75f);
  window->SetOffsetAndCalibrationX(20, 0);
  EXPECT_FLOAT_EQ(window->XValues(0)[1], 20.25f) << "no usable calibration: the image's step stays";
  delete window;

  // A complex image is left as it was.
  auto* complexWindow = new TGraphWindow(ComplexImage({1, 2, 3}, {0, 0, 0}, kDisplayLinePlot));
  const std::vector<float> before(complexWindow->XValues(0), complexWindow->XValues(0) + 3);
  complexWindow->SetOffsetAndCalibrationX(10, 2);
  EXPECT_EQ(std::vector<float>(complexWindow->XValues(0), complexWindow->XValues(0) + 3), before);
  delete complexWindow;
}

TEST_F(GraphWindowTest, GraphsOfXAndYImagesAreLabelledByTheImages) {
  auto x = std::unique_ptr<TImage>(RealImage({{1, 2, 3, 4}}, kDisplayRaster));
  auto y = std::unique_ptr<TImage>(RealImage({{2, 4, 6, 8}, {1, 1, 1, 1}}, kDisplayRaster));
  x->SetName("defocus");
  y->SetName("contrast");
  std::snprintf(x->mUnitStringX, sizeof x->mUnitStringX, "nm");
  std::snprintf(y->mUnitStringX, sizeof y->mUnitStringX, "A");

  auto* window = new TGraphWindow("focus check", x.get(), y.get(), nullptr, nullptr);
  QString heading, xTitle, yTitle;
  window->GetTitles(&heading, &xTitle, &yTitle);
  EXPECT_EQ(xTitle, "defocus[nm]");
  EXPECT_EQ(yTitle, "contrast[A]");
  EXPECT_TRUE(window->windowTitle().endsWith(" : focus check"));
  ASSERT_EQ(window->NumberOfGraphs(), 2);
  EXPECT_EQ(window->Properties(1).mGraphStyle, kGraphLine);
  EXPECT_FLOAT_EQ(window->XValues(1)[3], 4);
  EXPECT_FLOAT_EQ(window->YValues(0)[3], 8);
  // Mean 3; population or sample deviation of 2, 4, 6, 8, 1, 1, 1, 1.
  EXPECT_DOUBLE_EQ(y->mMean, 3.0);
  EXPECT_TRUE(std::fabs(y->mStandardDeviation - std::sqrt(6.5)) < 1e-5 ||
              std::fabs(y->mStandardDeviation - std::sqrt(52.0 / 7.0)) < 1e-5)
      << y->mStandardDeviation;
  delete window;

  // The widget leaves missing units empty.
  TGraphWidget widget(x.get(), y.get(), nullptr, nullptr, nullptr);
  widget.GetImage()->mDisplayType = kDisplayLinePlot;
  EXPECT_EQ(widget.NumberOfGraphs(), 2);
  EXPECT_EQ(x->Width(), 4) << "the given images stay as they were";
}

} // namespace

namespace {

// The pixels of the plot of a painted graph window that are grid grey and
// that the graph's fill leaves (grey or white), and the last row from the
// top that the graph's blue fills in the middle column.
struct PlotPixels {
  int grey = 0, open = 0, area = 0, fillBottom = -1;
  QRect plot;
};

PlotPixels Painted(TGraphWindow& window) {
  const QImage picture = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
  PlotPixels p;
  p.plot = window.GetPlotRect().adjusted(4, 4, -4, -4);
  p.area = p.plot.width() * p.plot.height();
  for (int y = p.plot.top(); y <= p.plot.bottom(); ++y)
    for (int x = p.plot.left(); x <= p.plot.right(); ++x) {
      const QColor c = picture.pixelColor(x, y);
      if (c.red() == c.green() && c.green() == c.blue() && c.red() > 60 && c.red() < 200) ++p.grey;
      if (c.red() == c.green() && c.green() == c.blue() && c.red() > 60) ++p.open;
      if (x == p.plot.center().x() && c.blue() > c.red() + 40) p.fillBottom = y;
    }
  return p;
}

} // namespace

// The focus values of a series, constant or in steps of 20 Å: the window's
// grid lines leave the plot mostly white (ticks stepped for a free
// routine's page drew a dashed grid line every three or four pixels, which
// with the fill left a solid block), and the values lie inside the range.
TEST_F(GraphWindowTest, AGraphOfFocusValuesLeavesThePlotReadable) {
  struct Case {
    const char* what;
    std::vector<float> values;
  } cases[] = {{"constant", {-1404, -1404, -1404, -1404, -1404}},
               {"steps", {-2400, -2380, -2360, -2340, -2320}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TGraphWindow window("Focii values", c.values);
    window.show();
    const PlotPixels p = Painted(window);
    // The grid lines take a small part of what the fill leaves open: the
    // free routines' steps drew 14411 and 32545 grid pixels of 148836, a
    // fifth and more of the open part; with the columns of every point, the
    // last included, 744 and 7699 (of 74338 open) now.
    EXPECT_LT(p.grey, p.open / 8) << p.grey << " grid pixels of " << p.open << " open";
    float x0, x1, y0, y1;
    window.GetLimits(&x0, &x1, &y0, &y1);
    EXPECT_LT(y0, *std::min_element(c.values.begin(), c.values.end()));
    EXPECT_GT(y1, *std::max_element(c.values.begin(), c.values.end()));
    if (c.values.front() == c.values.back()) {
      // The fill of the negative values reaches from the top of the plot to
      // the value, half way down.
      ASSERT_GE(p.fillBottom, 0);
      EXPECT_NEAR(double(p.fillBottom - p.plot.top()) / p.plot.height(), 0.5, 0.1);
    }
  }
}
