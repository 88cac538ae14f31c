#include "crystal/StructureFileDescriptions.h"

#include <QFileInfo>
#include <QMap>

#include <memory>

#include "crystal/PDBStructure.h"
#include "crystal/TCrystal.h"
#include "crystal/TCrystalStructureData.h"

namespace {

constexpr int kMaxListedSites = 50;

QString ElementCounts(const QMap<QString, int>& counts) {
  QStringList parts;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) parts << QString("%1 %2").arg(it.key()).arg(it.value());
  return parts.join(", ");
}

}  // namespace

bool DescribeCifFile(const QString& path, QString* failure) {
  const QString name = QFileInfo(path).fileName();
  TCrystalStructureData record(path);
  if (!record.isValid() || record.filePath.isEmpty()) {
    *failure = record.failureReason();
    return false;
  }
  std::unique_ptr<TCrystal> crystal(record.createCrystal());
  if (!crystal) {
    *failure = "its structure makes no crystal";
    return false;
  }
  QStringList lines;
  lines << QString("%1: %2").arg(name, record.getStructureSummary());
  const UnitCell& c = record.unitCell;
  lines << QString(
               "  cell %1 %2 %3 A, %4 %5 %6 degrees; space group %7%8%9, "
               "%10 operators")
               .arg(c.a)
               .arg(c.b)
               .arg(c.c)
               .arg(c.alpha)
               .arg(c.beta)
               .arg(c.gamma)
               .arg(record.spaceGroupNumber)
               .arg(record.spaceGroupSymbol.isEmpty() ? QString() : QString(" (%1)").arg(record.spaceGroupSymbol))
               .arg(record.secondSetting ? QString(", second setting") : QString())
               .arg(record.symmetryOperations.size());
  QMap<QString, int> counts;
  for (int i = 0; i < crystal->mNumAtoms; ++i) ++counts[QString::fromLatin1(crystal->mAtoms[i].symbol)];
  lines << QString("  unit cell: %1 atoms (%2)").arg(crystal->mNumAtoms).arg(ElementCounts(counts));
  for (qsizetype i = 0; i < record.allAtoms.size() && i < kMaxListedSites; ++i) {
    const AtomSite& s = record.allAtoms[i];
    lines << QString("  %1 %2 %3 %4 %5 occupancy %6 B %7")
                 .arg(s.label, s.typeSymbol)
                 .arg(s.x, 0, 'f', 5)
                 .arg(s.y, 0, 'f', 5)
                 .arg(s.z, 0, 'f', 5)
                 .arg(s.occupancy)
                 .arg(s.debyeWaller, 0, 'f', 3);
  }
  if (record.allAtoms.size() > kMaxListedSites)
    lines << QString("  ... and %1 more sites").arg(record.allAtoms.size() - kMaxListedSites);
  StructureDebugLog(lines.join('\n'));
  return true;
}

bool DescribePdbFile(const QString& path, QString* failure) {
  const QString name = QFileInfo(path).fileName();
  PDBStructure pdb;
  if (!pdb.read(path)) {
    *failure = pdb.errorString;
    return false;
  }
  if (pdb.atoms.isEmpty()) {
    *failure = "it holds no ATOM or HETATM records";
    return false;
  }
  QMap<QString, int> counts;
  for (const PDBAtomRecord& atom : pdb.atoms) ++counts[atom.element.isEmpty() ? QString("?") : atom.element];
  int models = 0;
  for (const PDBLineRecord& line : pdb.lines) models += line.recordName == "MODEL" ? 1 : 0;
  QStringList lines;
  lines << QString("%1: %2 atoms%3 (%4), %5 TER and %6 CONECT records")
               .arg(name)
               .arg(pdb.atoms.size())
               .arg(models > 1 ? QString(" in %1 models").arg(models) : QString())
               .arg(ElementCounts(counts))
               .arg(pdb.terRecords.size())
               .arg(pdb.conectRecords.size());
  if (pdb.transformFromCryst1)
    lines << QString(
                 "  CRYST1 cell %1 %2 %3 A, %4 %5 %6 degrees, space group "
                 "%7, Z %8")
                 .arg(pdb.cell[0])
                 .arg(pdb.cell[1])
                 .arg(pdb.cell[2])
                 .arg(pdb.cell[3])
                 .arg(pdb.cell[4])
                 .arg(pdb.cell[5])
                 .arg(pdb.cryst1.spaceGroup.isEmpty() ? QString("?") : pdb.cryst1.spaceGroup)
                 .arg(pdb.cryst1.z);
  else
    lines << QString("  no cell: a box of %1 x %2 x %3 A around the atoms")
                 .arg(pdb.cell[0])
                 .arg(pdb.cell[1])
                 .arg(pdb.cell[2]);
  StructureDebugLog(lines.join('\n'));
  return true;
}
