// The objects of a document window and its input: the conversion table,
// zoom clicks, selections made with the tools, Control-Z and the delete and
// arrow keys, selecting and reordering objects, and annotations.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>
#include <memory>

#include "gui/TWindow.h"
#include "core/drawing/AnnotationShapes.h"
#include "core/drawing/CurrentTool.h"
#include "core/drawing/ObjectLists.h"
#include "core/drawing/TAnnotation.h"
#include "core/drawing/TObject.h"
#include "core/messaging/FourCharCode.h"
#include "image/TPolygonSelection.h"
#include "image/TSelection.h"
#include "tests/app/AppTestEnvironment.h"

namespace {

// Stands in for the palette: the tool is whatever the test sets.
class TestTools : public TCurrentToolHolder {
public:
  TestTools() : mPrevious(GetCurrentToolHolder()) { SetCurrentToolHolder(this); }
  ~TestTools() override { SetCurrentToolHolder(mPrevious); }
  int CurrentTool() const override { return tool; }
  void SelectTool(int id) override { tool = id; }
  int tool = kPointerTool;

private:
  TCurrentToolHolder* mPrevious;
};

TObject* newObject(int l, int t, int r, int b, const char (&type)[5] = "tobj") {
  auto* o = new TObject();
  o->mType = FourCharCode(type);
  o->SetObjectRect(l, t, r, b);
  return o;
}

void mouse(QWidget& w, QEvent::Type type, QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, QPointF(p), QPointF(p), button, buttons, mods);
  QCoreApplication::sendEvent(&w, &e);
}

void key(QWidget& w, int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent e(QEvent::KeyPress, k, mods);
  QCoreApplication::sendEvent(&w, &e);
}

class WindowInput : public ::testing::Test {
protected:
  void SetUp() override {
    TestApplication();
    window = std::make_unique<TWindow>();
    window->resize(750, 620);
  }
  TestTools tools;
  std::unique_ptr<TWindow> window;
};

} // namespace

TEST_F(WindowInput, ConversionTable) {
  window->mMagnification = 2.0;
  window->mHorizontalOffset = 10;
  window->mVerticalOffset = 20;
  QPoint p(15, 25);
  window->ScreenToObject(p);
  EXPECT_EQ(p, QPoint(3, 3));
  QRect r(QPoint(15, 25), QPoint(15, 25));
  window->ScreenToObject(r);
  EXPECT_EQ(r.topLeft(), QPoint(2, 2));
  window->mMagnification = 1.0;
  window->mHorizontalOffset = window->mVerticalOffset = 0;
  FPoint f{1.3, 0};
  window->ObjectToScreen(f);
  EXPECT_DOUBLE_EQ(f.x, 1.0);
  FPoint g{1.3, 0};
  window->ScreenToObject(g);
  EXPECT_DOUBLE_EQ(g.x, 1.3);
}

TEST_F(WindowInput, ZoomClicksWheelAndReset) {
  tools.tool = kZoomTool;
  struct Case {
    Qt::KeyboardModifiers mods;
    double factor;
  } cases[] = {{Qt::NoModifier, 1.1},
               {Qt::ShiftModifier, 2.0},
               {Qt::AltModifier, 1.0 / 1.1},
               {Qt::AltModifier | Qt::ShiftModifier, 0.5}};
  for (const Case& c : cases) {
    window->mMagnification = 1.0;
    mouse(*window, QEvent::MouseButtonPress, QPoint(100, 100), c.mods);
    mouse(*window, QEvent::MouseButtonRelease, QPoint(100, 100), c.mods);
    EXPECT_DOUBLE_EQ(window->mMagnification, c.factor);
  }
  mouse(*window, QEvent::MouseButtonPress, QPoint(100, 100));
  mouse(*window, QEvent::MouseButtonDblClick, QPoint(100, 100));
  mouse(*window, QEvent::MouseButtonRelease, QPoint(100, 100));
  EXPECT_DOUBLE_EQ(window->mMagnification, 1.0);
  // Past the bound a click is ignored; a wheel of no turn changes nothing.
  window->mMagnification = 1000;
  mouse(*window, QEvent::MouseButtonPress, QPoint(100, 100));
  EXPECT_DOUBLE_EQ(window->mMagnification, 1000);
  window->mMagnification = 1;
  QWheelEvent none(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 0), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(window.get(), &none);
  EXPECT_DOUBLE_EQ(window->mMagnification, 1.0);
  QWheelEvent notch(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(window.get(), &notch);
  EXPECT_NEAR(window->mMagnification, std::sqrt(1.2), 1e-12);
}

TEST_F(WindowInput, SelectionsByToolAndPressLimits) {
  // A rectangle released without moving disappears.
  tools.tool = kRectSelectionTool;
  mouse(*window, QEvent::MouseButtonPress, QPoint(200, 200));
  ASSERT_NE(window->GetSelection(), nullptr);
  mouse(*window, QEvent::MouseButtonRelease, QPoint(200, 200));
  EXPECT_EQ(window->GetSelection(), nullptr);
  // Dragged out, it is defined and selected, and the pointer comes back.
  mouse(*window, QEvent::MouseButtonPress, QPoint(200, 200));
  mouse(*window, QEvent::MouseMove, QPoint(300, 260));
  mouse(*window, QEvent::MouseButtonRelease, QPoint(300, 260));
  auto* selection = dynamic_cast<TSelection*>(window->GetSelection());
  ASSERT_NE(selection, nullptr);
  EXPECT_TRUE(selection->IsDefined());
  EXPECT_TRUE(selection->IsSelected());
  EXPECT_DOUBLE_EQ(selection->selectionRect.right, 300);
  EXPECT_EQ(tools.tool, kPointerTool);
  // X with no object selected deletes the selected selection only.
  TObject* kept = newObject(10, 10, 20, 20);
  window->AddObject(kept);
  key(*window, Qt::Key_X);
  EXPECT_EQ(window->GetSelection(), nullptr);
  EXPECT_EQ(window->GetDisplayList()->count, 1);

  // A polygon by clicks, closed by a double click.
  tools.tool = kPolygonSelectionTool;
  for (QPoint p : {QPoint(400, 100), QPoint(500, 120), QPoint(450, 200)}) {
    mouse(*window, QEvent::MouseButtonPress, p);
    mouse(*window, QEvent::MouseButtonRelease, p);
  }
  mouse(*window, QEvent::MouseButtonDblClick, QPoint(450, 200));
  mouse(*window, QEvent::MouseButtonRelease, QPoint(450, 200));
  auto* polygon = dynamic_cast<TPolygonSelection*>(window->GetSelection());
  ASSERT_NE(polygon, nullptr);
  EXPECT_TRUE(polygon->IsDefined());
  EXPECT_EQ(polygon->VertexCount(), 3);
  EXPECT_EQ(tools.tool, kPointerTool);

  // A press on the far edge is taken, one beyond it is not.
  tools.tool = kZoomTool;
  window->mMagnification = 1;
  mouse(*window, QEvent::MouseButtonPress, QPoint(window->width(), 10));
  EXPECT_DOUBLE_EQ(window->mMagnification, 1.1);
  mouse(*window, QEvent::MouseButtonPress, QPoint(window->width() + 1, 10));
  EXPECT_DOUBLE_EQ(window->mMagnification, 1.1);
}

TEST_F(WindowInput, ControlZRemovesTheNewestObjectsWithoutDanglingCurrent) {
  for (int i = 0; i < 3; ++i) window->AddObject(newObject(10 * i, 0, 10 * i + 5, 5));
  TObject* oldest = window->GetDisplayList()->GetFirstObject();
  key(*window, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(window->GetCurrentObject(), nullptr);
  key(*window, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(window->GetDisplayList()->count, 1);
  EXPECT_EQ(window->GetDisplayList()->GetLastObject(), oldest);
  // Keys and drags that act on the current object find none.
  key(*window, Qt::Key_Right);
  mouse(*window, QEvent::MouseButtonPress, QPoint(400, 400));
  mouse(*window, QEvent::MouseMove, QPoint(410, 400));
  key(*window, Qt::Key_Z);  // without Control: nothing
  EXPECT_EQ(window->GetDisplayList()->count, 1);
  key(*window, Qt::Key_Z, Qt::ControlModifier);
  key(*window, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(window->GetDisplayList()->count, 0);
}

TEST_F(WindowInput, SelectMoveDeleteAndReorderObjects) {
  TObject* a = newObject(0, 0, 10, 10);
  TObject* b = newObject(100, 100, 110, 110);
  TObject* c = newObject(200, 200, 210, 210);
  for (TObject* o : {a, b, c}) window->AddObject(o);
  window->SelectAllObjects();
  EXPECT_EQ(window->GetCurrentObject(), a);  // the back-most
  std::unique_ptr<QList<TObject*>> selected(window->GetSelectedObjectList());
  ASSERT_TRUE(selected);
  EXPECT_EQ(*selected, (QList<TObject*>{c, b, a}));
  window->DeselectAllObjects();
  EXPECT_EQ(window->GetSelectedObjectList(), nullptr);
  TRect around(95, 95, 215, 215);
  window->SelectObjectsInRect(around);
  EXPECT_FALSE(a->IsSelected());
  EXPECT_EQ(window->GetCurrentObject(), b);
  // The arrows move the selected objects by one pixel.
  key(*window, Qt::Key_Down);
  EXPECT_EQ(b->mRect.top(), 101);
  EXPECT_EQ(a->mRect.top(), 0);
  // Dragging several selected objects with the pointer moves them all.
  tools.tool = kPointerTool;
  mouse(*window, QEvent::MouseButtonPress, QPoint(105, 105));
  mouse(*window, QEvent::MouseMove, QPoint(115, 100));
  EXPECT_EQ(b->mRect.left(), 110);
  EXPECT_EQ(c->mRect.left(), 210);
  mouse(*window, QEvent::MouseButtonRelease, QPoint(115, 100));
  // Alt drags one copy of an object that takes the press.
  window->DeselectAllObjects();
  a->Select(true);
  a->mMousePressCallback = [](TObject*, QMouseEvent*, int) { return true; };
  mouse(*window, QEvent::MouseButtonPress, QPoint(5, 5));
  mouse(*window, QEvent::MouseMove, QPoint(8, 5), Qt::AltModifier);
  mouse(*window, QEvent::MouseMove, QPoint(12, 5), Qt::AltModifier);
  mouse(*window, QEvent::MouseButtonRelease, QPoint(12, 5));
  EXPECT_EQ(window->GetDisplayList()->count, 4);
  // Reordering moves the current object.
  window->SendSelectedObjectToBack();
  EXPECT_EQ(window->GetDisplayList()->GetFirstObject(), window->GetCurrentObject());
  // Delete removes the selected objects.
  window->SelectAllObjects();
  key(*window, Qt::Key_Delete);
  EXPECT_EQ(window->GetDisplayList()->count, 0);
  EXPECT_EQ(window->GetCurrentObject(), nullptr);
}

TEST_F(WindowInput, AnnotationsAreCountedFromTheFrontAndRemoved) {
  EXPECT_EQ(window->GetNthAnnotation(1), nullptr);
  EXPECT_EQ(window->GetNumberOfAnnotations(), 0);
  TObject* first = newObject(0, 0, 5, 5, "anot");
  TObject* line = newObject(0, 0, 5, 5, "line");
  TObject* second = newObject(0, 0, 5, 5, "anot");
  for (TObject* o : {first, line, second}) window->AddObject(o);
  EXPECT_EQ(window->GetNthAnnotation(0), nullptr);
  EXPECT_EQ(window->GetNthAnnotation(1), second);
  EXPECT_EQ(window->GetNthAnnotation(2), first);
  EXPECT_EQ(window->GetNthAnnotation(3), nullptr);
  EXPECT_EQ(window->GetNumberOfAnnotations(), 2);
  line->Select(true);
  bool enabled = false, marked = false;
  EXPECT_TRUE(window->GetCommandStatus(FourCharCode("ancl"), &enabled, &marked));
  EXPECT_TRUE(enabled);
  EXPECT_TRUE(window->handleCommand(int(FourCharCode("ancl"))));
  EXPECT_EQ(window->GetNumberOfAnnotations(), 0);
  EXPECT_EQ(window->GetDisplayList()->count, 1);
  EXPECT_EQ(window->GetCurrentObject(), line);
  window->GetCommandStatus(FourCharCode("ancl"), &enabled, &marked);
  EXPECT_FALSE(enabled);
}

TEST_F(WindowInput, EditMenuAnnotationsLandCentredSelectedAndNumbered) {
  ASSERT_EQ(window->width(), 750);
  ASSERT_EQ(window->height(), 620);
  struct Case {
    const char* code;
    unsigned int kind;
  } cases[] = {{"anbx", FourCharCode("anbx")}, {"anln", FourCharCode("anln")}, {"anAr", FourCharCode("arw1")},
               {"anDR", FourCharCode("arw2")}, {"anov", FourCharCode("anov")}, {"ancr", FourCharCode("ancr")},
               {"anTX", 0}};
  int count = 0;
  for (const Case& c : cases) {
    const unsigned int code =
        (unsigned(c.code[0]) << 24) | (unsigned(c.code[1]) << 16) | (unsigned(c.code[2]) << 8) | unsigned(c.code[3]);
    bool enabled = false, marked = false;
    EXPECT_TRUE(window->GetCommandStatus(code, &enabled, &marked)) << c.code;
    EXPECT_TRUE(enabled) << c.code;
    ASSERT_TRUE(window->handleCommand(int(code))) << c.code;
    ++count;
    auto* annotation = dynamic_cast<TAnnotation*>(window->GetCurrentObject());
    ASSERT_NE(annotation, nullptr) << c.code;
    EXPECT_EQ(annotation, window->GetDisplayList()->GetLastObject());
    EXPECT_TRUE(annotation->IsSelected());
    EXPECT_EQ(annotation->mAnnotationID, count);
    EXPECT_EQ(window->GetAnnotationWithID(count), annotation);
    if (c.kind) EXPECT_EQ(annotation->mKind, c.kind) << c.code;
  }
  auto* rect = dynamic_cast<TAnnotationRect*>(window->GetNthAnnotation(7));
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->mRect, QRect(QPoint(334, 279), QPoint(414, 339)));
  auto* line = dynamic_cast<TAnnotationLine*>(window->GetNthAnnotation(6));
  ASSERT_NE(line, nullptr);
  EXPECT_DOUBLE_EQ(line->mEnd1.x, 344);
  EXPECT_DOUBLE_EQ(line->mEnd1.y, 269);
  EXPECT_DOUBLE_EQ(line->mEnd2.x, 404);
  EXPECT_DOUBLE_EQ(line->mEnd2.y, 349);
  auto* oval = dynamic_cast<TAnnotationOval*>(window->GetNthAnnotation(3));
  ASSERT_NE(oval, nullptr);
  EXPECT_DOUBLE_EQ(oval->mObjectRect.left, 344);
  EXPECT_DOUBLE_EQ(oval->mObjectRect.top, 269);
  EXPECT_DOUBLE_EQ(oval->mObjectRect.right, 404);
  EXPECT_DOUBLE_EQ(oval->mObjectRect.bottom, 349);
  auto* circle = dynamic_cast<TAnnotationCircle*>(window->GetNthAnnotation(2));
  ASSERT_NE(circle, nullptr);
  EXPECT_DOUBLE_EQ(circle->mObjectRect.left, 374 - 30);
  EXPECT_DOUBLE_EQ(circle->mObjectRect.bottom, 309 + 30);
  EXPECT_EQ(window->GetAnnotationWithID(99), nullptr);

  // Control-Z twice takes the two newest away, never leaving a current
  // object behind.
  key(*window, Qt::Key_Z, Qt::ControlModifier);
  key(*window, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(window->GetNumberOfAnnotations(), 5);
  EXPECT_EQ(window->GetCurrentObject(), nullptr);
  key(*window, Qt::Key_Left);

  // In a 50 × 50 window the half sizes are 20.
  TWindow small;
  small.resize(50, 50);
  small.AddRectAnnotation();
  auto* r = dynamic_cast<TAnnotationRect*>(small.GetCurrentObject());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->mRect, QRect(QPoint(24 - 20, 24 - 20), QPoint(24 + 20, 24 + 20)));
}

namespace {
class PaintCountingWindow : public TWindow {
public:
  int paints = 0;

protected:
  void paintEvent(QPaintEvent* event) override {
    ++paints;
    TWindow::paintEvent(event);
  }
};

void HandleEvents() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}
} // namespace

// A window's picture does not show the focus: gaining or losing it repaints
// nothing (a large structure's window came to the front painted twice).
TEST(WindowFocus, GainingOrLosingTheFocusRepaintsNothing) {
  TestApplication();
  PaintCountingWindow window;
  window.resize(300, 200);
  window.show();
  HandleEvents();
  window.repaint();
  const int painted = window.paints;
  ASSERT_GT(painted, 0);
  for (QEvent::Type type : {QEvent::FocusIn, QEvent::FocusOut, QEvent::FocusIn}) {
    QFocusEvent event(type, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(&window, &event);
    HandleEvents();
  }
  EXPECT_EQ(window.paints, painted);
  window.update();
  HandleEvents();
  EXPECT_GT(window.paints, painted);
}
