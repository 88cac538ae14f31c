#include "script/ui/editor/TScriptWindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QStringDecoder>
#include <QStringListModel>
#include <QStyle>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>

#include "gui/ButtonGate.h"
#include "core/numeric/Abort.h"
#include "core/numeric/Messages.h"
#include "gui/QuorinGlobals.h"
#include "gui/TWindowApplication.h"
#include "core/files/ScriptFolder.h"
#include "core/progress/RunningCalculations.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/ui/editor/Highlighter.h"
#include "script/ui/editor/TTextEdit.h"

QList<TScriptWindow*> qScriptWindowList;
char TScriptWindow::tagID[100] = {};

namespace {

const QString kImageFolderKey = QStringLiteral("images/opendirectory");

QMessageBox::StandardButton AskToSave(TScriptWindow* window) {
  QMessageBox box(QMessageBox::Warning, QString(),
                  "The script document '" + window->titleText() +
                      "'\nhas been modified.\nDo you want to save your changes?",
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, window);
  box.setIconPixmap(QPixmap(QStringLiteral(":/Images/Quorin48.png")));
  return QMessageBox::StandardButton(box.exec());
}

QString ChooseSaveAsPath(TScriptWindow* window, const QString& proposed) {
  return QFileDialog::getSaveFileName(window, QStringLiteral("Save as..."), proposed,
                                      QStringLiteral("Text files (*.txt *.s)"));
}

// A script's text from its bytes: an HTML file gives its plain text; other
// bytes are UTF-8, or Latin-1 when they are not valid UTF-8.
QString ScriptTextOfBytes(const QByteArray& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(bytes);
  if (utf8.hasError()) text = QString::fromLatin1(bytes);
  if (Qt::mightBeRichText(text)) {
    QTextDocument scratch;
    scratch.setHtml(text);
    return scratch.toPlainText();
  }
  return text;
}

// The name Save As stores under: a name without ".txt" or ".s" gets ".txt".
QString WithScriptSuffix(const QString& name) {
  const QString suffix = QFileInfo(name).suffix().toLower();
  return suffix == "txt" || suffix == "s" ? name : name + ".txt";
}

}  // namespace

QByteArray ScriptBytesToRun(QString text) {
  text.replace(QChar(0x201C), '"').replace(QChar(0x201D), '"');
  text.replace(QChar(0x2018), '\'').replace(QChar(0x2019), '\'');
  int line = 1;
  int warned = 0;
  for (QChar c : text) {
    if (c == '\n') {
      ++line;
    } else if (c.unicode() > 0xFF && warned != line) {
      warned = line;
      Report(QStringLiteral("Warning: line %1 holds a character that runs as \"?\"\n").arg(line));
    }
  }
  QByteArray bytes;
  bytes.reserve(text.size());
  for (QChar c : text) bytes.append(c.unicode() > 0xFF ? '?' : char(c.unicode()));
  return bytes;
}

TScriptWindow::SaveQuestion TScriptWindow::sSaveQuestion = &AskToSave;
TScriptWindow::SaveAsDialog TScriptWindow::sSaveAsDialog = &ChooseSaveAsPath;

TScriptWindow::TScriptWindow(TCommander*) : TWindow(nullptr) {
  construct();
  setCurrentFileName(QString());
  resize(640, 480);
}

TScriptWindow::TScriptWindow(const QString& path, TCommander*) : TWindow(nullptr) {
  construct();
  resize(640, 480);
  mLoaded = load(path);
  if (!mLoaded) setCurrentFileName(QString());
}

void TScriptWindow::construct() {
  SetWindowType(FourCharCode("scrp"));
  setToolButtonStyle(Qt::ToolButtonFollowStyle);
  setupRunActions();
  setupEditor();
  mEditor->setFocus();
  QTextDocument* document = mEditor->document();
  connect(document, &QTextDocument::modificationChanged, this, [this](bool modified) {
    TWindow::setModified(modified);
    setWindowModified(modified);
    SetMenuItems();
  });
  connect(document, &QTextDocument::blockCountChanged, this, [this] { updateCurrentTextStyle(); });
  connect(mEditor, &QTextEdit::cursorPositionChanged, mEditor, [this] { mEditor->viewport()->update(); });
  connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &TScriptWindow::clipboardDataChanged);
  connect(this, &TWindow::backgroundModeChanged, this, &TScriptWindow::onBackgroundChanged);
  document->setModified(false);
  SetupMenuCallBacks();
  gFrontWindow = this;
  qScriptWindowList.append(this);
  mFamilyBox->setEditable(false);
  mFamilyBox->setEnabled(false);
  mFamilyBox->hide();
}

TScriptWindow::~TScriptWindow() {
  qScriptWindowList.removeAll(this);
  if (mNumber >= 0 && mNumber < 100) tagID[mNumber] = 0;
}

void TScriptWindow::setupRunActions() {
  QToolBar* bar = addToolBar(QStringLiteral("Control"));
  mRunAction = new QAction(QIcon(QStringLiteral(":/Images/runScript.png")), QStringLiteral("&Run"), this);
  mRunAction->setPriority(QAction::LowPriority);
  mRunAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
  connect(mRunAction, &QAction::triggered, this, &TScriptWindow::startStop);
  bar->addAction(mRunAction);

  mFamilyBox = new QFontComboBox(bar);
  bar->addWidget(mFamilyBox)->setVisible(false);
  connect(mFamilyBox, &QFontComboBox::textActivated, this, &TScriptWindow::textFamily);

  mLockBox = new QCheckBox(QStringLiteral("unlock"), bar);
  mLockBox->setObjectName(QStringLiteral("lockFonts"));
  mLockBox->setChecked(true);
  bar->addWidget(mLockBox);
  connect(mLockBox, &QCheckBox::clicked, this, &TScriptWindow::setFontLockState);

  mSizeBox = new QComboBox(bar);
  mSizeBox->setObjectName(QStringLiteral("comboSize"));
  mSizeBox->setEditable(true);
  for (int size : QFontDatabase::standardSizes()) mSizeBox->addItem(QString::number(size));
  mSizeBox->setCurrentIndex(mSizeBox->findText(QString::number(QApplication::font().pointSize())));
  bar->addWidget(mSizeBox);
  connect(mSizeBox, &QComboBox::textActivated, this, &TScriptWindow::textSize);

  mDefaultButton = new QPushButton(QStringLiteral("Set as Default"), bar);
  mDefaultButton->setObjectName(QStringLiteral("setAsDefault"));
  bar->addWidget(mDefaultButton);
  ConnectClick(mDefaultButton, this, &TScriptWindow::setAsTextDefault);
  setFontLockState();
}

void TScriptWindow::setupEditor() {
  mEditor = new TTextEdit(this);
  mCompleter = new QCompleter(this);
  mCompleter->setModel(modelFromFile(QStringLiteral(":/resources/wordlist.txt"), mCompleter));
  mCompleter->setModelSorting(QCompleter::CaseInsensitivelySortedModel);
  mCompleter->setCaseSensitivity(Qt::CaseInsensitive);
  mCompleter->setWrapAround(false);
  mEditor->setCompleter(mCompleter);
  setCentralWidget(mEditor);
  setTextDefaults();
}

QAbstractItemModel* TScriptWindow::modelFromFile(const QString& path, QObject* parent) {
  QFile file(path);
  QStringList words;
  if (file.open(QIODevice::ReadOnly)) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    while (!file.atEnd()) {
      const QString line = QString::fromUtf8(file.readLine()).trimmed();
      if (!line.isEmpty()) words << line;
    }
    QApplication::restoreOverrideCursor();
  }
  return new QStringListModel(words, parent);
}

// ---- file name, number, reading and saving ----

void TScriptWindow::setCurrentFileName(const QString& name) {
  mFileName = name;
  mEditor->document()->setModified(false);
  setTitleText(name.isEmpty() ? QStringLiteral("untitled.txt") : QFileInfo(name).fileName());
}

// The title carries Qt's placeholder for the modified mark: the window shows
// "*" there while the script has unsaved changes.
void TScriptWindow::setTitleText(const QString& text) { SetWindowTitle(text + QStringLiteral("[*]")); }

QString TScriptWindow::titleText() const { return windowTitle().remove(QStringLiteral("[*]")); }

void TScriptWindow::setNumberID() {
  for (int n = 0; n < 100; ++n) {
    if (tagID[n]) continue;
    tagID[n] = 1;
    mNumber = n;
    if (n > 0) setTitleText(titleText() + QStringLiteral(" %1").arg(n));
    return;
  }
}

bool TScriptWindow::load(const QString& path) {
  QFile file(path);
  if (!file.exists() || !file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return false;
  mEditor->setPlainText(ScriptTextOfBytes(bytes));
  mEditor->document()->setModified(false);
  setCurrentFileName(path);
  return true;
}

bool TScriptWindow::fileSave() {
  if (mFileName.isEmpty()) return fileSaveAs();
  // A temporary file replaces the old one only when the whole text is out.
  QSaveFile file(mFileName);
  const QByteArray bytes = mEditor->toPlainText().toUtf8();
  const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
  if (!written) {
    PutMessage(QStringLiteral("Error writing \"%1\": %2").arg(mFileName, file.errorString()));
    return false;
  }
  mEditor->document()->setModified(false);
  setCurrentScriptFile(QFileInfo(mFileName).absoluteFilePath());
  if (gTheApp) gTheApp->updateWindowsMenu(this);
  updateRecentScriptFileActions();
  return true;
}

bool TScriptWindow::fileSaveAs() {
  QString folder = QSettings().value(kImageFolderKey).toString();
  if (folder.isEmpty()) folder = gTheScriptFilePath.isEmpty() ? QDir::homePath() : gTheScriptFilePath;
  const QString proposed = folder + "/" + titleText();
  const QString chosen = sSaveAsDialog(this, proposed);
  if (chosen.isEmpty()) return false;
  QSettings().setValue(kImageFolderKey, QFileInfo(chosen).absolutePath());
  // The document stays modified until the save has succeeded.
  const QString previous = mFileName;
  mFileName = WithScriptSuffix(chosen);
  if (fileSave()) {
    setCurrentFileName(mFileName);
    return true;
  }
  mFileName = previous;
  return false;
}

void TScriptWindow::fileOpen() {
  if (gFrontWindow != this) return;
  gShowingOpenFileDialog = true;
  const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open Script File..."),
                                                    QSettings().value(kImageFolderKey).toString(),
                                                    QStringLiteral("Script Files (*.txt *.s *.rtf)"));
  gShowingOpenFileDialog = false;
  if (!path.isEmpty()) OpenScriptWindow(path);
}

void TScriptWindow::fileNew() {
  if (gFrontWindow == this) OpenNewScriptWindow();
}

// ---- printing ----

void TScriptWindow::filePrint() {
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dialog(&printer, this);
  dialog.setWindowTitle(QStringLiteral("Print Document"));
  if (mEditor->textCursor().hasSelection()) dialog.setOption(QAbstractPrintDialog::PrintSelection);
  if (dialog.exec() == QDialog::Accepted) mEditor->print(&printer);
}

void TScriptWindow::filePrintPreview() {
  QPrinter printer(QPrinter::HighResolution);
  QPrintPreviewDialog preview(&printer, this);
  connect(&preview, &QPrintPreviewDialog::paintRequested, this, &TScriptWindow::printPreview);
  preview.exec();
}

void TScriptWindow::printPreview(QPrinter* printer) { mEditor->print(printer); }

void TScriptWindow::filePrintPdf() {
  QString folder = QSettings().value(QStringLiteral("simulation/opendirectory")).toString();
  if (folder.isEmpty()) folder = QDir::homePath();
  QString name =
      QFileDialog::getSaveFileName(this, QStringLiteral("Export PDF"), folder + "/untitled", QStringLiteral("*.pdf"));
  if (name.isEmpty()) return;
  if (QFileInfo(name).suffix().isEmpty()) name += ".pdf";
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(name);
  mEditor->document()->print(&printer);
}

// ---- fonts ----

void TScriptWindow::setTextDefaults() {
  QSettings settings;
  settings.beginGroup(QStringLiteral("Scripting"));
  QFont font(settings.value(QStringLiteral("defaultFont"), QStringLiteral("monaco")).toString());
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  font.setPointSize(settings.value(QStringLiteral("defaultTextSize"), 14).toInt());
  mEditor->setFont(font);
  mEditor->document()->setDefaultFont(font);
  mHighlighter = new Highlighter(mEditor->document());
  fontChanged(font);
  mEditor->updateLineNumberAreaWidth();
}

void TScriptWindow::setAsTextDefault() {
  QSettings settings;
  settings.beginGroup(QStringLiteral("Scripting"));
  settings.setValue(QStringLiteral("defaultFont"), mFamilyBox->currentText());
  settings.setValue(QStringLiteral("defaultTextSize"), mSizeBox->currentText());
}

void TScriptWindow::setFontLockState() {
  mFontsLocked = mLockBox->isChecked();
  mFamilyBox->setEditable(!mFontsLocked);
  mFamilyBox->setEnabled(!mFontsLocked);
  mLockBox->setText(mFontsLocked ? QStringLiteral("unlock") : QStringLiteral("lock"));
  const QString shade = GetBackgroundMode() == 1 ? QStringLiteral("Black") : QStringLiteral("White");
  mLockBox->setIcon(QIcon(QStringLiteral(":/Images/lockIcon%1%2.png")
                              .arg(mFontsLocked ? QStringLiteral("Locked") : QStringLiteral("Unlocked"), shade)));
}

// The whole script shows in one family and size: the editor's font.
void TScriptWindow::mergeFormatOnWordOrSelection(const QTextCharFormat& format) {
  QFont font = mEditor->font();
  if (format.hasProperty(QTextFormat::FontFamilies)) font.setFamilies(format.fontFamilies().toStringList());
  if (format.hasProperty(QTextFormat::FontPointSize) && format.fontPointSize() > 0)
    font.setPointSizeF(format.fontPointSize());
  mEditor->setFont(font);
  mEditor->document()->setDefaultFont(font);
  mEditor->updateLineNumberAreaWidth();
}

void TScriptWindow::textFamily(const QString& family) {
  QTextCharFormat format;
  format.setFontFamilies({family});
  mergeFormatOnWordOrSelection(format);
}

void TScriptWindow::textSize(const QString& size) {
  const double points = size.toDouble();
  if (points <= 0) return;
  QTextCharFormat format;
  format.setFontPointSize(points);
  mergeFormatOnWordOrSelection(format);
}

void TScriptWindow::updateCurrentTextStyle() {
  QTextCharFormat format;
  format.setFontFamilies({mFamilyBox->currentText()});
  if (mSizeBox->currentText().toDouble() > 0) format.setFontPointSize(mSizeBox->currentText().toDouble());
  mergeFormatOnWordOrSelection(format);
}

void TScriptWindow::fontChanged(const QFont& font) {
  mFamilyBox->setCurrentIndex(mFamilyBox->findText(QFontInfo(font).family()));
  mSizeBox->setCurrentIndex(mSizeBox->findText(QString::number(font.pointSize())));
}

void TScriptWindow::currentCharFormatChanged(const QTextCharFormat& format) { fontChanged(format.font()); }

void TScriptWindow::setCurrentFont(const QFont& font) {
  QTextCharFormat format;
  format.setFont(font);
  mergeFormatOnWordOrSelection(format);
}

void TScriptWindow::onBackgroundChanged(BackgroundMode mode) {
  if (mode == 1) mHighlighter->setDarkModeScheme();
  else if (mode == 0) mHighlighter->setLightModeScheme();
  else return;
  mHighlighter->rehighlight();
  setFontLockState();
}

// ---- running ----

void TScriptWindow::startStop() {
  if (mRunning) stop();
  else start();
}

void TScriptWindow::showRunState() {
  mRunAction->setIcon(QIcon(mRunning ? QStringLiteral(":/Images/stopScript.png") : QStringLiteral(":/Images/runScript.png")));
  mRunAction->setText(mRunning ? QStringLiteral("&Stop") : QStringLiteral("&Run"));
  mRunAction->setShortcut(mRunning ? QKeySequence(Qt::CTRL | Qt::Key_Period) : QKeySequence(Qt::CTRL | Qt::Key_R));
}

void TScriptWindow::start() {
  // One work runs at a time: a script, whichever window started it, or a
  // calculation or command whose events gave this Run.
  if (mRunning || ScriptIsRunning()) {
    ReportScriptCurrentlyRunning(QStringLiteral("Run"));
    return;
  }
  if (RefuseSecondWork(QStringLiteral("Run"))) return;
  // A script saved in a file finds the files it names without a folder
  // beside itself; an untitled one in the script folder as it stands.
  if (!mFileName.isEmpty() && !mFileName.startsWith(QLatin1Char(':')))
    gTheScriptFilePath = QFileInfo(mFileName).absolutePath();
  if (gTheScriptFilePath.isEmpty()) InitializeWorkingDirectory();
  mRunning = true;
  showRunState();
  UpdateWindow();
  const QByteArray bytes = ScriptBytesToRun(mEditor->document()->toPlainText());
  // The window stays while its script runs: a close waits for the end.
  setAttribute(Qt::WA_DeleteOnClose, false);
  SetScriptNameForErrors(titleText().toStdString());
  ExecuteScript(bytes.constData(), long(bytes.size()));
  mRunning = false;
  showRunState();
  setAttribute(Qt::WA_DeleteOnClose, true);
  // A close asked for during the run comes now, with its question.
  if (mCloseAfterRun) {
    mCloseAfterRun = false;
    QTimer::singleShot(0, this, [this] { close(); });
  }
}

void TScriptWindow::stop() {
  if (!mRunning) {
    WriteStatus("No Script is running");
    return;
  }
  RequestScriptStop();
}

// ---- modified state and closing ----

bool TScriptWindow::isModified() const {
  const bool modified = mEditor->document()->isModified();
  const_cast<TScriptWindow*>(this)->TWindow::setModified(modified);
  return modified;
}

void TScriptWindow::setModified(bool modified) {
  mEditor->document()->setModified(modified);
  TWindow::setModified(modified);
  setWindowModified(modified);
}

bool TScriptWindow::AttemptClose() {
  if (mRunning) {
    stop();
    return false;
  }
  return maybeSave();
}

bool TScriptWindow::maybeSave() {
  if (!mEditor->document()->isModified() || mFileName.startsWith(":/")) return true;
  switch (sSaveQuestion(this)) {
  case QMessageBox::Save: return AnswerSave();
  case QMessageBox::Discard: mEditor->document()->setModified(false); return true;
  default: return false;
  }
}

void TScriptWindow::closeEvent(QCloseEvent* event) {
  if (mRunning) {
    // The script is stopped first; the window closes once it has ended.
    stop();
    mCloseAfterRun = true;
    event->ignore();
    return;
  }
  // Shift closes every script window; each modified one asks.
  if (mShiftDown) {
    const bool allAgreed = ForEachOpenWindow(qScriptWindowList, [this](TScriptWindow* w) {
      if (w == this || w->mRunning) return true;
      if (!w->maybeSave()) return false;
      w->mEditor->document()->setModified(false);
      w->close();
      return true;
    });
    if (!allAgreed) {
      event->ignore();
      return;
    }
  }
  if (maybeSave()) event->accept();
  else event->ignore();
}

void TScriptWindow::doCommandClose() {
  if (gFrontWindow != this) return;
  if (mOptionDown || gOptionKeyDown) {
    CloseAllScriptWindows();
    return;
  }
  if (maybeSave()) {
    mEditor->document()->setModified(false);
    CloseWindow();
  }
}

void TScriptWindow::doCommandSave() {
  if (gFrontWindow == this) fileSave();
}

void TScriptWindow::doCommandSaveAs() {
  if (gFrontWindow == this) fileSaveAs();
}

void TScriptWindow::doCommandPrint() {
  if (gFrontWindow == this) filePrint();
}

void TScriptWindow::doCommandCut() { mEditor->cut(); }
void TScriptWindow::doCommandCopy() { mEditor->copy(); }
void TScriptWindow::doCommandPaste() { mEditor->paste(); }
void TScriptWindow::doCommandClear() { mEditor->textCursor().removeSelectedText(); }
void TScriptWindow::doCommandUndo() { mEditor->undo(); }
void TScriptWindow::doCommandRedo() { mEditor->redo(); }
void TScriptWindow::doCommandSelectAll() { mEditor->selectAll(); }

bool TScriptWindow::GetCommandStatus(unsigned long long id, bool* enabled, bool* marked) {
  const QTextDocument* document = mEditor->document();
  bool on = false;
  switch (static_cast<unsigned int>(id)) {
  case FourCharCode("save"): on = document->isModified(); break;
  case FourCharCode("svas"): on = !mFileName.isEmpty(); break;
  case FourCharCode("cut "):
  case FourCharCode("clea"): on = mEditor->textCursor().hasSelection(); break;
  case FourCharCode("copy"): on = mEditor->textCursor().hasSelection(); break;
  case FourCharCode("past"): on = mEditor->canPaste(); break;
  case FourCharCode("undo"): on = document->isUndoAvailable(); break;
  case FourCharCode("redo"): on = document->isRedoAvailable(); break;
  case FourCharCode("sall"): on = true; break;
  default: return TWindow::GetCommandStatus(id, enabled, marked);
  }
  if (enabled) *enabled = on;
  if (marked) *marked = false;
  return true;
}

void TScriptWindow::SetupMenuCallBacks() { TWindow::SetupMenuCallBacks(); }

void TScriptWindow::clipboardDataChanged() {
  if (!gTheApp || gFrontWindow != this) return;
  if (const QMimeData* data = QApplication::clipboard()->mimeData())
    if (QAction* paste = gTheApp->FindAction("actionPaste")) paste->setEnabled(data->hasText());
}

void TScriptWindow::on_actionFileMenuAboutToShow() {
  if (gFrontWindow != this || !gTheApp) return;
  TWindow::on_actionFileMenuAboutToShow();
  if (QAction* save = gTheApp->FindAction("actionSave")) {
    save->setEnabled(mEditor->document()->isModified());
    save->setText("Save " + titleText() + (mFileName.isEmpty() ? "..." : ""));
  }
  if (QAction* saveAs = gTheApp->FindAction("actionSave_As")) {
    saveAs->setEnabled(!mFileName.isEmpty());
    saveAs->setText("Save As...");
  }
}

void TScriptWindow::on_actionEditMenuAboutToShow() {
  if (gFrontWindow != this || !gTheApp) return;
  TWindow::on_actionEditMenuAboutToShow();
  const struct {
    const char* action;
    const char* text;
    bool on;
  } items[] = {
      {"actionPasteInto", "Paste Into", false},
      {"actionDelete", "Delete", false},
      {"actionDuplicate", "Duplicate", false},
      {"actionSelect_All", "Select All", true},
  };
  for (const auto& item : items) {
    if (QAction* a = gTheApp->FindAction(item.action)) {
      a->setText(item.text);
      a->setEnabled(item.on);
    }
  }
}

// ---- opening and closing windows ----

TScriptWindow* OpenNewScriptWindow() {
  auto* window = new TScriptWindow(nullptr);
  window->setTitleText(QStringLiteral("Untitled Script"));
  window->setNumberID();
  window->show();
  window->activateWindow();
  return window;
}

// The open window on this file, if any (paths compared as absolute, and
// through links when the file exists).
TScriptWindow* WindowOnFile(const QString& path) {
  const QFileInfo wanted(path);
  for (TScriptWindow* w : qScriptWindowList) {
    if (w->currentFileName().isEmpty()) continue;
    const QFileInfo shown(w->currentFileName());
    if (shown.absoluteFilePath() == wanted.absoluteFilePath()) return w;
    if (wanted.exists() && shown.canonicalFilePath() == wanted.canonicalFilePath()) return w;
  }
  return nullptr;
}

TScriptWindow* OpenScriptWindow(const QString& path) {
  // A file has one window: opening it again brings that window to the front
  // with its text as it is, unsaved changes included.
  if (TScriptWindow* open = WindowOnFile(path)) {
    open->show();
    open->bringToFront();
    gFrontWindow = open;
    return open;
  }
  auto* window = new TScriptWindow(path, nullptr);
  if (!window->loaded()) {
    delete window;
    PutMessage(QStringLiteral("Error reading \"%1\"").arg(path));
    return nullptr;
  }
  window->show();
  window->activateWindow();
  return window;
}

bool CloseAllScriptWindows() {
  return ForEachOpenWindow(qScriptWindowList, [](TScriptWindow* w) {
    if (!w->maybeSave()) return false;
    w->setModified(false);
    w->close();
    return true;
  });
}
