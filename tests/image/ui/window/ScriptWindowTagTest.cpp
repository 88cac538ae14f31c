// Scripts naming image windows by their tags (offscreen, real windows):
// reading and writing a window's pixels, showing an image through an
// A-name, and a window that closes while the script still refers to it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>

#include <cstring>
#include <string>

#include "core/numeric/TArray.h"
#include "gui/TWindow.h"
#include "image/TImage.h"
#include "image/ui/window/TImageWindow.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptRunObserver.h"
#include "core/progress/EngineHooks.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/SpaceBarHeldWhen.h"

namespace {

class ScriptWindowTagTest : public ::testing::Test {
protected:
  void SetUp() override { PrepareImageWindowTest(); }
  void TearDown() override {
    CloseAllImageWindows();
    gFrontWindow = nullptr;
  }

  // Runs the script; the number variable "result" when main ended.
  float Run(const std::string& text, CapturingMessageSink& sink) {
    (void)sink;
    float result = -1.0f;
    SetScriptRunObserver([&result](const std::vector<const TVariable*>& variables) {
      for (const TVariable* v : variables)
        if (std::strcmp(v->name, "result") == 0 && v->IsNumber()) result = v->GetNumber();
    });
    ExecuteScript(text.data(), long(text.size()));
    SetScriptRunObserver(nullptr);
    return result;
  }
};

TEST_F(ScriptWindowTagTest, ReadsAndWritesTheWindowsImage) {
  TImageWindow* window = DisplayInWindow(IndexImage(8, 8, "seen"));
  ASSERT_NE(window, nullptr);
  const std::string tag = window->GetWindowTag();
  CapturingMessageSink sink;
  const float read = Run("number result = " + tag + "[2, 1];\n" + tag + "[0, 0] = 42;\n", sink);
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join(" | ").toStdString();
  EXPECT_EQ(read, 10.0f);
  EXPECT_EQ(window->GetImage()->GetArray()->data[0], 42.0f);
}

TEST_F(ScriptWindowTagTest, AnANameShowsItsImageAsUntitled) {
  CapturingMessageSink sink;
  Run("image c(4, 4, 2);\nA3 = c;\n", sink);
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join(" | ").toStdString();
  FlushEvents();
  int shown = 0;
  for (TWindow* w : qWindowList) {
    auto* imageWindow = qobject_cast<TImageWindow*>(w);
    if (imageWindow && imageWindow->GetImage() && imageWindow->GetImage()->GetName() == "untitled") {
      ++shown;
      EXPECT_EQ(imageWindow->GetImage()->GetArray()->data[5], 2.0f);
    }
  }
  EXPECT_EQ(shown, 1);
}

TEST_F(ScriptWindowTagTest, AWindowClosedDuringTheRunIsNoLongerUsed) {
  TImageWindow* window = DisplayInWindow(IndexImage(8, 8, "closing"));
  ASSERT_NE(window, nullptr);
  const std::string tag = window->GetWindowTag();
  QPointer<TImageWindow> guard(window);
  bool closed = false;
  EngineHooks hooks;
  hooks.handleEvents = [&] {
    if (closed || !guard) return;
    closed = true;
    guard->setModified(false);
    guard->close();
    FlushEvents();
  };
  const EngineHooks previous = SetEngineHooks(hooks);
  CapturingMessageSink sink;
  {
    // The loop runs until the close (ten million steps at most).
    const SpaceBarHeldWhen space([&closed] { return closed; });
    Run(tag + "[0, 0] = 1;\nnumber i;\nfor (i = 0; i < 10000000 && !SpaceDown(); i++) { }\n" + tag + " += 1;\n", sink);
  }
  SetEngineHooks(previous);
  ASSERT_TRUE(closed);
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_TRUE(sink.messages()[0].startsWith("Error: The Image " + QString::fromStdString(tag).toLower() + " does not exist"))
      << sink.messages()[0].toStdString();
}

}  // namespace

namespace {

TImageWindow* WindowNamed(const char* name) {
  for (TWindow* w : qWindowList) {
    auto* imageWindow = qobject_cast<TImageWindow*>(w);
    if (imageWindow && imageWindow->GetImage() && imageWindow->GetImage()->GetName() == QLatin1String(name))
      return imageWindow;
  }
  return nullptr;
}

class ScriptImageBuiltinWindowTest : public ScriptWindowTagTest {};

// The image builtins on real image windows: showing, finding by name,
// masking in place, and closing through the window.
TEST_F(ScriptImageBuiltinWindowTest, ShowFindMaskAndCloseRealWindows) {
  CapturingMessageSink sink;
  const float found = Run(
      "image b = ExprSize(16, 16, icol + 1); showimage(b);\n"
      "image x; number result = getnamedimage(x, \"b\") + DoesImageExist(\"b\");\n"
      "ApplyCircularMask(x, 4); x[0, 1] = -3;\n",
      sink);
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join(" | ").toStdString();
  EXPECT_EQ(found, 2.0f);
  FlushEvents();
  TImageWindow* window = WindowNamed("b");
  ASSERT_NE(window, nullptr);
  // The mask and the pixel change are the window's own image.
  EXPECT_EQ(window->GetImage()->GetArray()->data[16], -3.0f);
  EXPECT_EQ(window->GetImage()->GetArray()->data[8 * 16 + 8], 9.0f);
  EXPECT_EQ(window->GetImage()->GetArray()->data[15], 1.0f);

  // Saved: the Close command then does not ask.
  window->GetImage()->mModified = false;
  const std::string tag = window->GetWindowTag();
  QPointer<TImageWindow> guard(window);
  Run("CloseImage(" + tag + ");\n", sink);
  FlushEvents();
  EXPECT_TRUE(guard.isNull() || !guard->isVisible());
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join(" | ").toStdString();
}

// A window DeleteImage closed is gone for the name and tag look-ups at once,
// though Qt deletes it only when the event loop next runs.
TEST_F(ScriptImageBuiltinWindowTest, DeleteImageEndsTheLookUpsAtOnce) {
  // Later tests place windows from the cascade position this one found.
  const QPoint cascade = gWindowPosition;
  CapturingMessageSink sink;
  const float found = Run(
      "image b = ExprSize(8, 8, icol); showimage(b); number before = DoesImageExist(\"b\");\n"
      "DeleteImage(b); number result = 10 * before + DoesImageExist(\"b\");\n",
      sink);
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join(" | ").toStdString();
  EXPECT_EQ(found, 10.0f);
  TImageWindow* window = DisplayInWindow(IndexImage(4, 4, "tagged"));
  ASSERT_NE(window, nullptr);
  const QByteArray tag = window->GetWindowTag();
  window->setModified(false);
  window->GetImage()->mModified = false;
  ASSERT_TRUE(window->close());
  EXPECT_EQ(FindImageWithWindowTag(tag.constData()), nullptr);
  EXPECT_EQ(FindImageWithWindowName("tagged"), nullptr);
  gWindowPosition = cascade;
}

}  // namespace
