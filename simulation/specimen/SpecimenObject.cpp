// The specimen's construction, copies and rebuilds after the crystal, the
// lattice, the zone or the slicing mode changed.

#include "core/messaging/FourCharCode.h"
#include "core/drawing/TObjectSurface.h"
#include "crystal/CrystalUi.h"
#include "simulation/specimen/TSpecimen.h"

#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {
const TVector kBeamAxis{0.0, 0.0, 1.0, 0.0};
}

TSpecimen::TSpecimen(TCrystal* crystal) : TCrystal(crystal), mCrystal(crystal) { mType = FourCharCode("spec"); }

// Step 1 of every constructor: the tag, identity transforms, the crystal and
// its drawing area and name.
void TSpecimen::initializeMembers(TCrystal* crystal) {
  mType = FourCharCode("spec");
  mCrystal = crystal;
  mLatticeTransform = 1.0;
  mCoordinateTransform = 1.0;
  mCellVectors = 1.0;
  mMonoLayerBounds = DefaultMonoLayerBounds();
  SetDrawingArea(crystal->GetDrawingArea());
  std::memcpy(mName, crystal->mName, sizeof(mName));
}

TSpecimen::TSpecimen(TCrystal* crystal, TVector& zone, bool reciprocal) : TCrystal(crystal) {
  initializeMembers(crystal);
  mReciprocalZone = reciprocal;
  mZoneAxis = zone;
  mTolerance = 1e-6;
  // Two slices with three-dimensional potentials make the cell search take
  // lattice vectors for the in-plane edges: the true 3-D cell.
  mNumSlices = 2;
  mUse3DPotential = true;
  CreateSpecimenUnitCell(mZoneAxis);
  setNeighbors();
  mNumSlices = 1;
  mUse3DPotential = false;
  // The new cell's c runs along the old zone.
  mZoneAxis.x = 0.0, mZoneAxis.y = 0.0, mZoneAxis.z = 1.0;
  mReciprocalZone = false;
  DeferAtomSites();
  mUseTagGroups = false;
  setNeighbors();
  mShowBonds = crystal->mShowBonds;
  LoadScatteringFactors();
}

// A specimen copy is mostly given a view along its zone at once (a window
// showing it turns it there): the view the copy would make is deferred.
TSpecimen::TSpecimen(TSpecimen* other) : TCrystal(other, WithDeferredView::kTag) {
  mType = FourCharCode("spec");
  mCrystal = other->mCrystal;
  mSimulation = other->mSimulation;
  mZoneAxis = other->mZoneAxis;
  mZoneAxis4 = other->mZoneAxis4;
  mHexagonalZone = other->mHexagonalZone;
  mDisplayDirection = other->mDisplayDirection;
  mReciprocalZone = other->mReciprocalZone;
  mThickness = other->mThickness;
  mThicknessBeforeMonoLayer = other->mThicknessBeforeMonoLayer;
  mCrystalTilt = other->mCrystalTilt;
  mLatticeTransform = other->mLatticeTransform;
  mCoordinateTransform = other->mCoordinateTransform;
  mCellVectors = other->mCellVectors;
  mUse3DPotential = other->mUse3DPotential;
  mViewType = other->mViewType;
  mShowConnections = other->mShowConnections;
  mCrossSectionWidth = other->mCrossSectionWidth;
  mCrossSectionHeight = other->mCrossSectionHeight;
  mAbsorption = other->mAbsorption;
  mGMax = other->mGMax;
  mNumSlices = other->mNumSlices;
  mTolerance = other->mTolerance;
  mFull3DUnitCell = other->mFull3DUnitCell;
  mSliceOption = other->mSliceOption;
  mCellA = other->mCellA, mCellB = other->mCellB, mCellC = other->mCellC;
  mMonoLayer = other->mMonoLayer;
  mMonoLayerBoundsSet = other->mMonoLayerBoundsSet;
  std::copy(other->mMonoLayerSize, other->mMonoLayerSize + 3, mMonoLayerSize);
  mMonoLayerRotX = other->mMonoLayerRotX, mMonoLayerRotY = other->mMonoLayerRotY;
  mMonoLayerBounds = other->mMonoLayerBounds;
  mNx = other->mNx, mNy = other->mNy, mNz = other->mNz;
  mUseTagGroups = other->mUseTagGroups;
  mNumAtoms = std::min(mNumAtoms, other->mNumAtoms);
  // The crystal copy's unit-cell atoms carry their connection lists (an
  // atom's copy takes them); the sites are this specimen's own.
  mNeighborsSet = other->mNeighborsSet && mNumAtoms == other->mNumAtoms;
  DeferAtomSites();
  // The copied table choice stays; only the records are rebuilt.
  updateScatteringFactors();
}

TObject* TSpecimen::Copy() { return new TSpecimen(this); }

namespace {
SpecimenDestroyedObserver gSpecimenDestroyedObserver = nullptr;
} // namespace

void SetSpecimenDestroyedObserver(SpecimenDestroyedObserver observer) { gSpecimenDestroyedObserver = observer; }

TSpecimen::~TSpecimen() {
  if (gSpecimenDestroyedObserver) gSpecimenDestroyedObserver(this);
  releaseStoredBeams();
  delete[] mAtomSites;
  // A configuration sequence still running holds the specimen's own lists.
  delete[] mStoredAtoms;
  delete[] mStoredAtomSites;
}

void TSpecimen::releaseStoredBeams() {
  delete[] mStoredBeamH;
  delete[] mStoredBeamK;
  delete[] mStoredBeamL;
  mStoredBeamH = mStoredBeamK = mStoredBeamL = nullptr;
  mNumStoredBeams = 0;
}

// Object rectangle and screen size from the widget of the drawing area.
void TSpecimen::applyDrawingAreaSize() {
  QWidget* widget = GetDrawingWidget();
  if (!widget) return;
  const QRect r = widget->rect();
  SetObjectRect(0, 0, r.right() - r.left(), r.bottom() - r.top());
  mDisplayWidth = int16_t(r.right() - r.left() + 1);
  mDisplayHeight = int16_t(r.bottom() - r.top() + 1);
}

// The view of the specimen cell along the beam.
void TSpecimen::setUpView() {
  CreateView(1, 1, 1);
  SetTMatrix();
  SetSMatrix();
  mViewDirection = kBeamAxis;
  SetTransformationMatrix(mViewDirection);
  CreateUnitCellViewAtoms();
  mRotationAngleX = mRotationAngleY = 0.0f;
}

void TSpecimen::ViewAlong(TVector direction) {
  // The crystal's view setter also takes the direction as its zone; the
  // specimen's zone is the beam direction its cell was built for.
  const TVector zone = mZoneAxis;
  SetViewingDirection(direction);
  mZoneAxis = zone;
}

// The kind of view the specimen's window shows (mViewType).
void TSpecimen::showCurrentView() {
  switch (mViewType) {
    case 2:
      ViewAlong(mDisplayDirection);
      break;
    case 1:
    case 0:
      // The crystal's own cell (or its cross-section, which the crystal's
      // views cut from that view) along the display direction.
      mCrystal->mWindowFraction = mWindowFraction;
      mCrystal->SetViewingDirection(mDisplayDirection);
      break;
    default:
      break;
  }
}

// The zone-axis cell of the crystal as it is now and, for a mono layer, the
// layer cut from that cell; then the sites of the result. A layer is always
// cut from a fresh cell: cut from the previous layer it would keep the old
// atoms and the old zone.
void TSpecimen::rebuildCell() {
  CreateSpecimenUnitCell(mZoneAxis);
  if (mMonoLayer) DefineMonoLayer();
  DeferAtomSites();
}

void TSpecimen::Update(TCrystal* crystal) {
  mCrystal = crystal;
  CopyAtomTypes(*crystal);
  rebuildCell();
  LoadScatteringFactors();
  applyDrawingAreaSize();
  setUpView();
  ViewAlong(mDisplayDirection);
}

void TSpecimen::UpdateLatticeParameters(TCrystal* crystal) {
  mCrystal = crystal;
  SetDrawingArea(crystal->GetDrawingArea());
  rebuildCell();
}

void TSpecimen::SetZoneAxis(TVector& zone) {
  mZoneAxis = zone;
  SetDrawingArea(mCrystal->GetDrawingArea());
  ResetMonoLayerBounds();
  rebuildCell();
  if (!GetDrawingArea()) return;
  applyDrawingAreaSize();
  setUpView();
  showCurrentView();
}

void TSpecimen::MakeFull3DUnitCell(bool full) {
  mUse3DPotential = full;
  mFull3DUnitCell = full;
  mNumSlices = 2;
  if (mMonoLayer) return;
  CreateSpecimenUnitCell(mZoneAxis);
  DeferAtomSites();
}

void TSpecimen::updateBasis() {
  if (mNumAtoms != mNumBasisAtoms) {
    delete[] mBasisAtoms;
    mBasisAtoms = new TAtom[size_t(std::max(mNumAtoms, 1))];
    mNumBasisAtoms = mNumAtoms;
  }
  if (mNumSymops > 1) {
    for (TMatrix& m : mSymops) m = 1.0;
    std::memset(mSymopText, 0, sizeof(mSymopText));
    std::strcpy(mSymopText[0], "x,y,z");
    mNumSymops = 1;
  }
  for (int i = 0; i < mNumAtoms; ++i) mBasisAtoms[i] = mAtoms[i];
}

void TSpecimen::DefineLayeredParameters() {
  mC = 3.0;
  mAlpha = mBeta = std::numbers::pi / 2.0;
  mSinAlpha = mSinBeta = 1.0;
  mCosAlpha = mCosBeta = 0.0;
  mSinGamma = std::sin(mGamma);
  mCosGamma = std::cos(mGamma);
  SetReciprocalSpace();
}

void TSpecimen::UpdateAtomStyles() {
  for (int i = 0; i < mNumScreenAtoms; ++i) {
    SAtom& screenAtom = mScreenAtoms[i];
    if (screenAtom.atomIndex < 0 || screenAtom.atomIndex >= mNumAtoms) continue;
    const TAtom& atom = mAtoms[screenAtom.atomIndex];
    screenAtom.atom.radius = atom.radius;
    screenAtom.screenRadius = int32_t(atom.radius);
    screenAtom.atom.color = atom.color;
    screenAtom.atom.drawingState = atom.drawingState;
    screenAtom.atom.opacity = atom.opacity;
    screenAtom.drawingState = atom.drawingState;
  }
  UpdateViewAtoms();
  UpdateWindow();
  if (CrystalUiFactory* factory = GetCrystalUiFactory()) factory->UpdateAtomStyles(mAtoms, mNumAtoms);
}

QString TSpecimen::ZoneTitle() const {
  if (mHexagonalZone)
    return QString("Simulation Cell: Zone[%1,%2,%3,%4]")
        .arg(int(mZoneAxis4.x))
        .arg(int(mZoneAxis4.y))
        .arg(int(mZoneAxis4.t))
        .arg(int(mZoneAxis4.z));
  return QString("Simulation Cell: Zone[%1,%2,%3]").arg(int(mZoneAxis.x)).arg(int(mZoneAxis.y)).arg(int(mZoneAxis.z));
}

int SetZoneReflections(TSpecimen* specimen) {
  specimen->SetPerpendicularReflections(specimen->mZoneAxis, gHKL, gVectorsSquared, &gNumGVectors);
  SortReflections(gHKL, gVectorsSquared, gNumGVectors);
  return gNumGVectors;
}
