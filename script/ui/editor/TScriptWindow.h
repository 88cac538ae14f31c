#pragma once
// The script window: a document window ('scrp') in which the user writes,
// opens, saves, prints and runs a script. Run hands the text (typographic
// quotes made plain, Latin-1) to ExecuteScript, which runs on the interface
// thread and processes events before each statement; Stop sets gAbort.
//
// Script files are read as UTF-8, the encoding they are saved in, and as
// Latin-1 when their bytes are not valid UTF-8. A save goes through a
// temporary file, so a failed save leaves the old file and the window
// modified ("Error writing ..."). Every close of a modified window asks
// (Save, Discard, Cancel); when several windows close, Cancel stops the rest.

#include <QByteArray>
#include <QList>
#include <QMessageBox>
#include <QString>

#include "gui/TWindow.h"

class QAction;
class QCheckBox;
class QComboBox;
class QCompleter;
class QFontComboBox;
class QPrinter;
class QPushButton;
class QStringListModel;
class QAbstractItemModel;
class QTextCharFormat;
class Highlighter;
class TTextEdit;

class TScriptWindow : public TWindow {
  Q_OBJECT

public:
  // A new, empty script window; the commander is not used.
  explicit TScriptWindow(TCommander* commander = nullptr);
  // A window holding the script of the file ("Error reading ..." and an
  // empty editor when it cannot be read; see loaded()).
  TScriptWindow(const QString& path, TCommander* commander);
  ~TScriptWindow() override;

  // Reads a script file into the editor; false when it cannot be read.
  bool load(const QString& path);
  bool loaded() const { return mLoaded; }
  void setCurrentFileName(const QString& name);
  const QString& currentFileName() const { return mFileName; }
  // The title without the modified mark; setTitleText gives the window a
  // title that shows the mark while the script has unsaved changes.
  QString titleText() const;
  void setTitleText(const QString& text);
  // Numbers an untitled window: "Untitled Script", then " 1", " 2", ... (a
  // freed number is taken again).
  void setNumberID();
  int numberID() const { return mNumber; }

  bool isRunning() const { return mRunning; }
  bool maybeSave();
  bool isModified() const override;
  // The window's script runs: a close stops it, after the window's question.
  bool CloseStopsWork() const override { return mRunning; }
  bool AskBeforeStoppingWork() override { return maybeSave(); }
  void setModified(bool modified) override;
  // While the script runs the window refuses (and stops the script).
  bool AttemptClose() override;
  bool SaveForClose() override { return fileSave(); }
  bool ShowsDrawnObjects() const override { return false; }
  bool ListenToMessage(TMessage&) override { return false; }

  TTextEdit* editor() const { return mEditor; }
  Highlighter* highlighter() const { return mHighlighter; }
  QAction* runAction() const { return mRunAction; }
  QCompleter* wordCompleter() const { return mCompleter; }

  // The word list of the completer: every non-empty line, trimmed; empty
  // when the file cannot be read.
  static QAbstractItemModel* modelFromFile(const QString& path, QObject* parent);

  void SetupMenuCallBacks() override;
  void doCommandClose() override;
  void doCommandSave() override;
  void doCommandSaveAs() override;
  void doCommandPrint() override;
  void doCommandCut() override;
  void doCommandCopy() override;
  void doCommandPaste() override;
  void doCommandClear() override;
  void doCommandUndo() override;
  void doCommandRedo() override;
  void doCommandSelectAll() override;
  using TWindow::GetCommandStatus;
  bool GetCommandStatus(unsigned long long id, bool* enabled, bool* marked) override;

  // The questions and dialogs of the window; tests replace them.
  using SaveQuestion = QMessageBox::StandardButton (*)(TScriptWindow* window);
  static SaveQuestion sSaveQuestion;
  // Answers the chosen path for Save As (proposed path given), empty for a
  // cancel.
  using SaveAsDialog = QString (*)(TScriptWindow* window, const QString& proposed);
  static SaveAsDialog sSaveAsDialog;

  // Number flags of untitled windows, one per number 0 to 99.
  static char tagID[100];

public Q_SLOTS:
  void fileNew();
  void fileOpen();
  bool fileSave();
  bool fileSaveAs();
  void filePrint();
  void filePrintPreview();
  void filePrintPdf();
  void setFontLockState();
  void setAsTextDefault();
  void updateCurrentTextStyle();
  void textFamily(const QString& family);
  void textSize(const QString& size);
  void setCurrentFont(const QFont& font);
  void currentCharFormatChanged(const QTextCharFormat& format);
  void startStop();
  void start();
  void stop();
  void onBackgroundChanged(BackgroundMode mode);
  void clipboardDataChanged();
  void printPreview(QPrinter* printer);
  void on_actionFileMenuAboutToShow() override;
  void on_actionEditMenuAboutToShow() override;

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  void construct();
  void setupRunActions();
  void setupEditor();
  void setTextDefaults();
  void fontChanged(const QFont& font);
  void mergeFormatOnWordOrSelection(const QTextCharFormat& format);
  void showRunState();

  QString mFileName;
  TTextEdit* mEditor = nullptr;
  Highlighter* mHighlighter = nullptr;
  QAction* mRunAction = nullptr;
  QCompleter* mCompleter = nullptr;
  QFontComboBox* mFamilyBox = nullptr;
  QComboBox* mSizeBox = nullptr;
  QCheckBox* mLockBox = nullptr;
  QPushButton* mDefaultButton = nullptr;
  bool mReady = true;
  bool mRunning = false;
  bool mFontsLocked = true;
  bool mLoaded = true;
  bool mCloseAfterRun = false;
  int mNumber = -1;
};

// Every open script window, in order of creation.
extern QList<TScriptWindow*> qScriptWindowList;

// The bytes Run hands to the interpreter: typographic quotes made plain,
// Latin-1 with "?" for a character outside it; a warning in the log names
// each line where that happened.
QByteArray ScriptBytesToRun(QString text);

// Opens and shows a new empty script window titled "Untitled Script" (with
// its number).
TScriptWindow* OpenNewScriptWindow();
// Opens and shows a script window for the file; null (after "Error reading
// ...") when the file cannot be read. A file already open in a window brings
// that window to the front instead.
TScriptWindow* OpenScriptWindow(const QString& path);
// Closes every script window, each asking about unsaved changes; false when
// the user cancelled one (the rest stay open).
bool CloseAllScriptWindows();
