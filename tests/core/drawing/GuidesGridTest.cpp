// Guides, the grid with its inspector and the single-object view: hit
// bands, drags, drawn lines, snapping and the wheel and key steps.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QWheelEvent>

#include <cmath>

#include "core/drawing/CurrentTool.h"
#include "core/drawing/Guides.h"
#include "core/drawing/TGrid.h"
#include "core/drawing/TObject.h"
#include "core/drawing/TSingleObjectDisplayWidget.h"
#include "tests/core/drawing/DrawingTestSupport.h"

namespace {

// A document window of the drawing layer: magnification 1, origin (0, 0).
class PlainWindow : public TObjectWindow {
public:
  float GetMagnification() const override { return 1.0f; }
  QPointF GetOrigin() const override { return QPointF(0, 0); }
};

QMouseEvent mouseAt(QEvent::Type type, QPointF p) {
  return QMouseEvent(type, p, p, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
}

// Counts the shifts, rotations and zooms it is given.
class Probe : public TObject {
public:
  void Shift(int dx, int dy) override {
    shifted += QPoint(dx, dy);
  }
  void ChangeMagnification(float factor) override { zoom *= factor; }
  bool mousePressEvent(QMouseEvent*, int) override {
    ++presses;
    return true;
  }
  QPoint shifted;
  double zoom = 1.0;
  int presses = 0;
};

void wheel(QWidget& w, int delta) {
  QWheelEvent e(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&w, &e);
}

} // namespace

TEST(Guides, VerticalGuideHitsFourPixelsBeforeAndThreeAfterItsLine) {
  EnsureApplication();
  QWidget area;
  area.resize(200, 100);
  TGuide guide(&area, 50.0f, 10.0f, kVerticalGuide);
  EXPECT_EQ(*guide.GetObjectRect(), QRect(QPoint(50, 0), QPoint(50, 99)));
  for (int x = 40; x <= 60; ++x) {
    QPoint p(x, 30);
    EXPECT_EQ(guide.InObject(p), x >= 46 && x <= 53) << x;
  }
  // The press tests the line itself, yet always takes the press.
  QMouseEvent off = mouseAt(QEvent::MouseButtonPress, QPointF(52, 30));
  EXPECT_TRUE(guide.mousePressEvent(&off, 0));
  EXPECT_FALSE(guide.IsSelected());
  QMouseEvent on = mouseAt(QEvent::MouseButtonPress, QPointF(50, 30));
  guide.mousePressEvent(&on, 0);
  EXPECT_TRUE(guide.IsSelected());
}

TEST(Guides, DragFollowsWithinTheWindowAndOutsideFallsBackToTheOrigin) {
  EnsureApplication();
  PlainWindow window;
  window.resize(300, 200);
  TGuide guide(nullptr, 0.0f, 40.0f, kHorizontalGuide);
  guide.SetWindow(&window);
  QMouseEvent inside = mouseAt(QEvent::MouseMove, QPointF(120, 70));
  guide.mouseMoveEvent(&inside, 0);
  EXPECT_EQ(*guide.GetObjectRect(), QRect(QPoint(0, 70), QPoint(299, 70)));
  EXPECT_FLOAT_EQ(guide.mY, 70.0f);

  QMouseEvent below = mouseAt(QEvent::MouseMove, QPointF(120, 250));
  guide.mouseMoveEvent(&below, 0);
  EXPECT_EQ(guide.GetObjectRect()->top(), 70); // the line stays until drawn
  EXPECT_FLOAT_EQ(guide.mY, 0.0f);
  QImage canvas = WhiteCanvas(300, 200);
  QPainter painter(&canvas);
  guide.Draw(painter);
  painter.end();
  EXPECT_EQ(*guide.GetObjectRect(), QRect(QPoint(0, 0), QPoint(299, 0)));
  EXPECT_FALSE(IsWhite(canvas, 0, 0));
}

TEST(Guides, BoldGuidesAreSolidAndStripsDrawOnlyWithAWindow) {
  EnsureApplication();
  PlainWindow window;
  window.resize(64, 48);
  QImage canvas = Render(
      [&](QPainter& p) {
        TBoldGuide bold(nullptr, 20.0f, 0.0f, kVerticalGuide);
        bold.SetWindow(&window);
        bold.Draw(p);
      },
      64, 48);
  for (int y = 0; y < 48; ++y) EXPECT_FALSE(IsWhite(canvas, 20, y)) << y;

  TCreateGuideControl detached(kHorizontalGuide, nullptr);
  EXPECT_TRUE(InkBounds(Render([&](QPainter& p) { detached.Draw(p); }, 64, 48)).isNull());
  TCreateGuideControl strip(kHorizontalGuide, &window);
  strip.SetWindow(&window);
  EXPECT_EQ(InkBounds(Render([&](QPainter& p) { strip.Draw(p); }, 64, 48)), QRect(0, 0, 64, 8));
  QPoint inStrip(30, 7), below(30, 8);
  EXPECT_TRUE(strip.inControl(inStrip));
  EXPECT_FALSE(strip.inControl(below));
}

TEST(Grid, LinesAtMultiplesOfTheSpacingWithinTheRectangle) {
  EnsureApplication();
  TGrid grid(nullptr);
  grid.mColor = Qt::black;
  QRect rect(QPoint(5, 0), QPoint(45, 30));
  const QImage canvas = Render([&](QPainter& p) { grid.Draw(p, rect); }, 60, 40);
  for (int x = 5; x <= 45; ++x) {
    const bool line = x == 20 || x == 40;
    EXPECT_EQ(!IsWhite(canvas, x, 10), line) << x;
  }
  for (int y = 1; y <= 30; ++y) EXPECT_EQ(!IsWhite(canvas, 30, y), y == 20) << y;
  EXPECT_FALSE(IsWhite(canvas, 30, 0));

  grid.mSpacing = 0.0f;
  EXPECT_TRUE(InkBounds(Render([&](QPainter& p) { grid.Draw(p, rect); }, 60, 40)).isNull());
}

TEST(Grid, SnappingRectanglesAndPoints) {
  TGrid grid(nullptr);
  QRectF r(9, 11, 22, 28);
  EXPECT_EQ(grid.alignedRect(r), QRectF(0, 20, 40, 20));
  EXPECT_EQ(r, QRectF(0, 20, 40, 20));
  QPointF p(29.9, 30);
  EXPECT_EQ(grid.constrainedPoint(p), QPointF(20, 40));

  grid.mSnap = false;
  QPointF free(29.9, 30);
  EXPECT_EQ(grid.constrainedPoint(free), QPointF(29.9, 30));
  grid.mSpacing = 0.0f;
  QRectF kept(9, 11, 22, 28);
  EXPECT_EQ(grid.alignedRect(kept), QRectF(9, 11, 22, 28));
}

TEST(Grid, InspectorEditsTheGridAndForgetsItWhenItGoes) {
  EnsureApplication();
  auto* grid = new TGrid(nullptr);
  TGridInspectorDialog inspector(grid, nullptr);
  EXPECT_EQ(gGridInspectorDialog, &inspector);
  EXPECT_EQ(inspector.slider->value(), 20);
  EXPECT_EQ(inspector.windowTitle(), "Grid Inspector");
  inspector.spacingChanged(35);
  EXPECT_FLOAT_EQ(grid->mSpacing, 35.0f);
  inspector.colorChangeRequested(QColor(10, 200, 30));
  EXPECT_EQ(grid->mColor, QColor(10, 200, 30));
  inspector.slider->triggerAction(QAbstractSlider::SliderToMinimum);
  inspector.spacingChanged(inspector.slider->value());
  EXPECT_FLOAT_EQ(grid->mSpacing, 0.0f);

  inspector.show();
  delete grid;
  EXPECT_EQ(inspector.grid(), nullptr);
  EXPECT_FALSE(inspector.isVisible());
  inspector.spacingChanged(10); // nothing to edit
}

TEST(SingleObjectView, WheelStepsBelowTheThresholdsAreIgnored) {
  EnsureApplication();
  Probe probe;
  TSingleObjectDisplayWidget view(nullptr, &probe);
  view.resize(100, 80);
  struct Case {
    int delta;
    bool zooms;
  } cases[] = {{5, false}, {13, false}, {-13, false}, {14, true}, {-14, true}, {120, true}};
  for (const Case& c : cases) {
    view.mMagnification = 1.0;
    probe.zoom = 1.0;
    wheel(view, c.delta);
    const double expected = c.zooms ? std::pow(1.2, c.delta / 240.0) : 1.0;
    EXPECT_DOUBLE_EQ(view.mMagnification, expected) << c.delta;
    EXPECT_NEAR(probe.zoom, expected, 1e-6) << c.delta;
  }
  EXPECT_NEAR(std::pow(1.2, 0.5), 1.0954451150103321, 1e-15);
}

TEST(SingleObjectView, PressesAtTheFarEdgeCountAndArrowsShiftTheObject) {
  EnsureApplication();
  Probe probe;
  TSingleObjectDisplayWidget view(nullptr, &probe);
  view.resize(100, 80);
  QMouseEvent edge = mouseAt(QEvent::MouseButtonPress, QPointF(100, 80));
  QCoreApplication::sendEvent(&view, &edge);
  EXPECT_EQ(probe.presses, 1);
  QMouseEvent outside = mouseAt(QEvent::MouseButtonPress, QPointF(-1, 0));
  QCoreApplication::sendEvent(&view, &outside);
  EXPECT_EQ(probe.presses, 1);

  for (int k : {Qt::Key_Left, Qt::Key_Up, Qt::Key_Up, Qt::Key_Right, Qt::Key_Right, Qt::Key_Down}) {
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &e);
  }
  EXPECT_EQ(probe.shifted, QPoint(1, -1));

  // The caption and the background are painted; without an object only the background.
  const QImage withObject = view.grab().toImage();
  view.setObject(nullptr);
  const QImage bare = view.grab().toImage();
  EXPECT_NE(withObject, bare);
  EXPECT_EQ(bare.pixelColor(50, 40), QColor(Qt::black));
  SaveScreenshot(withObject, "single_object_view");
}
