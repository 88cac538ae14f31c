// The rectangular, oval and polygon selections on a plain drawing surface:
// handles, hit tests, constraint modes, clamped moves, containment, the info
// text, polygon closing and the oval's band, handles and rotation.

#include <QMouseEvent>
#include <QWidget>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

#include "core/drawing/TObjectSurface.h"
#include "core/messaging/FourCharCode.h"
#include "image/TOvalSelection.h"
#include "image/TPolygonSelection.h"
#include "image/TSelection.h"
#include "tests/image/ui/dialogs/DialogTestApplication.h"

namespace {

// A widget surface with its own magnification and origin.
class Surface : public QWidget, public TObjectSurface {
public:
  explicit Surface(int w = 600, int h = 600, double m = 1.0, QPointF origin = {}) : mag(m), origin(origin) {
    resize(w, h);
  }
  QWidget* SurfaceWidget() override { return this; }
  float GetMagnification() const override { return float(mag); }
  QPointF GetOrigin() const override { return origin; }
  QRect GetContentRect() override { return content.isNull() ? TObjectSurface::GetContentRect() : content; }
  double mag;
  QPointF origin;
  QRect content;
};

Qt::KeyboardModifiers NoKeys;

void move(TSelection& s, int x, int y, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QMouseEvent e(QEvent::MouseMove, QPointF(x, y), QPointF(x, y), Qt::NoButton, Qt::LeftButton, mods);
  s.mouseMoveEvent(&e, 0);
}

void release(TSelection& s, int x, int y, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QMouseEvent e(QEvent::MouseButtonRelease, QPointF(x, y), QPointF(x, y), Qt::LeftButton, Qt::NoButton, mods);
  s.mouseReleaseEvent(&e, 0);
}

FRect rect(double l, double t, double r, double b) {
  FRect f;
  f.left = l;
  f.top = t;
  f.right = r;
  f.bottom = b;
  return f;
}

void expectRect(const FRect& r, double l, double t, double rt, double b) {
  EXPECT_DOUBLE_EQ(r.left, l);
  EXPECT_DOUBLE_EQ(r.top, t);
  EXPECT_DOUBLE_EQ(r.right, rt);
  EXPECT_DOUBLE_EQ(r.bottom, b);
}

QPoint handleCentre(const TRect& h) { return QPoint((h.left + h.right) / 2, (h.top + h.bottom) / 2); }

class Selections : public ::testing::Test {
protected:
  void SetUp() override { DialogTestApplication(); }
};

} // namespace

TEST_F(Selections, HandlesOfASixtyDegreeParallelogram) {
  Surface area;
  FRect r = rect(100, 100, 300, 200);
  TSelection s(r, &area, 60.0f);
  EXPECT_NEAR(s.sideSlope, std::tan(30.0 * M_PI / 180.0), 1e-6);
  // g = round(100 · tan 30°) = 58: the top-right handle sits 58 px left of
  // the right edge, the bottom-left one 58 px right of the left edge.
  EXPECT_EQ(handleCentre(s.handles[1]), QPoint(242, 100));
  EXPECT_EQ(handleCentre(s.handles[2]), QPoint(158, 200));
  EXPECT_EQ(handleCentre(s.handles[0]), QPoint(100, 100));
  EXPECT_EQ(handleCentre(s.handles[3]), QPoint(300, 200));
  EXPECT_EQ(s.mRect, QRect(QPoint(158, 100), QPoint(300, 200)));
  // The slanted region: the top edge runs 100..242, the bottom 158..300.
  QPointF insideBottomRight(290, 195), outsideTopRight(290, 105);
  EXPECT_TRUE(s.IsInside(insideBottomRight, true));
  EXPECT_FALSE(s.IsInside(outsideTopRight, true));
  // An upright selection has its handles on the rectangle.
  TSelection upright(r, &area, 90.0f);
  EXPECT_EQ(handleCentre(upright.handles[1]), QPoint(300, 100));
  EXPECT_EQ(handleCentre(upright.handles[5]), QPoint(100, 150));
}

TEST_F(Selections, PressHitTestsByBandHandlesAndInside) {
  Surface area;
  FRect r = rect(100, 100, 300, 200);
  struct Case {
    QPoint p;
    bool selectedBefore;
    bool hit;
    int part;
  } cases[] = {
      {{96, 150}, false, false, 1},   // no: that is the left mid-point handle
      {{150, 96}, false, true, 1},    // 4 px outside the top edge: the band
      {{150, 103}, false, true, 1},   // 3 px inside: the band
      {{150, 104}, false, false, 0},  // 4 px inside: the inside, unselected
      {{150, 104}, true, true, 1},    // ... which a selected selection takes
      {{150, 150}, false, false, 0},  // deep inside an unselected selection
      {{150, 95}, false, false, 0},   // 5 px outside
      {{300, 200}, false, true, 6},   // bottom-right handle
      {{100, 100}, false, true, 2},   // top-left handle
      {{200, 200}, false, true, 7},   // bottom mid-point handle
      {{300, 150}, false, true, 5},   // right mid-point handle
  };
  cases[0] = {{96, 150}, false, true, 9};
  for (const Case& c : cases) {
    TSelection s(r, &area, 90.0f);
    s.Select(c.selectedBefore);
    QPoint p = c.p;
    EXPECT_EQ(s.InObject(p), c.hit) << c.p.x() << "," << c.p.y();
    EXPECT_EQ(s.mDragPart, c.part) << c.p.x() << "," << c.p.y();
    if (c.hit) EXPECT_TRUE(s.IsSelected());
  }
  // A selection of no size has all handles at one point: handle 0.
  FRect none = rect(50, 50, 50, 50);
  TSelection dot(none, &area, 90.0f);
  QPoint p(50, 50);
  EXPECT_TRUE(dot.InObject(p));
  EXPECT_EQ(dot.mDragPart, 2);
}

TEST_F(Selections, CreationDragsTheBottomRightCornerWithConstraints) {
  Surface area;
  QFlags<Qt::KeyboardModifier> mods;
  {
    TSelection s(QPoint(100, 100), mods, &area, 90.0f);
    EXPECT_EQ(s.mDragPart, 6);
    EXPECT_FALSE(s.IsDefined());
    move(s, 200, 160);
    expectRect(s.selectionRect, 100, 100, 200, 160);
    EXPECT_TRUE(s.hasMoved);
    // Shift: a square from the fixed corner, the shorter side winning; the
    // mode stays for later drags without modifiers.
    move(s, 220, 150, Qt::ShiftModifier);
    expectRect(s.selectionRect, 100, 100, 150, 150);
    move(s, 260, 180);
    expectRect(s.selectionRect, 100, 100, 180, 180);
    release(s, 260, 180);
    s.SetDefined(true, false);
    EXPECT_TRUE(s.IsDefined());
  }
  {
    // Shift-Alt: a square about the centre of the rectangle.
    TSelection s(QPoint(100, 100), mods, &area, 90.0f);
    move(s, 200, 140);
    move(s, 210, 140, Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_EQ(s.constraintMode, kSquareAboutCentre);
    expectRect(s.selectionRect, 90, 60, 210, 180);
  }
  {
    // Alt on a rectangular selection: a power-of-two square at the anchor's
    // side, 300 × 200 giving 256 × 256.
    TSelection s(QPoint(100, 100), mods, &area, 90.0f);
    move(s, 400, 300, Qt::AltModifier);
    EXPECT_EQ(s.constraintMode, kPowerOfTwoSquare);
    expectRect(s.selectionRect, 100, 100, 356, 356);
    // Dragged up-left, the square hangs from the anchor's right and bottom.
    TSelection up(QPoint(500, 500), mods, &area, 90.0f);
    move(up, 200, 300, Qt::AltModifier);
    expectRect(up.selectionRect, 244, 244, 500, 500);
    // One that does not fit keeps the dragged rectangle.
    TSelection big(QPoint(400, 400), mods, &area, 90.0f);
    move(big, 599, 599, Qt::AltModifier);
    expectRect(big.selectionRect, 400, 400, 599, 599);
  }
  {
    // A power-of-two square as large as the image (the surface's content
    // is 512 × 512 image pixels) selects the whole image.
    Surface image(600, 600);
    image.content = QRect(QPoint(0, 0), QPoint(512, 512));
    TSelection s(QPoint(0, 0), mods, &image, 90.0f);
    s.mRealRect = FRect(image.content);
    move(s, 505, 510, Qt::AltModifier);
    expectRect(s.selectionRect, 0, 0, 512, 512);
  }
}

TEST_F(Selections, EdgeDragsAndSymmetricMode) {
  Surface area;
  FRect r = rect(100, 100, 300, 200);
  TSelection s(r, &area, 90.0f);
  QPoint right(300, 150);
  ASSERT_TRUE(s.InObject(right));
  ASSERT_EQ(s.mDragPart, 5);
  move(s, 340, 170);
  expectRect(s.selectionRect, 100, 100, 340, 200);
  // Meta: symmetric about the centre (220, 150).
  QPoint bottom(220, 200);
  ASSERT_TRUE(s.InObject(bottom));
  ASSERT_EQ(s.mDragPart, 7);
  move(s, 220, 230, Qt::MetaModifier);
  expectRect(s.selectionRect, 100, 70, 340, 230);
}

TEST_F(Selections, MovesStayInsideTheBoundsAndShiftsToo) {
  Surface area(400, 300);
  FRect r = rect(100, 100, 200, 150);
  TSelection s(r, &area, 90.0f);
  QPoint band(120, 100);
  ASSERT_TRUE(s.InObject(band));
  ASSERT_EQ(s.mDragPart, 1);
  move(s, 70, 60);  // 50 left, 40 up
  expectRect(s.selectionRect, 50, 60, 150, 110);
  move(s, -230, 60);  // far past the left edge: stops at 0
  expectRect(s.selectionRect, 0, 60, 100, 110);
  EXPECT_DOUBLE_EQ(s.dragAnchor.h, -230);
  move(s, -220, 60);  // the anchor followed the pointer: back at once
  expectRect(s.selectionRect, 10, 60, 110, 110);
  // Shifts are clamped against the surface's content (0..399, 0..299).
  s.Shift(1000, 0);
  expectRect(s.selectionRect, 299, 60, 399, 110);
  s.Shift(0, -500);
  expectRect(s.selectionRect, 299, 0, 399, 50);
}

TEST_F(Selections, ContainmentInfoTextAndSquareDefinition) {
  TSelection narrow(rect(10, 10, 16, 40));
  for (int x = 8; x <= 18; ++x) {
    QPointF p(x, 25);
    EXPECT_FALSE(narrow.IsInside(p, false)) << x;
  }
  TSelection wide(rect(10, 10, 30, 40));
  QPointF edge(14, 14), outside(13.9, 20);
  EXPECT_TRUE(wide.IsInside(edge, false));
  EXPECT_FALSE(wide.IsInside(outside, false));

  TSelection info(rect(10.4, 20.6, 30.5, 50.5));
  char text[256];
  info.GetObjectInfoText(text);
  EXPECT_STREQ(text, "Selection: \nW=20 H=30\nRect(T,L,B,R):\n21,10,51,31");

  TSelection square(rect(10, 10, 50.7, 30.2));
  square.SetDefined(true, true);
  expectRect(square.selectionRect, 10, 10, 30, 30);
  EXPECT_TRUE(square.IsSelected());
}

TEST_F(Selections, PolygonClosesNearItsFirstVertex) {
  Surface area;
  QFlags<Qt::KeyboardModifier> mods;
  TPolygonSelection poly(QPoint(100, 100), mods, &area);
  EXPECT_EQ(poly.GetType(), FourCharCode("psel"));
  for (QPoint p : {QPoint(200, 100), QPoint(150, 200)}) poly.DoMouseDown(p);
  QPoint six(106, 100);  // 36 ≥ 30: a new vertex
  poly.DoMouseDown(six);
  EXPECT_EQ(poly.VertexCount(), 4);
  EXPECT_FALSE(poly.IsDefined());

  TPolygonSelection tri(QPoint(100, 100), mods, &area);
  for (QPoint p : {QPoint(200, 100), QPoint(150, 200)}) tri.DoMouseDown(p);
  QPoint five(103, 104);  // 25 < 30: closes, not added
  tri.DoMouseDown(five);
  EXPECT_TRUE(tri.IsDefined());
  EXPECT_TRUE(tri.IsSelected());
  EXPECT_EQ(tri.VertexCount(), 3);
  ASSERT_EQ(tri.outline.size(), 4);
  ASSERT_EQ(tri.screenOutline.size(), 4);
  EXPECT_EQ(tri.outline[3], tri.outline[0]);
  expectRect(tri.selectionRect, 100, 100, 200, 200);

  QPointF inside(150, 130), outside(110, 190);
  EXPECT_TRUE(tri.IsInside(inside, false));
  EXPECT_FALSE(tri.IsInside(outside, false));

  // Dragging vertex 0 moves the closing point with it.
  QPoint v0(101, 99);
  ASSERT_TRUE(tri.InObject(v0));
  EXPECT_EQ(tri.activeVertex, 0);
  move(tri, 90, 80);
  EXPECT_EQ(tri.outline.last(), tri.outline.first());
  EXPECT_EQ(tri.outline.first(), QPointF(90, 80));
}

TEST_F(Selections, PolygonContainmentIsOddEven) {
  Surface area;
  QFlags<Qt::KeyboardModifier> mods;
  // A pentagram: its centre is covered twice and so lies outside.
  TPolygonSelection star(QPoint(200, 100), mods, &area);
  const double R = 100;
  for (int k = 1; k < 5; ++k) {
    const double a = -M_PI / 2 + k * 4 * M_PI / 5;
    QPoint p(int(std::lround(200 + R * std::cos(a))), int(std::lround(200 + R * std::sin(a))));
    star.DoMouseDown(p);
  }
  star.SetDefined(true, false);
  QPointF centre(200, 200), tip(200, 115);
  EXPECT_FALSE(star.IsInside(centre, true));
  EXPECT_TRUE(star.IsInside(tip, true));
}

TEST_F(Selections, PolygonEditing) {
  Surface area;
  QFlags<Qt::KeyboardModifier> mods;
  // Two overlapping vertex squares: the later vertex is the one dragged.
  TPolygonSelection close(QPoint(100, 100), mods, &area);
  for (QPoint p : {QPoint(200, 100), QPoint(204, 104), QPoint(150, 200)}) close.DoMouseDown(p);
  close.SetDefined(true, false);
  QPoint between(202, 102);
  ASSERT_TRUE(close.InObject(between));
  EXPECT_EQ(close.activeVertex, 2);

  TPolygonSelection tri(QPoint(100, 100), mods, &area);
  for (QPoint p : {QPoint(200, 100), QPoint(150, 200)}) tri.DoMouseDown(p);
  tri.SetDefined(true, false);
  // A shift of nothing leaves it; a shift past the bounds stops there with
  // the shape kept.
  tri.Shift(0, 0);
  EXPECT_EQ(tri.GetVertex(0).x, 100);
  tri.Shift(-500, 0);
  EXPECT_DOUBLE_EQ(tri.GetVertex(0).x, 0);
  EXPECT_DOUBLE_EQ(tri.GetVertex(1).x, 100);
  EXPECT_DOUBLE_EQ(tri.GetVertex(2).x, 50);
  EXPECT_DOUBLE_EQ(tri.GetVertex(2).y, 200);
  // Inserting on the closing edge (last vertex back to the first) appends.
  QPointF onClosingEdge(25, 150);
  tri.AddAnchorPoint(onClosingEdge, true);
  ASSERT_EQ(tri.VertexCount(), 4);
  EXPECT_DOUBLE_EQ(tri.GetVertex(3).x, 25);
  EXPECT_DOUBLE_EQ(tri.GetVertex(3).y, 150);
  EXPECT_EQ(tri.outline.size(), 5);
}

TEST_F(Selections, OvalBandHandlesAndAxes) {
  Surface area;
  QFlags<Qt::KeyboardModifier> mods;
  auto makeOval = [&](TOvalSelection& o) {
    move(o, 380, 340);  // 80 × 40 from (300, 300): semi-axes 40 and 20
    o.SetDefined(true, false);
    o.Select(false);
  };
  TOvalSelection probe(QPoint(300, 300), mods, &area);
  makeOval(probe);
  EXPECT_EQ(probe.GetType(), FourCharCode("osel"));
  EXPECT_FLOAT_EQ(probe.semiAxisX, 40);
  EXPECT_FLOAT_EQ(probe.semiAxisY, 20);
  EXPECT_EQ(probe.outline.size(), 181);
  EXPECT_EQ(probe.outline[180], probe.outline[0]);
  const int cx = 340, cy = 320;
  struct Case {
    QPoint p;
    bool selected;
    bool hit;
    int part;
  } cases[] = {
      {{cx + 28, cy + 14}, false, true, 1},  // band (0.98)
      {{cx + 33, cy + 17}, true, false, 0},  // outside (1.40)
      {{cx + 20, cy + 10}, false, false, 0}, // inside (0.5), unselected
      {{cx + 20, cy + 10}, true, true, 1},   // inside, selected
      {{cx + 37, cy}, false, true, 5},       // right mid-point handle
  };
  for (const Case& c : cases) {
    TOvalSelection o(QPoint(300, 300), mods, &area);
    makeOval(o);
    o.Select(c.selected);
    QPoint p = c.p;
    EXPECT_EQ(o.InObject(p), c.hit) << c.p.x() - cx << "," << c.p.y() - cy;
    EXPECT_EQ(o.mDragPart, c.part) << c.p.x() - cx << "," << c.p.y() - cy;
  }

  // The right handle dragged 30 px further: semi-axis +15, centre +15.
  TOvalSelection o(QPoint(300, 300), mods, &area);
  makeOval(o);
  QPoint rightHandle(cx + 40, cy);
  ASSERT_TRUE(o.InObject(rightHandle));
  move(o, cx + 70, cy);
  EXPECT_FLOAT_EQ(o.semiAxisX, 55);
  EXPECT_FLOAT_EQ(o.semiAxisY, 20);
  EXPECT_DOUBLE_EQ(o.ovalCenter.x, cx + 15);
  // With Alt the axes stay.
  QPoint again(cx + 70, cy);
  ASSERT_TRUE(o.InObject(again));
  move(o, cx + 90, cy, Qt::AltModifier);
  EXPECT_FLOAT_EQ(o.semiAxisX, 55);
  EXPECT_EQ(o.constraintMode, kFreeSelection);  // restored after the step

  // A circle shows only its mid-point handles: a corner of its box is no handle.
  TOvalSelection circle(QPoint(300, 300), mods, &area);
  move(circle, 380, 340);
  circle.SetDefined(true, true);
  EXPECT_TRUE(circle.IsCircle());
  QPoint corner(300, 300);
  EXPECT_FALSE(circle.InObject(corner) && circle.mDragPart != 1);
}

TEST_F(Selections, OvalRotationWrapsTowardZero) {
  Surface area;
  QFlags<Qt::KeyboardModifier> mods;
  for (double sign : {1.0, -1.0}) {
    TOvalSelection o(QPoint(300, 300), mods, &area);
    move(o, 380, 340);
    o.SetDefined(true, false);
    const double cx = o.center.x, cy = o.center.y;
    o.dragAnchor = TPoint(cx + 50, cy);
    // 37 steps of 10 degrees.
    for (int k = 1; k <= 37; ++k) {
      const double a = sign * k * 10.0 * M_PI / 180.0;
      TPoint p(cx + 50 * std::cos(a), cy + 50 * std::sin(a));
      o.Rotate(p);
    }
    EXPECT_NEAR(o.rotation, sign * 10.0, 1e-3);
  }
}
