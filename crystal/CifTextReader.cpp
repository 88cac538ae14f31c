// Reading a CIF file into a TCrystalStructureData: the file is read by the
// CIF library, and the cell, space group, formula, atom sites, operators and
// Cartesian sites are taken from the chosen data block.

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/Platform.h"
#include "core/progress/BackgroundRelease.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/ParallelParts.h"
#include "crystal/Atoms.h"
#include "crystal/CrystalUi.h"
#include "crystal/TCrystal.h"
#include "crystal/HydrogenCalculator.h"
#include "crystal/SpaceGroupOperatorList.h"
#include "crystal/SpaceGroupSettings.h"
#include "crystal/SymmetryOperators.h"
#include "crystal/TCrystalStructureData.h"
#include "crystal/cif/CifFile.h"

namespace {

// Larger files are not structure files; reading them whole would only waste
// memory.
constexpr qint64 kMaxCifBytes = 64ll * 1024 * 1024;
// From this size a file's cache is written and its values freed on the
// release thread.
constexpr qint64 kSmallestFileReleasedInBackground = 1ll << 20;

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

// A cell of a table as the site reader takes it: its bytes (UTF-8), "?"
// for the null value and a missing row, "." for the not-applicable one.
struct CellText {
  const char* text = "?";
  qsizetype length = 1;

  bool is(char c) const { return length == 1 && text[0] == c; }
  QString toString() const { return QString::fromUtf8(text, length); }
  // Only blanks and ASCII: QString's trimming is the blanks' then.
  bool ascii() const {
    for (qsizetype i = 0; i < length; ++i)
      if ((unsigned char)text[i] >= 0x80) return false;
    return true;
  }
};

CellText CellOf(const CifItemValue& value) {
  if (value._status == CifValueNull) return {"?", 1};
  if (value._status == CifValueNotApplicable) return {".", 1};
  return {value._text.Text(), qsizetype(value._text.Length())};
}

// A plain decimal number ("-12.345") whose digits, read as a whole number,
// are at most 2^53, with at most 22 after the point: both that number and
// the power of ten are exact doubles, so their quotient is the correctly
// rounded value, as from_chars gives it.
bool ReadShortDecimal(const char* begin, const char* end, double* value) {
  static constexpr double kPowersOfTen[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const char* p = begin;
  const bool negative = p < end && *p == '-';
  if (negative) ++p;
  uint64_t digits = 0;
  int count = 0, afterPoint = -1;
  for (; p < end; ++p) {
    if (*p == '.' && afterPoint < 0) {
      afterPoint = 0;
      continue;
    }
    if (*p < '0' || *p > '9' || count >= 18) return false;
    digits = digits * 10 + uint64_t(*p - '0');
    ++count;
    if (afterPoint >= 0) ++afterPoint;
  }
  if (count == 0 || digits > (uint64_t(1) << 53) || afterPoint > 22) return false;
  const double magnitude = double(digits) / kPowersOfTen[afterPoint > 0 ? afterPoint : 0];
  *value = negative ? -magnitude : magnitude;
  return true;
}

// ReadCifNumber of the cell's text. A plain number ("-12.345", "0.5(2)",
// "1e-3") is read from the bytes; from_chars and QString both round
// correctly, so they agree on it. Any other text goes through QString.
bool ReadCellNumber(const CellText& cell, double* value) {
  const char* begin = cell.text;
  const char* end = cell.text + cell.length;
  if (ReadShortDecimal(begin, end, value)) return true;
  const char* parenthesis = static_cast<const char*>(std::memchr(begin, '(', size_t(cell.length)));
  const char* numberEnd = parenthesis ? parenthesis : end;
  bool plain = begin < numberEnd;
  for (const char* p = begin; plain && p < numberEnd; ++p) {
    const char c = *p;
    plain = (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || (c == '-' && p == begin) ||
            ((c == '-' || c == '+') && p > begin && (p[-1] == 'e' || p[-1] == 'E'));
  }
  if (plain) {
    double v = 0.0;
    const auto r = std::from_chars(begin, numberEnd, v);
    if (r.ec == std::errc() && r.ptr == numberEnd && std::isfinite(v)) {
      *value = v;
      return true;
    }
  }
  return ReadCifNumber(cell.toString(), value);
}

double CellNumberOrZero(const CellText& cell) {
  double value = 0.0;
  return ReadCellNumber(cell, &value) ? value : 0.0;
}

// The cell's text: one of the texts given when it is one of them (so that
// the sites share it; *shared is then set), else a text of its own.
QString SharedText(const CellText& cell, const QStringList* texts, bool* shared) {
  if (texts && cell.ascii())
    for (const QString& text : *texts)
      if (text == QLatin1String(cell.text, cell.length)) {
        *shared = true;
        return text;
      }
  return cell.toString();
}

// The fields of an atom-site row and the columns that give them, taken
// once for a table from its headers (core spelling). Columns by their
// whole names: "_atom_site_label" must not take an mmCIF "label_atom_id"
// (CA, a carbon, would read as calcium); an mmCIF table labels its sites
// by "id". The last of two columns of one field is taken.
enum AtomField { Label, Id, Type, X, Y, Z, Occupancy, Hydrogens, CalcFlag, UIso, BIso, NumAtomFields };
struct AtomSiteColumns {
  int position[NumAtomFields];
  qsizetype headerCount = 0;
  // -1 without a coordinate column, else 1 for Cartesian ones.
  int cartesian = -1;
};

AtomSiteColumns AtomSiteColumnsOf(const QStringList& headers) {
  AtomSiteColumns columns;
  std::fill(std::begin(columns.position), std::end(columns.position), -1);
  columns.headerCount = headers.size();
  static const struct {
    const char* text;
    AtomField field;
  } kColumns[] = {{"_atom_site_label", Label},         {"_atom_site_id", Id}, {"_atom_site_type_symbol", Type},
                  {"_atom_site_fract_x", X},           {"_atom_site_fract_y", Y},
                  {"_atom_site_fract_z", Z},           {"_atom_site_cartn_x", X},
                  {"_atom_site_cartn_y", Y},           {"_atom_site_cartn_z", Z},
                  {"_atom_site_occupancy", Occupancy}, {"_atom_site_attached_hydrogens", Hydrogens},
                  {"_atom_site_calc_flag", CalcFlag},  {"_atom_site_u_iso_or_equiv", UIso},
                  {"_atom_site_b_iso_or_equiv", BIso}};
  for (qsizetype h = 0; h < headers.size(); ++h) {
    const QString header = headers[h].toLower();
    for (const auto& column : kColumns) {
      if (header != QLatin1String(column.text)) continue;
      columns.position[column.field] = int(h);
      if (column.field == X) columns.cartesian = header.contains("_atom_site_cartn_x") ? 1 : 0;
      break;
    }
  }
  return columns;
}

// The site of one row of cells (cells(i) for i in [0, count)) written into
// *site, which holds a default AtomSite: an empty label when the row gives
// none, the type "INCOMPLETE_DATA" for a row of "?" only. The first fault
// found is left in *fault. A row of "?" only is written to the log unless
// quiet. True when the type is one of sharedTypes (the text itself).
template <class Cells>
bool FillSiteOfRow(AtomSite& site, const AtomSiteColumns& columns, const Cells& cells, qsizetype count,
                   int* cartesianInput, QString* fault, bool quiet = false, const QStringList* sharedTypes = nullptr) {
  bool allUndetermined = true;
  for (qsizetype i = 0; i < count && allUndetermined; ++i) {
    const CellText cell = cells(i);
    if (cell.is('?')) continue;
    allUndetermined = cell.ascii() ? QLatin1String(cell.text, cell.length).trimmed() == QLatin1String("?")
                                   : cell.toString().trimmed() == "?";
  }
  if (count == 0 || allUndetermined) {
    QStringList values;
    for (qsizetype i = 0; i < count && !quiet; ++i) values.append(cells(i).toString());
    if (!quiet) StructureDebugLog("Found atom with all undetermined data (?): " + values.join(' '));
    site.typeSymbol = QStringLiteral("INCOMPLETE_DATA");
    return false;
  }
  if (columns.cartesian >= 0) *cartesianInput = columns.cartesian;
  int position[NumAtomFields];
  std::copy(std::begin(columns.position), std::end(columns.position), position);
  // Files whose rows lack one value of ten read the later columns one to
  // the left.
  if (columns.headerCount == 10 && count == 9)
    for (AtomField f : {X, Y, Z, Occupancy, Hydrogens, CalcFlag, UIso, BIso})
      if (position[f] > 3) --position[f];
  auto has = [&](AtomField f) { return position[f] >= 0 && position[f] < count; };
  auto cell = [&](AtomField f) { return cells(position[f]); };

  if (has(Label))
    site.label = cell(Label).toString();
  else if (has(Id))
    site.label = cell(Id).toString();
  bool shared = false;
  if (has(Type)) site.typeSymbol = SharedText(cell(Type), sharedTypes, &shared);
  double* coordinates[3] = {&site.x, &site.y, &site.z};
  const AtomField coordinateFields[3] = {X, Y, Z};
  for (int k = 0; k < 3; ++k) {
    if (!has(coordinateFields[k])) continue;
    if (!ReadCellNumber(cell(coordinateFields[k]), coordinates[k]) && fault->isEmpty())
      *fault = QString("site %1 has the coordinate \"%2\"").arg(site.label, cell(coordinateFields[k]).toString());
  }
  if (has(Occupancy)) {
    const CellText text = cell(Occupancy);
    site.occupancy = text.is('?') || text.is('.') ? 1.0 : CellNumberOrZero(text);
  }
  if (has(Hydrogens)) site.attachedHydrogens = cell(Hydrogens).toString().toInt();
  if (has(CalcFlag)) site.calcFlag = cell(CalcFlag).toString();
  double displacement = 0.0;
  if (has(BIso) && ReadCellNumber(cell(BIso), &displacement))
    site.debyeWaller = displacement;
  else if (has(UIso) && ReadCellNumber(cell(UIso), &displacement))
    site.debyeWaller = 8.0 * M_PI * M_PI * displacement;
  return shared;
}

template <class Cells>
AtomSite SiteOfRow(const AtomSiteColumns& columns, const Cells& cells, qsizetype count, int* cartesianInput,
                   QString* fault, bool quiet = false) {
  AtomSite site;
  FillSiteOfRow(site, columns, cells, count, cartesianInput, fault, quiet);
  return site;
}

// The sites of rows [0, rows) as SiteOfRow reads them (rows of "?" only not
// logged) into sites[0, rows), which hold default sites, with the rows'
// faults, a large table's in parallel: each row is read on its own. A site
// without a type takes its label's element. The number of rows that give
// no site (no label) or a row of "?" only.
template <class CellsOfRow>
unsigned ReadSitesOfRows(const AtomSiteColumns& columns, const CellsOfRow& cellsOfRow, qsizetype count, unsigned rows,
                         AtomSite* sites, std::vector<std::pair<unsigned, QString>>* faults, int* cartesianInput) {
  constexpr unsigned kRowsPerThread = 16384;
  const unsigned threads = std::clamp<unsigned>(rows / kRowsPerThread, 1u, unsigned(std::max(1, EngineThreadCount())));
  // Every row that sets the Cartesian flag sets the same value (the
  // columns'): one per part, taken once all are read.
  constexpr int kUnset = std::numeric_limits<int>::min();
  std::vector<int> cartesian(threads, kUnset);
  std::vector<std::vector<std::pair<unsigned, QString>>> partFaults(threads);
  std::vector<unsigned> withoutSite(threads, 0);
  auto readPart = [&](unsigned part) {
    const unsigned first = unsigned(uint64_t(rows) * part / threads), end = unsigned(uint64_t(rows) * (part + 1) / threads);
    QStringList typeTexts;  // the first type symbols, shared by the sites that repeat them
    for (unsigned r = first; r < end; ++r) {
      QString fault;
      // Each place holds a default site: the row's is written into it.
      AtomSite& site = sites[r];
      const bool sharedType = FillSiteOfRow(site, columns, cellsOfRow(r), count, &cartesian[part], &fault, true, &typeTexts);
      if (!fault.isEmpty()) partFaults[part].emplace_back(r, std::move(fault));
      const bool noSite = site.label.isEmpty() || site.typeSymbol == QLatin1String("INCOMPLETE_DATA");
      if (noSite) ++withoutSite[part];
      // A type read as one of the texts is that text already.
      if (sharedType || noSite) continue;
      if (site.typeSymbol.isEmpty()) site.typeSymbol = TCrystalStructureData::extractElementSymbol(site.label);
      const qsizetype shared = typeTexts.indexOf(site.typeSymbol);
      if (shared >= 0)
        site.typeSymbol = typeTexts[shared];
      else if (typeTexts.size() < 16)
        typeTexts.append(site.typeSymbol);
    }
  };
  RunParts(int(threads), [&readPart](int part) { readPart(unsigned(part)); });
  unsigned left = 0;
  for (unsigned part = 0; part < threads; ++part) {
    if (cartesian[part] != kUnset) *cartesianInput = cartesian[part];
    for (auto& fault : partFaults[part]) faults->push_back(std::move(fault));
    left += withoutSite[part];
  }
  return left;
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

// The name a column was written under: the alias it was read under, else
// its full name.
QString WrittenName(const CifDataItem& item) {
  if (item._alias && item._alias->aliasName.Length()) return QString::fromUtf8(item._alias->aliasName.Text());
  return QString::fromUtf8(item._name.Text());
}

// The name with its point made an underscore, so that the core and the DDL2
// spelling of an item read alike (_atom_site.fract_x as _atom_site_fract_x).
QString CoreSpelling(const CifDataItem& item) {
  QString name = WrittenName(item);
  const qsizetype point = name.indexOf('.');
  if (point >= 0) name[point] = '_';
  return name;
}

// A cell as text: "?" and "." for the null and not-applicable values.
QString ValueText(const CifItemValue& value) {
  if (value._status == CifValueNull) return "?";
  if (value._status == CifValueNotApplicable) return ".";
  return QString::fromUtf8(value._text.Text(), value._text.Length());
}

// The column of the first of the names the block has, with its category.
CifDataItem* FindColumn(CifDataBlock& block, std::initializer_list<const char*> names, int* category = nullptr) {
  for (const char* name : names) {
    CifCategoryIndex* index = block.GetTableIndex(name);
    if (!index) continue;
    const int c = index->_categoryIndex, i = index->_itemIndex;
    delete index;
    if (category) *category = c;
    return &block._categories[unsigned(c)]._items[unsigned(i)];
  }
  return nullptr;
}

// The first value of a column, or an empty text.
QString FirstValue(CifDataBlock& block, std::initializer_list<const char*> names, bool* present = nullptr) {
  CifDataItem* item = FindColumn(block, names);
  if (present) *present = item != nullptr;
  if (!item || item->_itemValues.Count() == 0) return {};
  return ValueText(item->_itemValues[0]);
}

const std::initializer_list<const char*> kAtomSiteCoordinates = {"_atom_site_fract_x", "_atom_site.fract_x",
                                                                 "_atom_site_Cartn_x", "_atom_site.Cartn_x"};
const std::initializer_list<const char*> kOperatorColumns = {
    "_space_group_symop_operation_xyz", "_space_group_symop.operation_xyz", "_symmetry_equiv_pos_as_xyz",
    "_symmetry_equiv.pos_as_xyz"};
const std::initializer_list<const char*> kGroupNumbers = {"_space_group_IT_number", "_space_group.IT_number",
                                                          "_symmetry_Int_Tables_number", "_symmetry.Int_Tables_number"};

bool BlockHasAtomSites(CifDataBlock& block) { return FindColumn(block, kAtomSiteCoordinates) != nullptr; }

// The block-name column the reader adds to every category.
bool IsImplicitBlockColumn(const CifDataItem& item) {
  return CompareNoCase(item._keyword.Text(), "datablock_id") == 0 && !(item._alias && item._alias->aliasName.Length());
}

// The headers (core spelling) and rows of a category as texts, without the
// block-name column the reader adds.
void CategoryTexts(CifCategory& category, QStringList* headers, QList<QStringList>* rows) {
  const int count = category.CountRows();
  std::vector<unsigned> columns;
  for (unsigned i = 0; i < category._items.Count(); ++i)
    if (!IsImplicitBlockColumn(category._items[i])) columns.push_back(i);
  for (unsigned i : columns) headers->append(CoreSpelling(category._items[i]));
  for (int r = 0; r < count; ++r) {
    QStringList values;
    for (unsigned i : columns) {
      CifDataItem& item = category._items[i];
      values.append(unsigned(r) < item._itemValues.Count() ? ValueText(item._itemValues[unsigned(r)]) : "?");
    }
    rows->append(values);
  }
}

// The library's messages of a block, one a line.
QStringList BlockMessages(const ReVarCifArray<CifString>& list) {
  QStringList messages;
  for (unsigned i = 0; i < list.Count(); ++i) messages.append(QString::fromUtf8(list.Data()[i].Text()));
  return messages;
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

// An R group given with rhombohedral axes (and no suffix).
bool RhombohedralAxes(int number, const UnitCell& c) {
  return IsRhombohedralGroup(number) && Near(c.a, c.b) && Near(c.a, c.c) && Near(c.alpha, c.beta) &&
         Near(c.alpha, c.gamma) && !Near(c.alpha, 90.0);
}

}  // namespace

// ---- construction ----

TCrystalStructureData::TCrystalStructureData() : creationTime(QDateTime::currentDateTime()) { clear(); }

TCrystalStructureData::TCrystalStructureData(const QString& path, int blockIndex) {
  unitCell = UnitCell{0, 0, 0, 0, 0, 0};
  if (!parseCIFFile(path, blockIndex)) return;
  filePath = path;
  addAttachedHydrogens();
}

TCrystalStructureData::TCrystalStructureData(CifFile& file, int blockIndex, const QString& path) {
  unitCell = UnitCell{0, 0, 0, 0, 0, 0};
  if (!parseCIFBlock(file, blockIndex, path)) return;
  filePath = path;
  addAttachedHydrogens();
}

void TCrystalStructureData::addAttachedHydrogens() {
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
  hallSymbol = other.hallSymbol;
  settingSymbol = other.settingSymbol;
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
  hallSymbol.clear();
  settingSymbol.clear();
  spaceGroupNumber = 0;
  mNumberGiven = false;
  undeterminedSite = false;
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
static qsizetype ChooseBlock(const QString& path, const QStringList& names, const QList<qsizetype>& candidates) {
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
    QString name = names[index];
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
  const QFileInfo info(path);
  if (!info.isFile() || !info.isReadable()) {
    clear();
    refuse("the file cannot be opened");
    StructureDebugLog("Failed to open CIF file for parsing: " + path);
    return false;
  }
  if (info.size() > kMaxCifBytes) {
    clear();
    refuse(QString("the file is larger than %1 MB").arg(kMaxCifBytes >> 20));
    StructureDebugLog(QString("CIF file %1 is larger than %2 MB and is not read").arg(path).arg(kMaxCifBytes >> 20));
    return false;
  }
  // A large file's cache is written, and its values freed, on the release
  // thread once the structure has been taken from them: nothing read
  // refers to them, and the user need not wait for either. Each column's
  // values go as soon as they are written, so that their memory is soon
  // there for the crystal being built meanwhile.
  auto owned = std::make_unique<CifFile>();
  CifFile::PreparedCache cache;
  struct CacheAndFree {
    std::unique_ptr<CifFile>& file;
    CifFile::PreparedCache& cache;
    bool inBackground;
    ~CacheAndFree() {
      if (!inBackground) return;
      // The hand-over takes memory, and this may be the end of a read that
      // ran out of it: when it cannot be made, the file's owner frees it at
      // once, its cache unwritten.
      try {
        ReleaseInBackground([values = file.get(), cache = std::move(cache)] {
          values->WritePreparedCache(cache, true);
          delete values;
        });
      } catch (...) {
        return;
      }
      file.release();
    }
  } cacheAndFree{owned, cache, info.size() >= kSmallestFileReleasedInBackground};
  CifFile& cif = *owned;
  int status = 0;
  try {
    const QByteArray name = QFile::encodeName(path);
    status = cacheAndFree.inBackground ? cif.ReadFileLeavingCache(name.constData(), nullptr, 0, &cache)
                                       : cif.ReadFile(name.constData(), nullptr, 0);
  } catch (const char* text) {
    clear();
    refuse(QString::fromUtf8(text));
    StructureDebugLog(QString("CIF file %1 refused: %2").arg(path, refusal));
    return false;
  }
  if (status == CifFileMissing || status == CifFileNoPermission) {
    clear();
    refuse("the file cannot be opened");
    StructureDebugLog("Failed to open CIF file for parsing: " + path);
    return false;
  }
  const bool stoppedEarly = status != 1;
  ReVarCifArray<CifDataBlock>& blocks = cif._datablocks;
  QStringList names;
  for (unsigned i = 0; i < blocks.Count(); ++i) names.append(QString::fromUtf8(blocks[i]._name.Text()));

  qsizetype chosen = 0;
  if (blockIndex >= 0 && blockIndex < names.size()) {
    chosen = blockIndex;
  } else {
    QList<qsizetype> candidates;
    for (unsigned i = 0; i < blocks.Count(); ++i)
      if (BlockHasAtomSites(blocks[i])) candidates.append(qsizetype(i));
    chosen = blockIndex == kFirstBlockWithSites ? candidates.value(0, 0) : ChooseBlock(path, names, candidates);
    if (chosen < 0) {
      clear();
      canceled = true;
      refuse("Canceled");
      return false;
    }
  }
  clear();
  if (names.isEmpty()) {
    const QStringList errors = BlockMessages(cif._globals._errors);
    for (const QString& error : errors) StructureDebugLog(QString("CIF file %1: %2").arg(path, error));
    StructureDebugLog("CIF parsing incomplete - unit cell: 0 0 0 atoms: 0 symmetry ops: 0");
    refuse(stoppedEarly ? errors.value(0, "the file holds no data block") : QString("the file holds no data block"));
    StructureDebugLog(QString("CIF file %1 refused: %2").arg(path, refusal));
    return false;
  }
  return readDataBlock(cif, int(chosen), path, stoppedEarly && chosen == names.size() - 1);
}

bool TCrystalStructureData::parseCIFBlock(CifFile& file, int blockIndex, const QString& path) {
  clear();
  if (blockIndex < 0 || unsigned(blockIndex) >= file._datablocks.Count()) {
    refuse(file._datablocks.Count() == 0 ? QString("the file holds no data block")
                                         : QString("the file has no data block %1 (it holds %2)")
                                               .arg(blockIndex)
                                               .arg(file._datablocks.Count()));
    StructureDebugLog(QString("CIF file %1 refused: %2").arg(path, refusal));
    return false;
  }
  return readDataBlock(file, blockIndex, path, false);
}

bool TCrystalStructureData::readDataBlock(CifFile& cif, int chosen, const QString& path, bool readStopped) {
  ReVarCifArray<CifDataBlock>& blocks = cif._datablocks;
  blockName = QString::fromUtf8(blocks[unsigned(chosen)]._name.Text());
  otherBlocks.clear();
  for (unsigned i = 0; i < blocks.Count(); ++i) {
    if (int(i) == chosen) continue;
    const QString name = QString::fromUtf8(blocks[i]._name.Text());
    otherBlocks.append(name.isEmpty() ? QString("(unnamed)") : name);
  }
  if (!otherBlocks.isEmpty())
    StructureDebugLog(QString("CIF file %1: data block %2 read; left out: %3")
                          .arg(path, blockName.isEmpty() ? QString("(unnamed)") : blockName, otherBlocks.join(", ")));

  CifDataBlock& block = blocks[unsigned(chosen)];
  const QStringList errors = BlockMessages(block._errors);
  // The library's findings in the block; the faults that make the file
  // unusable refuse it below.
  for (const QString& error : errors) StructureDebugLog(QString("CIF file %1: warning: %2").arg(path, error));
  if (readStopped)
    refuse(QString("reading stopped before the end of the block: %1").arg(errors.value(errors.size() - 1)));
  int atomCategory = -1;
  if (FindColumn(block, kAtomSiteCoordinates, &atomCategory) && block._categories[unsigned(atomCategory)]._readErrors > 0)
    refuse(QString("the atom-site table is damaged: %1").arg(errors.join("; ")));

  mBlock = &block;
  const bool incomplete = readBlock();
  undeterminedSite = incomplete;
  spaceGroupNumber = 1;
  parseSpaceGroup();
  parseChemicalFormula();
  mBlock = nullptr;
  // The space group is looked for only when there is a structure to use it.
  const bool hasStructure = unitCell.a > 0 && unitCell.b > 0 && unitCell.c > 0 && !basisAtoms.isEmpty();
  const bool hasOperators = hasStructure && !incomplete && refusal.isEmpty() && findSymmetryOperations();
  if (hasOperators) checkSites();
  if (hasOperators && refusal.isEmpty()) checkOperatorTexts();
  if (hasOperators && refusal.isEmpty()) convertCartesianSites();

  if (incomplete) {
    StructureDebugLog(
        "CIF FILE INCOMPLETE: Contains undetermined data (? "
        "markers) in required fields");
    StructureDebugLog("This CIF file cannot be used to create a valid crystal structure");
    refuse("an atom-site row holds undetermined values (?) only");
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
  refuse(basisAtoms.isEmpty()                                              ? QString("it holds no atom sites")
         : !(unitCell.a > 0 && unitCell.b > 0 && unitCell.c > 0)           ? QString("it gives no complete unit cell")
                                                                           : QString("it gives no symmetry operators"));
  StructureDebugLog(QString("CIF file %1 refused: %2").arg(path, refusal));
  return false;
}

// The crystal and the structure record hold at most 200 operators of 63
// characters (written without blanks); a longer list or text is refused,
// never cut.
bool TCrystalStructureData::checkOperatorTexts() {
  if (symmetryOperations.size() > kMaxStructureOperators) {
    refuse(QString("it gives %1 symmetry operators; at most %2 are held")
               .arg(symmetryOperations.size())
               .arg(kMaxStructureOperators));
    return false;
  }
  for (const SymmetryOperation& operation : symmetryOperations) {
    QString compact = operation.operation;
    compact.remove(' ');
    if (compact.size() > kMaxOperatorTextLength) {
      refuse(QString("the symmetry operator \"%1\" has %2 characters; at most %3 are held")
                 .arg(operation.operation)
                 .arg(compact.size())
                 .arg(kMaxOperatorTextLength));
      return false;
    }
  }
  return true;
}

bool TCrystalStructureData::readBlock() {
  CifDataBlock& block = *mBlock;
  bool incomplete = false;
  static const std::initializer_list<const char*> cellNames[6] = {
      {"_cell_length_a", "_cell.length_a"},       {"_cell_length_b", "_cell.length_b"},
      {"_cell_length_c", "_cell.length_c"},       {"_cell_angle_alpha", "_cell.angle_alpha"},
      {"_cell_angle_beta", "_cell.angle_beta"},   {"_cell_angle_gamma", "_cell.angle_gamma"}};
  double* cellFields[6] = {&unitCell.a, &unitCell.b, &unitCell.c, &unitCell.alpha, &unitCell.beta, &unitCell.gamma};
  for (int k = 0; k < 6; ++k) {
    bool present = false;
    const QString value = FirstValue(block, cellNames[k], &present);
    if (present) *cellFields[k] = CifNumberOrZero(value);
  }

  // The fractionalisation matrix and vector, in whatever spelling.
  for (unsigned c = 0; c < block._categories.Count(); ++c) {
    CifCategory& category = block._categories[c];
    for (unsigned i = 0; i < category._items.Count(); ++i) {
      CifDataItem& item = category._items[i];
      int row = 0, column = 0;
      if (!FractTransfElement(WrittenName(item), &row, &column) || item._itemValues.Count() == 0) continue;
      fractTransfMatrix(row, column) = CifNumberOrZero(ValueText(item._itemValues[0]));
      hasFractTransfMatrix = true;
    }
  }

  int atomCategory = -1;
  if (FindColumn(block, kAtomSiteCoordinates, &atomCategory)) {
    // The columns are found once for the table, and each row's sites read
    // from the library's cells.
    CifCategory& table = block._categories[unsigned(atomCategory)];
    std::vector<const CifDataItem*> items;
    QStringList headers;
    for (unsigned i = 0; i < table._items.Count(); ++i)
      if (!IsImplicitBlockColumn(table._items[i])) {
        items.push_back(&table._items[i]);
        headers.append(CoreSpelling(table._items[i]));
      }
    // Rows of "?" and "." only were left out by the library: the table is
    // incomplete.
    if (table._droppedRows > 0) {
      StructureDebugLog(QString("Found atom with all undetermined data (?): %1 row(s)").arg(table._droppedRows));
      incomplete = true;
    }
    const AtomSiteColumns columns = AtomSiteColumnsOf(headers);
    const unsigned rows = unsigned(table.CountRows());
    // The cells of row r, each taken when first asked for.
    const auto cellsOfRow = [&](unsigned r) {
      return [&items, r](qsizetype i) {
        const CifDataItem& item = *items[size_t(i)];
        return r < item._itemValues.Count() ? CellOf(item._itemValues.Data()[r]) : CellText{};
      };
    };
    // The rows are read into places after the sites already held; the
    // places of the rows that give no site are then closed up, in order.
    const qsizetype first = basisAtoms.size();
    // The places are filled on several threads. Their fresh memory (tens
    // of megabytes for a large table) is backed by huge pages where the
    // system has them, or each 4 KB of it would cost a fault.
    basisAtoms.reserve(first + qsizetype(rows));
    AdviseHugePages(basisAtoms.constData(), size_t(basisAtoms.capacity()) * sizeof(AtomSite));
    basisAtoms.resize(first + qsizetype(rows));
    AtomSite* places = basisAtoms.data() + first;
    std::vector<std::pair<unsigned, QString>> faults;
    const unsigned withoutSite =
        ReadSitesOfRows(columns, cellsOfRow, qsizetype(items.size()), rows, places, &faults, &cartesianInput);
    size_t nextFault = 0;
    // Every row gave its site and none a fault: all are kept as they are.
    qsizetype kept = withoutSite == 0 && faults.empty() ? qsizetype(rows) : 0;
    for (unsigned r = unsigned(kept); r < rows; ++r) {
      AtomSite& site = places[r];
      if (nextFault < faults.size() && faults[nextFault].first == r) refuse(faults[nextFault++].second);
      if (site.typeSymbol == QLatin1String("INCOMPLETE_DATA")) {
        // Logged here, in the order of the rows.
        QString fault;
        int cartesian = cartesianInput;
        SiteOfRow(columns, cellsOfRow(r), qsizetype(items.size()), &cartesian, &fault);
        incomplete = true;
        continue;
      }
      if (site.label.isEmpty()) continue;
      if (qsizetype(r) != kept) places[kept] = std::move(site);
      ++kept;
    }
    basisAtoms.resize(first + kept);
  }

  int operatorCategory = -1;
  if (FindColumn(block, kOperatorColumns, &operatorCategory)) {
    CifCategory& table = block._categories[unsigned(operatorCategory)];
    if (table._readErrors > 0) {
      StructureDebugLog("The operator table has syntax errors and is not used");
    } else {
      QStringList headers;
      QList<QStringList> rows;
      CategoryTexts(table, &headers, &rows);
      for (const QStringList& values : rows) {
        const QString text = parseSymmetryFromLoop(headers, values);
        if (!text.isEmpty() && isValidSymmetryOperation(text)) symmetryOperations.append(parseSymmetryOperation(text));
      }
    }
  }
  return incomplete;
}

AtomSite TCrystalStructureData::parseAtomSite(const QStringList& headers, const QStringList& values) {
  std::vector<QByteArray> texts;
  texts.reserve(size_t(values.size()));
  std::vector<CellText> cells;
  for (const QString& value : values) {
    texts.push_back(value.toUtf8());
    cells.push_back({texts.back().constData(), texts.back().size()});
  }
  QString fault;
  AtomSite site = SiteOfRow(
      AtomSiteColumnsOf(headers), [&](qsizetype i) { return cells[size_t(i)]; }, qsizetype(cells.size()),
      &cartesianInput, &fault);
  if (!fault.isEmpty()) refuse(fault);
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
  if (!mBlock) return;
  CifDataBlock& block = *mBlock;
  bool ok = false;
  const int number = FirstValue(block, kGroupNumbers, &mNumberGiven).toInt(&ok);
  if (ok) spaceGroupNumber = number;
  bool present = false;
  const QString symbol = FirstValue(block,
                                    {"_space_group_name_H-M_alt", "_space_group.name_H-M_alt",
                                     "_symmetry_space_group_name_H-M", "_symmetry.space_group_name_H-M"},
                                    &present);
  if (present) {
    const QString value = symbol == "?" || symbol == "." ? QString() : symbol.trimmed();
    const QStringList pieces = value.contains(';')   ? value.split(';')
                               : value.contains(',') ? value.split(',')
                                                     : QStringList{value};
    QStringList kept;
    for (const QString& piece : pieces)
      if (!piece.trimmed().isEmpty()) kept.append(piece.trimmed());
    spaceGroupSymbol = kept.join(" ; ");
  }
  const QString hall = FirstValue(block, {"_space_group_name_Hall", "_space_group.name_Hall",
                                          "_symmetry_space_group_name_Hall", "_symmetry.space_group_name_Hall"});
  hallSymbol = hall == "?" || hall == "." ? QString() : hall.trimmed();
}

void TCrystalStructureData::parseChemicalFormula() {
  if (!mBlock) return;
  QString formula = FirstValue(*mBlock, {"_chemical_formula_structural", "_chemical_formula.structural"});
  if (formula.isEmpty() || formula == "?" || formula == ".")
    formula = FirstValue(*mBlock, {"_chemical_formula_sum", "_chemical_formula.sum"});
  chemicalFormula = formula == "?" || formula == "." ? QString() : formula;
}

// The operators a Hermann-Mauguin symbol names (with its ":2" or ":R"
// choice in *second, which a rhombohedral cell of an R group also sets):
// the table's for a symbol of the table, else those of the monoclinic or
// orthorhombic setting it names; *number receives the group. Empty when
// the symbol names neither.
QList<SymmetryOperation> TCrystalStructureData::operatorsOfSymbol(const QString& symbol, bool* second,
                                                                   int* number) const {
  *number = 0;
  if (symbol.isEmpty()) return {};
  if (const int n = SpaceGroupOfSymbol(symbol)) {
    if (RhombohedralAxes(n, unitCell)) *second = true;
    *number = n;
    return AssembleSpacegroup(n, *second);
  }
  const int given = mNumberGiven && spaceGroupNumber >= 3 && spaceGroupNumber <= 74 ? spaceGroupNumber : 0;
  int found = 0;
  QList<SymmetryOperation> operations = OperatorsOfSettingSymbol(given, symbol, *second, &found);
  if (operations.isEmpty() && given != 0) operations = OperatorsOfSettingSymbol(0, symbol, *second, &found);
  *number = operations.isEmpty() ? 0 : found;
  return operations;
}

// One rule whatever the file states: the listed operators, else those of
// the Hall symbol, else those of the Hermann-Mauguin symbol, else those of
// the number, are the crystal's; the group and setting are those the
// operators form. Where the items disagree the operators chosen stand and
// the log says what disagreed; operators that form no group give P 1 with
// the listed operators.
bool TCrystalStructureData::findSymmetryOperations() {
  QString symbol = spaceGroupSymbol, suffix;
  const qsizetype colon = symbol.lastIndexOf(':');
  if (colon >= 0) {
    suffix = symbol.mid(colon + 1).trimmed();
    symbol = symbol.left(colon).trimmed();
  }
  const int givenNumber = mNumberGiven && spaceGroupNumber >= 1 && spaceGroupNumber <= 230 ? spaceGroupNumber : 0;
  bool second = suffix == "2" || suffix.compare("R", Qt::CaseInsensitive) == 0;
  const QList<SymmetryOperation> listed = symmetryOperations;

  QList<SymmetryOperation> hallOperations;
  if (!hallSymbol.isEmpty()) {
    QString why;
    hallOperations = OperatorsOfHallSymbol(hallSymbol, &why);
    if (hallOperations.isEmpty())
      StructureDebugLog(QString("The Hall symbol \"%1\" cannot be read: %2").arg(hallSymbol, why));
  }
  int symbolNumber = 0;
  const QList<SymmetryOperation> symbolOperations = operatorsOfSymbol(symbol, &second, &symbolNumber);

  QList<SymmetryOperation> chosen;
  QString source;
  if (!listed.isEmpty()) {
    chosen = listed, source = "the listed operators";
  } else if (!hallOperations.isEmpty()) {
    chosen = hallOperations, source = QString("the operators of the Hall symbol \"%1\"").arg(hallSymbol);
  } else if (!symbolOperations.isEmpty() && (givenNumber == 0 || givenNumber == symbolNumber)) {
    chosen = symbolOperations, source = QString("the operators of \"%1\"").arg(spaceGroupSymbol);
  } else if (!symbol.isEmpty() && (givenNumber == 0 || (givenNumber >= 3 && givenNumber <= 74))) {
    // A symbol that may name another setting than the number's standard
    // one is never replaced by that standard setting; a number of another
    // system than the symbol's, with nothing else, gives its own group.
    refuse(givenNumber == 0 ? QString("the space group \"%1\" is not known").arg(spaceGroupSymbol)
                            : QString("the space group \"%1\" is no setting of group %2 that can be built; "
                                      "the file gives no operators and no Hall symbol")
                                  .arg(spaceGroupSymbol)
                                  .arg(givenNumber));
    return false;
  } else if (givenNumber != 0) {
    if (RhombohedralAxes(givenNumber, unitCell)) second = true;
    chosen = AssembleSpacegroup(givenNumber, second), source = QString("the operators of group %1").arg(givenNumber);
  } else {
    refuse(QString("it lists no symmetry operators and names no space group"));
    return false;
  }
  symmetryOperations = chosen;

  const SpaceGroupSetting setting = IdentifySetting(chosen);
  QStringList named;
  if (!spaceGroupSymbol.isEmpty()) named.append(QString("\"%1\"").arg(spaceGroupSymbol));
  if (!hallSymbol.isEmpty()) named.append(QString("Hall \"%1\"").arg(hallSymbol));
  if (givenNumber != 0) named.append(QString("number %1").arg(givenNumber));
  if (setting.number == 0) {
    StructureDebugLog(QString("The %1 listed operators form no space group (the file names %2); the crystal is "
                              "P 1 with the listed operators")
                          .arg(chosen.size())
                          .arg(named.isEmpty() ? QString("no group") : named.join(", ")));
    spaceGroupNumber = 1;
    secondSetting = false;
    settingSymbol = "P 1";
    return true;
  }
  // What disagrees with the operators taken.
  if (!hallOperations.isEmpty() && !SameOperators(hallOperations, chosen))
    StructureDebugLog(QString("The Hall symbol \"%1\" disagrees with %2, which are used").arg(hallSymbol, source));
  if (!symbolOperations.isEmpty() && !SameOperators(symbolOperations, chosen))
    StructureDebugLog(
        QString("The space group \"%1\" disagrees with %2, which are used").arg(spaceGroupSymbol, source));
  else if (symbolOperations.isEmpty() && !symbol.isEmpty())
    StructureDebugLog(QString("The space group \"%1\" is not known; %2 are used").arg(spaceGroupSymbol, source));
  if (givenNumber != 0 && givenNumber != setting.number)
    StructureDebugLog(QString("The space-group number %1 disagrees with %2, which form group %3")
                          .arg(givenNumber)
                          .arg(source)
                          .arg(setting.number));

  spaceGroupNumber = setting.number;
  secondSetting = setting.tableSetting && setting.secondSetting;
  // The label: the file's own symbol when it names these operators, else
  // the setting's symbol, else the Hall symbol that gives them.
  const bool hallAgrees = !hallOperations.isEmpty() && SameOperators(hallOperations, chosen);
  if (!symbolOperations.isEmpty() && SameOperators(symbolOperations, chosen))
    settingSymbol = spaceGroupSymbol;
  else if (hallAgrees && !setting.tableSetting && setting.symbol.contains('('))
    settingSymbol = QString("Hall %1").arg(hallSymbol);
  else
    settingSymbol = setting.symbol;
  if (!hallAgrees) hallSymbol.clear();
  return true;
}

namespace {

// The axis along which the site lies too far (FarSiteAxis), -1 when it
// lies within; lengths are the cell's edges for fractional coordinates.
int FarAxis(const AtomSite& site, const double lengths[3]) {
  const double coordinates[3] = {site.x, site.y, site.z};
  return FarSiteAxis(coordinates, lengths);
}

// Lowers `earliest` to i when i comes before it.
void KeepEarliest(std::atomic<qsizetype>& earliest, qsizetype i) {
  qsizetype seen = earliest.load();
  while (i < seen && !earliest.compare_exchange_weak(seen, i)) {
  }
}

}  // namespace

bool TCrystalStructureData::checkSites() {
  // The first site whose symbol names no element, and the first that lies
  // too far away; a long list is looked through in parts on several
  // threads.
  constexpr size_t kSitesPerPart = 32768;
  constexpr qsizetype kNone = std::numeric_limits<qsizetype>::max();
  const AtomSite* sites = basisAtoms.constData();
  const bool cartesian = cartesianInput == 1;
  const double lengths[3] = {cartesian ? 1.0 : unitCell.a, cartesian ? 1.0 : unitCell.b,
                             cartesian ? 1.0 : unitCell.c};
  std::atomic<qsizetype> unknown{kNone}, far{kNone};
  RunInParts(size_t(basisAtoms.size()), kSitesPerPart, [&](size_t first, size_t end) {
    // The symbols found good, which the sites mostly repeat.
    QStringList known;
    // Sites share the texts of their symbols: the one before, by its text's
    // place, is asked first.
    const QChar* before = nullptr;
    qsizetype beforeSize = -1;
    bool farFound = false;
    for (size_t i = first; i < end; ++i) {
      if (!farFound && FarAxis(sites[i], lengths) >= 0) {
        KeepEarliest(far, qsizetype(i));
        farFound = true;
      }
      const QString& symbol = sites[i].typeSymbol;
      if (symbol.constData() == before && symbol.size() == beforeSize) continue;
      before = symbol.constData();
      beforeSize = symbol.size();
      if (known.contains(symbol)) continue;
      if (ElementNumberOfSymbol(symbol) >= 1) {
        if (known.size() < 16) known.append(symbol);
        continue;
      }
      KeepEarliest(unknown, qsizetype(i));
      return;
    }
  });
  if (unknown.load() != kNone) {
    const AtomSite& site = sites[unknown.load()];
    refuse(QString("site %1 names no known element (\"%2\")").arg(site.label, site.typeSymbol));
    return false;
  }
  if (far.load() != kNone) {
    const AtomSite& site = sites[far.load()];
    const double coordinates[3] = {site.x, site.y, site.z};
    refuse(QString("site %1 ").arg(site.label) + FarSiteText(coordinates, lengths, FarAxis(site, lengths)));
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
  // A long list in parts on several threads.
  AtomSite* sites = basisAtoms.data();
  const size_t count = size_t(basisAtoms.size());
  // Each part also finds the bounds of its converted sites.
  constexpr size_t kSitesPerPart = 32768;
  struct Bounds {
    double low[3] = {1e10, 1e10, 1e10}, high[3] = {-1e10, -1e10, -1e10};
  };
  std::mutex boundsGuard;
  Bounds bounds;
  RunInParts(count, kSitesPerPart, [&](size_t first, size_t end) {
    Bounds part;
    for (size_t i = first; i < end; ++i) {
      AtomSite& site = sites[i];
      const double r[3] = {site.x, site.y, site.z};
      double f[3];
      for (int row = 0; row < 3; ++row) f[row] = m(row, 0) * r[0] + m(row, 1) * r[1] + m(row, 2) * r[2] + m(row, 3);
      site.x = f[0];
      site.y = f[1];
      site.z = f[2];
      for (int k = 0; k < 3; ++k) {
        part.low[k] = std::min(part.low[k], f[k]);
        part.high[k] = std::max(part.high[k], f[k]);
      }
    }
    std::lock_guard lock(boundsGuard);
    for (int k = 0; k < 3; ++k) {
      bounds.low[k] = std::min(bounds.low[k], part.low[k]);
      bounds.high[k] = std::max(bounds.high[k], part.high[k]);
    }
  });
  // A molecule without symmetry is centred in its cell.
  if (symmetryOperations.size() != 1) return;
  const double* low = bounds.low;
  const double* high = bounds.high;
  const double shift[3] = {0.5 - (low[0] + high[0]) / 2, 0.5 - (low[1] + high[1]) / 2, 0.5 - (low[2] + high[2]) / 2};
  RunInParts(count, kSitesPerPart, [&](size_t first, size_t end) {
    for (size_t i = first; i < end; ++i) {
      sites[i].x += shift[0];
      sites[i].y += shift[1];
      sites[i].z += shift[2];
    }
  });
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
