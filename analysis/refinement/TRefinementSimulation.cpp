#include "analysis/refinement/TRefinementSimulation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/numeric/Abort.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/Messages.h"
#include "core/numeric/OutOfMemory.h"
#include "core/numeric/TArray.h"
#include "image/TArray3D.h"
#include "simulation/multislice/PotentialDriver.h"
#include "simulation/potential/SpecimenPotentialSetup.h"
#include "simulation/multislice/MultisliceRun.h"
#include "simulation/multislice/PhaseGrating.h"
#include "simulation/multislice/PotentialTasks.h"
#include "simulation/multislice/WorkArrays.h"
#include "core/progress/EngineHooks.h"
#include "simulation/relaxation/TRefinementSpecimen.h"
#include "simulation/relaxation/TStructureRefinement.h"

namespace {

// Slice arrays own the task record they carry.
void FreeSlices(QList<TArray*>& slices, bool ownRecords) {
  for (TArray* a : slices) {
    if (ownRecords) delete static_cast<TPotentialTaskRecord*>(a->info);
    a->info = nullptr;
    delete a;
  }
  slices.clear();
}

void CopyData(const TArray& from, TArray& to) {
  std::memcpy(to.data, from.data, size_t(from.FloatCount()) * sizeof(float));
  to.storageMode = from.storageMode;
  to.InvalidateStatistics();
}

}  // namespace

TRefinementSimulation::TRefinementSimulation(TSimulation* source, TStructureRefinement* refinement)
    : TSimulation(source), mStructureRefinement(refinement) {
  fStatus = source->fStatus;
  fDataObject = nullptr;
  // The copy's specimen becomes the refinement specimen.
  TSpecimen* copy = fSpecimen;
  mRefinementSpecimen = new TRefinementSpecimen(copy, refinement);
  delete copy;
  fSpecimen = mRefinementSpecimen;
  mRefinementSpecimen->mSimulation = this;
  fCurrentThickness = fThicknessStart;
  fCurrentFocus = fFocusStart;
  if (refinement) {
    std::fill(std::begin(refinement->mTrialValues), std::end(refinement->mTrialValues), 0.0f);
    refinement->mTrialGroup = -1;
  }
  fStoreAmplitudes = false;
  mName = source->fName;
  fGMax = fSpecimen->mGMax;
  fSpecimen->SetCalculationSize(&fGMax, &fNx, &fNy, &fNz);
  FitPlanesToSlices();
  mPropagatedSlices = slicesToImageThickness();
  allocateArrays();
}

TRefinementSimulation::~TRefinementSimulation() {
  FreeSlices(mSliceList, false);
  FreeSlices(mSavedPotentials, false);
  FreeSlices(mSlicePotentials, true);
  // The image-run arrays are the base's members; the base frees the others.
  delete fImage;
  delete fWaveFunction;
  delete fImageBeams;
  delete[] fImageBeamH;
  delete[] fImageBeamK;
  fImage = fWaveFunction = fImagePlaneWave = fImageBeams = nullptr;
  fImageBeamH = fImageBeamK = nullptr;
  delete fPotential;
  delete fPropagator;
  fPotential = fPropagator = nullptr;
  fPhaseGrating = nullptr;
}

void TRefinementSimulation::allocateArrays() {
  bool ok = fNx > 0 && fNy > 0 && AllocateImageRunArrays(*this, mPlans);
  if (ok) {
    fPotential = NewWorkArray(fNx, fNy, ComplexArraySpace);
    fPropagator = NewWorkArray(fNx, fNy, ComplexArraySpace);
    try {
      mSavedExitWave.reset(new TArray(fNx, fNy, ComplexArraySpace));
      TArray* saved = mSavedExitWave.get();
      if (!TArray::AssertArray(&saved)) mSavedExitWave.release();
    } catch (...) {
    }
    mImage.reset(NewWorkArray(fNx, fNy, RealArraySpace));
    ok = fPotential && fPropagator && mSavedExitWave && mImage;
  }
  if (!ok) {
    PutMessage(OutOfMemoryText(QStringLiteral("allocating the refinement's arrays"), 0));
    throw std::bad_alloc();
  }
  fPhaseGrating = fPotential;
}

int TRefinementSimulation::slicesToImageThickness() const {
  if (fSliceThickness <= 0.0f) return 1;
  const float target = fThicknessStep == 0.0f ? fThicknessEnd : fThicknessStart;
  return slicesTo(target);
}

int TRefinementSimulation::slicesTo(float thickness) const {
  if (fSliceThickness <= 0.0f) return 1;
  return std::max(1, int(std::lround(double(thickness) / double(fSliceThickness))));
}

void TRefinementSimulation::SetImageThickness(float thickness) {
  fCurrentThickness = thickness;
  mPropagatedSlices = slicesTo(thickness);
}

// ---- potentials ----

bool TRefinementSimulation::ensureSliceArrays(int n) {
  if (mSlicePotentials.size() == n) return true;
  FreeSlices(mSliceList, false);
  FreeSlices(mSavedPotentials, false);
  FreeSlices(mSlicePotentials, true);
  try {
    for (int i = 0; i < n; ++i) {
      auto* potential = new TArray(fNx, fNy, ComplexArraySpace);
      potential->info = new TPotentialTaskRecord{this, fSpecimen, i, n, 0, float(fSpecimen->mC), fSliceThickness};
      mSlicePotentials.append(potential);
      auto* grating = new TArray(fNx, fNy, ComplexArraySpace);
      grating->info = potential->info;
      mSliceList.append(grating);
      mSavedPotentials.append(new TArray(fNx, fNy, ComplexArraySpace));
    }
  } catch (...) {
    FreeSlices(mSliceList, false);
    FreeSlices(mSavedPotentials, false);
    FreeSlices(mSlicePotentials, true);
    PutOutOfMemory(QStringLiteral("allocating the refinement's slices"));
    return false;
  }
  return true;
}

bool TRefinementSimulation::wholePotential() {
  if (fUse3DPotential) return wholeVolumePotential();
  QList<TArray*> made;
  if (!CalculatePotentials(made)) return false;
  // The arrays of the calculation stay; only their data change.
  const bool ok = ensureSliceArrays(int(made.size()));
  if (ok)
    for (qsizetype i = 0; i < made.size(); ++i) CopyData(*made[i], *mSlicePotentials[i]);
  FreeSlices(made, true);
  mPhaseGratingsStale = true;
  return ok;
}

bool TRefinementSimulation::allocateVolumes(int planes) {
  if (m3DPotential && m3DPotential->nx == fNx && m3DPotential->ny == fNy && m3DPotential->nz == planes) return true;
  m3DPotential.reset();
  try {
    m3DPotential = std::make_unique<TArray3D>(fNx, fNy, planes, ComplexArraySpace);
  } catch (...) {
  }
  if (!m3DPotential || !m3DPotential->data) {
    m3DPotential.reset();
    PutMessage(OutOfMemoryText(QStringLiteral("allocating the refinement's 3-D potential"), 0));
    return false;
  }
  return true;
}

bool TRefinementSimulation::wholeVolumePotential() {
  fGMax = fSpecimen->mGMax;
  fSpecimen->SetCalculationSize(&fGMax, &fNx, &fNy, &fNz);
  FitPlanesToSlices();
  if (!allocateVolumes(VolumePlanesForSlabs(*fSpecimen, fNx, fNy, fNz))) return false;
  std::memset(m3DPotential->data, 0, size_t(m3DPotential->count) * 2 * sizeof(float));
  CalculateConcurrent3DPotential(m3DPotential.get());
  if (gAbort) return false;
  return volumeToSlices();
}

// The slab means of the volume just calculated into the slice potentials
// (the volume is left as its coefficients).
bool TRefinementSimulation::volumeToSlices() {
  if (!ensureSliceArrays(std::max(fSlicesPerCell, 1))) return false;
  const bool ok = VolumeSlabMeans(*fSpecimen, m3DPotential.get(), int(mSlicePotentials.size()), fPotential,
                                  [&](int s, TArray* slab) {
                                    CopyData(*slab, *mSlicePotentials[s]);
                                    return true;
                                  });
  mPhaseGratingsStale = true;
  return ok;
}

bool TRefinementSimulation::CalculatePotential(bool) { return wholePotential(); }

bool TRefinementSimulation::CalculateInitialPotential() {
  if (!wholePotential()) {
    PutMessage("An Error occurred while calculating the Potential");
    setStatus("Idle");
    return false;
  }
  fStatus = kStatusNothing | kStatusPotentials;
  SavePotential();
  return true;
}

bool TRefinementSimulation::CalculateNewPotential() {
  if (!wholePotential()) return false;
  mPhaseGratingsStale = true;
  return true;
}

bool TRefinementSimulation::CalculateNewPotential(int group, float dx, float dy, float dz, float dB, float dOcc) {
  const bool symmetry = !mStructureRefinement || mStructureRefinement->mUseSymmetryElements;
  if (fUse3DPotential && !symmetry && m3DPotential && !mSlicePotentials.isEmpty()) {
    // The slab means are linear in the atoms: each accepted slab plus the
    // slab means of the group's change, taken from its coefficients (the
    // volume array holds them) with no volume transform.
    if (!mRefinementSpecimen->CalculateNewSlabPotentials(mSavedPotentials.data(), mSlicePotentials.data(),
                                                         int(mSlicePotentials.size()), m3DPotential.get(), group,
                                                         dx, dy, dz, dB, dOcc, mPlans.get()))
      return false;
    for (TArray* slab : mSlicePotentials) {
      slab->storageMode = RealSpaceStorage;
      slab->InvalidateStatistics();
    }
    mPhaseGratingsStale = true;
    return true;
  }
  const bool incremental = mSlicePotentials.size() == 1 && !fUse3DPotential && !symmetry;
  if (!incremental) return CalculateNewPotential();
  if (!mRefinementSpecimen->CalculateNewPotential(mSavedPotentials[0], mSlicePotentials[0], group, dx, dy, dz, dB,
                                                  dOcc, mPlans.get()))
    return false;
  mSlicePotentials[0]->storageMode = RealSpaceStorage;
  mPhaseGratingsStale = true;
  return true;
}

void TRefinementSimulation::SavePotential() {
  for (qsizetype i = 0; i < mSlicePotentials.size() && i < mSavedPotentials.size(); ++i)
    CopyData(*mSlicePotentials[i], *mSavedPotentials[i]);
}

void TRefinementSimulation::RestorePotential() {
  for (qsizetype i = 0; i < mSlicePotentials.size() && i < mSavedPotentials.size(); ++i)
    CopyData(*mSavedPotentials[i], *mSlicePotentials[i]);
  mPhaseGratingsStale = true;
}

bool TRefinementSimulation::refreshGratings() {
  if (mSliceList.isEmpty()) return false;
  if (mPhaseGratingsStale) {
    for (qsizetype i = 0; i < mSliceList.size(); ++i) CopyData(*mSlicePotentials[i], *mSliceList[i]);
    const double sigma = RunInteractionConstant();
    const std::vector<TArray*> slices(mSliceList.begin(), mSliceList.end());
    if (useConcurrentCalculation && slices.size() > 1)
      CalculatePhasegratings(slices, sigma, fSliceThickness);
    else
      for (TArray* s : slices) CalculatePhasegrating(s, sigma, fSliceThickness);
    mPhaseGratingsStale = false;
  }
  if (mPropagatorStale) {
    CalculatePropagator();
    mPropagatorStale = false;
  }
  return true;
}

const TArray* TRefinementSimulation::GratingOfSlice(int s) const {
  if (mSliceList.isEmpty() || s < 0) return nullptr;
  return mSliceList[s % mSliceList.size()];
}

// ---- exit wave and image ----

bool TRefinementSimulation::CalculateNewExitWaveFunction() {
  if (!refreshGratings()) return false;
  MultisliceRun run(*mPlans, *fWaveFunction, *fPropagator);
  run.SetPlaneWave();
  fWaveFunction->storageMode = RealSpaceStorage;
  fCurrentSlice = 0;
  for (int m = 0; m < mPropagatedSlices; ++m) {
    ProcessEngineEvents();
    if (gAbort) return false;
    const TArray* grating = GratingOfSlice(m);
    fPhaseGrating = const_cast<TArray*>(grating);
    run.Step(*grating, nullptr, m);
    ++mSlicesPropagated;
    fCurrentSlice = m + 1;
  }
  fPhaseGrating = fPotential;
  fWaveFunction->FFT(mPlans->forward);
  return true;
}

bool TRefinementSimulation::CalculateInitialExitWaveFunction() {
  if (!CalculateNewExitWaveFunction()) return false;
  SaveWavefunction();
  return true;
}

bool TRefinementSimulation::CalculateNewImage() {
  if (!fImage || !fWaveFunction || !fMicroscope || !mImage) return false;
  // fImage stays complex, so no trial allocates: the real image goes into
  // mImage.
  fImage->MakeComplex();
  if (fKinematicalImaging) {
    ApplyKinematicalLens(false);
  } else {
    SetImageReflections();
    ProcessEngineEvents();
    if (gAbort) return false;
    if (useConcurrentCalculation)
      CalculateConcurrentImage();
    else
      ApplyLens(false);
    if (gAbort) return false;
  }
  fImage->IFFT(mPlans->backward, true, false);
  const float* z = fImage->data;
  float* out = mImage->data;
  const int64_t n = int64_t(fNx) * fNy;
  if (fKinematicalImaging)
    for (int64_t i = 0; i < n; ++i) out[i] = z[2 * i] * z[2 * i] + z[2 * i + 1] * z[2 * i + 1];
  else
    for (int64_t i = 0; i < n; ++i) out[i] = z[2 * i];
  fImage->storageMode = ReciprocalSpaceStorage;
  mImage->storageMode = RealSpaceStorage;
  mImage->InvalidateStatistics();
  return true;
}

void TRefinementSimulation::SaveWavefunction() { CopyData(*fWaveFunction, *mSavedExitWave); }

void TRefinementSimulation::RestoreExitWavefunction() { CopyData(*mSavedExitWave, *fWaveFunction); }

void TRefinementSimulation::SaveParameters() {
  mSavedLaueCircleCentre = fCrystalTilt;
  mSavedThickness = fCurrentThickness;
  mSavedFocus = fCurrentFocus;
  if (fMicroscope) mSavedMicroscope = *fMicroscope;
}

void TRefinementSimulation::RestoreParameters() {
  fCrystalTilt = mSavedLaueCircleCentre;
  if (fSpecimen) fSpecimen->mCrystalTilt = fCrystalTilt;
  // A thickness trial changed the slices propagated; the structure
  // refinement's thickness never changes.
  if (fCurrentThickness != mSavedThickness) mPropagatedSlices = slicesTo(mSavedThickness);
  fCurrentThickness = mSavedThickness;
  fCurrentFocus = mSavedFocus;
  if (fMicroscope) *fMicroscope = mSavedMicroscope;
  mPropagatorStale = true;
}
