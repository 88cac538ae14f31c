#pragma once
// Space groups in settings other than the generator table's: the operators
// of a Hall symbol, and the operators of a Hermann-Mauguin symbol that names
// a non-standard setting of a monoclinic or orthorhombic group (another
// unique axis, cell choice or axis order: "P 1 1 21/a", "C c m m",
// "P 21/n"). Both give the full operator list, centring included, with
// translations folded into [0, 1).
//
// Reentrant: no state outside the calls.

#include <QList>
#include <QString>

#include "crystal/CrystalStructureRecords.h"

// The operators of a Hall symbol ("-P 2ac", "P 31 2c (0 0 1)"). Empty, with
// the reason in *error, when the symbol cannot be read.
QList<SymmetryOperation> OperatorsOfHallSymbol(const QString& hall, QString* error = nullptr);

// The operators of the setting of group `number` (3..74) that the
// Hermann-Mauguin symbol names, built from the group's standard setting by
// the change of axes and cell choice that gives the symbol's lattice
// centring, axes and glides. `secondOrigin` picks origin choice 2 where the
// group has two. Empty when the symbol is no setting of the group. With
// number 0 every monoclinic and orthorhombic group is tried, and *found
// receives the group's number.
QList<SymmetryOperation> OperatorsOfSettingSymbol(int number, const QString& symbol, bool secondOrigin = false,
                                                  int* found = nullptr);

// True for a symbol that names the monoclinic or orthorhombic group of this
// number in the table's own setting (the operators of the table are right).
bool SymbolNamesTableSetting(int number, const QString& symbol, bool secondOrigin = false);

// True when the operators (translations modulo 1) form a group: every
// product of two of them is one of them.
bool OperatorsFormGroup(const QList<SymmetryOperation>& operations);
// The same operators in any order and text (translations modulo 1).
bool SameOperators(const QList<SymmetryOperation>& a, const QList<SymmetryOperation>& b);

// The space group and setting of a list of operators.
struct SpaceGroupSetting {
  // 1..230; 0 when the operators form no space group.
  int number = 0;
  // The operators are those of the generator table's setting (secondSetting
  // telling which of the two).
  bool tableSetting = false;
  bool secondSetting = false;
  // The setting's symbol: the table's ("P n m a", "F d -3 m :2"), the
  // Hermann-Mauguin symbol of another monoclinic or orthorhombic setting
  // ("P 1 1 21/a", "C c m m"), or else the table symbol followed by the
  // given cell's axes in the table's and, when it is moved, the given
  // origin ("P 4 2 2 (a-b,a+b,c)", "P 21 21 2 (a,b,c; 1/4,0,0)").
  QString symbol;
};
// Matched against both settings of every group of the generator table
// through the changes of axes and cell the Tables use (and centred cells)
// and any origin.
SpaceGroupSetting IdentifySetting(const QList<SymmetryOperation>& operations);
