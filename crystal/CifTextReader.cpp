// Reading CIF text into a TCrystalStructureData: lines, data blocks, tables
// of atom sites and symmetry operators, space group, formula and Cartesian
// sites.

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <vector>

#include "crystal/Atoms.h"
#include "crystal/CrystalUi.h"
#include "crystal/TCrystal.h"
#include "crystal/HydrogenCalculator.h"
#include "crystal/SpaceGroupOperatorList.h"
#include "crystal/SymmetryOperators.h"
#include "crystal/TCrystalStructureData.h"

namespace {

// Larger files are not structure files; reading them whole would only waste
// memory.
constexpr qint64 kMaxCifBytes = 64ll * 1024 * 1024;

bool StartsWithIgnoringCase(const QString& line, const char* tag) {
  return line.startsWith(QLatin1String(tag), Qt::CaseInsensitive);
}

// The values of a line: blanks separate them, a value that starts with a
// quote runs to the same quote followed by a blank or the end of the line
// (and keeps its blanks), and "#" at the start of a value begins a comment.
QStringList CifTokens(const QString& line) {
  QStringList tokens;
  const qsizetype n = line.size();
  qsizetype i = 0;
  while (i < n) {
    while (i < n && line[i].isSpace()) ++i;
    if (i >= n) break;
    const QChar c = line[i];
    if (c == '#') break;
    if (c == '\'' || c == '"') {
      qsizetype j = i + 1;
      while (j < n && !(line[j] == c && (j + 1 == n || line[j + 1].isSpace()))) ++j;
      if (j < n) {
        tokens.append(line.mid(i + 1, j - i - 1));
        i = j + 1;
        continue;
      }
      // No closing quote: the value runs to the next blank, quote included.
    }
    qsizetype j = i;
    while (j < n && !line[j].isSpace()) ++j;
    tokens.append(line.mid(i, j - i));
    i = j;
  }
  return tokens;
}

// A number as CIF writes it: the part before a standard uncertainty in
// parentheses, in the C locale; false for "?", "." and other text, and for
// values that are not finite.
bool ReadCifNumber(const QString& text, double* value) {
  QString t = text.trimmed();
  const qsizetype parenthesis = t.indexOf('(');
  if (parenthesis >= 0) t = t.left(parenthesis);
  bool ok = false;
  const double v = t.toDouble(&ok);
  if (!ok || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

double CifNumberOrZero(const QString& text) {
  double value = 0.0;
  return ReadCifNumber(text, &value) ? value : 0.0;
}

bool IsUndetermined(const QString& value) { return value == "?" || value == "."; }

QString StripQuotes(QString text) {
  if (text.size() >= 2 && text.startsWith('\'') && text.endsWith('\'')) text = text.mid(1, text.size() - 2);
  if (text.size() >= 2 && text.startsWith('"') && text.endsWith('"')) text = text.mid(1, text.size() - 2);
  return text;
}

// The element symbols of atomic numbers 1 to 100.
const QStringList& ElementSymbolsTo100() {
  static const QStringList symbols = [] {
    QStringList list;
    for (int z = 1; z <= kNumElementSymbols; ++z) list.append(QString::fromLatin1(chemsymb[z - 1]));
    list << "Es"
         << "Fm";
    return list;
  }();
  return symbols;
}

// One data block of a file: its name and kept lines.
struct CifBlock {
  QString name;
  QStringList lines;
};

bool BlockHasAtomSites(const CifBlock& block) {
  for (const QString& line : block.lines)
    if (StartsWithIgnoringCase(line, "_atom_site_fract_x") || StartsWithIgnoringCase(line, "_atom_site_cartn_x"))
      return true;
  return false;
}

// The kept lines of the text grouped by data block; ";" text fields are
// left out (a placeholder "." keeps a table row's count of values).
QList<CifBlock> SplitIntoBlocks(const QString& text) {
  static const QRegularExpression lineBreak("\r\n|\r|\n");
  QList<CifBlock> blocks{CifBlock{}};
  bool inTextField = false;
  for (const QString& raw : text.split(lineBreak)) {
    if (raw.startsWith(';')) {
      if (!inTextField) blocks.last().lines.append(".");
      inTextField = !inTextField;
      continue;
    }
    if (inTextField) continue;
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    if (StartsWithIgnoringCase(line, "data_")) {
      blocks.append(CifBlock{CifTokens(line).value(0).mid(5), {}});
      continue;
    }
    blocks.last().lines.append(line);
  }
  if (blocks.first().lines.isEmpty() && blocks.size() > 1) blocks.removeFirst();
  return blocks;
}

// Row i, column j (0-based) of a fractionalisation item, or false.
bool FractTransfElement(const QString& tag, int* row, int* column) {
  static const QRegularExpression matrix(
      R"(^_atom_sites[._]fract_tran(?:sf)?_matrix(?:\[([1-4])\]\[([1-4])\]|_([1-3])([1-3]))$)",
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression vector(R"(^_atom_sites[._]fract_tran(?:sf)?_vector(?:\[([1-3])\]|_([1-3]))$)",
                                         QRegularExpression::CaseInsensitiveOption);
  QRegularExpressionMatch m = matrix.match(tag);
  if (m.hasMatch()) {
    const bool bracketed = m.capturedLength(1) > 0;
    *row = (bracketed ? m.captured(1) : m.captured(3)).toInt() - 1;
    *column = (bracketed ? m.captured(2) : m.captured(4)).toInt() - 1;
    return true;
  }
  m = vector.match(tag);
  if (m.hasMatch()) {
    *row = (m.capturedLength(1) > 0 ? m.captured(1) : m.captured(2)).toInt() - 1;
    *column = 3;
    return true;
  }
  return false;
}

// Space-group number of a Hermann-Mauguin symbol, 0 when it is not known.
int SpaceGroupOfSymbol(const QString& symbol) {
  QString compact = symbol;
  compact.remove(' ');
  if (compact.isEmpty()) return 0;
  const int number = GetSpacegroupFromHMSymbol(compact.toLatin1().constData());
  if (number == 1 && compact.compare("P1", Qt::CaseInsensitive) != 0) return 0;
  return number;
}

bool IsRhombohedralGroup(int number) {
  return number == 146 || number == 148 || number == 155 || number == 160 || number == 161 || number == 166 ||
         number == 167;
}

bool Near(double a, double b) { return std::fabs(a - b) < 0.001; }

}  // namespace

// ---- construction ----

TCrystalStructureData::TCrystalStructureData() : creationTime(QDateTime::currentDateTime()) { clear(); }

TCrystalStructureData::TCrystalStructureData(const QString& path) {
  unitCell = UnitCell{0, 0, 0, 0, 0, 0};
  if (!parseCIFFile(path)) return;
  filePath = path;
  allAtoms = basisAtoms;
  setAttachedAtoms(findAllAttachedAtoms());
  printStructureInfo();
}

TCrystalStructureData::TCrystalStructureData(const TCrystalStructureData& other) { copyFrom(other); }

TCrystalStructureData& TCrystalStructureData::operator=(const TCrystalStructureData& other) {
  if (this != &other) copyFrom(other);
  return *this;
}

void TCrystalStructureData::copyFrom(const TCrystalStructureData& other) {
  filePath = other.filePath;
  spaceGroupNumber = other.spaceGroupNumber;
  spaceGroupSymbol = other.spaceGroupSymbol;
  secondSetting = other.secondSetting;
  cartesianInput = other.cartesianInput;
  fractTransfMatrix = other.fractTransfMatrix;
  hasFractTransfMatrix = other.hasFractTransfMatrix;
  unitCell = other.unitCell;
  basisAtoms = other.basisAtoms;
  attachedAtoms = other.attachedAtoms;
  allAtoms = other.allAtoms;
  symmetryOperations = other.symmetryOperations;
  remark = other.remark;
  creationTime = other.creationTime;
  refusal = other.refusal;
  blockName = other.blockName;
  otherBlocks = other.otherBlocks;
}

void TCrystalStructureData::clear() {
  unitCell = UnitCell{0, 0, 0, 90, 90, 90};
  basisAtoms.clear();
  attachedAtoms.clear();
  allAtoms.clear();
  symmetryOperations.clear();
  filePath.clear();
  remark.clear();
  spaceGroupSymbol.clear();
  spaceGroupNumber = 0;
  secondSetting = false;
  refusal.clear();
  canceled = false;
}

void TCrystalStructureData::refuse(const QString& reason) {
  if (refusal.isEmpty()) refusal = reason;
}

// ---- reading ----

// With several blocks holding atom sites, the user picks one through the
// installed chooser: the blocks' crystals are built (a block that gives
// none is not offered) and handed over. The block index, or -1 when the
// user gave the file up; the first candidate without a chooser.
static qsizetype ChooseBlock(const QString& path, const QList<CifBlock>& blocks, const QList<qsizetype>& candidates) {
  CrystalUiFactory* factory = GetCrystalUiFactory();
  if (candidates.size() < 2 || !factory || !factory->HasCifStructureChooser()) return candidates.value(0, 0);
  std::vector<TCrystal*> crystals;
  std::vector<qsizetype> blockOf;
  for (qsizetype index : candidates) {
    TCrystalStructureData data;
    if (!data.parseCIFFile(path, int(index))) continue;
    data.allAtoms = data.basisAtoms;
    if (!data.isValid()) continue;
    TCrystal* crystal = data.createCrystal();
    if (!crystal) continue;
    QString name = blocks[index].name;
    crystal->SetName(name);
    crystals.push_back(crystal);
    blockOf.push_back(index);
  }
  qsizetype chosen = candidates.first();
  if (crystals.size() >= 2) {
    const int pick = factory->ChooseCifStructure(crystals.data(), int(crystals.size()));
    chosen = pick >= 0 && pick < int(crystals.size()) ? blockOf[size_t(pick)] : -1;
  } else if (!crystals.empty()) {
    chosen = blockOf.front();
  }
  for (TCrystal* crystal : crystals) delete crystal;
  return chosen;
}

bool TCrystalStructureData::parseCIFFile(const QString& path, int blockIndex) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    StructureDebugLog("Failed to open CIF file for parsing: " + path);
    return false;
  }
  if (file.size() > kMaxCifBytes) {
    StructureDebugLog(QString("CIF file %1 is larger than %2 MB and is not read").arg(path).arg(kMaxCifBytes >> 20));
    return false;
  }
  const QByteArray bytes = file.readAll();
  file.close();
  filePath = path;

  const QList<CifBlock> blocks = SplitIntoBlocks(QString::fromUtf8(bytes));
  qsizetype chosen = 0;
  if (blockIndex >= 0 && blockIndex < blocks.size()) {
    chosen = blockIndex;
  } else {
    QList<qsizetype> candidates;
    for (qsizetype i = 0; i < blocks.size(); ++i)
      if (BlockHasAtomSites(blocks[i])) candidates.append(i);
    chosen = ChooseBlock(path, blocks, candidates);
    if (chosen < 0) {
      clear();
      canceled = true;
      refuse("Canceled");
      return false;
    }
  }
  clear();
  blockName = blocks[chosen].name;
  otherBlocks.clear();
  for (qsizetype i = 0; i < blocks.size(); ++i)
    if (i != chosen) otherBlocks.append(blocks[i].name.isEmpty() ? QString("(unnamed)") : blocks[i].name);
  if (!otherBlocks.isEmpty())
    StructureDebugLog(QString("CIF file %1: data block %2 read; left out: %3")
                          .arg(path, blockName.isEmpty() ? QString("(unnamed)") : blockName, otherBlocks.join(", ")));
  lines.append(blocks[chosen].lines);
  const bool incomplete = readLines(blocks[chosen].lines);

  spaceGroupNumber = 1;
  parseSpaceGroup();
  parseChemicalFormula();
  // The space group is looked for only when there is a structure to use it.
  const bool hasStructure = unitCell.a > 0 && unitCell.b > 0 && unitCell.c > 0 && !basisAtoms.isEmpty();
  const bool hasOperators = hasStructure && !incomplete && findSymmetryOperations();
  if (hasOperators) checkSites();
  if (hasOperators && refusal.isEmpty()) convertCartesianSites();

  if (incomplete) {
    StructureDebugLog(
        "CIF FILE INCOMPLETE: Contains undetermined data (? "
        "markers) in required fields");
    StructureDebugLog("This CIF file cannot be used to create a valid crystal structure");
    return false;
  }
  if (!refusal.isEmpty()) {
    StructureDebugLog(QString("CIF file %1 refused: %2").arg(path, refusal));
    return false;
  }
  if (unitCell.a > 0 && unitCell.b > 0 && unitCell.c > 0 && !basisAtoms.isEmpty() && !symmetryOperations.isEmpty())
    return true;
  StructureDebugLog(QString("CIF parsing incomplete - unit cell: %1 %2 %3 "
                            "atoms: %4 symmetry ops: %5")
                        .arg(unitCell.a)
                        .arg(unitCell.b)
                        .arg(unitCell.c)
                        .arg(basisAtoms.size())
                        .arg(symmetryOperations.size()));
  return false;
}

bool TCrystalStructureData::readLines(const QStringList& kept) {
  enum class Table { None, Atoms, Symmetry };
  Table table = Table::None;
  QStringList atomHeaders, symmetryHeaders, pending;
  bool formulaSeen = false;
  bool incomplete = false;

  auto handleRow = [&](const QStringList& values) {
    if (table == Table::Atoms) {
      if (values.size() < 3) return;
      const AtomSite site = parseAtomSite(atomHeaders, values);
      if (site.typeSymbol == "INCOMPLETE_DATA")
        incomplete = true;
      else if (!site.label.isEmpty())
        basisAtoms.append(site);
    } else if (table == Table::Symmetry) {
      const QString text = parseSymmetryFromLoop(symmetryHeaders, values);
      if (!text.isEmpty() && isValidSymmetryOperation(text)) symmetryOperations.append(parseSymmetryOperation(text));
    }
  };
  // A row may wrap over several lines: its values are joined while they do
  // not exceed the number of headers; a row that stays short is read as it
  // is when the next line would overflow it or the table ends.
  auto flush = [&] {
    if (!pending.isEmpty()) handleRow(pending);
    pending.clear();
  };
  auto feed = [&](const QStringList& headers, QStringList tokens) {
    const qsizetype count = std::max<qsizetype>(headers.size(), 1);
    if (!pending.isEmpty() && pending.size() + tokens.size() > count) flush();
    pending.append(tokens);
    while (pending.size() >= count) {
      handleRow(pending.mid(0, count));
      pending.remove(0, count);
    }
  };
  auto endTable = [&] {
    flush();
    table = Table::None;
  };

  for (qsizetype index = 0; index < kept.size(); ++index) {
    const QString& line = kept[index];
    const QStringList tokens = CifTokens(line);
    static const char* const cellTags[6] = {"_cell_length_a",    "_cell_length_b",   "_cell_length_c",
                                            "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};
    double* cellFields[6] = {&unitCell.a, &unitCell.b, &unitCell.c, &unitCell.alpha, &unitCell.beta, &unitCell.gamma};
    bool taken = false;
    for (int k = 0; k < 6 && !taken; ++k)
      if (StartsWithIgnoringCase(line, cellTags[k]) && tokens.value(0).size() == qsizetype(strlen(cellTags[k]))) {
        if (tokens.size() >= 2) *cellFields[k] = CifNumberOrZero(tokens[1]);
        taken = true;
      }
    if (taken) continue;
    if (StartsWithIgnoringCase(line, "_chemical_formula_structural")) {
      formulaSeen = formulaSeen || (tokens.size() >= 2 && !tokens[1].isEmpty());
      continue;
    }
    if (StartsWithIgnoringCase(line, "_chemical_formula_sum") && !formulaSeen) {
      formulaSeen = tokens.size() >= 2 && !tokens[1].isEmpty();
      continue;
    }
    if (StartsWithIgnoringCase(line, "_symmetry_Int_Tables_number") ||
        StartsWithIgnoringCase(line, "_space_group_IT_number"))
      continue;
    int row = 0, column = 0;
    if (line.startsWith('_') && FractTransfElement(tokens.value(0), &row, &column)) {
      if (tokens.size() >= 2) {
        fractTransfMatrix(row, column) = CifNumberOrZero(tokens[1]);
        hasFractTransfMatrix = true;
      }
      continue;
    }
    if (line.startsWith("loop_")) {
      endTable();
      atomHeaders.clear();
      symmetryHeaders.clear();
      continue;
    }
    if (line.startsWith('_')) {
      flush();
      const QString tag = tokens.value(0);
      if (line.startsWith("_atom_site_") && !line.startsWith("_atom_site_aniso_")) {
        atomHeaders.append(tag);
        table = Table::Atoms;
      } else if (line.startsWith("_symmetry_equiv_pos_") || line.startsWith("_space_group_symop_")) {
        symmetryHeaders.append(tag);
        table = Table::Symmetry;
      } else {
        table = Table::None;
      }
      continue;
    }
    if (table == Table::Atoms) {
      feed(atomHeaders, tokens);
    } else if (table == Table::Symmetry) {
      // An operator written without quotes may hold blanks: the values from
      // the operator's column on are joined when the row has too many.
      QStringList values = tokens;
      const qsizetype count = symmetryHeaders.size();
      if (count >= 1 && values.size() > count) {
        const QStringList head = values.mid(0, count - 1);
        values = head;
        values.append(tokens.mid(count - 1).join(' '));
      }
      feed(symmetryHeaders, values);
    }
  }
  endTable();
  return incomplete;
}

AtomSite TCrystalStructureData::parseAtomSite(const QStringList& headers, const QStringList& values) {
  bool allUndetermined = true;
  for (const QString& v : values) allUndetermined = allUndetermined && v.trimmed() == "?";
  if (values.isEmpty() || allUndetermined) {
    StructureDebugLog("Found atom with all undetermined data (?): " + values.join(' '));
    AtomSite site;
    site.typeSymbol = "INCOMPLETE_DATA";
    return site;
  }
  AtomSite site;
  enum Field { Label, Type, X, Y, Z, Occupancy, Hydrogens, CalcFlag, UIso, BIso, NumFields };
  int position[NumFields];
  std::fill(std::begin(position), std::end(position), -1);
  static const struct {
    const char* text;
    Field field;
  } kColumns[] = {{"_atom_site_label", Label},         {"_atom_site_type_symbol", Type},
                  {"_atom_site_fract_x", X},           {"_atom_site_fract_y", Y},
                  {"_atom_site_fract_z", Z},           {"_atom_site_cartn_x", X},
                  {"_atom_site_cartn_y", Y},           {"_atom_site_cartn_z", Z},
                  {"_atom_site_occupancy", Occupancy}, {"_atom_site_attached_hydrogens", Hydrogens},
                  {"_atom_site_calc_flag", CalcFlag},  {"_atom_site_u_iso_or_equiv", UIso},
                  {"_atom_site_b_iso_or_equiv", BIso}};
  for (qsizetype h = 0; h < headers.size(); ++h) {
    const QString header = headers[h].toLower();
    for (const auto& column : kColumns) {
      if (!header.contains(QLatin1String(column.text))) continue;
      position[column.field] = int(h);
      if (column.field == X) cartesianInput = header.contains("_atom_site_cartn_x") ? 1 : 0;
      break;
    }
  }
  // Files whose rows lack one value of ten read the later columns one to
  // the left.
  if (headers.size() == 10 && values.size() == 9)
    for (Field f : {X, Y, Z, Occupancy, Hydrogens, CalcFlag, UIso, BIso})
      if (position[f] > 3) --position[f];
  auto has = [&](Field f) { return position[f] >= 0 && position[f] < values.size(); };
  auto value = [&](Field f) { return values[position[f]]; };

  if (has(Label)) site.label = value(Label);
  if (has(Type)) site.typeSymbol = value(Type);
  double* coordinates[3] = {&site.x, &site.y, &site.z};
  const Field coordinateFields[3] = {X, Y, Z};
  for (int k = 0; k < 3; ++k) {
    if (!has(coordinateFields[k])) continue;
    if (!ReadCifNumber(value(coordinateFields[k]), coordinates[k]))
      refuse(QString("site %1 has the coordinate \"%2\"").arg(site.label, value(coordinateFields[k])));
  }
  if (has(Occupancy)) {
    const QString text = value(Occupancy);
    site.occupancy = IsUndetermined(text) ? 1.0 : CifNumberOrZero(text);
  }
  if (has(Hydrogens)) site.attachedHydrogens = value(Hydrogens).toInt();
  if (has(CalcFlag)) site.calcFlag = value(CalcFlag);
  double displacement = 0.0;
  if (has(BIso) && ReadCifNumber(value(BIso), &displacement))
    site.debyeWaller = displacement;
  else if (has(UIso) && ReadCifNumber(value(UIso), &displacement))
    site.debyeWaller = 8.0 * M_PI * M_PI * displacement;
  if (site.typeSymbol.isEmpty() && !site.label.isEmpty()) site.typeSymbol = extractElementSymbol(site.label);
  return site;
}

QString TCrystalStructureData::parseSymmetryFromLoop(const QStringList& headers, const QStringList& values) const {
  qsizetype index = -1;
  for (qsizetype h = 0; h < headers.size() && index < 0; ++h)
    if (headers[h].contains("_symmetry_equiv_pos_as_xyz", Qt::CaseInsensitive) ||
        headers[h].contains("_space_group_symop_operation_xyz", Qt::CaseInsensitive))
      index = h;
  if (index < 0) {
    StructureDebugLog("Could not find xyz symmetry operation field in loop headers: " + headers.join(' '));
    return {};
  }
  if (index >= values.size()) {
    StructureDebugLog(QString("xyz field index %1 exceeds available fields: %2 %3")
                          .arg(index)
                          .arg(values.size())
                          .arg(values.join(' ')));
    return {};
  }
  return StripQuotes(values[index]).trimmed();
}

bool TCrystalStructureData::isValidSymmetryOperation(const QString& text) {
  const QString s = text.trimmed();
  static const QRegularExpression letters("[xyz]", QRegularExpression::CaseInsensitiveOption);
  if (s.isEmpty() || !s.contains(',') || !s.contains(letters)) return false;
  const QStringList parts = s.split(',');
  if (parts.size() != 3) {
    StructureDebugLog("Rejected symmetry operation (wrong number of parts): " + s);
    return false;
  }
  static const QRegularExpression fraction(R"(^\s*[+-]?\d+/\d+\s*$)");
  static const QRegularExpression numericPrefix(R"(^\s*\d+\s+[xyz])", QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression allowed(R"(^[xyz0-9+\-/.\s]*$)", QRegularExpression::CaseInsensitiveOption);
  for (const QString& part : parts) {
    const QString t = part.trimmed();
    QString reason;
    if (!t.contains(letters) && !fraction.match(t).hasMatch())
      reason = "no coordinate variable";
    else if (numericPrefix.match(t).hasMatch())
      reason = "invalid numeric prefix";
    else if (!allowed.match(t).hasMatch())
      reason = "invalid characters";
    if (!reason.isEmpty()) {
      StructureDebugLog(QString("Rejected symmetry operation (%1): %2 in %3").arg(reason, t, s));
      return false;
    }
  }
  return true;
}

SymmetryOperation TCrystalStructureData::parseSymmetryOperation(const QString& text) {
  SymmetryOperation op;
  op.operation = text.trimmed();
  const QStringList parts = op.operation.split(',');
  if (parts.size() != 3) return op;
  for (int i = 0; i < 3; ++i) {
    QString compact;
    for (QChar c : parts[i])
      if (!c.isSpace()) compact += c;
    double coefficients[3], translation = 0.0;
    if (!ParseSymopExpression(compact.toLatin1().constData(), coefficients, &translation)) continue;
    for (int j = 0; j < 3; ++j) op.rotation[i][j] = coefficients[j];
    op.translation[i] = float(translation);
  }
  return op;
}

double TCrystalStructureData::parseFraction(const QString& text) {
  QString t = text.trimmed();
  double sign = 1.0;
  if (t.startsWith('-')) {
    sign = -1.0;
    t = t.mid(1);
  }
  const QStringList parts = t.split('/');
  if (t.contains('/') && parts.size() == 2) {
    bool okNumerator = false, okDenominator = false;
    const double numerator = parts[0].toDouble(&okNumerator);
    const double denominator = parts[1].toDouble(&okDenominator);
    if (okNumerator && okDenominator && denominator != 0.0) return sign * numerator / denominator;
  }
  bool ok = false;
  const double value = t.toDouble(&ok);
  return ok && std::isfinite(value) ? sign * value : 0.0;
}

void TCrystalStructureData::parseSpaceGroup() {
  for (qsizetype index = 0; index < lines.size(); ++index) {
    const QString& line = lines[index];
    const QStringList tokens = CifTokens(line);
    if (StartsWithIgnoringCase(line, "_space_group_IT_number") ||
        StartsWithIgnoringCase(line, "_symmetry_Int_Tables_number")) {
      bool ok = false;
      const int number = tokens.value(1).toInt(&ok);
      if (tokens.size() >= 2 && ok) spaceGroupNumber = number;
    } else if (StartsWithIgnoringCase(line, "_space_group_name_H-M_alt") ||
               StartsWithIgnoringCase(line, "_symmetry_space_group_name_H-M")) {
      QString value = StripQuotes(line.mid(tokens.value(0).size()).trimmed()).trimmed();
      QStringList pieces = value.contains(';')   ? value.split(';')
                           : value.contains(',') ? value.split(',')
                                                 : QStringList{value};
      QStringList kept;
      for (const QString& piece : pieces)
        if (!piece.trimmed().isEmpty()) kept.append(piece.trimmed());
      spaceGroupSymbol = kept.join(" ; ");
    }
  }
}

void TCrystalStructureData::parseChemicalFormula() {
  QString formula;
  for (const QString& line : lines) {
    const QStringList tokens = CifTokens(line);
    if (line.startsWith("_chemical_formula_structural") && tokens.size() >= 2) {
      formula = StripQuotes(tokens[1]);
      break;
    }
    if (line.startsWith("_chemical_formula_sum") && formula.isEmpty() && tokens.size() >= 2)
      formula = StripQuotes(tokens[1]);
  }
  chemicalFormula = formula;
}

bool TCrystalStructureData::findSymmetryOperations() {
  if (!symmetryOperations.isEmpty()) {
    identifyGroupOfOperators();
    return true;
  }
  QString symbol = spaceGroupSymbol, suffix;
  const qsizetype colon = symbol.lastIndexOf(':');
  if (colon >= 0) {
    suffix = symbol.mid(colon + 1).trimmed();
    symbol = symbol.left(colon).trimmed();
  }
  int number = spaceGroupNumber >= 1 && spaceGroupNumber <= 230 ? spaceGroupNumber : 0;
  bool numberGiven = false;
  for (const QString& line : lines)
    numberGiven = numberGiven || StartsWithIgnoringCase(line, "_space_group_IT_number") ||
                  StartsWithIgnoringCase(line, "_symmetry_Int_Tables_number");
  if (!numberGiven) number = 0;
  if (number == 0 && !symbol.isEmpty()) number = SpaceGroupOfSymbol(symbol);
  if (number == 0) {
    refuse(spaceGroupSymbol.isEmpty() ? QString("it lists no symmetry operators and names no space group")
                                      : QString("the space group \"%1\" is not known").arg(spaceGroupSymbol));
    return false;
  }
  spaceGroupNumber = number;
  secondSetting = suffix == "2" || suffix.compare("R", Qt::CaseInsensitive) == 0;
  // An R group given with rhombohedral axes and no suffix.
  if (suffix.isEmpty() && IsRhombohedralGroup(number) && Near(unitCell.a, unitCell.b) && Near(unitCell.a, unitCell.c) &&
      Near(unitCell.alpha, unitCell.beta) && Near(unitCell.alpha, unitCell.gamma) && !Near(unitCell.alpha, 90.0))
    secondSetting = true;
  symmetryOperations = AssembleSpacegroup(number, secondSetting);
  return !symmetryOperations.isEmpty();
}

void TCrystalStructureData::identifyGroupOfOperators() {
  bool numberGiven = false;
  for (const QString& line : lines)
    numberGiven = numberGiven || StartsWithIgnoringCase(line, "_space_group_IT_number") ||
                  StartsWithIgnoringCase(line, "_symmetry_Int_Tables_number");
  if (numberGiven && spaceGroupNumber >= 1 && spaceGroupNumber <= 230) return;
  // The listed operators name the group (and its setting) when they are
  // those of a group of the table.
  bool second = false;
  if (const int number = IdentifySpaceGroup(symmetryOperations, &second)) {
    spaceGroupNumber = number;
    secondSetting = second;
  }
}

bool TCrystalStructureData::checkSites() {
  for (const AtomSite& site : basisAtoms)
    if (ElementNumberOfSymbol(site.typeSymbol) < 1) {
      refuse(QString("site %1 names no known element (\"%2\")").arg(site.label, site.typeSymbol));
      return false;
    }
  return true;
}

void TCrystalStructureData::convertCartesianSites() {
  if (cartesianInput != 1 || basisAtoms.isEmpty()) return;
  TMatrix m = fractTransfMatrix;
  if (!hasFractTransfMatrix) {
    // The inverse of the orthogonalisation that puts a along x and b in the
    // x-y plane.
    const UnitCell& c = unitCell;
    HydrogenCalculator conversion({}, {}, c);
    if (!conversion.cellUsable()) return;  // the cell check refuses the file
    m = 0.0;
    m(3, 3) = 1.0;
    for (int axis = 0; axis < 3; ++axis) {
      const double e[3] = {axis == 0 ? 1.0 : 0.0, axis == 1 ? 1.0 : 0.0, axis == 2 ? 1.0 : 0.0};
      double f[3];
      conversion.cartesianToFractional(e, f);
      for (int row = 0; row < 3; ++row) m(row, axis) = f[row];
    }
  }
  for (AtomSite& site : basisAtoms) {
    const double r[3] = {site.x, site.y, site.z};
    double f[3];
    for (int row = 0; row < 3; ++row) f[row] = m(row, 0) * r[0] + m(row, 1) * r[1] + m(row, 2) * r[2] + m(row, 3);
    site.x = f[0];
    site.y = f[1];
    site.z = f[2];
  }
  // A molecule without symmetry is centred in its cell.
  if (symmetryOperations.size() != 1) return;
  double low[3] = {1e10, 1e10, 1e10}, high[3] = {-1e10, -1e10, -1e10};
  for (const AtomSite& site : basisAtoms) {
    const double p[3] = {site.x, site.y, site.z};
    for (int k = 0; k < 3; ++k) {
      low[k] = std::min(low[k], p[k]);
      high[k] = std::max(high[k], p[k]);
    }
  }
  for (AtomSite& site : basisAtoms) {
    site.x += 0.5 - (low[0] + high[0]) / 2;
    site.y += 0.5 - (low[1] + high[1]) / 2;
    site.z += 0.5 - (low[2] + high[2]) / 2;
  }
}

// ---- attached atoms ----

QList<AtomSite> TCrystalStructureData::findAllAttachedAtoms() const { return calculateAttachedHydrogens(); }

QList<AtomSite> TCrystalStructureData::calculateAttachedHydrogens() const {
  return HydrogenCalculator(basisAtoms, symmetryOperations, unitCell).calculateHydrogens();
}

void TCrystalStructureData::setAttachedAtoms(const QList<AtomSite>& list) {
  attachedAtoms = list;
  allAtoms.append(list);
}

void TCrystalStructureData::setBasisAtoms(const QList<AtomSite>& list) { allAtoms = list; }

void TCrystalStructureData::printStructureInfo() const {
  if (!attachedAtoms.isEmpty()) StructureDebugLog("Attached Atom Types: " + getAttachedAtomTypes().join(", "));
}

// ---- element symbols ----

QString TCrystalStructureData::extractElementSymbol(const QString& label) {
  const QString t = label.trimmed();
  if (t.isEmpty()) return {};
  const QStringList& symbols = ElementSymbolsTo100();
  if (t.size() >= 2 && symbols.contains(t.left(2))) return t.left(2);
  if (symbols.contains(t.left(1))) return t.left(1);
  // Deuterium and tritium sites are hydrogen sites.
  if (t[0] == 'D' || t[0] == 'T') return "H";
  return {};
}

QStringList TCrystalStructureData::getAttachedAtomTypes() const {
  QStringList types;
  for (const AtomSite& site : attachedAtoms) {
    const QString symbol = extractElementSymbol(site.typeSymbol);
    if (!types.contains(symbol)) types.append(symbol);
  }
  std::sort(types.begin(), types.end());
  return types;
}
