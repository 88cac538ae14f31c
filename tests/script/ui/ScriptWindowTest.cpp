// The script window: what Run hands the interpreter, Run and Stop, one run
// at a time, save names and encodings, failed saves and reads, titles and
// numbers, and the questions of every kind of close.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <vector>

#include "core/files/ScriptFolder.h"
#include "core/numeric/Abort.h"
#include "gui/QuorinGlobals.h"
#include "script/ui/editor/TScriptWindow.h"
#include "core/progress/EngineHooks.h"
#include "script/ui/editor/TTextEdit.h"
#include "tests/script/ui/ScriptUiTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/UnprivilegedUser.h"

namespace scriptWindowTest {

class ScriptWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureScriptUiApplication();
    // A running script lets the interface handle its events, as in the
    // program.
    EngineHooks hooks;
    hooks.handleEvents = [] { QCoreApplication::processEvents(); };
    mPreviousHooks = SetEngineHooks(hooks);
    sQuestions.clear();
    sAnswer = QMessageBox::Cancel;
    TScriptWindow::sSaveQuestion = [](TScriptWindow* w) {
      sQuestions.push_back(w->titleText());
      return sAnswer;
    };
    TScriptWindow::sSaveAsDialog = [](TScriptWindow*, const QString&) { return sSaveAsAnswer; };
    sSaveAsAnswer.clear();
  }
  void TearDown() override {
    SetEngineHooks(mPreviousHooks);
    gOptionKeyDown = false;
    for (TScriptWindow* w : qScriptWindowList) w->setModified(false);
    while (!qScriptWindowList.isEmpty()) delete qScriptWindowList.first();
  }

  static TScriptWindow* WindowWithText(const QString& text) {
    TScriptWindow* w = OpenNewScriptWindow();
    w->editor()->insertPlainText(text);  // as typed: the window is modified
    return w;
  }
  static void PressShift(TScriptWindow* w) {
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    QApplication::sendEvent(w, &shift);
  }

  EngineHooks mPreviousHooks;
  static inline std::vector<QString> sQuestions;
  static inline QMessageBox::StandardButton sAnswer = QMessageBox::Cancel;
  static inline QString sSaveAsAnswer;
};

TEST_F(ScriptWindowTest, RunTextHasPlainQuotesAndLatin1) {
  CapturingMessageSink sink;
  const QString text = QString::fromUtf8("a = \u201Cword\u201D;\nb = \u2018c\u2019; // \u00C5 \u00B5\nc = \"\u03B1\";\n");
  const QByteArray bytes = ScriptBytesToRun(text);
  EXPECT_EQ(bytes, QByteArray("a = \"word\";\nb = 'c'; // \xC5 \xB5\nc = \"?\";\n"));
  // The one line whose character became "?" is named.
  EXPECT_EQ(sink.log(), "Warning: line 3 holds a character that runs as \"?\"\n");

  TScriptWindow* w = WindowWithText(QString::fromUtf8("Print(\u201Chello\u201D);"));
  w->start();
  EXPECT_TRUE(sink.log().endsWith("hello\n")) << sink.log().toStdString();
}

TEST_F(ScriptWindowTest, RunTurnsIntoStopAndStopEndsAnEndlessLoop) {
  CapturingMessageSink sink;
  TScriptWindow* w = WindowWithText("for (;;) {}");
  TScriptWindow* other = WindowWithText("Print(1);");
  bool sawStop = false;
  QTimer::singleShot(50, [&] {
    sawStop = w->isRunning() && w->runAction()->text() == "&Stop" &&
              w->runAction()->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_Period);
    // One script at a time, whichever window asks.
    other->start();
    w->start();
    w->stop();
  });
  w->startStop();
  EXPECT_TRUE(sawStop);
  EXPECT_FALSE(w->isRunning());
  EXPECT_EQ(w->runAction()->text(), "&Run");
  EXPECT_EQ(w->runAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
  // The refusals are lines in the log: a box would hold the running script.
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join('\n').toStdString();
  EXPECT_EQ(sink.log().count("Script is currently running: \"Run\" waits for the script \""), 2) << sink.log().toStdString();
  EXPECT_TRUE(sink.log().contains("\nAborting Script...\n"));
  EXPECT_FALSE(gAbort);

  CapturingMessageSink idle;
  w->stop();
  EXPECT_EQ(idle.log(), "No Script is running\n");
}

TEST_F(ScriptWindowTest, TitlesNumberUntitledWindowsAndReuseAFreedNumber) {
  TScriptWindow* first = OpenNewScriptWindow();
  TScriptWindow* second = OpenNewScriptWindow();
  TScriptWindow* third = OpenNewScriptWindow();
  EXPECT_EQ(first->titleText(), "Untitled Script");
  EXPECT_EQ(second->titleText(), "Untitled Script 1");
  EXPECT_EQ(third->titleText(), "Untitled Script 2");
  delete second;
  EXPECT_EQ(OpenNewScriptWindow()->titleText(), "Untitled Script 1");
  EXPECT_EQ(OpenNewScriptWindow()->titleText(), "Untitled Script 3");
  // A window from a file has no number.
  EXPECT_EQ(TScriptWindow(nullptr).numberID(), -1);
}

// The title shows unsaved changes: Qt's modified mark follows the document,
// and a save clears it.
TEST_F(ScriptWindowTest, TheTitleMarksUnsavedChanges) {
  QTemporaryDir folder;
  TScriptWindow* w = OpenNewScriptWindow();
  EXPECT_TRUE(w->windowTitle().endsWith("[*]"));
  EXPECT_FALSE(w->isWindowModified());
  w->editor()->insertPlainText("number a = 1;\n");
  EXPECT_TRUE(w->isWindowModified());
  sSaveAsAnswer = folder.filePath("marked.s");
  ASSERT_TRUE(w->fileSave());
  EXPECT_FALSE(w->isWindowModified());
  EXPECT_EQ(w->windowTitle(), "marked.s[*]");
  EXPECT_EQ(w->titleText(), "marked.s");
  w->setModified(true);
  EXPECT_TRUE(w->isWindowModified());
  w->setModified(false);
  EXPECT_FALSE(w->isWindowModified());
}

// A file has one window: opening it again brings that window to the front
// with its unsaved text, by any spelling of the path.
TEST_F(ScriptWindowTest, OpeningAnOpenFileAgainBringsItsWindowToTheFront) {
  QTemporaryDir folder;
  QFile file(folder.filePath("once.s"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("number a = 1;\n");
  file.close();
  TScriptWindow* first = OpenScriptWindow(file.fileName());
  ASSERT_NE(first, nullptr);
  first->editor()->insertPlainText("// edited\n");
  TScriptWindow* other = OpenNewScriptWindow();
  EXPECT_EQ(gFrontWindow, other);
  const int windows = int(qScriptWindowList.size());
  TScriptWindow* again = OpenScriptWindow(folder.path() + "/./once.s");
  EXPECT_EQ(again, first);
  EXPECT_EQ(int(qScriptWindowList.size()), windows);
  EXPECT_EQ(gFrontWindow, first);
  EXPECT_TRUE(first->isModified());
  EXPECT_TRUE(first->editor()->toPlainText().startsWith("// edited"));
  // Another file still gets its own window.
  QFile second(folder.filePath("twice.s"));
  ASSERT_TRUE(second.open(QIODevice::WriteOnly));
  second.close();
  TScriptWindow* another = OpenScriptWindow(second.fileName());
  ASSERT_NE(another, nullptr);
  EXPECT_NE(another, first);
}

// Names without a folder that a script saved in a file gives (the file
// object's create and open, a builtin's file name) are taken beside the
// script file, whatever folder the scripts used before; an untitled script
// keeps the script folder as it stands.
TEST_F(ScriptWindowTest, AScriptFileFindsItsFilesBesideItself) {
  CapturingMessageSink sink;
  QTemporaryDir scripts, before;
  const QString saved = gTheScriptFilePath;
  gTheScriptFilePath = before.path();
  {
    QFile data(scripts.filePath("in.txt"));
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    data.write("from beside the script\n");
  }
  QFile file(scripts.filePath("run.s"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("file h; h.create(\"rel.txt\"); h.open(1); h.writeline(\"written\"); h.close();\n"
             "file g; g.open(\"in.txt\"); string s; g.readline(s); Print(s);\n");
  file.close();
  TScriptWindow* w = OpenScriptWindow(file.fileName());
  ASSERT_NE(w, nullptr);
  w->start();
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join(" | ").toStdString();
  EXPECT_TRUE(QFile::exists(scripts.filePath("rel.txt")));
  EXPECT_FALSE(QFile::exists(before.filePath("rel.txt")));
  EXPECT_TRUE(sink.log().contains("from beside the script")) << sink.log().toStdString();

  gTheScriptFilePath = before.path();
  TScriptWindow* untitled = WindowWithText("file u; u.create(\"untitled.txt\"); u.open(1); u.close();");
  untitled->start();
  EXPECT_TRUE(QFile::exists(before.filePath("untitled.txt")));
  gTheScriptFilePath = saved;
}

TEST_F(ScriptWindowTest, SaveAsNamesGetTheTextSuffixUnlessTheyHaveAScriptOne) {
  QTemporaryDir folder;
  const struct {
    const char* chosen;
    const char* saved;
  } cases[] = {{"test", "test.txt"}, {"a.s", "a.s"}, {"b.TXT", "b.TXT"}, {"data.dat", "data.dat.txt"}};
  for (const auto& c : cases) {
    TScriptWindow* w = WindowWithText("x = 1;");
    sSaveAsAnswer = folder.filePath(c.chosen);
    ASSERT_TRUE(w->fileSave()) << c.chosen;
    EXPECT_EQ(w->currentFileName(), folder.filePath(c.saved));
    EXPECT_TRUE(QFile::exists(folder.filePath(c.saved))) << c.saved;
    EXPECT_EQ(w->titleText(), c.saved);
    EXPECT_FALSE(w->isModified());
  }
  // A cancelled dialog saves nothing and keeps the window modified.
  TScriptWindow* w = WindowWithText("y = 2;");
  sSaveAsAnswer.clear();
  EXPECT_FALSE(w->fileSave());
  EXPECT_TRUE(w->isModified());
}

TEST_F(ScriptWindowTest, NonAsciiTextSurvivesSaveAndReopen) {
  QTemporaryDir folder;
  const QString text = QString::fromUtf8("// \u00C5ngstr\u00F6m, \u00B5m\nPrint(\"\u00C5\");\n");
  TScriptWindow* w = WindowWithText(text);
  sSaveAsAnswer = folder.filePath("units.s");
  ASSERT_TRUE(w->fileSave());
  TScriptWindow* reopened = OpenScriptWindow(folder.filePath("units.s"));
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(reopened->editor()->toPlainText(), text);
  EXPECT_FALSE(reopened->isModified());
  EXPECT_EQ(reopened->titleText(), "units.s");

  // Bytes that are not UTF-8 are read as Latin-1; HTML gives its plain text.
  QFile latin(folder.filePath("old.s"));
  ASSERT_TRUE(latin.open(QIODevice::WriteOnly));
  latin.write("x = 1; // \xB5 \xC5");
  latin.close();
  TScriptWindow* old = OpenScriptWindow(latin.fileName());
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->editor()->toPlainText(), QString::fromUtf8("x = 1; // \u00B5 \u00C5"));
  QFile html(folder.filePath("page.rtf"));
  ASSERT_TRUE(html.open(QIODevice::WriteOnly));
  html.write("<html><body><p>Print(1);</p></body></html>");
  html.close();
  TScriptWindow* page = OpenScriptWindow(html.fileName());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->editor()->toPlainText(), "Print(1);");
}

TEST_F(ScriptWindowTest, FailedSaveAndFailedReadSaySoAndLoseNothing) {
  QTemporaryDir folder;
  const QString locked = folder.filePath("locked");
  ASSERT_TRUE(QDir().mkdir(locked));
  QFile old(locked + "/run.s");
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("old text");
  old.close();
  QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
  const QString unreadable = folder.filePath("secret.s");
  QFile secret(unreadable);
  ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
  secret.write("x = 1;");
  secret.close();
  QFile::setPermissions(unreadable, QFile::WriteOwner);
  QFile::setPermissions(folder.path(), QFile::permissions(folder.path()) | QFile::ExeOther | QFile::ReadOther);

  TScriptWindow* w = OpenScriptWindow(locked + "/run.s");
  ASSERT_NE(w, nullptr);
  w->editor()->selectAll();
  w->editor()->insertPlainText("new text");
  CapturingMessageSink sink;
  bool saved = true;
  TScriptWindow* opened = w;
  const bool ran = AsUnprivilegedUser([&] {
    saved = w->fileSave();
    opened = OpenScriptWindow(unreadable);
  });
  if (!ran) GTEST_SKIP() << "cannot run as an ordinary user";
  EXPECT_FALSE(saved);
  EXPECT_TRUE(w->isModified());
  ASSERT_EQ(sink.messages().size(), 2);
  EXPECT_TRUE(sink.messages()[0].startsWith("Error writing \"" + locked + "/run.s\"")) << sink.messages()[0].toStdString();
  EXPECT_EQ(sink.messages()[1], "Error reading \"" + unreadable + "\"");
  EXPECT_EQ(opened, nullptr);
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), "old text");
  EXPECT_EQ(QDir(locked).entryList(QDir::Files), QStringList({"run.s"}));
  QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(ScriptWindowTest, EveryCloseOfAModifiedWindowAsks) {
  // A plain close: Cancel keeps the window, Discard closes it.
  TScriptWindow* w = WindowWithText("x = 1;");
  sAnswer = QMessageBox::Cancel;
  EXPECT_FALSE(w->close());
  EXPECT_EQ(sQuestions.size(), 1u);
  sAnswer = QMessageBox::Discard;
  EXPECT_TRUE(w->close());
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(qScriptWindowList.isEmpty());

  // An unmodified window closes without a question.
  sQuestions.clear();
  EXPECT_TRUE(OpenNewScriptWindow()->close());
  EXPECT_TRUE(sQuestions.empty());
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  // Shift closes every script window, asking for each modified one; Cancel
  // stops the rest.
  TScriptWindow* a = WindowWithText("a = 1;");
  TScriptWindow* b = WindowWithText("b = 1;");
  TScriptWindow* c = WindowWithText("c = 1;");
  PressShift(c);
  sAnswer = QMessageBox::Cancel;
  EXPECT_FALSE(c->close());
  EXPECT_EQ(sQuestions, std::vector<QString>({a->titleText()}));
  EXPECT_EQ(qScriptWindowList.size(), 3);
  sQuestions.clear();
  sAnswer = QMessageBox::Discard;
  EXPECT_TRUE(c->close());
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(sQuestions.size(), 3u);
  EXPECT_TRUE(qScriptWindowList.isEmpty());

  // Option (Alt) with the Close command: every window, each asking.
  sQuestions.clear();
  TScriptWindow* d = WindowWithText("d = 1;");
  TScriptWindow* e = WindowWithText("e = 1;");
  gOptionKeyDown = true;
  gFrontWindow = e;
  sAnswer = QMessageBox::Cancel;
  e->doCommandClose();
  EXPECT_EQ(sQuestions, std::vector<QString>({d->titleText()}));
  EXPECT_EQ(qScriptWindowList.size(), 2);
  sAnswer = QMessageBox::Discard;
  e->doCommandClose();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(qScriptWindowList.isEmpty());
  gOptionKeyDown = false;

  // Option on a plain close asks too.
  sQuestions.clear();
  TScriptWindow* f = WindowWithText("f = 1;");
  gOptionKeyDown = true;
  sAnswer = QMessageBox::Cancel;
  EXPECT_FALSE(f->close());
  EXPECT_EQ(sQuestions.size(), 1u);
}

TEST_F(ScriptWindowTest, ScriptFromTheResourcesNeverAsks) {
  TScriptWindow* w = WindowWithText("x = 1;");
  w->editor()->document()->setModified(true);
  // As a window showing a compiled-in script would be named.
  w->setCurrentFileName(":/Scripts/demo.s");
  w->editor()->insertPlainText("more");
  EXPECT_TRUE(w->isModified());
  EXPECT_TRUE(w->maybeSave());
  EXPECT_TRUE(sQuestions.empty());
}

TEST_F(ScriptWindowTest, CloseDuringARunStopsItAndClosesAfterwards) {
  CapturingMessageSink sink;
  TScriptWindow* w = WindowWithText("for (;;) {}");
  w->setModified(false);
  bool refused = false;
  bool quitRefused = false;
  QTimer::singleShot(50, [&] {
    // The question a quit asks every window: refused while the run lasts.
    quitRefused = !w->AttemptClose();
    refused = !w->close();
  });
  w->start();
  EXPECT_TRUE(refused);
  EXPECT_TRUE(quitRefused);
  EXPECT_TRUE(sink.log().contains("Aborting Script"));
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(qScriptWindowList.isEmpty());
}

}  // namespace scriptWindowTest
