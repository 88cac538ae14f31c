#include "crystal/PDBStructure.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

#include "crystal/CrystalStructureRecords.h"

namespace {

// Larger files are not coordinate files a workbench reads.
constexpr qint64 kMaxPDBBytes = 512ll * 1024 * 1024;

QString FixedNumber(double value, int width, int decimals) {
  return QString::asprintf("%*.*f", width, decimals, value);
}

QString IntegerField(int32_t value, int width) { return QString::number(value).rightJustified(width, ' '); }

// Whether the values of a regenerated line fitted their columns: the fixed
// lines have their full width, a CONECT line five columns a serial.
bool Fits(int32_t kind, const QString& line, const PDBCONECTRecord* conect) {
  switch (kind) {
    case PDBLineRecord::kAtom:
      return line.size() == 80;
    case PDBLineRecord::kTer:
      return line.size() == 27;
    case PDBLineRecord::kCryst1:
      return line.size() == 70;
    case PDBLineRecord::kConect:
      if (!conect || conect->serial < -9999 || conect->serial > 99999) return false;
      for (int32_t serial : conect->bondedSerials)
        if (serial < -9999 || serial > 99999) return false;
      return true;
    default:
      return true;
  }
}

}  // namespace

PDBStructure::PDBStructure() { clear(); }

PDBStructure::PDBStructure(const QString& path) {
  clear();
  read(path);
}

void PDBStructure::clear() {
  lines.clear();
  atoms.clear();
  terRecords.clear();
  conectRecords.clear();
  cryst1 = PDBCRYST1Record{};
  hasCryst1 = false;
  hasEnd = false;
  boundingSpace[0] = boundingSpace[1] = boundingSpace[2] = 2.0;
  errorString.clear();
  transformValid = transformFromCryst1 = false;
  const double unset[6] = {0, 0, 0, 90, 90, 90};
  std::copy(unset, unset + 6, cell);
  originShift[0] = originShift[1] = originShift[2] = 0.0;
}

// ---- fields ----

QString PDBStructure::pdbField(const QString& line, int first, int last) {
  if (first < 1 || last < first || line.size() < first) return {};
  return line.mid(first - 1, last - first + 1);
}

int32_t PDBStructure::pdbIntField(const QString& line, int first, int last, int32_t fallback) {
  bool ok = false;
  const int32_t value = pdbField(line, first, last).trimmed().toInt(&ok, 10);
  return ok ? value : fallback;
}

double PDBStructure::pdbDoubleField(const QString& line, int first, int last, double fallback) {
  bool ok = false;
  const double value = pdbField(line, first, last).trimmed().toDouble(&ok);
  return ok && std::isfinite(value) ? value : fallback;
}

QString PDBStructure::fitField(const QString& text, int width, Alignment alignment) {
  const QString cut = text.left(width);
  return alignment == Alignment::Right ? cut.rightJustified(width, ' ') : cut.leftJustified(width, ' ');
}

// ---- parsing ----

PDBAtomRecord PDBStructure::parseAtomRecord(const QString& line, int32_t lineNumber) {
  PDBAtomRecord r;
  r.recordName = pdbField(line, 1, 6).trimmed();
  r.serial = pdbIntField(line, 7, 11, 0);
  r.name = pdbField(line, 13, 16).trimmed();
  r.altLoc = pdbField(line, 17, 17).trimmed();
  r.resName = pdbField(line, 18, 20).trimmed();
  r.chainID = pdbField(line, 22, 22).trimmed();
  r.resSeq = pdbIntField(line, 23, 26, 0);
  r.iCode = pdbField(line, 27, 27).trimmed();
  r.x = pdbDoubleField(line, 31, 38, 0.0);
  r.y = pdbDoubleField(line, 39, 46, 0.0);
  r.z = pdbDoubleField(line, 47, 54, 0.0);
  r.occupancy = pdbDoubleField(line, 55, 60, 1.0);
  r.tempFactor = pdbDoubleField(line, 61, 66, 0.0);
  r.element = pdbField(line, 77, 78).trimmed();
  r.charge = pdbField(line, 79, 80).trimmed();
  r.rawName = pdbField(line, 13, 16);
  r.line = line;
  r.lineNumber = lineNumber;
  return r;
}

PDBTerRecord PDBStructure::parseTerRecord(const QString& line, int32_t lineNumber) {
  PDBTerRecord r;
  r.serial = pdbIntField(line, 7, 11, 0);
  r.resName = pdbField(line, 18, 20).trimmed();
  r.chainID = pdbField(line, 22, 22).trimmed();
  r.resSeq = pdbIntField(line, 23, 26, 0);
  r.iCode = pdbField(line, 27, 27).trimmed();
  r.line = line;
  r.lineNumber = lineNumber;
  return r;
}

PDBCONECTRecord PDBStructure::parseConectRecord(const QString& line, int32_t lineNumber) {
  PDBCONECTRecord r;
  r.serial = pdbIntField(line, 7, 11, 0);
  for (int first : {12, 17, 22, 27}) {
    if (line.size() < first) break;
    bool ok = false;
    const int32_t serial = pdbField(line, first, first + 4).trimmed().toInt(&ok, 10);
    if (ok) r.bondedSerials.append(serial);
  }
  r.line = line;
  r.lineNumber = lineNumber;
  return r;
}

PDBCRYST1Record PDBStructure::parseCryst1Record(const QString& line, int32_t lineNumber) {
  PDBCRYST1Record r;
  r.valid = true;
  r.a = pdbDoubleField(line, 7, 15, 0.0);
  r.b = pdbDoubleField(line, 16, 24, 0.0);
  r.c = pdbDoubleField(line, 25, 33, 0.0);
  r.alpha = pdbDoubleField(line, 34, 40, 0.0);
  r.beta = pdbDoubleField(line, 41, 47, 0.0);
  r.gamma = pdbDoubleField(line, 48, 54, 0.0);
  r.spaceGroup = pdbField(line, 56, 66).trimmed();
  r.z = pdbIntField(line, 67, 70, 0);
  r.line = line;
  r.lineNumber = lineNumber;
  return r;
}

bool PDBStructure::read(const QString& path) {
  clear();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    errorString = file.errorString();
    return false;
  }
  if (file.size() > kMaxPDBBytes) {
    errorString = QString("the file is larger than %1 MB").arg(kMaxPDBBytes >> 20);
    return false;
  }
  const QByteArray bytes = file.readAll();
  QList<QByteArray> rawLines = bytes.split('\n');
  if (!rawLines.isEmpty() && rawLines.last().isEmpty()) rawLines.removeLast();
  lines.reserve(rawLines.size());
  for (qsizetype number = 0; number < rawLines.size(); ++number) {
    QByteArray raw = rawLines[number];
    if (raw.endsWith('\r')) raw.chop(1);
    const QString line = QString::fromUtf8(raw);
    PDBLineRecord record;
    record.recordName = line.left(6).trimmed();
    record.text = line;
    const int32_t n = int32_t(number);
    if (record.recordName == "ATOM" || record.recordName == "HETATM") {
      record.kind = PDBLineRecord::kAtom;
      record.index = int32_t(atoms.size());
      atoms.append(parseAtomRecord(line, n));
    } else if (record.recordName == "TER") {
      record.kind = PDBLineRecord::kTer;
      record.index = int32_t(terRecords.size());
      terRecords.append(parseTerRecord(line, n));
    } else if (record.recordName == "CONECT") {
      record.kind = PDBLineRecord::kConect;
      record.index = int32_t(conectRecords.size());
      conectRecords.append(parseConectRecord(line, n));
    } else if (record.recordName == "CRYST1") {
      record.kind = PDBLineRecord::kCryst1;
      record.index = 0;
      cryst1 = parseCryst1Record(line, n);
      hasCryst1 = cryst1.valid;
    } else if (record.recordName == "END") {
      record.kind = PDBLineRecord::kEnd;
      hasEnd = true;
    }
    lines.append(record);
  }
  if (hasCryst1 && !cryst1GivesCell()) {
    // No cell: the atoms get a box; the line itself is kept as it was.
    hasCryst1 = false;
    StructureDebugLog(QString("The CRYST1 record of %1 gives no cell (%2 %3 "
                              "%4): a box around the atoms is used")
                          .arg(path)
                          .arg(cryst1.a)
                          .arg(cryst1.b)
                          .arg(cryst1.c));
  }
  updateCoordinateTransform();
  return true;
}

// ---- writing ----

QString PDBStructure::formatAtomName(const PDBAtomRecord& r) {
  if (r.rawName.size() == 4) return r.rawName;
  if (r.name.size() >= 4) return r.name.left(4);
  if (r.element.size() == 1) return " " + fitField(r.name, 3, Alignment::Left);
  return fitField(r.name, 4, Alignment::Left);
}

QString PDBStructure::atomRecordToLine(const PDBAtomRecord& r) {
  QString line = fitField(r.recordName.isEmpty() ? QString("ATOM") : r.recordName, 6, Alignment::Left);
  line += IntegerField(r.serial, 5);
  line += ' ';
  line += formatAtomName(r);
  line += fitField(r.altLoc, 1, Alignment::Left);
  line += fitField(r.resName, 3, Alignment::Right);
  line += ' ';
  line += fitField(r.chainID, 1, Alignment::Left);
  line += IntegerField(r.resSeq, 4);
  line += fitField(r.iCode, 1, Alignment::Left);
  line += "   ";
  line += FixedNumber(r.x, 8, 3) + FixedNumber(r.y, 8, 3) + FixedNumber(r.z, 8, 3);
  line += FixedNumber(r.occupancy, 6, 2) + FixedNumber(r.tempFactor, 6, 2);
  line += QString(10, ' ');
  line += fitField(r.element, 2, Alignment::Right);
  line += fitField(r.charge, 2, Alignment::Left);
  return line;
}

QString PDBStructure::terRecordToLine(const PDBTerRecord& r) {
  return fitField("TER", 6, Alignment::Left) + IntegerField(r.serial, 5) + QString(6, ' ') +
         fitField(r.resName, 3, Alignment::Right) + ' ' + fitField(r.chainID, 1, Alignment::Left) +
         IntegerField(r.resSeq, 4) + fitField(r.iCode, 1, Alignment::Left);
}

QString PDBStructure::conectRecordToLine(const PDBCONECTRecord& r) {
  QString line = "CONECT" + IntegerField(r.serial, 5);
  for (int32_t serial : r.bondedSerials) line += IntegerField(serial, 5);
  return line;
}

QString PDBStructure::cryst1RecordToLine(const PDBCRYST1Record& r) {
  return "CRYST1" + FixedNumber(r.a, 9, 3) + FixedNumber(r.b, 9, 3) + FixedNumber(r.c, 9, 3) +
         FixedNumber(r.alpha, 7, 2) + FixedNumber(r.beta, 7, 2) + FixedNumber(r.gamma, 7, 2) + ' ' +
         fitField(r.spaceGroup, 11, Alignment::Left) + IntegerField(r.z, 4);
}

bool PDBStructure::save(const QString& path) const {
  struct OutputLine {
    int32_t kind;
    QString text;
    int32_t lineNumber;
    const PDBCONECTRecord* conect = nullptr;
  };
  QList<OutputLine> output;
  if (!lines.isEmpty()) {
    for (qsizetype i = 0; i < lines.size(); ++i) {
      const PDBLineRecord& record = lines[i];
      const int32_t n = int32_t(i);
      if (record.kind == PDBLineRecord::kAtom && record.index >= 0 && record.index < atoms.size())
        output.append({record.kind, atomRecordToLine(atoms[record.index]), n});
      else if (record.kind == PDBLineRecord::kTer && record.index >= 0 && record.index < terRecords.size())
        output.append({record.kind, terRecordToLine(terRecords[record.index]), n});
      else if (record.kind == PDBLineRecord::kConect && record.index >= 0 && record.index < conectRecords.size())
        output.append({record.kind, conectRecordToLine(conectRecords[record.index]), n, &conectRecords[record.index]});
      else if (record.kind == PDBLineRecord::kCryst1 && hasCryst1)
        output.append({record.kind, cryst1RecordToLine(cryst1), n});
      else
        output.append({PDBLineRecord::kOther, record.text, n});
    }
    if (!hasEnd) output.append({PDBLineRecord::kOther, "END", -1});
  } else {
    if (hasCryst1) output.append({PDBLineRecord::kCryst1, cryst1RecordToLine(cryst1), -1});
    for (const PDBAtomRecord& atom : atoms) output.append({PDBLineRecord::kAtom, atomRecordToLine(atom), -1});
    for (const PDBTerRecord& ter : terRecords) output.append({PDBLineRecord::kTer, terRecordToLine(ter), -1});
    for (const PDBCONECTRecord& c : conectRecords)
      output.append({PDBLineRecord::kConect, conectRecordToLine(c), -1, &c});
    output.append({PDBLineRecord::kOther, "END", -1});
  }

  // A value wider than its columns would shift the rest of its line: the
  // file is not written.
  for (const OutputLine& line : output)
    if (!Fits(line.kind, line.text, line.conect)) {
      StructureDebugLog(QString("Error writing %1: a value of the %2 record%3 does not fit "
                                "its columns: %4")
                            .arg(path, line.text.left(6).trimmed(),
                                 line.lineNumber >= 0 ? QString(" of line %1").arg(line.lineNumber + 1) : QString(),
                                 line.text));
      return false;
    }

  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    StructureDebugLog(QString("Error writing %1: %2").arg(path, file.errorString()));
    return false;
  }
  QByteArray bytes;
  for (const OutputLine& line : output) {
    bytes += line.text.toUtf8();
    bytes += '\n';
  }
  if (file.write(bytes) != bytes.size() || !file.commit()) {
    StructureDebugLog(QString("Error writing %1: %2").arg(path, file.errorString()));
    return false;
  }
  return true;
}

// ---- coordinates ----

bool PDBStructure::cryst1GivesCell() const {
  if (!cryst1.valid || !(cryst1.a > 0 && cryst1.b > 0 && cryst1.c > 0)) return false;
  const bool placeholder = cryst1.a == 1.0 && cryst1.b == 1.0 && cryst1.c == 1.0;
  return !placeholder;
}

void PDBStructure::updateCoordinateTransform() {
  transformValid = transformFromCryst1 = false;
  const double unset[6] = {0, 0, 0, 90, 90, 90};
  std::copy(unset, unset + 6, cell);
  originShift[0] = originShift[1] = originShift[2] = 0.0;
  if (hasCryst1 && cryst1GivesCell()) {
    const double fromFile[6] = {cryst1.a, cryst1.b, cryst1.c, cryst1.alpha, cryst1.beta, cryst1.gamma};
    std::copy(fromFile, fromFile + 6, cell);
    transformFromCryst1 = true;
    transformValid = true;
    return;
  }
  if (atoms.isEmpty()) return;
  double low[3] = {atoms[0].x, atoms[0].y, atoms[0].z}, high[3] = {low[0], low[1], low[2]};
  for (const PDBAtomRecord& atom : atoms) {
    const double p[3] = {atom.x, atom.y, atom.z};
    for (int k = 0; k < 3; ++k) {
      low[k] = std::min(low[k], p[k]);
      high[k] = std::max(high[k], p[k]);
    }
  }
  for (int k = 0; k < 3; ++k) {
    cell[k] = 2 * boundingSpace[k] + std::max(high[k] - low[k], 1.0);
    originShift[k] = cell[k] / 2 - (low[k] + high[k]) / 2;
  }
  transformValid = true;
}

void PDBStructure::setBoundingSpace(double x, double y, double z) {
  boundingSpace[0] = x;
  boundingSpace[1] = y;
  boundingSpace[2] = z;
  updateCoordinateTransform();
}

void PDBStructure::cellBasis(double& ax, double& bx, double& by, double& cx, double& cy, double& cz) const {
  const double degree = M_PI / 180.0;
  const double ca = std::cos(cell[3] * degree), cb = std::cos(cell[4] * degree), cg = std::cos(cell[5] * degree);
  double s = std::sin(cell[5] * degree);
  if (std::fabs(s) < 1e-12) s = 1.0;
  ax = cell[0];
  bx = cell[1] * cg;
  by = cell[1] * s;
  cx = cell[2] * cb;
  cy = cell[2] * (ca - cb * cg) / s;
  cz = cell[2] * std::sqrt(std::max(0.0, 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg)) / s;
}

void PDBStructure::fractionalToPDBCoordinates(double u, double v, double w, double& x, double& y, double& z) const {
  x = y = z = 0.0;
  if (!transformValid) return;
  double ax, bx, by, cx, cy, cz;
  cellBasis(ax, bx, by, cx, cy, cz);
  x = ax * u + bx * v + cx * w - originShift[0];
  y = by * v + cy * w - originShift[1];
  z = cz * w - originShift[2];
}

void PDBStructure::pdbToFractionalCoordinates(double x, double y, double z, double& u, double& v, double& w) const {
  u = v = w = 0.0;
  if (!transformValid) return;
  double ax, bx, by, cx, cy, cz;
  cellBasis(ax, bx, by, cx, cy, cz);
  w = std::fabs(cz) > 1e-12 ? (z + originShift[2]) / cz : 0.0;
  v = std::fabs(by) > 1e-12 ? (y + originShift[1] - cy * w) / by : 0.0;
  u = std::fabs(ax) > 1e-12 ? (x + originShift[0] - bx * v - cx * w) / ax : 0.0;
}
