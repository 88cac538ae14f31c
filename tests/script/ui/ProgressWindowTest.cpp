// The global progress window: open, advance, close; advancing or closing
// with none open does nothing; a window opened over another unwinds to it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressBar>

#include "core/progress/EngineHooks.h"
#include "gui/ProgressWindow.h"

namespace {

QList<TProgressWindow*> OpenProgressWindows() {
  QList<TProgressWindow*> found;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* p = dynamic_cast<TProgressWindow*>(w); p && p->isVisible()) found << p;
  return found;
}

class ProgressWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "test_script_dialogs";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
};

} // namespace

TEST_F(ProgressWindowTest, GlobalWindowOpensAdvancesAndClosesOnce) {
  SetProgress(50);
  CloseProgressWindow();
  EXPECT_TRUE(OpenProgressWindows().isEmpty());

  OpenProgressWindow("Reading MRC file");
  auto open = OpenProgressWindows();
  ASSERT_EQ(open.size(), 1);
  TProgressWindow* window = open.front();
  EXPECT_EQ(window->windowTitle(), "Reading MRC file");
  EXPECT_EQ(window->progressBar()->value(), 0);
  EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(window->windowFlags() & Qt::WindowCloseButtonHint);

  SetProgress(33);
  EXPECT_EQ(window->progressBar()->value(), 33);
  EXPECT_EQ(window->windowTitle(), "Reading MRC file");
  SetProgress(66, "Almost");
  EXPECT_EQ(window->progressBar()->value(), 66);
  EXPECT_EQ(window->windowTitle(), "Almost");

  CloseProgressWindow();
  CloseProgressWindow();
  EXPECT_TRUE(OpenProgressWindows().isEmpty());
}

// A command started from an event pass of another's progress window opens
// its own window over it; its close gives the global back to the outer
// window, which its own command then advances and closes: none is left.
TEST_F(ProgressWindowTest, ANestedWindowUnwindsToTheOuterOne) {
  OpenProgressWindow("outer");
  TProgressWindow* outer = OpenProgressWindows().front();
  int passes = 0;
  EngineHooks hooks;
  hooks.handleEvents = [&passes] {
    if (passes++ > 0) return;
    OpenProgressWindow("inner");
    EXPECT_EQ(OpenProgressWindows().size(), 2);
    SetProgress(40);
    CloseProgressWindow();
  };
  const EngineHooks previous = SetEngineHooks(hooks);
  SetProgress(10);
  SetEngineHooks(previous);
  ASSERT_GT(passes, 0) << "the outer window handed out no events";
  ASSERT_EQ(OpenProgressWindows().size(), 1);
  EXPECT_EQ(OpenProgressWindows().front(), outer);
  SetProgress(70);
  EXPECT_EQ(outer->progressBar()->value(), 70);
  CloseProgressWindow();
  EXPECT_TRUE(OpenProgressWindows().isEmpty());

  // A window deleted out of turn by its maker leaves nothing dangling.
  OpenProgressWindow("first");
  TProgressWindow* first = OpenProgressWindows().front();
  OpenProgressWindow("second");
  delete first;
  CloseProgressWindow();
  EXPECT_TRUE(OpenProgressWindows().isEmpty());
  SetProgress(20);
  CloseProgressWindow();
}
