#include "crystal/TCrystal.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/progress/ParallelParts.h"
#include "crystal/CoordinationShape.h"
#include "crystal/CrystalUi.h"

namespace {

// Cosines below 1e-5 in magnitude are exact zeros (a right angle given in
// degrees leaves cos(pi/2) = 6e-17); everything else stays as computed.
double CleanCosine(double c) { return std::fabs(c) < 1e-5 ? 0.0 : c; }

class TCrystalInfo : public TObjectInfo {
public:
  explicit TCrystalInfo(const char* text) : TObjectInfo(text) { kind = 1; }
  void Set(const char* text) {
    std::strncpy(this->text, text, 255);
    this->text[255] = '\0';
  }
};

}  // namespace

// ---- construction ----

TCrystal::TCrystal() {
  mType = FourCharCode("crys");
  mMagnification = 1.0f;
  mDisplayRect = QRect(QPoint(0, 0), QPoint(749, 619));
  mDisplayWidth = 750;
  mDisplayHeight = 620;
  mAtomSizeFactor = 0.5f;
  mDisplayDimensions[0] = mDisplayDimensions[1] = mDisplayDimensions[2] = 4.0f;
  mDrawUnitCellOutline = true;
  mAlpha = mBeta = mGamma = M_PI / 2;
  mAlphaStar = mBetaStar = mGammaStar = M_PI / 2;
  mSettingMatrix = 1.0;
  mPMatrix = 1.0;
  mQMatrix = 1.0;

  mBasisAtoms = new TAtom[1];
  mNumBasisAtoms = 1;
  mBasisAtoms[0].symbol = chemsymb[mBasisAtoms[0].atomicNumber - 1];
  SetCovalentRadiusAndColor(&mBasisAtoms[0]);

  SetIdentitySymmetry();
  SetAtomTypes();
  LoadScatteringFactors();
  ReallocateCellAtoms();
  ApplySymmops();

  mDisplayRotation = 1.0;
  mCosAlpha = mCosBeta = mCosGamma = 0.0;
  mSinAlpha = mSinBeta = mSinGamma = 1.0;
  mVolume = mA * mB * mC;
  SetReciprocalSpace();
  mUnitCellFaces = new UCellFace[6];
  CreateView(1, 1, 1);
  SetTMatrix();
  SetSMatrix();
  SetTransformationMatrix(mZoneAxis);
  CreateUnitCellViewAtoms();
  mUpdatePending = true;
  mStructureChanged = true;

  char text[300];
  std::snprintf(text, sizeof(text), "Crystal %s Zone = [%d,%d,%d]", mName, int16_t(mZoneAxis.x), int16_t(mZoneAxis.y),
                int16_t(mZoneAxis.z));
  SetInfo(new TCrystalInfo(text));
}

TCrystal::TCrystal(TCrystal* other) : TCrystal(other, CopyKind::kWhole) {
  // A cross-section copy shows the same section.
  if (mType == FourCharCode("xsec"))
    CreateXtalXSection(other->mCrossSectionDirection, other->mDisplayDimensions[0], other->mDisplayDimensions[1]);
}

TCrystal::TCrystal(TCrystal* other, WithoutAtoms) : TCrystal(other, CopyKind::kWithoutAtoms) {}

TCrystal::TCrystal(TCrystal* other, WithDeferredView) : TCrystal(other, CopyKind::kDeferredView) {}

TCrystal::TCrystal(TCrystal* other, CopyKind kind) : TCrystalObject(other) {
  mSettingMatrix = 1.0;
  mPMatrix = 1.0;
  mQMatrix = 1.0;
  mUnitCellFaces = new UCellFace[6];
  CopyFrom(other, kind);
}

void TCrystal::CopyFrom(TCrystal* other, CopyKind kind) {
  const bool withAtoms = kind != CopyKind::kWithoutAtoms;
  mA = other->mA; mB = other->mB; mC = other->mC;
  mAlpha = other->mAlpha; mBeta = other->mBeta; mGamma = other->mGamma;
  mVolume = other->mVolume;
  mCosAlpha = other->mCosAlpha; mCosBeta = other->mCosBeta; mCosGamma = other->mCosGamma;
  mSinAlpha = other->mSinAlpha; mSinBeta = other->mSinBeta; mSinGamma = other->mSinGamma;
  mAStar = other->mAStar; mBStar = other->mBStar; mCStar = other->mCStar;
  mAlphaStar = other->mAlphaStar; mBetaStar = other->mBetaStar; mGammaStar = other->mGammaStar;
  mSinAlphaStar = other->mSinAlphaStar; mCosAlphaStar = other->mCosAlphaStar;
  mCosBetaStar = other->mCosBetaStar; mSinBetaStar = other->mSinBetaStar;
  mCosGammaStar = other->mCosGammaStar; mSinGammaStar = other->mSinGammaStar;
  mRecipVolume = other->mRecipVolume;
  mZoneAxis = other->mZoneAxis;
  mViewDirection = mZoneAxis;
  mNumCellsA = other->mNumCellsA; mNumCellsB = other->mNumCellsB; mNumCellsC = other->mNumCellsC;
  mPlaneIndices = other->mPlaneIndices;
  mShowPlane = other->mShowPlane;
  mHideBelowPlane = other->mHideBelowPlane;
  mHideAbovePlane = other->mHideAbovePlane;
  mPlaneOpacity = other->mPlaneOpacity;
  mPlaneColor = other->mPlaneColor;
  mPlaneDistance = other->mPlaneDistance;
  mNumPlaneCorners = 0;
  mDrawOrigin = other->mDrawOrigin;
  mBackgroundColor = other->mBackgroundColor;
  mForegroundColor = other->mForegroundColor;
  mWindowFraction = other->mWindowFraction;
  mAtomRadiusScale = other->mAtomRadiusScale;
  mViewRotated = other->mViewRotated;
  mSpaceGroup = other->mSpaceGroup;
  mSecondSetting = other->mSecondSetting;
  mSettingSymbol = other->mSettingSymbol;
  mSettingGroup = other->mSettingGroup;
  mSettingOperators = other->mSettingOperators;
  mHexagonal = other->mHexagonal;
  mHasAlternativeSetting = other->mHasAlternativeSetting;
  mCentrosymmetric = other->mCentrosymmetric;
  mShowAtoms = other->mShowAtoms;
  mUseElectronScatteringParameters = other->mUseElectronScatteringParameters;
  mUse5ParameterXRayFit = other->mUse5ParameterXRayFit;
  mCrossSectionDirection = other->mCrossSectionDirection;
  std::memcpy(mCrossSectionOrigin, other->mCrossSectionOrigin, sizeof(mCrossSectionOrigin));
  std::memcpy(mCrossSectionBounds, other->mCrossSectionBounds, sizeof(mCrossSectionBounds));
  mNumBasisAtoms = other->mNumBasisAtoms;
  mNumCellAtoms = other->mNumCellAtoms;
  mNumCellAtoms2 = other->mNumCellAtoms;
  mNumSymops = other->mNumSymops;
  mDisplayRotation = other->mDisplayRotation;
  mViewMatrix = other->mViewMatrix;
  mOrthoMatrix = other->mOrthoMatrix;
  mMetric = other->mMetric;
  mFurtherMatrices[0] = other->mFurtherMatrices[0];
  mFurtherMatrices[1] = other->mFurtherMatrices[1];
  mSettingMatrix = other->mSettingMatrix;
  mOriginShift = other->mOriginShift;
  std::memcpy(mName, other->mName, sizeof(mName));
  // A crystal made from a specimen is a crystal: the specimen's tag would
  // have its copies and casts take it for a specimen, which it is not. A
  // cross-section keeps its tag (it is a crystal showing a section).
  mType = other->mType == FourCharCode("spec") ? FourCharCode("crys") : other->mType;
  mDrawUnitCellOutline = other->mDrawUnitCellOutline;
  mShowBonds = other->mShowBonds;
  mViewMode = other->mViewMode;
  mPerspective = other->mPerspective;
  mPanX = other->mPanX;
  mPanY = other->mPanY;
  mViewOffset = other->mViewOffset;
  // A copy is a new structure that its owner has to bring up to date.
  mUpdatePending = true;
  mStructureChanged = true;

  if (other->mPlane) mPlane = new TPlane(other->mPlane);

  if (!withAtoms) mNumBasisAtoms = mNumCellAtoms = mNumCellAtoms2 = 0;
  // Each atom is drawn normally in the copy, whatever the source's selection.
  auto drawnNormally = [](TAtom* atoms, size_t first, size_t end) {
    for (size_t i = first; i < end; ++i) atoms[i].drawingState = kDrawNormal;
  };
  mBasisAtoms = mNumBasisAtoms > 0 ? NewAtomCopies(other->mBasisAtoms, size_t(mNumBasisAtoms), drawnNormally) : nullptr;
  std::memcpy(mSymopText, other->mSymopText, sizeof(mSymopText));
  for (int i = 0; i < mNumSymops; ++i)
    if (!DecodeGeneralSymop(mSymopText[i], &mSymops[i])) mSymops[i] = other->mSymops[i];

  // The copy's unit-cell atoms are the source's, with room for as many
  // again (or for the whole expansion of the basis) kept in reserve: the
  // records past the copied atoms are made when an update first needs them
  // (ApplySymmops), so that a large copy does not hold a second array's
  // worth of default atoms it may never use.
  const int64_t capacity =
      withAtoms ? std::max<int64_t>(2 * int64_t(mNumCellAtoms), int64_t(mNumSymops) * mNumBasisAtoms) : 0;
  bool copiedShapes = false;
  const int copied = std::max(std::min(mNumCellAtoms, other->mNumAtoms), 0);
  if (capacity <= 0) {
    AllocateAtoms(0);
  } else if (copied == mNumCellAtoms) {
    // Every unit-cell atom is a copy: made as copies at once (no default
    // atoms overwritten), noting whether any source atom has a shape.
    std::atomic<bool> shaped{false};
    auto copiesOf = [&](TAtom* atoms, size_t first, size_t end) {
      bool any = false;
      for (size_t i = first; i < end; ++i) {
        atoms[i].drawingState = kDrawNormal;
        any |= other->mAtoms[i].coordinationShape != nullptr;
      }
      if (any) shaped.store(true, std::memory_order_relaxed);
    };
    AdoptAtoms(NewAtomCopies(other->mAtoms, size_t(copied), copiesOf), std::max<int64_t>(mNumCellAtoms, 1));
    if (shaped.load()) copiedShapes = true;
  } else {
    AllocateAtoms(std::max<int64_t>(mNumCellAtoms, 1));
    for (int i = 0; i < copied; ++i) {
      mAtoms[i] = other->mAtoms[i];
      mAtoms[i].drawingState = kDrawNormal;
    }
    copiedShapes = true;
  }
  mCellAtomCapacity = int32_t(capacity);
  mNumAtoms = mNumCellAtoms;
  // The shapes are copied here, on this thread: each is an object of its own.
  for (int i = 0; copiedShapes && i < copied; ++i) {
    if (TCoordinationShape* shape = other->mAtoms[i].coordinationShape) {
      mAtoms[i].coordinationShape = new TCoordinationShape(shape);
      mAtoms[i].coordinationShape->mCrystal = this;
    }
  }
  mShortestDistance = other->mShortestDistance;
  if (withAtoms) ReserveScreenAtoms(other->mScreenAtomCapacity);
  SetAtomTypes();
  SetInfo(new TCrystalInfo(other->GetInfo() ? other->GetInfo()->text : ""));

  for (int i = 0; i < other->mBondList.GetNumberOfBonds(); ++i)
    mBondList.AddBond(new TBondData(other->mBondList.GetBond(i)));
  mBondsCreated = other->mBondsCreated;
  for (int i = 0; i < int(other->mCoordinationShapes.count); ++i)
    if (TCoordinationShape* shape = other->mCoordinationShapes.GetObject(i))
      mCoordinationShapes.AddObject(new TCoordinationShape(shape));
  mHasCoordinationShapes = mCoordinationShapes.count > 0;
  mUseElectronScatteringParameters = other->mUseElectronScatteringParameters;
  mUse5ParameterXRayFit = other->mUse5ParameterXRayFit;
  mNumFactorRecords = other->mNumFactorRecords;
  mFactorTypes = other->mFactorTypes;
  if (other->mElectronFactors) {
    mElectronFactors = new ElectronScatteringRecord[size_t(std::max<int>(mNumFactorRecords, 1))];
    std::copy(other->mElectronFactors, other->mElectronFactors + mNumFactorRecords, mElectronFactors);
  }
  if (other->mXRayFactors) {
    mXRayFactors = new XRayScatteringRecord[size_t(std::max<int>(mNumFactorRecords, 1))];
    std::copy(other->mXRayFactors, other->mXRayFactors + mNumFactorRecords, mXRayFactors);
  }
  if (other->mCoordinationSitesFound) {
    for (int i = 0; i < int(other->mPolyhedraStyles.count); ++i)
      if (TCoordinationShape* style = other->mPolyhedraStyles.GetObject(i))
        mPolyhedraStyles.AddObject(new TCoordinationShape(style));
    mCoordinationSitesFound = true;
  }
  if (kind == CopyKind::kWhole) {
    CreateUnitCellViewAtoms();
  } else if (kind == CopyKind::kDeferredView) {
    SetUCellFaces();
    DeferUnitCellView();
    mDeferredCrystalView = true;
  }
}

TCrystal::~TCrystal() {
  delete[] mBasisAtoms;
  mBasisAtoms = nullptr;
  delete[] mElectronFactors;
  delete[] mXRayFactors;
  delete mRecipLattice;
  mRecipLattice = nullptr;
  delete mPlane;
  mPlane = nullptr;
  delete[] mUnitCellFaces;
  mUnitCellFaces = nullptr;
  // The info record belongs to the object base, which deletes it.
}

void TCrystal::Assert(void* pointer) {
  if (pointer) return;
  PutMessage("Assertion Failure in TCrystal. We ran out of memory");
  throw std::bad_alloc();
}

TObject* TCrystal::Copy() { return new TCrystal(this); }

void TCrystal::SetIdentitySymmetry() {
  for (TMatrix& m : mSymops) m = 1.0;
  std::memset(mSymopText, 0, sizeof(mSymopText));
  std::strcpy(mSymopText[0], "x,y,z");
  DecodeGeneralSymop(mSymopText[0], &mSymops[0]);
  mNumSymops = 1;
  mSpaceGroup = 1;
}

void TCrystal::ReallocateCellAtoms() {
  const int64_t capacity = int64_t(mNumSymops) * std::max(mNumBasisAtoms, 0);
  AllocateAtoms(capacity);
  mCellAtomCapacity = int32_t(capacity);
}

// ---- atom typing ----

namespace {

// The keys of many atoms are taken in parts of at least this many.
constexpr size_t kKeysPerPart = 32768;

struct AtomTypeKeyHash {
  size_t operator()(const std::pair<const char*, double>& key) const {
    return std::hash<const void*>()(key.first) * 31 + std::hash<double>()(key.second);
  }
};

}  // namespace

void TCrystal::SortAtomsByType() { ::SortAtomsByType(mBasisAtoms, mNumBasisAtoms); }

namespace {

using KindKey = std::pair<const char*, double>;

// The kinds of the keys of one run [first, end): kindOf gets each key's
// kind numbered from 0 in the order the kinds first appear in the run (-1
// for a key without a symbol); keyOfKind lists them in that order, a NaN B
// (a kind of its own) as such.
// The kinds of a run met so far (symbol and a B that is not NaN, -0 as 0),
// numbered in the order they are met, looked up by open addressing: a run
// meets each kind many times. The kinds are listed in *keyOfKind.
class KindsOfRun {
public:
  explicit KindsOfRun(std::vector<KindKey>* keyOfKind) : mKeyOfKind(keyOfKind) { mSlots.assign(64, -1); }
  // The kind of the key, numbered next when it is new.
  int32_t KindOf(const char* symbol, double b) {
    uint64_t bits;
    std::memcpy(&bits, &b, sizeof bits);
    const size_t mask = mSlots.size() - 1;
    for (size_t slot = Hash(symbol, bits) & mask;; slot = (slot + 1) & mask) {
      const int32_t kind = mSlots[slot];
      if (kind < 0) break;
      const KindKey& key = (*mKeyOfKind)[size_t(kind)];
      if (key.first == symbol && key.second == b) return kind;
    }
    const int32_t kind = int32_t(mKeyOfKind->size());
    mKeyOfKind->push_back({symbol, b});
    if (2 * mKeyOfKind->size() > mSlots.size()) {
      mSlots.assign(2 * mSlots.size(), -1);
      // The kinds of NaN Bs in the list are never looked up.
      for (size_t k = 0; k < mKeyOfKind->size(); ++k)
        if (!std::isnan((*mKeyOfKind)[k].second)) Place(int32_t(k));
    } else {
      Place(kind);
    }
    return kind;
  }

private:
  static size_t Hash(const char* symbol, uint64_t bits) {
    uint64_t h = (uint64_t(reinterpret_cast<uintptr_t>(symbol)) ^ (bits * 0x9E3779B97F4A7C15ull));
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return size_t(h ^ (h >> 32));
  }
  void Place(int32_t kind) {
    const KindKey& key = (*mKeyOfKind)[size_t(kind)];
    uint64_t bits;
    std::memcpy(&bits, &key.second, sizeof bits);
    const size_t mask = mSlots.size() - 1;
    size_t slot = Hash(key.first, bits) & mask;
    while (mSlots[slot] >= 0) slot = (slot + 1) & mask;
    mSlots[slot] = kind;
  }

  std::vector<KindKey>* mKeyOfKind;
  std::vector<int32_t> mSlots;
};

void NumberKindsOfRun(const std::vector<AtomTypeKey>& keys, size_t first, size_t end, int32_t* kindOf,
                      std::vector<KindKey>* keyOfKind) {
  KindsOfRun kindOfKey(keyOfKind);
  // Keys of one kind mostly follow each other: the one before is asked first.
  const AtomTypeKey* before = nullptr;
  int32_t beforeKind = -1;
  for (size_t j = first; j < end; ++j) {
    const AtomTypeKey& key = keys[j];
    if (!key.symbol) continue;
    if (std::isnan(key.b)) {
      kindOf[j] = int32_t(keyOfKind->size());
      keyOfKind->push_back({key.symbol, key.b});
      before = nullptr;
      continue;
    }
    // -0 and 0 are one B.
    const double b = key.b == 0.0 ? 0.0 : key.b;
    if (before && before->symbol == key.symbol && before->b == b) {
      kindOf[j] = beforeKind;
      continue;
    }
    kindOf[j] = beforeKind = kindOfKey.KindOf(key.symbol, b);
    before = &key;
  }
}

// One type per element and B (a B that equals no other, NaN, is a type of
// its own), numbered in the order they first appear in the arrangement
// given (null: the keys' own); *types gets each key's type (an untyped
// key keeps its own). The keys are read in their own order: their kinds
// first, then each kind's first place in the arrangement. Many keys are
// read in runs on several threads, each run's kinds then numbered in the
// order of the runs, which is the order of one reading of them all.
int NumberTypesOfKeys(const std::vector<AtomTypeKey>& keys, const std::vector<int64_t>* order,
                      std::vector<int32_t>* types) {
  const size_t n = keys.size();
  std::vector<int32_t> kindOf(n, -1);
  const size_t runs = std::max<size_t>(1, (n + kKeysPerPart - 1) / kKeysPerPart);
  std::vector<std::vector<KindKey>> kindsOfRun(runs);
  RunInParts(runs, 1, [&](size_t firstRun, size_t endRun) {
    for (size_t r = firstRun; r < endRun; ++r)
      NumberKindsOfRun(keys, r * kKeysPerPart, std::min(n, (r + 1) * kKeysPerPart), kindOf.data(), &kindsOfRun[r]);
  });
  // The runs' kinds in the order of the runs.
  int32_t kinds = 0;
  std::vector<std::vector<int32_t>> kindOfRunKind(runs);
  {
    std::unordered_map<KindKey, int32_t, AtomTypeKeyHash> kindOfKey;
    kindOfKey.reserve(64);
    for (size_t r = 0; r < runs; ++r) {
      kindOfRunKind[r].reserve(kindsOfRun[r].size());
      for (const KindKey& key : kindsOfRun[r]) {
        if (std::isnan(key.second)) {
          kindOfRunKind[r].push_back(kinds++);
          continue;
        }
        const auto [entry, added] = kindOfKey.try_emplace(key, kinds);
        if (added) ++kinds;
        kindOfRunKind[r].push_back(entry->second);
      }
    }
  }
  RunInParts(runs, 1, [&](size_t firstRun, size_t endRun) {
    for (size_t r = firstRun; r < endRun; ++r)
      for (size_t j = r * kKeysPerPart; j < std::min(n, (r + 1) * kKeysPerPart); ++j)
        if (kindOf[j] >= 0) kindOf[j] = kindOfRunKind[r][size_t(kindOf[j])];
  });
  const auto placeOf = [&](size_t i) { return order ? size_t((*order)[i]) : i; };
  std::vector<size_t> firstPlace(static_cast<size_t>(kinds), n);
  for (size_t i = 0; i < n; ++i) {
    const int32_t kind = kindOf[placeOf(i)];
    if (kind >= 0 && firstPlace[size_t(kind)] == n) firstPlace[size_t(kind)] = i;
  }
  std::vector<int32_t> byFirstPlace(static_cast<size_t>(kinds));
  for (int32_t k = 0; k < kinds; ++k) byFirstPlace[size_t(k)] = k;
  std::sort(byFirstPlace.begin(), byFirstPlace.end(),
            [&](int32_t a, int32_t b) { return firstPlace[size_t(a)] < firstPlace[size_t(b)]; });
  std::vector<int32_t> typeOfKind(static_cast<size_t>(kinds));
  for (int32_t t = 0; t < kinds; ++t) typeOfKind[size_t(byFirstPlace[size_t(t)])] = t + 1;
  types->resize(n);
  RunInParts(n, kKeysPerPart, [&](size_t first, size_t end) {
    for (size_t j = first; j < end; ++j) (*types)[j] = kindOf[j] >= 0 ? typeOfKind[size_t(kindOf[j])] : keys[j].type;
  });
  return int(kinds);
}

std::vector<AtomTypeKey> TypeKeysOf(const TAtom* atoms, int n) {
  std::vector<AtomTypeKey> keys(static_cast<size_t>(std::max(n, 0)));
  RunInParts(keys.size(), kKeysPerPart, [&](size_t first, size_t end) {
    for (size_t j = first; j < end; ++j)
      keys[j] = {atoms[j].symbol, atoms[j].debyeWaller, atoms[j].atomicNumber, atoms[j].type};
  });
  return keys;
}

// Whether the n atoms are already as the typing leaves them, so that it
// would change nothing: every atom has a symbol, the types run 1, 2, ... up
// the array, the atoms of one type share one symbol and one B (not NaN),
// no two types share a symbol and B, and, with byElement, the atomic
// numbers do not fall. The kinds are then numbered in the order of their
// runs, which is the types' own, and the sorts leave every atom where it
// is. *numTypes gets the number of types and *places where each element's
// run starts and each type's first atom. Any other arrangement is for the
// sort and the typing to decide. Each atom is held against the one before
// it, many in parts on several threads.
bool AlreadySortedAndTyped(const TAtom* atoms, int n, bool byElement, int* numTypes, SortedBasisPlaces* places) {
  if (!atoms || n <= 0) return false;
  const size_t count = size_t(n);
  const size_t runs = (count + kKeysPerPart - 1) / kKeysPerPart;
  struct Run {
    bool typed = true;
    std::vector<int> elementStarts, typeStarts;
  };
  std::vector<Run> ofRun(runs);
  RunInParts(runs, 1, [&](size_t firstRun, size_t endRun) {
    for (size_t r = firstRun; r < endRun; ++r) {
      Run& run = ofRun[r];
      for (size_t i = r * kKeysPerPart; i < std::min(count, (r + 1) * kKeysPerPart) && run.typed; ++i) {
        const TAtom& atom = atoms[i];
        if (!atom.symbol) {
          run.typed = false;
          break;
        }
        const TAtom* before = i > 0 ? &atoms[i - 1] : nullptr;
        if (!before || atom.atomicNumber != before->atomicNumber) {
          if (byElement && before && atom.atomicNumber < before->atomicNumber) run.typed = false;
          run.elementStarts.push_back(int(i));
        }
        const int32_t typeBefore = before ? before->type : 0;
        if (before && atom.type == typeBefore) {
          // A NaN B is a type of its own: never equal.
          if (atom.symbol != before->symbol || !(atom.debyeWaller == before->debyeWaller)) run.typed = false;
          continue;
        }
        if (atom.type != typeBefore + 1 || std::isnan(atom.debyeWaller)) run.typed = false;
        run.typeStarts.push_back(int(i));
      }
    }
  });
  places->elementRunStarts.clear();
  places->firstOfType.clear();
  for (const Run& run : ofRun) {
    if (!run.typed) return false;
    places->elementRunStarts.insert(places->elementRunStarts.end(), run.elementStarts.begin(), run.elementStarts.end());
    places->firstOfType.insert(places->firstOfType.end(), run.typeStarts.begin(), run.typeStarts.end());
  }
  std::vector<std::pair<const char*, uint64_t>> kinds;
  kinds.reserve(places->firstOfType.size());
  for (const int first : places->firstOfType) {
    const double b = atoms[first].debyeWaller == 0.0 ? 0.0 : atoms[first].debyeWaller;  // -0 and 0 are one B
    uint64_t bits;
    std::memcpy(&bits, &b, sizeof bits);
    kinds.push_back({atoms[first].symbol, bits});
  }
  std::sort(kinds.begin(), kinds.end());
  if (std::adjacent_find(kinds.begin(), kinds.end()) != kinds.end()) return false;
  *numTypes = int(places->firstOfType.size());
  return true;
}

}  // namespace

std::vector<int64_t> ElementAndTypeOrder(const std::vector<AtomTypeKey>& keys, std::vector<int32_t>* types,
                                         int* numTypes) {
  const int64_t n = int64_t(keys.size());
  std::vector<int64_t> order =
      ShellSortOrder<int16_t>(n, [&](int64_t i) { return keys[size_t(i)].z; }, [](int16_t a, int16_t b) { return a > b; });
  // The types as SetAtomTypes numbers the keys sorted by element, and the
  // sort by type of that arrangement.
  *numTypes = NumberTypesOfKeys(keys, &order, types);
  const auto type = [&](int64_t i) { return (*types)[size_t(order[size_t(i)])]; };
  const auto outOfOrder = [](int32_t a, int32_t b) { return a > b; };
  if (*numTypes > 1 && !KeysInOrder(n, type, outOfOrder)) {
    std::vector<int32_t> inOrder(order.size());
    for (size_t i = 0; i < inOrder.size(); ++i) inOrder[i] = type(int64_t(i));
    // A type is of one element, and the types are numbered up the keys
    // sorted by element: the types of an element's run are all below those
    // of the runs after it, so the runs are sorted apart.
    std::vector<int64_t> elementRuns;
    for (size_t i = 0; i < order.size(); ++i)
      if (i == 0 || keys[size_t(order[i])].z != keys[size_t(order[i - 1])].z) elementRuns.push_back(int64_t(i));
    const std::vector<int64_t> byType =
        ShellSortOrder<int32_t>(n, [&](int64_t i) { return inOrder[size_t(i)]; }, outOfOrder, false, &elementRuns);
    std::vector<int64_t> composed(order.size());
    for (size_t i = 0; i < composed.size(); ++i) composed[i] = order[size_t(byType[i])];
    order.swap(composed);
  }
  return order;
}

void TCrystal::SetAtomTypes() {
  if (!mBasisAtoms || mNumBasisAtoms <= 0) return;
  int typed = 0;
  SortedBasisPlaces places;
  if (AlreadySortedAndTyped(mBasisAtoms, mNumBasisAtoms, false, &typed, &places)) {
    FinishAtomTypes(typed, &places);
    return;
  }
  std::vector<int32_t> types;
  const int numTypes = NumberTypesOfKeys(TypeKeysOf(mBasisAtoms, mNumBasisAtoms), nullptr, &types);
  for (int j = 0; j < mNumBasisAtoms; ++j) mBasisAtoms[j].type = types[size_t(j)];
  if (numTypes > 1) SortAtomsByType();
  FinishAtomTypes(numTypes);
}

void TCrystal::SortAtomsByElementAndSetTypes() {
  TAtom* atoms = mBasisAtoms;
  if (!atoms || mNumBasisAtoms <= 0) return;
  int numTypes = 0;
  SortedBasisPlaces places;
  if (AlreadySortedAndTyped(atoms, mNumBasisAtoms, true, &numTypes, &places)) {
    FinishAtomTypes(numTypes, &places);
    return;
  }
  std::vector<int32_t> types;
  const std::vector<int64_t> order = ElementAndTypeOrder(TypeKeysOf(atoms, mNumBasisAtoms), &types, &numTypes);
  for (int j = 0; j < mNumBasisAtoms; ++j) atoms[j].type = types[size_t(j)];
  PermuteAtoms(atoms, order);
  FinishAtomTypes(numTypes);
}

void TCrystal::AdoptSortedAndTypedBasis(TAtom* atoms, int count, int numTypes, const SortedBasisPlaces* places) {
  delete[] mBasisAtoms;
  mBasisAtoms = atoms;
  mNumBasisAtoms = atoms ? count : 0;
  if (mBasisAtoms && mNumBasisAtoms > 0) FinishAtomTypes(numTypes, places);
}

void TCrystal::FinishAtomTypes(int numTypes, const SortedBasisPlaces* places) {
  FreeAtomTypes();
  mNumAtomTypes = numTypes;
  const size_t slots = size_t(std::max(numTypes, 1));
  mTypeZ = new int16_t[slots];
  mTypeNames = new char[slots][8];
  std::fill(mTypeZ, mTypeZ + slots, int16_t(0));
  std::memset(mTypeNames, 0, slots * 8);
  // One pass: where each element's run starts, and each type's element and
  // name from its first atom; or those places as given.
  std::vector<int> runStarts;
  std::vector<bool> named(slots, false);
  if (places) {
    runStarts = places->elementRunStarts;
    for (size_t t = 0; t < places->firstOfType.size() && int(t) < numTypes; ++t) {
      const int first = places->firstOfType[t];
      if (first < 0 || first >= mNumBasisAtoms || !mBasisAtoms[first].symbol) continue;
      mTypeZ[t] = int16_t(atomno(mBasisAtoms[first].symbol));
      std::strncpy(mTypeNames[t], mBasisAtoms[first].symbol, 7);
    }
  }
  for (int i = 0; i < mNumBasisAtoms && !places; ++i) {
    const TAtom& atom = mBasisAtoms[i];
    if (i == 0 || atom.atomicNumber != mBasisAtoms[i - 1].atomicNumber) runStarts.push_back(i);
    if (!atom.symbol || atom.type < 1 || atom.type > numTypes || named[size_t(atom.type - 1)]) continue;
    const int t = atom.type - 1;
    named[size_t(t)] = true;
    mTypeZ[t] = int16_t(atomno(atom.symbol));
    std::strncpy(mTypeNames[t], atom.symbol, 7);
  }
  mAtomTypes = new TAtomList(int64_t(runStarts.size()));
  for (size_t k = 0; k < runStarts.size(); ++k) mAtomTypes->atoms[k] = mBasisAtoms[runStarts[k]];
}

// ---- cell geometry ----

void TCrystal::SetReciprocalSpace() {
  const float alphaDeg = float(mAlpha * 180.0 / M_PI);
  const float betaDeg = float(mBeta * 180.0 / M_PI);
  const float gammaDeg = float(mGamma * 180.0 / M_PI);
  if (std::fabs(alphaDeg - 90.0f) < 0.001f && betaDeg == 90.0f && gammaDeg == 90.0f) {
    mVolume = mA * mB * mC;
    mAStar = 1.0 / mA;
    mBStar = 1.0 / mB;
    mCStar = 1.0 / mC;
    mAlphaStar = mAlpha;
    mBetaStar = mBeta;
    mGammaStar = mGamma;
    mSinAlphaStar = mSinBetaStar = mSinGammaStar = 1.0;
    mCosAlphaStar = mCosBetaStar = mCosGammaStar = 0.0;
    mRecipVolume = 1.0 / mVolume;
    return;
  }
  const double ca = CleanCosine(std::cos(mAlpha)), cb = CleanCosine(std::cos(mBeta)), cg = CleanCosine(std::cos(mGamma));
  const double sa = std::sin(mAlpha), sb = std::sin(mBeta), sg = std::sin(mGamma);
  mVolume = mA * mB * mC * std::sqrt(1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg);
  mAStar = mB * mC * sa / mVolume;
  mBStar = mA * mC * sb / mVolume;
  mCStar = mA * mB * sg / mVolume;
  mCosAlphaStar = (cb * cg - ca) / (sb * sg);
  mCosBetaStar = (ca * cg - cb) / (sa * sg);
  mCosGammaStar = (ca * cb - cg) / (sa * sb);
  mSinAlphaStar = std::sqrt(1.0 - mCosAlphaStar * mCosAlphaStar);
  mSinBetaStar = std::sqrt(1.0 - mCosBetaStar * mCosBetaStar);
  mSinGammaStar = std::sqrt(1.0 - mCosGammaStar * mCosGammaStar);
  mAlphaStar = std::acos(mCosAlphaStar);
  mBetaStar = std::acos(mCosBetaStar);
  mGammaStar = std::acos(mCosGammaStar);
  // V* = 1/V exactly; the product form loses nothing but rounding.
  mRecipVolume = 1.0 / mVolume;
  if (std::fabs(mCosAlphaStar) < 1e-5) { mCosAlphaStar = 0.0; mSinAlphaStar = 1.0; }
  if (std::fabs(mCosBetaStar) < 1e-5) { mCosBetaStar = 0.0; mSinBetaStar = 1.0; }
  if (std::fabs(mCosGammaStar) < 1e-5) { mCosGammaStar = 0.0; mSinGammaStar = 1.0; }
}

void TCrystal::SetTMatrix() {
  const double ca = CleanCosine(std::cos(mAlpha)), cb = CleanCosine(std::cos(mBeta)), cg = CleanCosine(std::cos(mGamma));
  const double sg = std::sin(mGamma);
  mOrthoMatrix = 0.0;
  mOrthoMatrix(0, 0) = mA;
  mOrthoMatrix(1, 0) = mB * cg;
  mOrthoMatrix(1, 1) = mB * sg;
  mOrthoMatrix(2, 0) = mC * cb;
  mOrthoMatrix(2, 1) = mC * (ca - cb * cg) / sg;
  mOrthoMatrix(2, 2) = mC * std::sqrt(1.0 + 2.0 * ca * cb * cg - ca * ca - cb * cb - cg * cg) / sg;
  mOrthoMatrix(3, 3) = 1.0;
}

void TCrystal::SetSMatrix() {
  const double ca = CleanCosine(std::cos(mAlpha)), cb = CleanCosine(std::cos(mBeta)), cg = CleanCosine(std::cos(mGamma));
  mMetric = 0.0;
  mMetric(0, 0) = mA * mA;
  mMetric(0, 1) = mMetric(1, 0) = mA * mB * cg;
  mMetric(0, 2) = mMetric(2, 0) = mA * mC * cb;
  mMetric(1, 1) = mB * mB;
  mMetric(1, 2) = mMetric(2, 1) = mB * mC * ca;
  mMetric(2, 2) = mC * mC;
  mMetric(3, 3) = 1.0;
}

void TCrystal::UpdateUnitCellParameters() {
  mZoneAxis = TVector{0.0, 0.0, 1.0, 0.0};
  mCosAlpha = CleanCosine(std::cos(mAlpha));
  mCosBeta = CleanCosine(std::cos(mBeta));
  mCosGamma = CleanCosine(std::cos(mGamma));
  mSinAlpha = std::sin(mAlpha);
  mSinBeta = std::sin(mBeta);
  mSinGamma = std::sin(mGamma);
  mVolume = mA * mB * mC *
            std::sqrt(1.0 - mCosAlpha * mCosAlpha - mCosBeta * mCosBeta - mCosGamma * mCosGamma +
                      2.0 * mCosAlpha * mCosBeta * mCosGamma);
  SetReciprocalSpace();
}

// ---- updates ----

void TCrystal::Update() { UpdateFromBasis(true); }

void TCrystal::UpdateWithSortedBasis(TAtom* cellAtoms) { UpdateFromBasis(false, cellAtoms); }

void TCrystal::UpdateFromBasis(bool sortAndType, TAtom* cellAtoms) {
  std::unique_ptr<TAtom[]> records(cellAtoms);
  UpdateUnitCellParameters();
  if (sortAndType) SortAtomsByElementAndSetTypes();
  // The scattering-factor records follow the atom types: the table chosen
  // before, or the one of the settings for a crystal that had none.
  if (mElectronFactors || mXRayFactors)
    updateScatteringFactors();
  else
    LoadScatteringFactors();
  const int64_t capacity = int64_t(mNumSymops) * std::max(mNumBasisAtoms, 0);
  if (records && capacity > 0) {
    AdoptAtoms(records.release(), capacity);
    mCellAtomCapacity = int32_t(capacity);
  } else {
    ReallocateCellAtoms();
  }
  ApplySymmops();
  CreateView(1, 1, 1, true);
  SetTMatrix();
  SetSMatrix();

  int width = 640, height = 480;
  if (QWidget* widget = GetDrawingWidget()) {
    width = widget->width();
    height = widget->height();
  } else if (TObjectWindow* window = GetWindow()) {
    width = window->width();
    height = window->height();
  }
  mDisplayRect = QRect(0, 0, width, height);
  mDisplayWidth = int16_t(width);
  mDisplayHeight = int16_t(height);
  SetObjectRect(&mDisplayRect);
  mMagnification = 1.0f;

  SetTransformationMatrix(mZoneAxis);
  if (mViewDeferred) {
    SetUCellFaces();
    DeferUnitCellView();
  } else {
    CreateUnitCellViewAtoms();
  }

  if (mBondsCreated) {
    mBondList.DeleteAllBonds();
    mBondsCreated = false;
  }
  // The neighbour lists belong to the atoms just made.
  mNeighborsSet = false;
  DeleteDialog(mBondsDialog);
  DeleteDialog(mSiteBrowser);
  RemoveAllObjects();
  while (mCoordinationShapes.count > 0) mCoordinationShapes.DeleteObjectAtIndex(0);
  mHasCoordinationShapes = false;
  // The style prototypes go with the atoms they were made for.
  if (mCoordinationSitesFound)
    while (mPolyhedraStyles.count > 0) mPolyhedraStyles.DeleteObjectAtIndex(0);
  delete mRecipLattice;
  mRecipLattice = nullptr;
  delete mPlane;
  mPlane = nullptr;

  mDisplayRotation = 1.0;
  mUpdatePending = false;
}

void TCrystal::update(TCrystal* other) {
  if (!other || other == this) return;
  mUpdatePending = true;
  mA = other->mA; mB = other->mB; mC = other->mC;
  mAlpha = other->mAlpha; mBeta = other->mBeta; mGamma = other->mGamma;
  delete[] mBasisAtoms;
  mBasisAtoms = other->mBasisAtoms;
  other->mBasisAtoms = nullptr;
  mNumBasisAtoms = other->mNumBasisAtoms;
  other->mNumBasisAtoms = 0;
  mSpaceGroup = other->mSpaceGroup;
  mSecondSetting = other->mSecondSetting;
  mSettingSymbol = other->mSettingSymbol;
  mSettingGroup = other->mSettingGroup;
  mSettingOperators = other->mSettingOperators;
  mHexagonal = other->mHexagonal;
  mHasAlternativeSetting = other->mHasAlternativeSetting;
  mCentrosymmetric = other->mCentrosymmetric;
  mNumSymops = other->mNumSymops;
  std::memcpy(mSymopText, other->mSymopText, sizeof(mSymopText));
  for (int i = 0; i < mNumSymops; ++i)
    if (!DecodeGeneralSymop(mSymopText[i], &mSymops[i])) mSymops[i] = other->mSymops[i];
  Update();
}

void TCrystal::updateBasis(TCrystal* specimen) {
  if (!specimen || specimen == this) return;
  mA = specimen->mA; mB = specimen->mB; mC = specimen->mC;
  mAlpha = specimen->mAlpha; mBeta = specimen->mBeta; mGamma = specimen->mGamma;
  mVolume = specimen->mVolume;
  mCosAlpha = specimen->mCosAlpha; mCosBeta = specimen->mCosBeta; mCosGamma = specimen->mCosGamma;
  mSinAlpha = specimen->mSinAlpha; mSinBeta = specimen->mSinBeta; mSinGamma = specimen->mSinGamma;
  mAStar = specimen->mAStar; mBStar = specimen->mBStar; mCStar = specimen->mCStar;
  mAlphaStar = specimen->mAlphaStar; mBetaStar = specimen->mBetaStar; mGammaStar = specimen->mGammaStar;
  mSinAlphaStar = specimen->mSinAlphaStar; mCosAlphaStar = specimen->mCosAlphaStar;
  mCosBetaStar = specimen->mCosBetaStar; mSinBetaStar = specimen->mSinBetaStar;
  mCosGammaStar = specimen->mCosGammaStar; mSinGammaStar = specimen->mSinGammaStar;
  mRecipVolume = specimen->mRecipVolume;
  const int n = specimen->mNumAtoms;
  if (n != mNumBasisAtoms) {
    delete[] mBasisAtoms;
    mBasisAtoms = n > 0 ? new TAtom[size_t(n)] : nullptr;
    mNumBasisAtoms = n;
  }
  if (mSpaceGroup > 1 || mNumSymops != 1) SetIdentitySymmetry();
  for (int i = 0; i < n; ++i) mBasisAtoms[i] = specimen->mAtoms[i];
  // Grows the unit-cell array when the specimen holds more atoms than fit.
  if (int64_t(mNumBasisAtoms) * mNumSymops > mCellAtomCapacity) ReallocateCellAtoms();
  ApplySymmops();
}

void TCrystal::UpdateAtomStyles() {
  for (int i = 0; i < mNumAtoms; ++i) {
    TAtom& atom = mAtoms[i];
    if (atom.basisIndex < 0 || atom.basisIndex >= mNumBasisAtoms) continue;
    const TAtom& basis = mBasisAtoms[atom.basisIndex];
    atom.radius = basis.radius;
    atom.color = basis.color;
    atom.drawingState = basis.drawingState;
  }
  for (int i = 0; i < mNumScreenAtoms; ++i) {
    SAtom& screenAtom = mScreenAtoms[i];
    if (screenAtom.atomIndex < 0 || screenAtom.atomIndex >= mNumAtoms) continue;
    const TAtom& atom = mAtoms[screenAtom.atomIndex];
    screenAtom.atom.radius = atom.radius;
    screenAtom.screenRadius = int32_t(atom.radius);
    screenAtom.atom.color = atom.color;
    screenAtom.drawingState = atom.drawingState;
    screenAtom.atom.drawingState = atom.drawingState;
  }
  UpdateViewAtoms();
  UpdateWindow();
  if (CrystalUiFactory* factory = GetCrystalUiFactory()) factory->UpdateAtomStyles(mBasisAtoms, mNumBasisAtoms);
}

void TCrystal::SizeAtoms(bool smaller) {
  if (smaller)
    mAtomSizeFactor /= 1.1f;
  else
    mAtomSizeFactor *= 1.1f;
  UpdateViewAtoms();
}

void TCrystal::Invalidate() {
  QWidget* parent = GetParentWidget();
  if (!parent) return;
  mDisplayRect = QRect(0, 0, parent->width(), parent->height());
  mDisplayWidth = int16_t(parent->width());
  mDisplayHeight = int16_t(parent->height());
  SetObjectRect(&mDisplayRect);
  UpdateViewAtoms();
}

TListArray<TCoordinationShape>::Node* TCrystal::AddCoordinationShape(TCoordinationShape* shape) {
  if (!shape) return nullptr;
  mCoordinationShapes.AddObject(new TCoordinationShape(shape));
  mHasCoordinationShapes = true;
  return mCoordinationShapes.head;
}

void TCrystal::WriteInfo(const char* text) {
  if (!text) return;
  char line[256];
  std::strncpy(line, text, 254);
  line[254] = '\0';
  const size_t length = std::strlen(line);
  if (length == 0 || line[length - 1] != '\n') std::strcat(line, "\n");
  Report(line);
}

void TCrystal::Display() {
  if (CrystalUiFactory* factory = GetCrystalUiFactory()) factory->DisplayCrystal(this);
}
