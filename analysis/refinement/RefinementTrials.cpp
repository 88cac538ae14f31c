// One trial of a structure refinement: draw the changes of a group, apply
// them, re-simulate the changed structure, measure it against the
// experiment, judge it by the Metropolis rule and the chemical constraints,
// and undo it when it is rejected. After every trial the specimen, the
// basis and the potential are those of the last accepted structure or of
// the trial being judged, never a mixture: the undo puts back the values
// the trial kept, and an accepted trial becomes the state a rewind returns
// to.

#include <QString>

#include <algorithm>
#include <cmath>
#include <memory>

#include "analysis/ImageMatching.h"
#include "analysis/refinement/TRefinementSimulation.h"
#include "analysis/refinement/TrialImage.h"
#include "core/numeric/Abort.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/Random.h"
#include "core/numeric/TArray.h"
#include "image/ElectronDose.h"
#include "image/TImage.h"
#include "simulation/multislice/CellImageRows.h"
#include "simulation/relaxation/TRefinementSpecimen.h"
#include "simulation/relaxation/TStructureRefinement.h"

namespace {

RefinementOwned<TImage> OwnedImage(TImage* image) {
  return RefinementOwned<TImage>(image, [](TImage* i) { delete i; });
}

// The group, or null for an index outside the list.
const RefinementGroup* GroupOf(const TStructureRefinement& r, int group) {
  if (group < 0 || group >= r.mRefinementList.numGroups || size_t(group) >= r.mRefinementList.groups.size())
    return nullptr;
  return &r.mRefinementList.groups[size_t(group)];
}

int MembersOf(const RefinementGroup& g) {
  return std::max(0, std::min<int>({g.numInGroup, int(g.atomIndex.size()), int(g.refinementFlag.size())}));
}

// A coordinate wrapped once: below 0 it gains 1, then above 1 it loses 1.
double Wrap(double v) {
  if (v < 0.0) v += 1.0;
  if (v > 1.0) v -= 1.0;
  return v;
}

// The changes under the atom's flags; B and occupancy kept at 0 or above.
void Apply(TAtom& atom, uint8_t flag, const float change[5], bool wrap) {
  if (flag & kRefineX) atom.x += double(change[0]);
  if (flag & kRefineY) atom.y += double(change[1]);
  if (flag & kRefineZ) atom.z += double(change[2]);
  if (flag & kRefineDebyeWaller) atom.debyeWaller += double(change[3]);
  if (flag & kRefineOccupancy) atom.occupancy += double(change[4]);
  if (wrap) {
    atom.x = Wrap(atom.x);
    atom.y = Wrap(atom.y);
    atom.z = Wrap(atom.z);
  }
  atom.debyeWaller = std::max(atom.debyeWaller, 0.0);
  atom.occupancy = std::max(atom.occupancy, 0.0);
}

// The basis the moves change under symmetry: mBasis when set, else the
// refined basis the specimen is regenerated from.
TAtom* BasisAtoms(TStructureRefinement& r, int& count) {
  if (r.mBasis) {
    count = r.mNumBasisAtoms;
    return r.mBasis;
  }
  count = int(r.mRefinedBasisAtoms.size());
  return r.mRefinedBasisAtoms.data();
}

void RegenerateFromBasis(TStructureRefinement& r) {
  int count = 0;
  TAtom* basis = BasisAtoms(r, count);
  if (basis && basis != r.mRefinedBasisAtoms.data()) r.mRefinedBasisAtoms.assign(basis, basis + std::max(count, 0));
  if (r.mSpecimen) r.mSpecimen->ApplySymopsToRefinementBasis();
}

TRefinementSimulation* SimulationOf(TStructureRefinement& r) { return r.mRefinementSimulation.get(); }

}  // namespace

bool MetropolisAccepts(float dE, float temperature) {
  if (dE <= 0.0f) return true;
  return std::exp(-dE / temperature) > RandomProbability();
}

// ---- energies ----

float TStructureRefinement::MatchingEnergy(TImage* experimental, TImage* image, TImage* deviation,
                                           int parameterCount) {
  switch (mRelaxationParams.fittingMethod) {
    case kFitRelativeEntropy:
      return float(ComputeRelativeEntropy(experimental, image, &mComparisonRect) * double(experimental->Width()) *
                   double(experimental->Height()));
    case kFitChiSquare:
      return ComputeImageChiSquare(experimental, image, deviation, &mComparisonRect, parameterCount,
                                   ComplexFittingMethod(mRelaxationParams.complexFittingMethod));
    case kFitCrossCorrelation:
      return 1.0f - RealSpaceXCoeffCompareFromArea(experimental, image, &mComparisonRect, RealImaginary);
    default:
      return 0.0f;
  }
}

float TStructureRefinement::CalculateInitialMatchingEnergy(TImage* experimental, TImage* deviation, TImage* working) {
  const double e = MatchingEnergy(experimental, working, deviation, 3 * mRefinementList.numGroups);
  mMatchingEnergy = mAcceptedMatchingEnergy = mReferenceMatchingEnergy = e;
  mRelaxationParams.currentEnergy = mRelaxationParams.acceptedEnergy = float(e);
  if (mIncludeBondDistances) {
    mBondDistanceEnergy = mPreviousBondEnergy = BondingPotential();
    mDeltaBondEnergy = 0.0;
  }
  if (mIncludeBondValenceSum && mSpecimen) {
    const double v = mSpecimen->BondValenceEnergy();
    mBondValenceEnergy = mPreviousValenceEnergy = v;
    mDeltaValenceEnergy = 0.0;
  }
  // The start is the first accepted structure a rewind may return to.
  if (mUseSymmetryElements) SaveBasis();
  mTrialOldGroup = -1;
  return mRelaxationParams.currentEnergy;
}

// ---- drawing a trial ----

float TStructureRefinement::DisplacementBound() const {
  const RelaxationParamRecord& p = mRelaxationParams;
  const float above = p.currentTemperature - p.endTemperature;
  const float range = p.startTemperature - p.endTemperature;
  const double ratio = range != 0.0f ? double(above) / double(range) : 1.0;
  return p.maxAmplitude * float(0.2 + 0.8 * ratio);
}

void TStructureRefinement::ModifyStructure(int group, float* dx, float* dy, float* dz, float* dB, float* dOcc) {
  *dx = *dy = *dz = *dB = *dOcc = 0.0f;
  const RefinementGroup* g = GroupOf(*this, group);
  if (!g || MembersOf(*g) == 0 || !mSpecimen) return;
  const uint8_t flags = g->refinementFlag[0];
  const double d = DisplacementBound();
  float* out[5] = {dx, dy, dz, dB, dOcc};
  const double cell[3] = {mSpecimen->mA, mSpecimen->mB, mSpecimen->mC};
  const uint8_t bits[5] = {kRefineX, kRefineY, kRefineZ, kRefineDebyeWaller, kRefineOccupancy};
  auto axisChange = [&](int axis) { return float((d - CreateRandomValue(2.0 * d)) / cell[axis]); };
  auto valueChange = [] { return float(0.2 - CreateRandomValue(0.4)); };

  if (mModifyOneByOne) {
    int flagged[5], count = 0;
    for (int k = 0; k < 5; ++k)
      if (flags & bits[k]) flagged[count++] = k;
    if (count == 0) return;
    int pick = int(CreateRandomValue(double(count)));
    if (pick == count) --pick;
    const int k = flagged[pick];
    *out[k] = k < 3 ? axisChange(k) : valueChange();
    return;
  }
  int axes[3], count = 0;
  for (int k = 0; k < 3; ++k)
    if (flags & bits[k]) axes[count++] = k;
  if (count == 1) {
    *out[axes[0]] = axisChange(axes[0]);
  } else if (count >= 2) {
    // A Cartesian move of length below d, as fractions of the cell.
    double v[3] = {0.0, 0.0, 0.0};
    if (count == 3) {
      float u = 0, w = 0, t = 0;
      CreateRandom3D(float(d), &u, &w, &t);
      v[0] = u, v[1] = w, v[2] = t;
    } else {
      float u = 0, w = 0;
      CreateRandom2D(float(d), &u, &w);
      v[axes[0]] = u, v[axes[1]] = w;
    }
    const FPoint3D f =
        mSpecimen->TCrystal::ConvertFromXYZCoordinatesToRelativeABCCoordinates(FPoint3D(v[0], v[1], v[2]));
    const double fraction[3] = {f.x, f.y, f.z};
    for (int k = 0; k < count; ++k) *out[axes[k]] = float(fraction[axes[k]]);
  }
  if (flags & kRefineDebyeWaller) *dB = valueChange();
  if (flags & kRefineOccupancy) *dOcc = valueChange();
}

// ---- applying and undoing ----

void TStructureRefinement::ReplaceStructureWithNew(int group, float dx, float dy, float dz, float dB, float dOcc) {
  const RefinementGroup* g = GroupOf(*this, group);
  if (!g || !mSpecimen) return;
  Report(QString::asprintf("Number of atoms in the group is: %d\n", g->numInGroup).toLatin1().constData());
  const float change[5] = {dx, dy, dz, dB, dOcc};
  std::copy(change, change + 5, mTrialValues);
  mTrialGroup = group;
  const int members = MembersOf(*g);
  mTrialOldAtoms.assign(size_t(members), TAtom());
  mTrialOldGroup = group;
  if (mUseSymmetryElements) {
    int count = 0;
    TAtom* basis = BasisAtoms(*this, count);
    for (int m = 0; m < members; ++m) {
      const int a = g->atomIndex[size_t(m)];
      if (!basis || a < 0 || a >= count) continue;
      mTrialOldAtoms[size_t(m)] = basis[a];
      Apply(basis[a], g->refinementFlag[size_t(m)], change, false);
    }
    RegenerateFromBasis(*this);
    return;
  }
  for (int m = 0; m < members; ++m) {
    const int a = g->atomIndex[size_t(m)];
    if (a < 0 || a >= mSpecimen->mNumAtoms) continue;
    mTrialOldAtoms[size_t(m)] = mSpecimen->mAtoms[a];
    Apply(mSpecimen->mAtoms[a], g->refinementFlag[size_t(m)], change, true);
  }
}

void TStructureRefinement::RewindStructure(int group, float dx, float dy, float dz, float dB, float dOcc) {
  const RefinementGroup* g = GroupOf(*this, group);
  if (!g || !mSpecimen) return;
  const int members = MembersOf(*g);
  const bool kept = mTrialOldGroup == group && mTrialOldAtoms.size() == size_t(members);
  const float undo[5] = {-dx, -dy, -dz, -dB, -dOcc};
  if (mUseSymmetryElements) {
    // The basis of the last accepted structure, saved when it was accepted;
    // without a saved copy the values the trial kept.
    int count = 0;
    TAtom* basis = BasisAtoms(*this, count);
    if (!mSavedBasis.empty() && mSavedBasis.size() == size_t(count)) {
      RestoreBasis();
      if (!mBasis && basis) std::copy(mSavedBasis.begin(), mSavedBasis.end(), basis);
    } else if (basis) {
      for (int m = 0; m < members; ++m) {
        const int a = g->atomIndex[size_t(m)];
        if (a < 0 || a >= count) continue;
        if (kept)
          basis[a] = mTrialOldAtoms[size_t(m)];
        else
          Apply(basis[a], g->refinementFlag[size_t(m)], undo, false);
      }
    }
    RegenerateFromBasis(*this);
  } else {
    for (int m = 0; m < members; ++m) {
      const int a = g->atomIndex[size_t(m)];
      if (a < 0 || a >= mSpecimen->mNumAtoms) continue;
      if (kept)
        mSpecimen->mAtoms[a] = mTrialOldAtoms[size_t(m)];
      else
        Apply(mSpecimen->mAtoms[a], g->refinementFlag[size_t(m)], undo, true);
    }
  }
  mTrialOldGroup = -1;
  if (TRefinementSimulation* s = SimulationOf(*this)) s->RestorePotential();
}

// ---- re-simulation and judging ----

namespace {

// The calculated image or wave of the current structure by the comparison
// type; false when it could not be made or a stop came during it.
bool Resimulate(TStructureRefinement& r, TImage* calculated, bool stopTest) {
  TRefinementSimulation* s = SimulationOf(r);
  if (!s || !calculated) return false;
  bool made = true;
  switch (r.mRelaxationParams.imageComparisonType) {
    case kCompareImage:
      made = s->CalculateNewExitWaveFunction();
      if (made && !(stopTest && (r.mStopRequested || gAbort))) made = s->CalculateNewImage(calculated);
      break;
    case kCompareExitWaveAmplitude: made = s->CalculateNewExitWaveFunction(calculated, ExitWaveMode::Amplitude); break;
    case kCompareExitWavePhase: made = s->CalculateNewExitWaveFunction(calculated, ExitWaveMode::Phase); break;
    case kCompareComplexExitWave:
      made = s->CalculateNewExitWaveFunction(calculated, ExitWaveMode::ComplexExitWave);
      break;
    default: return true;
  }
  if (gAbort) r.mStopRequested = true;
  return made && !(stopTest && r.mStopRequested);
}

}  // namespace

TImage* ImageOnExperimentGrid(const TStructureRefinement& r, const TImage* calculated, const TImage* experimental) {
  return ImageOnExperimentGrid(r.mImageSampling, calculated, experimental);
}

namespace {

// The calculated image (the cell in the shown row order) brought to the
// square pixels of the shown and saved simulated images: straightened and
// resampled in the engine's row order, as they are, then shown again.
void SquareLikeShownImages(TImage& image) {
  FlipCellRows(image);
  image.AdjustAngle();
  image.AdjustSampling();
  FlipCellRows(image);
}

}  // namespace

TImage* ImageOnExperimentGrid(float sampling, const TImage* calculated, const TImage* experimental) {
  auto* trial = new TImage(*calculated);
  const int w = experimental->Width(), h = experimental->Height();
  if (trial->Width() != w || trial->Height() != h) {
    // An experiment of the size of a shown simulated image gets the same
    // pixels, so a saved simulated image is met exactly; any other is
    // resampled to the experiment's sampling from the cell's grid.
    TImage squared(*calculated);
    SquareLikeShownImages(squared);
    if (squared.Width() == w && squared.Height() == h)
      *trial = squared;
    else if (sampling > 0.0f)
      trial->AdjustSampling(sampling);
  }
  if (trial->Width() != w || trial->Height() != h) trial->ReSize(w, h);
  trial->mPhysicalWidth = experimental->mPhysicalWidth;
  trial->mPhysicalHeight = experimental->mPhysicalHeight;
  trial->mCalibrationX = experimental->mCalibrationX;
  trial->mCalibrationY = experimental->mCalibrationY;
  trial->mCalibrationUnit = experimental->mCalibrationUnit;
  trial->mGamma = experimental->mGamma;
  return trial;
}

namespace {

void ReportBadBasisIndices(TStructureRefinement& r, int count) {
  for (const RefinementGroup& g : r.mRefinementList.groups)
    for (int32_t index : g.atomIndex)
      if (index < 0 || index >= count)
        PutMessage(QString::asprintf("Problem in 'AcceptNewStructure' Index = %d", index));
}

}  // namespace

bool TStructureRefinement::AcceptNewStructure(TImage* experimental, TImage* deviation, TImage* calculated,
                                              TImage* working, TRect* local) {
  // A trial whose image was not made, or was stopped half-way, is never
  // scored: it is rejected as it stands.
  if (!experimental || !working || !Resimulate(*this, calculated, true)) return false;
  std::unique_ptr<TImage> trial(ImageOnExperimentGrid(*this, calculated, experimental));
  std::unique_ptr<TImage> newSparse;
  if (mSparseImage) {
    TImage* sparse = (mUseLocalImageMatch && !mRecalculateSparseImage && local)
                         ? createLocalSparseImage(trial.get(), electronCount, local)
                         : CreateSparseImage(trial.get(), inear(electronCount), 100.0);
    newSparse = std::make_unique<TImage>(*sparse);
    if (mSmoothImage) sparse->AnnularLowPassFilter(float(mFrequencyCutoff), 0);
    trial.reset(sparse);
  }
  mMatchingEnergy = MatchingEnergy(experimental, trial.get(), deviation, 2 * mRefinementList.numGroups);
  mRelaxationParams.currentEnergy = float(mMatchingEnergy);
  if (mIncludeBondDistances) {
    mPreviousBondEnergy = mBondDistanceEnergy;
    mDeltaBondEnergy = changeInBondingPotential();
    mBondDistanceEnergy = mPreviousBondEnergy + mDeltaBondEnergy;
  }
  if (mIncludeBondValenceSum && mSpecimen) {
    mPreviousValenceEnergy = mBondValenceEnergy;
    const double v = mSpecimen->BondValenceEnergy();
    mBondValenceEnergy = v;
    mDeltaValenceEnergy = v - mPreviousValenceEnergy;
  }
  bool accepted = MetropolisAccepts(mRelaxationParams.currentEnergy - mRelaxationParams.acceptedEnergy,
                                    mRelaxationParams.currentTemperature);
  if (mUseLocalImageMatch && local) {
    mNewLocalMatchEnergy = localImageMatch(experimental, trial.get(), local);
    accepted = mNewLocalMatchEnergy < mLocalMatchEnergy;
  }
  if (accepted && mIncludeBondDistances) accepted = acceptChangeInBondingPotential();
  if (accepted && mIncludeBondValenceSum) accepted = acceptChangeInBondValenceSum();

  if (accepted) {
    *working = *trial;
    if (newSparse) mCurrentSparseImage = OwnedImage(newSparse.release());
    mRelaxationParams.acceptedEnergy = mRelaxationParams.currentEnergy;
    mAcceptedMatchingEnergy = mMatchingEnergy;
    mPreviousBondEnergy = mBondDistanceEnergy;
    mPreviousValenceEnergy = mBondValenceEnergy;
    // The trial is now what a later rewind returns to.
    if (TRefinementSimulation* s = SimulationOf(*this)) s->SavePotential();
    if (mUseSymmetryElements) SaveBasis();
    mTrialOldGroup = -1;
  } else {
    if (mIncludeBondDistances) mBondDistanceEnergy = mPreviousBondEnergy;
    if (mIncludeBondValenceSum) mBondValenceEnergy = mPreviousValenceEnergy;
  }
  if (mUseSymmetryElements) {
    int count = 0;
    BasisAtoms(*this, count);
    const RefinementGroup* g = GroupOf(*this, mTrialGroup);
    if (g && MembersOf(*g) > 0 && (g->atomIndex[0] < 0 || g->atomIndex[0] >= count))
      ReportBadBasisIndices(*this, count);
  }
  return accepted;
}

void TStructureRefinement::computeImageWithUpdatedStructure(TImage* experimental, TImage* deviation,
                                                            TImage* calculated, TImage* working) {
  TRefinementSimulation* s = SimulationOf(*this);
  if (!s || !experimental || !working) return;
  s->CalculateNewPotential();
  Resimulate(*this, calculated, false);
  std::unique_ptr<TImage> trial(ImageOnExperimentGrid(*this, calculated, experimental));
  if (mSparseImage) {
    const bool amplitude = mRelaxationParams.imageComparisonType == kCompareExitWaveAmplitude;
    if (amplitude) {
      trial->GetArray()->sq();
      trial->SetData(nullptr, FloatData, false);
    }
    TImage* sparse = CreateSparseImage(trial.get(), int(electronCount), 100.0);
    if (amplitude) {
      sparse->GetArray()->sqrt();
      sparse->SetData(nullptr, FloatData, false);
    }
    if (mSmoothImage) sparse->AnnularLowPassFilter(float(mFrequencyCutoff), 0);
    trial.reset(sparse);
  }
  mMatchingEnergy = MatchingEnergy(experimental, trial.get(), deviation, 2 * mRefinementList.numGroups);
  mRelaxationParams.currentEnergy = float(mMatchingEnergy);
  *working = *trial;
  mRelaxationParams.acceptedEnergy = mRelaxationParams.currentEnergy;
  mReferenceMatchingEnergy = mAcceptedMatchingEnergy = mMatchingEnergy;
  // The minimised structure is the accepted one from here.
  s->SavePotential();
  if (mUseSymmetryElements) SaveBasis();
  mTrialOldGroup = -1;
}

// ---- local matching ----

double TStructureRefinement::localImageMatch(TImage* experimental, TImage* trial, TRect* rect) {
  if (!experimental || !trial || !rect) return 0.0;
  const double W = experimental->Width(), H = experimental->Height();
  FRect area;
  area.top = rect->top / H, area.left = rect->left / W, area.bottom = rect->bottom / H, area.right = rect->right / W;
  switch (mRelaxationParams.fittingMethod) {
    case kFitChiSquare:
      return ComputeImageChiSquare(experimental, trial, nullptr, &area, 2 * mRefinementList.numGroups,
                                   ComplexFittingMethod(mRelaxationParams.complexFittingMethod));
    case kFitCrossCorrelation: return 1.0 - RealSpaceXCoeffCompareFromArea(experimental, trial, &area, RealImaginary);
    default: return 0.0;
  }
}

TImage* TStructureRefinement::createLocalSparseImage(TImage* image, double count, TRect* rect) {
  if (!image) return nullptr;
  if (!rect || !mCurrentSparseImage) return CreateSparseImage(image, inear(count), 100.0);
  std::unique_ptr<TImage> sub(new TImage(image, rect));
  const double whole = double(image->Width()) * image->Height();
  const double part = double(sub->Width()) * sub->Height();
  const int n = whole > 0.0 ? inear(count * part / whole) : 0;
  std::unique_ptr<TImage> patch(CreateSparseImage(sub.get(), n, 100.0));
  auto* result = new TImage(*mCurrentSparseImage);
  if (patch) result->Merge(patch.get(), rect->left, rect->top);
  return result;
}

TRect TStructureRefinement::GroupRectangle(int group, const TImage* experimental) {
  TRect r;
  r.left = 32768, r.top = 32768, r.right = 0, r.bottom = 0;
  const RefinementGroup* g = GroupOf(*this, group);
  if (!g || !mSpecimen || !experimental) return r;
  const int W = experimental->Width(), H = experimental->Height();
  const double Wa = experimental->mPhysicalWidth, Ha = experimental->mPhysicalHeight;
  if (!(Wa > 0.0) || !(Ha > 0.0)) return r;
  const double s = mLocalAreaSide;
  int count = 0;
  TAtom* basis = mUseSymmetryElements ? BasisAtoms(*this, count) : nullptr;
  for (int m = 0; m < MembersOf(*g); ++m) {
    const int a = g->atomIndex[size_t(m)];
    const TAtom* atom = mUseSymmetryElements ? (basis && a >= 0 && a < count ? &basis[a] : nullptr)
                                             : (a >= 0 && a < mSpecimen->mNumAtoms ? &mSpecimen->mAtoms[a] : nullptr);
    if (!atom) continue;
    const FPoint3D p =
        mSpecimen->TCrystal::ConvertFromRelativeABCCoordinatesToXYZCoordinates(FPoint3D(atom->x, atom->y, atom->z));
    const int x0 = std::max(0, inear(W * (p.x - s / 2) / Wa)), x1 = std::min(W, inear(W * (p.x + s / 2) / Wa));
    const int y0 = std::max(0, H - inear(H * (p.y + s / 2) / Ha)), y1 = std::min(H, H - inear(H * (p.y - s / 2) / Ha));
    r.left = std::min(r.left, x0), r.top = std::min(r.top, y0);
    r.right = std::max(r.right, x1), r.bottom = std::max(r.bottom, y1);
  }
  return r;
}
