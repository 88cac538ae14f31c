#include <gtest/gtest.h>

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QSettings>
#include <QTextDocument>

#include "gui/QuorinGlobals.h"
#include "gui/TLogWindow.h"
#include "app/TQuorinApplication.h"
#include "core/messaging/FourCharCode.h"
#include "tests/app/AppTestEnvironment.h"
#include "image/TImage.h"
#include "image/formats/ImageImport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

class LogWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A fresh log window for each test: no text, no save path.
    delete gLogWindow;
    OpenLogWindow();
    log = gLogWindow;
    log->activateWindow();
    folder = TestTemporaryFolder() + "/log";
    QDir().mkpath(folder);
  }
  TLogWindow* log = nullptr;
  QString folder;
};

QString LogFileText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "<missing>";
  return QString::fromUtf8(file.readAll());
}

} // namespace

TEST_F(LogWindowTest, ReportsAreAppendedAsGiven) {
  log->AddText("first line\n");
  log->AddText(QString("second"));
  log->AddText(static_cast<const char*>(nullptr));
  EXPECT_EQ(log->GetText(), "first line\nsecond");
  EXPECT_EQ(log->LastText(), "");
  EXPECT_EQ(log->windowTitle(), "Log Window");
  EXPECT_EQ(log->GetWindowType(), FourCharCode("logW"));
}

TEST_F(LogWindowTest, SavingMarksTheLogSavedOnlyAfterTheWriteSucceeded) {
  CapturingMessageSink sink;
  log->AddText("beam current 2 nA\n");
  log->setModified(true);
  ASSERT_TRUE(log->TextEdit()->document()->isModified());

  // A folder that does not exist: the write fails, the user is told, and the
  // log stays modified.
  const QString badPath = folder + "/no/such/folder/run";
  EXPECT_FALSE(log->SaveContent(badPath.toUtf8().constData()));
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_TRUE(sink.messages()[0].startsWith("Unable to save the log to " + badPath + ".txt"));
  EXPECT_TRUE(log->TextEdit()->document()->isModified());
  EXPECT_TRUE(log->isModified());

  // A name without suffix is written with ".txt"; the save path keeps the name.
  const QString path = folder + "/run";
  EXPECT_TRUE(log->SaveContent(path.toUtf8().constData()));
  EXPECT_EQ(log->SavePath(), path);
  EXPECT_EQ(LogFileText(path + ".txt"), "beam current 2 nA\n");
  EXPECT_FALSE(log->TextEdit()->document()->isModified());
  EXPECT_FALSE(log->isModified());

  // Save writes to the stored path again.
  log->AddText("second run\n");
  EXPECT_TRUE(log->fileSave());
  EXPECT_EQ(LogFileText(path + ".txt"), "beam current 2 nA\nsecond run\n");
  EXPECT_EQ(sink.messages().size(), 1);
}

TEST_F(LogWindowTest, ClosesOnlyWhileTheApplicationQuits) {
  EXPECT_FALSE(log->close());
  EXPECT_EQ(gLogWindow, log);
  EXPECT_FALSE(log->AttemptClose());
  gIsQuitting = true;
  EXPECT_TRUE(log->AttemptClose());
  QCloseEvent event;
  QCoreApplication::sendEvent(log, &event);
  EXPECT_TRUE(event.isAccepted());
  gIsQuitting = false;
}

TEST_F(LogWindowTest, ClearActsOnlyWhileTheLogIsTheFrontWindow) {
  log->AddText("keep me\n");
  TWindow other;
  ASSERT_EQ(gFrontWindow, &other);
  ClearLogWindow(false);
  EXPECT_EQ(log->GetText(), "keep me\n");
  log->activateWindow();
  ClearLogWindow(false);
  EXPECT_EQ(log->GetText(), "");
}

// The loader picks the reader by the same suffix table as the readers; a kind
// that no reader takes gets the message for types that are not opened.
TEST_F(LogWindowTest, LoaderChoosesByTheSuffixTable) {
  const QString absent = folder + "/absent/";
  const QString vanished = "Error reading " + absent + "%1: the file was not found";
  struct Case {
    const char* name;
    QString message;
  };
  const Case cases[] = {
      {"image.tif", vanished},
      {"image.TIF", vanished},
      {"image.Tif", vanished},
      {"image.tiff", vanished},
      {"stack.mrc", vanished},
      {"scan.dm4", vanished},
      {"data.h5", vanished},
      {"crystal.cif", vanished},
      {"cell.xyz", vanished},
      {"structure.at", vanished},
      {"layers.lay", vanished},
      {"model.pdb", vanished},
      {"notes.docx", "Quorin does not open automatically files of type docx (notes.docx)"},
      {"README", "Quorin cannot tell the kind of the file README: its name has no suffix"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CapturingMessageSink sink;
    log->loadFile(absent + c.name);
    const QString expected = c.message.contains("%1") ? c.message.arg(c.name) : c.message;
    EXPECT_EQ(sink.messages(), QStringList({expected}));
    // The same line is in the log.
    EXPECT_EQ(sink.log(), expected + "\n");
  }
  CapturingMessageSink sink;
  log->loadFile(QString());
  EXPECT_TRUE(sink.messages().isEmpty());
}

// A folder named like a file (on the command line, dropped) is refused as a
// folder, in the box and the log, by every reader. Its refusal used to be
// "<name>: File Does not exist" or "Unable to open the file <name>", in a
// box alone.
TEST_F(LogWindowTest, AFolderNamedLikeAFileIsRefusedAsAFolder) {
  for (const char* name : {"crystal.cif", "structure.at", "image.tif", "stack.mrc"}) {
    SCOPED_TRACE(name);
    const QString path = folder + "/" + name;
    ASSERT_TRUE(QDir().mkpath(path));
    CapturingMessageSink sink;
    log->loadFile(path);
    const QString expected = "Error reading " + path + ": it is a folder, not a file";
    EXPECT_EQ(sink.messages(), QStringList({expected}));
    EXPECT_EQ(sink.log(), expected + "\n");
  }
}

TEST_F(LogWindowTest, VanishedFileLeavesItsRecentList) {
  CapturingMessageSink sink;
  const QString gone = folder + "/gone.tif";
  const QString kept = folder + "/kept.tif";
  QSettings().setValue("recentFileList", QStringList({gone, kept}));
  log->loadImageFile(gone);
  EXPECT_EQ(QSettings().value("recentFileList").toStringList(), QStringList({kept}));

  const QString goneStructure = folder + "/gone.cif";
  QSettings().setValue("recentStructureFileList", QStringList({goneStructure}));
  log->loadStructureFile(goneStructure);
  EXPECT_TRUE(QSettings().value("recentStructureFileList").toStringList().isEmpty());
}

TEST_F(LogWindowTest, EveryImageOfAFileGoesToTheDisplayHook) {
  // A DM file holding an image and a line profile shows both.
  CapturingMessageSink sink;
  std::vector<TImage*> shown;
  SetImageDisplayHook([&](TImage* image) { shown.push_back(image); });
  log->loadImageFile(SourceTreePath(QStringLiteral("tests/image/fixtures/dm4_image_and_profile.dm4")));
  SetImageDisplayHook(nullptr);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0]->mHeight, 64);
  EXPECT_STREQ(shown[0]->mUnitStringX, "A");
  EXPECT_EQ(shown[1]->mHeight, 1);
  EXPECT_STREQ(shown[1]->mUnitStringX, "nm");
  for (TImage* image : shown) delete image;
  EXPECT_TRUE(sink.messages().isEmpty());
}

TEST_F(LogWindowTest, ExistingFileRemembersItsFolder) {
  CapturingMessageSink sink;
  const QString path = folder + "/present.mrc";
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  log->loadFile(path);
  EXPECT_EQ(QSettings().value("images/opendirectory").toString(), QDir(folder).absolutePath());
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_TRUE(sink.messages()[0].startsWith("Error reading present.mrc"));
}

// The Windows menu names the log window once: by its own item above the
// separator, not again among the document windows' entries; the item still
// brings it back.
TEST_F(LogWindowTest, WindowsMenuNamesTheLogWindowOnce) {
  QMenu* windows = TestApplication()->FindMenu("menuWindows");
  ASSERT_NE(windows, nullptr);
  const auto logEntries = [&] {
    int count = 0;
    for (QAction* action : windows->actions()) count += action->text() == "Log Window";
    return count;
  };
  EXPECT_EQ(logEntries(), 1);
  EXPECT_EQ(log->GetWindowsMenuAction(), nullptr);
  // Reopened after a delete, still once.
  delete gLogWindow;
  OpenLogWindow();
  log = gLogWindow;
  EXPECT_EQ(logEntries(), 1);
  log->hide();
  TestApplication()->FindAction("actionViewLogWindow")->trigger();
  EXPECT_TRUE(gLogWindow->isVisible());
}

TEST_F(LogWindowTest, FileMenuStateFollowsTheLog) {
  // The File menu's actions, found by name among the application's children.
  ASSERT_NE(TestApplication()->FindAction("actionSave"), nullptr);
  QAction& save = *TestApplication()->FindAction("actionSave");
  QAction& saveAs = *TestApplication()->FindAction("actionSave_As");
  log->on_actionFileMenuAboutToShow();
  EXPECT_FALSE(save.isEnabled()); // nothing written yet
  EXPECT_FALSE(saveAs.isEnabled());
  log->AddText("x\n");
  log->on_actionFileMenuAboutToShow();
  EXPECT_TRUE(save.isEnabled());
  EXPECT_EQ(save.text(), "Save \"Log Window\"...");
  EXPECT_FALSE(saveAs.isEnabled()); // until the log has been saved once
  CapturingMessageSink sink;
  ASSERT_TRUE(log->SaveContent((folder + "/menu").toUtf8().constData()));
  log->on_actionFileMenuAboutToShow();
  EXPECT_FALSE(save.isEnabled());
  EXPECT_TRUE(saveAs.isEnabled());
  EXPECT_EQ(saveAs.text(), "Save As...");
}

// Printing the log prints its text, every line, across as many pages as it
// needs, as text: pdftotext finds the first and the last line.
TEST_F(LogWindowTest, PrintingPrintsEveryLineAsTextOnSeveralPages) {
  const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
  const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
  if (pdftoppm.isEmpty() || pdftotext.isEmpty()) GTEST_SKIP() << "poppler-utils not installed";
  log->doCommandClear();
  for (int i = 1; i <= 90; ++i)
    log->AddText(QString("Line %1: slice %2 of the Si [110] exit wave, thickness %3 nm\n").arg(i, 3, 10, QChar('0')).arg(i).arg(i * 0.384, 0, 'f', 3));
  // Only a few lines are visible in the window; all of them are printed.
  log->resize(500, 120);

  const QString pdf = folder + "/log.pdf";
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdf);
  log->RenderForPrinting(&printer);
  ASSERT_TRUE(QFile::exists(pdf));

  QProcess text;
  text.start(pdftotext, {"-layout", pdf, "-"});
  ASSERT_TRUE(text.waitForFinished(30000));
  const QString extracted = QString::fromUtf8(text.readAllStandardOutput());
  for (const char* line : {"Line 001: slice 1 of the Si [110] exit wave, thickness 0.384 nm",
                           "Line 045: slice 45", "Line 090: slice 90 of the Si [110] exit wave, thickness 34.560 nm"})
    EXPECT_TRUE(extracted.contains(line)) << line;
  // Pages are separated by form feeds: the text runs onto a second page.
  EXPECT_GE(extracted.count(QChar('\f')), 2) << extracted.toStdString();

  QProcess render;
  render.start(pdftoppm, {"-png", "-r", "40", pdf, folder + "/page"});
  ASSERT_TRUE(render.waitForFinished(30000));
  const QStringList pages = QDir(folder).entryList({"page-*.png"}, QDir::Files, QDir::Name);
  EXPECT_GE(pages.size(), 2);
  const QString keep = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR");
  if (!keep.isEmpty()) {
    QDir().mkpath(keep);
    for (const QString& page : pages) {
      QFile::remove(keep + "/log-print-" + page);
      QFile::copy(folder + "/" + page, keep + "/log-print-" + page);
    }
  }
}

// Edit > Delete with the log window in front clears the log, as the menu
// item offers.
TEST_F(LogWindowTest, EditDeleteClearsTheLogInFront) {
  log->AddText("line one\nline two\n");
  log->activateWindow();
  QCoreApplication::processEvents();
  ASSERT_EQ(gFrontWindow, log);
  auto* remove = TestApplication()->findChild<QAction*>("actionDelete");
  ASSERT_NE(remove, nullptr);
  log->SetMenuItems();
  TestApplication()->UpdateAllMenuStates();
  ASSERT_TRUE(remove->isEnabled());
  remove->trigger();
  QCoreApplication::processEvents();
  EXPECT_EQ(log->GetText(), "");
}
