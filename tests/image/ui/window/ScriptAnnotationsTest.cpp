// Scripts drawing annotations on real image windows (offscreen): IDs that
// stay unique, the range rules, the line's scale bar, both orders of the
// text builtin, scale bars from the sampling, volumes, and the look-ups,
// queries and edits by ID.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <functional>

#include <cstring>
#include <map>
#include <string>

#include "core/drawing/AnnotationShapes.h"
#include "core/drawing/AnnotationTexts.h"
#include "core/drawing/ObjectLists.h"
#include "core/drawing/TAnnotation.h"
#include "core/drawing/TScaleMarker.h"
#include "core/messaging/FourCharCode.h"
#include "gui/QuorinGlobals.h"
#include "gui/TLogWindow.h"
#include "gui/TWindow.h"
#include "gui/TWindowApplication.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TSectionImage.h"
#include "image/ui/window/TImageWindow.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptRunObserver.h"
#include "script/interpreter/ScriptWindows.h"
#include "gui/ScriptProgressBar.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

class ScriptAnnotationsTest : public ::testing::Test {
protected:
  void SetUp() override { PrepareImageWindowTest(); }
  void TearDown() override {
    CloseAllImageWindows();
    gFrontWindow = nullptr;
  }

  // Runs the script; the number variables alive when main ended.
  std::map<std::string, float> Run(const std::string& text) {
    std::map<std::string, float> numbers;
    SetScriptRunObserver([&numbers](const std::vector<const TVariable*>& variables) {
      for (const TVariable* v : variables)
        if (v->IsNumber()) numbers[v->name] = v->GetNumber();
    });
    ExecuteScript(text.data(), long(text.size()));
    SetScriptRunObserver(nullptr);
    return numbers;
  }

  TImageWindow* Window(int width = 100, int height = 100) {
    TImageWindow* window = DisplayInWindow(IndexImage(width, height, "drawn"));
    mTag = window ? window->GetWindowTag() : "";
    return window;
  }
  TDisplayObjectList* List(TImageWindow* window) { return window->GetDisplayList(); }
  template <typename T>
  T* Annotation(TImageWindow* window, long id) {
    return dynamic_cast<T*>(window->GetAnnotationWithID(id));
  }

  std::string mTag;
  CapturingMessageSink mSink;
};

TEST_F(ScriptAnnotationsTest, IdsStayUniqueAfterADeletionFromScriptsAndTheEditMenu) {
  TImageWindow* window = Window();
  ASSERT_NE(window, nullptr);
  auto n = Run("number a = CreateBoxAnnotation(" + mTag + ", 10, 20, 30, 40);\n"
               "number b = CreateOvalAnnotation(" + mTag + ", 10, 20, 30, 40);\n"
               "DeleteAnnotation(" + mTag + ", a);\n"
               "number c = CreateCircleAnnotation(" + mTag + ", 50, 50, 10);\n"
               "number valid = ValidAnnotation(" + mTag + ", a);\n");
  EXPECT_TRUE(mSink.messages().isEmpty()) << mSink.messages().join(" | ").toStdString();
  EXPECT_EQ(n["a"], 1.0f);
  EXPECT_EQ(n["b"], 2.0f);
  EXPECT_EQ(n["c"], 3.0f);
  EXPECT_EQ(n["valid"], 0.0f);
  // Script annotations are not selected.
  EXPECT_FALSE(Annotation<TAnnotation>(window, 3)->IsSelected());

  // The Edit menu's annotation follows the same rule after a deletion.
  Run("DeleteAnnotation(" + mTag + ", 2);\n");
  window->AddRectAnnotation();
  EXPECT_EQ(Annotation<TAnnotation>(window, 4)->mKind, FourCharCode("anbx"));
  EXPECT_EQ(List(window)->count, 2);
}

TEST_F(ScriptAnnotationsTest, TheLineBringsAScaleBarWithoutAnId) {
  TImageWindow* window = Window();
  auto n = Run("number id = CreateLineAnnotation(" + mTag + ", 10, 20, 30, 40);\n");
  EXPECT_EQ(n["id"], 1.0f);
  ASSERT_EQ(List(window)->count, 2);
  auto* bar = dynamic_cast<TScaleMarker*>(List(window)->GetLastObject());
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->mAnnotationID, 0);
  EXPECT_EQ(bar->mOrientation, kHorizontalMarker);
  auto* line = Annotation<TAnnotationLine>(window, 1);
  ASSERT_NE(line, nullptr);
  // Points are given row first.
  EXPECT_EQ(line->mEnd1.x, 20.0);
  EXPECT_EQ(line->mEnd1.y, 10.0);
  EXPECT_EQ(line->mEnd2.x, 40.0);
}

TEST_F(ScriptAnnotationsTest, RangeRules) {
  TImageWindow* window = Window(100, 100);
  auto n = Run("number box = CreateBoxAnnotation(" + mTag + ", 10, 20, 30, 100);\n"
               "number oval = 7;\noval = CreateOvalAnnotation(" + mTag + ", 10, 20, 30, 100);\n"
               "CreateBoxAnnotation(" + mTag + ", -1, 10, 20, 30);\n"
               "CreateCircleAnnotation(" + mTag + ", 5, 50, 10);\n"
               "CreateLineAnnotation(" + mTag + ", 100, 10, 20, 30);\n"
               "number after = 1;\n");
  EXPECT_EQ(n["box"], 1.0f);
  EXPECT_EQ(n["oval"], 7.0f) << "a refused annotation gives no value: oval keeps its own";
  EXPECT_EQ(n["after"], 1.0f);
  EXPECT_EQ(List(window)->count, 1);
  EXPECT_EQ(mSink.log(), QStringLiteral("Annotation [10,20,30,100] is not within image\n"
                                        "Annotation [-1,10,20,30] is not within the image\n"
                                        "Annotation [100,10,20,30] is not within the image\n"));
}

TEST_F(ScriptAnnotationsTest, TextInBothOrdersAndColours) {
  TImageWindow* window = Window();
  auto n = Run("number a = CreateTextAnnotation(" + mTag + ", 10, 20, \"label\");\n"
               "number b = CreateTextAnnotation(" + mTag + ", \"label\", 10, 20);\n"
               "number c = CreateOvalAnnotation(" + mTag + ", 10, 20, 30, 40, 1);\n"
               "number d = 5;\nd = CreateTextAnnotation(" + mTag + ", complex(1, 2), 10, 20);\n");
  auto* a = Annotation<TAnnotationText>(window, long(n["a"]));
  auto* b = Annotation<TAnnotationText>(window, long(n["b"]));
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  for (TAnnotationText* t : {a, b}) {
    EXPECT_EQ(t->mText, QStringLiteral("label"));
    EXPECT_EQ(t->mPosition.h, 10);
    EXPECT_EQ(t->mPosition.v, 20);
    EXPECT_EQ(t->mTextSize, 12);
    EXPECT_EQ(t->mTextColor.red, 1.0f);
    EXPECT_EQ(t->mTextColor.green, 0.0f);
  }
  // A text's box is its drawn box once the window has painted it: both are
  // compared as one picture draws them, whenever the window first painted.
  window->grab();
  EXPECT_EQ(*a->GetObjectRect(), *b->GetObjectRect());
  auto* oval = Annotation<TAnnotationOval>(window, long(n["c"]));
  ASSERT_NE(oval, nullptr);
  EXPECT_EQ(oval->mColor.red, 1.0f);
  EXPECT_EQ(oval->mColor.green, 1.0f);
  EXPECT_EQ(oval->mColor.blue, 0.0f);
  EXPECT_EQ(n.count("d"), 0u);
}

TEST_F(ScriptAnnotationsTest, ScaleBarsFromTheSampling) {
  TImageWindow* window = Window(64, 64);
  window->GetImage()->mCalibrationX = 0.5;
  auto n = Run("number h = CreateScaleBar(" + mTag + ");\nnumber v = CreateScaleBar(" + mTag + ", 1);\n");
  auto* horizontal = Annotation<TScaleMarker>(window, long(n["h"]));
  auto* vertical = Annotation<TScaleMarker>(window, long(n["v"]));
  ASSERT_TRUE(horizontal && vertical);
  EXPECT_EQ(horizontal->mEnd2.x - horizontal->mEnd1.x, 2.0);
  EXPECT_EQ(horizontal->mTextSize, 18);
  EXPECT_EQ(vertical->mOrientation, kVerticalMarker);

  // Without a sampling there is no bar; the line comes alone.
  window->GetImage()->mCalibrationX = 0.0;
  auto refused = Run("number z = 3;\nz = CreateScaleBar(" + mTag + ");\n"
                     "number line = CreateLineAnnotation(" + mTag + ", 1, 2, 3, 4);\n");
  EXPECT_EQ(refused["z"], 3.0f) << "no bar, no value: z keeps its own";
  EXPECT_EQ(refused["line"], 3.0f);
  EXPECT_EQ(List(window)->count, 3);
  EXPECT_EQ(mSink.log().count(QStringLiteral("has no sampling for a scale bar\n")), 2);
}

TEST_F(ScriptAnnotationsTest, AVolumeDrawsOnItsSectionsWindow) {
  auto* volume = new TImage3D(20, 20, 3, RealArraySpace, 90.0f);
  volume->Display();
  auto* window = qobject_cast<TImageWindow*>(volume->currentImage->GetWindow());
  ASSERT_NE(window, nullptr);
  auto n = Run("number id = CreateBoxAnnotation(" + std::string(window->GetWindowTag()) + ", 1, 2, 3, 4);\n");
  EXPECT_EQ(n["id"], 1.0f);
  EXPECT_NE(window->GetAnnotationWithID(1), nullptr);
}

TEST_F(ScriptAnnotationsTest, QueriesAndEditsById) {
  TImageWindow* window = Window();
  auto n = Run("number a = CreateArrowAnnotation(" + mTag + ", 10, 10, 20, 20);\n"
               "number b = CreateDoubleArrowAnnotation(" + mTag + ", 10, 10, 20, 20);\n"
               "number box = CreateBoxAnnotation(" + mTag + ", 10, 20, 30, 40);\n"
               "number first = GetNthAnnotationID(" + mTag + ", 1);\n"
               "number last = GetNthAnnotationID(" + mTag + ", 3);\n"
               "number none = GetNthAnnotationID(" + mTag + ", 0);\n"
               "number count = CountAnnotations(" + mTag + ");\n"
               "number ta = AnnotationType(" + mTag + ", a);\nnumber tb = AnnotationType(" + mTag + ", b);\n"
               "SelectAnnotation(" + mTag + ", box);\nnumber selected = IsAnnotationSelected(" + mTag + ", box);\n"
               "DeselectAnnotation(" + mTag + ", box);\n"
               "number deselected = IsAnnotationSelected(" + mTag + ", box);\n"
               "number t, l, bo, r;\nGetAnnotationRect(" + mTag + ", box, t, l, bo, r);\n"
               "number t2 = 5;\nGetAnnotationRect(" + mTag + ", 99, t2, l, bo, r);\n"
               "SetAnnotationRect(" + mTag + ", box, 1, 2, 70000, 4);\n"
               "OffsetAnnotation(" + mTag + ", a, -5, 3);\n"
               "DeleteAnnotation(" + mTag + ", b);\nnumber afterdelete = CountAnnotations(" + mTag + ");\n");
  EXPECT_TRUE(mSink.messages().isEmpty()) << mSink.messages().join(" | ").toStdString();
  EXPECT_EQ(n["first"], n["box"]);
  EXPECT_EQ(n["last"], n["a"]);
  EXPECT_EQ(n["none"], 0.0f);
  EXPECT_EQ(n["count"], 3.0f);
  EXPECT_EQ(n["ta"], 1634891520.0f);
  EXPECT_EQ(n["tb"], 1634891520.0f);
  EXPECT_EQ(n["selected"], 1.0f);
  EXPECT_EQ(n["deselected"], 0.0f);
  EXPECT_EQ(n["t"], 10.0f);
  EXPECT_EQ(n["l"], 20.0f);
  EXPECT_EQ(n["bo"], 30.0f);
  EXPECT_EQ(n["r"], 40.0f);
  EXPECT_EQ(n["t2"], 5.0f);
  EXPECT_EQ(n["afterdelete"], 2.0f);
  EXPECT_EQ(Annotation<TAnnotation>(window, long(n["box"]))->GetObjectRect()->bottom(), 4464);
  EXPECT_EQ(Annotation<TAnnotationLine>(window, long(n["a"]))->mEnd1.x, 5.0);
  EXPECT_EQ(Annotation<TAnnotationLine>(window, long(n["a"]))->mEnd1.y, 13.0);
}

// OffsetAnnotation and ShiftAnnotation move by image pixels whatever the
// zoom, and past the image's edge without complaint.
TEST_F(ScriptAnnotationsTest, OffsetsAreImagePixelsAtAnyZoomAndMayLeaveTheImage) {
  TImageWindow* window = Window(100, 80);
  ASSERT_TRUE(window->ZoomAbout(QPointF(0, 0), 2.5));
  const char* names[] = {"box", "oval", "circle", "line", "text"};
  std::string script = "number box = CreateBoxAnnotation(" + mTag + ", 10, 20, 30, 40);\n"
                       "number oval = CreateOvalAnnotation(" + mTag + ", 10, 20, 30, 40);\n"
                       "number circle = CreateCircleAnnotation(" + mTag + ", 50, 40, 5);\n"
                       "number line = CreateArrowAnnotation(" + mTag + ", 10, 10, 20, 30);\n"
                       "number text = CreateTextAnnotation(" + mTag + ", \"t\", 30, 60);\n";
  for (const char* name : names)
    script += std::string("OffsetAnnotation(") + mTag + ", " + name + ", 7.9, -3);\n" + "ShiftAnnotation(" + mTag +
              ", " + name + ", -1000, 0);\n";
  script += "number t, l, bo, r;\nGetAnnotationRect(" + mTag + ", box, t, l, bo, r);\n";
  auto n = Run(script);
  ASSERT_TRUE(mSink.messages().isEmpty()) << mSink.messages().join(" | ").toStdString();
  // Each moved by (7 - 1000, -3) image pixels.
  const double dx = -993.0, dy = -3.0;
  EXPECT_EQ(n["t"], 7.0f);
  EXPECT_EQ(n["l"], 20.0f + float(dx));
  EXPECT_EQ(n["bo"], 27.0f);
  EXPECT_EQ(n["r"], 40.0f + float(dx));
  struct Extent {
    const char* name;
    FRect (*of)(TAnnotation*);
    double top, left, bottom, right;
  } const extents[] = {
      {"box", [](TAnnotation* a) { return dynamic_cast<TAnnotationRect*>(a)->mObjectRect; }, 10, 20, 30, 40},
      {"oval", [](TAnnotation* a) { return dynamic_cast<TAnnotationOval*>(a)->mObjectRect; }, 10, 20, 30, 40},
      {"circle", [](TAnnotation* a) { return dynamic_cast<TAnnotationCircle*>(a)->mObjectRect; }, 35, 45, 45, 55},
  };
  for (const Extent& e : extents) {
    SCOPED_TRACE(e.name);
    TAnnotation* annotation = Annotation<TAnnotation>(window, long(n[e.name]));
    ASSERT_NE(annotation, nullptr);
    const FRect r = e.of(annotation);
    EXPECT_DOUBLE_EQ(r.top, e.top + dy);
    EXPECT_DOUBLE_EQ(r.left, e.left + dx);
    EXPECT_DOUBLE_EQ(r.bottom, e.bottom + dy);
    EXPECT_DOUBLE_EQ(r.right, e.right + dx);
  }
  const TAnnotationLine* line = Annotation<TAnnotationLine>(window, long(n["line"]));
  ASSERT_NE(line, nullptr);
  EXPECT_DOUBLE_EQ(line->mEnd1.x, 10.0 + dx);
  EXPECT_DOUBLE_EQ(line->mEnd1.y, 10.0 + dy);
  EXPECT_DOUBLE_EQ(line->mEnd2.x, 30.0 + dx);
  EXPECT_DOUBLE_EQ(line->mEnd2.y, 20.0 + dy);
  // Its ends on screen follow at the zoom.
  EXPECT_NEAR(line->mScreenEnd2.x - line->mScreenEnd1.x, 20.0 * window->mMagnification, 1e-4);
  const TAnnotationText* text = Annotation<TAnnotationText>(window, long(n["text"]));
  ASSERT_NE(text, nullptr);
  EXPECT_DOUBLE_EQ(text->mPosition.h, 30.0 + dx);
  EXPECT_DOUBLE_EQ(text->mPosition.v, 60.0 + dy);
  // Off the image they still paint, clipped by the window.
  window->repaint();
  FlushEvents();
}

// The screenshot of script-drawn annotations ($QUORIN_SCREENSHOT_DIR).
TEST_F(ScriptAnnotationsTest, DrawnAnnotationsShowOnTheWindow) {
  TImageWindow* window = Window(200, 160);
  window->GetImage()->mCalibrationX = 0.02;
  window->GetImage()->mCalibrationUnit = kNanometer;
  Run("CreateBoxAnnotation(" + mTag + ", 10, 10, 60, 80);\n"
      "CreateFilledOvalAnnotation(" + mTag + ", 20, 100, 60, 180, 0, 0, 1);\n"
      "CreateCircleAnnotation(" + mTag + ", 40, 110, 25);\n"
      "CreateArrowAnnotation(" + mTag + ", 140, 20, 90, 90);\n"
      "CreateDoubleArrowAnnotation(" + mTag + ", 150, 110, 150, 190, 1, 1, 0);\n"
      "CreateTextAnnotation(" + mTag + ", \"script text\", 100, 130, 14);\n"
      "CreateScaleBar(" + mTag + ");\n");
  EXPECT_EQ(window->GetNumberOfAnnotations(), 7);
  FlushEvents();
  SaveWindowScreenshot(*window, "script_annotations");
}

}  // namespace

namespace {

// The script's progress bar: the first call makes and shows it, busy, a
// second keeps it and its title, and the end of the run closes it.
TEST(ScriptProgressBarTest, OpenedOnceShownAndClosedByTheEndOfTheRun) {
  PrepareImageWindowTest();
  ScriptWindowHooks hooks = GetScriptWindowHooks();
  auto previous = hooks.closeScriptProgressBar;
  hooks.closeScriptProgressBar = closeprogresswindow;
  SetScriptWindowHooks(hooks);
  QString title;
  bool visible = false;
  int maximum = -1;
  SetScriptRunObserver([&](const std::vector<const TVariable*>&) {
    if (!gProgressBar) return;
    title = gProgressBar->windowTitle();
    visible = gProgressBar->isVisible();
    maximum = gProgressBar->maximum();
  });
  const std::string text = "OpenAndSetProgressWindow(\"first\", 0, 0);\nOpenAndSetProgressWindow(\"second\", 0, 0);\n";
  ExecuteScript(text.data(), long(text.size()));
  SetScriptRunObserver(nullptr);
  EXPECT_EQ(title, QStringLiteral("first"));
  EXPECT_TRUE(visible);
  EXPECT_EQ(maximum, 0);
  EXPECT_EQ(gProgressBar, nullptr);
  hooks.closeScriptProgressBar = previous;
  SetScriptWindowHooks(hooks);
}

}  // namespace

namespace {

// ClearLogWindow(1) with the log in front asks for a file, then empties the
// log; ClearLogWindow(0) only empties it.
TEST(ScriptLogWindowTest, ClearWithSaveAsksForAFileFirst) {
  PrepareImageWindowTest();
  OpenLogWindow();
  ASSERT_NE(gLogWindow, nullptr);
  gLogWindow->activateWindow();
  gFrontWindow = gLogWindow;
  gLogWindow->AddText("to be cleared\n");
  int asked = 0;
  std::function<void()> answer;
  answer = [&] {
    if (QWidget* dialog = QApplication::activeModalWidget()) {
      ++asked;
      dialog->close();
    } else {
      QTimer::singleShot(20, answer);
    }
  };
  QTimer::singleShot(20, answer);
  const std::string text = "ClearLogWindow(1);\n";
  ExecuteScript(text.data(), long(text.size()));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(gLogWindow->GetText(), "");
  gLogWindow->AddText("again\n");
  gFrontWindow = gLogWindow;
  const std::string plain = "ClearLogWindow(0);\n";
  ExecuteScript(plain.data(), long(plain.size()));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(gLogWindow->GetText(), "");
}

}  // namespace
