#include "gui/TLogWindow.h"
#include "core/progress/EngineHooks.h"

#include <QAction>
#include <QBuffer>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QSaveFile>
#include <QScrollBar>
#include <QSettings>
#include <QTextDocument>
#include <QTextDocumentWriter>

#include "gui/QuorinGlobals.h"
#include "gui/RecentFiles.h"
#include "gui/TClipBoard.h"
#include "gui/TextPanes.h"
#include "gui/TWindowApplication.h"
#include "core/files/FileKinds.h"
#include "image/formats/ImageImport.h"
#include "image/formats/ReadFailureMessages.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"

namespace {

// The writer format for a file suffix: plain text unless the suffix names
// one of the rich formats of the text-document writer.
QByteArray WriterFormatForSuffix(const QString& suffix) {
  const QString s = suffix.toLower();
  if (s == "html" || s == "htm") return "HTML";
  if (s == "odt") return "ODF";
  if (s == "md") return "markdown";
  return "plaintext";
}

QString WithTextSuffix(const QString& path) { return QFileInfo(path).suffix().isEmpty() ? path + ".txt" : path; }

// A file that does not exist (a mistyped argument, a recent-list entry whose
// file was moved or deleted) is refused with a message naming it, also in
// the log, and leaves its recent list; a folder is refused as one.
bool RefuseVanishedFile(const QString& path, const char* recentListKey) {
  const QFileInfo file(path);
  if (file.isDir()) {
    ReportFileFailure(QStringLiteral("Error reading %1: it is a folder, not a file").arg(path));
    return true;
  }
  if (file.exists()) return false;
  ReportFileFailure(QStringLiteral("Error reading %1: the file was not found").arg(path));
  RemovePathFromRecentList(recentListKey, path);
  return true;
}

} // namespace

TLogWindow::TLogWindow() : TWindow(nullptr), mTextEdit(new TPlainTextPane(this)) {
  setCentralWidget(mTextEdit);
  QFont font("geneva", 12);
  mTextEdit->setFont(font);
  mTextEdit->setTabStopDistance(40);
  SetWindowType(FourCharCode("logW"));

  int x = 156;
  if (gToolWindow) {
    const QRect palette = gToolWindow->frameGeometry();
    if (palette.right() < 2 * palette.width()) x = palette.right() + 2;
  }
  setGeometry(x, 40, 800, 100);

  gLogWindow = this;
  SetupMenuCallBacks();
  SetWindowTitle("Log Window");
  // The Windows menu has an item of its own for the log window ("Log
  // Window", above the separator): the entry every window adds for itself
  // would name it twice.
  if (QAction* entry = GetWindowsMenuAction()) {
    RemoveWindowFromWindowsMenu(this);
    SetWindowsMenuAction(nullptr);
    delete entry;
  }
  SetWindowsMenu(this);
}

TLogWindow::~TLogWindow() {
  NotifyCommandersOfRemoval();
  if (gLogWindow == this) gLogWindow = nullptr;
}

void TLogWindow::AddText(const char* text) { AddText(text ? QString::fromUtf8(text) : QString()); }

void TLogWindow::AddText(const QString& text) {
  mLastText = text;
  mTextEdit->moveCursor(QTextCursor::End);
  mTextEdit->insertPlainText(text);
  mTextEdit->ensureCursorVisible();
  mTextEdit->viewport()->update();
}

QString TLogWindow::GetText() const { return mTextEdit->toPlainText(); }

bool TLogWindow::AttemptClose() { return gIsQuitting; }

void TLogWindow::closeEvent(QCloseEvent* event) {
  if (gIsQuitting)
    event->accept();
  else
    event->ignore();
}

void TLogWindow::doCommandClear() {
  if (gFrontWindow != this) return;
  mTextEdit->clear();
  mTextEdit->viewport()->update();
}

void TLogWindow::doCommandSave() {
  if (gFrontWindow != this) return;
  fileSaveAs();
}

bool TLogWindow::GetCommandStatus(unsigned long long id, bool* enabled, bool* marked) {
  switch (static_cast<unsigned int>(id)) {
  case FourCharCode("save"):
    if (enabled) *enabled = mTextEdit->document()->isModified() && !mTextEdit->document()->isEmpty();
    return true;
  case FourCharCode("svas"):
    if (enabled) *enabled = !mSavePath.isEmpty();
    return true;
  case FourCharCode("clos"):
    // The log window stays open while the program runs.
    if (enabled) *enabled = false;
    return true;
  case FourCharCode("clea"):
    if (enabled) *enabled = true;
    return true;
  case FourCharCode("past"):
    if (enabled) *enabled = ClipboardHoldsImage();
    return true;
  default: return TWindow::GetCommandStatus(id, enabled, marked);
  }
}

void TLogWindow::doCommandSaveAs() {
  if (gFrontWindow != this) return;
  fileSaveAs();
}

void TLogWindow::on_actionFileMenuAboutToShow() {
  if (gFrontWindow != this || !gTheApp) return;
  TWindow::on_actionFileMenuAboutToShow();
  if (auto* save = gTheApp->findChild<QAction*>("actionSave")) {
    save->setEnabled(mTextEdit->document()->isModified() && !mTextEdit->document()->isEmpty());
    save->setText("Save \"" + windowTitle() + "\"...");
  }
  if (auto* saveAs = gTheApp->findChild<QAction*>("actionSave_As")) {
    saveAs->setEnabled(!mSavePath.isEmpty());
    saveAs->setText("Save As...");
  }
}

bool TLogWindow::fileSaveAs() {
  const QString chosen = QFileDialog::getSaveFileName(this, tr("Save as..."), "Log.txt", tr("*.txt"));
  if (chosen.isEmpty()) return false;
  mSavePath = chosen;
  return fileSave();
}

bool TLogWindow::fileSave() {
  if (mSavePath.isEmpty()) return fileSaveAs();
  return WriteLog(WithTextSuffix(mSavePath));
}

bool TLogWindow::SaveContent(const char* path) {
  mSavePath = path ? QString::fromUtf8(path) : QString();
  if (mSavePath.isEmpty()) return false;
  return WriteLog(WithTextSuffix(mSavePath));
}

bool TLogWindow::WriteLog(const QString& path) {
  // Written to a temporary file that replaces the old one only when complete,
  // so a failed save never damages an earlier copy.
  // The document is formatted in memory first: the writer closes the device
  // it writes to, which a save file does not allow.
  QBuffer formatted;
  formatted.open(QIODevice::WriteOnly);
  QTextDocumentWriter writer(&formatted, WriterFormatForSuffix(QFileInfo(path).suffix()));
  const bool formattedOk = writer.write(mTextEdit->document());
  QSaveFile file(path);
  bool ok = formattedOk && file.open(QIODevice::WriteOnly);
  if (ok) {
    ok = file.write(formatted.data()) == formatted.data().size();
    ok = ok ? file.commit() : (file.cancelWriting(), false);
  }
  if (!ok) {
    PutMessage(QString("Unable to save the log to %1: %2").arg(path, file.errorString()));
    return false;
  }
  mTextEdit->document()->setModified(false);
  setModified(false);
  return true;
}

void TLogWindow::RenderForPrinting(QPrinter* printer) {
  if (printer) mTextEdit->print(printer);
}

void TLogWindow::DoSizeWindow(short width, short height) {
  const QRect r = geometry();
  setGeometry(r.left(), r.top(), width, height);
}

void TLogWindow::openFinderFile(QString path) { loadFile(path); }

void TLogWindow::loadFile(QString path) {
  if (path.isEmpty()) return;
  const FileKind kind = FileKindOfPath(path);
  if (IsImageFileKind(kind)) {
    loadImageFile(path);
  } else if (IsStructureFileKind(kind)) {
    loadStructureFile(path);
  } else {
    ReportFileFailure(UnknownFileKindMessage(path));
  }
}

void TLogWindow::loadImageFile(QString path) {
  if (path.isEmpty() || RefuseVanishedFile(path, "recentFileList")) return;
  // The reader reports its own failures; HDF5 and MATLAB files open in
  // their inspector and give no image here. A file may hold several images
  // (a DM file with an image and a profile): each is shown, and the file
  // goes to the top of the recent images.
  if (gTheApp) {
    gTheApp->openImageFile(path, false);
    return;
  }
  QSettings().setValue("images/opendirectory", QFileInfo(path).absolutePath());
  ShowImportedImages(ReadImagesFromFile(path));
}

void TLogWindow::doCommandPaste() {
  if (gTheApp) gTheApp->doCommandPaste();
}

void TLogWindow::loadStructureFile(QString path) {
  if (path.isEmpty() || RefuseVanishedFile(path, "recentStructureFileList")) return;
  // The application opens the document and keeps the recent list and the
  // folder; structure documents live above the window foundation, so
  // without an application object there is nothing to open them.
  if (gTheApp) gTheApp->openStructureFile(path);
}

void ClearLogWindow(bool save) {
  if (!gLogWindow) return;
  if (save) gLogWindow->doCommandSave();
  gLogWindow->doCommandClear();
  ProcessEngineEvents();
}
