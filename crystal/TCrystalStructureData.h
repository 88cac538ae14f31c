#pragma once
// TCrystalStructureData: a crystal structure read from a CIF file, and the
// crystal made from it.
//
// The file is read by the CIF library (crystal/cif, without a dictionary);
// the record takes the cell, the space group, the formula, the atom-site
// table and the operator table from the chosen data block, knowing each item
// in its core and its DDL2 spelling (_cell_length_a, _cell.length_a). The
// first block with atom sites is read (the others are named in the log). A
// syntax error inside the atom-site table, or a read that stopped before the
// block's end, refuses the file with the library's file-and-line text; an
// operator table with a syntax error is not used; other errors of the block
// go to the log as warnings. The symmetry follows one rule whatever the
// file states: the listed operators, else those of the Hall symbol, else
// those of the Hermann-Mauguin symbol (a ":2" or ":R" suffix selects the
// second setting; another monoclinic or orthorhombic setting than the
// table's gets its own operators), else those of the number are taken; the
// number and setting are those the operators form (IdentifySetting), and
// an item that disagrees is named in the log. Listed operators that form no
// group give P 1 with those operators. A symbol that names no setting the
// program can build, with no operators and no Hall symbol, refuses the file
// unless a number outside 3..74 gives the group. Cartesian sites are made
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
class CifDataBlock;
class CifFile;

class TCrystalStructureData {
public:
  // An empty record (the state clear() leaves), stamped with the current time.
  TCrystalStructureData();
  // Reads the file (the block as parseCIFFile chooses it); on success adds
  // the hydrogens of the sites that list attached hydrogens and logs their
  // types.
  explicit TCrystalStructureData(const QString& path, int blockIndex = -1);
  // The same from block blockIndex of a file the caller has read.
  TCrystalStructureData(CifFile& file, int blockIndex, const QString& path);
  // Copies every member but chemicalFormula and lines.
  TCrystalStructureData(const TCrystalStructureData& other);
  TCrystalStructureData& operator=(const TCrystalStructureData& other);

  // Reads the data block given by its index in the file; with -1 the first
  // block holding atom sites, or, when several do and the installed crystal
  // UI offers a chooser, the block the user picks (cancelled: false, with
  // canceled set); with kFirstBlockWithSites the first block holding atom
  // sites, never asking.
  static constexpr int kFirstBlockWithSites = -2;
  bool parseCIFFile(const QString& path, int blockIndex = -1);
  // Reads block blockIndex of a file the caller has read (with or without
  // dictionaries); path only names the file in the log. The same rules as
  // parseCIFFile, except that a read stopped early is the caller's to judge.
  bool parseCIFBlock(CifFile& file, int blockIndex, const QString& path);
  // What a crystal and a structure record hold: more operators, or a longer
  // operator text (blanks left out), refuse the file.
  static constexpr int kMaxStructureOperators = 200;
  static constexpr int kMaxOperatorTextLength = 63;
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
  // Why a read failed: the refusal, or that the file gives no structure.
  QString failureReason() const;
  // "file: reason" in the log (the file name without its folder), for a
  // read that failed.
  void reportFailure(const QString& path) const;
  // A new crystal owned by the caller, or null (with a line in the log);
  // with deferView its view is made when first asked for.
  TCrystal* createCrystal(bool deferView = false) const;
  // The same crystal, the sites (basis, attached and all) freed as it is
  // made, once its atoms no longer need them: a large file's sites go while
  // the crystal's unit-cell atoms are made.
  TCrystal* createCrystalFreeingSites(bool deferView = false);

  QString filePath;
  int spaceGroupNumber = 0;
  QString spaceGroupSymbol;
  // The Hall symbol the file gives when it names the operators taken, empty
  // otherwise.
  QString hallSymbol;
  // The label of the group's setting: the file's symbol when it names the
  // operators taken, else the setting's symbol (SpaceGroupSetting), else
  // "Hall " and the file's Hall symbol; "P 1" for operators that form no
  // group.
  QString settingSymbol;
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
  // A site row of the block read held "?" only (the file is refused).
  bool undeterminedSite = false;
  // Why the file was refused (empty when it was read); every failed read
  // sets it.
  QString refusal;
  // The data block read and the names of the blocks left out.
  QString blockName;
  QStringList otherBlocks;

private:
  void copyFrom(const TCrystalStructureData& other);
  void addAttachedHydrogens();
  void refuse(const QString& reason);
  // Reads the tables and items of the chosen block; true when a site row
  // held no value.
  bool readBlock();
  // Everything after the file's reading: block blockIndex of cif; readStopped
  // when the reading ended inside that block.
  bool readDataBlock(CifFile& cif, int blockIndex, const QString& path, bool readStopped);
  bool checkOperatorTexts();
  // The block being read (during parseCIFFile only) and whether it gives a
  // space-group number.
  CifDataBlock* mBlock = nullptr;
  bool mNumberGiven = false;
  bool findSymmetryOperations();
  // Without a number, the group whose operators the file lists.
  QList<SymmetryOperation> operatorsOfSymbol(const QString& symbol, bool* second, int* number) const;
  void convertCartesianSites();
  bool checkSites();
};
