#include "crystal/CrystalStructureData.h"

#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include "crystal/Atoms.h"
#include "crystal/CrystalSupport.h"
#include "crystal/TCrystal.h"

namespace {

using crystal_support::Same;

QStringList DistinctSorted(const QList<AtomSite>& sites) {
  QStringList types;
  for (const AtomSite& site : sites) {
    const QString symbol = CrystalStructureData::extractElementSymbol(site.typeSymbol);
    if (!types.contains(symbol)) types.append(symbol);
  }
  std::sort(types.begin(), types.end());
  return types;
}

const AtomDataRecord* AtomDataOfSymbol(const QString& symbol) {
  const int z = CrystalStructureData::getAtomicNumber(symbol);
  if (z < 1) return nullptr;
  for (const AtomDataRecord* record : gAtomDataList)
    if (QByteArray(record->symbol).compare(chemsymb[z - 1], Qt::CaseInsensitive) == 0) return record;
  return nullptr;
}

}  // namespace

CrystalStructureData::CrystalStructureData() : creationTime(QDateTime::currentDateTime()) { clear(); }

void CrystalStructureData::clear() {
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
}

bool CrystalStructureData::hasUnitCell() const {
  return unitCell.a > 0 && unitCell.b > 0 && unitCell.c > 0 && unitCell.alpha > 0 && unitCell.beta > 0 &&
         unitCell.gamma > 0;
}

bool CrystalStructureData::isValid() const { return hasUnitCell() && hasAtoms() && hasSymmetryOperations(); }

void CrystalStructureData::setBasisAtoms(const QList<AtomSite>& list) {
  basisAtoms = list;
  updateAllAtomsList();
}

void CrystalStructureData::setAttachedAtoms(const QList<AtomSite>& list) {
  attachedAtoms = list;
  updateAllAtomsList();
}

void CrystalStructureData::addBasisAtom(const AtomSite& site) {
  basisAtoms.append(site);
  updateAllAtomsList();
}

void CrystalStructureData::addAttachedAtom(const AtomSite& site) {
  attachedAtoms.append(site);
  updateAllAtomsList();
}

void CrystalStructureData::updateAllAtomsList() { allAtoms = basisAtoms + attachedAtoms; }

QString CrystalStructureData::extractElementSymbol(const QString& typeSymbol) {
  static const QRegularExpression digitsAndSigns("[0-9+-]");
  return QString(typeSymbol).remove(digitsAndSigns);
}

QStringList CrystalStructureData::getAtomTypes() const { return DistinctSorted(allAtoms); }

QStringList CrystalStructureData::getAttachedAtomTypes() const { return DistinctSorted(attachedAtoms); }

int CrystalStructureData::getAtomCountByType(const QString& symbol) const {
  return int(std::count_if(allAtoms.begin(), allAtoms.end(),
                           [&](const AtomSite& site) { return extractElementSymbol(site.typeSymbol) == symbol; }));
}

QString CrystalStructureData::getChemicalFormula() const {
  QMap<QString, int> counts;
  for (const AtomSite& site : basisAtoms)
    counts[extractElementSymbol(site.typeSymbol)] += int(std::round(site.occupancy));
  QString formula;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    formula += it.key() + (it.value() > 1 ? QString::number(it.value()) : QString());
  return formula;
}

QString CrystalStructureData::getCrystalSystem() const {
  const UnitCell& c = unitCell;
  const bool right = Same(c.alpha, 90) && Same(c.beta, 90) && Same(c.gamma, 90);
  const bool equalAB = Same(c.a, c.b);
  if (equalAB && Same(c.b, c.c) && right) return "Cubic";
  if (equalAB && right) return "Tetragonal";
  if (right) return "Orthorhombic";
  if (equalAB && Same(c.alpha, 90) && Same(c.beta, 90) && Same(c.gamma, 120)) return "Hexagonal";
  if (equalAB && Same(c.b, c.c)) return "Trigonal";
  if (Same(c.alpha, 90) && Same(c.gamma, 90)) return "Monoclinic";
  return "Triclinic";
}

QString CrystalStructureData::getSpaceGroupInfo() const {
  return symmetryOperations.isEmpty() ? QString("P1")
                                      : QString("Space group with %1 operations").arg(symmetryOperations.size());
}

void CrystalStructureData::printStructureInfo() const {
  if (!attachedAtoms.isEmpty()) StructureDebugLog("Attached Atom Types: " + getAttachedAtomTypes().join(", "));
}

QString CrystalStructureData::getStructureSummary() const {
  return QString(
             "%1 (%2 system): %3 basis + %4 attached = %5 total atoms, %6 "
             "symmetry ops")
      .arg(getChemicalFormula(), getCrystalSystem())
      .arg(basisAtoms.size())
      .arg(attachedAtoms.size())
      .arg(allAtoms.size())
      .arg(symmetryOperations.size());
}

int CrystalStructureData::getAtomicNumber(const QString& symbol) {
  const QString t = symbol.trimmed();
  for (int z = 1; z <= kNumTabulatedElements; ++z)
    if (t.compare(QLatin1String(chemsymb[z - 1]), Qt::CaseInsensitive) == 0) return z;
  return t == "D" || t == "T" ? 1 : -1;
}

double CrystalStructureData::getAtomicRadius(const QString& symbol) {
  const AtomDataRecord* record = AtomDataOfSymbol(symbol);
  return record ? double(record->radius) : 1.0;
}

void CrystalStructureData::setAtomColor(TAtom& atom, const QString& symbol) {
  const AtomDataRecord* record = AtomDataOfSymbol(symbol);
  atom.color = record ? record->color : AtomColor{0x7FFF, 0x7FFF, 0x7FFF, 0, 1.0f};
}

TCrystal* CrystalStructureData::createCrystal() const {
  if (!isValid()) {
    StructureDebugLog("Cannot create TCrystal from invalid TCrystalStructureData");
    return nullptr;
  }
  return CreateCrystalFromSites(unitCell, allAtoms, symmetryOperations, spaceGroupNumber, secondSetting);
}
