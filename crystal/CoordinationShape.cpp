#include "crystal/CoordinationShape.h"

#include <cstring>

TPlane::TPlane() : mColor(RGBred) {}

TPlane::TPlane(Plane& plane) : TPlane() {
  mNormal = TVector{plane.normal.x, plane.normal.y, plane.normal.z, 0.0};
  mPoint = plane.point;
  mDistance = plane.d;
  mNormalKnown = true;
}

TPlane::TPlane(Plane* plane) : TPlane(*plane) {}

TPlane::TPlane(TPlane* other) : TObject(static_cast<TObject*>(other)) {
  for (int i = 0; i < int(other->mCorners.count); ++i)
    if (FPoint3D* corner = other->mCorners.GetObject(i)) mCorners.AddObject(new FPoint3D(*corner));
  mOpacity = other->mOpacity;
  mColor = other->mColor;
  mNormal = other->mNormal;
  mPoint = other->mPoint;
  mDistance = other->mDistance;
  mNormalKnown = other->mNormalKnown;
}

double distance(FPoint3D& p, TPlane& plane) {
  return (p.x - plane.mPoint.x) * plane.mNormal.x + (p.y - plane.mPoint.y) * plane.mNormal.y +
         (p.z - plane.mPoint.z) * plane.mNormal.z;
}

double distance(FPoint3D& p, TPlane* plane) { return distance(p, *plane); }

TCoordinationShape::TCoordinationShape(TCrystalObject* crystal) : mCrystal(crystal), mColor(RGBred) {}

TCoordinationShape::TCoordinationShape(TCoordinationShape* other)
    : TObject(static_cast<TObject*>(other)),
      mCrystal(other->mCrystal),
      mCentralAtom(other->mCentralAtom),
      mLigandAtom(other->mLigandAtom),
      mColor(other->mColor),
      mOpacity(other->mOpacity),
      mShow(other->mShow) {
  std::memcpy(mCentralAtomLabel, other->mCentralAtomLabel, sizeof(mCentralAtomLabel));
  mCentralAtomLabel[7] = '\0';
  for (int i = 0; i < int(other->mVertices.count); ++i)
    if (TVertex* vertex = other->mVertices.GetObject(i)) mVertices.AddObject(new TVertex(*vertex));
  for (int i = 0; i < int(other->mPlanes.count); ++i)
    if (TPlane* plane = other->mPlanes.GetObject(i)) mPlanes.AddObject(new TPlane(plane));
  mPlanesCreated = other->mPlanesCreated || other->mPlanes.count > 0;
}

void TCoordinationShape::setCenter(float x, float y, float z) { mCenter = TVector{x, y, z, mCenter.t}; }
