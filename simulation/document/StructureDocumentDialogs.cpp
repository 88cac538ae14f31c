// The dialog operations of the structure document: they run the installed
// dialogs and bring specimen, microscope and simulation up to date after
// what the dialogs changed.
#include "simulation/document/StructureDocumentDialogs.h"

#include <QFileInfo>

#include "crystal/TCrystal.h"
#include "simulation/document/OpenStructureDocument.h"
#include "simulation/document/TQuorixDataObject.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"

namespace {
StructureDocumentDialogs* gDialogs = nullptr;
}

StructureDocumentDialogs* SetStructureDocumentDialogs(StructureDocumentDialogs* dialogs) {
  StructureDocumentDialogs* previous = gDialogs;
  gDialogs = dialogs;
  return previous;
}

StructureDocumentDialogs* GetStructureDocumentDialogs() { return gDialogs; }

bool TQuorixDataObject::DisplaySimulationParameters() {
  const bool before = mNeedsUpdate;
  const bool accepted = gDialogs && gDialogs->SimulationParameters(this, "Simulation Parameters for " + mName);
  const bool latticeChanged = mCrystal->mLatticeChanged;
  const bool rebuilt = accepted && mNeedsUpdate && latticeChanged;
  if (accepted && mNeedsUpdate) {
    mMicroscope->Update();
    if (latticeChanged) {
      mCrystal->Update();
      mSpecimen->Update(mCrystal);
      SetCalculationState(1);
      // The change has been acted on: a later update must not rebuild (and
      // reset the calculation state) again.
      mCrystal->mLatticeChanged = false;
      mCrystal->mStructureChanged = false;
    }
    mSimulation->Update();
  } else if (!accepted) {
    mNeedsUpdate = before;
  }
  mSimulation->SetMontageSequence();
  if (rebuilt) AddSpecimenCopyToDisplay(mSpecimen);
  return accepted;
}

bool TQuorixDataObject::DisplayLayeredSimulationParameters() {
  const bool before = mNeedsUpdate;
  const bool accepted =
      gDialogs && gDialogs->LayeredSimulationParameters(this, "Simulation Parameters for Layered Structure " + mName);
  if (accepted && mNeedsUpdate) {
    mMicroscope->Update();
    if (mCrystal->mLatticeChanged) {
      mCrystal->Update();
      mSpecimen->Update(mCrystal);
      mSimulation->fStatus = 1;
    }
    mSimulation->Update();
  } else if (!accepted) {
    mNeedsUpdate = before;
  }
  return accepted;
}

namespace {
// After an accepted change of the crystal: everything is rebuilt.
void RebuildAfterCrystalEdit(TQuorixDataObject* d) {
  d->mCrystal->Update();
  d->mSpecimen->Update(d->mCrystal);
  d->mMicroscope->Update();
  d->mSimulation->Update();
  d->mSimulation->fStatus = 1;
  d->mNeedsUpdate = true;
}

// After a dialog on the crystal: an accepted change rebuilds everything; a
// cancelled dialog leaves the update flag as it was before (neededBefore).
void FollowCrystalDialog(TQuorixDataObject* d, const DialogAnswer& answer, bool neededBefore) {
  if (answer.accepted && answer.changed)
    RebuildAfterCrystalEdit(d);
  else if (!answer.accepted)
    d->mNeedsUpdate = neededBefore;
}
}  // namespace

void TQuorixDataObject::DisplayBasis(QWidget* parent) {
  const bool before = mNeedsUpdate;
  const DialogAnswer answer =
      gDialogs ? gDialogs->BasisAtoms(mCrystal, "Basis (Motif) Atoms for " + mName, parent) : DialogAnswer{};
  FollowCrystalDialog(this, answer, before);
}

void TQuorixDataObject::DisplaySymmetryOperators(QWidget* parent) {
  const bool before = mNeedsUpdate;
  const DialogAnswer answer =
      gDialogs ? gDialogs->SymmetryOperators(mCrystal, "Symmetry Operators for " + mName, parent) : DialogAnswer{};
  FollowCrystalDialog(this, answer, before);
}

void TQuorixDataObject::DisplayAtomsInUnitCell(QWidget* parent) {
  if (gDialogs) gDialogs->AtomsInUnitCell(mCrystal, "Atoms in the Unit Cell for " + mName, parent);
}

void TQuorixDataObject::SetSliceMethod() {
  // The slice method is the full-3-D flag of the file's slicing line, which
  // specimen and simulation keep as their 3-D potential flag.
  bool full3D = mSpecimen->mUse3DPotential;
  if (!gDialogs || !gDialogs->SliceMethod(full3D, &full3D)) return;
  const bool changed = full3D != mSpecimen->mUse3DPotential;
  mSpecimen->mUse3DPotential = full3D;
  mSimulation->fUse3DPotential = full3D;
  if (!changed) return;
  if (mSpecimen->mNumSlices == 1) mSpecimen->mNumSlices = 2;
  SetCalculationState(1);
  mNeedsUpdate = true;
  mSpecimen->Update(mCrystal);
  mSimulation->Update();
  AddSpecimenCopyToDisplay(mSpecimen);
}

void TQuorixDataObject::SetPhasePlate() {
  const DialogAnswer answer = gDialogs ? gDialogs->PhasePlate(this) : DialogAnswer{};
  if (!answer.accepted || !answer.changed) return;
  SetCalculationState(int16_t(mSimulation->fStatus & ~(8 | 16)));
  mNeedsUpdate = true;
  if (!mMicroscope->phasePlate) {
    mMicroscope->phaseShift = 0.0f;
    mMicroscope->phasePlateRadius1 = 0.001f;
    mMicroscope->phasePlateRadius2 = 0.001f;
  }
}

void TQuorixDataObject::SetAbsorption(int on) {
  AbsorptionControl& settings = mSpecimen->mAbsorption;
  const AbsorptionControl saved = settings;
  // The state after a change away from the old mode.
  auto stateAfterChange = [&]() -> int16_t {
    if (saved.model == 3) return 1;
    if (saved.flag) return 1;
    return int16_t(mSimulation->fStatus & ~(4 | 8 | 16));
  };
  if (on) {
    if (!gDialogs || !gDialogs->Absorption(&settings)) {
      settings = saved;
      return;
    }
    if (settings.model != saved.model) {
      SetCalculationState(stateAfterChange());
      mNeedsUpdate = true;
    }
    return;
  }
  settings.model = 1;
  if (saved.model == 3 || saved.model == 2) {
    SetCalculationState(stateAfterChange());
    mNeedsUpdate = true;
  }
}

void TQuorixDataObject::DisplayAllParameters() {
  const TMicroscope kept(*mMicroscope);
  const bool accepted = mLayered ? DisplayLayeredSimulationParameters() : DisplaySimulationParameters();
  if (!accepted) {
    *mMicroscope = kept;
    return;
  }
  if (!mLayered && (mCrystal->mStructureChanged || mCrystal->mLatticeChanged)) {
    mCrystal->Update();
    mSpecimen->Update(mCrystal);
    mNeedsUpdate = true;
    SetCalculationState(1);
  }
  mMicroscope->Update();
  mSimulation->Update();
  mSimulation->SetMontageSequence();
}

bool TQuorixDataObject::CreateNewStructureFile() {
  if (!DisplaySimulationParameters()) return false;
  if (mCrystal->mStructureChanged || mCrystal->mLatticeChanged) {
    mCrystal->Update();
    mSpecimen->Update(mCrystal);
    mNeedsUpdate = true;
    SetCalculationState(1);
  }
  mMicroscope->Update();
  mSimulation->Update();
  return true;
}
