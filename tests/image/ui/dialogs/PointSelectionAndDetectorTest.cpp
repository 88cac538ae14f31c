// The point selection and the annular detector on plain drawing surfaces:
// construction, hit tests, drags and shifts at several magnifications, the
// detector's 'aDet' message, drawing, copies, and both driven by the mouse
// on a drawing area.

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "core/drawing/ObjectLists.h"
#include "core/drawing/TObjectSurface.h"
#include "core/messaging/Commander.h"
#include "core/messaging/FourCharCode.h"
#include "image/ImageWindowHooks.h"
#include "image/TAnnularDetector.h"
#include "image/TImage.h"
#include "image/TSelectionPoint.h"
#include "image/ui/dialogs/TDrawingArea.h"
#include "tests/image/ui/dialogs/DialogScreenshot.h"
#include "tests/image/ui/dialogs/DialogTestApplication.h"

namespace {

// A widget surface with its own magnification and origin.
class ScaledSurface : public QWidget, public TObjectSurface {
public:
  ScaledSurface(double m, QPointF o, int w = 600, int h = 400) : mag(m), origin(o) { resize(w, h); }
  QWidget* SurfaceWidget() override { return this; }
  float GetMagnification() const override { return float(mag); }
  QPointF GetOrigin() const override { return origin; }
  double mag;
  QPointF origin;
};

// A document window showing an image, as image windows do.
class ImageHostWindow : public TObjectWindow, public TImageHost {
public:
  explicit ImageHostWindow(TImage* image) : shown(image) { resize(300, 200); }
  float GetMagnification() const override { return 1.0f; }
  QPointF GetOrigin() const override { return {}; }
  void ShowHostedImage(TImage* image) override { shown.reset(image); }
  void ReleaseImageAndClose() override { shown.release(); }
  TImage* HostedImage() const override { return shown.get(); }
  std::unique_ptr<TImage> shown;
};

// Records the 'aDet' messages: sender and both radii.
class RadiiListener : public TListener {
public:
  struct Heard {
    TCommander* sender;
    float inner, outer;
  };
  bool ListenToMessage(TMessage& m) override {
    if (m.id != MessageId("aDet")) return false;
    const auto* radii = static_cast<const float*>(m.data);
    heard.push_back({m.sender, radii[0], radii[1]});
    return true;
  }
  std::vector<Heard> heard;
};

void moveTo(TObject& o, QPointF p) {
  QMouseEvent e(QEvent::MouseMove, p, p, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  o.mouseMoveEvent(&e, 0);
}

bool hits(TObject& o, int x, int y) {
  QPoint p(x, y);
  return o.InObject(p);
}

// Screen position of an object point, exactly.
QPointF onScreen(TObject& o, const FPoint& q) { return QPointF(o.ObjectToScreenX(q.x), o.ObjectToScreenY(q.y)); }

QColor pixel(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

// Whether a pixel within one of (x, y) is red: a 1-pixel circle is
// rasterised to the pixel next to the exact one as often as not.
bool redNear(const QImage& image, int x, int y) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (image.pixelColor(x + dx, y + dy) == QColor(Qt::red)) return true;
  return false;
}

// The magnifications every geometric case is tried at, with an origin that
// is not at the widget's corner.
const double kMagnifications[] = {1.0, 2.0, 0.5};
const QPointF kOrigin(10, 20);

class PointAndDetector : public ::testing::Test {
protected:
  void SetUp() override { DialogTestApplication(); }
};

} // namespace

// ---- point selection ---------------------------------------------------------------

TEST_F(PointAndDetector, PointMadeAtAPressHitsWithinFourScreenPixels) {
  for (double m : kMagnifications) {
    SCOPED_TRACE(m);
    ScaledSurface area(m, kOrigin);
    TSelectionPoint s(QPoint(200, 150), &area);
    EXPECT_EQ(s.GetType(), FourCharCode("Psel"));
    char info[256];
    s.GetObjectInfoText(info);
    EXPECT_STREQ(info, "SelectionPoint");
    EXPECT_FALSE(s.IsSelected());
    EXPECT_DOUBLE_EQ(s.point.x, (200 - kOrigin.x()) / m);
    EXPECT_DOUBLE_EQ(s.point.y, (150 - kOrigin.y()) / m);
    EXPECT_DOUBLE_EQ(s.selectionBox.right - s.selectionBox.left, 8 / m);
    EXPECT_EQ(*s.GetObjectRect(), QRect(QPoint(199, 149), QPoint(201, 151)));
    struct Case {
      int dx, dy;
      bool hit;
    } cases[] = {{4, 0, true}, {5, 0, false}, {-4, 0, true}, {-5, 0, false}, {0, 4, true},
                  {0, -5, false}, {4, -4, true}, {4, 5, false}};
    for (const Case& c : cases) EXPECT_EQ(hits(s, 200 + c.dx, 150 + c.dy), c.hit) << c.dx << "," << c.dy;

    // A drag puts the point under the pointer, rounded to whole pixels,
    // with an 8-pixel box again.
    moveTo(s, QPointF(250.4, 130.6));
    EXPECT_DOUBLE_EQ(s.screenPoint.x, 250);
    EXPECT_DOUBLE_EQ(s.screenPoint.y, 131);
    EXPECT_DOUBLE_EQ(s.point.x, (250 - kOrigin.x()) / m);
    EXPECT_DOUBLE_EQ(s.point.y, (131 - kOrigin.y()) / m);
    EXPECT_TRUE(hits(s, 254, 131));
    EXPECT_FALSE(hits(s, 255, 131));
    EXPECT_EQ(*s.GetObjectRect(), QRect(QPoint(246, 127), QPoint(254, 135)));
  }
}

TEST_F(PointAndDetector, PointMadeFromAPositionHasABoxOfEightObjectUnits) {
  // At magnification 2 the box is 16 screen pixels wide, at 0.5 four.
  struct Case {
    double m;
    int reach;  // the farthest hit, in whole screen pixels from the point
  } cases[] = {{1.0, 4}, {2.0, 8}, {0.5, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m);
    ScaledSurface area(c.m, kOrigin);
    TSelectionPoint s(FPoint{100, 60}, &area);
    EXPECT_DOUBLE_EQ(s.point.x, 100);
    EXPECT_DOUBLE_EQ(s.point.y, 60);
    const double sx = 100 * c.m + kOrigin.x(), sy = 60 * c.m + kOrigin.y();
    EXPECT_DOUBLE_EQ(s.screenPoint.x, sx);
    EXPECT_DOUBLE_EQ(s.screenPoint.y, sy);
    EXPECT_DOUBLE_EQ(s.screenBox.right - s.screenBox.left, 8 * c.m);
    EXPECT_TRUE(hits(s, int(sx) + c.reach, int(sy)));
    EXPECT_FALSE(hits(s, int(sx) + c.reach + 1, int(sy)));
    EXPECT_TRUE(hits(s, int(sx), int(sy) - c.reach));
    EXPECT_FALSE(hits(s, int(sx), int(sy) - c.reach - 1));
  }
}

TEST_F(PointAndDetector, ShiftMovesThePointByScreenPixelsAtAnyMagnification) {
  for (double m : kMagnifications) {
    for (bool fromPress : {true, false}) {
      SCOPED_TRACE(testing::Message() << m << (fromPress ? " press" : " position"));
      ScaledSurface area(m, kOrigin);
      std::unique_ptr<TSelectionPoint> s(fromPress ? new TSelectionPoint(QPoint(200, 150), &area)
                                                   : new TSelectionPoint(FPoint{100, 60}, &area));
      const FPoint before = s->point;
      const QPointF screenBefore = onScreen(*s, before);
      s->Shift(3, -2);
      EXPECT_DOUBLE_EQ(s->point.x, before.x + 3 / m);
      EXPECT_DOUBLE_EQ(s->point.y, before.y - 2 / m);
      const QPointF screenAfter = onScreen(*s, s->point);
      EXPECT_DOUBLE_EQ(screenAfter.x() - screenBefore.x(), 3);
      EXPECT_DOUBLE_EQ(screenAfter.y() - screenBefore.y(), -2);
      // The box moved with it and is 8 screen pixels wide.
      const int x = int(std::lround(screenAfter.x())), y = int(std::lround(screenAfter.y()));
      EXPECT_TRUE(hits(*s, x + 4, y));
      EXPECT_FALSE(hits(*s, x + 5, y));
      EXPECT_FALSE(hits(*s, int(screenBefore.x()) - 4, int(screenBefore.y())));
      // So did its rectangle, which a rubber band selects it by.
      EXPECT_EQ(s->GetObjectRect()->center(), QPoint(x, y));
      // A shift of nothing leaves it where it is.
      const FPoint kept = s->point;
      s->Shift(0, 0);
      EXPECT_DOUBLE_EQ(s->point.x, kept.x);
      EXPECT_DOUBLE_EQ(s->point.y, kept.y);
    }
  }
}

TEST_F(PointAndDetector, PointStaysHittableWhereItIsDrawnAfterPanAndZoom) {
  ScaledSurface area(1.0, kOrigin);
  TSelectionPoint s(QPoint(200, 150), &area);  // object point (190, 130)
  area.origin = QPointF(50, 70);               // panned: now drawn at (240, 200)
  EXPECT_FALSE(hits(s, 200, 150));
  EXPECT_TRUE(hits(s, 244, 200));
  area.mag = 2.0;  // zoomed: drawn at (430, 330), the box now 16 pixels
  EXPECT_TRUE(hits(s, 438, 330));
  EXPECT_FALSE(hits(s, 439, 330));
  // Drawing puts the screen point where the object point is shown.
  QImage canvas(600, 400, QImage::Format_ARGB32);
  QPainter painter(&canvas);
  s.Draw(painter);
  EXPECT_DOUBLE_EQ(s.screenPoint.x, 430);
  EXPECT_DOUBLE_EQ(s.screenPoint.y, 330);
}

TEST_F(PointAndDetector, PointPressSelectsOrGoesToTheCallback) {
  ScaledSurface area(1.0, {});
  TSelectionPoint s(QPoint(100, 100), &area);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 100), QPointF(100, 100), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  EXPECT_TRUE(s.mousePressEvent(&press, 0));
  EXPECT_TRUE(s.IsSelected());
  EXPECT_DOUBLE_EQ(s.mRealRect.right, 599);
  EXPECT_DOUBLE_EQ(s.mRealRect.bottom, 399);

  TSelectionPoint handled(QPoint(100, 100), &area);
  static int calls = 0;
  handled.mMousePressCallback = [](TObject*, QMouseEvent*, int) {
    ++calls;
    return false;
  };
  EXPECT_FALSE(handled.mousePressEvent(&press, 0));
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(handled.IsSelected());
}

TEST_F(PointAndDetector, PointDrawsThreeCrossesAndLeavesAWideBlackPen) {
  ScaledSurface area(2.0, {});
  TSelectionPoint s(FPoint{50, 40}, &area);  // drawn at (100, 80)
  QImage canvas(200, 160, QImage::Format_ARGB32);
  canvas.fill(Qt::white);
  QPainter painter(&canvas);
  s.Draw(painter);
  EXPECT_EQ(painter.pen().widthF(), 4.0);
  EXPECT_EQ(painter.pen().color(), QColor(Qt::black));
  painter.end();
  EXPECT_EQ(pixel(canvas, 100, 80), QColor(Qt::red));    // the small red cross
  EXPECT_EQ(pixel(canvas, 103, 80), QColor(Qt::black));  // the black one
  EXPECT_EQ(pixel(canvas, 100, 71), QColor(Qt::red));    // 9 up: the large red one
  EXPECT_EQ(pixel(canvas, 107, 80), QColor(Qt::red));
  EXPECT_EQ(pixel(canvas, 111, 80), QColor(Qt::white));  // beyond the crosses
  EXPECT_EQ(pixel(canvas, 106, 86), QColor(Qt::white));  // between the arms
}

TEST_F(PointAndDetector, PointCopyIsTheSamePointOnTheSameOwner) {
  ScaledSurface area(2.0, kOrigin);
  TSelectionPoint s(QPoint(200, 150), &area);
  s.Select(true);
  std::unique_ptr<TObject> copy(s.Copy());
  auto* c = dynamic_cast<TSelectionPoint*>(copy.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetType(), FourCharCode("Psel"));
  EXPECT_EQ(c->GetDrawingArea(), &area);
  EXPECT_FALSE(c->IsSelected());
  EXPECT_DOUBLE_EQ(c->point.x, s.point.x);
  EXPECT_DOUBLE_EQ(c->point.y, s.point.y);
  EXPECT_TRUE(hits(*c, 204, 150));
  EXPECT_FALSE(hits(*c, 205, 150));
  // The two move independently.
  c->Shift(10, 0);
  EXPECT_DOUBLE_EQ(s.point.x, (200 - kOrigin.x()) / 2);
  EXPECT_DOUBLE_EQ(c->point.x, (210 - kOrigin.x()) / 2);
}

// ---- annular detector ---------------------------------------------------------------

TEST_F(PointAndDetector, DetectorCentreAndRadiiComeFromItsOwner) {
  {
    // A drawing area: the halves of (width - 1) and (height - 1), truncated.
    ScaledSurface area(2.0, kOrigin, 514, 401);
    TAnnularDetector d(&area);
    EXPECT_FLOAT_EQ(d.center[0], 256);
    EXPECT_FLOAT_EQ(d.center[1], 200);
    EXPECT_FLOAT_EQ(d.innerRadius, 32);
    EXPECT_FLOAT_EQ(d.outerRadius, 64);
    EXPECT_FALSE(d.IsSelected());
    char info[256];
    d.GetObjectInfoText(info);
    EXPECT_STREQ(info, "");
  }
  {
    // A window showing a 512 × 300 image: the halves of the image.
    ImageHostWindow window(new TImage(512, 300, nullptr, 90.0f, FloatData));
    TAnnularDetector d(&window);
    EXPECT_FLOAT_EQ(d.center[0], 256);
    EXPECT_FLOAT_EQ(d.center[1], 150);
    EXPECT_FLOAT_EQ(d.innerRadius, 32);
    EXPECT_FLOAT_EQ(d.outerRadius, 64);
    EXPECT_EQ(d.GetWindow(), &window);
  }
}

TEST_F(PointAndDetector, DetectorPressGrabsTheNearerCircleOrAHandle) {
  ScaledSurface area(1.0, {});
  struct Case {
    const char* what;
    float inner, outer;
    QPoint p;
    bool hit;
    int part;
  } cases[] = {
      // (233, 244) lies 55 pixels from the centre (200, 200), away from the handles.
      {"6 from the inner circle", 49, 100, {233, 244}, true, 10},
      {"6.5 from both circles", 48.5f, 61.5f, {233, 244}, false, 0},
      {"6 from the outer circle", 20, 61, {233, 244}, true, 11},
      {"between circles 10 apart", 50, 60, {233, 244}, true, 10},
      {"inner left handle", 50, 100, {150, 200}, true, 10},
      {"outer bottom handle", 50, 100, {200, 300}, true, 11},
      {"5 right and 5 below the outer top handle", 50, 100, {205, 105}, true, 11},
      {"coinciding handles", 70, 70, {270, 200}, true, 10},
      {"the centre of a disc", 0, 100, {200, 200}, true, 10},
      {"the centre of a ring", 50, 100, {200, 200}, false, 0},
      {"outside", 50, 100, {320, 200}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TAnnularDetector d(&area);
    d.center[0] = d.center[1] = 200;
    d.innerRadius = c.inner;
    d.outerRadius = c.outer;
    QPoint p = c.p;
    EXPECT_EQ(d.InObject(p), c.hit);
    EXPECT_EQ(d.mDragPart, c.part);
  }
  // The handle squares reach 5 pixels: 6 right of the outer top handle is
  // no handle (though still near the outer circle).
  TAnnularDetector d(&area);
  d.center[0] = d.center[1] = 200;
  d.innerRadius = 50;
  d.outerRadius = 100;
  QPoint five(205, 105), six(206, 105);
  EXPECT_TRUE(d.InHandles(five));
  EXPECT_EQ(d.mDragPart, 11);
  EXPECT_FALSE(d.InHandles(six));
  EXPECT_EQ(d.mDragPart, 0);
  // Handle points are rounded: a radius of 49.5 puts the right handle at 250.
  d.innerRadius = 49.5f;
  QPoint rounded(255, 205);
  EXPECT_TRUE(d.InHandles(rounded));
}

TEST_F(PointAndDetector, DetectorSendsBothRadiiOnEveryDragStep) {
  ScaledSurface area(1.0, {});
  TAnnularDetector d(&area);
  d.center[0] = d.center[1] = 200;
  d.innerRadius = 50;
  d.outerRadius = 100;
  RadiiListener listener;
  d.AddListener(&listener);
  struct Step {
    const char* what;
    QPoint press;   // (-1, -1): keep dragging what was grabbed
    QPointF move;
    float inner, outer;
  } steps[] = {
      {"outer handle out to 130", {300, 200}, {330, 200}, 50, 130},
      {"and in to 80", {-1, -1}, {200, 120}, 50, 80},
      {"inner circle to 30", {235, 235}, {230, 200}, 30, 80},
      {"inner to 2 stays 2", {-1, -1}, {202, 200}, 2, 80},
      {"inner below 2 becomes 0", {-1, -1}, {201.4, 201.2}, 0, 80},
      {"inner 0 back out to 40 from the centre", {200, 200}, {240, 200}, 40, 80},
      {"inner beyond the outer is kept", {-1, -1}, {320, 200}, 120, 80},
      {"a missed press changes nothing", {5, 5}, {260, 200}, 120, 80},
  };
  size_t count = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.press.x() >= 0) {
      QPoint p = s.press;
      d.InObject(p);
    }
    moveTo(d, s.move);
    EXPECT_FLOAT_EQ(d.innerRadius, s.inner);
    EXPECT_FLOAT_EQ(d.outerRadius, s.outer);
    ASSERT_EQ(listener.heard.size(), ++count);
    EXPECT_EQ(listener.heard.back().sender, static_cast<TCommander*>(&d));
    EXPECT_FLOAT_EQ(listener.heard.back().inner, s.inner);
    EXPECT_FLOAT_EQ(listener.heard.back().outer, s.outer);
  }
  // A pointer far off the surface still gives a radius, not garbage.
  d.mDragPart = TAnnularDetector::kOuterCircle;
  moveTo(d, QPointF(1e12, 200));
  EXPECT_FLOAT_EQ(d.outerRadius, float(std::hypot(double(INT_MAX) - 200, 0.0)));
}

TEST_F(PointAndDetector, DetectorListenersAreLetGoWhenItIsDeleted) {
  ScaledSurface area(1.0, {});
  RadiiListener listener;
  {
    auto* d = new TAnnularDetector(&area);
    d->AddListener(&listener);
    ASSERT_EQ(listener.Commanders()->size(), 1);
    delete d;
  }
  EXPECT_TRUE(listener.Commanders()->isEmpty());
  EXPECT_TRUE(listener.heard.empty());  // destruction sends nothing
}

TEST_F(PointAndDetector, DetectorDrawsRedCirclesAndGreenHandlesWhenSelected) {
  ScaledSurface area(1.0, {});
  TAnnularDetector d(&area);
  d.center[0] = d.center[1] = 100;
  d.innerRadius = 30;
  d.outerRadius = 70;
  for (bool selected : {false, true}) {
    SCOPED_TRACE(selected);
    d.Select(selected);
    QImage canvas(200, 200, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    d.Draw(painter);
    painter.end();
    // On the circles away from the handles: red.
    EXPECT_TRUE(redNear(canvas, 100 + int(std::lround(70 * std::cos(0.5))), 100 + int(std::lround(70 * std::sin(0.5)))));
    EXPECT_TRUE(redNear(canvas, 100 - int(std::lround(30 * std::cos(0.5))), 100 - int(std::lround(30 * std::sin(0.5)))));
    EXPECT_FALSE(redNear(canvas, 100 + 50, 100));  // between the circles
    // The handle squares from -4 to +3 about each handle point.
    const QColor handle = selected ? QColor(Qt::green) : QColor(Qt::white);
    EXPECT_EQ(pixel(canvas, 70 - 4, 100 - 4), handle);   // inner left
    EXPECT_EQ(pixel(canvas, 100 + 3, 170 + 3), handle);  // outer bottom
    EXPECT_EQ(pixel(canvas, 100 + 3, 30 - 4), handle);   // outer top
    EXPECT_EQ(pixel(canvas, 100 + 5, 30 - 5), QColor(Qt::white));
    EXPECT_EQ(pixel(canvas, 100, 100), QColor(Qt::white));
  }
}

TEST_F(PointAndDetector, DetectorCopyIsTheSameRingWithoutListeners) {
  ScaledSurface area(1.0, {});
  TAnnularDetector d(&area);
  d.innerRadius = 12;
  d.outerRadius = 34;
  d.Select(true);
  RadiiListener listener;
  d.AddListener(&listener);
  std::unique_ptr<TObject> copy(d.Copy());
  auto* c = dynamic_cast<TAnnularDetector*>(copy.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetDrawingArea(), &area);
  EXPECT_FALSE(c->IsSelected());
  EXPECT_FLOAT_EQ(c->center[0], d.center[0]);
  EXPECT_FLOAT_EQ(c->center[1], d.center[1]);
  EXPECT_FLOAT_EQ(c->innerRadius, 12);
  EXPECT_FLOAT_EQ(c->outerRadius, 34);
  EXPECT_EQ(c->CountListeners(), 0);
  EXPECT_EQ(d.CountListeners(), 1);
}

// ---- both on a drawing area, driven by the mouse -------------------------------------------

namespace {

void send(QWidget& w, QEvent::Type type, QPointF p, Qt::KeyboardModifiers keys) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, p, w.mapToGlobal(p), button, held, keys);
  QApplication::sendEvent(&w, &e);
}

// A press, two steps and a release.
void drag(QWidget& w, QPointF from, QPointF to, Qt::KeyboardModifiers keys = Qt::NoModifier) {
  send(w, QEvent::MouseButtonPress, from, keys);
  send(w, QEvent::MouseMove, (from + to) / 2, keys);
  send(w, QEvent::MouseMove, to, keys);
  send(w, QEvent::MouseButtonRelease, to, keys);
}

} // namespace

TEST_F(PointAndDetector, BothAreDraggedOnADrawingArea) {
  TDrawingArea area;
  area.resize(400, 300);
  area.mMagnification = 2.0;
  area.mOriginX = 0;
  area.mOriginY = 0;
  auto* detector = new TAnnularDetector(static_cast<TObjectSurface*>(&area));  // centre (199, 149)
  detector->innerRadius = 40;
  detector->outerRadius = 100;
  auto* point = new TSelectionPoint(FPoint{30, 30}, static_cast<TObjectSurface*>(&area));  // shown at (60, 60)
  RadiiListener listener;
  detector->AddListener(&listener);
  area.AddObject(detector);
  area.AddObject(point);
  area.show();
  SaveDialogScreenshot(area, "m3-point-and-detector");

  // The outer circle's right handle, dragged 20 pixels out.
  drag(area, QPointF(299, 149), QPointF(319, 149));
  EXPECT_EQ(area.GetCurrentObject(), detector);
  EXPECT_TRUE(detector->IsSelected());
  EXPECT_FLOAT_EQ(detector->outerRadius, 120);
  EXPECT_FLOAT_EQ(detector->innerRadius, 40);
  ASSERT_EQ(listener.heard.size(), 2u);
  EXPECT_FLOAT_EQ(listener.heard[0].outer, 110);
  EXPECT_FLOAT_EQ(listener.heard[1].outer, 120);
  area.repaint();
  SaveDialogScreenshot(area, "m3-detector-selected");

  // The point, grabbed 3 pixels off its centre, follows the pointer.
  drag(area, QPointF(63, 60), QPointF(140, 60));
  EXPECT_EQ(area.GetCurrentObject(), point);
  EXPECT_DOUBLE_EQ(point->point.x, 70);
  EXPECT_DOUBLE_EQ(point->point.y, 30);
  EXPECT_EQ(listener.heard.size(), 2u);

  // Back to the detector: the inner circle, pulled into the centre.
  drag(area, QPointF(239, 149), QPointF(200, 150));
  EXPECT_EQ(area.GetCurrentObject(), detector);
  EXPECT_FLOAT_EQ(detector->innerRadius, 0);
  EXPECT_DOUBLE_EQ(point->point.x, 70);
  SaveDialogScreenshot(area, "m3-point-and-detector-dragged");
}

TEST_F(PointAndDetector, AnAltDragOnADrawingAreaLeavesOneCopy) {
  TDrawingArea area;
  area.resize(400, 300);
  auto* detector = new TAnnularDetector(static_cast<TObjectSurface*>(&area));  // centre (199, 149)
  detector->innerRadius = 40;
  detector->outerRadius = 100;
  RadiiListener listener;
  detector->AddListener(&listener);
  auto* point = new TSelectionPoint(QPoint(60, 60), static_cast<TObjectSurface*>(&area));
  area.AddObject(detector);
  area.AddObject(point);

  // The point: the source stays, one copy follows the pointer.
  drag(area, QPointF(60, 60), QPointF(120, 40), Qt::AltModifier);
  ASSERT_EQ(area.GetDisplayList()->count, 3);
  auto* copy = dynamic_cast<TSelectionPoint*>(area.GetCurrentObject());
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy, point);
  EXPECT_DOUBLE_EQ(point->point.x, 60);
  EXPECT_DOUBLE_EQ(copy->point.x, 120);
  EXPECT_DOUBLE_EQ(copy->point.y, 40);
  EXPECT_TRUE(copy->IsSelected());
  EXPECT_FALSE(point->IsSelected());

  // The detector: the copy takes the grabbed circle; the source, which the
  // listener hears, keeps its radius and says nothing.
  drag(area, QPointF(299, 149), QPointF(319, 149), Qt::AltModifier);
  ASSERT_EQ(area.GetDisplayList()->count, 4);
  auto* ring = dynamic_cast<TAnnularDetector*>(area.GetCurrentObject());
  ASSERT_NE(ring, nullptr);
  ASSERT_NE(ring, detector);
  EXPECT_FLOAT_EQ(ring->outerRadius, 120);
  EXPECT_FLOAT_EQ(detector->outerRadius, 100);
  EXPECT_TRUE(listener.heard.empty());
}
