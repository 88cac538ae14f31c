#pragma once
// PDBStructure: a Protein Data Bank coordinate file kept line by line. The
// ATOM/HETATM, TER, CONECT and CRYST1 records are parsed into typed records
// (fixed columns, 1-based and inclusive); every other line (REMARK, HEADER,
// ANISOU, MODEL, ...) is kept as read, so that saving writes the parsed
// records regenerated from their current values in their places and the
// rest unchanged.
//
// The structure also converts between the file's orthogonal coordinates (A;
// a along x, b in the x-y plane) and fractional ones, with the CRYST1 cell
// or, when the file has no usable cell (none, lengths not positive, or the
// 1 x 1 x 1 A "no cell" convention), a box around the atoms with a margin.
//
// A plain value; interface thread only.

#include <QList>
#include <QString>

struct PDBLineRecord {
  enum Kind : int32_t { kOther = 0, kAtom = 1, kTer = 2, kConect = 3, kCryst1 = 4, kEnd = 5 };
  int32_t kind = kOther;
  QString recordName;  // columns 1-6, trimmed
  QString text;        // the line as read, without its terminator
  int32_t index = -1;  // position of the parsed record in its list; 0 for CRYST1
};

struct PDBAtomRecord {
  QString recordName;
  int32_t serial = 0;
  QString name;
  QString altLoc;
  QString resName;
  QString chainID;
  int32_t resSeq = 0;
  QString iCode;
  double occupancy = 1.0;
  double tempFactor = 0.0;
  QString element;
  QString charge;
  double x = 0.0, y = 0.0, z = 0.0;
  QString rawName;  // columns 13-16 as they stand
  QString line;
  int32_t lineNumber = 0;
};

struct PDBTerRecord {
  int32_t serial = 0;
  QString resName;
  QString chainID;
  int32_t resSeq = 0;
  QString iCode;
  QString line;
  int32_t lineNumber = 0;
};

struct PDBCONECTRecord {
  int32_t serial = 0;
  QList<int32_t> bondedSerials;
  QString line;
  int32_t lineNumber = 0;
};

struct PDBCRYST1Record {
  bool valid = false;
  double a = 0.0, b = 0.0, c = 0.0;
  double alpha = 0.0, beta = 0.0, gamma = 0.0;
  QString spaceGroup;
  int32_t z = 0;
  QString line;
  int32_t lineNumber = -1;
};

class PDBStructure {
public:
  enum class Alignment { Left, Right };

  PDBStructure();
  explicit PDBStructure(const QString& path);

  void clear();
  // Reads the file; false (with errorString) only when it cannot be opened
  // or is too large to be a coordinate file.
  bool read(const QString& path);
  // Writes the file (replaced only when complete); false, with a line in the
  // log naming the record, when a value does not fit its columns or the file
  // cannot be written.
  bool save(const QString& path) const;

  void updateCoordinateTransform();
  void setBoundingSpace(double x, double y, double z);
  void cellBasis(double& ax, double& bx, double& by, double& cx, double& cy, double& cz) const;
  void fractionalToPDBCoordinates(double u, double v, double w, double& x, double& y, double& z) const;
  void pdbToFractionalCoordinates(double x, double y, double z, double& u, double& v, double& w) const;
  // True when cryst1 is read and gives a cell (positive lengths, and not the
  // 1 x 1 x 1 A placeholder).
  bool cryst1GivesCell() const;

  static PDBAtomRecord parseAtomRecord(const QString& line, int32_t lineNumber);
  static PDBTerRecord parseTerRecord(const QString& line, int32_t lineNumber);
  static PDBCONECTRecord parseConectRecord(const QString& line, int32_t lineNumber);
  static PDBCRYST1Record parseCryst1Record(const QString& line, int32_t lineNumber);
  static QString atomRecordToLine(const PDBAtomRecord& record);
  static QString terRecordToLine(const PDBTerRecord& record);
  static QString conectRecordToLine(const PDBCONECTRecord& record);
  static QString cryst1RecordToLine(const PDBCRYST1Record& record);
  static QString pdbField(const QString& line, int first, int last);
  static int32_t pdbIntField(const QString& line, int first, int last, int32_t fallback);
  static double pdbDoubleField(const QString& line, int first, int last, double fallback);
  static QString fitField(const QString& text, int width, Alignment alignment);
  static QString formatAtomName(const PDBAtomRecord& record);

  QList<PDBLineRecord> lines;
  QList<PDBAtomRecord> atoms;
  QList<PDBTerRecord> terRecords;
  QList<PDBCONECTRecord> conectRecords;
  PDBCRYST1Record cryst1;
  bool hasCryst1 = false;
  bool hasEnd = false;
  double boundingSpace[3] = {2.0, 2.0, 2.0};
  QString errorString;
  bool transformValid = false;
  bool transformFromCryst1 = false;
  double cell[6] = {0, 0, 0, 90, 90, 90};
  double originShift[3] = {0, 0, 0};
};
