// The refined structure written as a structure text file, with a PDB copy
// when the structure came with a PDB model.

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

#include "analysis/refinement/TRefinementSimulation.h"
#include "core/numeric/Messages.h"
#include "crystal/PDBStructure.h"
#include "crystal/StructureTextFile.h"
#include "crystal/SymmetryOperators.h"
#include "simulation/document/StructureDocumentDialogs.h"
#include "simulation/multislice/SimulationStructureFile.h"
#include "simulation/relaxation/TRefinementSpecimen.h"
#include "simulation/relaxation/TStructureRefinement.h"

namespace {

// The PDB model written beside a temporary name and moved over the target,
// so a failed write keeps the old file.
bool SavePDBCopy(const PDBStructure& model, const QString& path) {
  const QString temporary = path + ".part";
  if (!model.save(temporary) ||
      std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
    QFile::remove(temporary);
    PutMessage("Error writing the file " + QFileInfo(path).fileName());
    return false;
  }
  return true;
}

}  // namespace

bool TStructureRefinement::save(const QString& name) {
  if (!mRefinementSimulation || !mSpecimen) {
    PutMessage("The refinement has no structure to save");
    return false;
  }
  TRefinementSimulation& simulation = *mRefinementSimulation;
  QString path;
  if (!name.isEmpty()) {
    path = name.contains('/') ? name : mOutputDirectory + "/" + name;
  } else {
    const QString proposed = mOutputDirectory + "/Refined-" + simulation.mName + ".at";
    StructureDocumentDialogs* dialogs = GetStructureDocumentDialogs();
    if (!dialogs) return false;
    path = dialogs->ChooseSaveStructureFile("Save structure file as:", proposed);
    if (path.isEmpty()) return false;
  }
  QString pdbPath;
  const QFileInfo info(path);
  if (info.suffix() != "at") {
    const QString base = info.absolutePath() + "/" + info.completeBaseName();
    path = base + ".at";
    pdbPath = base + ".pdb";
  }

  StructureTextSymmetry symmetry;
  const bool symmetric = mUseSymmetryElements && !mSymmetryOperators.empty();
  if (symmetric) {
    symmetry.spaceGroup = mSpecimen->mSpaceGroup;
    symmetry.hexagonalSetting = mSpecimen->mHexagonal;
    if (!mRefinedBasisAtoms.empty()) {
      symmetry.atoms = mRefinedBasisAtoms.data();
      symmetry.numAtoms = int(mRefinedBasisAtoms.size());
    } else {
      symmetry.atoms = mBasis;
      symmetry.numAtoms = mBasis ? mNumBasisAtoms : 0;
    }
    for (TMatrix op : mSymmetryOperators) {
      char text[256] = {};
      EncodeGeneralSymop(text, &op);
      symmetry.operators.append(QString::fromLatin1(text));
    }
  }
  simulation.fStatus = 1;
  const QByteArray text = SimulationStructureText(simulation, simulation.fCurrentThickness, simulation.fCurrentFocus,
                                                  symmetric ? &symmetry : nullptr);
  if (!WriteStructureBytes(path, text)) return false;
  if (mPDBStructure && !pdbPath.isEmpty()) {
    mSpecimen->UpdatePDBStructure(mPDBStructure.get());
    if (!SavePDBCopy(*mPDBStructure, pdbPath)) return false;
  }
  return true;
}
