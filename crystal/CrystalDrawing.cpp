// The crystal drawn with the painter: the outline of the viewed block split
// into the faces turned away from the viewer (drawn first) and towards it
// (drawn last), the atoms, bonds and polyhedra in between, the lattice plane
// with the atoms ordered against it, the origin marks, the reciprocal
// lattice when one exists, the overlay objects and the zone-axis text.

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <cstdio>
#include <vector>

#include "core/drawing/Colors.h"
#include "core/drawing/CurrentTool.h"
#include "crystal/TRecipLattice.h"
#include "core/drawing/DrawingFunctions.h"
#include "core/drawing/TObjectSurface.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/Planes.h"
#include "core/numeric/ZoneAxes.h"
#include "crystal/CoordinationShape.h"
#include "crystal/CrystalSupport.h"
#include "crystal/TCrystal.h"

namespace {

// Corners of the six faces of a block of na x nb x nc cells (cell units).
void FaceCorners(int face, double na, double nb, double nc, double out[4][3]) {
  const double corners[6][4][3] = {
      {{0, 0, 0}, {0, nb, 0}, {na, nb, 0}, {na, 0, 0}},        // z = 0
      {{0, 0, 0}, {na, 0, 0}, {na, 0, nc}, {0, 0, nc}},        // y = 0
      {{0, 0, 0}, {0, 0, nc}, {0, nb, nc}, {0, nb, 0}},        // x = 0
      {{0, 0, nc}, {na, 0, nc}, {na, nb, nc}, {0, nb, nc}},    // z = nc
      {{na, 0, 0}, {na, nb, 0}, {na, nb, nc}, {na, 0, nc}},    // x = na
      {{na, nb, 0}, {0, nb, 0}, {0, nb, nc}, {na, nb, nc}}};   // y = nb
  for (int k = 0; k < 4; ++k)
    for (int a = 0; a < 3; ++a) out[k][a] = corners[face][k][a];
}

using crystal_support::Row;

// A, B, C of the plane A x + B y + C z = 1 through three points (Cramer's
// rule); all 0 when the points do not span a plane through which such an
// equation passes (determinant 0).
void PlaneThroughPoints(const double p[3][3], double out[3]) {
  auto det = [](const double m[3][3]) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  };
  const double d = det(p);
  for (int column = 0; column < 3; ++column) {
    if (d == 0.0) {
      out[column] = 0.0;
      continue;
    }
    double m[3][3];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) m[r][c] = c == column ? 1.0 : p[r][c];
    out[column] = det(m) / d;
  }
}

// Screen coordinates (pixels, y upwards) of a point in block coordinates.
void ToScreen(const TMatrix& m, double s, double x, double y, double z, double out[3]) {
  for (int row = 0; row < 3; ++row) out[row] = Row(m, row, x, y, z) * s + m(row, 3);
}

}  // namespace

// ---- the faces of the viewed block ----

void TCrystal::SetUCellFaces() {
  if (!mUnitCellFaces) return;
  const TMatrix& m = mViewMatrix;
  const float s = mScale;
  for (int f = 0; f < 6; ++f) {
    UCellFace& face = mUnitCellFaces[f];
    FaceCorners(f, mNumCellsA, mNumCellsB, mNumCellsC, face.corners);
    for (int a = 0; a < 3; ++a) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum = float(sum + float(face.corners[k][a] / 4.0));
      face.center[a] = sum;
      face.normal[a] = 0.0;
    }
    for (auto& corner : face.corners) {
      const double x = corner[0], y = corner[1], z = corner[2];
      for (int row = 0; row < 3; ++row) corner[row] = double(float(Row(m, row, x, y, z)) * s) + m(row, 3);
    }
    float e1[3], e2[3];
    for (int a = 0; a < 3; ++a) {
      e1[a] = float(face.corners[1][a]) - float(face.corners[0][a]);
      e2[a] = float(face.corners[2][a]) - float(face.corners[1][a]);
    }
    face.normal[0] = e1[1] * e2[2] - e1[2] * e2[1];
    face.normal[1] = e1[2] * e2[0] - e1[0] * e2[2];
    face.normal[2] = e1[0] * e2[1] - e1[1] * e2[0];
    for (auto& corner : face.corners) {
      corner[0] += mDisplayRect.left();
      corner[1] -= mDisplayRect.top();
    }
  }
  SortFaces();
}

void TCrystal::SortFaces() {
  if (!mUnitCellFaces) return;
  UCellFace* faces = mUnitCellFaces;
  for (int gap : {3, 1})
    for (int i = gap; i < 6; ++i)
      for (int j = i - gap; j >= 0 && faces[j].center[2] > faces[j + gap].center[2]; j -= gap)
        std::swap(faces[j], faces[j + gap]);
}

bool TCrystal::IsFaceVisible(const UCellFace& face) const { return face.normal[2] > 0.0; }

void TCrystal::DrawFace(QPainter& painter, const UCellFace& face) {
  TRGBColor color = IsSelected() ? RGBred : !PainterBackgroundIsDark(painter) ? RGBblack : RGBcyan;
  int x[4], y[4];
  for (int k = 0; k < 4; ++k) {
    x[k] = int16_t(inear(face.corners[k][0]));
    y[k] = int16_t(inear(mDisplayHeight - face.corners[k][1]));
  }
  for (int k = 0; k < 4; ++k) ::drawLine(painter, x[k], y[k], x[(k + 1) % 4], y[(k + 1) % 4], 1.5f, &color);
  painter.setPen(QPen(Qt::black));
}

void TCrystal::DrawInvisibleUCellFaces(QPainter& painter) {
  if (!mUnitCellFaces) return;
  if (IsSelected()) RGBForeColor(painter, &RGBred);
  for (int f = 0; f < 6; ++f)
    if (!IsFaceVisible(mUnitCellFaces[f])) DrawFace(painter, mUnitCellFaces[f]);
}

void TCrystal::DrawVisibleUCellFaces(QPainter& painter) {
  if (!mUnitCellFaces) return;
  if (IsSelected()) RGBForeColor(painter, &RGBred);
  for (int f = 0; f < 6; ++f)
    if (IsFaceVisible(mUnitCellFaces[f])) DrawFace(painter, mUnitCellFaces[f]);
}

// ---- the whole crystal ----

void TCrystal::Draw(QPainter& painter) {
  if (QWidget* widget = GetDrawingWidget())
    SetObjectRect(0, 0, widget->width() - 1, widget->height() - 1);
  else if (TObjectWindow* window = GetWindow())
    SetObjectRect(0, 0, window->width() - 1, window->height() - 1);
  auto drawDiffraction = [&] {
    if (!mRecipLattice) return;
    // Alone, the pattern leaves the zone caption to the crystal.
    if (mLatticeView == 1)
      if (auto* lattice = dynamic_cast<TRecipLattice*>(mRecipLattice)) lattice->mShowZoneAxis = false;
    mRecipLattice->SetParentWidget(GetParentWidget());
    QRect rect = *GetObjectRect();
    mRecipLattice->SetObjectRect(&rect);
    mRecipLattice->Draw(painter);
  };
  switch (mLatticeView) {
    case 0:
      DrawUnitCell(painter);
      break;
    case 1:
      drawDiffraction();
      break;
    case 2:
      DrawUnitCell(painter);
      drawDiffraction();
      break;
    default:
      return;
  }
  DrawObjects(painter);
  if (mDrawZoneAxis) DrawZoneAxis(painter);
}

void TCrystal::DrawUnitCell(QPainter& painter) {
  const std::span<SAtom> shown = ScreenAtoms();
  if (!mShowPlane) {
    if (mViewRotated == 0 && mDrawUnitCellOutline) DrawInvisibleUCellFaces(painter);
    Draw2DScreenBalls(painter);
    if (mViewRotated != 0) return;
    if (mDrawUnitCellOutline) DrawVisibleUCellFaces(painter);
    if (mDrawOrigin) DrawOrigin(painter);
    return;
  }

  if (mDrawUnitCellOutline) DrawInvisibleUCellFaces(painter);
  const TMatrix& m = mViewMatrix;
  double corners[3][3] = {};
  for (int i = 0; i < 3 && i < mNumPlaneCorners; ++i)
    ToScreen(m, mScale, mPlaneCorners[i].x, mPlaneCorners[i].y, mPlaneCorners[i].z, corners[i]);
  PlaneThroughPoints(corners, mPlaneViewEquation);
  TakeDisplaySizeFromRect();
  const double A = mPlaneViewEquation[0], B = mPlaneViewEquation[1], C = mPlaneViewEquation[2];
  // Corners that do not span a plane give no equation: the atoms are then
  // drawn in one pass, and none is hidden against the plane (whose
  // distances would all be undefined).
  const bool planeKnown = !(A == 0.0 && B == 0.0 && C == 0.0);
  Plane viewPlane(A, B, C);
  if (shown.empty()) return;
  if (mShowBonds || mModelView == 1) CreateBonds();
  std::optional<BondDrawingScope> bondCubes;
  if ((mShowBonds || mModelView == 1) && mBondList.GetNumberOfBonds() > 0) bondCubes.emplace(*this);
  const bool hideAgainstPlane = planeKnown && mPlane && (mHideBelowPlane || mHideAbovePlane);

  auto depthFromPlane = [&](const SAtom& atom) {
    if (!planeKnown) return 0.0;
    FPoint3D p(atom.screenX, mDisplayHeight - atom.screenY, atom.screenDepth);
    const double d = ::distance(p, viewPlane);
    return viewPlane.normal.z < 0 ? -d : d;
  };
  auto drawPass = [&](bool behind) {
    for (int i = 0; i < int(shown.size()); ++i) {
      SAtom& atom = shown[i];
      if (atom.drawingState == kDrawHidden) continue;
      if (hideAgainstPlane) {
        FPoint3D p(atom.atom.x, atom.atom.y, atom.atom.z);
        const double d = ::distance(p, mPlane);
        if ((mHideBelowPlane && d < -1e-4) || (mHideAbovePlane && d > 1e-4)) continue;
      }
      const double s = depthFromPlane(atom);
      if (behind ? !(s <= -20.0) : !(s >= -20.0)) continue;
      if (atom.atom.occupancy <= 0.0) continue;
      if (mShowBonds || mModelView == 1) {
        if (mBondList.GetNumberOfBonds() > 0) DoDrawBond(painter, atom.atom.atomicNumber, i);
        if (mModelView == 1) {
          TCoordinationShape* shape = atom.atom.coordinationShape;
          if (shape && shape->mShow && mShowPolyhedra) {
            shape->setCenter(float(atom.atom.x), float(atom.atom.y), float(atom.atom.z));
            shape->Draw(painter);
          }
          continue;
        }
      }
      DrawAtom(painter, &atom);
    }
  };
  if (planeKnown) drawPass(true);
  DrawPlane(painter);
  drawPass(false);
  if (mDrawUnitCellOutline) DrawVisibleUCellFaces(painter);
  if (mDrawOrigin) DrawOrigin(painter);
}

// ---- lattice plane and origin marks ----

void TCrystal::DrawPlane(QPainter& painter) {
  const int n = mNumPlaneCorners;
  if (n <= 0) return;
  const TMatrix& m = mViewMatrix;
  std::vector<std::array<double, 3>> screen(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    ToScreen(m, mScale, mPlaneCorners[i].x, mPlaneCorners[i].y, mPlaneCorners[i].z, screen[size_t(i)].data());
  double first[3][3] = {};
  for (int i = 0; i < 3 && i < n; ++i)
    for (int a = 0; a < 3; ++a) first[i][a] = screen[size_t(i)][size_t(a)];
  PlaneThroughPoints(first, mPlaneViewEquation);

  const double H = mDisplayHeight;
  QColor color;
  ConvertRGBColorToQColor(&mPlaneColor, &color);
  painter.setPen(color);
  QPolygonF polygon;
  for (int i = 0; i < n; ++i) {
    const QPointF point(screen[size_t(i)][0], H - screen[size_t(i)][1]);
    polygon << point;
    const QPointF next(screen[size_t((i + 1) % n)][0], H - screen[size_t((i + 1) % n)][1]);
    drawLine(painter, int(point.x()), int(point.y()), int(next.x()), int(next.y()));
  }
  QPainterPath path;
  path.addPolygon(polygon);
  path.closeSubpath();
  QColor fill = color;
  fill.setAlphaF(std::clamp(mPlaneOpacity, 0.0f, 1.0f));
  painter.fillPath(path, fill);
}

void TCrystal::DrawOrigin(QPainter& painter) {
  const FPoint origin = VectorToPoint(TVector{0, 0, 0, 0});
  const TVector ends[3] = {{0.3, 0, 0, 0}, {0, 0.3, 0, 0}, {0, 0, 0.3, 0}};
  const TVector labels[3] = {{0.31, 0, 0, 0}, {0, 0.31, 0, 0}, {0, 0, 0.31, 0}};
  RGBForeColor(painter, &RGByellow);
  for (const TVector& end : ends) {
    const FPoint e = VectorToPoint(end);
    ::drawLine(painter, QPointF(origin.x, origin.y), QPointF(e.x, e.y), 6.0f, static_cast<TRGBColor*>(nullptr));
  }
  const int size = int(0.5f * mScale);
  TRGBColor shadow{0.6104f, 0.6104f, 0.6104f, 1.0f};
  const char* const names[3] = {"A", "B", "C"};
  for (int i = 0; i < 3; ++i) {
    const FPoint at = VectorToPoint(labels[i]);
    drawText(painter, float(at.x + 1), float(at.y + 1), names[i], &shadow, size, false);
    drawText(painter, QPointF(at.x, at.y), names[i], &RGBred, size, false);
  }
  RGBForeColor(painter, &RGBblack);
}

// ---- viewing direction and zone-axis text ----

TVector TCrystal::ViewingDirection(bool exact) {
  const TMatrix m = mOrthoMatrix * mDisplayRotation;
  TMatrix inverse, inverseTransposed;
  InvertMatrix(m, inverse);
  TransposeMatrix(inverse, inverseTransposed);
  TVector v = inverseTransposed * TVector{0.0, 0.0, 1.0, 0.0};
  if (!exact) SetNearestZone(v, 20);
  return v;
}

void TCrystal::DrawZoneAxis(QPainter& painter) {
  TVector v = ViewingDirection(false);
  const double between = angle(v, mViewDirection);
  // Readable on the view's own background, whichever palette the
  // application uses: a light view in a dark interface keeps dark text.
  TRGBColor color = !PainterBackgroundIsDark(painter) ? RGBblack : RGBwhite;
  const float largest = std::max({std::fabs(float(v.x)), std::fabs(float(v.y)), std::fabs(float(v.z))});
  if (largest > 100.0f) {
    v.x /= largest;
    v.y /= largest;
    v.z /= largest;
  }
  QString prefix;
  if (mType == FourCharCode("xsec"))
    prefix = "Cross-Section: ";
  else if (mType == FourCharCode("spec"))
    prefix = "Specimen: ";
  else if (mType == FourCharCode("crys"))
    prefix = "Crystal: ";
  const int u = inear(mViewDirection.x), w = inear(mViewDirection.y), t = inear(mViewDirection.z);
  QString text;
  if (mRotationAngleX != 0.0f || mRotationAngleY != 0.0f)
    text = QString::asprintf("[%.2f,%.2f,%.2f] rotX=%.2f\u00b0,rotY=%.2f\u00b0, angle=%.3f\u00b0 from [%d,%d,%d]", v.x, v.y,
                             v.z, mRotationAngleX, mRotationAngleY, between * 180.0 / M_PI, u, w, t);
  else
    text = QString::asprintf("[%d,%d,%d]", u, w, t);
  drawText(painter, 10.0f, 20.0f, (prefix + text).left(255), &color, 12);
}

// ---- screen positions ----

void TCrystal::SetScreenPositions() {
  const double s = mScale;
  double lowest = 1e10, highest = -1e10;
  for (int i = 0; i < mNumScreenAtoms; ++i) {
    SAtom& a = mScreenAtoms[i];
    a.screenX = a.viewX * s + mScreenCenter[0];
    a.screenY = a.viewY * s + mScreenCenter[1];
    a.screenDepth = a.viewZ * s;
    a.screenRadius = inear(mAtomSizeFactor * s * a.atom.radius);
    lowest = std::min({lowest, a.viewZ, a.screenDepth});
    highest = std::max({highest, a.viewZ, a.screenDepth});
  }
  const double span = highest - lowest;
  mDepthRange[0] = float(lowest - 0.01 * span);
  mDepthRange[1] = float(highest + 0.01 * span);
  UpdateWindow();
}
