#pragma once
// The log window: the one text window that every part of the system reports
// to (Report, WriteStatus). The user can clear it and save it as a text file.
// It is also the loader of files that arrive from outside the menus (the
// command line and the platform's file-open events), which picks the reader
// by the file's suffix.

#include <QString>

#include "gui/TWindow.h"

class QPlainTextEdit;

class TLogWindow : public TWindow {
  Q_OBJECT

public:
  TLogWindow();
  ~TLogWindow() override;

  void AddText(const char* text);
  void AddText(const QString& text);
  QString GetText() const;
  const QString& LastText() const { return mLastText; }
  const QString& SavePath() const { return mSavePath; }
  QPlainTextEdit* TextEdit() const { return mTextEdit; }

  bool AttemptClose() override;
  using TWindow::ListenToMessage;
  bool ListenToMessage(TMessage&) override { return false; }
  void doCommandClear() override;
  void doCommandSave() override;
  // The log holds no objects: Paste makes a new image of the clipboard's
  // image (the application's Paste).
  void doCommandPaste() override;
  // Save As of the File menu, on once the log has been saved.
  void doCommandSaveAs() override;
  // Save is on while the log holds unsaved text; Clear is always on.
  using TWindow::GetCommandStatus;
  bool GetCommandStatus(unsigned long long id, bool* enabled, bool* marked) override;
  // The text covers the window: no annotations over it.
  bool ShowsDrawnObjects() const override { return false; }
  void on_actionFileMenuAboutToShow() override;
  // Prints the whole text, every line, on as many pages as it needs, as text
  // (selectable in a PDF), not a picture of the visible part of the window.
  void RenderForPrinting(QPrinter* printer) override;

  // Saves the log to the path (the save path becomes it; null empties the
  // save path and writes nothing). ".txt" is added to a path without suffix.
  bool SaveContent(const char* path);
  void DoSizeWindow(short width, short height);

public Q_SLOTS:
  bool fileSave();
  bool fileSaveAs();
  void openFinderFile(QString path);
  void loadFile(QString path);
  void loadImageFile(QString path);
  void loadStructureFile(QString path);

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  // Writes the text to path; the log counts as saved only when the write
  // succeeded. A failure is shown to the user and the log stays modified.
  bool WriteLog(const QString& path);

  QPlainTextEdit* mTextEdit;
  QString mLastText;
  QString mSavePath;
};

// Saves the log first when asked, then clears it (both only while the log
// window is the front window), then lets pending events run once. Nothing
// while there is no log window.
void ClearLogWindow(bool save);
