#pragma once
// Two small modal dialogs about atoms of a crystal.
//
// TAtomDialog lists the unit-cell atoms of a crystal (the basis expanded by
// the space-group operators); it writes nothing back.
//
// TAtomInfoDialog shows one atom (element, tag, fractional position, B and
// occupancy) and writes the fields the user edited back into it on OK. A
// number field counts as edited when its number differs from the number of
// the text the dialog wrote, so an untouched field keeps the atom's
// unrounded value; the tag changes only when the tag field was edited. A
// changed number field takes only what a structure file's atom line holds
// (AtomCoordinateRange for the edge of its axis, AtomFactorRange): any
// other text is refused by the field's label and range, the dialog stays
// and the field gets the keyboard.

#include <QDialog>
#include <QString>

#include "crystal/Atoms.h"
#include "gui/DialogFieldText.h"

class QLineEdit;
class QGroupBox;
class QTableWidget;
class TCrystal;

class TAtomDialog : public QDialog {
  Q_OBJECT
public:
  TAtomDialog(TCrystal* crystal, QWidget* parent = nullptr);
  QTableWidget* table() const { return mTable; }

private:
  QTableWidget* mTable = nullptr;
};

class TAtomInfoDialog : public QDialog {
  Q_OBJECT
public:
  // cellEdges: the lengths (Å) the position counts in along each axis, the
  // cell's edges for fractions; none counts the position in Å.
  TAtomInfoDialog(TAtom* atom, QWidget* parent = nullptr, const double* cellEdges = nullptr);

  void setup();
  void setGroupBoxTitle(const QString& title);

  TAtom atomCopy;
  TAtom* editedAtom = nullptr;
  bool valuesEdited = false;

public Q_SLOTS:
  void edited(const QString& text);
  void accept() override;

private:
  enum Field { kX, kY, kZ, kB, kOccupancy, kNumFields };
  FieldRange fieldRange(int field) const;

  QLineEdit* mSymbol = nullptr;
  QLineEdit* mTag = nullptr;
  QLineEdit* mNumbers[kNumFields] = {};
  QGroupBox* mCoordinateBox = nullptr;
  // The texts setup() wrote: the reference of the edited-field rule.
  QString mWrittenSymbol, mWrittenTag, mWritten[kNumFields];
  double mCellEdges[3] = {1.0, 1.0, 1.0};
};
