// The refinement specimen's potential after one group of atoms changed:
// the old potential plus the potential of the change, both on the specimen's
// coefficient kernel, so that the update equals a full recalculation. The
// change is the group's atoms with their new parameters and the same atoms
// with their old ones at negated occupancy (the coefficients are linear in
// the occupancy, absorption included).

#include <fftw3.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "image/TArray3D.h"
#include "simulation/multislice/PotentialDriver.h"
#include "simulation/potential/SpecimenPotentialSetup.h"
#include "simulation/relaxation/GroupSlabUpdate.h"
#include "simulation/relaxation/TRefinementSpecimen.h"
#include "simulation/relaxation/TStructureRefinement.h"

namespace {

void ClearComplex(float* data, int64_t count) { std::memset(data, 0, size_t(count) * 2 * sizeof(float)); }

void AddOld(float* work, const float* old, int64_t floats) {
  for (int64_t i = 0; i < floats; ++i) work[i] += old[i];
}

}  // namespace

bool TRefinementSpecimen::groupChange(int group, float dx, float dy, float dz, float dB, float dOcc,
                                      std::vector<TAtom>& change) {
  change.clear();
  if (!mRefinement || group < 0 || group >= mRefinement->mRefinementList.numGroups ||
      size_t(group) >= mRefinement->mRefinementList.groups.size()) {
    PutMessage(QString::asprintf("Error: There is no refinement group %d", group));
    return false;
  }
  const RefinementGroup& g = mRefinement->mRefinementList.groups[size_t(group)];
  const int members = std::min<int>({g.numInGroup, int(g.atomIndex.size()), int(g.refinementFlag.size())});
  mRefinement->mCurrentGroupFlag = members > 0 ? g.refinementFlag[0] : 0;
  // The trial keeps the atoms it changed: what was clamped at 0 takes its
  // true old value, not the change taken off again.
  const bool kept = mRefinement->mTrialOldGroup == group && mRefinement->mTrialOldAtoms.size() == size_t(members);
  std::vector<TAtom> before;
  for (int m = 0; m < members; ++m) {
    const int index = g.atomIndex[size_t(m)];
    if (index < 0 || index >= mNumAtoms) continue;
    const uint8_t flag = g.refinementFlag[size_t(m)];
    const TAtom& now = mAtoms[index];
    change.push_back(now);
    TAtom old = kept ? mRefinement->mTrialOldAtoms[size_t(m)] : now;
    if (!kept) {
      if (flag & kRefineX) old.x -= dx;
      if (flag & kRefineY) old.y -= dy;
      if (flag & kRefineZ) old.z -= dz;
      if (flag & kRefineDebyeWaller) old.debyeWaller = std::max(0.0, now.debyeWaller - double(dB));
    }
    const double occupancy = kept ? old.occupancy
                                  : ((flag & kRefineOccupancy) ? std::max(0.0, now.occupancy - double(dOcc))
                                                               : now.occupancy);
    // An atom whose parameters did not change adds nothing.
    if (old.x == now.x && old.y == now.y && old.z == now.z && old.debyeWaller == now.debyeWaller &&
        occupancy == now.occupancy) {
      change.pop_back();
      continue;
    }
    old.occupancy = -occupancy;
    before.push_back(old);
  }
  change.insert(change.end(), before.begin(), before.end());
  return true;
}

bool TRefinementSpecimen::CalculateNewPotential(TArray* oldPotential, TArray* work, int group, float dx, float dy,
                                                float dz, float dB, float dOcc, const FFTWFloatPlanPair* plans) {
  work->MakeComplex();
  // A refused update leaves no stale potential behind in the work array.
  const auto refuse = [work] {
    ClearComplex(work->data, work->count);
    return false;
  };
  const int nx = work->width, ny = work->height;
  if (!CheckPotentialGrid(*this, nx, ny, 0, true)) return refuse();
  const bool full = mRefinement && mRefinement->mUseSymmetryElements;
  if (!full && (!oldPotential || oldPotential->width != nx || oldPotential->height != ny || !oldPotential->isComplex)) {
    PutMessage("Error: The old potential does not match the calculation");
    return refuse();
  }
  std::vector<TAtom> change;
  if (!full && !groupChange(group, dx, dy, dz, dB, dOcc, change)) return refuse();
  if (!ScatteringFactorsCurrent() && mSlabUpdate) mSlabUpdate->Forget();
  EnsureScatteringRecords(*this);
  if (!full) {
    // The group's change on the kept tables of its atom types.
    if (!mSlabUpdate) mSlabUpdate = std::make_unique<GroupSlabUpdate>();
    const PotentialVoltage voltage = VoltageOf(mSimulation);
    const bool ok =
        mSlabUpdate->Apply(*this, change.data(), int(change.size()), nx, ny, 0, 1,
                           AbsorptionTermsOf(mAbsorption, voltage.kiloVolts, voltage.wavelength), &oldPotential, &work);
    work->storageMode = RealSpaceStorage;
    return ok;
  }
  // With symmetry elements every atom may have moved: the potential of all.
  ClearComplex(work->data, work->count);
  work->storageMode = ReciprocalSpaceStorage;
  const PotentialKernelRequest r =
      SpecimenKernelRequest(*this, PotentialForm::Projected, nx, ny, 1, VoltageOf(mSimulation));
  if (!RunPotentialKernel(r, work->data)) return false;
  std::unique_ptr<FFTWFloatPlanPair> own;
  if (!plans) {
    own = std::make_unique<FFTWFloatPlanPair>(nx, ny);
    plans = own.get();
  }
  work->IFFTW(plans->backward, true, false);
  return true;
}

bool TRefinementSpecimen::CalculateNewSlabPotentials(TArray* const* oldSlabs, TArray* const* work, int count,
                                                     TArray3D* coefficients, int group, float dx, float dy, float dz,
                                                     float dB, float dOcc, const FFTWFloatPlanPair* plans) {
  if (count < 1 || !work || !work[0] || !coefficients) return false;
  const int nx = work[0]->width, ny = work[0]->height;
  if (!CheckPotentialGrid(*this, nx, ny, 0, true)) return false;
  const bool full = mRefinement && mRefinement->mUseSymmetryElements;
  bool matches = coefficients->nx == nx && coefficients->ny == ny && coefficients->nz >= 2;
  for (int s = 0; matches && s < count; ++s) {
    const TArray* old = oldSlabs ? oldSlabs[s] : nullptr;
    matches = work[s] && work[s]->width == nx && work[s]->height == ny &&
              (full || (old && old->width == nx && old->height == ny && old->isComplex));
  }
  if (!matches) {
    PutMessage("Error: The old potential does not match the calculation");
    return false;
  }
  std::vector<TAtom> change;
  if (!full && !groupChange(group, dx, dy, dz, dB, dOcc, change)) return false;
  if (!ScatteringFactorsCurrent() && mSlabUpdate) mSlabUpdate->Forget();
  EnsureScatteringRecords(*this);
  if (!full) {
    if (!mSlabUpdate) mSlabUpdate = std::make_unique<GroupSlabUpdate>();
    const PotentialVoltage voltage = VoltageOf(mSimulation);
    return mSlabUpdate->Apply(*this, change.data(), int(change.size()), nx, ny, coefficients->nz, count,
                              AbsorptionTermsOf(mAbsorption, voltage.kiloVolts, voltage.wavelength), oldSlabs, work);
  }
  // With symmetry elements every atom may have moved: the slab means of all.
  coefficients->MakeComplex();
  ClearComplex(coefficients->data, coefficients->count);
  coefficients->storageMode = ReciprocalSpaceStorage;
  const PotentialKernelRequest r =
      SpecimenKernelRequest(*this, PotentialForm::Volume, nx, ny, coefficients->nz, VoltageOf(mSimulation));
  if (!RunPotentialKernel(r, coefficients->data)) return false;
  std::unique_ptr<FFTWFloatPlanPair> own;
  if (!plans) {
    own = std::make_unique<FFTWFloatPlanPair>(nx, ny);
    plans = own.get();
  }
  SlabMeansOfCoefficients(*this, *coefficients, count, work, *plans);
  return true;
}

bool TRefinementSpecimen::CalculateNew3DPotential(TArray3D* oldPotential, TArray3D* work, int group, float dx,
                                                  float dy, float dz, float dB, float dOcc,
                                                  const FloatVolumePlan* plan) {
  work->MakeComplex();
  ClearComplex(work->data, work->count);
  work->storageMode = ReciprocalSpaceStorage;
  const int nx = work->nx, ny = work->ny, nz = work->nz;
  if (nx < 2 || ny < 2 || nz < 2 || mAStar == 0.0 || mBStar == 0.0 || mCStar == 0.0) return false;
  const bool full = mRefinement && mRefinement->mUseSymmetryElements;
  if (!full && (!oldPotential || oldPotential->nx != nx || oldPotential->ny != ny || oldPotential->nz != nz ||
                !oldPotential->isComplex))
    return false;
  std::vector<TAtom> change;
  if (!full && !groupChange(group, dx, dy, dz, dB, dOcc, change)) return false;
  EnsureScatteringRecords(*this);
  PotentialKernelRequest r = SpecimenKernelRequest(*this, PotentialForm::Volume, nx, ny, nz, VoltageOf(mSimulation));
  if (!full) {
    r.atoms = change.data();
    r.begin = 0;
    r.end = int(change.size());
    r.dropImaginary = false;
  }
  if (!RunPotentialKernel(r, work->data)) return false;
  std::unique_ptr<FloatVolumePlan> own;
  if (!plan) {
    own = std::make_unique<FloatVolumePlan>(nx, ny, nz);
    plan = own.get();
  }
  if (!plan->backward) return false;
  auto* c = reinterpret_cast<fftwf_complex*>(work->data);
  fftwf_execute_dft(plan->backward, c, c);
  work->storageMode = RealSpaceStorage;
  if (!full) AddOld(work->data, oldPotential->data, work->FloatCount());
  return true;
}
