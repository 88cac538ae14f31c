#include "crystal/CoordinationShape.h"

#include <cmath>
#include <cstring>
#include <vector>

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

namespace {

TVector AsVector(const FPoint3D& p) { return TVector{p.x, p.y, p.z, 0.0}; }

// Angle key of q about the axis n, measured from c0: falls from 1 (along
// c0) through -1 (opposite) to -3 (just short of a full positive turn).
// Not a number for a corner on the axis.
float AngleKey(const TVector& c0, const TVector& q, const TVector& n) {
  const TVector r = c0 * n;
  const TVector v = q * n;
  const float cosine = float(r ^ (v / (r.length() * v.length())));
  const float sense = float((r * v) ^ n);
  return sense < 0.0f ? -2.0f - cosine : cosine;
}

// Orders the corners by their key about n, keeping the first one first;
// equal keys keep their order and corners without a key come last.
void OrderAbout(std::vector<TVector>& corners, const TVector& n) {
  if (corners.size() < 2) return;
  std::vector<TVector> ordered{corners[0]};
  std::vector<TVector> remaining(corners.begin() + 1, corners.end());
  while (!remaining.empty()) {
    size_t choice = 0;
    float best = -3.01f;
    for (size_t i = 0; i < remaining.size(); ++i) {
      const float key = AngleKey(ordered[0], remaining[i], n);
      if (key > best) {
        best = key;
        choice = i;
      }
    }
    ordered.push_back(remaining[choice]);
    remaining.erase(remaining.begin() + std::ptrdiff_t(choice));
  }
  corners = ordered;
}

}  // namespace

FPoint3D TPlane::center() {
  FPoint3D sum;
  const int n = int(mCorners.count);
  for (int i = 0; i < n; ++i)
    if (FPoint3D* corner = mCorners.GetObject(i)) {
      sum.x += corner->x;
      sum.y += corner->y;
      sum.z += corner->z;
    }
  if (n > 0) sum = FPoint3D(sum.x / n, sum.y / n, sum.z / n);
  return sum;
}

void TPlane::setDistanceFromOrigin(float d) {
  mPoint = FPoint3D(d * mNormal.x, d * mNormal.y, d * mNormal.z);
  mDistance = -double(d);
}

void TPlane::calculateNormal() {
  mNormalKnown = true;
  if (mCorners.count < 3) return;
  FPoint3D points[3] = {*mCorners.GetObject(0), *mCorners.GetObject(1), *mCorners.GetObject(2)};
  Plane plane(points);
  mNormal.x = plane.normal.x;
  mNormal.y = plane.normal.y;
  mNormal.z = plane.normal.z;
  mPoint = plane.point;
}

void TPlane::setNormal(Plane& plane) {
  mNormal.x = plane.normal.x;
  mNormal.y = plane.normal.y;
  mNormal.z = plane.normal.z;
  mPoint = plane.point;
  mNormalKnown = true;
}

void TPlane::sort() {
  const int n = int(mCorners.count);
  if (n == 0) return;
  const FPoint3D mean = center();
  std::vector<TVector> corners;
  for (int i = 0; i < n; ++i) {
    const FPoint3D* c = mCorners.GetObject(i);
    corners.push_back(TVector{c->x - mean.x, c->y - mean.y, c->z - mean.z, 0.0});
  }
  const TVector axis{mNormal.x, mNormal.y, mNormal.z, 0.0};
  OrderAbout(corners, axis);
  for (int i = 0; i < n; ++i) *mCorners.GetObject(i) = FPoint3D(corners[size_t(i)].x + mean.x,
                                                                  corners[size_t(i)].y + mean.y,
                                                                  corners[size_t(i)].z + mean.z);
  const double k = double(float(axis ^ AsVector(*mCorners.GetObject(0)))) / (axis.length() * axis.length());
  mPoint = FPoint3D(k * mNormal.x, k * mNormal.y, k * mNormal.z);
  mDistance = -(axis ^ AsVector(mPoint));
}

void TPlane::sort(TVector& axis) {
  mNormal = axis;
  const int n = int(mCorners.count);
  if (n == 0) return;
  std::vector<TVector> corners;
  for (int i = 0; i < n; ++i) corners.push_back(AsVector(*mCorners.GetObject(i)));
  const TVector direction{axis.x, axis.y, axis.z, 0.0};
  OrderAbout(corners, direction);
  for (int i = 0; i < n; ++i) *mCorners.GetObject(i) = FPoint3D(corners[size_t(i)]);
  const double k = double(float(direction ^ corners[0])) / (direction.length() * direction.length());
  mNormal.x *= k;
  mNormal.y *= k;
  mNormal.z *= k;
  mPoint = FPoint3D(mNormal.x, mNormal.y, mNormal.z);
  const double length = std::sqrt(mNormal.x * mNormal.x + mNormal.y * mNormal.y + mNormal.z * mNormal.z);
  if (length > 0.0) {
    mNormal.x /= length;
    mNormal.y /= length;
    mNormal.z /= length;
  }
  mDistance = -(TVector{mNormal.x, mNormal.y, mNormal.z, 0.0} ^ AsVector(mPoint));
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
