#include <gtest/gtest.h>

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QWindow>

#include <memory>

#include "gui/QuorinGlobals.h"
#include "gui/TLogWindow.h"
#include "app/TQuorinApplication.h"
#include "gui/TWindow.h"
#include "core/messaging/FourCharCode.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

class WindowTest : public ::testing::Test {
protected:
  void SetUp() override { gWindowPosition = QPoint(160, 140); }
  void TearDown() override { gOptionKeyDown = false; }

  // The entries that document windows added to the Windows menu.
  static QList<QAction*> WindowEntries() {
    QList<QAction*> entries;
    for (QAction* action : TestApplication()->menuWindows->actions()) {
      if (action->objectName().startsWith("action") && action->isCheckable()) entries << action;
    }
    return entries;
  }
};

class RefusingWindow : public TWindow {
public:
  bool AttemptClose() override { return false; }
};

} // namespace

TEST_F(WindowTest, ThreeWindowsGetTagsAndCascade) {
  auto a = std::make_unique<TWindow>();
  auto b = std::make_unique<TWindow>();
  auto c = std::make_unique<TWindow>();
  EXPECT_EQ(a->geometry(), QRect(160, 140, 750, 620));
  EXPECT_EQ(b->geometry(), QRect(190, 170, 750, 620));
  EXPECT_EQ(c->geometry(), QRect(220, 200, 750, 620));
  EXPECT_EQ(gWindowPosition, QPoint(250, 230));
  EXPECT_STREQ(a->GetWindowTag(), "W-1");

  for (TWindow* w : {a.get(), b.get(), c.get()}) w->AssignWindowTag(-1);
  EXPECT_STREQ(a->GetWindowTag(), "W0");
  EXPECT_STREQ(b->GetWindowTag(), "W1");
  EXPECT_STREQ(c->GetWindowTag(), "W2");
  EXPECT_EQ(TWindow::FindWindowWithTag(1), b.get());

  // The first number comes free again when its window goes.
  a.reset();
  TWindow d;
  d.AssignWindowTag(-1);
  EXPECT_STREQ(d.GetWindowTag(), "W0");

  // SetWindowTag frees the old number, takes the new one and titles the window.
  c->SetWindowTag(7);
  EXPECT_STREQ(c->GetWindowTag(), "W7");
  EXPECT_EQ(c->windowTitle(), "W7 : untitled");
  TWindow e;
  e.AssignWindowTag(-1);
  EXPECT_STREQ(e.GetWindowTag(), "W2");
}

TEST_F(WindowTest, CascadeWrapsAtTheRightAndBottom) {
  gWindowPosition = QPoint(940, 200);
  TWindow a;
  EXPECT_EQ(a.GetWindowPosition(), QPoint(940, 200));
  EXPECT_EQ(gWindowPosition, QPoint(180, 230));
  gWindowPosition = QPoint(300, 680);
  TWindow b;
  EXPECT_EQ(gWindowPosition, QPoint(330, 90));
}

TEST_F(WindowTest, TagAboveTheTableIsClampedWithAMessage) {
  CapturingMessageSink sink;
  TWindow w;
  w.AssignWindowTag(600);
  EXPECT_STREQ(w.GetWindowTag(), "W499");
  EXPECT_EQ(sink.messages(), QStringList({"Please use a window tag in the range 0-499"}));
  w.SetWindowTag(800);
  EXPECT_STREQ(w.GetWindowTag(), "W499");
}

TEST_F(WindowTest, WindowListAndFrontWindowFollowLifetime) {
  const qsizetype before = qWindowList.size();
  auto a = std::make_unique<TWindow>();
  EXPECT_EQ(gFrontWindow, a.get());
  auto b = std::make_unique<TWindow>();
  EXPECT_EQ(gFrontWindow, b.get());
  EXPECT_EQ(qWindowList.mid(before), QList<TWindow*>({a.get(), b.get()}));
  a->activateWindow();
  EXPECT_EQ(gFrontWindow, a.get());
  a.reset();
  EXPECT_EQ(gFrontWindow, nullptr);
  EXPECT_EQ(qWindowList.mid(before), QList<TWindow*>({b.get()}));
}

TEST_F(WindowTest, WindowsMenuHasOneCheckedEntryPerWindow) {
  const qsizetype before = WindowEntries().size();
  auto a = std::make_unique<TWindow>();
  a->SetWindowTitle("Same");
  auto b = std::make_unique<TWindow>();
  b->SetWindowTitle(QString("Same"));
  QList<QAction*> entries = WindowEntries().mid(before);
  ASSERT_EQ(entries.size(), 2);
  EXPECT_EQ(entries[0], a->GetWindowsMenuAction());
  EXPECT_EQ(entries[0]->objectName(),
            QString::asprintf("action%d", int(quint32(reinterpret_cast<quintptr>(a.get())))));
  EXPECT_EQ(entries[0]->text(), "Same");
  EXPECT_EQ(entries[1]->text(), "Same");
  EXPECT_FALSE(entries[0]->isChecked());
  EXPECT_TRUE(entries[1]->isChecked());

  // Choosing an entry brings its own window forward and checks it alone.
  entries[0]->trigger();
  EXPECT_EQ(gFrontWindow, a.get());
  SetWindowsMenu(a.get());
  EXPECT_TRUE(entries[0]->isChecked());
  EXPECT_FALSE(entries[1]->isChecked());

  // Retitling changes only the window's own entry.
  a->SetWindowTitle("W3 : lattice image");
  EXPECT_EQ(entries[0]->text(), "W3 : lattice image");
  EXPECT_EQ(entries[1]->text(), "Same");

  // A window never added unchecks every entry; the log window item stays as it is.
  SetWindowsMenu(nullptr);
  for (QAction* entry : WindowEntries()) EXPECT_FALSE(entry->isChecked());
  EXPECT_FALSE(TestApplication()->actionViewLogWindow->isChecked());

  // Destruction removes the entry from the menu.
  QAction* entryOfB = b->GetWindowsMenuAction();
  b.reset();
  EXPECT_FALSE(TestApplication()->menuWindows->actions().contains(entryOfB));
}

// A modified window shows "*" after its title in its title bar and in its
// Windows menu entry alike, whether its title holds Qt's placeholder (a
// script's) or not (an image's); the title itself stays as it was set.
TEST_F(WindowTest, TheModifiedMarkIsTheSameInTheTitleBarAndTheWindowsMenu) {
  const struct {
    const char* title;
    const char* shown;
  } cases[] = {{"A0 : series", "A0 : series"}, {"Untitled Script[*]", "Untitled Script"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    auto window = std::make_unique<TWindow>();
    window->SetWindowTitle(QString::fromUtf8(c.title));
    window->show();
    ASSERT_NE(window->windowHandle(), nullptr);
    QAction* entry = window->GetWindowsMenuAction();
    ASSERT_NE(entry, nullptr);
    for (const bool modified : {true, false, true}) {
      window->setModified(modified);
      const QString shown = QString::fromUtf8(c.shown) + (modified ? "*" : "");
      EXPECT_EQ(window->windowHandle()->title(), shown) << modified;
      EXPECT_EQ(entry->text(), shown) << modified;
      EXPECT_EQ(window->windowTitle(), QString::fromUtf8(c.title));
    }
    // A new title keeps the mark.
    window->SetWindowTitle(QStringLiteral("A1 : series"));
    EXPECT_EQ(window->windowHandle()->title(), "A1 : series*");
    EXPECT_EQ(entry->text(), "A1 : series*");
  }
}

TEST_F(WindowTest, CloseRules) {
  // A refusing window stays open, unless Option is held with the program's
  // own close; a close from the window system with Alt held (Alt+F4) is
  // asked as any other.
  auto* refusing = new RefusingWindow;
  QPointer<TWindow> guard(refusing);
  EXPECT_FALSE(refusing->close());
  refusing->show();
  gOptionKeyDown = true;
  QCloseEvent fromTheWindowSystem;
  QCoreApplication::sendEvent(refusing->windowHandle(), &fromTheWindowSystem);
  EXPECT_FALSE(fromTheWindowSystem.isAccepted());
  EXPECT_TRUE(refusing->isVisible());
  gOptionKeyDown = true;
  EXPECT_TRUE(refusing->close());
  gOptionKeyDown = false;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(guard.isNull()); // closing deletes the window
}

TEST_F(WindowTest, WriteInfoEndsTheLineWhenTheTextHasNone) {
  CapturingMessageSink sink;
  TWindow w;
  w.WriteInfo("abc");
  w.WriteInfo("x\ny");
  w.WriteInfo(nullptr);
  EXPECT_EQ(sink.log(), "abc\nx\ny\n");
}

TEST_F(WindowTest, SetWindowPositionMovesOnlyTheTopLeftCorner) {
  TWindow w;
  const QRect before = w.geometry();
  w.SetWindowPosition(before.topLeft() + QPoint(10, 0));
  EXPECT_EQ(w.geometry().right(), before.right());
  EXPECT_EQ(w.geometry().width(), before.width() - 10);
}

TEST_F(WindowTest, BaseAnswersTheEditAndFileCodes) {
  TWindow w;
  EXPECT_TRUE(w.handleCommand(int(FourCharCode("save"))));
  EXPECT_TRUE(w.handleCommand(int(FourCharCode("cut "))));
  EXPECT_FALSE(w.handleCommand(int(FourCharCode("fft "))));
}

TEST_F(WindowTest, ShiftCloseClosesEveryWindowOfTheSameKind) {
  QPointer<TWindow> a = new TWindow;
  QPointer<TWindow> b = new TWindow;
  QPointer<TWindow> other = new TWindow;
  other->SetWindowType(FourCharCode("iTbl"));
  QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
  QCoreApplication::sendEvent(a.data(), &shift);
  EXPECT_TRUE(a->close());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(a.isNull());
  EXPECT_TRUE(b.isNull());
  EXPECT_FALSE(other.isNull());
  delete other;
  gShiftKeyDown = false;
}

TEST_F(WindowTest, FullScreenHidesTheFloatingPanelsAndNormalShowsThem) {
  QWidget tool, info;
  tool.show();
  info.show();
  gToolWindow = &tool;
  gInfoWindow = &info;
  gImageControlWindow = nullptr; // an absent panel is skipped
  TWindow w;
  w.show();
  w.setWindowState(Qt::WindowFullScreen);
  QCoreApplication::processEvents();
  EXPECT_TRUE(w.IsFullScreen());
  EXPECT_FALSE(tool.isVisible());
  EXPECT_FALSE(info.isVisible());
  w.setWindowState(Qt::WindowNoState);
  QCoreApplication::processEvents();
  EXPECT_FALSE(w.IsFullScreen());
  EXPECT_FALSE(w.IsMaximised());
  EXPECT_TRUE(tool.isVisible());
  EXPECT_TRUE(info.isVisible());
  w.setWindowState(Qt::WindowMaximized);
  QCoreApplication::processEvents();
  EXPECT_TRUE(w.IsMaximised());
  w.setWindowState(Qt::WindowNoState);
  QCoreApplication::processEvents();
  EXPECT_TRUE(w.IsMaximised()); // going back from maximised keeps the flag
  gToolWindow = nullptr;
  gInfoWindow = nullptr;
}

TEST_F(WindowTest, MenuHandlersRunWhenTheSharedMenuOpens) {
  struct Listening : TWindow {
    int windowsMenuShown = 0;
    void on_actionWindowsMenuAboutToShow() override { ++windowsMenuShown; }
  } w;
  w.SetupMenuCallBacks();
  Q_EMIT TestApplication()->menuWindows->aboutToShow();
  EXPECT_EQ(w.windowsMenuShown, 1);
}
