#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <functional>
#include <memory>

#include "DrawingTestSupport.h"
#include "core/drawing/AnnotationShapes.h"
#include "core/drawing/AnnotationTexts.h"
#include "core/drawing/TAnnotation.h"
#include "core/drawing/TColorButton.h"
#include "core/drawing/TLine.h"
#include "core/drawing/TPicture.h"
#include "core/drawing/TScaleMarker.h"
#include "core/messaging/FourCharCode.h"

namespace {

// screen = object * magnification + origin, content (0, 0, 200, 200).
class ZoomWindow : public TObjectWindow {
public:
  explicit ZoomWindow(float m = 1.0f, QPointF o = QPointF(0, 0)) : magnification(m), origin(o) {}
  float GetMagnification() const override { return magnification; }
  QPointF GetOrigin() const override { return origin; }
  QRect GetContentRect() override { return QRect(0, 0, 201, 201); }
  void UpdateWindow() override { ++updates; }
  float magnification;
  QPointF origin;
  int updates = 0;
};

QMouseEvent mouse(QEvent::Type type, double x, double y, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  return QMouseEvent(type, QPointF(x, y), QPointF(x, y), Qt::LeftButton, Qt::LeftButton, modifiers);
}

bool press(TObject& object, double x, double y) {
  QMouseEvent e = mouse(QEvent::MouseButtonPress, x, y);
  return object.mousePressEvent(&e, 0);
}

bool move(TObject& object, double x, double y, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QMouseEvent e = mouse(QEvent::MouseMove, x, y, modifiers);
  return object.mouseMoveEvent(&e, 0);
}

bool hit(TObject& object, int x, int y) {
  QPoint p(x, y);
  return object.InObject(p);
}

void expectRect(const FRect& r, double left, double top, double right, double bottom) {
  EXPECT_DOUBLE_EQ(r.left, left);
  EXPECT_DOUBLE_EQ(r.top, top);
  EXPECT_DOUBLE_EQ(r.right, right);
  EXPECT_DOUBLE_EQ(r.bottom, bottom);
}

// Chooses an entry of the next context menu that opens (a path through its
// submenus), as a click would.
void ChooseInNextMenu(QStringList path) {
  QTimer::singleShot(0, [path]() {
    QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    QMenu* level = menu;
    for (int i = 0; i < path.size(); ++i) {
      QAction* found = nullptr;
      for (QAction* a : level->actions())
        if (a->text() == path[i]) found = a;
      if (found == nullptr) break;
      if (i + 1 < path.size()) {
        level = found->menu();
        if (level == nullptr) break;
      } else {
        found->trigger();
      }
    }
    menu->hide();
  });
}

// The checked entries of the next menu's submenu, read while it is open.
void ReadCheckedInNextMenu(const QString& submenu, QStringList* checked) {
  QTimer::singleShot(0, [submenu, checked]() {
    QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    for (QAction* a : menu->actions())
      if (a->text() == submenu && a->menu())
        for (QAction* entry : a->menu()->actions())
          if (entry->isChecked()) checked->append(entry->text());
    menu->hide();
  });
}

QContextMenuEvent contextAt(int x, int y) { return QContextMenuEvent(QContextMenuEvent::Mouse, QPoint(x, y), QPoint(x, y)); }

class AnnotationTest : public ::testing::Test {
protected:
  void SetUp() override { EnsureApplication(); }
};

} // namespace

TEST_F(AnnotationTest, LineAnnotationConstruction) {
  TAnnotationLine line(10, 10, 110, 10, nullptr);
  EXPECT_FLOAT_EQ(line.mLength, 100.0f);
  EXPECT_EQ(line.mLineWidth, 2);
  EXPECT_EQ(line.mKind, FourCharCode("anln"));
  EXPECT_EQ(line.GetType(), FourCharCode("anot"));
  EXPECT_EQ(line.mRect, rectOf(6, 6, 114, 14));
  EXPECT_FALSE(line.IsSelected());
  EXPECT_FLOAT_EQ(line.mColor.green, 1.0f);

  // Coinciding ends keep the default rectangle and are hit only on the handles.
  TAnnotationArrow dot(20, 20, 20, 20, nullptr);
  EXPECT_EQ(dot.mRect, rectOf(0, 0, -1, -1));
  EXPECT_TRUE(hit(dot, 24, 20));
  EXPECT_EQ(dot.mDragPart, 10);
  EXPECT_FALSE(hit(dot, 20, 25));
  EXPECT_TRUE(InkBounds(Render([&](QPainter& p) { dot.Draw(p); })).height() <= 3);
}

TEST_F(AnnotationTest, LineHitsBodyAndHandles) {
  TAnnotationLine line(0, 50, 100, 50, nullptr);
  struct Case {
    int x, y;
    bool hit;
    int part;
  } cases[] = {{50, 53, true, 1},   {50, 54, false, 0}, {105, 50, false, 0},
               {104, 50, true, 11}, {-4, 50, true, 10}, {104, 54, true, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(hit(line, c.x, c.y), c.hit);
    EXPECT_EQ(line.mDragPart, c.part);
  }
  // A press selects the line whatever it hit.
  EXPECT_FALSE(press(line, 50, 90));
  EXPECT_TRUE(line.IsSelected());
}

TEST_F(AnnotationTest, LineEndDragWithShift) {
  struct Case {
    int x, y;
    double ex, ey;
  } cases[] = {{10, 4, 10, 0}, {10, 5, 10, 10}, {10, 15, 10, 10}, {10, 16, 0, 16}, {0, 7, 0, 7}, {-10, 12, -10, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    TAnnotationLine line(0, 0, 30, 30, nullptr);
    line.SetWindow(nullptr);  // the ±32767 bounds
    press(line, 30, 30);
    ASSERT_EQ(line.mDragPart, 11);
    EXPECT_TRUE(move(line, c.x, c.y, Qt::ShiftModifier));
    EXPECT_DOUBLE_EQ(line.mEnd2.x, c.ex);
    EXPECT_DOUBLE_EQ(line.mEnd2.y, c.ey);
    EXPECT_DOUBLE_EQ(line.mEnd1.x, 0.0);
  }
}

TEST_F(AnnotationTest, LineDragRefusedOutsideTheBoundsKeepsTheAnchor) {
  ZoomWindow window;
  TAnnotationLine line(10, 10, 60, 10, nullptr);
  line.SetWindow(&window);
  press(line, 30, 10);
  ASSERT_EQ(line.mDragPart, 1);
  move(line, 35, 20);
  EXPECT_DOUBLE_EQ(line.mEnd1.x, 15.0);
  move(line, 180, 20);  // end 2 would pass 200
  EXPECT_DOUBLE_EQ(line.mEnd2.x, 65.0);
  move(line, 170, 20);
  EXPECT_DOUBLE_EQ(line.mEnd2.x, 55.0);

  line.Shift(150, 0);
  EXPECT_DOUBLE_EQ(line.mEnd2.x, 55.0);
  const QRect before = line.mRect;
  line.Shift(5, 1);
  EXPECT_DOUBLE_EQ(line.mEnd2.x, 60.0);
  EXPECT_EQ(line.mRect, before.translated(5, 1));
}

TEST_F(AnnotationTest, ArrowHeadFromObjectLengthFive) {
  auto height = [](double length) {
    TAnnotationArrow arrow(10, 20, 15, 20, nullptr);
    arrow.mEnd2.x = 10 + length;
    return InkBounds(Render([&](QPainter& p) { arrow.Draw(p); })).height();
  };
  EXPECT_GE(height(5.0), 8);
  EXPECT_LE(height(4.99), 3);

  TAnnotationDoubleArrow both(5, 20, 35, 20, nullptr);
  const QRect ink = InkBounds(Render([&](QPainter& p) { both.Draw(p); }));
  EXPECT_GE(ink.height(), 8);
  EXPECT_LE(ink.left(), 6);
  EXPECT_GE(ink.right(), 34);
}

TEST_F(AnnotationTest, CopiesTakeTenTimesTheIdAndAreNotSelected) {
  std::vector<std::unique_ptr<TAnnotation>> originals;
  originals.emplace_back(new TAnnotationLine(0, 0, 10, 10, nullptr));
  originals.emplace_back(new TAnnotationArrow(0, 0, 10, 10, nullptr));
  originals.emplace_back(new TAnnotationDoubleArrow(0, 0, 10, 10, nullptr));
  originals.emplace_back(new TAnnotationRect(0, 0, 10, 10, nullptr));
  originals.emplace_back(new TAnnotationCircle(5, 5, 5, nullptr));
  originals.emplace_back(new TFilledAnnotationCircle(5, 5, 5, nullptr));
  originals.emplace_back(new TAnnotationOval(0, 0, 10, 20, nullptr));
  originals.emplace_back(new TAnnotationText("text", 0, 10, nullptr));
  originals.emplace_back(new TAnnotationTextRect("7", 0, 0, 10, 10, nullptr));
  originals.emplace_back(new TScaleMarker(50, 50, 20, 2, 0, nullptr));
  for (auto& a : originals) {
    SCOPED_TRACE(FourCharCodeToString(a->mKind).toStdString());
    for (int id : {0, 3}) {
      a->mAnnotationID = id;
      a->Select(true);
      TRGBColor blue = RGBblue;
      a->mColor = blue;
      std::unique_ptr<TObject> copy(a->Copy());
      TAnnotation* c = dynamic_cast<TAnnotation*>(copy.get());
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(typeid(*c), typeid(*a));
      EXPECT_EQ(c->mAnnotationID, id * 10);
      EXPECT_EQ(c->mKind, a->mKind);
      EXPECT_FALSE(c->IsSelected());
      EXPECT_FLOAT_EQ(c->mColor.blue, 1.0f);
    }
  }
  // The edit text copies as a plain text without line edit.
  TAnnotationTextEdit edit("Text", 10, 20, &RGBred);
  edit.mAnnotationID = 4;
  std::unique_ptr<TObject> copy(edit.Copy());
  auto* text = dynamic_cast<TAnnotationText*>(copy.get());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(dynamic_cast<TAnnotationTextEdit*>(copy.get()), nullptr);
  EXPECT_EQ(text->mText, "Text");
  EXPECT_EQ(text->mAnnotationID, 40);
}

TEST_F(AnnotationTest, RectangleHitsAndResizes) {
  TAnnotationRect rect(0, 0, 100, 50, nullptr);
  EXPECT_TRUE(hit(rect, 2, 25));  // in the band around the edge
  EXPECT_TRUE(rect.IsSelected());
  rect.Select(false);
  EXPECT_FALSE(hit(rect, 50, 25));
  rect.Select(true);
  EXPECT_TRUE(hit(rect, 50, 25));
  EXPECT_EQ(rect.mDragPart, 1);

  ZoomWindow window;
  TAnnotationRect box(10, 10, 50, 50, nullptr);
  box.SetWindow(&window);
  box.Select(true);
  ASSERT_TRUE(hit(box, 10, 10));
  ASSERT_EQ(box.mDragPart, 2);
  move(box, 60, 70);  // across the fixed corner (50, 50)
  expectRect(box.mObjectRect, 50, 50, 60, 70);

  TAnnotationRect wide(10, 10, 50, 30, nullptr);
  wide.SetWindow(&window);
  wide.Select(true);
  ASSERT_TRUE(hit(wide, 30, 20));
  move(wide, 0, 20);
  expectRect(wide.mObjectRect, 0, 10, 40, 30);
  wide.Shift(-5, 500);  // the content ends at 200
  expectRect(wide.mObjectRect, 0, 180, 40, 200);
}

// Rectangles and ovals shift by screen pixels, clamped to the bounds (the
// content, 0..200) at their size, on a window at magnification 2.
TEST_F(AnnotationTest, RectAndOvalShiftByScreenPixelsInsideTheBounds) {
  ZoomWindow window(2.0f);
  TAnnotationRect rect(10, 10, 30, 20, nullptr);
  TAnnotationOval oval(10, 10, 30, 20, nullptr);
  struct Case {
    const char* shape;
    TAnnotation* annotation;
    FRect* objectRect;
    FRect* screenRect;
  } cases[] = {{"rect", &rect, &rect.mObjectRect, &rect.mScreenRect},
               {"oval", &oval, &oval.mObjectRect, &oval.mScreenRect}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    c.annotation->SetWindow(&window);
    // Screen (20, 20, 60, 40) moved by (5, 300) stops with its bottom at 200.
    c.annotation->Shift(5, 300);
    expectRect(*c.screenRect, 25, 180, 65, 200);
    expectRect(*c.objectRect, 12.5, 90, 32.5, 100);
    EXPECT_EQ(c.annotation->mRect, rectOf(12, 90, 32, 100));
  }
  EXPECT_DOUBLE_EQ(oval.mCentreY, 95.0);
}

TEST_F(AnnotationTest, CircleHitsAndSideDrag) {
  TAnnotationCircle circle(50, 50, 20, nullptr);
  EXPECT_FALSE(hit(circle, 50, 50));
  EXPECT_TRUE(hit(circle, 77, 50));
  EXPECT_TRUE(circle.IsSelected());
  EXPECT_FALSE(hit(circle, 78, 50));
  EXPECT_TRUE(hit(circle, 50, 50));  // selected: anywhere inside

  TAnnotationCircle tall(50, 60, 20, nullptr);  // square (30, 40, 70, 80)
  ASSERT_TRUE(hit(tall, 50, 40));
  ASSERT_EQ(tall.mDragPart, 3);
  EXPECT_DOUBLE_EQ(tall.mAnchor.v, 80.0);
  TPoint to(70, 40);
  tall.mAnchor = TPoint(50, 80);
  tall.DragMidPoint(to, Qt::NoModifier);
  expectRect(tall.mObjectRect, 30, 40, 70, 80);
}

TEST_F(AnnotationTest, OvalOutlineAndSymmetricResize) {
  ZoomWindow window;
  TAnnotationOval oval(50, 75, 150, 125, nullptr);  // 100 by 50 about (100, 100)
  oval.SetWindow(&window);
  oval.SetActiveHandles();
  EXPECT_TRUE(hit(oval, 135, 118));  // q = 1.004, away from the handles
  EXPECT_EQ(oval.mDragPart, 1);
  EXPECT_TRUE(oval.IsSelected());
  oval.Select(false);
  EXPECT_FALSE(hit(oval, 100, 100));
  EXPECT_FALSE(hit(oval, 141, 100));  // q = 0.82
  oval.Select(true);
  EXPECT_TRUE(hit(oval, 100, 100));

  TAnnotationOval high(50, 20, 150, 60, nullptr);  // centre line y = 40
  high.SetWindow(&window);
  high.SetActiveHandles();
  ASSERT_TRUE(hit(high, 100, 60));  // the bottom handle
  ASSERT_EQ(high.mDragPart, 7);
  move(high, 100, 70, Qt::AltModifier);
  expectRect(high.mObjectRect, 50, 10, 150, 70);
  // When the top edge would leave the bounds nothing changes.
  move(high, 100, 90, Qt::AltModifier);
  expectRect(high.mObjectRect, 50, 10, 150, 70);
  // Without a modifier only the bottom edge follows.
  ASSERT_TRUE(hit(high, 100, 70));
  move(high, 100, 100);
  expectRect(high.mObjectRect, 50, 10, 150, 100);
}

TEST_F(AnnotationTest, TextSizesFollowTheZoomAndColoursInvert) {
  struct Case {
    float zoom;
    int points;
  } cases[] = {{2.0f, 24}, {0.3f, 4}, {1.0f, 12}};
  for (const Case& c : cases) {
    ZoomWindow window(c.zoom);
    TAnnotationText text("Sample", 10, 20, nullptr);
    text.SetWindow(&window);
    Render([&](QPainter& p) { text.Draw(p); }, 120, 80);
    EXPECT_EQ(text.mFont.pointSize(), c.points);
  }
  TAnnotationText text("Sample", 10, 20, nullptr);
  text.Select(true);
  const QImage selected = Render([&](QPainter& p) { text.Draw(p); }, 80, 40);
  bool magenta = false;
  for (int y = 0; y < selected.height(); ++y)
    for (int x = 0; x < selected.width(); ++x) magenta |= selected.pixel(x, y) == qRgb(255, 0, 255);
  EXPECT_TRUE(magenta);

  // The script colour changes the text colour only; the menu's changes both.
  TRGBColor blue = RGBblue;
  text.SetColor(blue);
  EXPECT_FLOAT_EQ(text.mTextColor.blue, 1.0f);
  EXPECT_FLOAT_EQ(text.mColor.green, 1.0f);

  TAnnotationTextRect plain(nullptr, 0, 0, 10, 10, nullptr);
  EXPECT_TRUE(plain.mText.isEmpty());
  EXPECT_EQ(plain.mFont.family(), "Times");
  EXPECT_EQ(plain.mTextSize, 12);
  EXPECT_EQ(plain.mKind, FourCharCode("atxr"));
  EXPECT_FLOAT_EQ(plain.mColor.green, 1.0f);
  EXPECT_FLOAT_EQ(plain.mTextColor.red, 1.0f);
  TAnnotationTextRect coloured("1", 0, 0, 10, 10, &blue);
  EXPECT_FLOAT_EQ(coloured.mColor.blue, 1.0f);
  EXPECT_FLOAT_EQ(coloured.mTextColor.blue, 1.0f);
}

TEST_F(AnnotationTest, TextShiftKeepsItsBoxInsideTheBounds) {
  ZoomWindow window;
  TAnnotationText text("Sample", 35, 40, nullptr);
  text.SetWindow(&window);
  text.mRect = rectOf(30, 28, 80, 42);  // the 50-pixel box of the last draw
  text.Shift(-100, 0);
  EXPECT_DOUBLE_EQ(text.mPosition.h, 5.0);  // the box's left edge at 0, offset 5 kept
  EXPECT_DOUBLE_EQ(text.mPosition.v, 40.0);
}

TEST_F(AnnotationTest, ScaleMarkerGeometryAndLabels) {
  TScaleMarker marker(100, 50, 41, 2, 0, nullptr);
  EXPECT_DOUBLE_EQ(marker.mEnd1.x, 80.0);
  EXPECT_DOUBLE_EQ(marker.mEnd2.x, 120.0);
  EXPECT_FLOAT_EQ(marker.mLength, 40.0f);
  EXPECT_EQ(marker.mLabel, "1nm");
  EXPECT_FLOAT_EQ(marker.mColor.green, 1.0f);
  EXPECT_EQ(marker.mKind, FourCharCode("mrkr"));

  marker.setOrientation(1);
  EXPECT_DOUBLE_EQ(marker.mEnd1.x, 100.0);
  EXPECT_DOUBLE_EQ(marker.mEnd1.y, 30.0);
  EXPECT_DOUBLE_EQ(marker.mEnd2.y, 70.0);

  struct Label {
    int unit;
    const char* text;
  } labels[] = {{0, "1px"}, {1, "1\u00C5"}, {2, "1nm"}, {3, "1/px"}, {4, "1/\u00C5"},
                {5, "1/nm"}, {7, "1px"}, {10, "1\u00B5m"}, {11, "1px"}, {-1, "1px"}};
  for (const Label& l : labels) EXPECT_EQ(ScaleMarkerLabel(l.unit), QString::fromUtf8(l.text)) << l.unit;

  // The bar moves, but its ends cannot be stretched.
  TScaleMarker bar(100, 50, 40, 2, 0, nullptr);
  bar.SetWindow(nullptr);
  press(bar, 120, 50);
  ASSERT_EQ(bar.mDragPart, 11);
  EXPECT_FALSE(move(bar, 140, 50));
  EXPECT_DOUBLE_EQ(bar.mEnd2.x, 120.0);
  press(bar, 100, 51);
  ASSERT_EQ(bar.mDragPart, 1);
  EXPECT_TRUE(move(bar, 110, 61));
  EXPECT_DOUBLE_EQ(bar.mEnd1.x, 90.0);
  EXPECT_DOUBLE_EQ(bar.mEnd1.y, 60.0);
  // Only the bar is hit, not the label under it.
  EXPECT_FALSE(hit(bar, 110, 80));
}

TEST_F(AnnotationTest, AddScaleBarLengths) {
  struct Case {
    int unit;
    float factor;
    bool ok;
    int length, markerUnit;
  } cases[] = {{1, 0.5f, true, 20, 2},  {2, 0.05f, true, 20, 2}, {4, 0.002f, true, 50, 5},
               {5, 0.01f, true, 100, 5}, {0, 1.0f, false, 0, 0},  {6, 1.0f, false, 0, 0}, {2, 0.0f, false, 0, 0}};
  for (const Case& c : cases) {
    int length = 0;
    int32_t unit = 0;
    EXPECT_EQ(ScaleMarkerForCalibration(c.unit, c.factor, length, unit), c.ok) << c.unit;
    if (!c.ok) continue;
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(unit, c.markerUnit);
  }
}

TEST_F(AnnotationTest, ScaleMarkerAtZoomTwo) {
  ZoomWindow window(2.0f);
  TScaleMarker marker(50, 30, 40, 2, 0, nullptr);
  marker.SetWindow(&window);
  const QImage image = Render([&](QPainter& p) { marker.Draw(p); }, 200, 140);
  SaveScreenshot(image, "scale_marker_zoom2");
  EXPECT_EQ(marker.mFont.pointSize(), 28);
  // The left tick at x = 60 spans y = 52 to 68: 16 pixels.
  int top = -1, bottom = -1;
  for (int y = 0; y < image.height(); ++y)
    if (!IsWhite(image, 60, y)) {
      if (top < 0) top = y;
      bottom = y;
    }
  // 16 pixels from y = 52 to 68; the pen's square cap may add one at each end.
  EXPECT_NEAR((top + bottom) / 2.0, 60.0, 1.0);
  EXPECT_GE(bottom - top, 16);
  EXPECT_LE(bottom - top, 18);
  // The label lies under the bar, centred on it.
  const QRect ink = InkBounds(image);
  EXPECT_GT(ink.bottom(), 80);
  EXPECT_LT(std::abs((marker.mRect.left() + marker.mRect.right()) / 2 - 100), 4);
}

TEST_F(AnnotationTest, ScaleMarkerMenu) {
  TScaleMarker marker(100, 50, 40, 2, 0, nullptr);
  ZoomWindow window;
  marker.SetWindow(&window);
  marker.Select(true);
  ChooseInNextMenu({"Line Width", "5"});
  QContextMenuEvent event = contextAt(10, 10);
  EXPECT_TRUE(marker.contextMenuEvent(&event));
  EXPECT_EQ(marker.mLineWidth, 5);
  EXPECT_FALSE(marker.IsSelected());
  EXPECT_EQ(window.updates, 1);

  ChooseInNextMenu({"Orientation", "Vertical"});
  marker.contextMenuEvent(&event);
  EXPECT_EQ(marker.mOrientation, 1);
  EXPECT_DOUBLE_EQ(marker.mEnd1.y, 30.0);

  marker.mTextSize = 16;
  QStringList checked;
  ReadCheckedInNextMenu("Text Size", &checked);
  EXPECT_FALSE(marker.contextMenuEvent(&event));  // dismissed
  EXPECT_TRUE(checked.isEmpty());
  marker.mTextSize = 18;
  ReadCheckedInNextMenu("Text Size", &checked);
  marker.contextMenuEvent(&event);
  EXPECT_EQ(checked, QStringList({"18"}));
}

TEST_F(AnnotationTest, TextMenuSetsTheSize) {
  TAnnotationText text("Sample", 10, 20, nullptr);
  ChooseInNextMenu({"Text Size", "24"});
  QContextMenuEvent event = contextAt(10, 10);
  EXPECT_TRUE(text.contextMenuEvent(&event));
  EXPECT_EQ(text.mTextSize, 24);
  // The base menu answers true even when dismissed.
  TAnnotationRect rect(0, 0, 10, 10, nullptr);
  ChooseInNextMenu({});
  EXPECT_TRUE(rect.contextMenuEvent(&event));
}

TEST_F(AnnotationTest, PictureAspectAndCornerDrag) {
  QImage bitmap(100, 50, QImage::Format_RGB32);
  bitmap.fill(Qt::blue);
  TPicture picture(bitmap, nullptr);
  EXPECT_EQ(picture.GetType(), FourCharCode("pict"));
  EXPECT_EQ(picture.mRect, rectOf(0, 0, 100, 50));
  EXPECT_FLOAT_EQ(picture.mAspect, 101.0f / 51.0f);

  // A snapshot of an object 101 by 51 is 100 by 50.
  TAnnotationRect box(0, 0, 100, 50, nullptr);
  TPicture snapshot(static_cast<TObject*>(&box), nullptr);
  EXPECT_EQ(snapshot.mRect, rectOf(0, 0, 100, 50));
  EXPECT_EQ(snapshot.mImage->width(), 100);

  picture.mAspect = 2.0f;
  EXPECT_FALSE(picture.InHandles(*std::make_unique<QPoint>(100, 50)));  // unselected: no handles
  picture.Select(true);
  QPoint corner(100, 50);
  ASSERT_TRUE(picture.InObject(corner));
  ASSERT_EQ(picture.mDragPart, 6);
  EXPECT_EQ(picture.mAnchor, QPoint(0, 0));
  EXPECT_FALSE(move(picture, 37, 10));
  EXPECT_EQ(picture.mRect, rectOf(0, 0, 20, 10));

  QPoint inside(5, 5);
  ASSERT_TRUE(picture.InObject(inside));
  move(picture, 10, 2);
  EXPECT_EQ(picture.mRect, rectOf(5, -3, 25, 7));
  QMouseEvent other = mouse(QEvent::MouseMove, 50, 50);
  picture.mouseMoveEvent(&other, 1);
  EXPECT_EQ(picture.mRect, rectOf(5, -3, 25, 7));

  for (int tool : {0, 1, 2, 19, 25}) {
    QMouseEvent e = mouse(QEvent::MouseButtonPress, 1, 1);
    EXPECT_EQ(picture.mousePressEvent(&e, tool), tool == 1 || tool == 19) << tool;
  }
}

TEST_F(AnnotationTest, ColorButtonCancelKeepsTheColourAndStillSignals) {
  TColorButton button(QColor(Qt::blue), nullptr);
  QList<QColor> signalled;
  QObject::connect(&button, &TColorButton::modified, [&](QColor c) { signalled.append(c); });
  QTimer::singleShot(0, []() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<QColorDialog*>(w)) {
        dialog->setCurrentColor(Qt::red);
        dialog->reject();
      }
  });
  button.doClicked();
  EXPECT_EQ(button.qColor(), QColor(Qt::blue));
  ASSERT_EQ(signalled.size(), 1);
  EXPECT_EQ(signalled[0], QColor(Qt::blue));
  TRGBColor c = button.color();
  EXPECT_FLOAT_EQ(c.blue, 1.0f);
}

// Every kind drawn unselected (upper row) and selected (lower row), and the
// lines with their handles, for a person to look at; the check here is only
// that each drew something in its own cell.
TEST_F(AnnotationTest, GalleryOfEveryKind) {
  ZoomWindow window;
  auto make = [](int x, int y) {
    std::vector<std::unique_ptr<TObject>> row;
    TRGBColor red = RGBred, blue = RGBblue;
    row.emplace_back(new TAnnotationLine(x + 10, y + 10, x + 70, y + 50, nullptr));
    row.emplace_back(new TAnnotationArrow(x + 90, y + 50, x + 150, y + 10, &blue));
    row.emplace_back(new TAnnotationDoubleArrow(x + 170, y + 30, x + 230, y + 30, &red));
    row.emplace_back(new TAnnotationRect(x + 250, y + 10, x + 310, y + 50, nullptr));
    row.emplace_back(new TAnnotationCircle(x + 350, y + 30, 20, &blue));
    row.emplace_back(new TFilledAnnotationCircle(x + 410, y + 30, 20, &red));
    row.emplace_back(new TAnnotationOval(x + 450, y + 10, x + 530, y + 50, nullptr));
    row.emplace_back(new TAnnotationText("Text", x + 550, y + 35, nullptr));
    row.emplace_back(new TAnnotationTextEdit("Edit", x + 610, y + 35, &red));
    row.emplace_back(new TAnnotationTextRect("12", x + 680, y + 15, x + 710, y + 45, nullptr));
    row.emplace_back(new TScaleMarker(x + 780, y + 20, 40, 2, 0, nullptr));
    return row;
  };
  auto unselected = make(0, 0), selected = make(0, 80);
  for (auto& o : unselected) o->SetWindow(&window);
  for (auto& o : selected) {
    o->SetWindow(&window);
    o->Select(true);
  }
  QPoint p1(30, 200), p2(30, 240), p3(30, 280), p4(30, 320);
  TRuler ruler(p1, static_cast<TObjectWindow*>(nullptr), nullptr, nullptr);
  TArrow arrow(p2, static_cast<TObjectWindow*>(nullptr), nullptr, nullptr);
  TLine line(p3, static_cast<TObjectWindow*>(nullptr), nullptr, nullptr);
  TLineVector vector(p4, static_cast<TObjectWindow*>(nullptr), nullptr, nullptr);
  ruler.Set(30, 190, 230, 210);
  arrow.Set(30, 240, 230, 230);
  line.Set(30, 280, 230, 270);
  vector.Set(30, 320, 230, 300);
  for (TLine* l : {static_cast<TLine*>(&ruler), static_cast<TLine*>(&arrow), &line, static_cast<TLine*>(&vector)})
    l->Select(true);

  const QImage image = Render(
      [&](QPainter& p) {
        for (auto& o : unselected) o->Draw(p);
        for (auto& o : selected) o->Draw(p);
        ruler.Draw(p);
        arrow.Draw(p);
        line.Draw(p);
        vector.Draw(p);
      },
      840, 340);
  SaveScreenshot(image, "annotations_unselected_and_selected");
  for (int cell = 0; cell < 11; ++cell) {
    const int cx = cell < 10 ? 10 + cell * 70 : 760;
    for (int rowY : {0, 80}) {
      const QImage part = image.copy(cx, rowY, 60, 80);
      EXPECT_TRUE(InkBounds(part).isValid()) << cell << " at " << rowY;
    }
  }
}
