// The crystal in its display: view transform (scale, centre, pan, viewing
// direction, hit testing), the screen atoms of the block view, and the
// rebuilding of the crystal as a larger cell (Extend).

#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "core/numeric/NumericHelpers.h"
#include "core/numeric/Random.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/ParallelParts.h"
#include "crystal/CoordinationShape.h"
#include "crystal/CrystalSupport.h"
#include "crystal/CrystalUi.h"
#include "crystal/TCrystal.h"

namespace {

// Rounds halves away from zero and keeps the 16-bit value the view stores.
int16_t Nearest16(float v) { return int16_t(inear(v)); }

using crystal_support::Row;

// The parts a large view's screen atoms are written or placed in, on the
// part threads: one for a small view.
size_t ViewParts(size_t n) {
  constexpr size_t kPerPart = 16384;
  constexpr int kMostParts = 8;
  return std::max<size_t>(1, std::min<size_t>(size_t(std::clamp(EngineThreadCount(), 1, kMostParts)), n / kPerPart));
}

}  // namespace

void TCrystal::SetBlockViewMatrix() { TransposeMatrix(mOrthoMatrix * mDisplayRotation, mViewMatrix); }

void TCrystal::CreateView(int16_t na, int16_t nb, int16_t nc, bool faceAtomsCounted) {
  if (!faceAtomsCounted) mNumFaceAtoms = CalculateNumFaceAtoms();
  const int64_t cells = int16_t(int(na) * int(nb) * int(nc));
  const int64_t perBlock = cells * (int64_t(mNumCellAtoms) + mNumFaceAtoms);
  // Every atom of the block and its images on the far faces: the most the
  // view of the block can show.
  ReserveScreenAtoms(perBlock > 0 ? perBlock : 0);
  mNumCellsA = na;
  mNumCellsB = nb;
  mNumCellsC = nc;
}

void TCrystal::SetTransformationMatrix(TVector direction) {
  TMatrix& rotation = mDisplayRotation;
  rotation = 1.0;
  SetBlockViewMatrix();
  const TVector d = mViewMatrix * TVector{direction.x, direction.y, direction.z, 0.0};
  const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  double phi = 0.0, theta = 0.0;
  if (!(d.x == 0.0 && d.y == 0.0) && length > 0.0) {
    theta = std::acos(std::clamp(d.z / length, -1.0, 1.0));
    if (d.x == 0.0)
      phi = d.y > 0 ? M_PI / 2 : -M_PI / 2;
    else if (d.y == 0.0)
      phi = d.x > 0 ? 0.0 : M_PI;
    else
      phi = (d.y > 0 ? 1.0 : -1.0) * std::acos(d.x / std::sqrt(d.x * d.x + d.y * d.y));
  }
  TMatrix rz(1.0), ry(1.0);
  rz(0, 0) = std::cos(phi); rz(0, 1) = -std::sin(phi);
  rz(1, 0) = std::sin(phi); rz(1, 1) = std::cos(phi);
  ry(0, 0) = std::cos(theta); ry(0, 2) = std::sin(theta);
  ry(2, 0) = -std::sin(theta); ry(2, 2) = std::cos(theta);
  rotation = rotation * rz * ry;
  SetBlockViewMatrix();

  // Roll about the viewing axis so that a points along +x of the view.
  const double u = mViewMatrix(0, 0), v = mViewMatrix(1, 0);
  double psi = 0.0;
  if (std::fabs(u) < 0.01 && std::fabs(v) < 0.01)
    psi = 0.0;
  else if (std::fabs(v) < 0.01)
    psi = u > 0 ? 0.0 : M_PI;
  else if (std::fabs(u) < 0.01)
    psi = v > 0 ? -M_PI / 2 : M_PI / 2;
  else
    psi = (v > 0 ? -1.0 : 1.0) * std::acos(u / std::sqrt(u * u + v * v));
  TMatrix roll(1.0);
  roll(0, 0) = std::cos(psi); roll(0, 1) = std::sin(psi);
  roll(1, 0) = -std::sin(psi); roll(1, 1) = std::cos(psi);
  rotation = rotation * roll;
  SetBlockViewMatrix();
  SetScale();
}

void TCrystal::UpdateDisplayRect(QRect& rect) {
  SetDisplayRect(rect);
  mDisplayWidth = int16_t(rect.right() - rect.left() + 1);
  mDisplayHeight = int16_t(rect.bottom() - rect.top() + 1);
  if (mRecipLattice) {
    const int cx = int(0.5 * mDisplayWidth), cy = int(0.5 * mDisplayHeight);
    mRecipLattice->SetObjectRect(cx - 4, cy - 4, cx + 3, cy + 3);
  }
  if (mType == FourCharCode("xsec"))
    SetScale(mDisplayWidth, mDisplayHeight);
  else
    SetScale();
  UpdateViewAtoms();
}

void TCrystal::SetScale() {
  const TMatrix& m = mViewMatrix;
  const double ex = std::fabs(m(0, 0) * mNumCellsA) + std::fabs(m(0, 1) * mNumCellsB) + std::fabs(m(0, 2) * mNumCellsC) + 2;
  const double ey = std::fabs(m(1, 0) * mNumCellsA) + std::fabs(m(1, 1) * mNumCellsB) + std::fabs(m(1, 2) * mNumCellsC) + 2;
  const float extent = float(std::max(ex, ey));
  const float sx = float(mDisplayWidth) * mWindowFraction / extent;
  const float sy = float(mDisplayHeight) * mWindowFraction / extent;
  mScale = mMagnification * std::min(sx, sy);
  mInverseScale = 1.0 / mScale;
  SetCenter();
}

void TCrystal::SetScale(float width, float height) {
  if (width != 0.0f && height != 0.0f) {
    mDisplayWidth = int16_t(inear(width));
    mDisplayHeight = int16_t(inear(height));
  }
  const float w = mDisplayDimensions[0], h = mDisplayDimensions[1];
  const float s = std::min(0.9f * mDisplayWidth, 0.9f * mDisplayHeight) / std::max(w, h);
  mScale = s;
  mInverseScale = 1.0 / s;
  SetCenter();
}

void TCrystal::GetDisplayDimensions(float& width, float& height, float& depth) {
  if (mViewMode != 1) {
    mDisplayDimensions[0] = float(mNumCellsA * mA);
    mDisplayDimensions[1] = float(mNumCellsB * mB);
    mDisplayDimensions[2] = float(mNumCellsC * mC);
  }
  width = mDisplayDimensions[0];
  height = mDisplayDimensions[1];
  depth = mDisplayDimensions[2];
}

void TCrystal::SetViewingDirection(TVector& direction) {
  mZoneAxis = direction;
  mViewDirection = direction;
  mRotationAngleX = mRotationAngleY = 0.0f;
  const TMatrix keptRotation = mDisplayRotation;
  SetTransformationMatrix(direction);
  CreateUnitCellViewAtoms();
  mViewMode = 0;
  mViewRotated = 0;
  (void)keptRotation;
}

void TCrystal::ResetView() {
  mPanX = mPanY = 0.0f;
  mGLValue = 0.0f;
  mDisplayRotation = 1.0;
  mViewDirection = mZoneAxis;
  mRotationAngleX = mRotationAngleY = 0.0f;
  SetTransformationMatrix(mZoneAxis);
  CreateUnitCellViewAtoms();
  mViewMode = 0;
  UpdateViewAtoms();
}

void TCrystal::SetCenter() {
  const TMatrix& m = mViewMatrix;
  float c[3];
  for (int i = 0; i < 3; ++i) c[i] = float(0.5 * Row(m, i, mNumCellsA, mNumCellsB, mNumCellsC));
  const float s = mScale;
  const int16_t t0 = Nearest16(float(mDisplayWidth / 2) - c[0] * s + mPanX);
  const int16_t t1 = Nearest16(float(mDisplayHeight / 2) - c[1] * s + mPanY);
  const int16_t t2 = Nearest16(-c[2] * s);
  mViewMatrix(0, 3) = t0;
  mViewMatrix(1, 3) = t1;
  mViewMatrix(2, 3) = t2;
  mViewOffset = TVector{double(t0), double(t1), double(t2), mViewOffset.t};
  mViewOrigin[0] = t0;
  mViewOrigin[1] = t1;
  if (mType == FourCharCode("xsec")) {
    mScreenCenter[0] = t0;
    mScreenCenter[1] = t1;
  } else {
    mScreenCenter[0] = int(mDisplayWidth / 2 + mPanX);
    mScreenCenter[1] = int(mDisplayHeight / 2 - mPanY);
  }
  mScreenCenter[2] = 0.0;
  if (mRecipLattice) {
    const int x = int(mScreenCenter[0]), y = int(mScreenCenter[1]);
    mRecipLattice->SetObjectRect(x - 4, y - 4, x + 3, y + 3);
  }
}

void TCrystal::Shift(int dx, int dy) {
  mPanX += dx;
  mPanY += mViewMode == 0 ? -dy : dy;
  SetCenter();
  UpdateViewAtoms();
}

void TCrystal::PanView(float dx, float dy) { Shift(int(dx), int(dy)); }

void TCrystal::UpdateViewAtoms() {
  const TMatrix& v = mViewMatrix;
  const double s = mScale;
  const bool blockView = mViewMode == 0;
  if (blockView) {
    mViewOffset = TVector{v(0, 3), v(1, 3), v(2, 3), mViewOffset.t};
    SetUCellFaces();
  }
  if (mViewDeferred) {
    mViewUpdateDeferred = true;
    return;
  }
  const int height = mDisplayRect.bottom() - mDisplayRect.top() + 1;
  // Each screen atom placed by itself: a large view's in parts on the part
  // threads, each part with the depth range of its atoms.
  const int64_t n = mNumScreenAtoms;
  const size_t parts = n > 0 ? ViewParts(size_t(n)) : 0;
  std::vector<std::array<float, 2>> ranges(parts);
  const auto placePart = [&](size_t part) {
    float lowest = 0.0f, highest = 0.0f;
    const int64_t begin = n * int64_t(part) / int64_t(parts), end = n * int64_t(part + 1) / int64_t(parts);
    for (int64_t i = begin; i < end; ++i) {
      SAtom& a = mScreenAtoms[i];
      const double qx = a.atom.x, qy = a.atom.y, qz = a.atom.z;
      a.viewX = Row(v, 0, qx, qy, qz);
      a.viewY = Row(v, 1, qx, qy, qz);
      a.viewZ = Row(v, 2, qx, qy, qz);
      a.screenX = int16_t(inear(s * a.viewX + mViewOffset.x));
      a.screenY = blockView ? int16_t(inear(height - (s * a.viewY + mViewOffset.y)))
                            : int16_t(inear(s * a.viewY + mViewOffset.y));
      a.screenDepth = blockView ? int16_t(inear(s * a.viewZ + v(2, 3))) : int16_t(inear(s * a.viewZ));
      a.screenRadius = inear(mAtomSizeFactor * s * a.atom.radius);
      if (i == begin || a.screenDepth < lowest) lowest = float(a.screenDepth);
      if (i == begin || a.screenDepth > highest) highest = float(a.screenDepth);
    }
    ranges[part] = {lowest, highest};
  };
  if (parts > 1)
    RunParts(int(parts), [&](int part) { placePart(size_t(part)); });
  else if (parts == 1)
    placePart(0);
  float lowest = 0.0f, highest = 0.0f;
  for (size_t part = 0; part < parts; ++part) {
    if (part == 0 || ranges[part][0] < lowest) lowest = ranges[part][0];
    if (part == 0 || ranges[part][1] > highest) highest = ranges[part][1];
  }
  const float margin = 0.01f * (highest - lowest);
  mDepthRange[0] = lowest - margin;
  mDepthRange[1] = highest + margin;
  SortScreenAtoms();
}

FPoint TCrystal::VectorToPoint(TVector p) {
  const TMatrix& m = mViewMatrix;
  const int x = inear(float(mScale * Row(m, 0, p.x, p.y, p.z) + m(0, 3)));
  const int y = inear(float(mScale * Row(m, 1, p.x, p.y, p.z) + m(1, 3)));
  FPoint result;
  result.x = mDisplayRect.left() + x;
  result.y = mDisplayRect.top() + mDisplayHeight - y;
  return result;
}

FPoint3D TCrystal::VectorToFPoint3D(TVector p) {
  const TMatrix& m = mViewMatrix;
  return FPoint3D(mDisplayRect.left() + mScale * Row(m, 0, p.x, p.y, p.z) + m(0, 3),
                  mDisplayRect.top() + mDisplayHeight - (mScale * Row(m, 1, p.x, p.y, p.z) + m(1, 3)),
                  mScale * Row(m, 2, p.x, p.y, p.z) + m(2, 3));
}

FPoint3D TCrystal::ConvertFromCrystalObjectXYZToViewPoint(FPoint3D& p) {
  TMatrix dt;
  TransposeMatrix(mDisplayRotation, dt);
  const TVector q = dt * TVector{p.x, p.y, p.z, 0.0};
  const int height = mDisplayRect.bottom() - mDisplayRect.top() + 1;
  return FPoint3D(mScale * q.x + mViewOffset.x, height - (mScale * q.y + mViewOffset.y), mScale * q.z + mViewOffset.z);
}

bool TCrystal::findAtom(QPoint& point, SAtom* out) {
  const std::span<SAtom> shown = ScreenAtoms();
  if (mViewMode != 0 && mViewMode != 1) return false;
  QPoint p = point;
  if (mViewMode == 1) p -= QPoint(mDisplayRect.left(), mDisplayRect.top());
  for (int i = int(shown.size()) - 1; i >= 0; --i) {
    SAtom& a = shown[i];
    if (a.drawingState == kDrawHidden) continue;
    const double dx = p.x() - a.screenX, dy = p.y() - a.screenY;
    const double r2 = double(a.screenRadius) * a.screenRadius;
    if (dx * dx + dy * dy < std::max(10.0, r2)) {
      point = QPoint(int(a.screenX + mDisplayRect.left()), int(a.screenY + mDisplayRect.top()));
      if (out) {
        *out = a;
        out->link = &a;
      }
      return true;
    }
  }
  return false;
}

bool TCrystal::InObject(QPoint& point) {
  SAtom found;
  QPoint p = point;
  if (findAtom(p, &found)) return true;
  return mRecipLattice && mRecipLattice->InObject(point);
}

// ---- screen atoms of the block view ----

int TCrystal::CalculateNumFaceAtoms() {
  int count = 0;
  for (int i = 0; i < mNumAtoms; ++i) count += FaceImagesOf(mAtoms[i]);
  return count;
}

void TCrystal::GrowScreenAtoms(int64_t capacity) {
  if (capacity <= mScreenAtomCapacity) return;
  auto* grown = static_cast<SAtom*>(SAtom::operator new[](size_t(capacity) * sizeof(SAtom)));
  const int32_t count = mNumScreenAtoms;
  for (int i = 0; i < count; ++i) {
    new (grown + i) SAtom(mScreenAtoms[i]);
    grown[i].atom.coordinationShape = mScreenAtoms[i].atom.coordinationShape;
    mScreenAtoms[i].atom.coordinationShape = nullptr;
  }
  ReleaseScreenAtoms();
  mScreenAtoms = grown;
  mScreenAtomCapacity = capacity;
  mMadeScreenAtoms = mNumScreenAtoms = count;
  mSelectedAtom = nullptr;
}

void TCrystal::AddViewAtom(double x, double y, double z, double perspective, double scale, int index, double radius,
                           CRGBColor*) {
  if (index < 0 || index >= mNumAtoms) return;
  // Grow instead of writing past the end (a view made before the atoms).
  if (mNumScreenAtoms >= mScreenAtomCapacity) GrowScreenAtoms(std::max<int64_t>(16, 2 * mScreenAtomCapacity));
  const TAtom& source = mAtoms[index];
  SAtom& a = ScreenAtomPlace(mNumScreenAtoms);
  delete a.atom.coordinationShape;
  a.atom.coordinationShape = nullptr;
  SetScreenAtom(a, x, y, z, perspective, scale, index, radius);
  if (source.coordinationShape) a.atom.coordinationShape = new TCoordinationShape(source.coordinationShape);
  ++mNumScreenAtoms;
}

void TCrystal::SetScreenAtom(SAtom& a, double x, double y, double z, double perspective, double scale, int index,
                             double radius) {
  const TAtom& source = mAtoms[index];
  const float rho = radius > 0 ? float(radius * mAtomSizeFactor)
                               : mAtomSizeFactor * (source.atomicNumber >= 1 && source.atomicNumber <= kNumTabulatedElements
                                                        ? gCovRad[source.atomicNumber - 1]
                                                        : 1.0f);
  a.atom = source;
  a.atom.coordinationShape = nullptr;
  a.atom.x = x;
  a.atom.y = y;
  a.atom.z = z;
  const TMatrix& m = mViewMatrix;
  a.viewX = Row(m, 0, x, y, z);
  a.viewY = Row(m, 1, x, y, z);
  a.viewZ = Row(m, 2, x, y, z);
  a.atomIndex = index;
  a.owner = this;
  double sx = scale * a.viewX + m(0, 3);
  double sy = scale * a.viewY + m(1, 3);
  const double sz = scale * a.viewZ + m(2, 3);
  double drawn = rho * scale;
  if (std::fabs(perspective) > 1e-6) {
    const double w = (perspective + sz) / perspective;
    sx = m(0, 3) + w * (sx - m(0, 3));
    sy = m(1, 3) + w * (sy - m(1, 3));
    drawn = rho * scale * w;
  }
  a.screenX = sx;
  a.screenY = (mDisplayRect.bottom() - mDisplayRect.top() + 1) - sy;
  a.screenDepth = sz;
  a.screenRadius = int32_t(drawn);
  a.drawingState = source.drawingState;
  a.siteIndex = source.siteIndex;
}

void TCrystal::CreatePlane() {
  mNumPlaneCorners = 0;
  const double h = mPlaneIndices.x, k = mPlaneIndices.y, l = mPlaneIndices.z;
  if (h == 0.0 && k == 0.0 && l == 0.0) return;
  // The lattice plane (hkl) is h x + k y + l z = constant in block
  // coordinates; it is moved through the centre of the block.
  Plane plane(h, k, l);
  const double delta = plane.normal.x * mNumCellsA / 2 + plane.normal.y * mNumCellsB / 2 + plane.normal.z * mNumCellsC / 2;
  plane.setDistanceFromOrigin(delta);
  SetPlanePolygon(plane, float(delta));
}

bool TCrystal::SetPlanePolygon(Plane& plane, float distance) {
  const double na = mNumCellsA, nb = mNumCellsB, nc = mNumCellsC;
  const FPoint3D corner[8] = {{0, 0, 0},   {na, 0, 0},   {0, nb, 0},   {na, nb, 0},
                              {0, 0, nc},  {na, 0, nc},  {0, nb, nc},  {na, nb, nc}};
  static constexpr int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                        {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  std::vector<FPoint3D> kept;
  for (const auto& edge : kEdges) {
    FPoint3D point;
    if (intersect3D_SegmentPlane(Segment{corner[edge[0]], corner[edge[1]]}, plane, &point) != 1) continue;
    for (double* v : {&point.x, &point.y, &point.z})
      if (std::fabs(*v) < 0.001) *v = 0.0;
    if (point.x < 0 || point.x > na || point.y < 0 || point.y > nb || point.z < 0 || point.z > nc) continue;
    // A corner of the block ends three edges: it is taken once.
    if (std::find(kept.begin(), kept.end(), point) != kept.end()) continue;
    kept.push_back(point);
  }
  if (kept.size() < 3) return false;

  delete mPlane;
  mPlane = new TPlane(plane);
  for (const FPoint3D& point : kept) mPlane->mCorners.AddObject(new FPoint3D(point));
  mPlane->sort();
  mPlaneDistance = distance;
  mNumPlaneCorners = int16_t(std::min<size_t>(kept.size(), 12));
  for (int i = 0; i < mNumPlaneCorners; ++i) {
    const FPoint3D* p = mPlane->mCorners.GetObject(i);
    mPlaneCorners[i] = TVector{p->x, p->y, p->z, 0.0};
  }
  return true;
}

void TCrystal::CreateUnitCellViewAtoms() {
  if (mShowPlane) CreatePlane();
  const double s = mScale;
  const double d = double(float(mPerspective * mScale));
  SetUCellFaces();
  StartUnitCellView();
  mCornerAtomAtOrigin = false;
  const double extent[3] = {double(mNumCellsA), double(mNumCellsB), double(mNumCellsC)};
  std::vector<ViewPlace> places;
  places.reserve(size_t(std::max<int64_t>(0, mScreenAtomCapacity)));
  for (int i = 0; i < mNumCellsC; ++i)
    for (int j = 0; j < mNumCellsB; ++j)
      for (int k = 0; k < mNumCellsA; ++k)
        for (int l = 0; l < mNumAtoms; ++l) {
          double p[3] = {mAtoms[l].x + k, mAtoms[l].y + j, mAtoms[l].z + i};
          int zeros = 0;
          for (double& c : p)
            if (std::fabs(c) < 1e-5) {
              c = 0.0;
              ++zeros;
            }
          places.push_back({p[0], p[1], p[2], l});
          if (zeros == 0) continue;
          // Repeat an atom on a lower face, edge or the origin corner on the
          // opposite faces, so that the block looks complete.
          for (int mask = 1; mask < 8; ++mask) {
            double q[3] = {p[0], p[1], p[2]};
            bool valid = true;
            for (int axis = 0; axis < 3; ++axis) {
              if (!(mask & (1 << axis))) continue;
              if (p[axis] != 0.0) valid = false;
              q[axis] = extent[axis];
            }
            if (valid) places.push_back({q[0], q[1], q[2], l});
          }
          if (zeros == 3) mCornerAtomAtOrigin = true;
        }
  AddViewAtomsInDepthOrder(places, d, s);
}

void TCrystal::StartUnitCellView() {
  // The shapes of the previous view are freed before the places are reused.
  for (int i = 0; i < mNumScreenAtoms; ++i) {
    delete mScreenAtoms[i].atom.coordinationShape;
    mScreenAtoms[i].atom.coordinationShape = nullptr;
  }
  mNumScreenAtoms = 0;
  mSelectedAtom = nullptr;
  mViewDeferred = mViewUpdateDeferred = mDeferredCrystalView = false;
}

void TCrystal::DeferUnitCellView() {
  StartUnitCellView();
  mViewDeferred = true;
}

void TCrystal::MakeDeferredView() {
  if (!mViewDeferred) return;
  const bool updated = mViewUpdateDeferred;
  if (mDeferredCrystalView)
    TCrystal::CreateUnitCellViewAtoms();
  else
    CreateUnitCellViewAtoms();
  if (updated) UpdateViewAtoms();
}

void TCrystal::AddViewAtomsInDepthOrder(const std::vector<ViewPlace>& places, double perspective, double scale) {
  const TMatrix& m = mViewMatrix;
  const std::vector<int64_t> order = IncreasingDepthOrder(int64_t(places.size()), [&](int64_t i) {
    const ViewPlace& place = places[size_t(i)];
    return Row(m, 2, place.x, place.y, place.z);
  });
  // Room for every place at once: a view with more places than its room
  // grows once, to what it needs.
  GrowScreenAtoms(int64_t(mNumScreenAtoms) + int64_t(places.size()));
  const size_t n = order.size();
  bool indicesValid = true;
  for (const ViewPlace& place : places) indicesValid = indicesValid && place.index >= 0 && place.index < mNumAtoms;
  if (!indicesValid) {
    for (size_t k = 0; k < n; ++k) {
      const ViewPlace& place = places[size_t(order[k])];
      AddViewAtom(place.x, place.y, place.z, perspective, scale, place.index,
                  place.index >= 0 && place.index < mNumAtoms ? mAtoms[place.index].radius : 0.0);
    }
    return;
  }
  // Every place gives the screen atom at its rank in the order: a large
  // view's are written in parts on the part threads (most of the time is
  // the fresh pages of the room). The coordination shapes of the atoms that
  // have one are copied afterwards, on this thread.
  const int64_t first = mNumScreenAtoms, made = mMadeScreenAtoms;
  const size_t parts = ViewParts(n);
  std::vector<uint8_t> shapesInPart(parts, 0);
  const auto write = [&](size_t part) {
    const size_t begin = n * part / parts, end = n * (part + 1) / parts;
    // The places are taken in depth order, so the places and the atoms they
    // show are read all over memory: each is asked for a few places ahead.
    constexpr size_t kAhead = 8;
    bool shapes = false;
    for (size_t k = begin; k < end; ++k) {
      if (k + 2 * kAhead < end) __builtin_prefetch(&places[size_t(order[k + 2 * kAhead])]);
      if (k + kAhead < end) {
        const char* atom = reinterpret_cast<const char*>(mAtoms + places[size_t(order[k + kAhead])].index);
        for (size_t byte = 0; byte < sizeof(TAtom); byte += 64) __builtin_prefetch(atom + byte);
      }
      const ViewPlace& place = places[size_t(order[k])];
      const int64_t at = first + int64_t(k);
      SAtom* a = mScreenAtoms + at;
      if (at >= made) {
        a = new (a) SAtom();
      } else {
        delete a->atom.coordinationShape;
        a->atom.coordinationShape = nullptr;
      }
      SetScreenAtom(*a, place.x, place.y, place.z, perspective, scale, place.index, mAtoms[place.index].radius);
      shapes = shapes || mAtoms[place.index].coordinationShape;
    }
    shapesInPart[part] = shapes;
  };
  if (parts > 1)
    RunParts(int(parts), [&](int part) { write(size_t(part)); });
  else
    write(0);
  mMadeScreenAtoms = std::max(made, first + int64_t(n));
  mNumScreenAtoms = int32_t(first + int64_t(n));
  for (size_t part = 0; part < parts; ++part) {
    if (!shapesInPart[part]) continue;
    for (size_t k = n * part / parts; k < n * (part + 1) / parts; ++k) {
      SAtom& a = mScreenAtoms[first + int64_t(k)];
      if (TCoordinationShape* shape = mAtoms[a.atomIndex].coordinationShape)
        a.atom.coordinationShape = new TCoordinationShape(shape);
    }
  }
}

bool TCrystal::CreateCrossSectionViewAtoms() {
  const float* low = mCrossSectionBounds;
  const float* high = mCrossSectionBounds + 3;
  const int64_t cells = int64_t((high[0] - low[0] + 1) * (high[1] - low[1] + 1) * (high[2] - low[2] + 1));
  AllocateScreenAtoms(std::max<int64_t>(cells, 0) * mNumAtoms);
  // The section is the view now: no deferred view replaces it.
  mViewDeferred = mViewUpdateDeferred = mDeferredCrystalView = false;
  return true;
}

// ---- extended cells ----

void TCrystal::Extend(int16_t na, int16_t nb, int16_t nc) {
  if (na < 1 || nb < 1 || nc < 1) return;
  mShowPolyhedra = false;
  mCoordinationSitesFound = false;
  mSecondSetting = mHexagonal = mHasAlternativeSetting = mCentrosymmetric = false;
  const int64_t n = int64_t(na) * nb * nc;
  const int64_t total = n * mNumAtoms;
  TAtom* basis = total > 0 ? new TAtom[size_t(total)] : nullptr;
  int64_t written = 0;
  for (int i = 0; i < na; ++i)
    for (int j = 0; j < nb; ++j)
      for (int k = 0; k < nc; ++k)
        for (int l = 0; l < mNumAtoms; ++l) {
          TAtom& atom = basis[written++];
          atom = mAtoms[l];
          atom.x = (mAtoms[l].x + i) / na;
          atom.y = (mAtoms[l].y + j) / nb;
          atom.z = (mAtoms[l].z + k) / nc;
          atom.siteIndex = -1;
          atom.opacity = 1.0f;
          atom.basisIndex = -1;
        }
  delete[] mBasisAtoms;
  mBasisAtoms = basis;
  mNumBasisAtoms = int32_t(written);
  ::SortAtomsByType(mBasisAtoms, mNumBasisAtoms);

  mA *= na;
  mB *= nb;
  mC *= nc;
  SetIdentitySymmetry();
  ReallocateCellAtoms();
  ApplySymmops();
  SetAtomTypes();
  mVolume *= double(n);
  SetReciprocalSpace();
  CreateView(1, 1, 1);
  SetTMatrix();
  SetSMatrix();

  CreateUnitCellViewAtoms();
  SetBlockViewMatrix();
  SetCenter();
  UpdateViewAtoms();
  mModified = true;
  delete mRecipLattice;
  mRecipLattice = nullptr;

  RebuildSiteBrowser();
}

void TCrystal::ChangeBoundingVolume(float* factors) {
  mShowPolyhedra = false;
  mCoordinationSitesFound = false;
  mSecondSetting = mHexagonal = mHasAlternativeSetting = mCentrosymmetric = false;
  delete mRecipLattice;
  mRecipLattice = nullptr;
  const double a2 = mA * factors[0], b2 = mB * factors[1], c2 = mC * factors[2];
  CreateView(1, 1, 1);
  CreateUnitCellViewAtoms();
  std::vector<TAtom> kept;
  for (int i = 0; i < mNumScreenAtoms; ++i) {
    const TAtom& atom = mScreenAtoms[i].atom;
    const double x = mA * (atom.x - 0.5) / a2 + 0.5, y = mB * (atom.y - 0.5) / b2 + 0.5,
                 z = mC * (atom.z - 0.5) / c2 + 0.5;
    if (x < 0 || y < 0 || z < 0 || x >= 1 || y >= 1 || z >= 1) continue;
    TAtom copy(atom);
    copy.x = x;
    copy.y = y;
    copy.z = z;
    copy.siteIndex = -1;
    copy.opacity = 1.0f;
    copy.basisIndex = -1;
    kept.push_back(copy);
  }
  delete[] mBasisAtoms;
  mNumBasisAtoms = int32_t(kept.size());
  mBasisAtoms = kept.empty() ? nullptr : new TAtom[kept.size()];
  for (size_t i = 0; i < kept.size(); ++i) mBasisAtoms[i] = kept[i];
  ::SortAtomsByType(mBasisAtoms, mNumBasisAtoms);
  SetIdentitySymmetry();
  mA = a2;
  mB = b2;
  mC = c2;
  mVolume *= double(float(factors[0] * factors[1] * factors[2]));
  ReallocateCellAtoms();
  ApplySymmops();
  SetAtomTypes();
  SetReciprocalSpace();
  CreateView(int16_t(mNumCellsA), int16_t(mNumCellsB), int16_t(mNumCellsC));
  SetTMatrix();
  SetSMatrix();
  CreateUnitCellViewAtoms();
  SetBlockViewMatrix();
  SetCenter();
  UpdateViewAtoms();
  mModified = true;
}

void TCrystal::RandomizeAtoms(bool keepSymmetry) {
  if (!keepSymmetry) {
    AssembleSpacegroup(1);
    mSpaceGroup = 1;
    TAtom* basis = mNumAtoms > 0 ? new TAtom[size_t(mNumAtoms)] : nullptr;
    for (int i = 0; i < mNumAtoms; ++i) basis[i] = mAtoms[i];
    delete[] mBasisAtoms;
    mBasisAtoms = basis;
    mNumBasisAtoms = mNumAtoms;
  }
  for (int i = 0; i < mNumBasisAtoms; ++i) {
    float dx = 0, dy = 0, dz = 0;
    Create3DGaussianMeanDisplacement(0.5f, &dx, &dy, &dz);
    mBasisAtoms[i].x = one(dx);
    mBasisAtoms[i].y = one(dy);
    mBasisAtoms[i].z = one(dz);
  }
  ReallocateCellAtoms();
  ApplySymmops();
  UpdateViewAtoms();
  mModified = true;
}
