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
// unrounded value; the tag changes only when the tag field was edited.

#include <QDialog>
#include <QString>

#include "crystal/Atoms.h"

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
  TAtomInfoDialog(TAtom* atom, QWidget* parent = nullptr);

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
  QLineEdit* mSymbol = nullptr;
  QLineEdit* mTag = nullptr;
  QLineEdit* mNumbers[kNumFields] = {};
  QGroupBox* mCoordinateBox = nullptr;
  // The texts setup() wrote: the reference of the edited-field rule.
  QString mWrittenSymbol, mWrittenTag, mWritten[kNumFields];
};
