// The global progress window: open, advance, close; advancing or closing
// with none open does nothing; a second open leaves the first window alone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressBar>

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

TEST_F(ProgressWindowTest, SecondOpenLeavesTheFirstWindowOpenButUnreachable) {
  OpenProgressWindow("first");
  TProgressWindow* first = OpenProgressWindows().front();
  OpenProgressWindow("second");
  ASSERT_EQ(OpenProgressWindows().size(), 2);
  SetProgress(40);
  EXPECT_EQ(first->progressBar()->value(), 0);
  CloseProgressWindow();
  ASSERT_EQ(OpenProgressWindows().size(), 1);
  EXPECT_EQ(OpenProgressWindows().front(), first);
  // Deleting a window that is not the global one leaves the global none.
  delete first;
  CloseProgressWindow();
  EXPECT_TRUE(OpenProgressWindows().isEmpty());
}
