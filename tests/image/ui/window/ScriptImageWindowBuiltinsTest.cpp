// The script builtins that act on the windows of images (offscreen, real
// windows found by their tags): window size and position, the selection
// and its broadcast, display types that change the window, table entries,
// resizing and rotating into a shown image.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "core/messaging/FourCharCode.h"
#include "core/numeric/Abort.h"
#include "core/numeric/TArray.h"
#include "gui/TWindow.h"
#include "image/ImagePalette.h"
#include "image/TImage.h"
#include "image/TSelection.h"
#include "image/ui/window/TImageWindow.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptRunObserver.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace scriptImageWindowBuiltinsTest {

class SelectionMessages : public TListener {
public:
  bool ListenToMessage(TMessage& message) override {
    if (message.id == FourCharCode("chsl")) ++count;
    return false;
  }
  int count = 0;
};

class ScriptImageWindowBuiltins : public ::testing::Test {
protected:
  void SetUp() override {
    PrepareImageWindowTest();
    for (TWindow* w : qWindowList) mBefore.insert(w);
  }
  // The table, graph and image windows the scripts opened close too, so
  // that their tags and numbers are free for the next test.
  void TearDown() override {
    CloseAllImageWindows();
    const QList<TWindow*> open = qWindowList;
    for (TWindow* w : open)
      if (!mBefore.count(w)) {
        w->setModified(false);
        w->close();
      }
    FlushEvents();
    gFrontWindow = nullptr;
  }
  std::set<TWindow*> mBefore;

  // Runs the script; the numbers named in wanted, in that order, when main ended.
  std::vector<float> Run(const std::string& text, std::initializer_list<const char*> wanted) {
    std::vector<float> values(wanted.size(), -12345.0f);
    SetScriptRunObserver([&](const std::vector<const TVariable*>& variables) {
      size_t i = 0;
      for (const char* name : wanted) {
        for (const TVariable* v : variables)
          if (std::strcmp(v->name, name) == 0 && v->IsNumber()) values[i] = v->GetNumber();
        ++i;
      }
    });
    ExecuteScript(text.data(), long(text.size()));
    SetScriptRunObserver(nullptr);
    return values;
  }
};

TEST_F(ScriptImageWindowBuiltins, WindowSizePositionAndSelection) {
  TImageWindow* window = DisplayInWindow(IndexImage(256, 256, "shown"));
  ASSERT_NE(window, nullptr);
  const std::string tag = window->GetWindowTag();
  SelectionMessages listener;
  window->AddListener(&listener, FourCharCode("chsl"));
  CapturingMessageSink sink;
  const std::vector<float> v = Run(
      "number t; number l; number b; number r; number before = GetSelection(" + tag + ", t, l, b, r);\n"
      "SetWindowSize(" + tag + ", 400, 300); number w; number h; GetWindowSize(" + tag + ", w, h);\n"
      "SetSelection(" + tag + ", 10, 20, 110, 220);\n"
      "number st; number sl; number sb; number sr; number after = GetSelection(" + tag + ", st, sl, sb, sr);\n"
      "SetWindowPosition(" + tag + ", 200, 150); number x; number y; GetWindowPosition(" + tag + ", x, y);\n",
      {"before", "w", "h", "after", "st", "sl", "sb", "sr", "x", "y"});
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join(" | ").toStdString();
  EXPECT_EQ(v[0], 0.0f);
  EXPECT_EQ(v[1], 400.0f);
  EXPECT_EQ(v[2], 300.0f);
  EXPECT_EQ(v[3], 1.0f);
  EXPECT_EQ(v[4], 10.0f);
  EXPECT_EQ(v[5], 20.0f);
  EXPECT_EQ(v[6], 110.0f);
  EXPECT_EQ(v[7], 220.0f);
  EXPECT_EQ(v[8], 200.0f);
  EXPECT_EQ(v[9], 150.0f);
  auto* selection = dynamic_cast<TSelection*>(window->GetSelection());
  ASSERT_NE(selection, nullptr);
  EXPECT_EQ(selection->selectionRect.left, 20.0);
  EXPECT_EQ(selection->selectionRect.bottom, 110.0);
  EXPECT_EQ(listener.count, 1);
  window->RemoveListener(&listener);

  // ExpandSelection selects the whole image; a selection reaching past the
  // image is kept within it.
  Run("ExpandSelection(" + tag + ");", {});
  selection = dynamic_cast<TSelection*>(window->GetSelection());
  ASSERT_NE(selection, nullptr);
  EXPECT_EQ(selection->selectionRect.right, 256.0);
  EXPECT_EQ(selection->selectionRect.bottom, 256.0);
  Run("SetSelection(" + tag + ", -5, -5, 900, 900);", {});
  selection = dynamic_cast<TSelection*>(window->GetSelection());
  EXPECT_EQ(selection->selectionRect.left, 0.0);
  EXPECT_EQ(selection->selectionRect.right, 256.0);
}

TEST_F(ScriptImageWindowBuiltins, SetWindowSizeKeepsTheCornerAndZoomZoomsTheWindow) {
  TImageWindow* window = DisplayInWindow(IndexImage(64, 64, "sized"));
  ASSERT_NE(window, nullptr);
  const QPoint corner = window->geometry().topLeft();
  const std::string tag = window->GetWindowTag();
  Run("SetWindowSize(" + tag + ", 400, 300);", {});
  EXPECT_EQ(window->geometry().topLeft(), corner);
  EXPECT_EQ(window->geometry().width(), 400);
  EXPECT_EQ(window->geometry().height(), 300);
  // The zoom of a shown image is the zoom of its window.
  const std::vector<float> z = Run("SetZoom(" + tag + ", 2); number z = GetZoom(" + tag + ");", {"z"});
  EXPECT_EQ(z[0], 2.0f);
  EXPECT_EQ(window->GetMagnification(), 2.0f);
}

TEST_F(ScriptImageWindowBuiltins, DisplayTypesTablesAndShownResults) {
  TImageWindow* window = DisplayInWindow(IndexImage(8, 4, "table"));
  ASSERT_NE(window, nullptr);
  const std::string tag = window->GetWindowTag();
  QPointer<TImageWindow> guard(window);
  CapturingMessageSink sink;
  Run("image t = " + tag + "; SetDisplayType(" + tag + ", \"Table\");\n", {});
  FlushEvents();
  EXPECT_TRUE(guard.isNull()) << "the image window gives way to the table window";
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join(" | ").toStdString();

  TImageWindow* second = DisplayInWindow(IndexImage(512, 256, "resized"));
  ASSERT_NE(second, nullptr);
  const std::string tag2 = second->GetWindowTag();
  second->GetImage()->mCalibrationX = 0.1f;
  TImageWindow* third = DisplayInWindow(IndexImage(64, 32, "resampled"));
  ASSERT_NE(third, nullptr);
  Run("SetCalibration(" + std::string(third->GetWindowTag()) + ", 0.2); AdjustSampling(" +
          std::string(third->GetWindowTag()) + ", 0.4);",
      {});
  EXPECT_EQ(third->GetImage()->Width(), 32);
  EXPECT_EQ(third->GetImage()->Height(), 16);
  const std::vector<float> r = Run("ReSize(" + tag2 + ", 256, 256); number w = GetWidth(" + tag2 +
                                       "); number c = GetCalibration(" + tag2 + ");\n"
                                       "image r(4, 4, 1); image src = CreateImage(6, 6, icol); Rotate(src, 90, " +
                                       tag2 + "); number rw = GetWidth(" + tag2 + ");",
                                   {"w", "c", "rw"});
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join(" | ").toStdString();
  EXPECT_EQ(r[0], 256.0f);
  EXPECT_NEAR(r[1], 0.2f, 1e-6);
  ASSERT_NE(second->GetImage(), nullptr);
  // The rotated 6 x 6 image is what the window shows now.
  EXPECT_EQ(second->GetImage()->Width(), r[2]);
  EXPECT_LT(second->GetImage()->Width(), 20);
  EXPECT_EQ(second->GetImage()->GetWindow(), second);
}

// The display modes SetDisplayType gives by number and by text; a line plot
// of an image that is not shown opens its window.
TEST_F(ScriptImageWindowBuiltins, DisplayModesByNumberAndText) {
  std::map<std::string, int> modes;
  std::map<std::string, bool> shown;
  SetScriptRunObserver([&](const std::vector<const TVariable*>& variables) {
    for (const TVariable* v : variables)
      if (v->IsImageKind() && v->Image()) {
        modes[v->name] = v->Image()->mDisplayType;
        shown[v->name] = v->Image()->GetWindow() != nullptr;
      }
  });
  const std::string text =
      "image r(8, 8); SetDisplayType(r, \"Complex LinePlot\"); compleximage c(8, 8);"
      " SetDisplayType(c, \"Complex LinePlot\"); image t(4, 4); SetDisplayType(t, 5); image s(4, 4);"
      " SetDisplayType(s, \"SurfacePlot\"); image k(4, 4); SetDisplayType(k, 6); image n(4, 4);"
      " SetDisplayType(n, \"nothing\"); image q(4, 4); SetDisplayType(q, 9); SetDisplayType(q, 3);";
  CapturingMessageSink sink;
  ExecuteScript(text.data(), long(text.size()));
  SetScriptRunObserver(nullptr);
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join(" | ").toStdString();
  EXPECT_EQ(modes["r"], kDisplayLinePlot);
  EXPECT_EQ(modes["c"], kDisplayComplexLinePlot);
  EXPECT_EQ(modes["t"], kDisplayTable);
  EXPECT_FALSE(shown["t"]);
  EXPECT_EQ(modes["s"], kDisplaySurface);
  EXPECT_EQ(modes["k"], kDisplayRaster);
  EXPECT_EQ(modes["n"], kDisplayRaster);
  EXPECT_EQ(modes["q"], kDisplayRaster);
  EXPECT_TRUE(shown["r"]);
}

// Palettes by text and by number, and the logarithmic display rounded.
TEST_F(ScriptImageWindowBuiltins, PalettesAndLogarithmicDisplay) {
  std::map<std::string, std::vector<unsigned int>> colours;
  std::map<std::string, bool> logScale;
  SetScriptRunObserver([&](const std::vector<const TVariable*>& variables) {
    for (const TVariable* v : variables)
      if (v->IsImageKind() && v->Image()) {
        logScale[v->name] = v->Image()->mLogScale;
        if (const TPalette* palette = v->Image()->GetPalette())
          for (const PaletteColor& c : palette->entries) colours[v->name].push_back(PaletteEntryToColor(c));
      }
  });
  const std::string text =
      "image a(4, 4); image b(4, 4); image c(4, 4); image d(4, 4); SetPalette(a, \"Lava\"); SetPalette(b, 1);"
      " SetPalette(c, 2); SetPalette(c, 7); SetPalette(d, 2); SetPalette(d, \"purple\");"
      " DisplayOnLogScale(a, 0.6); DisplayOnLogScale(b, 0.6); DisplayOnLogScale(b, 0.4); DisplayOnLogScale(c);";
  CapturingMessageSink sink;
  ExecuteScript(text.data(), long(text.size()));
  SetScriptRunObserver(nullptr);
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join(" | ").toStdString();
  const auto entries = [](const PaletteEntries& e) {
    std::vector<unsigned int> v;
    for (const PaletteColor& c : e) v.push_back(PaletteEntryToColor(c));
    return v;
  };
  EXPECT_EQ(colours["a"], entries(BlackBodyEntries()));
  EXPECT_EQ(colours["b"], colours["a"]);
  EXPECT_EQ(colours["c"], entries(RainbowEntries()));
  EXPECT_EQ(colours["d"], entries(GrayScaleEntries()));
  EXPECT_TRUE(logScale["a"]);
  EXPECT_FALSE(logScale["b"]);
  EXPECT_FALSE(logScale["c"]);
}

// A transform is read at display positions: the zero frequency at the centre.
TEST_F(ScriptImageWindowBuiltins, PixelsOfATransformAreReadCentred) {
  TImage* image = IndexImage(8, 4, "transformed");
  image->FFT();
  TImageWindow* window = DisplayInWindow(image);
  ASSERT_NE(window, nullptr);
  const std::string tag = window->GetWindowTag();
  const std::vector<float> v = Run("number a = GetPixelAmplitude(" + tag + ", 4, 2); number r = GetPixelReal(" + tag +
                                       ", 4, 2); number s = GetPixelReal(" + tag + ", 4, 2, 1);",
                                   {"a", "r", "s"});
  // The zero frequency holds the sum of the pixels 0 .. 31.
  EXPECT_NEAR(v[0], 496.0f, 1e-3);
  EXPECT_NEAR(v[1], 496.0f, 1e-3);
  // The disc of radius 1 reaches the neighbouring frequencies, wrapping.
  EXPECT_LT(v[2], 496.0f);
}

TEST_F(ScriptImageWindowBuiltins, TableEntriesOfATableWindow) {
  TImage* image = IndexImage(5, 3, "entries");
  image->SetDisplayType(kDisplayTable);
  image->Display(nullptr, nullptr);
  ASSERT_NE(image->GetWindow(), nullptr);
  const std::string tag = image->GetWindow()->GetWindowTag();
  CapturingMessageSink sink;
  const std::vector<float> v =
      Run("number a = GetTableEntry(" + tag + ", 3, 2); SetTableEntry(" + tag + ", 1, 1, 42);", {"a"});
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join(" | ").toStdString();
  EXPECT_EQ(v[0], 7.0f);
  EXPECT_EQ(image->GetArray()->data[0], 42.0f);
}

// Control+period stops a running script from whichever window is in front,
// the image window the script showed among them.
TEST_F(ScriptImageWindowBuiltins, ControlPeriodInAWindowTheScriptShowedStopsIt) {
  CapturingMessageSink sink;
  // Should the key not stop it, the script still ends (in seconds).
  SetScriptStatementBudget(200'000'000);
  bool pressed = false;
  // The user, pressing the key in the window the script showed at the
  // run's first event pass that finds it up.
  QTimer presser;
  QObject::connect(&presser, &QTimer::timeout, [&] {
    for (TWindow* w : qWindowList)
      if (!mBefore.count(w) && qobject_cast<TImageWindow*>(w)) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Period, Qt::ControlModifier, ".");
        QApplication::sendEvent(w, &press);
        pressed = true;
      }
    if (pressed) presser.stop();
  });
  presser.start(0);
  const std::string text = "image shown(8, 8); ShowImage(shown); for (;;) {}";
  EXPECT_FALSE(ExecuteScript(text.c_str(), long(text.size())));
  SetScriptStatementBudget(0);
  EXPECT_TRUE(pressed);
  EXPECT_TRUE(sink.log().contains("\nAborting Script...")) << sink.log().toStdString();
  EXPECT_FALSE(gAbort.load());
}

}  // namespace scriptImageWindowBuiltinsTest

namespace scriptImageWindowBuiltinsTest {

// A window the script's values use, closed by the user in the middle of a
// loop: the first builtin that misses its image gives one box and the run
// ends there, instead of a box per builtin and pass.
TEST_F(ScriptImageWindowBuiltins, AWindowClosedDuringALoopGivesOneBoxAndEndsTheRun) {
  QTimer closer;  // the user, closing the window once it is up
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (TImageWindow* window = ImageWindowTitled("victim")) {
      window->setModified(false);
      window->close();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      closer.stop();
    }
  });
  closer.start(0);
  CapturingMessageSink sink;
  const std::vector<float> values =
      Run("image a(64, 64, icol); SetName(a, \"victim\"); ShowImage(a); number k; number passes = 0; number ended = 0;\n"
          "for (k = 0; k < 6; k++) {\n"
          "  if (k == 2) DoEvents();\n"
          "  image f = FFT(a); number w = GetWidth(a); passes++;\n"
          "}\n"
          "ended = 1;",
          {"ended"});
  EXPECT_EQ(ImageWindowTitled("victim"), nullptr);
  ASSERT_EQ(sink.messages().size(), 1) << sink.messages().join(" | ").toStdString();
  EXPECT_TRUE(sink.messages()[0].contains("does not exist")) << sink.messages()[0].toStdString();
  EXPECT_NE(values[0], 1.0f) << "the run went on to its end";
}

// Calls back on every activation change of a widget, before the widget sees it.
class ActivationWatcher : public QObject {
public:
  ActivationWatcher(QWidget* widget, std::function<void()> call) : mCall(std::move(call)) { widget->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::ActivationChange) mCall();
    return false;
  }

private:
  std::function<void()> mCall;
};

// The window ShowImage has just opened is the front image for the next
// statement, whatever the window system's answers still on their way say:
// the activation of an older window, arriving after the new one was shown,
// is the late answer to that older window's opening and changes nothing.
// The user's choice of a window once the answers are in counts at once, and
// one made while a raise is never answered counts once the wait for that
// answer is over.
TEST_F(ScriptImageWindowBuiltins, TheWindowShowImageOpenedIsTheFrontImage) {
  const std::string frontWidth = "image f = GetFrontImage(); number w = GetWidth(f);";
  Run("image a(64, 48, 1); SetName(a, \"first\"); ShowImage(a);", {});
  FlushEvents();
  TImageWindow* first = ImageWindowTitled("first");
  ASSERT_NE(first, nullptr);
  // Two more windows shown before the window system has answered either:
  // its answers come in the order of the showing, the second's first.
  Run("image b(65, 48, 1); SetName(b, \"second\"); ShowImage(b);"
      "image c(66, 48, 1); SetName(c, \"third\"); ShowImage(c);",
      {});
  TImageWindow* second = ImageWindowTitled("second");
  TImageWindow* third = ImageWindowTitled("third");
  ASSERT_NE(second, nullptr);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(Run(frontWidth, {"w"}), std::vector<float>{66.0f});
  // The front image window as the third's answer arrives, after the second's.
  QPointer<TImageWindow> frontBeforeThirdsAnswer;
  ActivationWatcher watcher(third, [&] {
    if (third->isActiveWindow() && !frontBeforeThirdsAnswer) frontBeforeThirdsAnswer = CurrentFrontImageWindow();
  });
  FlushEvents();
  EXPECT_EQ(frontBeforeThirdsAnswer, third);
  EXPECT_EQ(Run(frontWidth, {"w"}), std::vector<float>{66.0f});
  QApplication::setActiveWindow(first);  // the user's choice, at once
  EXPECT_EQ(Run(frontWidth, {"w"}), std::vector<float>{64.0f});
  EXPECT_EQ(gFrontWindow, first);
  FlushEvents();
  EXPECT_EQ(gFrontWindow, first);

  // A raise the window system leaves unanswered: the user's choice made
  // meanwhile stands once the wait is over.
  NoteWindowRaisedByProgram(second);
  QApplication::setActiveWindow(third);
  EXPECT_EQ(Run(frontWidth, {"w"}), std::vector<float>{64.0f});
  // The wait for the raise's answer ends by a timer a second on: the test
  // waits for that, not for a fixed time.
  QTest::qWaitFor([&] { return gFrontWindow == third; }, 10000);
  EXPECT_EQ(Run(frontWidth, {"w"}), std::vector<float>{66.0f});
  EXPECT_EQ(gFrontWindow, third);

  // Twenty windows shown in a row, with and without handling the events
  // between ShowImage and GetFrontImage: each is the front image at once.
  const std::vector<float> misses =
      Run("number k; number missed = 0; number late = 0;\n"
          "for (k = 0; k < 20; k++) {\n"
          "  image im(64 + k, 48, icol + 1000 * k); SetName(im, \"w\" + k); ShowImage(im);\n"
          "  image f = GetFrontImage(); if (GetWidth(f) != 64 + k) missed++;\n"
          "  image g(64 + k, 40, 1); SetName(g, \"e\" + k); ShowImage(g); DoEvents();\n"
          "  image h = GetFrontImage(); if (GetHeight(h) != 40 || GetWidth(h) != 64 + k) late++;\n"
          "}",
          {"missed", "late"});
  EXPECT_EQ(misses, (std::vector<float>{0.0f, 0.0f}));
}

} // namespace scriptImageWindowBuiltinsTest
