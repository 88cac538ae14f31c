#pragma once
// TBasisAtomsDialog: the modal editor of a crystal's basis (motif) atoms.
// It edits copies of the atoms in a TAtomTable (label, x, y, z, B,
// occupancy, radius, colour) and writes them into the crystal's basis only
// on OK; the opener then rebuilds atom types and the expansion when
// atomsChanged is set.
//
// Relabelling a row to a label another row shows lends it that row's type,
// colour and radius; a new element gets a new type with its covalent radius
// and colour. A colour applies to every row of the same type. A field the
// user did not edit keeps the atom's unrounded value, and a label that
// names no element changes neither element nor tag. OK refuses a number
// cell the user changed to text that is no number, naming its column and
// row, and stores nothing; so does a number outside what a structure
// file's atom line holds (ColumnRange), so that the crystal saved opens
// again.

#include <QDialog>
#include <QString>
#include <vector>

#include "crystal/Atoms.h"
#include "gui/DialogFieldText.h"

class QPushButton;
class TAtomTable;
class TCrystal;

class TBasisAtomsDialog : public QDialog {
  Q_OBJECT
public:
  static constexpr int kNumTextColumns = 7;

  TBasisAtomsDialog(TCrystal* crystal, QWidget* parent = nullptr);

  TAtomTable* table() const { return mTable; }
  // The working copy of row i (tests and the dialog's own handlers).
  const TAtom& workingAtom(int row) const { return mRows[size_t(row)].atom; }
  int atomCount = 0;
  bool atomsChanged = false;

public Q_SLOTS:
  void addAtom();
  void deleteAtom();
  void clickedAtom(int row, int column);
  void handleColorChanged(int row, QColor color);
  void handleTextChanged(int row, int column, QString text);
  void accept() override;

private:
  // One table row: the working atom, the atom as the row was made (what an
  // unedited field keeps) and the texts the dialog wrote into the cells.
  struct Row {
    TAtom atom;
    TAtom original;
    QString written[kNumTextColumns];
  };
  void WriteRow(int row, bool opening);
  void SetSwatch(int row, const AtomColor& color);
  // The refusal for the first cell whose text the user changed to one the
  // crystal cannot take (a label naming no element, a text holding no
  // number, a number outside its column's range); empty when every cell can
  // be taken. *row and *column receive the cell refused.
  QString Refusal(int* row, int* column) const;
  FieldRange ColumnRange(int column) const;

  TCrystal* mCrystal;
  TAtomTable* mTable = nullptr;
  QPushButton* mAddButton = nullptr;
  QPushButton* mDeleteButton = nullptr;
  std::vector<Row> mRows;
  bool mTableReady = false;
  int mHighestAtomType = 0;
  int mCurrentAtom = -1;
};
