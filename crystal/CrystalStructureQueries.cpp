// Queries of TCrystalStructureData (validity, elements, formula, crystal
// system, summary) and the crystal made from a structure record.

#include <QMap>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/numeric/Messages.h"
#include "crystal/Atoms.h"
#include "crystal/CrystalSupport.h"
#include "crystal/TCrystal.h"
#include "crystal/TCrystalStructureData.h"

namespace {

// The crystal holds at most this many unit-cell atoms from a file.
constexpr int64_t kMaxCellAtoms = 2000000;

using crystal_support::Same;

}  // namespace

void StructureDebugLog(const QString& text) { Report(text.endsWith('\n') ? text : text + '\n'); }

int ElementNumberOfSymbol(const QString& symbol) {
  const QString t = symbol.trimmed();
  if (t.isEmpty()) return -1;
  const QByteArray latin = t.toLatin1();
  const int z = atomno(latin.constData());
  if (z >= 1) return z;
  // Deuterium and tritium (D, D1, T2+): hydrogen.
  const QChar first = t[0].toUpper();
  if ((first == 'D' || first == 'T') && (t.size() == 1 || !t[1].isLetter())) return 1;
  return -1;
}

TCrystal* CreateCrystalFromSites(const UnitCell& cell, const QList<AtomSite>& sites,
                                 const QList<SymmetryOperation>& operations, int spaceGroupNumber, bool secondSetting,
                                 bool deferView, const std::function<void()>& freeSites) {
  auto refuse = [](const QString& reason) -> TCrystal* {
    StructureDebugLog("Cannot create TCrystal from invalid TCrystalStructureData");
    if (!reason.isEmpty()) StructureDebugLog(reason);
    return nullptr;
  };
  const double values[6] = {cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma};
  for (double v : values)
    if (!(v > 0.0) || !std::isfinite(v)) return refuse({});
  if (sites.isEmpty() || operations.isEmpty()) return refuse({});
  const double ca = std::cos(cell.alpha * M_PI / 180), cb = std::cos(cell.beta * M_PI / 180),
               cg = std::cos(cell.gamma * M_PI / 180);
  if (cell.alpha >= 180 || cell.beta >= 180 || cell.gamma >= 180 ||
      1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg <= 1e-12)
    return refuse(QString("The angles %1 %2 %3 close no cell").arg(cell.alpha).arg(cell.beta).arg(cell.gamma));
  if (operations.size() > kMaxSymops)
    return refuse(QString("%1 symmetry operators; a crystal holds at most %2").arg(operations.size()).arg(kMaxSymops));
  if (int64_t(sites.size()) * operations.size() > kMaxCellAtoms)
    return refuse(QString("%1 sites by %2 operators are more atoms than a crystal holds")
                      .arg(sites.size())
                      .arg(operations.size()));

  TMatrix matrices[kMaxSymops];
  char texts[kMaxSymops][64];
  for (qsizetype i = 0; i < operations.size(); ++i) {
    QString compact = operations[i].operation;
    compact.remove(' ');
    const QByteArray latin = compact.toLatin1();
    if (!DecodeGeneralSymop(latin.constData(), &matrices[i]))
      return refuse(QString("The symmetry operator \"%1\" cannot be read").arg(operations[i].operation));
    std::memset(texts[i], 0, sizeof(texts[i]));
    std::strncpy(texts[i], latin.constData(), 63);
  }

  qsizetype failed = -1;
  // The atoms made in the order the crystal's update sorts them into.
  int numTypes = 0;
  SortedBasisPlaces places;
  const int numSites = int(sites.size());
  std::unique_ptr<TAtom[]> basis(AtomsOfSitesSortedByElementAndType(sites, &failed, &numTypes, &places));
  if (!basis)
    return refuse(QString("Site %1 names no known element (\"%2\")").arg(sites[failed].label, sites[failed].typeSymbol));
  // From here on the sites are not read: they go while the unit-cell
  // atoms' records are made.
  std::unique_ptr<TAtom[]> cellAtoms;
  if (freeSites) cellAtoms.reset(NewAtomsWhileRunning(size_t(numSites) * size_t(operations.size()), freeSites));

  auto* crystal = new TCrystal;
  crystal->mA = cell.a;
  crystal->mB = cell.b;
  crystal->mC = cell.c;
  crystal->mAlpha = cell.alpha * M_PI / 180.0;
  crystal->mBeta = cell.beta * M_PI / 180.0;
  crystal->mGamma = cell.gamma * M_PI / 180.0;
  crystal->mDisplayDimensions[0] = float(cell.a);
  crystal->mDisplayDimensions[1] = float(cell.b);
  crystal->mDisplayDimensions[2] = float(cell.c);
  crystal->AdoptSortedAndTypedBasis(basis.release(), numSites, numTypes, &places);
  crystal->mNumSymops = int32_t(operations.size());
  for (qsizetype i = 0; i < operations.size(); ++i) {
    crystal->mSymops[i] = matrices[i];
    std::memcpy(crystal->mSymopText[i], texts[i], sizeof(texts[i]));
  }
  crystal->mSpaceGroup = int16_t(std::clamp(spaceGroupNumber, 1, 230));
  crystal->mSecondSetting = secondSetting;
  if (deferView) crystal->DeferUnitCellView();
  crystal->UpdateWithSortedBasis(cellAtoms.release());
  crystal->mUpdatePending = true;
  return crystal;
}

// ---- queries ----

bool TCrystalStructureData::hasUnitCell() const {
  return unitCell.a > 0 && unitCell.b > 0 && unitCell.c > 0 && unitCell.alpha > 0 && unitCell.beta > 0 &&
         unitCell.gamma > 0;
}

bool TCrystalStructureData::isValid() const {
  return refusal.isEmpty() && hasUnitCell() && hasAtoms() && hasSymmetryOperations();
}

QStringList TCrystalStructureData::getAtomTypes() const {
  QStringList types;
  for (const AtomSite& site : allAtoms) {
    const QString symbol = extractElementSymbol(site.typeSymbol);
    if (!types.contains(symbol)) types.append(symbol);
  }
  std::sort(types.begin(), types.end());
  return types;
}

int TCrystalStructureData::getAtomCountByType(const QString& symbol) const {
  int count = 0;
  for (const AtomSite& site : allAtoms) count += extractElementSymbol(site.typeSymbol) == symbol ? 1 : 0;
  return count;
}

QString TCrystalStructureData::getChemicalFormula() const {
  QMap<QString, int> counts;  // ordered by code unit
  for (const AtomSite& site : basisAtoms)
    counts[extractElementSymbol(site.typeSymbol)] += int(std::round(site.occupancy));
  QString formula;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    formula += it.key();
    if (it.value() > 1) formula += QString::number(it.value());
  }
  return formula;
}

QString TCrystalStructureData::getCrystalSystem() const {
  const UnitCell& c = unitCell;
  const bool right = Same(c.alpha, 90) && Same(c.beta, 90) && Same(c.gamma, 90);
  if (Same(c.a, c.b) && Same(c.b, c.c) && right) return "Cubic";
  if (Same(c.a, c.b) && right) return "Tetragonal";
  if (right) return "Orthorhombic";
  if (Same(c.a, c.b) && Same(c.alpha, 90) && Same(c.beta, 90) && Same(c.gamma, 120)) return "Hexagonal";
  if (!(Same(c.a, c.b) && Same(c.b, c.c))) return !Same(c.alpha, 90) || !Same(c.gamma, 90) ? "Triclinic" : "Monoclinic";
  return "Trigonal";
}

QString TCrystalStructureData::getSpaceGroupInfo() const {
  return symmetryOperations.isEmpty() ? QString("P1")
                                      : QString("Space group with %1 operations").arg(symmetryOperations.size());
}

QString TCrystalStructureData::getStructureSummary() const {
  return QString(
             "%1 (%2 system): %3 basis + %4 attached = %5 total atoms, %6 "
             "symmetry ops")
      .arg(getChemicalFormula(), getCrystalSystem())
      .arg(basisAtoms.size())
      .arg(attachedAtoms.size())
      .arg(allAtoms.size())
      .arg(symmetryOperations.size());
}

QStringList TCrystalStructureData::extractChemicalSymbolAndTag(const QString& label) {
  const QByteArray text = label.toUtf8().left(32);
  auto find = [](const QByteArray& candidate) -> QString {
    for (int i = 0; i < kNumTabulatedElements; ++i)
      if (candidate.compare(chemsymb[i], Qt::CaseInsensitive) == 0) return QString::fromLatin1(chemsymb[i]);
    return {};
  };
  QString symbol;
  if (text.size() == 2) {
    symbol = find(text);
    if (symbol.isEmpty()) symbol = find(text.left(1));
  } else if (text.size() == 1) {
    symbol = find(text);
  } else if (text.size() > 2) {
    symbol = find(text.left(2));
  }
  if (symbol.isEmpty()) return {};
  return {symbol, QString()};
}

QString TCrystalStructureData::extractElementTag(const QString& label) {
  return extractChemicalSymbolAndTag(label).value(1);
}

int TCrystalStructureData::getAtomicNumber(const QString& symbol) { return ElementNumberOfSymbol(symbol); }

namespace {

// The element-data record of an element symbol (case ignored), or null.
const AtomDataRecord* AtomDataOfTabulatedSymbol(const QString& symbol) {
  const QByteArray wanted = symbol.trimmed().toLatin1();
  for (int i = 0; i < kNumTabulatedElements; ++i) {
    if (wanted.compare(chemsymb[i], Qt::CaseInsensitive) != 0) continue;
    for (const AtomDataRecord* record : gAtomDataList)
      if (QByteArray(record->symbol).compare(chemsymb[i], Qt::CaseInsensitive) == 0) return record;
    return nullptr;
  }
  return nullptr;
}

}  // namespace

double TCrystalStructureData::getAtomicRadius(const QString& symbol) {
  const AtomDataRecord* record = AtomDataOfTabulatedSymbol(symbol);
  return record ? double(record->radius) : 1.0;
}

void TCrystalStructureData::setAtomColor(TAtom& atom, const QString& symbol) {
  const AtomDataRecord* record = AtomDataOfTabulatedSymbol(symbol);
  atom.color = record ? record->color : AtomColor{0, 0, 0, 0, 0.0f};
}

TCrystal* TCrystalStructureData::createCrystal(bool deferView) const {
  if (!isValid()) {
    StructureDebugLog("Cannot create TCrystal from invalid TCrystalStructureData");
    return nullptr;
  }
  TCrystal* crystal =
      CreateCrystalFromSites(unitCell, allAtoms, symmetryOperations, spaceGroupNumber, secondSetting, deferView);
  if (crystal) crystal->SetSettingSymbol(settingSymbol);
  return crystal;
}

TCrystal* TCrystalStructureData::createCrystalFreeingSites(bool deferView) {
  if (!isValid()) {
    StructureDebugLog("Cannot create TCrystal from invalid TCrystalStructureData");
    return nullptr;
  }
  auto freeSites = [this] {
    QList<AtomSite> all, basis, attached;
    all.swap(allAtoms);
    basis.swap(basisAtoms);
    attached.swap(attachedAtoms);
  };
  TCrystal* crystal = CreateCrystalFromSites(unitCell, allAtoms, symmetryOperations, spaceGroupNumber, secondSetting,
                                             deferView, freeSites);
  if (crystal) crystal->SetSettingSymbol(settingSymbol);
  return crystal;
}
