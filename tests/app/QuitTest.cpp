#include <gtest/gtest.h>

#include <QEventLoop>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <thread>

#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>

#include "gui/QuorinGlobals.h"
#include "gui/TLogWindow.h"
#include "gui/TTextWindow.h"
#include "script/ui/editor/TScriptWindow.h"
#include "script/ui/editor/TTextEdit.h"
#include "app/TQuorinApplication.h"
#include "gui/TWindow.h"
#include "core/messaging/FourCharCode.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

class AnsweringWindow : public TWindow {
public:
  explicit AnsweringWindow(bool answer, int* asked) : mAnswer(answer), mAsked(asked) {}
  bool AttemptClose() override {
    ++*mAsked;
    return mAnswer;
  }

private:
  bool mAnswer;
  int* mAsked;
};

class QuitTest : public ::testing::Test {
protected:
  void SetUp() override { OpenLogWindow(); }
  void TearDown() override {
    // Put the application back in its running state for the tests after:
    // a quit that a window refuses clears the application's own flag.
    gIsQuitting = false;
    gIsExiting = false;
    for (TWindow* window : QList<TWindow*>(qWindowList)) delete window;
    OpenLogWindow();
    int asked = 0;
    new AnsweringWindow(false, &asked);
    TestApplication()->quitApplication();
    for (TWindow* window : QList<TWindow*>(qWindowList))
      if (window != gLogWindow) delete window;
    // An accepted quit asked the application to exit, which makes every
    // later event loop (a modal dialog's too) return at once; running the
    // application's loop once clears that.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
  }
};

} // namespace

TEST_F(QuitTest, RefusingWindowCancelsQuitAndEveryWindowStays) {
  int asked = 0;
  QPointer<TWindow> first = new AnsweringWindow(true, &asked);
  QPointer<TWindow> refusing = new AnsweringWindow(false, &asked);
  QPointer<TWindow> last = new AnsweringWindow(true, &asked);
  QPointer<TLogWindow> log = gLogWindow;
  auto* panel = new QWidget;
  gInfoWindow = panel;

  TestApplication()->quitApplication();

  EXPECT_EQ(asked, 2); // asked in list order up to the refusal; the log window is never asked
  EXPECT_FALSE(first.isNull());
  EXPECT_FALSE(refusing.isNull());
  EXPECT_FALSE(last.isNull());
  EXPECT_FALSE(log.isNull());
  EXPECT_EQ(gInfoWindow, panel);
  EXPECT_FALSE(gIsQuitting);
  EXPECT_FALSE(TestApplication()->isQuitting());
  EXPECT_FALSE(gIsExiting);
  // Quitting was cancelled, so the log window refuses to close again.
  EXPECT_FALSE(gLogWindow->close());

  delete panel;
  gInfoWindow = nullptr;
}

TEST_F(QuitTest, AcceptedQuitDeletesEverythingAndWaitsForRunningPoolTasks) {
  int asked = 0;
  QPointer<TWindow> a = new AnsweringWindow(true, &asked);
  QPointer<TWindow> b = new AnsweringWindow(true, &asked);
  QPointer<TLogWindow> log = gLogWindow;
  QPointer<QWidget> palette = new QWidget;
  QPointer<QWidget> imageControl = new QWidget;
  gToolWindow = palette;
  gImageControlWindow = imageControl;

  std::atomic<bool> started{false};
  std::atomic<bool> finished{false};
  QThreadPool::globalInstance()->start([&] {
    started = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    finished = true;
  });
  while (!started) std::this_thread::yield();

  TestApplication()->quitApplication();

  EXPECT_TRUE(finished); // the running task was waited for
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(a.isNull());
  EXPECT_TRUE(b.isNull());
  EXPECT_TRUE(log.isNull());
  EXPECT_TRUE(palette.isNull());
  EXPECT_TRUE(imageControl.isNull());
  EXPECT_EQ(gLogWindow, nullptr);
  EXPECT_EQ(gToolWindow, nullptr);
  EXPECT_EQ(gImageControlWindow, nullptr);
  EXPECT_TRUE(qWindowList.isEmpty());
  EXPECT_TRUE(gIsExiting);
  EXPECT_TRUE(gIsQuitting);
}

TEST_F(QuitTest, QuitAndCloseRequestsToTheApplicationRunTheQuitSequence) {
  int asked = 0;
  QPointer<TWindow> refusing = new AnsweringWindow(false, &asked);
  QEvent quit(QEvent::Quit);
  EXPECT_TRUE(QCoreApplication::sendEvent(TestApplication(), &quit));
  EXPECT_EQ(asked, 1);
  QEvent close(QEvent::Close);
  EXPECT_TRUE(QCoreApplication::sendEvent(TestApplication(), &close));
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(refusing.isNull());
}

namespace {

// Asks its question once, and while it is open a second quit is asked for
// (a second Ctrl+Q, the Quit of the Windows menu): records whether the
// window was destroyed before its question was answered.
class WindowAskingDuringAQuit : public TWindow {
public:
  WindowAskingDuringAQuit(int* asked, bool* destroyedWhileAsking) : mAsked(asked), mDestroyed(destroyedWhileAsking) {}
  bool AttemptClose() override {
    int* const asked = mAsked;
    bool* const destroyed = mDestroyed;
    if (++*asked > 1) return true;
    const QPointer<TWindow> self(this);
    TestApplication()->quitApplication();
    *destroyed = self.isNull();
    return true;  // Discard
  }

private:
  int* mAsked;
  bool* mDestroyed;
};

} // namespace

// The second quit is the one under way: it asks no window and destroys
// none, so the window asking (and the question on its stack) outlives its
// question; the first quit then ends as usual.
TEST_F(QuitTest, AQuitAskedForWhileAWindowAsksStartsNoSecondSequence) {
  int asked = 0, otherAsked = 0;
  bool destroyedWhileAsking = false;
  QPointer<TWindow> asking = new WindowAskingDuringAQuit(&asked, &destroyedWhileAsking);
  QPointer<TWindow> other = new AnsweringWindow(true, &otherAsked);

  TestApplication()->quitApplication();

  EXPECT_FALSE(destroyedWhileAsking);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(otherAsked, 1);
  EXPECT_TRUE(asking.isNull());
  EXPECT_TRUE(other.isNull());
  EXPECT_TRUE(gIsExiting);
}

namespace {

// A window whose save question stays open while the user closes another
// window (its menus and the other windows are live during a window-modal
// question): the closed window is destroyed before the question returns.
class WindowClosingAnotherWhileAsking : public TWindow {
public:
  WindowClosingAnotherWhileAsking(int* asked, unsigned kind = FourCharCode("wind")) : mAsked(asked) {
    SetWindowType(kind);
  }
  QPointer<TWindow> mVictim;
  bool AttemptClose() override {
    ++*mAsked;
    if (mVictim) {
      mVictim->close();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      EXPECT_TRUE(mVictim.isNull());
    }
    return true;  // Discard
  }

private:
  int* mAsked;
};

} // namespace

TEST_F(QuitTest, AWindowClosedWhileAnotherAsksIsSkippedAndTheQuitEnds) {
  int asked = 0, closedAsked = 0, lastAsked = 0;
  QPointer<WindowClosingAnotherWhileAsking> asking = new WindowClosingAnotherWhileAsking(&asked);
  QPointer<TWindow> closed = new AnsweringWindow(true, &closedAsked);
  QPointer<TWindow> last = new AnsweringWindow(true, &lastAsked);
  asking->mVictim = closed;

  TestApplication()->quitApplication();

  EXPECT_EQ(asked, 1);
  EXPECT_EQ(closedAsked, 1);  // by its own close, never by the quit
  EXPECT_EQ(lastAsked, 1);
  EXPECT_TRUE(qWindowList.isEmpty());
  EXPECT_TRUE(gIsExiting);
}

// Closing every window of a kind (Shift with the close) walks the same way.
TEST_F(QuitTest, AWindowClosedWhileAnotherAsksIsSkippedByCloseAllOfAKind) {
  const unsigned kind = FourCharCode("kind");
  int asked = 0, closedAsked = 0, lastAsked = 0;
  auto* first = new TWindow;
  first->SetWindowType(kind);
  QPointer<WindowClosingAnotherWhileAsking> asking = new WindowClosingAnotherWhileAsking(&asked, kind);
  QPointer<TWindow> closed = new AnsweringWindow(true, &closedAsked);
  QPointer<TWindow> last = new AnsweringWindow(true, &lastAsked);
  closed->SetWindowType(kind);
  last->SetWindowType(kind);
  asking->mVictim = closed;

  closeAllWindowsOfType(first, kind);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  EXPECT_EQ(asked, 1);
  EXPECT_EQ(closedAsked, 1);
  EXPECT_EQ(lastAsked, 1);
  EXPECT_TRUE(asking.isNull());
  EXPECT_TRUE(last.isNull());
  EXPECT_TRUE(qWindowList.contains(first));
  delete first;
}

namespace {

// A window whose save question (a window-modal box with a loop of its own)
// stays open while the user closes the same window again from the menus.
class WindowClosedUnderItsOwnQuestion : public TWindow {
public:
  WindowClosedUnderItsOwnQuestion(int* asked, bool* closedAtOnce) : mAsked(asked), mClosedAtOnce(closedAtOnce) {}
  bool AttemptClose() override {
    ++*mAsked;
    QEventLoop question;
    QTimer::singleShot(0, &question, [this, &question] {
      *mClosedAtOnce = close();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      question.quit();
    });
    question.exec();
    return true;  // Discard
  }

private:
  int* mAsked;
  bool* mClosedAtOnce;
};

// A window that opens another while its question is open (File > New Image
// while the Quit's question waits).
class WindowOpeningAnotherWhileAsking : public TWindow {
public:
  WindowOpeningAnotherWhileAsking(int* asked, int* openedAsked) : mAsked(asked), mOpenedAsked(openedAsked) {}
  bool AttemptClose() override {
    if (++*mAsked == 1) new AnsweringWindow(true, mOpenedAsked);
    return true;
  }

private:
  int* mAsked;
  int* mOpenedAsked;
};

} // namespace

// The close asked for under the window's own question waits: the window is
// asked once, outlives its question and goes with the quit.
TEST_F(QuitTest, AWindowClosedUnderItsOwnQuestionIsAskedOnceAndTheQuitEnds) {
  int asked = 0, otherAsked = 0;
  bool closedAtOnce = true;
  QPointer<WindowClosedUnderItsOwnQuestion> asking = new WindowClosedUnderItsOwnQuestion(&asked, &closedAtOnce);
  QPointer<TWindow> other = new AnsweringWindow(true, &otherAsked);
  QTimer::singleShot(0, [] { TestApplication()->quitApplication(); });
  QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });
  EXPECT_EQ(QCoreApplication::exec(), 0);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(otherAsked, 1);
  EXPECT_FALSE(closedAtOnce) << "the close waits for the question";
  EXPECT_TRUE(asking.isNull());
  EXPECT_TRUE(other.isNull());
  EXPECT_TRUE(gIsExiting);
}

// Every window the quit deletes was asked, also one opened while it asked.
TEST_F(QuitTest, AWindowOpenedWhileTheQuitAsksIsAskedToo) {
  int asked = 0, openedAsked = 0;
  new WindowOpeningAnotherWhileAsking(&asked, &openedAsked);
  TestApplication()->quitApplication();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(openedAsked, 1);
  EXPECT_TRUE(qWindowList.isEmpty());
  EXPECT_TRUE(gIsExiting);
}

namespace {

// The answers of the text and script windows' close questions, and how
// often each was asked.
QMessageBox::StandardButton sTextAnswer = QMessageBox::Cancel, sScriptAnswer = QMessageBox::Cancel;
int sTextAsked = 0, sScriptAsked = 0;

// A text window and a script window, each modified since its file was
// written, asked in that order; the questions are answered as set above.
class QuitQuestions : public QuitTest {
protected:
  void SetUp() override {
    QuitTest::SetUp();
    ASSERT_TRUE(mDir.isValid());
    mTextQuestion = std::exchange(TTextWindow::sSaveQuestion, [](TTextWindow*) {
      ++sTextAsked;
      return sTextAnswer;
    });
    mScriptQuestion = std::exchange(TScriptWindow::sSaveQuestion, [](TScriptWindow*) {
      ++sScriptAsked;
      return sScriptAnswer;
    });
    sTextAsked = sScriptAsked = 0;
  }
  void TearDown() override {
    for (TWindow* window : {static_cast<TWindow*>(text), static_cast<TWindow*>(script)})
      if (window) {
        window->setModified(false);
        delete window;
      }
    TTextWindow::sSaveQuestion = mTextQuestion;
    TScriptWindow::sSaveQuestion = mScriptQuestion;
    QuitTest::TearDown();
  }
  void open(const QString& textPath) {
    writeFile(scriptPath(), "number n = 1;\n");
    text = new TTextWindow("notes");
    text->SetDocumentPath(textPath);
    text->PrintText("typed into the notes\n");
    script = new TScriptWindow(scriptPath(), nullptr);
    script->editor()->selectAll();
    script->editor()->insertPlainText("number n = 2;\n");
    ASSERT_TRUE(text->isModified());
    ASSERT_TRUE(script->isModified());
  }
  QString textPath() const { return mDir.filePath("notes.txt"); }
  QString scriptPath() const { return mDir.filePath("loop.s"); }
  static void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  static QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }

  QPointer<TTextWindow> text;
  QPointer<TScriptWindow> script;

private:
  QTemporaryDir mDir;
  TTextWindow::SaveQuestion mTextQuestion = nullptr;
  TScriptWindow::SaveQuestion mScriptQuestion = nullptr;
};

} // namespace

// A Quit that a later window cancels leaves the windows asked before it as
// they were, Save or Discard answered: modified, nothing written, their
// next close asking again. A Discard used to leave the window open but
// unmarked, so that its next close lost the typed text unasked.
TEST_F(QuitQuestions, ACancelAtALaterWindowTakesBackTheEarlierAnswers) {
  for (const QMessageBox::StandardButton answer : {QMessageBox::Save, QMessageBox::Discard}) {
    SCOPED_TRACE(answer == QMessageBox::Save ? "Save" : "Discard");
    open(textPath());
    int refused = 0;
    QPointer<TWindow> refusing = new AnsweringWindow(false, &refused);
    sTextAnswer = sScriptAnswer = answer;
    sTextAsked = sScriptAsked = 0;
    TestApplication()->quitApplication();
    EXPECT_EQ(refused, 1);
    EXPECT_FALSE(gIsQuitting);
    ASSERT_TRUE(text && script);
    EXPECT_TRUE(text->isModified());
    EXPECT_TRUE(script->isModified());
    EXPECT_EQ(fileBytes(textPath()), "<missing>");
    EXPECT_EQ(fileBytes(scriptPath()), "number n = 1;\n");

    sTextAnswer = sScriptAnswer = QMessageBox::Cancel;
    EXPECT_FALSE(text->close());
    EXPECT_FALSE(script->close());
    EXPECT_EQ(sTextAsked, 2);
    EXPECT_EQ(sScriptAsked, 2);
    EXPECT_EQ(text->GetText(), "typed into the notes\n");
    delete refusing;
    for (TWindow* window : {static_cast<TWindow*>(text), static_cast<TWindow*>(script)}) {
      window->setModified(false);
      delete window;
    }
  }
}

// The Saves answered are written once every window has agreed. One that
// fails there (a folder that cannot be written) cancels the quit, and the
// windows not yet written are as they were before it.
TEST_F(QuitQuestions, TheSavesAnsweredAreWrittenOnceEveryWindowHasAgreed) {
  const QString unwritable = "/proc/nowhere/notes.txt";
  open(unwritable);
  sTextAnswer = QMessageBox::Save;
  sScriptAnswer = QMessageBox::Discard;
  {
    CapturingMessageSink sink;
    TestApplication()->quitApplication();
    EXPECT_TRUE(sink.messages().join("\n").contains("Error writing \"" + unwritable)) << sink.messages().join("\n").toStdString();
  }
  EXPECT_FALSE(gIsQuitting);
  EXPECT_FALSE(gIsExiting);
  ASSERT_TRUE(text && script);
  EXPECT_TRUE(text->isModified());
  EXPECT_TRUE(script->isModified());
  EXPECT_EQ(fileBytes(scriptPath()), "number n = 1;\n");

  text->SetDocumentPath(textPath());
  sScriptAnswer = QMessageBox::Save;
  TestApplication()->quitApplication();
  EXPECT_TRUE(gIsExiting);
  EXPECT_FALSE(text);
  EXPECT_FALSE(script);
  EXPECT_EQ(fileBytes(textPath()), "typed into the notes\n");
  EXPECT_EQ(fileBytes(scriptPath()), "number n = 2;\n");
}
