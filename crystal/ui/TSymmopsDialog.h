#pragma once
// TSymmopsDialog: the modal table of a crystal's symmetry operators, one row
// per operator with its x, y and z parts. "+" inserts the identity after the
// current row, "-" removes the current row; OK rebuilds the crystal's
// operator texts and matrices from the complete rows (a row with an empty
// cell is dropped) and, when rows were added or removed, sets the space
// group to 1. Cancel changes nothing. OK refuses, naming the row, an
// operator the reader cannot decode, more than 200 operators, and parts
// longer than 31 characters or holding a comma; the dialog then stays open.
// The opener re-expands the basis when the dialog reports a change.

#include <QDialog>

class QPushButton;
class QTableWidget;
class TCrystal;

class TSymmopsDialog : public QDialog {
  Q_OBJECT
public:
  TSymmopsDialog(TCrystal* crystal, QWidget* parent = nullptr);

  bool modified() const { return mModified; }
  QTableWidget* table() const { return mTable; }

Q_SIGNALS:
  void textChanged(int row, int column, QString text);

public Q_SLOTS:
  void addSymmop();
  void deleteSymmop();
  void handleCellChanged(int row, int column);
  void handleTextChanged(int row, int column, QString text);
  void accept() override;

private:
  // The operator texts of the complete rows, or an empty list with the
  // message naming the first row refused.
  bool CollectOperators(QList<QByteArray>* texts, QString* refusal) const;

  TCrystal* mCrystal;
  bool mInitialised = false;
  bool mModified = false;
  // Rows were added or removed: the operators no longer form the group.
  bool mRowsChanged = false;
  QTableWidget* mTable = nullptr;
};
