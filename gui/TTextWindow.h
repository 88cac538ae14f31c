#pragma once
// Text windows: a plain text document in a document window. A text file read
// from disk, a report written line by line by a calculation, or structure
// data downloaded from a database. The user edits it, saves it as text, CIF
// or JSON (windows titled "CIF_..." or "JSON_..." hold downloaded structure
// data and propose that suffix), prints it, previews the print and exports
// it as PDF.
//
// A save that fails is shown to the user; the text then stays modified, and
// a window whose save failed while closing stays open.

#include <QMessageBox>
#include <QString>

#include "gui/TWindow.h"

class QPlainTextEdit;
class QPrinter;

class TTextWindow : public TWindow {
  Q_OBJECT

public:
  // An empty window titled with the file-name part of name ("Text Window"
  // without a name), 600 by 300 pixels at the cascade position.
  explicit TTextWindow(const char* name);
  // A window showing the file (an unreadable file gives an empty text),
  // titled with the file's name.
  explicit TTextWindow(const QString& path);
  ~TTextWindow() override;

  // Replaces the text by the file's; false when the file cannot be read.
  bool LoadFile(const QString& path);
  // Inserts the text at the cursor (null as empty text), scrolls to it and
  // marks the window modified.
  void PrintText(const char* text);
  QString GetText() const;
  QPlainTextEdit* TextEdit() const { return mTextEdit; }
  const QString& DocumentPath() const { return mDocumentPath; }
  void SetDocumentPath(const QString& path) { mDocumentPath = path; }

  bool isModified() const override;
  // The document's mark too, which the close question looks at.
  void setModified(bool modified) override;

  // The file Save As proposes (in the structure folder, named after the
  // title) and, in filter, the file-dialog filter that goes with its suffix.
  QString ProposedSaveAsPath(QString* filter) const;
  // Writes the document as PDF to path (".pdf" is added to a name without
  // suffix); false, with a message, when the file could not be written.
  bool ExportPdf(const QString& path);
  // Prints the document on the printer.
  void PrintDocument(QPrinter* printer);

  // The question asked before a modified text window closes; tests replace it.
  using SaveQuestion = QMessageBox::StandardButton (*)(TTextWindow* window);
  static SaveQuestion sSaveQuestion;

  bool AttemptClose() override;
  bool SaveForClose() override { return fileSave(); }
  void doCommandPrint() override;
  void doCommandSave() override;
  void doCommandSaveAs() override;
  void doCommandCut() override;
  void doCommandCopy() override;
  void doCommandPaste() override;
  void doCommandClear() override;
  void doCommandUndo() override;
  void doCommandRedo() override;
  void doCommandSelectAll() override;
  using TWindow::GetCommandStatus;
  bool GetCommandStatus(unsigned long long id, bool* enabled, bool* marked) override;
  // The text covers the window: no annotations over it.
  bool ShowsDrawnObjects() const override { return false; }

  virtual void DoSizeWindow(short width, short height);

public Q_SLOTS:
  void on_actionFileMenuAboutToShow() override;
  virtual bool fileSave();
  virtual bool fileSaveAs();
  virtual void filePrint();
  virtual void filePrintPreview();
  virtual void printPreview(QPrinter* printer);
  virtual void filePrintPdf();

protected:
  void closeEvent(QCloseEvent* event) override;

  QPlainTextEdit* mTextEdit = nullptr;
  QString mDocumentPath;

private:
  void SetUpEditor();
  void MarkSaved();
};

// A text window that other parts tell apart from ordinary text windows by
// its type; it behaves the same.
class TStaticTextWindow : public TTextWindow {
  Q_OBJECT

public:
  explicit TStaticTextWindow(const char* name);
  explicit TStaticTextWindow(const QString& path);
  ~TStaticTextWindow() override;
};
