// The structure document's files: the values it writes (gathered from its
// specimen, microscope and simulation into a record in the file's units),
// Save and Save As, and its description in the log.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <cstring>

#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "crystal/CrystalFiles.h"
#include "crystal/PDBStructure.h"
#include "crystal/StructureTextFile.h"
#include "crystal/TCrystal.h"
#include "crystal/TQuorixDataRec.h"
#include "simulation/document/LayeredStructureFile.h"
#include "simulation/document/StructureDocumentDialogs.h"
#include "simulation/document/TQuorixDataObject.h"
#include "image/microscope/TMicroscope.h"
#include "image/microscope/TPhasePlate.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/multislice/StackingInfo.h"
#include "simulation/specimen/TSpecimen.h"

void TQuorixDataObject::fillRecordForWriting(TQuorixDataRec& r) const {
  r.Initialize(false);  // no stacking record: the layered simulation holds the layers
  r.layered = mLayered;
  r.ReleaseArrays();  // the atoms come from the crystal
  r.numAtoms = 0;

  const TSpecimen& s = *mSpecimen;
  r.gMax = s.mGMax;
  r.reciprocalZone = s.mReciprocalZone;
  r.zoneValues[0] = s.mZoneAxis4.x;
  r.zoneValues[1] = s.mZoneAxis4.y;
  r.zoneValues[2] = s.mZoneAxis4.z;
  r.zoneValues[3] = s.mZoneAxis4.t;
  r.numSlices = int16_t(std::clamp(s.mNumSlices, 1, 32767));
  r.full3DUnitCell = s.mUse3DPotential ? 1 : 0;
  r.slicingCounts[0] = s.mFull3DUnitCell ? 1 : 0;
  r.slicingCounts[1] = s.mSliceOption;
  r.laueCentre[0] = float(s.mCrystalTilt.x);
  r.laueCentre[1] = float(s.mCrystalTilt.y);
  r.thickness[0] = float(s.mThickness.x);
  r.thickness[1] = float(s.mThickness.y);
  r.thickness[2] = float(s.mThickness.z);
  r.pendellosung = s.mStoreAmplitudes;
  if (s.mStoreAmplitudes && s.mNumStoredBeams > 0 && s.mStoredBeamH) {
    r.AllocatePendellosung(s.mNumStoredBeams);
    std::copy(s.mStoredBeamH, s.mStoredBeamH + s.mNumStoredBeams, r.pendellosungH);
    std::copy(s.mStoredBeamK, s.mStoredBeamK + s.mNumStoredBeams, r.pendellosungK);
    std::copy(s.mStoredBeamL, s.mStoredBeamL + s.mNumStoredBeams, r.pendellosungL);
  }
  r.absorptionMode = s.mAbsorption.model;
  r.absorptionParameter = s.mAbsorption.percentage;
  std::copy(s.mAbsorption.parameters, s.mAbsorption.parameters + 3, r.absorptionParameters);
  r.absorptionOn = s.mAbsorption.flag != 0;
  r.monoLayer = s.mMonoLayer ? 1 : 0;
  r.monoLayerBounds = TMatrix(1.0);
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) r.monoLayerBounds(row, col) = s.mMonoLayerBounds(row, col);
  r.boundsDefined = s.mMonoLayerBoundsSet;
  std::copy(s.mMonoLayerSize, s.mMonoLayerSize + 3, r.monoLayerDimensions);
  r.monoLayerDimensions[3] = s.mMonoLayerRotX;
  r.monoLayerDimensions[4] = s.mMonoLayerRotY;

  SetRecordMicroscope(r, *mMicroscope);

  r.strongCentralBeam = mStrongCentralBeam;
  r.calculationState = int16_t(mSimulation ? mSimulation->fStatus : mCalculationState);
}

QByteArray TQuorixDataObject::formatText(bool expanded, int16_t calculationState, bool atomLines) const {
  TQuorixDataRec values(false);
  fillRecordForWriting(values);
  values.calculationState = calculationState;
  if (!mLayered) {
    StructureTextSource source;
    source.values = &values;
    source.crystal = mCrystal;
    source.hasPhasePlate = mMicroscope->phasePlate != nullptr;
    source.atomLines = atomLines;
    return FormatStructureText(source, expanded);
  }
  const TSpecimen& s = *mSpecimen;
  values.a = float(s.mA), values.b = float(s.mB), values.c = float(s.mC);
  float gamma = float(s.mGamma);
  RadToDegree(&gamma);
  values.gamma = gamma;
  values.gMax = float(s.mGMax);
  TStackingInfo* stacking = mSimulation ? mSimulation->GetStackingInfo() : nullptr;
  return FormatLayeredStructureText(values, stacking, mMicroscope->phasePlate != nullptr);
}

void TQuorixDataObject::markWrittenAs(bool layered) {
  std::strcpy(mTitle, layered ? "Quorin Layered Structure File" : "Quorin Structure File");
  if (!layered) return;
  // The name as the layered file holds it (cut to the record's field).
  TQuorixDataRec values(false);
  fillRecordForWriting(values);
  mMicroscope->name = QString::fromLatin1(values.microscopeName);
}

DocumentChangeMark TQuorixDataObject::ChangeMark() const {
  DocumentChangeMark mark;
  if (!mSpecimen || !mMicroscope || (!mLayered && !mCrystal)) return mark;
  // The atom lines are the bulk of a large structure's text: a fingerprint
  // of the atoms stands for them.
  mark.text = formatText(false, 0, false);
  if (!mLayered) mark.atoms = AtomLinesFingerprint(mCrystal->mBasisAtoms, mCrystal->mNumBasisAtoms);
  return mark;
}

int16_t TQuorixDataObject::currentCalculationState() const {
  return int16_t(mSimulation ? mSimulation->fStatus : mCalculationState);
}

bool TQuorixDataObject::WriteStructureFile(QString path, bool expanded) {
  path = StructureTextFilePath(path);
  const bool layered = mLayered;
  mLayered = false;
  const QByteArray bytes = formatText(expanded, currentCalculationState());
  mLayered = layered;
  markWrittenAs(false);
  return WriteStructureBytes(path, bytes);
}

bool TQuorixDataObject::WriteLayeredStructureFile(QString path) {
  path = LayeredStructureFilePath(path);
  const bool layered = mLayered;
  mLayered = true;
  const QByteArray bytes = formatText(false, currentCalculationState());
  mLayered = layered;
  markWrittenAs(true);
  return WriteStructureBytes(path, bytes, "Error opening or creating the file");
}

namespace {

// Whether the file's text is the document's text apart from the lines that
// hold the calculation state (the lines where two renderings of the
// document with different states differ).
bool sameApartFromState(const QByteArray& onDisk, const QByteArray& now, const QByteArray& marked) {
  const QList<QByteArray> disk = onDisk.split('\n');
  const QList<QByteArray> a = now.split('\n');
  const QList<QByteArray> b = marked.split('\n');
  if (disk.size() != a.size() || a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i)
    if (a[i] == b[i] && disk[i] != a[i]) return false;
  return true;
}

}  // namespace

bool TQuorixDataObject::SaveCalculationState() {
  const int16_t state = currentCalculationState();
  mCalculationState = state;
  if (mFilePath.isEmpty()) return false;
  const QString path = mLayered ? LayeredStructureFilePath(mFilePath) : StructureTextFilePath(mFilePath);
  QFile file(path);
  QByteArray onDisk;
  if (file.open(QIODevice::ReadOnly)) onDisk = file.readAll();
  file.close();
  const QByteArray now = formatText(false, state);
  const QByteArray marked = formatText(false, int16_t(state ^ 0x4000));
  if (onDisk.isEmpty() || !sameApartFromState(onDisk, now, marked)) {
    // Edits the user has not saved (or a file this writer did not write in
    // this form) stay as they are; the next Save stores them with the state.
    mModified = true;
    return false;
  }
  if (onDisk == now) return true;
  markWrittenAs(mLayered);
  return WriteStructureBytes(path, now, mLayered ? "Error opening or creating the file" : "Error opening the file");
}

bool TQuorixDataObject::Save() {
  const bool written = mLayered ? WriteLayeredStructureFile(mFilePath) : WriteStructureFile(mFilePath, false);
  if (written) mModified = false;
  return written;
}

bool TQuorixDataObject::SaveAs() {
  QSettings settings;
  QString folder = settings.value("simulation/opendirectory").toString();
  if (folder.isEmpty()) folder = QDir::homePath();
  StructureDocumentDialogs* dialogs = GetStructureDocumentDialogs();
  if (!dialogs) return false;
  const bool option = dialogs->OptionKeyDown();
  // The proposal names the file that will be written: a document read from
  // a CIF, PDB or XYZ file is saved as a structure text file (a layered one
  // as a layered file), so its name gets that suffix and the chooser's
  // replace question is about that file.
  const QString written = !mFilePath.isEmpty() ? mFilePath : folder + "/" + QString::fromLatin1(mCrystal->mName);
  const QString proposed = mLayered ? LayeredStructureFilePath(written) : StructureTextFilePath(written);
  const QString chosen = dialogs->ChooseSaveStructureFile("Save structure file as:", proposed);
  if (chosen.isEmpty()) return false;
  const QString path = mLayered ? LayeredStructureFilePath(chosen) : StructureTextFilePath(chosen);
  if (mLayered) {
    if (!WriteLayeredStructureFile(path)) return false;
    SetFilePath(path);
    return true;
  }
  // Written first: a failed save keeps the old path and the state.
  const int16_t oldState = mCalculationState;
  SetCalculationState(1);
  if (!WriteStructureFile(path, option)) {
    SetCalculationState(oldState);
    return false;
  }
  SetFilePath(path);
  if (option && mPDBStructure) {
    mCrystal->UpdatePDBStructure(mPDBStructure);
    const QFileInfo written(path);
    const QString pdbPath = written.absolutePath() + "/" + written.completeBaseName() + ".pdb";
    if (!mPDBStructure->save(pdbPath)) {
      PutMessage(QString("Error writing the file %1").arg(QDir::toNativeSeparators(pdbPath)));
      return false;
    }
  }
  return true;
}

QString TQuorixDataObject::Describe() const {
  QStringList lines;
  const TCrystal& c = *mCrystal;
  lines << QString("Structure document %1 (%2)").arg(mName, mFilePath);
  lines << QString("  cell %1 %2 %3 A, %4 %5 %6 degrees; space group %7, %8 operators")
               .arg(c.mA, 0, 'f', 4)
               .arg(c.mB, 0, 'f', 4)
               .arg(c.mC, 0, 'f', 4)
               .arg(c.mAlpha * 180.0 / M_PI, 0, 'f', 3)
               .arg(c.mBeta * 180.0 / M_PI, 0, 'f', 3)
               .arg(c.mGamma * 180.0 / M_PI, 0, 'f', 3)
               .arg(c.mSpaceGroup)
               .arg(c.mNumSymops);
  lines << QString("  %1 basis atoms, %2 atoms in the unit cell, %3 atom types")
               .arg(c.mNumBasisAtoms)
               .arg(c.mNumAtoms)
               .arg(c.mNumAtomTypes);
  if (mSpecimen)
    lines << QString("  specimen: %1, %2 atoms in its cell, g max %3 1/A, %4 slices")
                 .arg(mSpecimen->ZoneTitle())
                 .arg(mSpecimen->mNumAtoms)
                 .arg(mSpecimen->mGMax)
                 .arg(mSpecimen->mNumSlices);
  if (mMicroscope)
    lines << QString("  microscope %1: %2 kV (wavelength %3 A), Cs %4 mm, defocus %5 A")
                 .arg(mMicroscope->name)
                 .arg(mMicroscope->voltage)
                 .arg(mMicroscope->wavelength, 0, 'f', 5)
                 .arg(mMicroscope->cs / 1.0e7f)
                 .arg(mMicroscope->focus);
  if (mPDBStructure) lines << QString("  from a PDB file with %1 atom records").arg(mPDBStructure->atoms.size());
  return lines.join('\n') + '\n';
}
