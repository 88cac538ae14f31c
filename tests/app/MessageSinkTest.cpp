#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <unistd.h>

#include "gui/GuiMessageSink.h"
#include "gui/QuorinGlobals.h"
#include "app/Startup.h"
#include "gui/TLogWindow.h"
#include "app/TQuorinApplication.h"
#include "core/numeric/Messages.h"
#include "core/numeric/OpenFileChooser.h"
#include "crystal/ui/database/TCrystallographicDatabaseSearchWindow.h"
#include "core/progress/RunningCalculations.h"
#include "tests/app/AppTestEnvironment.h"

namespace {

class MessageSinkTest : public ::testing::Test {
protected:
  void SetUp() override {
    OpenLogWindow();
    gLogWindow->TextEdit()->clear();
  }
};

// Closes the modal message box as soon as it is up and records its text.
void AnswerNextMessageBox(QString* text) {
  QTimer::singleShot(0, [text] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      *text = box->text();
      box->accept();
    }
  });
}

} // namespace

TEST_F(MessageSinkTest, ReportsFromTheInterfaceThreadReachTheLogAtOnce) {
  GuiMessageSink sink;
  Report("defocus -45 nm\n");
  WriteStatus("Cs 1.2 mm");
  EXPECT_EQ(gLogWindow->GetText(), "defocus -45 nm\nCs 1.2 mm\n");
}

TEST_F(MessageSinkTest, ReportsFromWorkersAreHandedToTheInterfaceThread) {
  GuiMessageSink sink;
  for (int i = 0; i < 8; ++i) {
    QThreadPool::globalInstance()->start([i] { Report(QString("slice %1\n").arg(i)); });
  }
  QThreadPool::globalInstance()->waitForDone();
  // Nothing touched the editor from a worker; the lines arrive with the events.
  EXPECT_EQ(gLogWindow->GetText(), "");
  QCoreApplication::processEvents();
  const QString text = gLogWindow->GetText();
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(text.contains(QString("slice %1\n").arg(i))) << i;
}

TEST_F(MessageSinkTest, MessagesShowAModalBoxAndWorkersDoNotWaitForIt) {
  GuiMessageSink sink;
  QString shown;
  AnswerNextMessageBox(&shown);
  PutMessage("Images need to have the same dimensions");
  EXPECT_EQ(shown, "Images need to have the same dimensions");

  // From a worker the call returns before any box is shown.
  shown.clear();
  QThreadPool::globalInstance()->start([] { PutMessage("Unable to allocate sufficient memory"); });
  QThreadPool::globalInstance()->waitForDone();
  EXPECT_TRUE(shown.isEmpty());
  AnswerNextMessageBox(&shown);
  QCoreApplication::processEvents();
  EXPECT_EQ(shown, "Unable to allocate sufficient memory");
}

// A message given while a modal dialog is up (a refused OK) opens over
// that dialog, as its child, so that it cannot open behind it.
TEST_F(MessageSinkTest, AMessageFromAModalDialogOpensOverIt) {
  GuiMessageSink sink;
  QDialog dialog;
  QWidget* parent = nullptr;
  QString shown;
  QTimer::singleShot(0, [&] {
    QTimer::singleShot(0, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        parent = box->parentWidget();
        shown = box->text();
        box->accept();
      }
      dialog.accept();
    });
    PutMessage("The scan increment must be a whole number of at least 1");
  });
  dialog.exec();
  EXPECT_EQ(shown, "The scan increment must be a whole number of at least 1");
  EXPECT_EQ(parent, &dialog);
}

// A message from the user's events in the middle of a work (another
// window's command during a run) does not hold the work in a modal box: the
// box stays open beside it. The work's own messages stay modal.
TEST_F(MessageSinkTest, AMessageFromTheUsersEventsDuringWorkHoldsNoWork) {
  GuiMessageSink sink;
  QString modal;
  AnswerNextMessageBox(&modal);
  {
    const WorkScope work(QStringLiteral("the calculation of \"Si\""));
    const EventPassScope pass;
    PutMessage("The Exit Wave needs to be Calculated");
  }
  // No modal box came for the answer to close.
  QCoreApplication::processEvents();
  EXPECT_TRUE(modal.isEmpty()) << modal.toStdString();
  QMessageBox* beside = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) beside = box;
  ASSERT_TRUE(beside);
  EXPECT_EQ(beside->text(), "The Exit Wave needs to be Calculated");
  EXPECT_FALSE(beside->isModal());
  beside->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  QString own;
  AnswerNextMessageBox(&own);
  {
    const WorkScope work(QStringLiteral("the calculation of \"Si\""));
    PutMessage("Calculation Canceled");
  }
  EXPECT_EQ(own, "Calculation Canceled");
}

// Every box of a refusal or an error that a command allowed during a run
// can put up, on each of its roads: at rest it is modal and answered; from
// the user's events in the middle of a work it opens beside the work,
// without a loop of its own, and says the same. The Play Movie failure and
// the database window's boxes used to hold the run until their OK.
TEST_F(MessageSinkTest, EveryBoxFromTheUsersEventsDuringWorkHoldsNoWork) {
  GuiMessageSink sink;
  QTemporaryDir folder;
  const OpenFileChooser previousChooser = SetOpenFileChooser(
      [&](const QString&, const QString&, const QString&) { return folder.filePath("gone.mpg"); });
  TCrystallographicDatabaseSearchWindow database(nullptr);
  struct Road {
    const char* name;
    std::function<void()> give;
    QString title, text;
  };
  const Road roads[] = {
      {"a message", [] { PutMessage("The Exit Wave needs to be Calculated"); }, QString(),
       "The Exit Wave needs to be Calculated"},
      {"a box of its own", [] { ShowMessageBox(nullptr, QMessageBox::Warning, "Save Error", "Could not create the CIF file."); },
       "Save Error", "Could not create the CIF file."},
      {"Play Movie of a file that is no movie", [] { TestApplication()->doCommandPlayMovie(); }, "Video Import Failed",
       "Failure to import video file:\n"},
      {"the database window's load without a selection", [&] { database.loadStructureClicked(); }, "No Selection",
       "Please select a structure from the results table."},
  };
  const auto shownBox = []() -> QMessageBox* {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
    return nullptr;
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    // At rest: a modal box, answered.
    QString title, text;
    QTimer::singleShot(0, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        title = box->windowTitle();
        text = box->text();
        box->accept();
      }
    });
    road.give();
    EXPECT_EQ(title, road.title);
    EXPECT_TRUE(text.startsWith(road.text)) << text.toStdString();

    // During a work: no loop of its own (a modal box would be answered by
    // the timer, inside the call), the box beside the work.
    bool held = false;
    QTimer::singleShot(0, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        held = true;
        box->accept();
      }
    });
    {
      const WorkScope work(QStringLiteral("the calculation of \"Si\""));
      const EventPassScope pass;
      road.give();
    }
    EXPECT_FALSE(held);
    QCoreApplication::processEvents();
    QMessageBox* beside = shownBox();
    ASSERT_TRUE(beside);
    EXPECT_EQ(beside->windowTitle(), road.title);
    EXPECT_TRUE(beside->text().startsWith(road.text)) << beside->text().toStdString();
    EXPECT_FALSE(beside->isModal());
    beside->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  SetOpenFileChooser(previousChooser);
}

TEST_F(MessageSinkTest, WithoutALogWindowReportsGoToThePreviousSink) {
  struct Recording : MessageSink {
    QString log;
    void putMessage(const QString&) override {}
    void report(const QString& text) override { log += text; }
  } previous;
  MessageSink* before = SetMessageSink(&previous);
  {
    GuiMessageSink sink;
    delete gLogWindow;
    Report("no window yet\n");
  }
  SetMessageSink(before);
  EXPECT_EQ(previous.log, "no window yet\n");
}

TEST(MessageHandler, WritesTheBareTextAndDropsThreadStorageNoiseWhileExiting) {
  std::fflush(stderr);
  FILE* capture = std::tmpfile();
  ASSERT_NE(capture, nullptr);
  const int saved = dup(fileno(stderr));
  dup2(fileno(capture), fileno(stderr));

  customHandler(QtWarningMsg, QMessageLogContext(), "a warning");
  customHandler(QtCriticalMsg, QMessageLogContext(), "a critical");
  gIsExiting = true;
  customHandler(QtWarningMsg, QMessageLogContext(), "QThreadStorage: entry destroyed");
  gIsExiting = false;

  std::fflush(stderr);
  dup2(saved, fileno(stderr));
  close(saved);
  std::rewind(capture);
  char buffer[256] = {};
  const size_t n = std::fread(buffer, 1, sizeof buffer - 1, capture);
  std::fclose(capture);
  EXPECT_EQ(std::string(buffer, n), "a warning\na critical\n");
}

TEST(Cursors, ToolsGetTheirCursors) {
  struct Case {
    int tool;
    Qt::CursorShape shape;
  };
  const Case cases[] = {{0, Qt::ArrowCursor},  {2, Qt::CrossCursor},     {5, Qt::CrossCursor},
                        {9, Qt::ArrowCursor},  {10, Qt::WhatsThisCursor}, {12, Qt::ArrowCursor},
                        {19, Qt::OpenHandCursor}, {26, Qt::CrossCursor},  {99, Qt::ArrowCursor},
                        {-1, Qt::ArrowCursor}};
  QWidget widget;
  for (const Case& c : cases) {
    SetCursor(&widget, c.tool);
    EXPECT_EQ(widget.cursor().shape(), c.shape) << c.tool;
  }
  EXPECT_EQ(cpuByteOrder(), 0x4949);
}
