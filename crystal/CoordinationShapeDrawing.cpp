// The OpenGL drawing of coordination polyhedra and the small icon the
// polyhedra style editor shows of a style.

#include <GL/gl.h>

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <vector>

#include "core/drawing/GLPrimitives.h"
#include "core/drawing/ShadedPrimitives.h"
#include "crystal/Atoms.h"
#include "crystal/CoordinationShape.h"
#include "crystal/TCrystalObject.h"

namespace {

// Relative corner c placed at the shape's centre, as view-oriented Cartesian
// coordinates (unconverted without a crystal object).
TVector XYZVector(TCoordinationShape& shape, double x, double y, double z) {
  TVector v{shape.mCenter.x + x, shape.mCenter.y + y, shape.mCenter.z + z, 0.0};
  if (shape.mCrystal) shape.mCrystal->ConvertFromCrystalObjectABCToXYZVector(v);
  return v;
}

FPoint3D XYZPoint(TCoordinationShape& shape, const FPoint3D& c) {
  FPoint3D p(shape.mCenter.x + c.x, shape.mCenter.y + c.y, shape.mCenter.z + c.z);
  if (shape.mCrystal) shape.mCrystal->ConvertFromCrystalObjectABCToXYZPoint(p);
  return p;
}

}  // namespace

void TCoordinationShape::Draw(QWidget*) {
  const int numCorners = int(mVertices.count);
  if (numCorners == 0) return;
  if (!mPlanesCreated) createPlanesFromVerticies();

  TVector centroid{0, 0, 0, 0};
  for (int i = 0; i < numCorners; ++i) {
    const TVertex* vertex = mVertices.GetObject(i);
    centroid = centroid + XYZVector(*this, vertex->position.x, vertex->position.y, vertex->position.z);
  }
  centroid = centroid / double(numCorners);

  // Outward normals from the centroid; only faces clearly turned to the
  // viewer are drawn (an edge-on face is not).
  for (int f = 0; f < int(mPlanes.count); ++f) {
    TPlane* face = mPlanes.GetObject(f);
    if (!face || face->mCorners.count < 3) {
      if (face) face->mFrontFacing = false;
      continue;
    }
    FPoint3D points[3];
    for (int k = 0; k < 3; ++k) {
      const FPoint3D p = XYZPoint(*this, *face->mCorners.GetObject(k));
      points[k] = FPoint3D(p.x - centroid.x, p.y - centroid.y, p.z - centroid.z);
    }
    const Plane plane(points);
    face->mFrontFacing = plane.normal.z > 0.001;
    face->mNormal = TVector{plane.normal.x, plane.normal.y, plane.normal.z, 0.0};
    face->mPoint = plane.point;
    face->mNormalKnown = true;
  }

  for (int f = 0; f < int(mPlanes.count); ++f) {
    TPlane* face = mPlanes.GetObject(f);
    if (!face || !face->mFrontFacing) continue;
    std::vector<TVector> corners;
    for (int k = 0; k < int(face->mCorners.count); ++k) {
      const FPoint3D* c = face->mCorners.GetObject(k);
      corners.push_back(XYZVector(*this, c->x, c->y, c->z));
    }
    glColor4f(mColor.red, mColor.green, mColor.blue, mOpacity);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Both windings, so that the face is filled whichever side culling keeps.
    glBegin(GL_POLYGON);
    glNormal3f(float(face->mNormal.x), float(face->mNormal.y), float(face->mNormal.z));
    for (const TVector& v : corners) glVertex3f(float(v.x), float(v.y), float(v.z));
    glEnd();
    glBegin(GL_POLYGON);
    glNormal3f(float(face->mNormal.x), float(face->mNormal.y), float(face->mNormal.z));
    for (auto v = corners.rbegin(); v != corners.rend(); ++v) glVertex3f(float(v->x), float(v->y), float(v->z));
    glEnd();
    glDisable(GL_BLEND);
  }

  // Edges: each face draws its open outline; with the face layouts built
  // here every edge of the polyhedron belongs to some face that draws it.
  for (int f = 0; f < int(mPlanes.count); ++f) {
    TPlane* face = mPlanes.GetObject(f);
    if (!face || !face->mFrontFacing) continue;
    for (int k = 1; k < int(face->mCorners.count); ++k) {
      const FPoint3D from = XYZPoint(*this, *face->mCorners.GetObject(k - 1));
      const FPoint3D to = XYZPoint(*this, *face->mCorners.GetObject(k));
      drawLine(from, to, 0.01f, &RGBblack);
    }
  }
}

void TCoordinationShape::DrawBasicShape(QPainter& painter, QRect& rect) {
  const int n = int(mVertices.count);
  if (n != 4 && n != 6) return;
  const QBrush savedBrush = painter.brush();
  const int w = rect.right() - rect.left() + 1;
  const int h = rect.bottom() - rect.top() + 1;
  const double cx = w / 2.0, cy = h / 2.0;
  const float s = 0.6f * float(w);
  auto at = [&](double u, double v) { return QPointF(cx + s * u, cy + s * v); };

  QColor faceColor;
  ConvertRGBColorToQColor(&mColor, &faceColor);
  faceColor.setAlphaF(std::clamp(mOpacity, 0.0f, 1.0f));
  QColor atomColor(Qt::gray);
  if (mCentralAtom >= 1 && mCentralAtom <= 92) {
    TRGBColor rgb = AtomColorToRGB(gColors[mCentralAtom - 1]);
    rgb.alpha = 1.0f;
    ConvertRGBColorToQColor(&rgb, &atomColor);
  }
  QRect ball(int(cx - 20), int(cy - 20), 40, 40);

  auto triangle = [&](QPointF a, QPointF b, QPointF c) {
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    painter.setBrush(faceColor);
    painter.drawPath(path);
  };
  auto drawBall = [&](int dy) {
    ball.translate(0, dy);
    painter.setPen(atomColor);
    shadeOval(painter, ball, atomColor, nullptr);
    painter.setPen(Qt::black);
  };

  if (n == 4) {
    const QPointF A = at(-0.45, 0.25), B = at(0.45, 0.15), T = at(0, -0.55), D = at(0, 0.45);
    triangle(A, B, T);
    triangle(A, B, D);
    drawBall(16);
    triangle(A, D, T);
    triangle(D, B, T);
  } else {
    const QPointF L = at(-0.5, 0), R = at(0.5, 0), T = at(0, -0.65), D = at(0, 0.65);
    const QPointF K = at(-0.05, -0.15), F = at(0.05, 0.15);
    triangle(L, K, T);
    triangle(L, K, D);
    triangle(R, K, T);
    triangle(R, K, D);
    drawBall(-2);
    triangle(L, F, T);
    triangle(L, F, D);
    triangle(R, F, T);
    triangle(R, F, D);
  }
  painter.setBrush(savedBrush);
}
