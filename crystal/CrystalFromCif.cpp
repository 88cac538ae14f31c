// The CIF entries of the crystal and the structure record: the crystal of one
// block of a CIF file already read, the crystal of a CIF file, and the
// structure record of a CIF file. All of them read through
// TCrystalStructureData, so that a file's atom sites, cell and symmetry have
// one interpreter; a file it refuses is refused here with its reason, which
// goes to the log as "file: reason".

#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/numeric/Messages.h"
#include "crystal/OpenStructureFile.h"
#include "crystal/TCrystal.h"
#include "crystal/TCrystalStructureData.h"
#include "crystal/TQuorixDataRec.h"
#include "crystal/cif/CifFile.h"

QString TCrystalStructureData::failureReason() const {
  return refusal.isEmpty() ? QString("it gives no complete cell, atom sites and symmetry") : refusal;
}

void TCrystalStructureData::reportFailure(const QString& path) const {
  Report(QString("%1: %2\n").arg(QFileInfo(path).fileName(), failureReason()));
}

namespace {

// The name a block's file goes by in the log.
QString FileOfBlock(CifFile* file, int block) {
  if (!file || block < 0 || unsigned(block) >= file->_datablocks.Count()) return QString("CIF file");
  const CifString& name = file->_datablocks[unsigned(block)]._fileName;
  return name.Length() ? QString::fromUtf8(name.Text()) : QString("CIF file");
}

}  // namespace

TCrystal::TCrystal(CifFile* file, int block) : TCrystal() {
  const QString path = FileOfBlock(file, block);
  if (!file) {
    Report(QString("%1: no CIF file was read\n").arg(path));
    throw "Read Error";
  }
  const TCrystalStructureData data(*file, block, path);
  if (!data.isValid()) {
    data.reportFailure(path);
    throw "Read Error";
  }
  try {
    BuildFromSites(data.unitCell, data.allAtoms, data.symmetryOperations, data.spaceGroupNumber);
    mSecondSetting = data.secondSetting;
    SetSettingSymbol(data.settingSymbol);
  } catch (const char* text) {
    Report(QString("%1: %2\n").arg(QFileInfo(path).fileName(), QString::fromLatin1(text)));
    throw "Read Error";
  }
}

TCrystal* fromCIFfile(const QString& path) {
  const TCrystalStructureData data(path, TCrystalStructureData::kFirstBlockWithSites);
  if (!data.isValid()) {
    data.reportFailure(path);
    return nullptr;
  }
  TCrystal* crystal = nullptr;
  try {
    crystal = new TCrystal(data);
  } catch (const char* text) {
    Report(QString("%1: %2\n").arg(QFileInfo(path).fileName(), QString::fromLatin1(text)));
    return nullptr;
  }
  const QByteArray name = data.blockName.toUtf8().left(int(sizeof crystal->mName) - 1);
  std::memset(crystal->mName, 0, sizeof crystal->mName);
  std::memcpy(crystal->mName, name.constData(), size_t(name.size()));
  return crystal;
}

// ---- the structure record ----

TQuorixDataRec::TQuorixDataRec(QString& path, CrystalInputFileType kind) {
  clear();
  if (kind == kCIFInput)
    InitializeFromCIFFile(path, true);
  else
    Initialize(false);
}

void TQuorixDataRec::InitializeFromCIFFile(QString& path, bool) {
  Initialize(false);
  const TCrystalStructureData data(path, TCrystalStructureData::kFirstBlockWithSites);
  if (!data.isValid()) {
    data.reportFailure(path);
    valid = false;
    return;
  }
  QString reason;
  if (!TakeStructure(data, &reason)) {
    Report(QString("%1: %2\n").arg(QFileInfo(path).fileName(), reason));
    valid = false;
  }
}

bool TQuorixDataRec::TakeStructure(const TCrystalStructureData& data, QString* reason) {
  const QList<SymmetryOperation>& operations = data.symmetryOperations;
  if (operations.isEmpty() || operations.size() > kMaxRecordSymops) {
    *reason = QString("it gives %1 symmetry operators; a structure record holds 1 to %2")
                  .arg(operations.size())
                  .arg(kMaxRecordSymops);
    return false;
  }
  if (data.allAtoms.size() > std::numeric_limits<int32_t>::max()) {
    *reason = QString("it gives %1 atoms; a structure record holds at most %2")
                  .arg(data.allAtoms.size())
                  .arg(std::numeric_limits<int32_t>::max());
    return false;
  }
  QList<QByteArray> texts;
  for (const SymmetryOperation& operation : operations) {
    QString compact = operation.operation;
    compact.remove(' ');
    const QByteArray text = compact.toLatin1();
    if (text.size() >= kSymopTextSize) {
      *reason = QString("the symmetry operator \"%1\" has %2 characters; a structure record holds at most %3")
                    .arg(operation.operation)
                    .arg(text.size())
                    .arg(kSymopTextSize - 1);
      return false;
    }
    texts.append(text);
  }
  auto* built = new TAtom[size_t(std::max<qsizetype>(data.allAtoms.size(), 1))];
  for (qsizetype i = 0; i < data.allAtoms.size(); ++i) {
    if (AtomOfSite(data.allAtoms[i], int(i), &built[i])) continue;
    *reason = QString("site %1 names no known element (\"%2\")")
                  .arg(data.allAtoms[i].label, data.allAtoms[i].typeSymbol);
    delete[] built;
    return false;
  }

  a = float(data.unitCell.a), b = float(data.unitCell.b), c = float(data.unitCell.c);
  alpha = float(data.unitCell.alpha), beta = float(data.unitCell.beta), gamma = float(data.unitCell.gamma);
  // One listed operator with a group number would be taken for the group's
  // own operators: the record then says P 1, as the file's list does.
  const int group = data.spaceGroupNumber >= 1 && data.spaceGroupNumber <= 230 ? data.spaceGroupNumber : 1;
  spaceGroup = int16_t(texts.size() == 1 ? 1 : group);
  hexagonal = secondOrigin = false;
  std::memset(symopTexts, 0, sizeof symopTexts);
  for (qsizetype k = 0; k < texts.size(); ++k) std::memcpy(symopTexts[k], texts[k].constData(), size_t(texts[k].size()));
  numSymops = int16_t(texts.size());
  AllocateAtoms(0);
  atoms = built;
  numAtoms = int32_t(data.allAtoms.size());
  valid = true;
  return true;
}
