// The mouse tools, the context menu, the keys, the wheel and the view setters
// of the image window, driven with synthetic events the way a user's mouse
// and keyboard send them.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPinchGesture>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>
#include <functional>

#include "gui/QuorinGlobals.h"
#include "gui/TClipBoard.h"
#include "gui/TInfoWindow.h"
#include "core/drawing/CurrentTool.h"
#include "core/drawing/ObjectLists.h"
#include "core/drawing/TLine.h"
#include "core/messaging/FourCharCode.h"
#include "image/TCircleMask.h"
#include "image/TImage.h"
#include "image/TLineMask.h"
#include "image/LineTraceGraph.h"
#include "image/TLineTrace.h"
#include "image/TSelection.h"
#include "image/TSpotMask.h"
#include "image/TWedgeMask.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"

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

// Records the messages of the codes it registered.
class Recorder : public TListener {
public:
  bool ListenToMessage(TMessage& message) override {
    codes.append(message.id);
    if (message.id == FourCharCode("Lfft")) {
      auto* image = static_cast<TImage*>(message.data);
      transformSizes.append(image ? QSize(image->Width(), image->Height()) : QSize());
    }
    return true;
  }
  using TListener::ListenToMessage;
  QList<unsigned long long> codes;
  QList<QSize> transformSizes;
};

void send(QWidget* w, QEvent::Type type, QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier,
          Qt::MouseButton button = Qt::LeftButton) {
  const Qt::MouseButton b = type == QEvent::MouseMove ? Qt::NoButton : button;
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), b, held, mods);
  QCoreApplication::sendEvent(w, &e);
}

// Press at a, move in steps to b, release at b.
void drag(QWidget* w, QPoint a, QPoint b, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  send(w, QEvent::MouseButtonPress, a, mods);
  for (int i = 1; i <= 4; ++i) send(w, QEvent::MouseMove, a + (b - a) * i / 4, mods);
  send(w, QEvent::MouseButtonRelease, b, mods);
}

void hover(QWidget* w, QPoint p) {
  QMouseEvent e(QEvent::MouseMove, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::NoButton,
                Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

void key(QWidget* w, int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent e(QEvent::KeyPress, k, mods);
  QCoreApplication::sendEvent(w, &e);
}

void wheel(QWidget* w, int delta) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                false);
  QCoreApplication::sendEvent(w, &e);
}

// Opens the context menu at p; the popup that shows is read and dismissed.
QStringList contextMenu(QWidget* w, QPoint p, QList<bool>* enabled = nullptr,
                        const std::function<QAction*(QMenu*)>& choose = nullptr) {
  QStringList texts;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    SaveWindowScreenshot(*menu, "image_window_context_menu");
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) {
        texts << a->text();
        if (enabled) enabled->append(a->isEnabled());
      }
    QAction* chosen = choose ? choose(menu) : nullptr;
    if (chosen) chosen->trigger();
    menu->close();
  });
  QContextMenuEvent e(QContextMenuEvent::Mouse, p, w->mapToGlobal(p));
  QCoreApplication::sendEvent(w, &e);
  return texts;
}

// The image point under the window centre.
FPoint centreImagePoint(TImageWindow* w) {
  FPoint p{double(w->width() / 2), double(w->height() / 2)};
  w->WindowToImagePoint(p);
  return p;
}

class ImageWindowToolsTest : public ::testing::Test {
protected:
  void SetUp() override {
    PrepareImageWindowTest();
    gClipBoard->Clear();
    window = DisplayInWindow(IndexImage(128, 128, "tools"));
    ASSERT_TRUE(window);
    window->SetFocus();
    ASSERT_DOUBLE_EQ(window->mMagnification, 1.0);
  }
  void TearDown() override {
    gClipBoard->Clear();
    SetImageWindowDialogs(ImageWindowDialogs());
    CloseAllImageWindows();
  }
  TSelection* selection() const { return dynamic_cast<TSelection*>(window->GetSelection()); }
  int countOf(const char (&kind)[5]) const {
    TDisplayObjectList* list = window->GetDisplayList();
    return list ? list->NumberOfObjectsOfType(FourCharCode(kind)) : 0;
  }
  TestTools tools;
  TImageWindow* window = nullptr;
};

} // namespace

// ---- mouse tools ---------------------------------------------------------------------------

TEST_F(ImageWindowToolsTest, RectangleToolDrawsKeepsAndDropsSelections) {
  tools.tool = kRectSelectionTool;
  drag(window, QPoint(10, 10), QPoint(50, 40));
  TSelection* drawn = selection();
  ASSERT_TRUE(drawn);
  EXPECT_TRUE(drawn->IsDefined());
  EXPECT_NEAR(drawn->selectionRect.left, 10, 1);
  EXPECT_NEAR(drawn->selectionRect.bottom, 40, 1);
  EXPECT_EQ(tools.tool, kPointerTool);
  SaveWindowScreenshot(*window, "image_window_rectangle_selection");

  // A click inside the selection keeps it.
  tools.tool = kRectSelectionTool;
  send(window, QEvent::MouseButtonPress, QPoint(30, 25));
  send(window, QEvent::MouseButtonRelease, QPoint(30, 25));
  EXPECT_EQ(selection(), drawn);

  // A click without a move elsewhere makes a zero-size selection that the
  // release deletes: no selection is left.
  send(window, QEvent::MouseButtonPress, QPoint(100, 100));
  send(window, QEvent::MouseButtonRelease, QPoint(100, 100));
  EXPECT_EQ(selection(), nullptr);
}

TEST_F(ImageWindowToolsTest, MagnifierClickZoomsKeepTheClickedPointOrTheCentre) {
  struct Case {
    Qt::KeyboardModifiers mods;
    double factor;
    bool aboutCentre;
  } cases[] = {
      {Qt::NoModifier, double(1.1f), false},
      {Qt::AltModifier, double(1.0f / 1.1f), false},
      {Qt::ShiftModifier, 2.0, false},
      {Qt::ShiftModifier | Qt::AltModifier, 0.5, false},
      // Window managers take Alt-clicks: Control counts as Alt.
      {Qt::ShiftModifier | Qt::ControlModifier, 0.5, false},
      {Qt::MetaModifier, double(1.1f), true},
  };
  const QPoint click(40, 30);
  for (const Case& c : cases) {
    window->ResetPanAndZoom();
    tools.tool = kZoomTool;
    const QPoint fixed = c.aboutCentre ? QPoint(window->width() / 2, window->height() / 2) : click;
    FPoint before{double(fixed.x()), double(fixed.y())};
    window->WindowToImagePoint(before);
    send(window, QEvent::MouseButtonPress, click, c.mods);
    send(window, QEvent::MouseButtonRelease, click, c.mods);
    EXPECT_NEAR(window->mMagnification, c.factor, 1e-9) << c.mods;
    FPoint after{double(fixed.x()), double(fixed.y())};
    window->WindowToImagePoint(after);
    EXPECT_NEAR(after.x, before.x, 1e-6) << c.mods;
    EXPECT_NEAR(after.y, before.y, 1e-6) << c.mods;
    EXPECT_EQ(countOf("tsel"), 0);
  }
}

TEST_F(ImageWindowToolsTest, ZoomRectangleOf16PixelsIsAClickWhileALargerOneFillsTheWindow) {
  tools.tool = kZoomTool;
  drag(window, QPoint(20, 20), QPoint(36, 36));
  EXPECT_NEAR(window->mMagnification, double(1.1f), 1e-9);
  EXPECT_EQ(countOf("tsel"), 0);

  window->ResetPanAndZoom();
  tools.tool = kZoomTool;
  drag(window, QPoint(20, 20), QPoint(52, 52));
  const double expected = std::min(window->width(), window->height()) / 32.0;
  EXPECT_NEAR(window->mMagnification, expected, 1e-3 * expected);
  EXPECT_EQ(tools.tool, kPointerTool);
  EXPECT_EQ(countOf("tsel"), 0);
  // The rectangle's centre stays in place.
  FPoint centre{36.0, 36.0};
  window->WindowToImagePoint(centre);
  EXPECT_NEAR(centre.x, 36.0, 0.5);
  EXPECT_NEAR(centre.y, 36.0, 0.5);
}

TEST_F(ImageWindowToolsTest, AltOrControlDragMovesACopyAndLeavesTheSource) {
  for (Qt::KeyboardModifier copyKey : {Qt::AltModifier, Qt::ControlModifier}) {
    window->RemoveAllObjects();
    FPoint a{20.0, 60.0}, b{90.0, 60.0};
    auto* line = new TLine(a, b, static_cast<TObjectWindow*>(window), nullptr);
    window->AddObject(line);
    line->Select(true);
    tools.tool = kPointerTool;
    drag(window, QPoint(50, 60), QPoint(50, 90), copyKey);
    ASSERT_EQ(countOf("line"), 2) << copyKey;
    auto* moved = dynamic_cast<TLine*>(window->GetDisplayList()->GetListObject(1));
    ASSERT_TRUE(moved && moved != line);
    EXPECT_NEAR(line->mEnd1.y, 60.0, 0.5);
    EXPECT_NEAR(moved->mEnd1.y, 90.0, 1.0);
    EXPECT_FALSE(line->IsSelected());
  }
}

TEST_F(ImageWindowToolsTest, PointerDragOnEmptyImagePansAndTheHandToo) {
  for (int tool : {kPointerTool, kHandTool}) {
    window->ResetPanAndZoom();
    tools.tool = tool;
    drag(window, QPoint(60, 60), QPoint(75, 52));
    EXPECT_DOUBLE_EQ(window->mHorizontalOffset, 15.0) << tool;
    EXPECT_DOUBLE_EQ(window->mVerticalOffset, -8.0) << tool;
    EXPECT_EQ(window->GetImageRect().topLeft(), QPoint(15, -8)) << tool;
  }
}

TEST_F(ImageWindowToolsTest, RulersAndLinesUnder5PixelsAreDropped) {
  struct Case {
    int tool;
    unsigned int kind;
    int length;
    bool kept;
  } cases[] = {{kRulerTool, FourCharCode("rulr"), 4, false},
               {kRulerTool, FourCharCode("rulr"), 5, true},
               {kLineTool, FourCharCode("line"), 4, false},
               {kLineTool, FourCharCode("line"), 5, true}};
  for (const Case& c : cases) {
    window->RemoveAllObjects();
    tools.tool = c.tool;
    send(window, QEvent::MouseButtonPress, QPoint(30, 30));
    send(window, QEvent::MouseMove, QPoint(30 + c.length, 30));
    send(window, QEvent::MouseButtonRelease, QPoint(30 + c.length, 30));
    TDisplayObjectList* list = window->GetDisplayList();
    const int count = list ? list->NumberOfObjectsOfType(c.kind) : 0;
    EXPECT_EQ(count, c.kept ? 1 : 0) << c.kind << " " << c.length;
    EXPECT_EQ(tools.tool, c.kept ? kPointerTool : c.tool) << c.kind << " " << c.length;
    EXPECT_EQ(window->GetCurrentObject() != nullptr, c.kept);
  }
  tools.tool = kRulerTool;
  drag(window, QPoint(20, 100), QPoint(100, 60));
  SaveWindowScreenshot(*window, "image_window_ruler");
}

// The line-trace tool: a drag of more than 4 pixels leaves a trace of the
// window's image that samples it, listens to the window's image changes and
// tells the window of its markers; a shorter one is dropped.
TEST_F(ImageWindowToolsTest, LineTraceToolKeepsTracesLongerThanFourPixels) {
  window->ResetPanAndZoom();
  window->repaint();
  tools.tool = kLineTraceTool;
  drag(window, QPoint(30, 30), QPoint(34, 30));
  TDisplayObjectList* list = window->GetDisplayList();
  EXPECT_EQ(list ? list->NumberOfObjectsOfType(FourCharCode("trac")) : 0, 0);
  EXPECT_EQ(tools.tool, kLineTraceTool);

  drag(window, QPoint(20, 40), QPoint(60, 40));
  list = window->GetDisplayList();
  ASSERT_TRUE(list);
  auto* trace = dynamic_cast<TLineTrace*>(list->GetObjectOfType(FourCharCode("trac"), 0));
  ASSERT_TRUE(trace);
  EXPECT_EQ(tools.tool, kPointerTool);
  EXPECT_EQ(window->GetCurrentObject(), trace);
  EXPECT_EQ(trace->GetImage(), window->GetImage());
  ASSERT_EQ(trace->SampleCount(), 40);
  EXPECT_FLOAT_EQ(trace->Profile()->data[40], 20.0f + 128.0f * 40.0f);
  EXPECT_TRUE(window->HasListener(trace));
  EXPECT_TRUE(trace->HasListener(window));
  TMessage markers(trace, kLineTraceMarkersMessage);
  EXPECT_TRUE(window->ListenToMessage(markers));
  // Pasted into another window, a copy samples that window's image.
  window->doCommandCopy();
  TImageWindow* other = DisplayInWindow(IndexImage(128, 128, "other"));
  other->doCommandPaste();
  auto* pasted = dynamic_cast<TLineTrace*>(other->GetDisplayList()->GetObjectOfType(FourCharCode("trac"), 0));
  ASSERT_TRUE(pasted);
  EXPECT_EQ(pasted->GetImage(), other->GetImage());
  EXPECT_TRUE(other->HasListener(pasted));
  EXPECT_TRUE(pasted->HasListener(other));
  gClipBoard->Clear();
  // The profile's graph window, where the graph library is installed, is
  // closed here: it outlives its trace.
  if (TLineTraceGraph* graph = trace->GetGraph()) {
    delete graph;
    EXPECT_EQ(trace->GetGraph(), nullptr);
  }
}

TEST_F(ImageWindowToolsTest, CursorReadOutOfATransformShowsAmplitudeAndPhase) {
  if (!gInfoWindow) new TInfoWindow(nullptr);
  auto* panel = qobject_cast<TInfoWindow*>(gInfoWindow);
  ASSERT_TRUE(panel);
  hover(window, QPoint(5, 7));
  EXPECT_TRUE(QString::fromUtf8(panel->CursorText()).startsWith("x = 5, y = 7\nval = 901"));

  TImage* transform = IndexImage(64, 64, "transform");
  transform->FFT();
  ASSERT_FALSE(transform->mRealSpace);
  TImageWindow* transformWindow = DisplayInWindow(transform);
  transformWindow->ResetPanAndZoom();
  hover(transformWindow, QPoint(32, 32)); // the zero frequency: the sum of all pixels
  const QString text = QString::fromUtf8(panel->CursorText());
  EXPECT_TRUE(text.startsWith("x = 32, y = 32\namp = ")) << text.toStdString();
  EXPECT_TRUE(text.contains("phs = 0.0000")) << text.toStdString();
  EXPECT_NEAR(transform->PixelAmplitude(32, 32), 4095.0 * 4096.0 / 2.0, 1.0);
  // Off the axis the transform of the ramp is complex: a phase of its own.
  EXPECT_NE(transform->PixelPhase(33, 32), 0.0f);
}

// ---- context menu --------------------------------------------------------------------------

TEST_F(ImageWindowToolsTest, RulerShowsItsMenuAndAltOnEmptyImageTheWindowMenu) {
  FPoint a{20.0, 60.0}, b{90.0, 60.0};
  TLine shape(a, b, static_cast<TObjectWindow*>(window), nullptr);
  window->AddObject(new TRuler(&shape));
  window->SetCurrentObject(nullptr);
  const QStringList ruler = contextMenu(window, QPoint(50, 60));
  EXPECT_EQ(ruler, QStringList({"Options...", "Copy"}));

  window->DeselectAllObjects();
  window->SetModifierFlags(false, true); // Alt at the last event
  QList<bool> enabled;
  const QStringList own = contextMenu(window, QPoint(100, 110), &enabled);
  EXPECT_EQ(own, QStringList({"Copy", "Paste", "Paste Into", "Get Info"}));
  EXPECT_EQ(enabled, QList<bool>({true, false, false, true}));
}

TEST_F(ImageWindowToolsTest, BothMenusOfAComplexImageExtractItsParts) {
  TImageWindow* wave = DisplayInWindow(ComplexIndexImage(16, 16, "wave"));  // pixel (x, y) holds x + iy
  ASSERT_TRUE(wave);
  struct Road {
    bool alt;
    const char* entry;
    const char* made;
    float atPixel;  // the new image at (3, 5)
  };
  const Road roads[] = {{false, "Extract Phase", "Phase of wave", std::atan2(5.0f, 3.0f)},
                        {true, "Extract Imaginary Part", "Imaginary Part of wave", 5.0f}};
  for (const Road& road : roads) {
    SCOPED_TRACE(road.entry);
    wave->SetModifierFlags(false, road.alt);
    QList<bool> enabled;
    const QStringList entries = contextMenu(wave, QPoint(40, 40), &enabled, [&](QMenu* menu) -> QAction* {
      for (QAction* a : menu->actions())
        if (a->text() == QLatin1String(road.entry)) return a;
      return nullptr;
    });
    for (const char* part : {"Extract Real Part", "Extract Imaginary Part", "Extract Modulus", "Extract Modulus Square",
                             "Extract Phase"}) {
      const qsizetype at = entries.indexOf(QLatin1String(part));
      ASSERT_GE(at, 0) << part;
      EXPECT_TRUE(enabled[at]) << part;
    }
    TImageWindow* made = ImageWindowTitled(QString::fromLatin1(road.made));
    ASSERT_TRUE(made);
    EXPECT_FALSE(made->GetImage()->IsComplex());
    EXPECT_NEAR(made->GetImage()->GetArray()->data[5 * 16 + 3], road.atPixel, 1e-5);
  }
}

TEST_F(ImageWindowToolsTest, PasteIntoNeedsASmallerImageInTheWindowMenu) {
  window->SetModifierFlags(false, true);
  gClipBoard->Objects()->AddObject(IndexImage(128, 16, "equal width"));
  QList<bool> enabled;
  QStringList entries = contextMenu(window, QPoint(100, 110), &enabled);
  ASSERT_EQ(entries.size(), 4);
  EXPECT_EQ(entries[2], "Paste Into");
  EXPECT_FALSE(enabled[2]);
  EXPECT_TRUE(enabled[1]); // Paste

  gClipBoard->Clear();
  gClipBoard->Objects()->AddObject(IndexImage(16, 16, "smaller"));
  enabled.clear();
  entries = contextMenu(window, QPoint(100, 110), &enabled);
  EXPECT_EQ(entries[2], "Paste Into Image");
  EXPECT_TRUE(enabled[2]);
}

TEST_F(ImageWindowToolsTest, MergeWritesTheFloatingImageAndDismissingLeavesItFloating) {
  auto* patch = new TImage(8, 8, nullptr, 90.0f, FloatData);
  std::fill(patch->GetArray()->data, patch->GetArray()->data + 64, -5.0f);
  patch->GetArray()->InvalidateStatistics();
  gClipBoard->Objects()->AddObject(patch);
  window->doCommandPasteInto();
  TObject* floating = window->GetCurrentObject();
  ASSERT_TRUE(floating && floating->IsImage());
  // Moved to window (20, 30), which is image (20, 30) at magnification 1.
  floating->Shift(20, 30);

  EXPECT_EQ(contextMenu(window, QPoint(22, 32)), QStringList({"Merge"}));
  EXPECT_EQ(window->GetCurrentObject(), floating);
  EXPECT_EQ(window->GetDisplayList()->count, 1);

  contextMenu(window, QPoint(22, 32), nullptr, [](QMenu* m) { return m->actions().first(); });
  const float* pixels = window->GetImage()->GetArray()->data;
  EXPECT_EQ(pixels[30 * 128 + 20], -5.0f);
  EXPECT_EQ(pixels[37 * 128 + 27], -5.0f);
  EXPECT_EQ(pixels[38 * 128 + 28], float(38 * 128 + 28));
  EXPECT_EQ(pixels[29 * 128 + 20], float(29 * 128 + 20));
  EXPECT_EQ(window->GetDisplayList()->count, 0);
  EXPECT_EQ(window->GetCurrentObject(), nullptr);
  EXPECT_TRUE(window->isModified());
}

// ---- keys, wheel and view setters ----------------------------------------------------------

TEST_F(ImageWindowToolsTest, WheelNotchZoomsAboutTheCentreForOrthogonalAndObliqueImages) {
  for (float gamma : {90.0f, 120.0f}) {
    TImage* image = IndexImage(100, 80, "wheel");
    image->mGamma = gamma;
    TImageWindow* w = DisplayInWindow(image);
    w->SetFocus();
    const double m = w->mMagnification;
    const FPoint before = centreImagePoint(w);
    wheel(w, 120);
    EXPECT_NEAR(w->mMagnification, m * std::sqrt(1.2), 1e-9) << gamma;
    const FPoint after = centreImagePoint(w);
    EXPECT_NEAR(after.x, before.x, 0.5) << gamma;
    EXPECT_NEAR(after.y, before.y, 0.5) << gamma;
  }
}

TEST_F(ImageWindowToolsTest, PinchZoomsAboutTheCentreOnlyWhenTheScaleChanged) {
  QPinchGesture pinch;
  pinch.setScaleFactor(2.0);
  pinch.setChangeFlags(QPinchGesture::CenterPointChanged);
  window->pinchTriggered(&pinch);
  EXPECT_DOUBLE_EQ(window->mMagnification, 1.0);
  const FPoint before = centreImagePoint(window);
  pinch.setChangeFlags(QPinchGesture::ScaleFactorChanged);
  window->pinchTriggered(&pinch);
  EXPECT_DOUBLE_EQ(window->mMagnification, 2.0);
  const FPoint after = centreImagePoint(window);
  EXPECT_NEAR(after.x, before.x, 0.5);
  EXPECT_NEAR(after.y, before.y, 0.5);
}

TEST_F(ImageWindowToolsTest, SmallWheelDeltasAndWheelsOutsideTheFrontWindowDoNothing) {
  wheel(window, 5);
  EXPECT_DOUBLE_EQ(window->mMagnification, 1.0);
  TImageWindow* other = DisplayInWindow(IndexImage(32, 32, "other"));
  other->SetFocus();
  wheel(window, 120);
  EXPECT_DOUBLE_EQ(window->mMagnification, 1.0);
  const double m = other->mMagnification;
  wheel(other, -120);
  EXPECT_NEAR(other->mMagnification, m / std::sqrt(1.2), 1e-9);
}

TEST_F(ImageWindowToolsTest, DeleteKeysTakeObjectsFirstThenTheSelection) {
  for (int deleteKey : {Qt::Key_X, Qt::Key_Backspace, Qt::Key_Delete}) {
    window->SetSelection(RectSelection(window, 10, 10, 30, 30));
    selection()->Select(true);
    FPoint a{20.0, 90.0}, b{90.0, 90.0};
    auto* line = new TLine(a, b, static_cast<TObjectWindow*>(window), nullptr);
    window->AddObject(line);
    line->Select(true);
    Recorder recorder;
    recorder.AddMessageCode(FourCharCode("chsl"));
    window->AddListener(&recorder);

    key(window, deleteKey);
    EXPECT_EQ(countOf("line"), 0);
    EXPECT_TRUE(selection());
    EXPECT_TRUE(recorder.codes.isEmpty());
    key(window, deleteKey);
    EXPECT_EQ(selection(), nullptr);
    EXPECT_EQ(recorder.codes, QList<unsigned long long>({FourCharCode("chsl")}));
    window->RemoveListener(&recorder);
  }
}

TEST_F(ImageWindowToolsTest, ArrowsMoveObjectsThenTheSelectionWithItsLinkedTransform) {
  window->SetSelection(RectSelection(window, 10, 10, 32, 16));
  selection()->Select(true);
  FPoint a{20.0, 90.0}, b{90.0, 90.0};
  auto* line = new TLine(a, b, static_cast<TObjectWindow*>(window), nullptr);
  window->AddObject(line);
  line->Select(true);
  Recorder follower;
  follower.AddMessageCode(FourCharCode("chsl"));
  follower.AddMessageCode(FourCharCode("Lfft"));
  window->AddListener(&follower);

  key(window, Qt::Key_Right);
  EXPECT_NEAR(line->mEnd1.x, 21.0, 1e-6);
  EXPECT_DOUBLE_EQ(selection()->selectionRect.left, 10.0);
  EXPECT_TRUE(follower.codes.isEmpty());

  line->Select(false);
  key(window, Qt::Key_Down);
  EXPECT_DOUBLE_EQ(selection()->selectionRect.top, 11.0);
  EXPECT_NEAR(line->mEnd1.y, 90.0, 1e-6);
  ASSERT_EQ(follower.codes.size(), 2);
  EXPECT_EQ(follower.codes[0], FourCharCode("chsl"));
  EXPECT_EQ(follower.codes[1], FourCharCode("Lfft"));
  EXPECT_EQ(follower.transformSizes.value(0), QSize(32, 16));
  window->RemoveListener(&follower);
}

TEST_F(ImageWindowToolsTest, ShiftControlWAsksEveryModifiedWindowAndClosesThemAll) {
  TImageWindow* second = DisplayInWindow(IndexImage(32, 32, "second"));
  second->setModified(true);
  window->setModified(true);
  QStringList asked;
  ImageWindowDialogs dialogs;
  dialogs.askToSave = [&asked](QWidget* parent, const QString&) {
    asked << parent->windowTitle();
    return int(QMessageBox::Discard);
  };
  SetImageWindowDialogs(dialogs);
  key(window, Qt::Key_W, Qt::ShiftModifier | Qt::ControlModifier);
  FlushEvents();
  EXPECT_EQ(asked.size(), 2);
  EXPECT_TRUE(ImageWindows().isEmpty());
}

TEST_F(ImageWindowToolsTest, ViewSettersKeepTheBoundAndTheScreen) {
  window->ResetPanAndZoom();
  EXPECT_EQ(window->size(), QSize(129, 129));
  EXPECT_DOUBLE_EQ(window->mMagnification, 1.0);

  // Zooms stop at the bound, by the wheel and by the magnifier.
  for (int i = 0; i < 200; ++i) wheel(window, 120);
  EXPECT_LE(window->mMagnification, 1024.0);
  EXPECT_GT(window->mMagnification, 1024.0 / std::sqrt(1.2) - 1e-9);
  const double top = window->mMagnification;
  tools.tool = kZoomTool;
  send(window, QEvent::MouseButtonPress, QPoint(10, 10), Qt::ShiftModifier);
  send(window, QEvent::MouseButtonRelease, QPoint(10, 10), Qt::ShiftModifier);
  EXPECT_DOUBLE_EQ(window->mMagnification, top);

  window->SetMagnification(2048.0f);
  EXPECT_DOUBLE_EQ(window->mMagnification, top);
  // A window far larger than the screen (wider than 16 bits hold) is held
  // to the largest magnification the screen takes.
  window->SetMagnification(400.0f);
  EXPECT_DOUBLE_EQ(window->mMagnification, 900.0 / 128.0);
  EXPECT_EQ(window->size(), QSize(900, 900));
  window->SetMagnification(3.0f);
  EXPECT_DOUBLE_EQ(window->mMagnification, 3.0);
  EXPECT_EQ(window->size(), QSize(384, 384));
  window->SizeAndPosition(1400, 850, 2.0f);
  EXPECT_EQ(window->size(), QSize(256, 256));
  EXPECT_LE(window->geometry().right(), 1439);
  EXPECT_LE(window->geometry().bottom(), 899);

  TRect r(10, 20, 110, 220);
  window->SetWindowRect(&r);
  EXPECT_EQ(window->geometry(), QRect(10, 20, 100, 200));
}

// ---- mask tools ------------------------------------------------------------------------------

TEST_F(ImageWindowToolsTest, MaskToolsMakeTheirMaskCurrentAndTheWindowListens) {
  struct Case {
    int tool;
    uint32_t kind;
  } cases[] = {{kSpotMaskTool, kSpotMaskKind},
               {kAnnularMaskTool, kCircleMaskKind},
               {kWedgeMaskTool, kWedgeMaskKind},
               {kLineMaskTool, kLineMaskKind},
               {kLatticeMaskTool, kLatticeMaskKind}};
  for (const Case& c : cases) {
    window->RemoveAllObjects();
    tools.tool = c.tool;
    send(window, QEvent::MouseButtonPress, QPoint(30, 30));
    send(window, QEvent::MouseButtonRelease, QPoint(30, 30));
    ASSERT_EQ(countOf("mask"), 1) << c.tool;
    auto* mask = dynamic_cast<TMask*>(window->GetDisplayList()->GetListObject(0));
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->kind, c.kind);
    EXPECT_EQ(window->GetCurrentObject(), mask);
    EXPECT_TRUE(mask->IsSelected());
    EXPECT_EQ(tools.tool, kPointerTool) << c.tool;
    EXPECT_TRUE(mask->HasListener(window)) << c.tool;
    // Centred on the image's data array.
    EXPECT_EQ(mask->center[0], 64.0f);
    EXPECT_EQ(mask->center[1], 64.0f);
  }
}

// The spot tool puts the disc where the press is and carries it with the
// drag; the twin lies opposite it through the centre, at any magnification
// and on either diagonal.
TEST_F(ImageWindowToolsTest, TheSpotToolPutsTheDiscWhereTheDragGoes) {
  struct Case {
    double magnification;
    QPoint press, release; // relative to the image centre on the screen
  } cases[] = {{1.0, {51, 51}, {51, 51}},
               {1.0, {51, 51}, {40, 58}},
               {2.0, {-30, 20}, {-44, 36}},
               {3.0, {12, -40}, {18, -50}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "x" << c.magnification << " " << c.press.x() << ", " << c.press.y());
    window->RemoveAllObjects();
    window->SetMagnification(float(c.magnification));
    // The screen point of the image centre (pixel (64, 64) of 128 x 128).
    const QPoint centre(int(std::lround(64.0 * c.magnification)), int(std::lround(64.0 * c.magnification)));
    tools.tool = kSpotMaskTool;
    send(window, QEvent::MouseButtonPress, centre + c.press);
    const QPoint middle = centre + (c.press + c.release) / 2;
    send(window, QEvent::MouseMove, middle);
    send(window, QEvent::MouseMove, centre + c.release);
    send(window, QEvent::MouseButtonRelease, centre + c.release);
    auto* spot = dynamic_cast<TSpotMask*>(window->GetCurrentObject());
    ASSERT_TRUE(spot);
    const QPointF disc = spot->DiscOnScreen(), twin = spot->TwinOnScreen();
    EXPECT_NEAR(disc.x(), centre.x() + c.release.x(), 1.0);
    EXPECT_NEAR(disc.y(), centre.y() + c.release.y(), 1.0);
    EXPECT_NEAR(twin.x(), centre.x() - c.release.x(), 1.0);
    EXPECT_NEAR(twin.y(), centre.y() - c.release.y(), 1.0);
    // In image pixels from the centre: the drag over the magnification.
    EXPECT_NEAR(spot->offset.x, c.release.x() / c.magnification, 0.5 + 0.5 / c.magnification);
    EXPECT_NEAR(spot->offset.y, c.release.y() / c.magnification, 0.5 + 0.5 / c.magnification);
  }
}

TEST_F(ImageWindowToolsTest, DraggingAMaskTellsItsListenersOnRelease) {
  tools.tool = kSpotMaskTool;
  send(window, QEvent::MouseButtonPress, QPoint(10, 10));
  send(window, QEvent::MouseButtonRelease, QPoint(10, 10));
  auto* spot = dynamic_cast<TSpotMask*>(window->GetCurrentObject());
  ASSERT_TRUE(spot);
  Recorder recorder;
  spot->AddListener(&recorder, kMaskChangedMessage);
  const QPoint disc = spot->DiscOnScreen().toPoint();
  const double startX = spot->offset.x;
  send(window, QEvent::MouseButtonPress, disc);
  for (int i = 1; i <= 3; ++i) send(window, QEvent::MouseMove, disc + QPoint(4 * i, 0));
  EXPECT_TRUE(recorder.codes.isEmpty()) << "drag steps change the mask silently";
  send(window, QEvent::MouseButtonRelease, disc + QPoint(12, 0));
  EXPECT_GT(spot->offset.x, startX);
  EXPECT_EQ(recorder.codes.size(), 1);
  spot->RemoveListener(&recorder);
}

TEST_F(ImageWindowToolsTest, EditMaskIsOnForAMaskAndOpensItsWindow) {
  bool enabled = true, marked = false;
  window->GetCommandStatus(FourCharCode("emsk"), &enabled, &marked);
  EXPECT_FALSE(enabled) << "no current object";
  tools.tool = kRulerTool;
  drag(window, QPoint(10, 10), QPoint(60, 10));
  enabled = true;
  window->GetCommandStatus(FourCharCode("emsk"), &enabled, &marked);
  EXPECT_FALSE(enabled) << "a ruler is no mask";

  tools.tool = kWedgeMaskTool;
  send(window, QEvent::MouseButtonPress, QPoint(30, 30));
  send(window, QEvent::MouseButtonRelease, QPoint(30, 30));
  auto* wedge = dynamic_cast<TWedgeMask*>(window->GetCurrentObject());
  ASSERT_TRUE(wedge);
  window->GetCommandStatus(FourCharCode("emsk"), &enabled, &marked);
  EXPECT_TRUE(enabled);
  EXPECT_TRUE(window->handleCommand(FourCharCode("emsk")));
  auto* view = dynamic_cast<QWidget*>(wedge->propertyWindow);
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(view->windowTitle(), "Wedge Mask Properties");
}

TEST_F(ImageWindowToolsTest, DoubleClickAndContextMenuOnAMaskOpenItsWindow) {
  tools.tool = kAnnularMaskTool;
  send(window, QEvent::MouseButtonPress, QPoint(30, 30));
  send(window, QEvent::MouseButtonRelease, QPoint(30, 30));
  auto* circle = dynamic_cast<TCircleMask*>(window->GetCurrentObject());
  ASSERT_TRUE(circle);
  const QPoint onRing = (circle->CentreOnScreen() + QPointF(circle->outerRadius * window->mMagnification, 0)).toPoint();
  send(window, QEvent::MouseButtonPress, onRing);
  send(window, QEvent::MouseButtonRelease, onRing);
  QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(onRing), window->mapToGlobal(QPointF(onRing)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &twice);
  send(window, QEvent::MouseButtonRelease, onRing);
  auto* view = dynamic_cast<QWidget*>(circle->propertyWindow);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->windowTitle(), "Annular Mask Properties");
  view->close();
  ASSERT_EQ(circle->propertyWindow, nullptr);

  // The context menu over the mask asks for the same window, at the pointer
  // (with the image window at the screen's corner, so that the option window
  // fits beside the pointer whatever earlier tests did to the window).
  window->move(0, 0);
  QContextMenuEvent menu(QContextMenuEvent::Mouse, onRing, window->mapToGlobal(onRing));
  QCoreApplication::sendEvent(window, &menu);
  view = dynamic_cast<QWidget*>(circle->propertyWindow);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->pos(), window->mapToGlobal(onRing));
}

TEST_F(ImageWindowToolsTest, AltOrControlClickOnALineMaskHandleAddsALineInterval) {
  tools.tool = kLineMaskTool;
  send(window, QEvent::MouseButtonPress, QPoint(5, 5));
  send(window, QEvent::MouseButtonRelease, QPoint(5, 5));
  auto* line = dynamic_cast<TLineMask*>(window->GetCurrentObject());
  ASSERT_TRUE(line);
  Recorder recorder;
  line->AddListener(&recorder, kMaskChangedMessage);
  FPoint tip{line->center[0] + line->latticeVector.x, line->center[1] + line->latticeVector.y};
  window->ImageToWindowPoint(tip);
  const QPoint handle(int(std::lround(tip.x)), int(std::lround(tip.y)));
  int expected = 1;
  for (Qt::KeyboardModifier key : {Qt::AltModifier, Qt::ControlModifier}) {
    send(window, QEvent::MouseButtonPress, handle, key);
    send(window, QEvent::MouseButtonRelease, handle, key);
    EXPECT_EQ(line->numLatticeVectors, ++expected) << key;
  }
  EXPECT_EQ(countOf("mask"), 1) << "a click without a move copies nothing";
  EXPECT_GE(recorder.codes.size(), 2);
  line->RemoveListener(&recorder);
}
