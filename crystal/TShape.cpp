#include "crystal/TShape.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "core/drawing/CurrentTool.h"
#include "core/drawing/DrawingFunctions.h"
#include "core/numeric/ConvexHull.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/Planes.h"
#include "crystal/CrystalSupport.h"
#include "crystal/TCrystalObject.h"

namespace {

constexpr int kShiftTool = 19;

using crystal_support::AsVector;

float Cosine(const TVector& a, const TVector& b) { return float((a ^ b) / (a.length() * b.length())); }

// Indices of the vectors ordered by decreasing cosine to the reference;
// each pass takes the greatest (search from -1, the first of equal ones).
std::vector<size_t> ByDecreasingCosine(const TVector& reference, const std::vector<TVector>& vectors,
                                       std::vector<float>* cosines = nullptr) {
  std::vector<size_t> remaining(vectors.size());
  for (size_t i = 0; i < remaining.size(); ++i) remaining[i] = i;
  std::vector<size_t> order;
  if (cosines) cosines->clear();
  while (!remaining.empty()) {
    size_t choice = 0;
    float best = -1.0f;
    float chosenCosine = Cosine(reference, vectors[remaining[0]]);
    for (size_t k = 0; k < remaining.size(); ++k) {
      const float c = Cosine(reference, vectors[remaining[k]]);
      if (c > best) {
        best = c;
        choice = k;
        chosenCosine = c;
      }
    }
    order.push_back(remaining[choice]);
    if (cosines) cosines->push_back(chosenCosine);
    remaining.erase(remaining.begin() + std::ptrdiff_t(choice));
  }
  return order;
}

TMatrix AxisRotation(TypeRotAxis axis, double angle) {
  TMatrix m;
  const double c = std::cos(angle), s = std::sin(angle);
  switch (axis) {
    case xAxis:
      m(1, 1) = c, m(1, 2) = s, m(2, 1) = -s, m(2, 2) = c;
      break;
    case yAxis:
      m(0, 0) = c, m(0, 2) = -s, m(2, 0) = s, m(2, 2) = c;
      break;
    case zAxis:
      m(0, 0) = c, m(0, 1) = s, m(1, 0) = -s, m(1, 1) = c;
      break;
  }
  return m;
}

// A new face through the points, coloured by their count and ordered about
// the axis; null (nothing kept) for a count without a colour.
TPlane* MakeFace(const std::vector<TVector>& corners, TVector axis) {
  TRGBColor* color = ShapeFaceColor(int(corners.size()));
  if (!color) return nullptr;
  auto* face = new TPlane;
  for (const TVector& c : corners) face->mCorners.AddObject(new FPoint3D(c.x, c.y, c.z));
  face->mColor = *color;
  face->sort(axis);
  return face;
}

}  // namespace

TRGBColor* ShapeFaceColor(int corners) {
  switch (corners) {
    case 3: return &RGBred;
    case 4: return &RGBgreen;
    case 5: return &RGBblue;
    case 6: return &RGBorange;
    case 8: return &RGBcyan;
    case 10: return &RGBmoss;
    case 12: return &RGBpurple;
    default: return nullptr;
  }
}

TShape::TShape(TCrystalObject* crystal) : mCrystal(crystal) {}

TShape::TShape(FPoint3D* points, int count, int cardinality, TCrystalObject* crystal) : TShape(crystal) {
  mCardinality = cardinality;
  if (!points || count <= 0) return;
  // The hull works on integers: thousandths, truncated towards zero.
  std::vector<int32_t> integers(size_t(count) * 3);
  for (int i = 0; i < count; ++i) {
    const double values[3] = {points[i].x, points[i].y, points[i].z};
    for (int k = 0; k < 3; ++k) {
      const double scaled = std::trunc(values[k] * 1000.0);
      if (!std::isfinite(scaled) || std::fabs(scaled) > double(std::numeric_limits<int32_t>::max())) {
        PutMessage(QString("Cannot build the convex hull: point %1 has a coordinate that is not a finite number "
                           "within +/-%2.")
                       .arg(i)
                       .arg(std::numeric_limits<int32_t>::max() / 1000));
        return;
      }
      integers[size_t(i) * 3 + size_t(k)] = int32_t(scaled);
    }
  }
  int numIndices = 0;
  QString error;
  int* triangles = BuildTriangleIndexList(integers.data(), 0.0f, count, 3, 0, &numIndices, &error);
  if (!triangles) {
    PutMessage(error);
    return;
  }
  for (int t = 0; t + 2 < numIndices; t += 3) {
    auto* face = new TPlane;
    for (int k = 0; k < 3; ++k) {
      const int32_t* p = &integers[size_t(triangles[t + k]) * 3];
      const TVector corner{p[0] / 1000.0, p[1] / 1000.0, p[2] / 1000.0, 0.0};
      face->mCorners.AddObject(new FPoint3D(corner.x, corner.y, corner.z));
      addCorner(corner, 1);
    }
    mPlanes.AddObject(face);
  }
  std::free(triangles);
}

TShape::TShape(TShape* other) : mCardinality(other->mCardinality), mOpacity(other->mOpacity) {
  for (int i = 0; i < int(other->mVertices.count); ++i) {
    const TVertex* v = other->mVertices.GetObject(i);
    addCorner(v->position, v->cardinality);
  }
  for (int i = 0; i < int(other->mPlanes.count); ++i) mPlanes.AddObject(new TPlane(other->mPlanes.GetObject(i)));
}

void TShape::addCorner(const TVector& position, int cardinality) {
  auto* vertex = new TVertex;
  vertex->position = position;
  vertex->index = int32_t(mVertices.count);
  vertex->cardinality = cardinality;
  mVertices.AddObject(vertex);
}

FPoint3D TShape::center() {
  const int n = int(mVertices.count);
  if (n == 0) return FPoint3D();
  TVector sum{0, 0, 0, 0};
  for (int i = 0; i < n; ++i) {
    const TVector& p = mVertices.GetObject(i)->position;
    sum = TVector{sum.x + p.x, sum.y + p.y, sum.z + p.z, 0.0};
  }
  return FPoint3D(sum.x / n, sum.y / n, sum.z / n);
}

// Each face is the boundary of a half-space; the point is inside when it
// lies on the inner side of every face (the side of the solid's centre),
// allowing for the thousandths the hull rounds its corners to.
bool TShape::isInside(FPoint3D& p) {
  if (mPlanes.count == 0) return false;
  const FPoint3D m = center();
  const TVector v{p.x - m.x, p.y - m.y, p.z - m.z, 0.0};
  if (v.length() < 1e-6) return true;
  bool anyFace = false;
  for (int f = 0; f < int(mPlanes.count); ++f) {
    TPlane* face = mPlanes.GetObject(f);
    if (face->mCorners.count < 3) continue;
    const TVector c0 = AsVector(*face->mCorners.GetObject(0));
    const TVector c1 = AsVector(*face->mCorners.GetObject(1));
    const TVector c2 = AsVector(*face->mCorners.GetObject(2));
    TVector n = (c1 - c0) * (c2 - c0);
    const double length = n.length();
    if (!(length > 0.0)) continue;
    n = n / length;
    const TVector toCentre{m.x - c0.x, m.y - c0.y, m.z - c0.z, 0.0};
    if ((toCentre ^ n) > 0.0) n = -n;  // outward
    const TVector toPoint{p.x - c0.x, p.y - c0.y, p.z - c0.z, 0.0};
    if ((toPoint ^ n) > 1e-9) return false;
    anyFace = true;
  }
  return anyFace;
}

void TShape::Shift(int dx, int dy) {
  mDisplayMatrix(0, 3) += dx;
  mDisplayMatrix(1, 3) -= dy;
}

void TShape::setCenter(float x, float y, float z) {
  mDisplayMatrix(0, 3) = x;
  mDisplayMatrix(1, 3) = y;
  mDisplayMatrix(2, 3) = z;
}

void TShape::SetRotationMatrix(TypeRotAxis axis, float angle) {
  if (axis == xAxis || axis == yAxis || axis == zAxis) mRotationMatrix = mRotationMatrix * AxisRotation(axis, angle);
}

void TShape::Rotate(int dx, int dy, bool inPlane) {
  if (inPlane) {
    const float angle = float(dx - dy) * 0.1f;
    if (angle != 0.0f) mRotationMatrix = mRotationMatrix * AxisRotation(zAxis, radians(angle));
  } else {
    const float a = float(dx) * 0.1f;
    if (a != 0.0f) mRotationMatrix = mRotationMatrix * AxisRotation(yAxis, radians(a));
    const float b = float(dy) * 0.1f;
    if (b != 0.0f) mRotationMatrix = mRotationMatrix * AxisRotation(xAxis, radians(b));
  }
  const double kept[4] = {mDisplayMatrix(0, 3), mDisplayMatrix(1, 3), mDisplayMatrix(2, 3), mDisplayMatrix(3, 3)};
  TransposeMatrix(mRotationMatrix, mDisplayMatrix);
  for (int r = 0; r < 4; ++r) mDisplayMatrix(r, 3) = kept[r];
}

bool TShape::mouseMoveEvent(QMouseEvent* event, int tool) {
  const int x = inear(event->position().x()), y = inear(event->position().y());
  if (tool == kShiftTool) {
    Shift(x, y);
    return true;
  }
  if (tool == kPointerTool) {
    if (event->modifiers() & Qt::AltModifier)
      Rotate(x, y, true);
    else
      Shift(x, y);
    return true;
  }
  return false;
}

void TShape::SetCardinality(int cardinality) {
  mCardinality = cardinality;
  for (int i = 0; i < int(mVertices.count); ++i) mVertices.GetObject(i)->cardinality = cardinality;
}

void TShape::shrinkVertex(int vertexIndex, int cut) {
  const TVertex* corner = nullptr;
  std::vector<TVector> others;
  for (int i = 0; i < int(mVertices.count); ++i) {
    const TVertex* v = mVertices.GetObject(i);
    if (!corner && v->index == vertexIndex)
      corner = v;
    else
      others.push_back(v->position);
  }
  if (!corner || corner->cardinality < cut || corner->cardinality == 0 || others.empty()) return;
  const TVector apex = corner->position;
  std::vector<float> cosines;
  const std::vector<size_t> order = ByDecreasingCosine(apex, others, &cosines);
  const float t = 1.0f - float(cut) / float(corner->cardinality);
  std::vector<TVector> cutPoints;
  for (size_t k = 0; k < order.size(); ++k) {
    if (k > 0 && !(std::fabs(cosines[k] - cosines[0]) < 0.001f)) break;
    const TVector& n = others[order[k]];
    cutPoints.push_back(n + (apex - n) * double(t));
  }
  for (const TVector& p : cutPoints) addCorner(TVector{p.x, p.y, p.z, 0.0}, 1);
  TVector axis = apex;
  if (TPlane* face = MakeFace(cutPoints, axis)) mPlanes.AddObject(face);
}

TShape* TShape::dual() {
  if (mVertices.count == 0) {
    PutMessage("A shape without corners has no dual.");
    return nullptr;
  }
  auto* result = new TShape(mCrystal);
  result->mOpacity = mOpacity;
  result->mDisplayMatrix = mDisplayMatrix;
  result->mRotationMatrix = mRotationMatrix;
  result->mCardinality = mCardinality;
  const double rho = mVertices.GetObject(0)->position.length();
  for (int f = 0; f < int(mPlanes.count); ++f) {
    TPlane* face = mPlanes.GetObject(f);
    if (!face->mNormalKnown) face->calculateNormal();
    if (!face->mNormalKnown) continue;  // fewer than three corners
    const TVector& n = face->mNormal;
    const double length = n.length();
    if (!(length > 0.0)) continue;
    const double scale = double(float(rho / length));
    result->addCorner(TVector{n.x * scale, n.y * scale, n.z * scale, n.t}, 1);
  }
  result->createPlanesFromVerticies();
  return result;
}

void TShape::createPlanesFromVerticies() {
  const int n = int(mVertices.count);
  std::vector<TVector> positions;
  for (int i = 0; i < n; ++i) {
    const TVector& p = mVertices.GetObject(i)->position;
    positions.push_back(TVector{p.x, p.y, p.z, 0.0});
  }

  // Candidate face normals: where the tangent planes at three corners close
  // to each other meet.
  // Corners at right angles to E count as near it (cosine 0 up to
  // rounding): the neighbours of a regular octahedron's corner are exactly
  // there, and without them its faces would never be found.
  constexpr float kNearCosine = -1e-6f;
  std::vector<TVector> candidates;
  const int K = std::min(std::max(n, 2), 8);
  for (int e = 0; e < n; ++e) {
    const TVector& pe = positions[size_t(e)];
    std::vector<TVector> others;
    std::vector<size_t> otherIndex;
    for (int i = 0; i < n; ++i)
      if (i != e) {
        others.push_back(positions[size_t(i)]);
        otherIndex.push_back(size_t(i));
      }
    std::vector<TVector> ordered{pe};
    for (size_t k : ByDecreasingCosine(pe, others)) ordered.push_back(others[k]);
    auto tangent = [](const TVector& q) {
      FPoint3D point(q.x, q.y, q.z);
      return Plane(point);
    };
    const Plane atE = tangent(pe);
    for (int l = 1; l < std::min(K, int(ordered.size())); ++l) {
      const TVector& h = ordered[size_t(l)];
      if (!(Cosine(pe, h) > kNearCosine)) continue;
      for (int m = 1; m < int(ordered.size()); ++m) {
        if (m == l) continue;
        const TVector& t = ordered[size_t(m)];
        if (!(Cosine(pe, t) > kNearCosine)) continue;
        FPoint3D X;
        if (intersect3D_3Planes(atE, tangent(h), tangent(t), &X) != 1) continue;
        const TVector x = AsVector(X);
        const double length = x.length();
        if (!(length > 0.0) || !std::isfinite(length)) continue;
        TVector w = x / length;
        bool known = false;
        for (TVector& c : candidates)
          if (isEqual3(c, w)) known = true;
        if (known) continue;
        bool parallel = false;
        for (TVector& q : ordered)
          if (isParallel(w, q)) parallel = true;
        if (parallel || !(float(w ^ pe) > 0.0f)) continue;
        candidates.push_back(w);
      }
    }
  }

  int appended = 0;
  for (TVector& w : candidates) {
    std::vector<float> cosines;
    const std::vector<size_t> order = ByDecreasingCosine(w, positions, &cosines);
    std::vector<TVector> corners;
    for (size_t k = 0; k < order.size(); ++k) {
      if (k > 0 && !(std::fabs(cosines[k] - cosines[0]) < 0.001f)) break;
      corners.push_back(positions[order[k]]);
    }
    if (corners.size() < 3) continue;
    if (TPlane* face = MakeFace(corners, w)) {
      mPlanes.AddObject(face);
      ++appended;
    }
  }
  if (appended > 0) return;

  // No face was found plainly: walk each candidate's nearest corners again,
  // allowing one step out of the band where the corners turn a right angle.
  for (TVector& w : candidates) {
    std::vector<float> cosines;
    const std::vector<size_t> order = ByDecreasingCosine(w, positions, &cosines);
    if (order.empty()) continue;
    std::vector<TVector> corners{positions[order[0]]};
    int k = 1;
    bool planar = true;
    float previous = cosines[0];
    TVector d1;
    for (size_t i = 1; i < order.size(); ++i) {
      const TVector& q = positions[order[i]];
      if (std::fabs(cosines[i] - previous) < 0.001f) {
        if (k == 4 && !planar) break;
        corners.push_back(q);
        ++k;
        previous = cosines[i];
        if (k == 2) d1 = w * q;
      } else if (k == 2) {
        TVector d2 = w * q;
        if (std::fabs(Cosine(d1, d2)) < 0.01f) {
          corners.push_back(q);
          k = 3;
          planar = false;
        } else {
          planar = false;
        }
      }
    }
    if (k <= 2) continue;
    if (k != 4 && !planar) continue;
    if (TPlane* face = MakeFace(corners, w)) mPlanes.AddObject(face);
  }
}

FPoint3D TShape::toView(const FPoint3D& q) {
  if (mCrystal) {
    TVector v{q.x, q.y, q.z, 0.0};
    mCrystal->ConvertFromCrystalObjectABCToViewVector(v);
    return FPoint3D(v.x, v.y, v.z);
  }
  const TVector turned = mDisplayMatrix * TVector{q.x, q.y, q.z, 0.0};
  const double m = GetMagnification();
  return FPoint3D(mDisplayMatrix(0, 3) + m * turned.x, mDisplayMatrix(1, 3) + m * turned.y,
                  mDisplayMatrix(2, 3) + m * turned.z);
}

void TShape::Draw(QPainter& painter) {
  FPoint3D reference;
  if (mCrystal)
    reference = toView(FPoint3D(0.5, 0.5, 0.5));
  else
    reference = FPoint3D(mDisplayMatrix(0, 3), mDisplayMatrix(1, 3), mDisplayMatrix(2, 3));
  for (int f = 0; f < int(mPlanes.count); ++f) {
    TPlane* face = mPlanes.GetObject(f);
    face->mFrontFacing = face->mCorners.count > 0 && !(toView(face->center()).z < reference.z);
  }
  auto pushedOut = [](const FPoint3D& q) {
    return FPoint3D(1.2 * (q.x - 0.5) + 0.5, 1.2 * (q.y - 0.5) + 0.5, 1.2 * (q.z - 0.5) + 0.5);
  };
  const QBrush savedBrush = painter.brush();
  for (int f = 0; f < int(mPlanes.count); ++f) {
    TPlane* face = mPlanes.GetObject(f);
    if (!face->mFrontFacing) continue;
    QPolygonF polygon;
    for (int k = 0; k < int(face->mCorners.count); ++k) {
      const FPoint3D p = toView(pushedOut(*face->mCorners.GetObject(k)));
      polygon << QPointF(p.x, p.y);
    }
    QColor color = ToQColor(&face->mColor);
    color.setAlphaF(std::clamp(mOpacity, 0.0f, 1.0f));
    painter.setBrush(color);
    QPainterPath path;
    path.addPolygon(polygon);
    path.closeSubpath();
    painter.drawPath(path);
    const FPoint3D label = toView(pushedOut(face->center()));
    drawText(painter, float(label.x), float(label.y), QString::asprintf("n=%d", int(face->mCorners.count)), &RGBwhite);
  }
  painter.setBrush(savedBrush);
}
