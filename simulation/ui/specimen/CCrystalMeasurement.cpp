// Inquiry and measurement of the projected view, its overlay objects, the
// whole-view rotations, the re-orientation along a direction and the
// conversions between cell units, the Cartesian frame and the drawing area.

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/drawing/CurrentTool.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/NumericHelpers.h"
#include "crystal/Measurements.h"
#include "image/ui/dialogs/TDrawingArea.h"
#include "simulation/ui/specimen/CCrystal.h"

namespace {

constexpr double kDegreesPerRadian = 180.0 / 3.1415926;

double Length(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }

}  // namespace

void CCrystal::atomName(const SAtom& atom, char* name) {
  EncodeAtomName(name, 8, atom.atom.symbol ? atom.atom.symbol : "", atom.atom.tag);
}

void CCrystal::Inquire(const QPoint& point) {
  SAtom* hit = pickMeasured(point);
  if (!hit) return;
  const SAtom atom = *hit;
  repaint();
  TMatrix inverse;
  InvertMatrix(mTransformationMatrix, inverse);
  const TVector r = inverse * TVector{atom.viewX, atom.viewY, atom.viewZ, 0.0};
  char name[16];
  atomName(atom, name);
  char text[80];
  std::snprintf(text, sizeof text, "%s: at (%.3f,%.3f,%.3f)", name, r.x, r.y, r.z);
  WriteInfo(text);
}

void CCrystal::MeasureDistance(const QPoint& point) {
  SAtom* hit = pickMeasured(point);
  if (!hit) {
    InterfaceBeep();
    return;
  }
  char text[80], first[16], second[16];
  if (mDistanceState == 0) {
    mFirstAtom = *hit;
    mDistanceState = 1;
    AddObject(new TLineMeasurement(nullptr, &mFirstAtom, nullptr));
    atomName(mFirstAtom, first);
    std::snprintf(text, sizeof text, "First Atom %s' at x = %.2f , y = %.2f , z = %.2f", first, mFirstAtom.viewX,
                  mFirstAtom.viewY, mFirstAtom.viewZ);
    WriteInfo(text);
    return;
  }
  mSecondAtom = *hit;
  mDistanceState = 0;
  if (mObjects)
    if (TObject* newest = mObjects->GetObjectOfType(FourCharCode("meas"), 0))
      static_cast<TLineMeasurement*>(newest)->SetSecondAtom(&mSecondAtom);
  const double dx = mSecondAtom.viewX - mFirstAtom.viewX, dy = mSecondAtom.viewY - mFirstAtom.viewY,
               dz = mSecondAtom.viewZ - mFirstAtom.viewZ;
  atomName(mFirstAtom, first);
  atomName(mSecondAtom, second);
  std::snprintf(text, sizeof text, "Dist. between %s' and '%s' :Real: %.2f A,  Proj : %.2f A", first, second,
                Length(dx, dy, dz), Length(dx, dy, 0.0));
  WriteInfo(text);
}

void CCrystal::MeasureAngle(const QPoint& point) {
  SAtom* hit = pickMeasured(point);
  if (!hit) {
    InterfaceBeep();
    return;
  }
  char text[80], name[16];
  if (mAngleState == 0) {
    mFirstAtom = *hit;
    mAngleState = 1;
    AddObject(new TAngleMeasurement(nullptr, &mFirstAtom, nullptr, nullptr));
    atomName(mFirstAtom, name);
    std::snprintf(text, sizeof text, "First Atom %s' at x = %.2f , y = %.2f , z = %.2f", name, mFirstAtom.viewX,
                  mFirstAtom.viewY, mFirstAtom.viewZ);
    WriteInfo(text);
    return;
  }
  TAngleMeasurement* newest =
      mObjects ? static_cast<TAngleMeasurement*>(mObjects->GetObjectOfType(FourCharCode("angl"), 0)) : nullptr;
  if (mAngleState == 1) {
    mSecondAtom = *hit;
    mAngleState = 2;
    if (newest) newest->SetSecondAtom(&mSecondAtom);
    atomName(mSecondAtom, name);
    std::snprintf(text, sizeof text, "First Atom %s' at x = %.2f , y = %.2f , z = %.2f", name, mSecondAtom.viewX,
                  mSecondAtom.viewY, mSecondAtom.viewZ);
    WriteInfo(text);
    return;
  }
  mThirdAtom = *hit;
  if (newest) newest->SetThirdAtom(&mThirdAtom);
  mAngleState = 0;
  const double u[3] = {mFirstAtom.viewX - mSecondAtom.viewX, mFirstAtom.viewY - mSecondAtom.viewY,
                       mFirstAtom.viewZ - mSecondAtom.viewZ};
  const double w[3] = {mThirdAtom.viewX - mSecondAtom.viewX, mThirdAtom.viewY - mSecondAtom.viewY,
                       mThirdAtom.viewZ - mSecondAtom.viewZ};
  auto angle = [](double dot, double lu, double lw) {
    if (!(lu > 0.0 && lw > 0.0)) return 0.0;
    return std::acos(std::clamp(dot / (lu * lw), -1.0, 1.0)) * kDegreesPerRadian;
  };
  const double spatial = angle(u[0] * w[0] + u[1] * w[1] + u[2] * w[2], Length(u[0], u[1], u[2]), Length(w[0], w[1], w[2]));
  const double projected = angle(u[0] * w[0] + u[1] * w[1], Length(u[0], u[1], 0.0), Length(w[0], w[1], 0.0));
  std::snprintf(text, sizeof text, "Measured Angle:  %.2f Deg. Projected: %.2f", spatial, projected);
  WriteInfo(text);
}

// ---- overlays ----

void CCrystal::AddObject(TObject* object) {
  if (!object) return;
  if (!mObjects) mObjects = new TObjectList;
  object->SetParentWidget(mArea);
  mObjects->AddObject(object);
}

void CCrystal::RemoveObject(TObject* object) {
  if (mObjects && object) mObjects->RemoveObject(object);
}

void CCrystal::RemoveObject(int index) {
  if (mObjects) mObjects->RemoveObject(index);
}

void CCrystal::RemoveAllObjects() {
  if (!mObjects) return;
  mObjects->RemoveAllObjects();
  for (int i = 0; i < mNumViewAtoms; ++i) {
    SAtom& atom = mViewAtoms[i];
    if (atom.drawingState != kDrawPicked && atom.drawingState != kDrawPicked2) continue;
    atom.drawingState = atom.atom.drawingState = kDrawNormal;
    if (atom.atomIndex >= 0 && atom.atomIndex < mUnitCellCapacity) mUnitCellAtoms[atom.atomIndex].drawingState = kDrawNormal;
  }
}

void CCrystal::DeleteSelectedObjects() {
  if (!mObjects) return;
  for (int i = mObjects->count - 1; i >= 0; --i)
    if (TObject* object = mObjects->GetListObject(i); object && object->IsSelected()) mObjects->RemoveObject(object);
}

void CCrystal::DrawObjects(QPainter& painter) {
  if (!mObjects) return;
  for (int i = 0; i < mObjects->count; ++i)
    if (TObject* object = mObjects->GetListObject(i)) object->Draw(painter);
}

// ---- orientation and rotations ----

void CCrystal::DrawCrystal(TVector& direction) {
  mMagnification = 1.0f;
  mViewDirection = direction;
  TVector copy = direction;
  SetTransformationMatrix(copy);
  CreateUnitCellViewAtoms();
  repaint();
}

namespace {

TMatrix RotationRows(float c, float s, int axis) {
  TMatrix r(1.0);
  if (axis == 0) r(1, 1) = c, r(1, 2) = s, r(2, 1) = -s, r(2, 2) = c;
  if (axis == 1) r(0, 0) = c, r(0, 2) = -s, r(2, 0) = s, r(2, 2) = c;
  if (axis == 2) r(0, 0) = c, r(0, 1) = s, r(1, 0) = -s, r(1, 1) = c;
  return r;
}

}  // namespace

void CCrystal::Rotate(int dx, int dy, bool aboutViewAxis) {
  const double toRadians = M_PI / 180.0;
  if (aboutViewAxis) {
    const float phi = float((dx - dy) * 0.1 * toRadians);
    if (phi != 0.0f) mDisRotMatrix = mDisRotMatrix * RotationRows(std::cos(phi), std::sin(phi), 2);
  } else {
    const float phi = float(dx * 0.1 * toRadians);
    if (phi != 0.0f) mDisRotMatrix = mDisRotMatrix * RotationRows(std::cos(phi), std::sin(phi), 1);
    const float theta = float(dy * 0.1 * toRadians);
    if (theta != 0.0f) mDisRotMatrix = mDisRotMatrix * RotationRows(std::cos(theta), std::sin(theta), 0);
  }
  TransposeMatrix(mTMatrix * mDisRotMatrix, mTransformationMatrix);
  SetCenter();
  UpdateViewAtoms();
}

void CCrystal::Rotate(TypeRotAxis axis, float degrees) {
  SetDisRotMatrix(axis, float(degrees * M_PI / 180.0));
  TransposeMatrix(mTMatrix * mDisRotMatrix, mTransformationMatrix);
  SetCenter();
  UpdateViewAtoms();
}

void CCrystal::Rotate(TVector& axis, float degrees) {
  SetDisRotMatrix(axis, float(degrees * M_PI / 180.0));
  TransposeMatrix(mTMatrix * mDisRotMatrix, mTransformationMatrix);
  SetCenter();
  UpdateViewAtoms();
}

void CCrystal::SetDisRotMatrix(TVector axis, float angle) {
  NormalizeVector(axis);
  const float kx = float(axis.x), ky = float(axis.y), kz = float(axis.z);
  const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
  TMatrix r(1.0);
  r(0, 0) = kx * kx + (ky * ky + kz * kz) * c, r(0, 1) = kx * ky * t - kz * s, r(0, 2) = kx * kz * t + ky * s;
  r(1, 0) = kx * ky * t + kz * s, r(1, 1) = ky * ky + (kx * kx + kz * kz) * c, r(1, 2) = ky * kz * t - kx * s;
  r(2, 0) = kx * kz * t - ky * s, r(2, 1) = ky * kz * t + kx * s, r(2, 2) = kz * kz + (kx * kx + ky * ky) * c;
  mDisRotMatrix = mDisRotMatrix * r;
}

// ---- conversions ----

void CCrystal::ConvertFromRelativeABCCoordinatesToXYZCoordinates(TVector& v) {
  TMatrix transposed;
  TransposeMatrix(mTMatrix, transposed);
  const double t = v.t;
  v = transposed * TVector{v.x, v.y, v.z, 0.0};
  v.t = t;
}

void CCrystal::ConvertFromXYZCoordinatesToRelativeABCCoordinates(TVector& v) {
  TMatrix transposed, inverse;
  TransposeMatrix(mTMatrix, transposed);
  InvertMatrix(transposed, inverse);
  const double t = v.t;
  v = inverse * TVector{v.x, v.y, v.z, 0.0};
  v.t = t;
}

namespace {

// M·n/2 (3 x 3 block): the middle of the shown block in view coordinates.
TVector BlockMiddle(const TMatrix& m, int na, int nb, int nc) {
  TVector half;
  half.x = 0.5 * (m(0, 0) * na + m(0, 1) * nb + m(0, 2) * nc);
  half.y = 0.5 * (m(1, 0) * na + m(1, 1) * nb + m(1, 2) * nc);
  half.z = 0.5 * (m(2, 0) * na + m(2, 1) * nb + m(2, 2) * nc);
  return half;
}

}  // namespace

// The rotation block only: the matrix's fourth column holds the screen
// centre in pixels, which has no place in Cartesian coordinates (and the
// reverse conversion could not undo it).
void CCrystal::ConvertFromCrystalObjectABCToXYZVector(TVector& v) {
  TMatrix rotation(mTransformationMatrix);
  for (int r = 0; r < 3; ++r) rotation(r, 3) = 0.0;
  TVector w = rotation * TVector{v.x, v.y, v.z, 0.0};
  w.t = v.t;
  const TVector half = BlockMiddle(mTransformationMatrix, mNumCellsA, mNumCellsB, mNumCellsC);
  v = TVector{w.x - half.x + mPan[0], w.y - half.y + mPan[1], w.z - half.z, w.t};
}

void CCrystal::ConvertFromXYZToCrystalObjectABCVector(TVector& v) {
  const TVector half = BlockMiddle(mTransformationMatrix, mNumCellsA, mNumCellsB, mNumCellsC);
  const TVector q{v.x + half.x - mPan[0], v.y + half.y - mPan[1], v.z + half.z, 0.0};
  TMatrix inverse;
  InvertMatrix(mTransformationMatrix, inverse);
  const double t = v.t;
  v = inverse * q;
  v.t = t;
}

void CCrystal::ConvertFromCrystalObjectXYZToViewVector(TVector& v) {
  mScale = 1.0f / mInvScale;
  const int h = mDisplayRect.bottom - mDisplayRect.top;
  TMatrix transposed;
  TransposeMatrix(mDisRotMatrix, transposed);
  const TVector w = transposed * TVector{v.x, v.y, v.z, 0.0} * double(mScale) + mViewCenter;
  v = TVector{w.x, h - w.y, w.z, v.t};
}

FPoint3D CCrystal::ConvertFromCrystalObjectXYZToViewPoint(FPoint3D& p) {
  TVector v{p.x, p.y, p.z, 0.0};
  ConvertFromCrystalObjectXYZToViewVector(v);
  return FPoint3D(v.x, v.y, v.z);
}

void CCrystal::ConvertFromViewToCrystalObjectXYZVector(TVector& v) {
  mScale = 1.0f / mInvScale;
  const int h = mDisplayRect.bottom - mDisplayRect.top;
  const TVector q{((v.x) - mViewCenter.x) / mScale, ((h - v.y) - mViewCenter.y) / mScale, (v.z - mViewCenter.z) / mScale,
                  0.0};
  TMatrix transposed, inverse;
  TransposeMatrix(mDisRotMatrix, transposed);
  InvertMatrix(transposed, inverse);
  const double t = v.t;
  v = inverse * q;
  v.t = t;
}

FPoint3D CCrystal::ConvertFromViewToCrystalObjectXYZPoint(FPoint3D& p) {
  TVector v{p.x, p.y, p.z, 0.0};
  ConvertFromViewToCrystalObjectXYZVector(v);
  return FPoint3D(v.x, v.y, v.z);
}

void CCrystal::RecipToCartVector(TVector& g, TVector& out) {
  TMatrix inverse, product, transposed;
  InvertMatrix(mSMatrix, inverse);
  product = inverse * mTMatrix;
  TransposeMatrix(product, transposed);
  out = transposed * TVector{g.x, g.y, g.z, 0.0};
}
