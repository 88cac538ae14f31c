// Text windows: open, edit, save and read back, PDF export (checked with the
// poppler tools), failed saves, the close question and the Save As proposal.
// With QUORIN_SCREENSHOT_DIR naming a folder, the rendered PDF page is kept there.

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>

#include <unistd.h>

#include "gui/QuorinGlobals.h"
#include "app/TQuorinApplication.h"
#include "gui/TLogWindow.h"
#include "gui/TTextWindow.h"
#include "gui/TWindow.h"
#include "core/messaging/FourCharCode.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/TestFiles.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

QString FileText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "<unreadable>";
  return QString::fromUtf8(file.readAll());
}

class TextWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    savedQuestion = TTextWindow::sSaveQuestion;
  }
  void TearDown() override {
    TTextWindow::sSaveQuestion = savedQuestion;
    gOptionKeyDown = false;
    gFrontWindow = nullptr;
    QSettings().remove("simulation/opendirectory");
  }
  // The close question answers with the button and counts how often it came.
  static QMessageBox::StandardButton sAnswer;
  static int sAsked;
  static QMessageBox::StandardButton Answer(TTextWindow*) {
    ++sAsked;
    return sAnswer;
  }
  void AnswerCloseQuestionWith(QMessageBox::StandardButton button) {
    sAnswer = button;
    sAsked = 0;
    TTextWindow::sSaveQuestion = &Answer;
  }

  QTemporaryDir folder;
  TTextWindow::SaveQuestion savedQuestion = nullptr;
};

QMessageBox::StandardButton TextWindowTest::sAnswer = QMessageBox::Cancel;
int TextWindowTest::sAsked = 0;

} // namespace

TEST_F(TextWindowTest, OpenEditSaveAndReadBack) {
  const QString path = folder.path() + "/report.txt";
  WriteFile(path, "first line\nsecond line\n");
  TTextWindow window(path);
  gFrontWindow = &window;
  EXPECT_EQ(window.windowTitle(), "report.txt");
  EXPECT_EQ(window.DocumentPath(), path);
  EXPECT_EQ(window.GetText(), "first line\nsecond line\n");
  EXPECT_FALSE(window.isModified());

  window.TextEdit()->moveCursor(QTextCursor::End);
  window.PrintText("third line\n");
  EXPECT_TRUE(window.isModified());
  ASSERT_TRUE(window.fileSave());
  EXPECT_FALSE(window.isModified());
  EXPECT_EQ(FileText(path), "first line\nsecond line\nthird line\n");

  // Read back into a second window.
  TTextWindow reread("other");
  ASSERT_TRUE(reread.LoadFile(path));
  EXPECT_EQ(reread.GetText(), "first line\nsecond line\nthird line\n");
  EXPECT_EQ(reread.windowTitle(), "report.txt");
  EXPECT_FALSE(reread.LoadFile(folder.path() + "/missing.txt"));
  EXPECT_EQ(reread.GetText(), "first line\nsecond line\nthird line\n"); // unchanged on failure

  // A missing file gives an empty window with that title and path.
  TTextWindow missing(folder.path() + "/missing.txt");
  EXPECT_TRUE(missing.GetText().isEmpty());
  EXPECT_EQ(missing.windowTitle(), "missing.txt");
}

TEST_F(TextWindowTest, NamedWindowPlacement) {
  gWindowPosition = QPoint(200, 150);
  TTextWindow named("some/folder/notes.log");
  EXPECT_EQ(named.windowTitle(), "notes.log");
  EXPECT_EQ(named.geometry(), QRect(200, 150, 600, 300));
  EXPECT_TRUE(named.DocumentPath().isEmpty());
  TTextWindow unnamed(static_cast<const char*>(nullptr));
  EXPECT_EQ(unnamed.windowTitle(), "Text Window");
  named.DoSizeWindow(320, 240);
  EXPECT_EQ(named.geometry(), QRect(200, 150, 320, 240));
}

TEST_F(TextWindowTest, SaveIntoReadOnlyFolderReportsAndKeepsTheWindow) {
  // A folder nobody may write into. Permission bits do not stop the
  // superuser, so there the kernel's own read-only folder serves.
  QString readOnly = folder.path() + "/locked";
  QDir().mkpath(readOnly);
  QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  if (geteuid() == 0) readOnly = "/proc";
  const QString path = readOnly + "/cannot.txt";

  TTextWindow window("cannot.txt");
  gFrontWindow = &window;
  window.SetDocumentPath(path);
  window.PrintText("precious results\n");
  CapturingMessageSink sink;
  EXPECT_FALSE(window.fileSave());
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_TRUE(sink.messages()[0].startsWith("Error writing \"" + path + "\"")) << sink.messages()[0].toStdString();
  EXPECT_TRUE(window.isModified());
  EXPECT_TRUE(window.TextEdit()->document()->isModified());
  EXPECT_FALSE(QFile::exists(path));

  // Closing: the user chooses Save, the save fails again, the window stays.
  window.show();
  AnswerCloseQuestionWith(QMessageBox::Save);
  EXPECT_FALSE(window.close());
  EXPECT_EQ(sAsked, 1);
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(window.isModified());
  EXPECT_EQ(window.GetText(), "precious results\n");
  EXPECT_EQ(sink.messages().size(), 2);
  QFile::setPermissions(folder.path() + "/locked", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(TextWindowTest, CloseQuestion) {
  TTextWindow window("draft.txt");
  gFrontWindow = &window;
  AnswerCloseQuestionWith(QMessageBox::Cancel);
  EXPECT_TRUE(window.AttemptClose()); // unmodified: no question
  EXPECT_EQ(sAsked, 0);

  window.PrintText("x");
  EXPECT_FALSE(window.AttemptClose());
  EXPECT_EQ(sAsked, 1);
  EXPECT_TRUE(window.isModified());

  AnswerCloseQuestionWith(QMessageBox::Discard);
  EXPECT_TRUE(window.AttemptClose());
  EXPECT_FALSE(window.isModified());

  // A text from the compiled-in resources closes without a question.
  window.PrintText("y");
  window.SetDocumentPath(":/Datafiles/version.txt");
  AnswerCloseQuestionWith(QMessageBox::Cancel);
  EXPECT_TRUE(window.AttemptClose());
  EXPECT_EQ(sAsked, 0);

  // With Option held, a window that is not in front stays open, unasked.
  TTextWindow other("other.txt");
  gFrontWindow = &window;
  gOptionKeyDown = true;
  EXPECT_FALSE(other.AttemptClose());
  EXPECT_EQ(sAsked, 0);
}

TEST_F(TextWindowTest, SaveAsProposals) {
  QSettings().setValue("simulation/opendirectory", "/data/structures");
  struct Case {
    const char* title;
    const char* path;
    const char* filter;
  };
  const Case cases[] = {
      {"CIF_abc", "/data/structures/abc.cif", "CIF Files (*.cif);;All Files (*)"},
      {"JSON_xyz", "/data/structures/xyz.json", "JSON Files (*.json);;All Files (*)"},
      {"cif_x", "/data/structures/cif_x.cif", "CIF Files (*.cif);;All Files (*)"}, // prefix kept: case differs
      {"notes", "/data/structures/notes.txt", "Text Files (*.txt);;All Files (*)"},
      {"", "/data/structures/untitled.txt", "Text Files (*.txt);;All Files (*)"},
  };
  TTextWindow window("x");
  for (const Case& c : cases) {
    window.SetWindowTitle(c.title);
    QString filter;
    EXPECT_EQ(window.ProposedSaveAsPath(&filter), c.path) << c.title;
    EXPECT_EQ(filter, c.filter) << c.title;
  }
  QSettings().remove("simulation/opendirectory");
  window.SetWindowTitle("plain");
  EXPECT_EQ(window.ProposedSaveAsPath(nullptr), QDir::homePath() + "/plain.txt");
}

TEST_F(TextWindowTest, PdfExportShowsTheText) {
  const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
  const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
  if (pdftoppm.isEmpty() || pdftotext.isEmpty()) GTEST_SKIP() << "poppler-utils not installed";

  TTextWindow window("specimen.txt");
  window.PrintText("Silicon [110] thickness series\nDefocus -58 nm, Cs 1.2 mm\n");
  const QString base = folder.path() + "/specimen";
  ASSERT_TRUE(window.ExportPdf(base)); // ".pdf" is added to a name without suffix
  const QString pdf = base + ".pdf";
  ASSERT_TRUE(QFile::exists(pdf));

  QProcess text;
  text.start(pdftotext, {"-layout", pdf, "-"});
  ASSERT_TRUE(text.waitForFinished(30000));
  const QString extracted = QString::fromUtf8(text.readAllStandardOutput());
  EXPECT_TRUE(extracted.contains("Silicon [110] thickness series")) << extracted.toStdString();
  EXPECT_TRUE(extracted.contains("Defocus -58 nm, Cs 1.2 mm")) << extracted.toStdString();

  QProcess render;
  render.start(pdftoppm, {"-png", "-r", "60", "-singlefile", pdf, folder.path() + "/page"});
  ASSERT_TRUE(render.waitForFinished(30000));
  QImage page(folder.path() + "/page.png");
  ASSERT_FALSE(page.isNull());
  // Dark text on a white page, in the top part where the text starts.
  int dark = 0;
  for (int y = 0; y < page.height() / 4; ++y) {
    for (int x = 0; x < page.width(); ++x) dark += qGray(page.pixel(x, y)) < 128;
  }
  EXPECT_GT(dark, 100);
  EXPECT_EQ(qGray(page.pixel(page.width() - 2, page.height() - 2)), 255); // the rest is blank paper
  const QString keep = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR");
  if (!keep.isEmpty()) {
    QDir().mkpath(keep);
    QFile::remove(keep + "/text-window-page.png");
    QFile::copy(folder.path() + "/page.png", keep + "/text-window-page.png");
  }

  // A PDF that cannot be written is reported.
  CapturingMessageSink sink;
  EXPECT_FALSE(window.ExportPdf("/proc/nowhere/specimen.pdf"));
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_TRUE(sink.messages()[0].startsWith("Error writing"));
}

TEST_F(TextWindowTest, CancelledCloseQuestionCancelsTheQuit) {
  auto* window = new TTextWindow("unsaved.txt");
  QPointer<TTextWindow> alive(window);
  window->PrintText("results not yet saved\n");
  AnswerCloseQuestionWith(QMessageBox::Cancel);
  TestApplication()->quitApplication();
  EXPECT_EQ(sAsked, 1);
  EXPECT_FALSE(TestApplication()->isQuitting());
  EXPECT_FALSE(gIsQuitting);
  ASSERT_TRUE(alive);
  EXPECT_EQ(window->GetText(), "results not yet saved\n");
  window->TextEdit()->document()->setModified(false);
  delete window;
}

// The text covers text and log windows, so annotations over it would be
// invisible: their entries answer disabled and their codes do nothing.
TEST_F(TextWindowTest, AnnotationEntriesAreOffOverText) {
  auto* text = new TTextWindow("notes.txt");
  OpenLogWindow();
  const unsigned int codes[] = {FourCharCode("anbx"), FourCharCode("anln"), FourCharCode("anAr"), FourCharCode("anDR"),
                                FourCharCode("anov"), FourCharCode("ancr"), FourCharCode("anTX"), FourCharCode("ancl")};
  for (TWindow* window : {static_cast<TWindow*>(text), static_cast<TWindow*>(gLogWindow)}) {
    gFrontWindow = window;
    window->on_actionEditMenuAboutToShow();
    for (unsigned int code : codes) {
      bool enabled = true;
      EXPECT_TRUE(TestApplication()->GetCommandStatus(code, &enabled, nullptr));
      EXPECT_FALSE(enabled) << window->windowTitle().toStdString();
      EXPECT_FALSE(window->handleCommand(int(code)));
    }
    EXPECT_FALSE(TestApplication()->FindAction("actionAddRectAnnotation")->isEnabled());
    EXPECT_EQ(window->GetDisplayList(), nullptr);
  }
  // A plain window still takes them.
  auto* plain = new TWindow(nullptr);
  gFrontWindow = plain;
  bool enabled = false;
  EXPECT_TRUE(TestApplication()->GetCommandStatus(FourCharCode("anbx"), &enabled, nullptr));
  EXPECT_TRUE(enabled);
  EXPECT_TRUE(plain->handleCommand(int(FourCharCode("anbx"))));
  EXPECT_NE(plain->GetDisplayList(), nullptr);
  delete text;
  delete plain;
}
