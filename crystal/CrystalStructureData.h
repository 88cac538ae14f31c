#pragma once
// CrystalStructureData: a crystal structure as it arrives from an online
// crystallographic database (its caller fills every field): cell, basis
// sites, attached sites (computed hydrogens), all sites (basis then
// attached, rebuilt whenever either list changes), operators, space group,
// source path and formula text. It answers questions about its contents and
// builds a TCrystal. Element data (number, radius, colour) are looked up by
// symbol in the system's element tables. Interface thread only.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "crystal/CrystalStructureRecords.h"

struct TAtom;

class CrystalStructureData {
public:
  CrystalStructureData();

  void clear();
  bool isValid() const;
  bool hasUnitCell() const;
  bool hasAtoms() const { return !basisAtoms.isEmpty(); }
  bool hasSymmetryOperations() const { return !symmetryOperations.isEmpty(); }

  void setUnitCell(const UnitCell& cell) { unitCell = cell; }
  void setBasisAtoms(const QList<AtomSite>& list);
  void setAttachedAtoms(const QList<AtomSite>& list);
  void addBasisAtom(const AtomSite& site);
  void addAttachedAtom(const AtomSite& site);
  void updateAllAtomsList();
  void setSymmetryOperations(const QList<SymmetryOperation>& list) { symmetryOperations = list; }
  void addSymmetryOperation(const SymmetryOperation& op) { symmetryOperations.append(op); }
  void setSpaceGroupNumber(int number) { spaceGroupNumber = number; }
  void setSpaceGroupSymbol(const QString& symbol) { spaceGroupSymbol = symbol; }

  // The type symbol without digits and signs (Fe2+ -> Fe).
  static QString extractElementSymbol(const QString& typeSymbol);
  QStringList getAtomTypes() const;
  QStringList getAttachedAtomTypes() const;
  int getAtomCountByType(const QString& symbol) const;
  QString getChemicalFormula() const;
  QString getCrystalSystem() const;
  QString getSpaceGroupInfo() const;
  void printStructureInfo() const;
  QString getStructureSummary() const;
  // Atomic number of an element symbol, -1 when it names no element.
  static int getAtomicNumber(const QString& symbol);
  // Covalent radius of the element (A); 1.0 when it is not listed.
  static double getAtomicRadius(const QString& symbol);
  // The element's colour; grey when it is not listed.
  static void setAtomColor(TAtom& atom, const QString& symbol);
  // A new crystal owned by the caller, or null (with a line in the log).
  TCrystal* createCrystal() const;

  UnitCell unitCell;
  QList<AtomSite> basisAtoms;
  QList<AtomSite> attachedAtoms;
  QList<AtomSite> allAtoms;
  QList<SymmetryOperation> symmetryOperations;
  QString filePath;
  QString remark;
  QDateTime creationTime;
  int spaceGroupNumber = 0;
  QString spaceGroupSymbol;
  QString chemicalFormula;
  bool secondSetting = false;
};
