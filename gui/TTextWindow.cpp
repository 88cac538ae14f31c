#include "gui/TTextWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QSettings>
#include <QTextDocument>

#include "gui/QuorinGlobals.h"
#include "gui/TWindowApplication.h"
#include "gui/TextPanes.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"

namespace {

QString FileNamePart(const QString& path) { return path.mid(path.lastIndexOf('/') + 1); }

// Reads the whole file as text; false when it cannot be opened.
bool ReadTextFile(const QString& path, QString& text) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
  text = QString::fromUtf8(file.readAll());
  return true;
}

QMessageBox::StandardButton AskToSave(TTextWindow* window) {
  return QMessageBox::warning(window, TTextWindow::tr("Application"),
                              TTextWindow::tr("The document has been modified.\nDo you want to save your changes?"),
                              QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
}

} // namespace

TTextWindow::SaveQuestion TTextWindow::sSaveQuestion = &AskToSave;

TTextWindow::TTextWindow(const char* name) : TWindow(nullptr) {
  SetUpEditor();
  SetWindowTitle(name ? FileNamePart(QString::fromUtf8(name)) : QString("Text Window"));
  // The base placed the window at the cascade position; keep that corner.
  resize(600, 300);
}

TTextWindow::TTextWindow(const QString& path) : TWindow(nullptr) {
  SetUpEditor();
  QString text;
  ReadTextFile(path, text);
  mTextEdit->setPlainText(text);
  mDocumentPath = path;
  SetWindowTitle(FileNamePart(path));
}

TTextWindow::~TTextWindow() = default;

void TTextWindow::SetUpEditor() {
  mTextEdit = new TPlainTextPane(this);
  setCentralWidget(mTextEdit);
  // The window's modified flag follows the document's, and so does the
  // state of Save (its shortcut works without the menu being opened).
  connect(mTextEdit->document(), &QTextDocument::modificationChanged, this, [this](bool modified) {
    setModified(modified);
    SetMenuItems();
  });
  SetupMenuCallBacks();
}

bool TTextWindow::LoadFile(const QString& path) {
  QString text;
  if (!ReadTextFile(path, text)) return false;
  mTextEdit->setPlainText(text);
  mDocumentPath = path;
  SetWindowTitle(FileNamePart(path));
  return true;
}

void TTextWindow::PrintText(const char* text) {
  mTextEdit->insertPlainText(text ? QString::fromUtf8(text) : QString());
  mTextEdit->ensureCursorVisible();
  mTextEdit->viewport()->update();
  setModified(true);
}

QString TTextWindow::GetText() const { return mTextEdit->toPlainText(); }

bool TTextWindow::isModified() const { return mTextEdit->document()->isModified() || TWindow::isModified(); }

void TTextWindow::setModified(bool modified) {
  if (mTextEdit) mTextEdit->document()->setModified(modified);
  TWindow::setModified(modified);
}

void TTextWindow::DoSizeWindow(short width, short height) { resize(width, height); }

void TTextWindow::MarkSaved() {
  mTextEdit->document()->setModified(false);
  setModified(false);
}

bool TTextWindow::fileSave() {
  if (mDocumentPath.isEmpty()) return fileSaveAs();
  // Written to a temporary file that replaces the old one only when the
  // whole text is out: a failed save never leaves a half-written file.
  QSaveFile file(mDocumentPath);
  bool written = file.open(QIODevice::WriteOnly);
  if (written) {
    // The plain text in UTF-8, as the platform's plain-text document writer
    // puts it (which closes its device and so cannot serve a QSaveFile).
    const QByteArray bytes = mTextEdit->toPlainText().toUtf8();
    written = file.write(bytes) == bytes.size() && file.commit();
  }
  if (!written) {
    const QString reason = file.errorString();
    PutMessage(QString("Error writing \"%1\": %2").arg(mDocumentPath, reason.isEmpty() ? QString("write failed") : reason));
    return false;
  }
  MarkSaved();
  return true;
}

QString TTextWindow::ProposedSaveAsPath(QString* filter) const {
  QString folder = QSettings().value("simulation/opendirectory").toString();
  if (folder.isEmpty()) folder = QDir::homePath();
  const QString title = windowTitle();
  QString name = title;
  const bool cif = title.contains("CIF_", Qt::CaseInsensitive);
  const bool json = title.contains("JSON_", Qt::CaseInsensitive);
  if (cif && name.startsWith("CIF_")) name = name.mid(4);
  if (json && name.startsWith("JSON_")) name = name.mid(5);
  const QString suffix = cif ? "cif" : json ? "json" : "txt";
  if (filter) {
    *filter = cif    ? "CIF Files (*.cif);;All Files (*)"
              : json ? "JSON Files (*.json);;All Files (*)"
                     : "Text Files (*.txt);;All Files (*)";
  }
  return folder + "/" + (name.isEmpty() ? QString("untitled") : name) + "." + suffix;
}

bool TTextWindow::fileSaveAs() {
  QString filter;
  const QString proposed = ProposedSaveAsPath(&filter);
  const QString chosen = QFileDialog::getSaveFileName(this, tr("Save as..."), proposed, filter);
  if (chosen.isEmpty()) return false;
  mDocumentPath = chosen;
  return fileSave();
}

void TTextWindow::PrintDocument(QPrinter* printer) { mTextEdit->print(printer); }

void TTextWindow::filePrint() {
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dialog(&printer, this);
  if (mTextEdit->textCursor().hasSelection()) dialog.setOption(QAbstractPrintDialog::PrintSelection);
  dialog.setWindowTitle(tr("Print Document"));
  if (dialog.exec() == QDialog::Accepted) PrintDocument(&printer);
}

void TTextWindow::filePrintPreview() {
  QPrinter printer(QPrinter::HighResolution);
  QPrintPreviewDialog preview(&printer, this);
  connect(&preview, &QPrintPreviewDialog::paintRequested, this, &TTextWindow::printPreview);
  preview.exec();
}

void TTextWindow::printPreview(QPrinter* printer) { PrintDocument(printer); }

bool TTextWindow::ExportPdf(const QString& path) {
  QString fileName = path;
  if (QFileInfo(fileName).suffix().isEmpty()) fileName += ".pdf";
  QFile::remove(fileName);
  {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(fileName);
    mTextEdit->document()->print(&printer);
  }
  // The printer reports no errors of its own: check that the file is there.
  if (QFileInfo(fileName).size() <= 0) {
    PutMessage(QString("Error writing \"%1\"").arg(fileName));
    return false;
  }
  return true;
}

void TTextWindow::filePrintPdf() {
  const QString chosen = QFileDialog::getSaveFileName(this, "Export PDF", QString(), "*.pdf");
  if (!chosen.isEmpty()) ExportPdf(chosen);
}

void TTextWindow::doCommandSave() {
  if (gFrontWindow == this) fileSave();
}

void TTextWindow::doCommandSaveAs() {
  if (gFrontWindow == this) fileSaveAs();
}

void TTextWindow::doCommandPrint() {
  if (gFrontWindow == this) filePrint();
}

void TTextWindow::doCommandCut() { mTextEdit->cut(); }
void TTextWindow::doCommandCopy() { mTextEdit->copy(); }
void TTextWindow::doCommandPaste() { mTextEdit->paste(); }
void TTextWindow::doCommandClear() { mTextEdit->textCursor().removeSelectedText(); }
void TTextWindow::doCommandUndo() { mTextEdit->undo(); }
void TTextWindow::doCommandRedo() { mTextEdit->redo(); }
void TTextWindow::doCommandSelectAll() { mTextEdit->selectAll(); }

bool TTextWindow::GetCommandStatus(unsigned long long id, bool* enabled, bool* marked) {
  const QTextDocument* document = mTextEdit->document();
  bool on = false;
  switch (static_cast<unsigned int>(id)) {
  case FourCharCode("save"): on = document->isModified() && !document->isEmpty(); break;
  case FourCharCode("svas"): on = !mDocumentPath.isEmpty(); break;
  case FourCharCode("cut "):
  case FourCharCode("clea"): on = mTextEdit->textCursor().hasSelection() && !mTextEdit->isReadOnly(); break;
  case FourCharCode("copy"): on = mTextEdit->textCursor().hasSelection(); break;
  case FourCharCode("past"): on = mTextEdit->canPaste(); break;
  case FourCharCode("undo"): on = document->isUndoAvailable(); break;
  case FourCharCode("redo"): on = document->isRedoAvailable(); break;
  case FourCharCode("sall"): on = !document->isEmpty(); break;
  default: return TWindow::GetCommandStatus(id, enabled, marked);
  }
  if (enabled) *enabled = on;
  return true;
}

void TTextWindow::on_actionFileMenuAboutToShow() {
  if (gFrontWindow != this || !gTheApp) return;
  TWindow::on_actionFileMenuAboutToShow();
  if (QAction* save = gTheApp->FindAction("actionSave")) {
    save->setEnabled(mTextEdit->document()->isModified() && !mTextEdit->document()->isEmpty());
    save->setText("Save \"" + windowTitle() + "\"...");
  }
  if (QAction* saveAs = gTheApp->FindAction("actionSave_As")) {
    saveAs->setEnabled(!mDocumentPath.isEmpty());
    saveAs->setText("Save As...");
  }
}

bool TTextWindow::AttemptClose() {
  if (gOptionKeyDown && gFrontWindow != this) return false;
  if (!mTextEdit->document()->isModified() || mDocumentPath.startsWith(":/")) return true;
  switch (sSaveQuestion(this)) {
  case QMessageBox::Save: return AnswerSave();
  case QMessageBox::Discard: MarkSaved(); return true;
  default: return false;
  }
}

void TTextWindow::closeEvent(QCloseEvent* event) {
  if (AttemptClose()) {
    event->accept();
    MarkSaved();
  } else {
    event->ignore();
  }
}

TStaticTextWindow::TStaticTextWindow(const char* name) : TTextWindow(name) {}
TStaticTextWindow::TStaticTextWindow(const QString& path) : TTextWindow(path) {}
TStaticTextWindow::~TStaticTextWindow() = default;
