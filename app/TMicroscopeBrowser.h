#pragma once
// The stored-microscope browser (Options > Show Microscopes...): a table of
// the user's microscopes to edit, add to and delete from, with a button that
// makes the current row the default microscope; and the dialog of the
// default microscope (Reconstruction > Default Microscope Settings...).
// Number cells take numbers only (and voltages above 0): other text is
// refused with a message naming the column and the cell keeps its value.

#include <QDialog>
#include <QTableWidget>

class QDialogButtonBox;
class QPushButton;
class QTableWidgetItem;
class QToolButton;
struct TUserMicroscope;

// A table whose open cell editor can be committed from outside (OK commits
// what is being typed).
class TMicroscopeTable : public QTableWidget {
  Q_OBJECT
public:
  using QTableWidget::QTableWidget;
  void commitOpenEditor();
};

class TMicroscopeBrowser : public QDialog {
  Q_OBJECT
public:
  explicit TMicroscopeBrowser(QWidget* parent = nullptr);

  TMicroscopeTable* table() const { return mTable; }
  bool isModified() const { return mModified; }

public Q_SLOTS:
  void addMicroscope();
  void deleteMicroscope();
  void editTable(QTableWidgetItem* item);
  void selectionChanged();
  void setAsDefault();
  void accept() override;

private:
  void appendRow(const TUserMicroscope& microscope);
  TUserMicroscope rowMicroscope(int row) const;

  TMicroscopeTable* mTable = nullptr;
  QToolButton* mAddRow = nullptr;
  QToolButton* mDeleteRow = nullptr;
  QPushButton* mSetAsDefault = nullptr;
  QDialogButtonBox* mButtonBox = nullptr;
  bool mModified = false;
  bool mReady = false;
};

class TDefaultMicroscopeSettingsDialog : public QDialog {
  Q_OBJECT
public:
  explicit TDefaultMicroscopeSettingsDialog(QWidget* parent = nullptr);

  TMicroscopeTable* table() const { return mTable; }

public Q_SLOTS:
  // Sets gMicroscope and gTIERecord's microscope from the table; a number
  // row holding no number is named in a message and the dialog stays open.
  void accept() override;

private:
  TMicroscopeTable* mTable = nullptr;
};
