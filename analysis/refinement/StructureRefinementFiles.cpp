// The refined structure written as a structure text file, with a PDB copy
// when the structure came with a PDB model.

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

#include <cstdio>
#include <cstring>

#include "analysis/refinement/RefinementResults.h"
#include "analysis/refinement/TRefinementSimulation.h"
#include "core/numeric/Messages.h"
#include "crystal/PDBStructure.h"
#include "crystal/StructureTextFile.h"
#include "crystal/SymmetryOperators.h"
#include "crystal/TCrystal.h"
#include "image/TImage.h"
#include "image/formats/ImageImport.h"
#include "core/files/ScriptFolder.h"
#include "simulation/document/TQuorixDataObject.h"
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

// ---- opening, the experimental image and the results ----

namespace {

RefinementFileOpener& opener() {
  static RefinementFileOpener installed;
  return installed;
}

RefinedStructureDisplay& structureDisplay() {
  static RefinedStructureDisplay installed;
  return installed;
}

void DeleteImage(TImage* image) { delete image; }
void DeleteSimulation(TRefinementSimulation* s) { delete s; }

}  // namespace

RefinementFileOpener SetRefinementFileOpener(RefinementFileOpener newOpener) {
  RefinementFileOpener previous = opener();
  opener() = std::move(newOpener);
  return previous;
}

RefinedStructureDisplay SetRefinedStructureDisplay(RefinedStructureDisplay display) {
  RefinedStructureDisplay previous = structureDisplay();
  structureDisplay() = std::move(display);
  return previous;
}

bool TStructureRefinement::open(const QString& given) {
  // The view shows the specimen of the simulation going now.
  mCrystalView.reset();
  mRefinementSimulation.reset();
  mSpecimen = nullptr;
  mStandardDeviationImage.reset();
  DeleteSavedBasis();
  mBasis = nullptr;
  mNumBasisAtoms = 0;
  DeleteRefinementList(&mRefinementList);
  QString path = given;
  if (path.isEmpty()) {
    QString folder = QSettings().value("simulation/opendirectory").toString();
    if (folder.isEmpty()) folder = QDir::homePath();
    if (gTheScriptFilePath.isEmpty()) gTheScriptFilePath = folder;
    if (opener()) path = opener()("Open Structure File", folder, "Structure Files (*.at *.cif *.xyz *.lay *ems)");
    if (path.isEmpty()) return false;
  }
  try {
    TSimulation document(path);
    mRefinementSimulation =
        RefinementOwned<TRefinementSimulation>(new TRefinementSimulation(&document, this), &DeleteSimulation);
  } catch (...) {
    mRefinementSimulation.reset();
    PutMessage("Error Reading the input file");
    return false;
  }
  mStructureFileName = path;
  mSpecimen = mRefinementSimulation->mRefinementSpecimen;
  SetActiveElementsFromSpecimen();
  // The atoms are chosen in a view of the new structure, as for a
  // refinement made from a file.
  MakeCrystalView(mSpecimen);
  mRefineAllAtoms = true;
  return true;
}

bool TStructureRefinement::openImage(const QString& path, int show) {
  TImage* image = ReadImageFromFile(path);
  if (!image) return false;
  TImage* previousGlobal = gExperimentalImage;
  gExperimentalImage = image;
  if (!image->IsComplex() && image->GetArray()) {
    gMeanOfExperiment = image->GetArray()->Mean();
    gSigmaOfExperiment = image->GetArray()->Stdv();
    image->mMean = gMeanOfExperiment;
    image->mStandardDeviation = gSigmaOfExperiment;
  }
  // The image read before, if this refinement kept it, goes now.
  if (mUnshownExperimentalImage.get() == previousGlobal) mUnshownExperimentalImage.reset();
  if (show != 0) {
    image->Display();
  } else {
    mUnshownExperimentalImage.reset();
    mUnshownExperimentalImage = RefinementOwned<TImage>(image, &DeleteImage);
  }
  gExperimentalImage = image;
  return true;
}

void TStructureRefinement::showFinalImage() {
  if (!mFinalImage) return;
  auto* copy = new TImage(*mFinalImage);
  copy->SetName("Final Image");
  copy->Display();
}

void ShowRefinedStructureDocument(TQuorixDataObject* document) {
  if (!document) return;
  if (structureDisplay())
    structureDisplay()(document);
  else
    delete document;
}

void TStructureRefinement::showFinalStructure() { ShowRefinedStructureDocument(MakeRefinedStructureDocument(*this)); }

TQuorixDataObject* MakeRefinedStructureDocument(TStructureRefinement& r) {
  if (!r.mRefinementSimulation || !r.mSpecimen) return nullptr;
  TRefinementSimulation& simulation = *r.mRefinementSimulation;
  const QByteArray name = ("Refined-" + simulation.mName + ".at").toLatin1();
  TCrystal crystal(r.mSpecimen, nullptr);
  std::strncpy(crystal.mName, name.constData(), sizeof crystal.mName - 1);
  auto* document = new TQuorixDataObject(&crystal);
  if (document->mMicroscope && simulation.fMicroscope) *document->mMicroscope = *simulation.fMicroscope;
  if (document->mSpecimen) std::strncpy(document->mSpecimen->mName, name.constData(), sizeof crystal.mName - 1);
  if (TSimulation* s = document->mSimulation) {
    TVector thickness{simulation.fCurrentThickness, simulation.fCurrentThickness, 0.0, 0.0};
    s->SetThickness(thickness, -1.0f);
    // The file takes the thickness from the specimen, which the simulation
    // sets only for cells of several slices.
    if (document->mSpecimen) document->mSpecimen->mThickness = thickness;
    s->fFocusStart = s->fFocusEnd = simulation.fCurrentFocus;
    s->fFocusStep = 0.0f;
    s->fNumFocus = 1;
  }
  return document;
}
