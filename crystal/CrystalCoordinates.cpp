// The crystal's coordinate conversions between fractional (ABC), Cartesian
// (XYZ = T^T ABC, T the orthogonalisation matrix whose rows are the
// Cartesian a, b, c), view and screen coordinates.

#include "crystal/TCrystal.h"

namespace {

TMatrix TransposeOf(const TMatrix& m) {
  TMatrix t;
  TransposeMatrix(m, t);
  return t;
}

TMatrix InverseOf(const TMatrix& m) {
  TMatrix inverse;
  InvertMatrix(m, inverse);
  return inverse;
}

}  // namespace

void TCrystal::ConvertFromRelativeABCCoordinatesToXYZCoordinates(TVector& p) {
  const double t = p.t;
  p = TransposeOf(mOrthoMatrix) * TVector{p.x, p.y, p.z, 0.0};
  p.t = t;
}

void TCrystal::ConvertFromXYZCoordinatesToRelativeABCCoordinates(TVector& p) {
  const double t = p.t;
  p = InverseOf(TransposeOf(mOrthoMatrix)) * TVector{p.x, p.y, p.z, 0.0};
  p.t = t;
}

FPoint3D TCrystal::ConvertFromRelativeABCCoordinatesToXYZCoordinates(FPoint3D p) {
  const TMatrix& t = mOrthoMatrix;
  return FPoint3D(t(0, 0) * p.x + t(1, 0) * p.y + t(2, 0) * p.z, t(0, 1) * p.x + t(1, 1) * p.y + t(2, 1) * p.z,
                  t(0, 2) * p.x + t(1, 2) * p.y + t(2, 2) * p.z);
}

FPoint3D TCrystal::ConvertFromXYZCoordinatesToRelativeABCCoordinates(FPoint3D p) {
  const TVector v = InverseOf(TransposeOf(mOrthoMatrix)) * TVector{p.x, p.y, p.z, 0.0};
  return FPoint3D(v.x, v.y, v.z);
}

void TCrystal::ConvertFromCrystalObjectABCToXYZVector(TVector& p) {
  const TMatrix& v = mViewMatrix;
  const TVector q = v * p;
  const double na = mNumCellsA / 2.0, nb = mNumCellsB / 2.0, nc = mNumCellsC / 2.0;
  p.x = q.x - (na * v(0, 0) + nb * v(0, 1) + nc * v(0, 2)) + mPanX;
  p.y = q.y - (na * v(1, 0) + nb * v(1, 1) + nc * v(1, 2)) + mPanY;
  p.z = q.z - (na * v(2, 0) + nb * v(2, 1) + nc * v(2, 2));
  p.t = q.t;
}

void TCrystal::ConvertFromXYZToCrystalObjectABCVector(TVector& p) {
  const TMatrix& v = mViewMatrix;
  const double na = mNumCellsA / 2.0, nb = mNumCellsB / 2.0, nc = mNumCellsC / 2.0;
  TVector q = p;
  q.x = p.x + (na * v(0, 0) + nb * v(0, 1) + nc * v(0, 2)) - mPanX;
  q.y = p.y + (na * v(1, 0) + nb * v(1, 1) + nc * v(1, 2)) - mPanY;
  q.z = p.z + (na * v(2, 0) + nb * v(2, 1) + nc * v(2, 2));
  // The translations of the view matrix act through the fourth component.
  q.x -= v(0, 3) * p.t;
  q.y -= v(1, 3) * p.t;
  q.z -= v(2, 3) * p.t;
  p = InverseOf(v) * TVector{q.x, q.y, q.z, 0.0};
  p.t = q.t;
}

void TCrystal::ConvertFromCrystalObjectXYZToViewVector(TVector& p) {
  const TVector q = TransposeOf(mDisplayRotation) * TVector{p.x, p.y, p.z, 0.0};
  const double height = mDisplayRect.bottom() - mDisplayRect.top() + 1;
  p = TVector{mScale * q.x + mViewOffset.x, height - (mScale * q.y + mViewOffset.y), mScale * q.z + mViewOffset.z,
              p.t};
}

FPoint3D TCrystal::ConvertFromViewToCrystalObjectXYZPoint(FPoint3D& p) {
  const double height = mDisplayRect.bottom() - mDisplayRect.top() + 1;
  const TVector r{(p.x - mViewOffset.x) / mScale, ((height - p.y) - mViewOffset.y) / mScale,
                  (p.z - mViewOffset.z) / mScale, -mViewOffset.t};
  const TVector q = InverseOf(TransposeOf(mDisplayRotation)) * r;
  return FPoint3D(q.x, q.y, q.z);
}

void TCrystal::ConvertFromViewToCrystalObjectXYZVector(TVector& p) {
  FPoint3D point(p.x, p.y, p.z);
  const FPoint3D q = ConvertFromViewToCrystalObjectXYZPoint(point);
  p = TVector{q.x, q.y, q.z, p.t};
}
