// The specimen of a structure document, made from its crystal and the
// simulation options of its structure record.

#include "crystal/TQuorixDataRec.h"
#include "simulation/specimen/TSpecimen.h"

#include <algorithm>

namespace {
int16_t* CopyIndices(const int16_t* source, int16_t count) {
  auto* copy = new int16_t[size_t(std::max<int16_t>(count, 1))]();
  if (source) std::copy(source, source + count, copy);
  return copy;
}
}  // namespace

// The specimen places the crystal's unit-cell atoms in its own cell and views
// those: the crystal's own atoms and view are not copied.
TSpecimen::TSpecimen(TCrystal* crystal, TQuorixDataRec* record) : TCrystal(crystal, WithoutAtoms::kTag) {
  initializeMembers(crystal);
  const TQuorixDataRec& r = *record;
  mThickness = TVector{r.thickness[0], r.thickness[1], r.thickness[2], 0.0};
  mReciprocalZone = r.reciprocalZone;
  mZoneAxis = r.zoneDirection;
  mZoneAxis.t = 0.0;
  // The zone as the file wrote it: U, V, W and, in four indices, T.
  mHexagonalZone = r.hexagonal;
  mZoneAxis4 = TVector{r.zoneValues[0], r.zoneValues[1], r.zoneValues[2], r.zoneValues[3]};
  mCrystalTilt = TVector{r.laueCentre[0], r.laueCentre[1], 0.0, 0.0};
  mAbsorption.model = r.absorptionMode;
  mAbsorption.percentage = r.absorptionParameter;
  std::copy(r.absorptionParameters, r.absorptionParameters + 3, mAbsorption.parameters);
  mAbsorption.flag = r.absorptionOn ? 1 : 0;
  mNumSlices = std::max<int>(r.numSlices, 1);
  mUse3DPotential = r.full3DUnitCell != 0;
  mFull3DUnitCell = r.slicingCounts[0] != 0;
  mSliceOption = r.slicingCounts[1];
  mGMax = r.gMax;
  mMonoLayer = r.monoLayer != 0;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) mMonoLayerBounds(row, col) = r.monoLayerBounds(row, col);
  mMonoLayerBoundsSet = r.boundsDefined;
  std::copy(r.monoLayerDimensions, r.monoLayerDimensions + 3, mMonoLayerSize);
  mMonoLayerRotX = r.monoLayerDimensions[3];
  mMonoLayerRotY = r.monoLayerDimensions[4];
  mTolerance = 1e-7;
  mViewDirection = TVector{0.0, 0.0, 1.0, 0.0};
  mStoreAmplitudes = r.pendellosung;
  if (mStoreAmplitudes) {
    mNumStoredBeams = std::max<int16_t>(r.numPendellosung, 0);
    mStoredBeamH = CopyIndices(r.pendellosungH, mNumStoredBeams);
    mStoredBeamK = CopyIndices(r.pendellosungK, mNumStoredBeams);
    mStoredBeamL = CopyIndices(r.pendellosungL, mNumStoredBeams);
  }

  CreateSpecimenUnitCell(mZoneAxis);
  DeferAtomSites();

  // The sites (DeferAtomSites), the bond rules and the neighbour lists are
  // made when first asked for (a configuration sequence; bonds or
  // connections drawn, the bonds dialog, a refinement's bond valences): a
  // large structure opens without them.
  mShowBonds = crystal->mShowBonds;
  // The cell atoms' images on the faces were counted as they were made.
  CreateView(1, 1, 1, true);
  SetTransformationMatrix(mViewDirection);
  SetTMatrix();
  SetSMatrix();
  // The document's specimen is shown through copies: its own view is made
  // only when asked for.
  SetUCellFaces();
  DeferUnitCellView();
  mRotationAngleX = mRotationAngleY = 0.0f;
  LoadScatteringFactors();

  if (mMonoLayer) {
    DefineMonoLayer();
    DeferAtomSites();
  }
  mUseTagGroups = false;

  mName[0] = '\0';
  SetInfo(ZoneTitle().toLatin1().constData());
  mViewType = 2;
  mDisplayDirection = TVector{0.0, 0.0, 1.0, 0.0};
}
