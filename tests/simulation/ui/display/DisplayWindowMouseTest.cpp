// Mouse, wheel and pinch input of the structure display window: which object
// a press selects, Shift-clicks, Option-drag copies, lines finished on
// release, rectangle selections, the wheel and the pinch with a lone
// object, and the pixel read-out of an oblique complex image under the mouse.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPinchGesture>
#include <QWheelEvent>

#include <complex>
#include <memory>
#include <vector>

#include "gui/QuorinGlobals.h"
#include "gui/TInfoWindow.h"
#include "core/drawing/AnnotationShapes.h"
#include "core/drawing/Colors.h"
#include "core/drawing/CurrentTool.h"
#include "core/drawing/ObjectLists.h"
#include "core/drawing/TLine.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TLineTrace.h"
#include "simulation/ui/display/DisplayWindowInput.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/ui/output/TSImage.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/simulation/ui/display/DisplayWindowTestSupport.h"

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

void Mouse(QWidget& w, QEvent::Type type, QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier,
           bool pressed = true) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease || !pressed ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, QPointF(p), QPointF(p), button, buttons, mods);
  QCoreApplication::sendEvent(&w, &e);
}

void Drag(QWidget& w, QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  Mouse(w, QEvent::MouseButtonPress, from, mods);
  Mouse(w, QEvent::MouseMove, to, mods);
  Mouse(w, QEvent::MouseButtonRelease, to, mods);
}

// An empty structure display window (no document) of 900 x 700 pixels.
class DisplayMouse : public ::testing::Test {
protected:
  void SetUp() override {
    TestApplication();
    EnsureStructureDisplayInstalled();
    window = new TDisplayWindow(static_cast<TCommander*>(nullptr));
    window->resize(900, 700);
  }
  void TearDown() override { CloseAllDisplayWindows(); }

  // A plain object that is hit anywhere inside its rectangle.
  TObject* annotation(int l, int t, int r, int b) {
    auto* o = new TObject();
    o->mType = FourCharCode("tobj");
    o->SetObjectRect(l, t, r, b);
    window->AddObject(o);
    window->DeselectAllObjects();
    return o;
  }
  int count() const { return ShownObjectCount(window); }

  TestTools tools;
  TDisplayWindow* window = nullptr;
};

TEST_F(DisplayMouse, PressSelectsByPositionAndTheLoneObjectAnywhere) {
  TObject* lone = annotation(100, 100, 200, 150);
  struct Case {
    QPoint at;
    bool selects;
  } cases[] = {{{500, 600}, true},  // away from it: a lone object is taken all the same
               {{900, 10}, true},   // x = width lies inside the client area
               {{-1, 10}, false},   // left of it: ignored
               {{10, 701}, false}};
  for (const Case& c : cases) {
    window->DeselectAllObjects();
    Mouse(*window, QEvent::MouseButtonPress, c.at);
    Mouse(*window, QEvent::MouseButtonRelease, c.at);
    EXPECT_EQ(lone->IsSelected(), c.selects) << c.at.x() << "," << c.at.y();
    EXPECT_EQ(window->selectedObject() == lone, c.selects) << c.at.x() << "," << c.at.y();
  }
  // With two objects, a press on neither deselects everything.
  TObject* other = annotation(400, 400, 450, 450);
  Mouse(*window, QEvent::MouseButtonPress, {420, 420});
  EXPECT_TRUE(other->IsSelected());
  EXPECT_EQ(window->GetCurrentObject(), other);
  Mouse(*window, QEvent::MouseButtonRelease, {420, 420});
  Mouse(*window, QEvent::MouseButtonPress, {700, 100});
  EXPECT_FALSE(other->IsSelected());
  EXPECT_EQ(window->selectedObject(), nullptr);
  Mouse(*window, QEvent::MouseButtonRelease, {700, 100});
}

TEST_F(DisplayMouse, ShiftClickTogglesOneObjectAndLeavesTheOthers) {
  TObject* a = annotation(100, 100, 200, 150);
  TObject* b = annotation(400, 400, 450, 450);
  Mouse(*window, QEvent::MouseButtonPress, {150, 120});
  Mouse(*window, QEvent::MouseButtonRelease, {150, 120});
  Mouse(*window, QEvent::MouseButtonPress, {420, 420}, Qt::ShiftModifier);  // adds b
  Mouse(*window, QEvent::MouseButtonRelease, {420, 420}, Qt::ShiftModifier);
  EXPECT_TRUE(a->IsSelected() && b->IsSelected());
  Mouse(*window, QEvent::MouseButtonPress, {150, 120}, Qt::ShiftModifier);  // drops a
  Mouse(*window, QEvent::MouseButtonRelease, {150, 120}, Qt::ShiftModifier);
  EXPECT_FALSE(a->IsSelected());
  EXPECT_TRUE(b->IsSelected());
  EXPECT_EQ(window->GetCurrentObject(), nullptr);
}

TEST_F(DisplayMouse, OptionDragCopiesOnlyBeyondTenPixels) {
  struct Case {
    int distance;
    int objects;
  } cases[] = {{10, 2}, {11, 3}};
  annotation(600, 600, 650, 650);  // a second object, so the press must hit
  for (const Case& c : cases) {
    TObject* a = annotation(100, 100, 200, 150);
    const int before = count();
    Mouse(*window, QEvent::MouseButtonPress, {150, 120}, Qt::AltModifier);
    Mouse(*window, QEvent::MouseMove, {150 + c.distance, 120}, Qt::AltModifier);
    if (c.distance > 10)
      Mouse(*window, QEvent::MouseMove, {150 + c.distance + 5, 120}, Qt::AltModifier);  // at most one copy
    Mouse(*window, QEvent::MouseButtonRelease, {150 + c.distance + 5, 120}, Qt::AltModifier);
    EXPECT_EQ(count() - before, c.objects - 2) << c.distance;
    if (count() > before) {
      EXPECT_FALSE(a->IsSelected());
      EXPECT_NE(window->selectedObject(), a);
      EXPECT_TRUE(window->selectedObject()->IsSelected());
    }
    window->RemoveAllObjects();
    annotation(600, 600, 650, 650);
  }
}

TEST_F(DisplayMouse, LinesShorterThanFivePixelsAreDroppedOnRelease) {
  struct Case {
    int length;
    bool stays;
  } cases[] = {{4, false}, {5, true}};
  for (const Case& c : cases) {
    window->RemoveAllObjects();
    tools.tool = kLineTool;
    Drag(*window, {300, 300}, {300 + c.length, 300});
    TDisplayObjectList* list = window->GetDisplayList();
    auto* line = dynamic_cast<TLine*>(list->GetObjectOfType(FourCharCode("line"), 0));
    EXPECT_EQ(line != nullptr, c.stays) << c.length;
    if (!line) {
      EXPECT_EQ(tools.tool, kLineTool);
      continue;
    }
    EXPECT_TRUE(line->mFinished);
    EXPECT_TRUE(line->IsSelected());
    EXPECT_EQ(window->GetCurrentObject(), line);
    EXPECT_EQ(tools.tool, kPointerTool);
  }
}

TEST_F(DisplayMouse, ARectangleSelectionSelectsWhatItHolds) {
  TObject* inside = annotation(100, 100, 150, 150);
  TObject* outside = annotation(400, 400, 450, 450);
  tools.tool = kRectSelectionTool;
  Drag(*window, {50, 50}, {50, 50});  // no extent: dropped, the tool stays
  EXPECT_EQ(window->GetSelection(), nullptr);
  EXPECT_EQ(tools.tool, kRectSelectionTool);
  Drag(*window, {50, 50}, {200, 200});
  EXPECT_TRUE(inside->IsSelected());
  EXPECT_FALSE(outside->IsSelected());
  EXPECT_EQ(window->GetSelection(), nullptr);
  EXPECT_EQ(tools.tool, kPointerTool);
}

TEST_F(DisplayMouse, TheWheelAndThePinchTakeTheLoneObject) {
  TObject* lone = annotation(100, 100, 200, 150);
  QWheelEvent wheel(QPointF(500, 500), QPointF(500, 500), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(window, &wheel);
  EXPECT_TRUE(lone->IsSelected());
  EXPECT_EQ(window->GetCurrentObject(), lone);

  window->DeselectAllObjects();
  QPinchGesture pinch;
  pinch.setChangeFlags(QPinchGesture::ScaleFactorChanged);
  pinch.setScaleFactor(1.0);
  window->pinchTriggered(&pinch);  // only a repaint
  EXPECT_FALSE(lone->IsSelected());
  EXPECT_FLOAT_EQ(lone->mMagnification, 1.0f);
  pinch.setScaleFactor(1.5);
  window->pinchTriggered(&pinch);
  EXPECT_TRUE(lone->IsSelected());
  EXPECT_FLOAT_EQ(lone->mMagnification, 1.5f);
}

// Columns and rows under the mouse of an 8 x 4 image shown in the rectangle
// (100, 50)-(179, 89), as numpy computes them: a gamma of 120 degrees shears
// the columns along the rows.
TEST(DisplayWindowPixel, ObliqueImagesShearTheColumn) {
  const QRect shown(QPoint(100, 50), QPoint(179, 89));
  struct Case {
    float gamma;
    QPoint p;
    bool inside;
    int x, y;
  } cases[] = {{120.0f, {150, 70}, true, 4, 2},  {120.0f, {125, 50}, true, 0, 0},
               {120.0f, {180, 89}, false, 0, 0}, {120.0f, {100, 60}, false, 0, 0},
               {90.0f, {150, 70}, true, 5, 2},   {90.0f, {179, 89}, true, 7, 3},
               {90.0f, {99, 60}, false, 0, 0},   {90.0f, {180, 60}, false, 0, 0}};
  for (const Case& c : cases) {
    const PixelUnderMouse pixel = PixelUnderMouseOf(shown, 8, 4, c.gamma, c.p);
    EXPECT_EQ(pixel.inside, c.inside) << c.gamma << " " << c.p.x() << "," << c.p.y();
    if (!c.inside) continue;
    EXPECT_EQ(pixel.x, c.x) << c.gamma << " " << c.p.x() << "," << c.p.y();
    EXPECT_EQ(pixel.y, c.y) << c.gamma << " " << c.p.x() << "," << c.p.y();
  }
}

// The line-trace tool on a shown image: the image keeps the trace, and the
// window hears (and repaints for) every change of the trace's markers.
TEST_F(DisplayMouse, ALineTraceOnAnImageTellsTheWindowOfItsMarkers) {
  std::vector<float> pixels(64 * 48);
  for (int i = 0; i < 64 * 48; ++i) pixels[size_t(i)] = float(i % 64);
  auto* image = new TImage(64, 48, pixels.data(), 90.0f, FloatData);
  window->AddObject(image);
  image->SetObjectRect(100, 50, 163, 97);
  ASSERT_EQ(window->selectedObject(), image);
  tools.tool = kLineTraceTool;
  Drag(*window, {110, 70}, {140, 70});
  TLineTrace* trace = image->mLineTrace;
  ASSERT_TRUE(trace);
  EXPECT_EQ(trace->SampleCount(), 30);
  EXPECT_EQ(tools.tool, kPointerTool);
  EXPECT_TRUE(trace->HasListener(window));
  trace->ShowMarkerPosition(12.0f, -1.0f);
  EXPECT_TRUE(trace->WasHandled());
}

TEST_F(DisplayMouse, HoverOverAComplexImageWritesModulusAndPhaseInDegrees) {
  std::unique_ptr<TInfoWindow> panel;
  if (!gInfoWindow) {
    panel = std::make_unique<TInfoWindow>();
    gInfoWindow = panel.get();
  }
  auto* info = static_cast<TInfoWindow*>(gInfoWindow);
  // Pixel (x, y) holds (x + 1) + i y.
  TArray pixels(8, 4, ComplexArraySpace);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      pixels.data[2 * (y * 8 + x)] = float(x + 1);
      pixels.data[2 * (y * 8 + x) + 1] = float(y);
    }
  auto* image = new TSImage(&pixels, 120.0f);
  window->AddObject(image);
  image->SetObjectRect(100, 50, 179, 89);
  ASSERT_EQ(window->selectedObject(), image);
  Mouse(*window, QEvent::MouseMove, {150, 70}, Qt::NoModifier, false);
  // numpy: |5 + 2i| = 5.385165, angle 21.8014 degrees at the sheared column 4.
  const QString text = QString::fromUtf8(info->CursorText());
  EXPECT_TRUE(text.startsWith("x = 4, y = 2\namp = 5.385")) << text.toStdString();
  EXPECT_TRUE(text.endsWith("phs = 21.8014")) << text.toStdString();
  if (panel) gInfoWindow = nullptr;
}

}  // namespace
