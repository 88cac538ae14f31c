// Work that hands the interface its events from the middle of its run: at
// its first event pass the user closes the window it works on, closes
// another window and quits (the structure runs' own table is
// RunWhileEventsAreHandled, tests/simulation/ui/display). Each road completes or stops; the closes and
// the quit follow once the work has returned to the event loop, and nothing
// the work uses is freed under it (run under AddressSanitizer).

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "analysis/TIERecord.h"
#include "app/TQuorinApplication.h"
#include "app/ViewAsCommands.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/RunningCalculations.h"
#include "gui/QuorinGlobals.h"
#include "gui/TLogWindow.h"
#include "gui/TWindow.h"
#include "gui/TWindowApplication.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"
#include "script/interpreter/InterpreterState.h"
#include "script/ui/editor/TScriptWindow.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/ShownStack.h"

namespace {

void runScript(const char* text) { ExecuteScript(text, long(std::strlen(text))); }

TImageWindow* showImage() {
  std::vector<float> values(32 * 32, 1.0f);
  auto* image = new TImage(32, 32, values.data(), 90.0f, FloatData);
  image->SetName(QStringLiteral("other"));
  image->Display();
  return dynamic_cast<TImageWindow*>(image->GetWindow());
}

// At the first event pass of the work (or, at rest, of a script between its
// statements): the user's closes and Quit, then the pass itself.
class UserActsAtTheFirstPass {
public:
  UserActsAtTheFirstPass(QPointer<TWindow> worked, QPointer<TWindow> other, bool atRest) {
    EngineHooks hooks = SetEngineHooks(EngineHooks{});
    mPrevious = hooks;
    hooks.handleEvents = [this, worked, other, atRest] {
      if (!mActed && WorkUnderWay() != atRest) {
        mActed = true;
        if (worked) mWorkedClosedAtOnce = worked->close();
        if (other) mOtherClosedAtOnce = other->close();
        TestApplication()->quitApplication();
        mQuitAtOnce = gIsExiting;
      }
      HandleInterfaceEvents();
    };
    SetEngineHooks(hooks);
  }
  ~UserActsAtTheFirstPass() { SetEngineHooks(mPrevious); }
  bool mActed = false;
  bool mWorkedClosedAtOnce = false, mOtherClosedAtOnce = false, mQuitAtOnce = false;

private:
  EngineHooks mPrevious;
};

struct Road {
  const char* name;
  // Makes the window the work uses.
  std::function<TWindow*()> show;
  std::function<void(TWindow&)> run;
  // Whether the closes handed out go through at once (a script between its
  // statements is at rest).
  bool atRest = false;
};

class WorkEvents : public ::testing::Test {
protected:
  void SetUp() override {
    static const bool installed = [] {
      InstallImageWindows();
      return true;
    }();
    (void)installed;
    OpenLogWindow();
    ImageWindowDialogs dialogs;
    dialogs.askToSave = [](QWidget*, const QString&) { return int(QMessageBox::Discard); };
    dialogs.editAlignment = [](TIERecord& record, QWidget*) {
      record.alignmentMethod = 1;
      return true;
    };
    SetImageWindowDialogs(dialogs);
  }
  void TearDown() override {
    SetImageWindowDialogs({});
    gIsQuitting = false;
    gIsExiting = false;
    gAbort = false;
    for (TWindow* window : QList<TWindow*>(qWindowList))
      if (window != gLogWindow) delete window;
    OpenLogWindow();
    // The accepted quit asked the application to exit; one turn of its loop
    // clears that for the tests after.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
  }
};

// The roads of a stack command: Align Stack and a stack loop.
std::vector<Road> StackRoads() {
  return {
      {"Align Stack", [] { return ShowDriftingStack(QStringLiteral("series"), 6, 96); },
       [](TWindow& w) { static_cast<TImageWindow&>(w).doAlignStack(); }},
      {"a stack's auto-correlation", [] { return ShowDriftingStack(QStringLiteral("series"), 8, 64); },
       [](TWindow& w) { static_cast<TImageWindow&>(w).doAutoCorrelate(); }},
  };
}

}  // namespace

TEST_F(WorkEvents, ClosesAndQuitFromTheFirstPassOfEveryRoadFollowItsEnd) {
  std::vector<Road> roads = StackRoads();
  roads.insert(roads.end(), {
      // A loop of about a second here (the language's numbers count in ones
      // only up to 2^24), which hands out its first events a tick into the
      // run; the user's Quit there stops it.
      {"a script between its statements", [] { return showImage(); },
       [](TWindow&) { runScript("number i; number s = 0;\nfor (i = 0; i < 16000000; i++) { s += i; }\n"); }, true},
      {"a script's Delay", [] { return showImage(); }, [](TWindow&) { runScript("Delay(30); number a = 1;"); }, true},
  });
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    QPointer<TWindow> worked = road.show();
    QPointer<TWindow> other = showImage();
    ASSERT_TRUE(worked);
    ASSERT_TRUE(other);
    {
      UserActsAtTheFirstPass user(worked, other, road.atRest);
      road.run(*worked);
      ASSERT_TRUE(user.mActed) << "the road handed out no events";
      EXPECT_EQ(user.mWorkedClosedAtOnce, road.atRest);
      EXPECT_EQ(user.mOtherClosedAtOnce, road.atRest);
      EXPECT_FALSE(user.mQuitAtOnce);
    }
    // The held closes and the quit run from the event loop.
    for (int i = 0; i < 100 && !gIsExiting; ++i) {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QThread::msleep(10);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gIsExiting);
    EXPECT_TRUE(worked.isNull());
    EXPECT_TRUE(other.isNull());
    TearDown();
    SetUp();
  }
}

// Quit in the middle of a stack command, which takes no stop, on a modified
// stack: no window is asked there, where Save would write a half-made stack
// or output, and the stack is asked once, after the command's end. (Quit
// asked the windows before it stopped the work, also in the middle of work
// it cannot stop, and the stack twice.)
TEST_F(WorkEvents, AQuitDuringWorkThatTakesNoStopAsksAfterItsEnd) {
  for (const Road& road : StackRoads()) {
    SCOPED_TRACE(road.name);
    QPointer<TWindow> worked = road.show();
    ASSERT_TRUE(worked);
    worked->setModified(true);
    int asked = 0, askedDuringTheWork = 0;
    ImageWindowDialogs dialogs;
    dialogs.askToSave = [&](QWidget*, const QString& text) {
      if (text.contains(QStringLiteral("'series'"))) ++asked;
      if (worked && static_cast<TImageWindow&>(*worked).IsBusy()) ++askedDuringTheWork;
      return int(QMessageBox::Discard);
    };
    dialogs.editAlignment = [](TIERecord& record, QWidget*) {
      record.alignmentMethod = 1;
      return true;
    };
    SetImageWindowDialogs(dialogs);
    {
      UserActsAtTheFirstPass user(nullptr, nullptr, false);
      road.run(*worked);
      ASSERT_TRUE(user.mActed) << "the road handed out no events";
      EXPECT_FALSE(user.mQuitAtOnce);
    }
    for (int i = 0; i < 100 && !gIsExiting; ++i) {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QThread::msleep(10);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gIsExiting);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(askedDuringTheWork, 0);
    TearDown();
    SetUp();
  }
}

namespace {

// The stack's values and the titles (without their tags) of the windows
// shown that `before` did not hold: what the work made.
struct WorkOutput {
  std::vector<float> stack;
  QStringList shown;
  bool operator==(const WorkOutput&) const = default;
};

WorkOutput OutputOf(TImageWindow& worked, const QList<TWindow*>& before) {
  WorkOutput output;
  TImageStack* stack = worked.HostedImage() ? worked.HostedImage()->mImageStack : nullptr;
  for (int k = 0; stack && k < stack->NumberOfImages(); ++k) {
    const TImage* image = stack->GetImage(k);
    output.stack.insert(output.stack.end(), image->mData, image->mData + size_t(image->Width()) * image->Height());
  }
  for (TWindow* window : qWindowList)
    if (!before.contains(window) && !window->isHidden())
      output.shown << window->windowTitle().remove(QRegularExpression(QStringLiteral("^[A-Z]+\\d+ : ")));
  output.shown.sort();
  return output;
}

}  // namespace

// At the work's first event pass the user closes windows the work does not
// use: an unrelated image, an empty script window and the log window's
// close box. The work goes on to its end and makes what an undisturbed run
// makes; the image and the script window close after it, the log window
// stays.
TEST_F(WorkEvents, ClosesOfWindowsTheWorkDoesNotUseLeaveItWhole) {
  for (const Road& road : StackRoads()) {
    SCOPED_TRACE(road.name);
    std::vector<WorkOutput> outputs;
    for (const bool close : {false, true}) {
      QPointer<TWindow> worked = road.show();
      QPointer<TWindow> image = showImage();
      QPointer<TWindow> script = OpenNewScriptWindow();
      ASSERT_TRUE(worked && image && script);
      const QList<TWindow*> before = qWindowList;
      // The log names each waiting window by the title it shows.
      const QString scriptTitle = script->ShownTitle();
      CapturingMessageSink sink;
      bool acted = false, closedAtOnce = false;
      EngineHooks hooks = SetEngineHooks(EngineHooks{});
      const EngineHooks previous = hooks;
      hooks.handleEvents = [&] {
        if (close && !acted && WorkUnderWay()) {
          acted = true;
          for (TWindow* window : {image.data(), script.data(), static_cast<TWindow*>(gLogWindow)})
            closedAtOnce |= window->close();
        }
        HandleInterfaceEvents();
      };
      SetEngineHooks(hooks);
      road.run(*worked);
      SetEngineHooks(previous);
      EXPECT_EQ(acted, close) << "the road handed out no events";
      EXPECT_FALSE(closedAtOnce);
      EXPECT_FALSE(gAbort);
      // Back in the event loop, where the held closes are done.
      RunHeldWork();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      ASSERT_TRUE(worked);
      EXPECT_EQ(image.isNull(), close);
      EXPECT_EQ(script.isNull(), close);
      EXPECT_TRUE(gLogWindow);
      if (close)
        EXPECT_TRUE(sink.log().contains(QStringLiteral("\"%1\" closes when the work under way has ended").arg(scriptTitle)))
            << sink.log().toStdString();
      EXPECT_FALSE(sink.log().contains(QStringLiteral("[*]"))) << sink.log().toStdString();
      outputs.push_back(OutputOf(static_cast<TImageWindow&>(*worked), before));
      TearDown();
      SetUp();
    }
    EXPECT_FALSE(outputs[0].stack.empty());
    EXPECT_TRUE(outputs[1] == outputs[0]) << outputs[1].shown.join(", ").toStdString() << " | "
                                          << outputs[0].shown.join(", ").toStdString();
  }
}

// A close given inside a question while no work runs (a box's own loop)
// follows as soon as the question ends: the log says nothing of a work it
// would wait for.
TEST_F(WorkEvents, ACloseUnderAQuestionAloneWaitsForNoWork) {
  QPointer<TWindow> image = showImage();
  ASSERT_TRUE(image);
  CapturingMessageSink sink;
  bool closedAtOnce = true;
  QMessageBox box(QMessageBox::Information, QString(), QStringLiteral("a question"), QMessageBox::Ok);
  // The box asked from the application's main loop, as a command asks it.
  QTimer::singleShot(0, [&] {
    QTimer::singleShot(0, &box, [&] {
      EXPECT_TRUE(WorkUnderWay());
      EXPECT_FALSE(AWorkGoesOn());
      closedAtOnce = image->close();
      box.accept();
    });
    box.exec();
    QCoreApplication::exit(0);
  });
  QCoreApplication::exec();
  EXPECT_FALSE(closedAtOnce);
  for (int i = 0; i < 5 && image; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_TRUE(image.isNull());
  EXPECT_FALSE(sink.log().contains(QStringLiteral("closes when the work under way has ended"))) << sink.log().toStdString();
}

// View As from the middle of work replaces its window as a close does: the
// old window stays until the work has ended, then the image is shown anew.
TEST_F(WorkEvents, ViewAsFromTheMiddleOfWorkWaitsLikeAClose) {
  QPointer<TWindow> worked = ShowDriftingStack(QStringLiteral("series"), 6, 96);
  QPointer<TWindow> image = showImage();
  ASSERT_TRUE(worked && image);
  bool acted = false, source = false, goneAtOnce = true;
  EngineHooks hooks = SetEngineHooks(EngineHooks{});
  const EngineHooks previous = hooks;
  hooks.handleEvents = [&] {
    if (!acted && WorkUnderWay()) {
      acted = true;
      image->activateWindow();
      QApplication::setActiveWindow(image);
      gFrontWindow = image;
      source = ViewAsSource() == image.data();
      EXPECT_TRUE(ViewActiveWindowAs(kDisplayRaster));
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      goneAtOnce = image.isNull() || image->isHidden();
    }
    HandleInterfaceEvents();
  };
  SetEngineHooks(hooks);
  static_cast<TImageWindow&>(*worked).doAlignStack();
  SetEngineHooks(previous);
  ASSERT_TRUE(acted);
  ASSERT_TRUE(source);
  EXPECT_FALSE(goneAtOnce);
  RunHeldWork();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(image.isNull());
  int shown = 0;
  for (TWindow* window : qWindowList) shown += window->windowTitle().endsWith(QStringLiteral(" : other"));
  EXPECT_EQ(shown, 1);
}
