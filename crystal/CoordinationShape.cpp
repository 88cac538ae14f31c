#include "crystal/CoordinationShape.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include "crystal/CrystalSupport.h"
#include "crystal/TCrystalObject.h"

#include <algorithm>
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

TPlane::TPlane(const FPoint3D& corner) : TPlane() { mCorners.AddObject(new FPoint3D(corner)); }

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

using crystal_support::AsVector;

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
  // Fewer than three corners span no plane: leave the normal unknown rather
  // than set one of NaNs.
  if (mCorners.count < 3) return;
  mNormalKnown = true;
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
  double length = std::sqrt(mNormal.x * mNormal.x + mNormal.y * mNormal.y + mNormal.z * mNormal.z);
  if (!(length > 0.0)) {
    // The plane passes through the origin: no direction towards it, so the
    // normal keeps the direction of n (unit length), the point is the origin.
    mNormal = TVector{axis.x, axis.y, axis.z, axis.t};
    length = direction.length();
  }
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

namespace {

double RootOrZero(double squared) { return squared == 0.0 ? 0.0 : std::sqrt(squared); }

}  // namespace

double distance(FPoint3D& a, FPoint3D& b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return RootOrZero(dx * dx + dy * dy + dz * dz);
}

double distance(FPoint& a, FPoint& b) {
  const double dx = a.x - b.x, dy = a.y - b.y;
  return RootOrZero(dx * dx + dy * dy);
}

double distance(FPoint& a, QPoint& b) {
  const double dx = a.x - double(b.x()), dy = a.y - double(b.y());
  return RootOrZero(dx * dx + dy * dy);
}

double distance(FPoint3D& a, QPoint& b) {
  const double dx = a.x - double(b.x()), dy = a.y - double(b.y());
  return RootOrZero(dx * dx + dy * dy);
}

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
  if (other->mPlanes.count > 0)
    mPlanesCreated = true;
  else
    createPlanesFromVerticies();
}

void TCoordinationShape::updateStyle(TCoordinationShape* source) {
  if (!source) return;
  mColor = source->mColor;
  mOpacity = source->mOpacity;
  mShow = source->mShow;
}

void TCoordinationShape::setCentralAtom(int atomicNumber, const char* label) {
  mCentralAtom = int16_t(atomicNumber);
  if (!label) return;
  std::strncpy(mCentralAtomLabel, label, 7);
  mCentralAtomLabel[7] = '\0';
}

namespace {

// Index of the vector in rest with the greatest cosine to p; the later of
// equal ones wins.
size_t ClosestInAngle(const TVector& p, const std::vector<TVector>& rest) {
  size_t best = 0;
  float bestCosine = -2.0f;
  for (size_t i = 0; i < rest.size(); ++i) {
    const float cosine = float((p ^ rest[i]) / (p.length() * rest[i].length()));
    if (cosine >= bestCosine) {
      bestCosine = cosine;
      best = i;
    }
  }
  return best;
}

}  // namespace

void TCoordinationShape::createPlanesFromVerticies() {
  if (mPlanes.count > 0) return;
  mPlanesCreated = true;
  const int n = int(mVertices.count);
  std::vector<int> corners;  // three corner indices per face
  if (n == 4) {
    corners = {0, 1, 2, 0, 2, 3, 0, 3, 1, 1, 2, 3};
  } else if (n == 6) {
    std::vector<TVector> bonds;
    for (int i = 0; i < n; ++i) {
      TVector v = mVertices.GetObject(i)->position;
      if (mCrystal) mCrystal->ConvertFromRelativeABCCoordinatesToXYZCoordinates(v);
      bonds.push_back(v);
    }
    std::vector<float> lengths;
    for (const TVector& v : bonds) lengths.push_back(float(v.length()));
    const float longest = *std::max_element(lengths.begin(), lengths.end());
    const float shortest = *std::min_element(lengths.begin(), lengths.end());
    int apex = int(std::find(lengths.begin(), lengths.end(), longest) - lengths.begin());
    if (shortest != longest && std::count(lengths.begin(), lengths.end(), shortest) == 2)
      apex = int(std::find(lengths.begin(), lengths.end(), shortest) - lengths.begin());
    // Order by angle to the apex: the four equatorial corners, then the
    // opposite one.
    std::vector<TVector> ordered{bonds[size_t(apex)]}, rest;
    for (int i = 0; i < n; ++i)
      if (i != apex) rest.push_back(bonds[size_t(i)]);
    while (!rest.empty()) {
      const size_t k = ClosestInAngle(ordered[0], rest);
      ordered.push_back(rest[k]);
      rest.erase(rest.begin() + std::ptrdiff_t(k));
    }
    // Around the equator, each corner followed by its nearest in angle.
    rest = {ordered[2], ordered[3], ordered[4]};
    TVector reference = ordered[1];
    for (int k = 2; k <= 4; ++k) {
      const size_t choice = ClosestInAngle(reference, rest);
      ordered[size_t(k)] = rest[choice];
      reference = rest[choice];
      rest.erase(rest.begin() + std::ptrdiff_t(choice));
    }
    int index[6] = {0, 0, 0, 0, 0, 0};
    for (int k = 0; k < 6; ++k)
      for (int i = 0; i < n; ++i)
        if (isEqual3(ordered[size_t(k)], bonds[size_t(i)])) {
          index[k] = i;
          break;
        }
    const int a = index[0], e1 = index[1], e2 = index[2], e3 = index[3], e4 = index[4], b = index[5];
    corners = {a, e1, e2, a, e2, e3, a, e3, e4, a, e4, e1, b, e1, e2, b, e2, e3, b, e3, e4, b, e4, e1};
  }
  for (size_t f = 0; f + 2 < corners.size(); f += 3) {
    auto* face = new TPlane;
    for (size_t k = f; k < f + 3; ++k) {
      const TVector& p = mVertices.GetObject(corners[k])->position;
      face->mCorners.AddObject(new FPoint3D(p.x, p.y, p.z));
    }
    mPlanes.AddObject(face);
  }
}

void TCoordinationShape::setCenter(float x, float y, float z) { mCenter = TVector{x, y, z, mCenter.t}; }

// ---- painting ----

void TCoordinationShape::Draw(QPainter& painter) {
  const QBrush savedBrush = painter.brush();
  const int numCorners = int(mVertices.count);
  if (numCorners == 0) return;
  TVector light{-1.3, 0.7, 4.0, 0.0};
  const double lightLength = light.length();
  light = TVector{light.x / lightLength, light.y / lightLength, light.z / lightLength, 0.0};
  if (!mPlanesCreated) createPlanesFromVerticies();

  // Corner positions relative to the centre, in view coordinates.
  auto toView = [&](double x, double y, double z) {
    TVector v{mCenter.x + x, mCenter.y + y, mCenter.z + z, 0.0};
    if (mCrystal) mCrystal->ConvertFromCrystalObjectABCToViewVector(v);
    return v;
  };
  TVector centroid{0, 0, 0, 0};
  for (int i = 0; i < numCorners; ++i) {
    const TVertex* vertex = mVertices.GetObject(i);
    const TVector v = toView(vertex->position.x, vertex->position.y, vertex->position.z);
    centroid = TVector{centroid.x + v.x, centroid.y + v.y, centroid.z + v.z, 0.0};
  }
  centroid = TVector{centroid.x / numCorners, centroid.y / numCorners, centroid.z / numCorners, 0.0};

  // Outward normals (the plane through three corners, seen from the
  // centroid, points away from it) and which faces turn to the viewer.
  for (int f = 0; f < int(mPlanes.count); ++f) {
    TPlane* face = mPlanes.GetObject(f);
    if (!face || face->mCorners.count < 3) continue;
    FPoint3D points[3];
    for (int k = 0; k < 3; ++k) {
      const FPoint3D* c = face->mCorners.GetObject(k);
      const TVector v = toView(c->x, c->y, c->z);
      points[k] = FPoint3D(v.x - centroid.x, v.y - centroid.y, v.z - centroid.z);
    }
    const Plane plane(points);
    face->mFrontFacing = !(plane.normal.z < 0.0);
    face->mNormal = TVector{plane.normal.x, plane.normal.y, plane.normal.z, 0.0};
    face->mNormalKnown = true;
  }

  for (int f = 0; f < int(mPlanes.count); ++f) {
    TPlane* face = mPlanes.GetObject(f);
    if (!face || !face->mFrontFacing) continue;
    QPolygonF polygon;
    for (int k = 0; k < int(face->mCorners.count); ++k) {
      const FPoint3D* c = face->mCorners.GetObject(k);
      const TVector v = toView(c->x, c->y, c->z);
      polygon << QPointF(v.x, v.y);
    }
    QColor color;
    ConvertRGBColorToQColor(&mColor, &color);
    if (mCrystal) {
      const float shade = float(face->mNormal ^ light) * 0.4f + 0.6f;
      color.setRgbF(std::clamp(float(color.redF()) * shade, 0.0f, 1.0f),
                    std::clamp(float(color.greenF()) * shade, 0.0f, 1.0f),
                    std::clamp(float(color.blueF()) * shade, 0.0f, 1.0f));
    }
    color.setAlphaF(std::clamp(mOpacity, 0.0f, 1.0f));
    painter.setBrush(color);
    QPainterPath path;
    path.addPolygon(polygon);
    path.closeSubpath();
    painter.drawPath(path);
  }
  painter.setBrush(savedBrush);
}
