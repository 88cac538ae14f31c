// The search window's reading of downloaded CIF text: every member reads
// through the system's one CIF text reader (TCrystalStructureData), keeping
// the window's own verdict, state and record.

#include <QDebug>
#include <QFile>

#include "core/numeric/Messages.h"
#include "crystal/ui/database/DatabaseLogging.h"
#include "crystal/CrystalStructureData.h"
#include "crystal/HydrogenCalculator.h"
#include "crystal/TCrystalStructureData.h"
#include "crystal/ui/database/TCrystallographicDatabaseSearchWindow.h"

namespace {

// The file read by the structure reader, its first block with sites; false
// when the file cannot be opened (nothing read then).
bool ReadCif(const QString& path, TCrystalStructureData& cif, const char* openFailure) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    qCDebug(lcDatabaseSearch).noquote() << openFailure << path;
    return false;
  }
  file.close();
  cif.parseCIFFile(path, TCrystalStructureData::kFirstBlockWithSites);
  return true;
}

}  // namespace

bool TCrystallographicDatabaseSearchWindow::parseCIFFile(const QString& path, QList<AtomSite>& atoms,
                                                         QList<SymmetryOperation>& operations, UnitCell& cell) {
  TCrystalStructureData cif;
  if (!ReadCif(path, cif, "Failed to open CIF file for parsing:")) return false;
  cifIncomplete = cif.undeterminedSite;
  cartesianCoordinates = cif.cartesianInput != 0;
  spaceGroupNumber = cif.spaceGroupNumber > 0 ? cif.spaceGroupNumber : 1;
  if (!cif.spaceGroupSymbol.isEmpty()) spaceGroupSymbol = cif.spaceGroupSymbol;
  atoms = cif.basisAtoms;
  operations = cif.symmetryOperations;
  cell = cif.unitCell;
  if (cifIncomplete) {
    qCDebug(lcDatabaseSearch) << "CIF FILE INCOMPLETE: Contains undetermined data (? markers) in required fields";
    qCDebug(lcDatabaseSearch) << "This CIF file cannot be used to create a valid crystal structure";
    return false;
  }
  const bool usable = cif.isValid() && cell.a > 0 && cell.b > 0 && cell.c > 0 && !atoms.isEmpty() &&
                      !operations.isEmpty();
  if (!usable)
    qCDebug(lcDatabaseSearch).noquote() << "CIF parsing incomplete - unit cell:" << cell.a << cell.b << cell.c
                       << "atoms:" << atoms.size() << "symmetry ops:" << operations.size()
                       << (cif.refusal.isEmpty() ? QString() : "(" + cif.refusal + ")");
  return usable;
}

AtomSite TCrystallographicDatabaseSearchWindow::parseAtomSite(const QStringList& headers, const QStringList& values) {
  TCrystalStructureData reader;
  AtomSite site = reader.parseAtomSite(headers, values);
  for (const QString& header : headers) {
    const QString h = header.toLower();
    if (h == "_atom_site_fract_x") cartesianCoordinates = false;
    if (h == "_atom_site_cartn_x") cartesianCoordinates = true;
  }
  return site;
}

QString TCrystallographicDatabaseSearchWindow::extractElementSymbol(const QString& label) {
  return TCrystalStructureData::extractElementSymbol(label);
}

void TCrystallographicDatabaseSearchWindow::parseSpaceGroupFromCIF(const QString& path) {
  TCrystalStructureData cif;
  if (!ReadCif(path, cif, "Failed to open CIF file for space group parsing:")) return;
  if (cif.spaceGroupNumber > 0) spaceGroupNumber = cif.spaceGroupNumber;
  if (!cif.spaceGroupSymbol.isEmpty()) spaceGroupSymbol = cif.spaceGroupSymbol;
}

void TCrystallographicDatabaseSearchWindow::parseSpaceGroupFromCIF(const QString& path, CrystalStructureData& record) {
  TCrystalStructureData cif;
  if (!ReadCif(path, cif, "Failed to open CIF file for space group parsing:")) return;
  if (cif.spaceGroupNumber > 0) record.setSpaceGroupNumber(cif.spaceGroupNumber);
  if (!cif.spaceGroupSymbol.isEmpty()) record.setSpaceGroupSymbol(cif.spaceGroupSymbol);
  record.secondSetting = cif.secondSetting;
}

void TCrystallographicDatabaseSearchWindow::parseChemicalFormulaFromCIF(const QString& path,
                                                                        CrystalStructureData& record) {
  TCrystalStructureData cif;
  if (!ReadCif(path, cif, "Failed to open CIF file for chemical formula parsing:")) return;
  record.chemicalFormula = cif.chemicalFormula;
}

QString TCrystallographicDatabaseSearchWindow::parseSymmetryFromLoop(const QStringList& headers,
                                                                     const QStringList& values) const {
  return TCrystalStructureData().parseSymmetryFromLoop(headers, values);
}

bool TCrystallographicDatabaseSearchWindow::isValidSymmetryOperation(const QString& text) {
  return TCrystalStructureData::isValidSymmetryOperation(text);
}

SymmetryOperation TCrystallographicDatabaseSearchWindow::parseSymmetryOperation(const QString& text) {
  return TCrystalStructureData::parseSymmetryOperation(text);
}

double TCrystallographicDatabaseSearchWindow::parseFraction(const QString& text) {
  return TCrystalStructureData::parseFraction(text);
}

CrystalStructureData* TCrystallographicDatabaseSearchWindow::createCrystalStructureData(
    const QString& path, const QList<AtomSite>& atoms, const QList<SymmetryOperation>& operations,
    const UnitCell& cell) {
  auto* record = new CrystalStructureData;
  record->setUnitCell(cell);
  record->setBasisAtoms(atoms);
  record->setSymmetryOperations(operations);
  record->filePath = path;
  parseSpaceGroupFromCIF(path, *record);
  parseChemicalFormulaFromCIF(path, *record);
  record->setAttachedAtoms(findAllAttachedAtoms(path, atoms, operations, cell));
  record->printStructureInfo();
  return record;
}

CrystalStructureData* TCrystallographicDatabaseSearchWindow::createCrystalStructureData(const QString& path) {
  QList<AtomSite> atoms;
  QList<SymmetryOperation> operations;
  UnitCell cell;
  if (!parseCIFFile(path, atoms, operations, cell)) {
    qCDebug(lcDatabaseSearch) << "Failed to parse CIF for crystal structure data";
    Report("Failed to parse CIF for crystal structure data \n");
    return nullptr;
  }
  return createCrystalStructureData(path, atoms, operations, cell);
}

QList<AtomSite> TCrystallographicDatabaseSearchWindow::findAllAttachedAtoms(const QString&,
                                                                            const QList<AtomSite>& atoms,
                                                                            const QList<SymmetryOperation>& operations,
                                                                            const UnitCell& cell) {
  return calculateAttachedHydrogens(atoms, operations, cell);
}

QList<AtomSite> TCrystallographicDatabaseSearchWindow::findAllAttachedAtoms(const QString& path) {
  QList<AtomSite> atoms;
  QList<SymmetryOperation> operations;
  UnitCell cell;
  if (!parseCIFFile(path, atoms, operations, cell)) {
    qCDebug(lcDatabaseSearch) << "Failed to parse CIF for attached atom calculation";
    Report("Failed to parse CIF for attached atom calculation \n");
    return {};
  }
  return findAllAttachedAtoms(path, atoms, operations, cell);
}

QList<AtomSite> TCrystallographicDatabaseSearchWindow::calculateAttachedHydrogens(
    const QList<AtomSite>& atoms, const QList<SymmetryOperation>& operations, const UnitCell& cell) {
  return HydrogenCalculator(atoms, operations, cell).calculateHydrogens();
}

bool TCrystallographicDatabaseSearchWindow::shouldCalculateHydrogens(const QByteArray& cif) {
  return QString::fromUtf8(cif).contains("_atom_site_attached_hydrogens");
}

bool TCrystallographicDatabaseSearchWindow::shouldCalculateAttachedAtoms(const QByteArray& cif) {
  const QString text = QString::fromUtf8(cif);
  for (const char* item : {"_atom_site_attached_hydrogens", "_atom_site_calc_attached_atom", "_geom_bond",
                           "_atom_site.disorder", "_atom_site_calc_flag"})
    if (text.contains(QLatin1String(item))) return true;
  return false;
}
