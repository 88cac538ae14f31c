#include "crystal/SymmetryOperators.h"
#include "simulation/specimen/TSpecimen.h"

#include <QWidget>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

TMatrix TSpecimen::DefaultMonoLayerBounds() {
  TMatrix bounds(1.0);
  const double column0[3] = {0.5, 0.5, double(0.6f)};
  for (int r = 0; r < 3; ++r) {
    bounds(r, 0) = column0[r];
    bounds(r, 1) = 1.0;
    bounds(r, 2) = 1.0;
  }
  return bounds;
}

void TSpecimen::ResetMonoLayerBounds() {
  if (!mMonoLayerBoundsSet) mMonoLayerBounds = DefaultMonoLayerBounds();
}

// An orthogonal cell of the box edges with identity transforms.
void TSpecimen::setBoxCell(float x, float y, float z) {
  mA = x, mB = y, mC = z;
  mAlpha = mBeta = mGamma = std::numbers::pi / 2.0;
  mAlphaStar = mBetaStar = mGammaStar = std::numbers::pi / 2.0;
  mAStar = 1.0 / mA, mBStar = 1.0 / mB, mCStar = 1.0 / mC;
  mCosAlpha = mCosBeta = mCosGamma = 0.0;
  mSinAlpha = mSinBeta = mSinGamma = 1.0;
  mCosAlphaStar = mCosBetaStar = mCosGammaStar = 0.0;
  mSinAlphaStar = mSinBetaStar = mSinGammaStar = 1.0;
  mVolume = mA * mB * mC;
  mRecipVolume = 1.0 / mVolume;
  mLatticeTransform = 1.0;
  mCoordinateTransform = 1.0;
  mCellVectors = 1.0;
  mCellA = TVector{mA, 0.0, 0.0, 0.0};
  mCellB = TVector{0.0, mB, 0.0, 0.0};
  mCellC = TVector{0.0, 0.0, mC, 0.0};
}

void TSpecimen::DefineMonoLayer() {
  if (!mMonoLayerBoundsSet) {
    mMonoLayerBounds = DefaultMonoLayerBounds();
    const float a = float(mA), b = float(mB), c = float(mC);
    mMonoLayerSize[0] = 1.5f * a - (-0.5f * a);
    mMonoLayerSize[1] = 1.5f * b - (-0.5f * b);
    mMonoLayerSize[2] = 1.5f * c - (-0.5f * c);
    mMonoLayerBoundsSet = true;
  }
  const double box[3] = {mMonoLayerSize[0], mMonoLayerSize[1], mMonoLayerSize[2]};
  const double edges[3] = {mA, mB, mC};
  // The atoms of the shown cell, face images included.
  mNumCellsA = mNumCellsB = mNumCellsC = 1;
  CreateUnitCellViewAtoms();
  std::vector<TAtom> taken;
  for (int i = 0; i < mNumScreenAtoms; ++i) {
    const TAtom& atom = mScreenAtoms[i].atom;
    const double p[3] = {atom.x, atom.y, atom.z};
    double q[3];
    bool inside = true;
    for (int k = 0; k < 3; ++k) {
      q[k] = (p[k] - 0.5) * edges[k] / box[k] + 0.5;
      inside = inside && q[k] >= 0.0 && q[k] <= 1.0;
    }
    if (!inside) continue;
    TAtom copy(atom);
    copy.coordinationShape = nullptr;
    copy.x = q[0], copy.y = q[1], copy.z = q[2];
    copy.basisIndex = -1;
    taken.push_back(copy);
  }
  setBoxCell(mMonoLayerSize[0], mMonoLayerSize[1], mMonoLayerSize[2]);
  mViewDirection = mZoneAxis;
  delete[] mBasisAtoms;
  mBasisAtoms = new TAtom[std::max<size_t>(taken.size(), 1)];
  for (size_t i = 0; i < taken.size(); ++i) mBasisAtoms[i] = taken[i];
  mNumBasisAtoms = int32_t(taken.size());
  finishMonoLayer();
}

void TSpecimen::UpdateMonoLayer() {
  const float box[3] = {mMonoLayerSize[0], mMonoLayerSize[1], mMonoLayerSize[2]};
  const float edges[3] = {float(mA), float(mB), float(mC)};
  for (int i = 0; i < mNumBasisAtoms; ++i) {
    double* p[3] = {&mBasisAtoms[i].x, &mBasisAtoms[i].y, &mBasisAtoms[i].z};
    for (int k = 0; k < 3; ++k) *p[k] = (float(*p[k]) - 0.5f) * edges[k] / box[k] + 0.5f;
  }
  setBoxCell(box[0], box[1], box[2]);
  finishMonoLayer();
}

// Sorting, the single identity operator, the unit-cell atoms, the stored
// rotations and the view of the box.
void TSpecimen::finishMonoLayer() {
  SortAtomsByElementAndSetTypes();
  for (TMatrix& m : mSymops) m = 1.0;
  std::memset(mSymopText, 0, sizeof(mSymopText));
  std::strcpy(mSymopText[0], "x,y,z");
  DecodeGeneralSymop(mSymopText[0], &mSymops[0]);
  mNumSymops = 1;
  mSpaceGroup = 1;
  AllocateAtoms(mNumBasisAtoms);
  mCellAtomCapacity = mNumBasisAtoms;
  ApplySymmops();
  if (mMonoLayerRotY != 0.0f) RotateMonoLayer(mMonoLayerRotY, yAxis);
  if (mMonoLayerRotX != 0.0f) RotateMonoLayer(-mMonoLayerRotX, xAxis);
  SetReciprocalSpace();
  CreateView(1, 1, 1);
  SetTMatrix();
  SetSMatrix();
  // The view of the box along its c edge, sized to the drawing area.
  if (QWidget* widget = GetDrawingWidget()) {
    const QRect r = widget->rect();
    SetObjectRect(r.left(), r.top(), r.right(), r.bottom());
    mDisplayWidth = int16_t(r.width());
    mDisplayHeight = int16_t(r.height());
  } else {
    SetObjectRect(0, 0, 760, 480);
    mDisplayWidth = 760;
    mDisplayHeight = 480;
  }
  mMagnification = 1.0f;
  mRotationAngleX = mRotationAngleY = 0.0f;
  SetTransformationMatrix(TVector{0.0, 0.0, 1.0, 0.0});
  CreateUnitCellViewAtoms();
  SetCenter();
  UpdateViewAtoms();
  // The layer is simulated through its whole box height only.
  mThickness = TVector{mC, mC, 0.0, 0.0};
}

void TSpecimen::RotateMonoLayer(float angle, TypeRotAxis axis) {
  if (angle == 0.0f) return;
  RotateMonoLayerAtoms(angle, axis);
  CreateUnitCellViewAtoms();
}

void TSpecimen::RotateMonoLayerAtoms(float angle, TypeRotAxis axis) {
  TurnMonoLayerAtoms(mAtoms, mNumAtoms, mA, mB, mC, angle, axis);
}

void TurnMonoLayerAtoms(TAtom* atoms, int count, double a, double b, double c, float angle, TypeRotAxis axis) {
  if (angle == 0.0f) return;
  const float theta = angle * float(std::numbers::pi) / 180.0f;
  const double cs = std::cos(theta), sn = std::sin(theta);
  double r[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  if (axis == xAxis) {
    r[1][1] = cs, r[1][2] = sn, r[2][1] = -sn, r[2][2] = cs;
  } else if (axis == yAxis) {
    r[0][0] = cs, r[0][2] = -sn, r[2][0] = sn, r[2][2] = cs;
  } else if (axis == zAxis) {
    r[0][0] = cs, r[0][1] = sn, r[1][0] = -sn, r[1][1] = cs;
  }
  const double edges[3] = {a, b, c};
  for (int i = 0; i < count; ++i) {
    double* p[3] = {&atoms[i].x, &atoms[i].y, &atoms[i].z};
    double v[3];
    for (int k = 0; k < 3; ++k) v[k] = (*p[k] - 0.5) * edges[k];
    for (int k = 0; k < 3; ++k) *p[k] = (r[k][0] * v[0] + r[k][1] * v[1] + r[k][2] * v[2]) / edges[k] + 0.5;
  }
}

void TSpecimen::CalculateMonoLayerDimensions(TVector& direction, double& x, double& y, double& z, bool centre) {
  mCrystal->SetViewingDirection(direction);
  const TMatrix& view = mCrystal->mViewMatrix;
  // The bounding box of the crystal cell in the view frame (z along the
  // direction): per axis the sums of the negative and of the positive
  // components of the three mapped edges.
  float low[3] = {0.0f, 0.0f, 0.0f}, high[3] = {0.0f, 0.0f, 0.0f};
  for (int axis = 0; axis < 3; ++axis)
    for (int edge = 0; edge < 3; ++edge) {
      const float component = float(view(axis, edge));
      (component < 0.0f ? low : high)[axis] += component;
    }
  double* out[3] = {&x, &y, &z};
  for (int axis = 0; axis < 3; ++axis) *out[axis] = double(high[axis] - low[axis]);
  if (!centre) return;
  for (int axis = 0; axis < 3; ++axis) {
    const float extent = high[axis] - low[axis];
    const float middle = (low[axis] + high[axis]) / 2.0f;
    if (mMonoLayerBoundsSet) {
      const float half = mMonoLayerSize[axis] / 2.0f;
      if (extent > 0.0f) mMonoLayerBounds(axis, 1) = mMonoLayerBounds(axis, 2) = double(half / extent);
      *out[axis] = double((middle + half) - (middle - half));
    } else {
      *out[axis] = (mMonoLayerBounds(axis, 1) + mMonoLayerBounds(axis, 2)) * double(extent);
    }
  }
}
