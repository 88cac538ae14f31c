#pragma once
// TCrystalStructureData: a crystal structure read from CIF text by the
// system's own reader (no CIF library), and the crystal made from it.
//
// The reader understands the part of the CIF syntax that structure files
// use: single-value items, "loop_" tables of atom sites and of symmetry
// operators (rows may wrap over several lines; quoted values keep their
// blanks), ";" text fields (skipped) and data blocks (the first block with
// atom sites is read, the others are named in the log). A file without
// operators takes them from its space-group number or symbol (a ":2" or
// ":R" suffix selects the second setting). Cartesian sites are made
// fractional, and sites that list attached hydrogens get one hydrogen each
// (HydrogenCalculator). Displacement parameters come from the B or U column
// (B = 8 pi^2 U), 0.5 A^2 without either.
//
// Every diagnostic goes to the log through StructureDebugLog; a refused file
// leaves isValid() false and names the reason there. Interface thread only.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "core/numeric/Vectors.h"
#include "crystal/CrystalStructureRecords.h"

struct TAtom;

class TCrystalStructureData {
public:
  // An empty record (the state clear() leaves), stamped with the current time.
  TCrystalStructureData();
  // Reads the file; on success adds the hydrogens of the sites that list
  // attached hydrogens and logs their types.
  explicit TCrystalStructureData(const QString& path);
  // Copies every member but chemicalFormula and lines.
  TCrystalStructureData(const TCrystalStructureData& other);
  TCrystalStructureData& operator=(const TCrystalStructureData& other);

  // Reads the data block given by its index in the file; with -1 the first
  // block holding atom sites, or, when several do and the installed crystal
  // UI offers a chooser, the block the user picks (cancelled: false, with
  // canceled set).
  bool parseCIFFile(const QString& path, int blockIndex = -1);
  // The user gave the file up in the structure chooser.
  bool canceled = false;
  // Cell 0, 0, 0, 90, 90, 90; atom and operator lists, path, remark, symbol
  // and number emptied.
  void clear();

  // ---- reading ----
  AtomSite parseAtomSite(const QStringList& headers, const QStringList& values);
  QString parseSymmetryFromLoop(const QStringList& headers, const QStringList& values) const;
  static bool isValidSymmetryOperation(const QString& text);
  static SymmetryOperation parseSymmetryOperation(const QString& text);
  static double parseFraction(const QString& text);
  void parseSpaceGroup();
  void parseChemicalFormula();

  // ---- attached atoms ----
  QList<AtomSite> findAllAttachedAtoms() const;
  QList<AtomSite> calculateAttachedHydrogens() const;
  // attachedAtoms = list; list appended to allAtoms.
  void setAttachedAtoms(const QList<AtomSite>& list);
  // allAtoms = list; basisAtoms and attachedAtoms untouched.
  void setBasisAtoms(const QList<AtomSite>& list);
  void setSpaceGroupNumber(int number) { spaceGroupNumber = number; }
  void setSpaceGroupSymbol(const QString& symbol) { spaceGroupSymbol = symbol; }
  void printStructureInfo() const;

  // ---- element symbols ----
  // The element a label starts with (Fe2 -> Fe, CA1 -> C, D1 -> H); empty
  // when it starts with none.
  static QString extractElementSymbol(const QString& label);
  QStringList getAttachedAtomTypes() const;

  // ---- queries ----
  bool isValid() const;
  bool hasUnitCell() const;
  bool hasAtoms() const { return !basisAtoms.isEmpty(); }
  bool hasSymmetryOperations() const { return !symmetryOperations.isEmpty(); }
  QStringList getAtomTypes() const;
  int getAtomCountByType(const QString& symbol) const;
  QString getChemicalFormula() const;
  QString getCrystalSystem() const;
  QString getSpaceGroupInfo() const;
  QString getStructureSummary() const;
  static QStringList extractChemicalSymbolAndTag(const QString& label);
  static QString extractElementTag(const QString& label);
  static int getAtomicNumber(const QString& symbol);
  static double getAtomicRadius(const QString& symbol);
  static void setAtomColor(TAtom& atom, const QString& symbol);
  // A new crystal owned by the caller, or null (with a line in the log).
  TCrystal* createCrystal() const;

  QString filePath;
  int spaceGroupNumber = 0;
  QString spaceGroupSymbol;
  // True when the symbol's ":2" or ":R" (or a rhombohedral cell of an R
  // group) asked for the second setting of the group's operators.
  bool secondSetting = false;
  QString chemicalFormula;
  int cartesianInput = 0;
  TMatrix fractTransfMatrix{1.0};
  bool hasFractTransfMatrix = false;
  UnitCell unitCell;
  QList<AtomSite> basisAtoms;
  QList<AtomSite> attachedAtoms;
  QList<AtomSite> allAtoms;
  QList<SymmetryOperation> symmetryOperations;
  QString remark;
  QDateTime creationTime;
  QStringList lines;
  // Why the file was refused (empty when it was read).
  QString refusal;
  // The data block read and the names of the blocks left out.
  QString blockName;
  QStringList otherBlocks;

private:
  void copyFrom(const TCrystalStructureData& other);
  void refuse(const QString& reason);
  // Reads the tables and items; true when a site row was all "?".
  bool readLines(const QStringList& kept);
  bool findSymmetryOperations();
  // Without a number, the group whose operators the file lists.
  void identifyGroupOfOperators();
  void convertCartesianSites();
  bool checkSites();
};
