// The command codes at run time: the table registered with the signal mapper,
// and the dispatch chain of one code (application listeners, front window,
// structure display window, the application's own commands).

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QSet>
#include <QSignalMapper>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QTimer>
#include <QWidget>

#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "app/CommandCodes.h"
#include "app/CommandDispatch.h"
#include "gui/QuorinGlobals.h"
#include "gui/TLogWindow.h"
#include "app/TQuorinApplication.h"
#include "gui/TWindow.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/progress/TProgressIndicator.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/RecordingProgressIndicator.h"

namespace {

// A listener of the application that records the commands it is given.
class RecordingListener : public TListener {
public:
  void DoCommand(unsigned long long id, bool* handled) override {
    received << id;
    if (handled) *handled = true;
  }
  QList<unsigned long long> received;
};

// A window that takes the codes it is told to and records every code offered.
class RecordingWindow : public TWindow {
public:
  RecordingWindow(QList<QString>* trace, const char* label, QSet<unsigned int> takes)
      : mTrace(trace), mLabel(label), mTakes(std::move(takes)) {}
  bool handleCommand(int code) override {
    mTrace->append(QString(mLabel) + ":" + FourCharCodeToString(static_cast<unsigned int>(code)));
    return mTakes.contains(static_cast<unsigned int>(code));
  }
  bool GetCommandStatus(unsigned long long id, bool* enabled, bool*) override {
    if (!mTakes.contains(static_cast<unsigned int>(id))) return false;
    if (enabled) *enabled = true;
    return true;
  }

private:
  QList<QString>* mTrace;
  const char* mLabel;
  QSet<unsigned int> mTakes;
};

class CommandDispatchTest : public ::testing::Test {
protected:
  void TearDown() override {
    gDisplayWindow = nullptr;
    if (gLogWindow) gLogWindow->hide();
  }
  TQuorinApplication* app = TestApplication();
};

std::string Row(const CommandCodeEntry& entry) { return std::string(entry.code) + " " + (entry.object ? entry.object : "-"); }

} // namespace

TEST_F(CommandDispatchTest, TableHoldsEveryRegistration) {
  const CommandCodeEntry* table = CommandCodeTable();
  ASSERT_EQ(CommandCodeCount(), 234u); // 6 menus, 224 actions, 4 codes without an item
  int menus = 0;
  int actions = 0;
  QStringList withoutItem;
  QSet<unsigned int> codes;
  for (std::size_t i = 0; i < CommandCodeCount(); ++i) {
    const CommandCodeEntry& entry = table[i];
    ASSERT_EQ(std::strlen(entry.code), 4u) << Row(entry);
    for (int c = 0; c < 4; ++c) EXPECT_TRUE(entry.code[c] >= 0x20 && entry.code[c] < 0x7F) << Row(entry);
    // The value is the four characters, first in the most significant byte.
    const unsigned int expected = (unsigned(entry.code[0]) << 24) | (unsigned(entry.code[1]) << 16) |
                                  (unsigned(entry.code[2]) << 8) | unsigned(entry.code[3]);
    EXPECT_EQ(CommandCodeValue(entry), expected) << Row(entry);
    EXPECT_LT(CommandCodeValue(entry), 0x80000000u) << Row(entry);
    codes.insert(CommandCodeValue(entry));
    if (!entry.object)
      withoutItem << entry.code;
    else if (QString(entry.menu) == "menu bar")
      ++menus;
    else
      ++actions;
  }
  EXPECT_EQ(menus, 6);
  EXPECT_EQ(actions, 224);
  EXPECT_EQ(withoutItem, QStringList({"ApPk", "BprT", "RcnP", "memx"}));
  EXPECT_EQ(codes.size(), 233); // "Info" belongs to two actions
  EXPECT_EQ(FourCharCode("MFil"), 0x4D46696Cu);
  EXPECT_EQ(FourCharCode("Ob++"), 0x4F622B2Bu);
}

TEST_F(CommandDispatchTest, EveryItemOfTheTableSendsItsCode) {
  // Every object of the table exists and is registered with the mapper.
  EXPECT_EQ(app->MappedObjects().size(), 230);

  RecordingListener listener;
  const CommandCodeEntry* table = CommandCodeTable();
  for (std::size_t i = 0; i < CommandCodeCount(); ++i) app->AddListener(&listener, CommandCodeValue(table[i]));

  for (std::size_t i = 0; i < CommandCodeCount(); ++i) {
    const CommandCodeEntry& entry = table[i];
    const unsigned int code = CommandCodeValue(entry);
    QObject* registered = app->currentAction(int(code));
    if (!entry.object) {
      EXPECT_EQ(registered, nullptr) << Row(entry);
      continue;
    }
    ASSERT_NE(registered, nullptr) << Row(entry);
    auto* action = qobject_cast<QAction*>(registered);
    if (!action) { // a top-level menu: registered, never sent
      EXPECT_EQ(registered->objectName(), entry.object) << Row(entry);
      continue;
    }
    if (*entry.object) {
      action = app->FindAction(entry.object);
      ASSERT_NE(action, nullptr) << Row(entry);
    }
    if (action == app->quitAction || action->objectName() == "actionNew_Image") continue; // below
    listener.received.clear();
    const bool wasEnabled = action->isEnabled();
    action->setEnabled(true);
    action->trigger();
    action->setEnabled(wasEnabled);
    ASSERT_EQ(listener.received.size(), 1) << Row(entry); // exactly once per choice
    EXPECT_EQ(listener.received[0], code) << Row(entry);
  }
  app->RemoveListener(&listener);

  // Object Info and Image Info share "Info": both reach it.
  QAction* objectInfo = app->FindAction("actionObject_Info");
  QAction* imageInfo = app->FindAction("actionImageInfo");
  QObject* info = app->currentAction(int(FourCharCode("Info")));
  EXPECT_TRUE(info == objectInfo || info == imageInfo);
  EXPECT_EQ(app->currentAction(int(FourCharCode("MFil"))), app->FindMenu("menuFILE"));
  EXPECT_EQ(app->currentAction(int(FourCharCode("zzzz"))), nullptr);

  // Quit is registered but reaches only the quit sequence, never the mapper.
  auto* mapper = app->findChild<QSignalMapper*>();
  ASSERT_NE(mapper, nullptr);
  EXPECT_EQ(app->currentAction(int(FourCharCode("quit"))), app->quitAction);
  EXPECT_FALSE(QObject::disconnect(app->quitAction, &QAction::triggered, mapper, qOverload<>(&QSignalMapper::map)));
  // New Image runs its dialog straight from its item.
  QAction* newImage = app->FindAction("actionNew_Image");
  EXPECT_FALSE(QObject::disconnect(newImage, &QAction::triggered, mapper, qOverload<>(&QSignalMapper::map)));
  bool dialogShown = false;
  WhenDialogShows([&](QDialog* dialog) {
    dialogShown = dialog->objectName() == "TCreateNewImageDialog";
    dialog->reject();
  });
  newImage->trigger();
  EXPECT_TRUE(dialogShown);
}

TEST_F(CommandDispatchTest, ChainOrderListenerFrontDisplayApplication) {
  QList<QString> trace;
  auto display = std::make_unique<RecordingWindow>(&trace, "display", QSet<unsigned int>{FourCharCode("eCry")});
  auto front = std::make_unique<RecordingWindow>(&trace, "front", QSet<unsigned int>{FourCharCode("fft ")});
  gDisplayWindow = display.get();
  gFrontWindow = front.get();
  RecordingListener listener;
  app->AddListener(&listener, FourCharCode("calc"));

  // A code a listener registered stops there: no window is asked.
  EXPECT_TRUE(HandleQuorinCommand(FourCharCode("calc")));
  EXPECT_EQ(listener.received, QList<unsigned long long>({FourCharCode("calc")}));
  EXPECT_TRUE(trace.isEmpty());

  // The front window takes its own codes.
  EXPECT_TRUE(HandleQuorinCommand(FourCharCode("fft ")));
  EXPECT_EQ(trace, QList<QString>({"front:fft "}));

  // What the front window declines goes to the structure display window.
  trace.clear();
  EXPECT_TRUE(HandleQuorinCommand(FourCharCode("eCry")));
  EXPECT_EQ(trace, QList<QString>({"front:eCry", "display:eCry"}));

  // Declined by both: the application's own table (the log window).
  trace.clear();
  if (gLogWindow) gLogWindow->hide();
  EXPECT_TRUE(HandleQuorinCommand(FourCharCode("LogW")));
  EXPECT_EQ(trace, QList<QString>({"front:LogW", "display:LogW"}));
  ASSERT_NE(gLogWindow, nullptr);
  EXPECT_TRUE(gLogWindow->isVisible());

  // A code nobody answers is offered to each receiver once and reported
  // as not taken.
  gFrontWindow = front.get(); // showing the log window brought it to the front
  trace.clear();
  EXPECT_FALSE(HandleQuorinCommand(FourCharCode("zzzz")));
  EXPECT_EQ(trace, QList<QString>({"front:zzzz", "display:zzzz"}));

  // The state follows the same chain.
  bool enabled = false;
  bool marked = false;
  EXPECT_TRUE(app->GetCommandStatus(FourCharCode("calc"), &enabled, &marked));
  EXPECT_TRUE(enabled);
  EXPECT_TRUE(app->GetCommandStatus(FourCharCode("eCry"), &enabled, &marked));
  EXPECT_TRUE(app->GetCommandStatus(FourCharCode("LogW"), &enabled, &marked));
  EXPECT_FALSE(app->GetCommandStatus(FourCharCode("zzzz"), &enabled, &marked));
  app->RemoveListener(&listener);
  EXPECT_FALSE(app->GetCommandStatus(FourCharCode("calc"), &enabled, &marked));
  gFrontWindow = nullptr;
}

// A window whose command opens the progress display of a run and fails.
class FailingWindow : public TWindow {
public:
  explicit FailingWindow(std::function<void()> fail) : mFail(std::move(fail)) {}
  bool handleCommand(int) override {
    OpenProgressDialog("Run", "Calculating");
    mFail();
    return true;
  }

private:
  std::function<void()> mFail;
};

// A command that runs out of memory (said with its item), or fails with
// another exception, is reported and taken, and the progress display its
// run left open is gone.
TEST_F(CommandDispatchTest, CommandThatFailsWithAnExceptionIsReportedAndTaken) {
  RecordingProgressHooks progress;
  struct Case {
    std::function<void()> fail;
    const char* message;
  };
  const Case cases[] = {
      {[] { throw std::bad_alloc(); }, "Out of Memory while running FFT"},
      {[] { throw std::runtime_error("The run failed"); }, "The run failed"},
      {[] { throw "Error reading the MRC file"; }, "Error reading the MRC file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    auto front = std::make_unique<FailingWindow>(c.fail);
    gFrontWindow = front.get();
    CapturingMessageSink sink;
    EXPECT_TRUE(HandleQuorinCommand(FourCharCode("fft ")));
    EXPECT_EQ(sink.messages(), QStringList({c.message}));
    EXPECT_EQ(progress.opened, 1 + int(&c - cases));
    EXPECT_EQ(gProgressDialog, nullptr);
    gFrontWindow = nullptr;
  }
}

TEST_F(CommandDispatchTest, DisplayWindowInFrontIsAskedOnce) {
  QList<QString> trace;
  auto display = std::make_unique<RecordingWindow>(&trace, "display", QSet<unsigned int>{});
  gDisplayWindow = display.get();
  gFrontWindow = display.get();
  EXPECT_FALSE(HandleQuorinCommand(FourCharCode("rast")));
  EXPECT_EQ(trace, QList<QString>({"display:rast"}));

  // No front window: the display window alone is offered the code.
  trace.clear();
  gFrontWindow = nullptr;
  EXPECT_FALSE(HandleQuorinCommand(FourCharCode("rast")));
  EXPECT_EQ(trace, QList<QString>({"display:rast"}));
}

TEST_F(CommandDispatchTest, CodesOfDirectSlotsDoNothingByCode) {
  // New Image and Quit live only in slots of their items: by code they reach
  // no receiver, and the program goes on.
  gFrontWindow = nullptr;
  EXPECT_FALSE(HandleQuorinCommand(FourCharCode("newI")));
  EXPECT_FALSE(HandleQuorinCommand(FourCharCode("quit")));
  EXPECT_FALSE(app->isQuitting());
}

TEST_F(CommandDispatchTest, PlainWindowReordersItsObjects) {
  auto window = std::make_unique<TWindow>();
  gFrontWindow = window.get();
  auto* back = new TObject();
  auto* front = new TObject();
  window->AddObject(back);
  window->AddObject(front); // the current object, in front
  TDisplayObjectList* list = window->GetDisplayList();
  bool enabled = true;
  bool marked = false;
  ASSERT_TRUE(window->GetCommandStatus(FourCharCode("Ob++"), &enabled, &marked));
  EXPECT_FALSE(enabled); // already in front
  ASSERT_TRUE(window->GetCommandStatus(FourCharCode("Ob--"), &enabled, &marked));
  EXPECT_TRUE(enabled);
  EXPECT_TRUE(HandleQuorinCommand(FourCharCode("Ob--")));
  EXPECT_EQ(list->GetFirstObject(), front);
  EXPECT_EQ(list->GetLastObject(), back);

  EXPECT_TRUE(HandleQuorinCommand(FourCharCode("sall")));
  EXPECT_TRUE(front->IsSelected());
  EXPECT_TRUE(back->IsSelected());
  gFrontWindow = nullptr;
}

TEST_F(CommandDispatchTest, PrintCentresTheWindowAtTheLargestScale) {
  // 750 by 620 pixels on a page of 4800 by 6600 device pixels: scale 6.4.
  const QRectF page(0, 0, 4800, 6600);
  const QTransform t = WindowPrintTransform(page, page, 750, 620);
  EXPECT_DOUBLE_EQ(t.m11(), 6.4);
  EXPECT_DOUBLE_EQ(t.m22(), 6.4);
  EXPECT_EQ(t.map(QPointF(375, 310)), QPointF(2400, 3300)); // centre on centre
  EXPECT_EQ(t.map(QPointF(0, 0)), QPointF(0, 3300 - 310 * 6.4));
  // A wide window is limited by the page width, a tall one by its height.
  EXPECT_DOUBLE_EQ(WindowPrintTransform(page, page, 9600, 100).m11(), 0.5);
  EXPECT_DOUBLE_EQ(WindowPrintTransform(page, page, 100, 13200).m11(), 0.5);
  // The page may sit inside the paper: the centre follows the paper's origin.
  const QRectF paper(-100, -50, 5000, 6700);
  EXPECT_EQ(WindowPrintTransform(page, paper, 750, 620).map(QPointF(375, 310)), QPointF(2300, 3250));
}

namespace {

// A widget whose handling of an event runs out of memory, after opening a
// progress display when told to.
class FailingWidget : public QWidget {
public:
  explicit FailingWidget(bool openDisplay) : mOpenDisplay(openDisplay) { setWindowTitle("Si.cif"); }

protected:
  bool event(QEvent* event) override {
    if (event->type() != QEvent::User && event->type() != QEvent::Paint) return QWidget::event(event);
    if (mOpenDisplay) OpenProgressDialog("Finding Bonds", "Pairs");
    throw std::bad_alloc();
  }

private:
  bool mOpenDisplay;
};

}  // namespace

// An allocation that fails while an event is handled (a paint, an item of a
// context menu, a timer's call) leaves through the event delivery: it is
// reported with the step, the display the handler opened goes, one a run
// had open before stays, and the program goes on.
TEST_F(CommandDispatchTest, FailedAllocationInAnEventHandlerIsReportedAndTheProgramGoesOn) {
  RecordingProgressHooks progress;
  {
    SCOPED_TRACE("an event to a window");
    FailingWidget widget(true);
    CapturingMessageSink sink;
    QEvent event(QEvent::User);
    EXPECT_NO_THROW(QCoreApplication::sendEvent(&widget, &event));
    EXPECT_EQ(sink.messages(), QStringList({"Out of Memory while working in Si.cif"}));
    EXPECT_EQ(gProgressDialog, nullptr);
  }
  {
    SCOPED_TRACE("painting, while a run's display is up");
    OpenProgressDialog("Simulation", "Slices");
    TProgressIndicator* const run = gProgressDialog;
    FailingWidget widget(false);
    CapturingMessageSink sink;
    QPaintEvent event(QRect(0, 0, 10, 10));
    EXPECT_NO_THROW(QCoreApplication::sendEvent(&widget, &event));
    EXPECT_EQ(sink.messages(), QStringList({"Out of Memory while drawing Si.cif"}));
    EXPECT_EQ(gProgressDialog, run);
    CloseProgressDialog();
  }
  {
    SCOPED_TRACE("an item chosen in a context menu");
    QMenu menu;
    QAction* bonds = menu.addAction("Show Bonds");
    // The menu has closed (no item active) by the time the command fails.
    QObject::connect(bonds, &QAction::triggered, [&menu] {
      menu.setActiveAction(nullptr);
      throw std::bad_alloc();
    });
    menu.setActiveAction(bonds);
    CapturingMessageSink sink;
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    EXPECT_NO_THROW(QCoreApplication::sendEvent(&menu, &enter));
    EXPECT_EQ(sink.messages(), QStringList({"Out of Memory while running Show Bonds"}));
  }
  {
    SCOPED_TRACE("a call from the event loop");
    CapturingMessageSink sink;
    bool later = false;
    QTimer::singleShot(0, [] { throw std::bad_alloc(); });
    QTimer::singleShot(0, [&later] { later = true; });
    for (int i = 0; i < 20 && !later; ++i) EXPECT_NO_THROW(QCoreApplication::processEvents());
    EXPECT_TRUE(later);
    EXPECT_EQ(sink.messages(), QStringList({"Out of Memory"}));
  }
}
