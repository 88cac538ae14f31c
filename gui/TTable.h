#pragma once
// TTable: the document window that shows numbers in a grid, the pixel values
// of an image or of an array, and the base of the result tables of other
// subsystems. It is a commander that tells its listeners which row ("sRow"),
// column ("sCol") and cell ("sCel") the user selected, and a listener that
// selects a row or column when told to ("sRow", "sCol"), so that a table and
// the objects it lists follow each other's selection.
//
// The grid is a view over a model that writes each cell's text when the
// cell is drawn, so tables of large images open at once; texts set with
// setText are kept apart from the data. Rows and columns are counted from 1
// in the table's own interface (TableCell, labels, messages sRow and sCol)
// and from 0 in setText/text(int, int) and "sCel".
//
// A table built from an image owns the image (and the copy of its array that
// the cells read) and deletes it when it closes; callers that keep their
// image hand a copy. Interface thread only.

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <cstdint>

#include "gui/TWindow.h"
#include "core/messaging/Commander.h"
#include "image/ImageWindowHooks.h"

class QTableView;
class TArray;
class TImage;
class TTableModel;

// A cell: row and column, both counted from 1.
struct TableCell {
  int32_t row = 0;
  int32_t column = 0;
};

class TTable : public TWindow, public TCommander, public TImageHost {
  Q_OBJECT

public:
  // An empty table (kind Tabl), filled later by createTableContent; not shown.
  explicit TTable(TCommander* commander);
  // A table of placeholder cells (row x 1000 + column, counted from 0),
  // labelled R1.. and C1..; not shown.
  TTable(int columns, int rows, short columnWidth, short rowHeight, TCommander* commander);
  // The values of the array, which the table takes; titled "Fitted Gaussians", shown.
  TTable(TArray* array, short columnWidth, short rowHeight, TCommander* commander);
  // The pixel values of the image, which the table takes; titled with its
  // tag and the image's name, shown.
  TTable(TImage* image, short columnWidth, short rowHeight, TCommander* commander);
  // The same with column width 60, row height 24 and the given title.
  TTable(TImage* image, const char* title, TCommander* commander);
  ~TTable() override;

  // Gives an empty table its rows and columns of placeholder cells.
  void createTableContent(int rows, int columns);

  virtual void SetCellData(TableCell& cell, void* value);
  // Writes the cell's value from the data array (a float); true.
  virtual bool FetchCellData(TableCell& cell, void* value);
  virtual void setText(TableCell& cell, const QString& text);
  virtual QString text(TableCell& cell);
  // Row and column counted from 0; a cell outside the table is left alone
  // (an empty text).
  virtual void setText(int row, int column, const QString& text);
  virtual QString text(int row, int column);
  // Text colour (invalid: the table's own) and bold face of a cell, counted
  // from 0 as setText(int, int).
  void SetCellTextColor(int row, int column, const QColor& color);
  QColor CellTextColor(int row, int column) const;
  void SetCellBold(int row, int column, bool bold);
  bool CellBold(int row, int column) const;
  QFont CellFont(int row, int column) const;
  virtual void ClickCell(TableCell& cell);
  virtual void SelectRow(int row);
  virtual void SelectColumn(int column);
  virtual void ClickInColLabel(int column) { SelectColumn(column); }
  virtual void ClickInRowLabel(int row) { SelectRow(row); }
  virtual void SortByColumn(int) {}
  virtual void SortByRow(int) {}
  // Writes the table as tab-separated text; false (and "Error writing ...")
  // when the file cannot be written. The 8-bit form leaves out the header
  // line and the row labels of an image table.
  virtual bool SaveContent(const char* path);
  virtual bool SaveContent(const QString& path);

  // Labels and sizes (numbers counted from 1; outside the lists ignored).
  void SetRowLabel(int row, const char* text);
  void SetColLabel(int column, const char* text);
  // Latin-1 into a 256-byte buffer; empty outside the lists.
  void GetRowLabel(int row, char* text) const;
  void GetColLabel(int column, char* text) const;
  void SetRowHeight(int height);
  void SetColWidth(int width);

  void SetTitle(const QString& title);
  void SetTableTitle(const char* title);

  // Tags "A<n>" from the shared table of 500; a tag above 499 or held by
  // another window gives the lowest free one.
  void AssignWindowTag(int n) override;
  void SetWindowTag(int n) override;

  using TWindow::ListenToMessage;
  bool ListenToMessage(TMessage& message) override;
  void doCommandSave() override;
  // Asks for the file through ChooseSaveFile ("Save Table As:", kind
  // 'TEXT'), proposing the image's name with ".txt" or the window title's
  // text after its colon.
  void doCommandSaveAs() override;
  bool isModified() const override;
  void setModified(bool modified) override;
  // A table whose image is modified asks before it closes.
  bool AttemptClose() override;
  bool SaveForClose() override;

  void SetupMenuCallBacks() override;
  void on_actionFileMenuAboutToShow() override;
  void on_actionViewMenuAboutToShow() override;
  void on_actionImageMenuAboutToShow() override;
  virtual void on_actionDisplayTypeMenuAboutToShow();
  using TWindow::GetCommandStatus;
  bool GetCommandStatus(unsigned long long id, bool* enabled, bool* marked) override;
  // Create Line Plots and Create Argand Plot of a table of an image.
  bool handleCommand(int code) override;

  // ---- the image host side ----
  void ShowHostedImage(TImage* image) override;
  void ReleaseImageAndClose() override;
  TImage* HostedImage() const override { return mImage; }

  TImage* GetImage() const { return mImage; }
  TArray* GetDataArray() const { return mData; }
  QTableView* TableView() const { return mView; }
  int NumberOfRows() const { return mRows; }
  int NumberOfColumns() const { return mColumns; }
  int ColumnWidth() const { return mColumnWidth; }
  int RowHeight() const { return mRowHeight; }
  int CurrentRow() const { return mCurrentRow; }
  int CurrentColumn() const { return mCurrentColumn; }
  int Decimals() const { return mDecimals; }
  QString Title() const { return mTitle; }
  bool HasRowLabels() const { return mRowLabelsOn; }
  bool HasColumnLabels() const { return mColumnLabelsOn; }

  // The close question's answer (QMessageBox::Save, Discard or Cancel); the
  // tests replace it.
  using SaveQuestion = int (*)(TTable* table, const QString& text);
  static SaveQuestion sSaveQuestion;

public Q_SLOTS:
  void doClickTableEntry(int row, int column);
  void doSelectionChanged();
  void columnHeaderClicked(int column) { SortByColumn(column); }
  void rowHeaderClicked(int row) { SortByRow(row); }

protected:
  // Coming to the front hands the table's image to the floating panels.
  void changeEvent(QEvent* event) override;
  // The grid of an image: data array copied, labels, cells, tag and title.
  void buildFromImage(TImage* image, short columnWidth, short rowHeight);
  // Takes an image that a grid made from a size stands for: the table owns
  // it from now on, as one built from it.
  void HoldImage(TImage* image);

private:
  void makeView();
  void connectSignals();
  // Number of decimals and column width from the data's extremes.
  void applyNumberFormat(const TArray& data);
  void applySizeRule();
  void applySizes();
  void setLabelsFromFormats(const char* rowFormat, const char* columnFormat);
  void broadcastIndex(unsigned int code, int value);
  // The title "A<n> : name".
  QString taggedTitle(const QString& name) const;
  bool writeTable(const QString& path, bool withLabels);

  TImage* mImage = nullptr;
  TArray* mData = nullptr;
  QTableView* mView = nullptr;
  TTableModel* mModel = nullptr;
  TableCell mLastCell;
  int32_t mCurrentRow = -1;
  int32_t mCurrentColumn = -1;
  QString mTitle;
  int32_t mRows = 0;
  int32_t mColumns = 0;
  int16_t mColumnWidth = 60;
  int16_t mRowHeight = 28;
  int mDecimals = 1;
  bool mColumnLabelsOn = false;
  bool mRowLabelsOn = false;
};

// An image shown in table display mode (column width 60, row height 16).
class TTableWindow : public TTable {
  Q_OBJECT
public:
  TTableWindow(TImage* image, TCommander* commander);
};

// A table of refined Gaussian peaks (one row per peak).
class TRefinedPeaksTable : public TTable {
  Q_OBJECT
public:
  TRefinedPeaksTable(TImage* image, short columnWidth, short rowHeight, TCommander* commander);
};

// A table of refined elliptical Gaussian peaks (one row per peak).
class TRefinedEllipticalPeaksTable : public TTable {
  Q_OBJECT
public:
  TRefinedEllipticalPeaksTable(TImage* image, short columnWidth, short rowHeight, TCommander* commander);
};

// The table constructed last (the scripts' front table), or null.
extern TTable* gCurrentFrontTableWindow;

// Writes a table's saved text to the path as given, replacing the file only
// when the whole text is written; false after "Error writing ..." otherwise.
bool WriteTableText(const QString& path, const QByteArray& text);
// The text of a cell value with the given decimals: "%6.2E" above 100000 in
// magnitude, fixed point otherwise.
QString FormatTableValue(float value, int decimals);
// The window TImage::Display opens for an image in table display mode.
TObjectWindow* OpenTableWindow(TImage* image);
