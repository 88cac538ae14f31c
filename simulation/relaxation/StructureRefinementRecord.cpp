// The structure refinement record: defaults, the copy of its settings, the
// setters of the script object, the refinement basis and the settings
// exchange with the global record.

#include <algorithm>

#include "core/numeric/Messages.h"
#include "simulation/relaxation/TRefinementSpecimen.h"
#include "simulation/relaxation/TStructureRefinement.h"

RelaxationParamRecord gRelaxationParamRecord;
TStructureRefinement* gStructureRefinement = nullptr;

TStructureRefinement::TStructureRefinement() : mRelaxationParams(gRelaxationParamRecord) {}

TStructureRefinement::TStructureRefinement(const TStructureRefinement& other)
    : std::enable_shared_from_this<TStructureRefinement>() {
  copySettingsFrom(other);
}

TStructureRefinement::~TStructureRefinement() { DeleteRefinementList(&mRefinementList); }

void TStructureRefinement::copySettingsFrom(const TStructureRefinement& o) {
  mStructureFileName = o.mStructureFileName;
  copySharedSettings(o);
  mRefineAllAtoms = o.mRefineAllAtoms;
  useRefineTagGroups = o.useRefineTagGroups;
  keepAtLeastOneBond = o.keepAtLeastOneBond;
  numBondsToMaintain = o.numBondsToMaintain;
  maxBondDistance = o.maxBondDistance;
  mBondValenceWeight = o.mBondValenceWeight;
}

// What both the copy and the settings take-over carry.
void TStructureRefinement::copySharedSettings(const TStructureRefinement& o) {
  mUseTershoffPotential = o.mUseTershoffPotential;
  mSparseImage = o.mSparseImage;
  mSmoothImage = o.mSmoothImage;
  mUseLocalImageMatch = o.mUseLocalImageMatch;
  mUseStartingSparseImage = o.mUseStartingSparseImage;
  mRecalculateSparseImage = o.mRecalculateSparseImage;
  mLocalAreaSide = o.mLocalAreaSide;
  electronCount = o.electronCount;
  mFrequencyCutoff = o.mFrequencyCutoff;
  const int bonds = std::clamp<int>(o.mChemicalBondData.numberOfBonds, 0,
                                    std::min<int>(kMaxChemicalBonds, int(o.mChemicalBondData.bonds.size())));
  mChemicalBondData.numberOfBonds = bonds;
  mChemicalBondData.bonds.assign(o.mChemicalBondData.bonds.begin(), o.mChemicalBondData.bonds.begin() + bonds);
  mActiveBondStrengths = o.mActiveBondStrengths;
  mCalculateBondStrengths = o.mCalculateBondStrengths;
  mNumActiveElements = o.mNumActiveElements;
  const size_t active = size_t(std::max(mNumActiveElements, 0));
  if (mActiveElementNumber.size() < active) mActiveElementNumber.resize(active);
  std::copy_n(o.mActiveElementNumber.begin(), std::min(active, o.mActiveElementNumber.size()),
              mActiveElementNumber.begin());
  mRelaxationParams = o.mRelaxationParams;
  DeleteRefinementList(&mRefinementList);
  mRefinementList = o.mRefinementList;
  mBondStrengthList = o.mBondStrengthList;
  mIncludeImageComparison = o.mIncludeImageComparison;
  mIncludeBondDistances = o.mIncludeBondDistances;
  mIncludeBondValenceSum = o.mIncludeBondValenceSum;
  mUseSymmetryElements = o.mUseSymmetryElements;
  mModifyOneByOne = o.mModifyOneByOne;
  mRunEnergyMinimization = o.mRunEnergyMinimization;
  mImageComparisonWeight = o.mImageComparisonWeight;
  mMaxAllowedChangeInBondValenceSum = o.mMaxAllowedChangeInBondValenceSum;
  mMaxAllowedChangeInTershoffPotential = o.mMaxAllowedChangeInTershoffPotential;
  mMaxAllowedChangeInLenardJonesPotential = o.mMaxAllowedChangeInLenardJonesPotential;
  mMaxAllowedChangeInPairPotential = o.mMaxAllowedChangeInPairPotential;
  mCutoffImageMatchingEnergy = o.mCutoffImageMatchingEnergy;
  mRunMolecularEnergyMinimization = o.mRunMolecularEnergyMinimization;
  mNumAlowedSuccessiveIncreaseInRunningAverage = o.mNumAlowedSuccessiveIncreaseInRunningAverage;
  mNumMaximumCycles = o.mNumMaximumCycles;
  mStartingForceConstant = o.mStartingForceConstant;
  mDeltaForceConstant = o.mDeltaForceConstant;
  mDeltaForceCycleIncrease = o.mDeltaForceCycleIncrease;
  mBondingPotentialType = o.mBondingPotentialType;
  mTimeBetweenFrames = o.mTimeBetweenFrames;
  mComparisonRect = o.mComparisonRect;
}

void TStructureRefinement::SetActiveElementsFromSpecimen() {
  if (!mSpecimen) return;
  const TSpecimen& s = *mSpecimen;
  if (mActiveElementNumber.size() < size_t(std::max(s.mNumAtoms, 1)))
    mActiveElementNumber.resize(size_t(std::max(s.mNumAtoms, 1)));
  int n = 0;
  for (int i = 0; i < s.mNumAtoms; ++i)
    if (i == 0 || s.mAtoms[i].atomicNumber != s.mAtoms[i - 1].atomicNumber)
      mActiveElementNumber[size_t(n++)] = s.mAtoms[i].atomicNumber;
  mNumActiveElements = n;
}

// ---- setters ----

namespace {

bool Has(const QString& s, QChar c) { return s.contains(c, Qt::CaseInsensitive); }

// The string as a whole word of the list (any case, blanks around ignored).
bool IsWord(const QString& s, std::initializer_list<const char*> words) {
  const QString t = s.trimmed();
  for (const char* w : words)
    if (t.compare(QLatin1String(w), Qt::CaseInsensitive) == 0) return true;
  return false;
}

}  // namespace

void TStructureRefinement::setComparisonMethod(const QString& method) {
  int32_t& f = mRelaxationParams.fittingMethod;
  if (IsWord(method, {"xcf", "cross correlation", "cross-correlation", "crosscorrelation"}))
    f = kFitCrossCorrelation;
  else if (IsWord(method, {"chi-square", "chi square", "chisquare", "chi2"}))
    f = kFitChiSquare;
  else if (IsWord(method, {"relative entropy", "relative-entropy", "entropy"}))
    f = kFitRelativeEntropy;
  else if (Has(method, 'c'))
    f = kFitChiSquare;
  else if (Has(method, 'x'))
    f = kFitCrossCorrelation;
}

void TStructureRefinement::setComplexFittingMethod(const QString& method) {
  int32_t& f = mRelaxationParams.complexFittingMethod;
  if (Has(method, 'r'))
    f = kFitRealImaginary;
  else if (Has(method, 'a'))
    f = kFitAmplitudePhase;
}

void TStructureRefinement::setComparisonObject(const QString& object) {
  int32_t& t = mRelaxationParams.imageComparisonType;
  if (IsWord(object, {"image"}))
    t = kCompareImage;
  else if (IsWord(object, {"amplitude"}))
    t = kCompareExitWaveAmplitude;
  else if (IsWord(object, {"phase"}))
    t = kCompareExitWavePhase;
  else if (IsWord(object, {"complex", "complex wave", "complex exit wave"}))
    t = kCompareComplexExitWave;
  else if (Has(object, 'a'))
    t = kCompareExitWaveAmplitude;
  else if (Has(object, 'p'))
    t = kCompareExitWavePhase;
  else if (Has(object, 'c'))
    t = kCompareComplexExitWave;
  else if (Has(object, 'i'))
    t = kCompareImage;
}

void TStructureRefinement::setRefinementParameters(const QString& flags) {
  uint8_t bits = 0;
  for (int k = 0; k < 5 && k < flags.size(); ++k)
    if (flags[k] == QLatin1Char('1')) bits |= uint8_t(1u << k);
  mRefinementFlags = bits;
}

void TStructureRefinement::setImageArea(float top, float left, float bottom, float right) {
  mComparisonRect.top = top, mComparisonRect.left = left;
  mComparisonRect.bottom = bottom, mComparisonRect.right = right;
}

bool TStructureRefinement::isActiveElement(int z) const {
  const int n = std::min<int>(mNumActiveElements, int(mActiveElementNumber.size()));
  return std::find(mActiveElementNumber.begin(), mActiveElementNumber.begin() + std::max(n, 0), z) !=
         mActiveElementNumber.begin() + std::max(n, 0);
}

// ---- the refinement basis ----

void TStructureRefinement::SaveBasis() {
  if (mNumBasisAtoms < 1 || !mBasis) return;
  // A copy of another size is stale and is kept as it is.
  if (mSavedBasis.empty())
    mSavedBasis.resize(size_t(mNumBasisAtoms));
  else if (mSavedBasis.size() != size_t(mNumBasisAtoms))
    return;
  std::copy(mBasis, mBasis + mNumBasisAtoms, mSavedBasis.begin());
}

void TStructureRefinement::RestoreBasis() {
  if (!mBasis) return;
  const size_t n = std::min(mSavedBasis.size(), size_t(std::max(mNumBasisAtoms, 0)));
  std::copy(mSavedBasis.begin(), mSavedBasis.begin() + std::ptrdiff_t(n), mBasis);
}

void TStructureRefinement::DeleteSavedBasis() {
  mSavedBasis.clear();
  mSavedBasis.shrink_to_fit();
}

// ---- settings exchange with the global record ----

bool TStructureRefinement::loadRefinementParameters() {
  const TStructureRefinement* g = gStructureRefinement;
  if (!g || g == this || g->mStructureFileName != mStructureFileName) return false;
  // A list that names atoms this structure lacks belongs to another one.
  if (mSpecimen) {
    for (const RefinementGroup& group : g->mRefinementList.groups)
      for (int32_t index : group.atomIndex)
        if (index < 0 || index >= mSpecimen->mNumAtoms) return false;
  }
  copySharedSettings(*g);
  mRefineAllAtoms = g->mRefineAllAtoms;
  mShowFinalStructure = g->mShowFinalStructure;
  return true;
}

void TStructureRefinement::saveRefinementParameters() {
  auto* copy = new TStructureRefinement(*this);
  delete gStructureRefinement;
  gStructureRefinement = copy;
}

// ---- the crystal view ----

namespace {

RefinementCrystalViewHooks& CrystalViewHooks() {
  static RefinementCrystalViewHooks hooks;
  return hooks;
}

constexpr const char* kNoCrystalView = "The refinement has no crystal view: open a structure first";

}  // namespace

RefinementCrystalViewHooks SetRefinementCrystalViewHooks(const RefinementCrystalViewHooks& hooks) {
  const RefinementCrystalViewHooks previous = CrystalViewHooks();
  CrystalViewHooks() = hooks;
  return previous;
}

const RefinementCrystalViewHooks& InstalledRefinementCrystalViewHooks() { return CrystalViewHooks(); }

void TStructureRefinement::MakeCrystalView(TSpecimen* specimen) {
  const RefinementCrystalViewHooks& hooks = CrystalViewHooks();
  mCrystalView = NoRefinementObject<CCrystal>();
  if (!specimen || !hooks.make || !hooks.destroy) return;
  if (CCrystal* view = hooks.make(specimen, this)) mCrystalView = RefinementOwned<CCrystal>(view, hooks.destroy);
}

void TStructureRefinement::setRefinementArea(float xmin, float ymin, float xmax, float ymax) {
  const RefinementCrystalViewHooks& hooks = CrystalViewHooks();
  if (!mCrystalView || !hooks.markArea) {
    PutMessage(kNoCrystalView);
    return;
  }
  mRefineAllAtoms = false;
  hooks.markArea(mCrystalView.get(), xmin, ymin, xmax, ymax);
}

void TStructureRefinement::addRefinementArea(float xmin, float ymin, float xmax, float ymax) {
  setRefinementArea(xmin, ymin, xmax, ymax);
}

int TStructureRefinement::setRefinementList() {
  const RefinementCrystalViewHooks& hooks = CrystalViewHooks();
  DeleteRefinementList(&mRefinementList);
  if (!mCrystalView || !hooks.makeList) {
    PutMessage(kNoCrystalView);
    return 0;
  }
  return hooks.makeList(mCrystalView.get(), &mRefinementList, mRefinementFlags);
}
