// The crystal of a structure record: what a structure file describes (cell,
// space group or operator texts, basis atoms), expanded by symmetry, with
// the view and its drawing aids prepared. The rest of the record (zone axis,
// slicing, optics) is for the specimen and the microscope.
#include <cmath>
#include <cstring>

#include "core/numeric/NumericHelpers.h"
#include "crystal/PDBStructure.h"
#include "crystal/SpaceGroupOperatorList.h"
#include "crystal/SpaceGroupSettings.h"
#include "crystal/TCrystal.h"
#include "crystal/TQuorixDataRec.h"
#include "image/microscope/TMicroscope.h"

TCrystal::TCrystal(TQuorixDataRec* record) : TCrystal() { BuildFromRecord(record); }

TCrystal::TCrystal(PDBStructure* structure) : TCrystal() {
  mOwnedRecord = std::make_shared<TQuorixDataRec>(structure);
  BuildFromRecord(mOwnedRecord.get());
}

void TCrystal::BuildFromRecord(TQuorixDataRec* record) {
  mDataRecord = record;
  mSpaceGroup = record->spaceGroup;
  mSecondSetting = record->secondOrigin;
  mHexagonal = record->hexagonal;
  mHasAlternativeSetting = false;
  mCentrosymmetric = false;
  mA = record->a, mB = record->b, mC = record->c;
  mAlpha = record->alpha, mBeta = record->beta, mGamma = record->gamma;
  mDisplayDimensions[0] = 20.0f;
  mDisplayDimensions[1] = 20.0f;
  mDisplayDimensions[2] = 1.0f;

  // The basis: the record's atoms without repeats (same element within 1e-7
  // in every coordinate); the record gives its atom array up.
  delete[] mBasisAtoms;
  const int32_t capacity = record->atoms ? std::max(record->numAtoms, 0) : 0;
  mBasisAtoms = capacity > 0 ? new TAtom[capacity] : nullptr;
  mNumBasisAtoms = capacity > 0 ? CopyAtomsToBasisAndCheckForDuplicates(record->atoms, mBasisAtoms, capacity) : 0;
  delete[] record->atoms;
  record->atoms = nullptr;
  SortAtomsByElementAndSetTypes();

  // Operators: a group number with a single listed operator is generated
  // from the space-group table; otherwise the listed texts are the group.
  for (TMatrix& m : mSymops) m = 1.0;
  std::memset(mSymopText, 0, sizeof mSymopText);
  const int listed = std::clamp<int>(record->numSymops, 0, kMaxSymops);
  if (mSpaceGroup >= 2 && listed == 1) {
    AssembleSpacegroup(mSpaceGroup);
  } else {
    mNumSymops = listed;
    for (int k = 0; k < listed; ++k) {
      std::strncpy(mSymopText[k], record->symopTexts[k], 63);
      mSymopText[k][63] = '\0';
      DecodeGeneralSymop(mSymopText[k], &mSymops[k]);
    }
    // Listed operators label the crystal with their setting.
    QList<SymmetryOperation> operations;
    for (int k = 0; k < listed; ++k) operations.append(SymmetryOperationFromMatrix(mSymops[k]));
    const SpaceGroupSetting setting = listed > 1 ? IdentifySetting(operations) : SpaceGroupSetting{};
    if (setting.number == mSpaceGroup) SetSettingSymbol(setting.symbol);
  }

  // Angles in radians and everything that follows from the cell; the
  // expansion measures its tolerances in the cell, so this comes first.
  DegreeToRad(&mAlpha);
  DegreeToRad(&mBeta);
  DegreeToRad(&mGamma);
  mDisplayRotation = 1.0;
  mCosAlpha = std::cos(mAlpha), mCosBeta = std::cos(mBeta), mCosGamma = std::cos(mGamma);
  mSinAlpha = std::sin(mAlpha), mSinBeta = std::sin(mBeta), mSinGamma = std::sin(mGamma);
  mVolume = mA * mB * mC *
            std::sqrt(std::max(0.0, 1.0 - mCosAlpha * mCosAlpha - mCosBeta * mCosBeta - mCosGamma * mCosGamma +
                                        2.0 * mCosAlpha * mCosBeta * mCosGamma));
  mCrossSectionDirection = TVector{0.0, 0.0, 1.0, 0.0};
  SetReciprocalSpace();
  SetTMatrix();
  SetSMatrix();
  ReallocateCellAtoms();
  if (mNumBasisAtoms > 0 && mNumSymops > 0)
    ApplySymmops();
  else
    mNumAtoms = mNumCellAtoms = mNumCellAtoms2 = 0;
  CreateView(1, 1, 1);
  mDisplayRect = QRect(QPoint(0, 0), QPoint(749, 619));
  mDisplayWidth = 750;
  mDisplayHeight = 620;
  mMagnification = 1.0f;
  SetTransformationMatrix(mZoneAxis);
  CreateUnitCellViewAtoms();
  mUseElectronScatteringParameters = false;
  mUse5ParameterXRayFit = true;
  updateScatteringFactors();
  mUpdatePending = false;
  mStructureChanged = false;
  mName[0] = '\0';

  // Every crystal made from a record makes the record's microscope current.
  gGlobalMicroscope = TMicroscope(record);
}
