// Painting of the projected view: the faces of the shown block behind and in
// front of the atoms, the atoms as flat or shaded balls in depth order, the
// origin marker; magnification, the object rectangle and region, and the
// point operations.

#include <QPainter>
#include <QPolygon>
#include <QRegion>

#include <algorithm>
#include <cmath>

#include "core/drawing/Colors.h"
#include "core/drawing/DrawingFunctions.h"
#include "core/drawing/ShadedPrimitives.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "image/ui/dialogs/TDrawingArea.h"
#include "simulation/ui/specimen/CCrystal.h"

namespace {

// Reported once in the life of the program, for every view.
bool gReportedInvalidViewAtom = false;

// The corners of the six faces of the box from lower (l) to upper (u), in
// the order of the face table: 0 third coordinate low, 1 second low, 2 first
// low, 3 third high, 4 first high, 5 second high.
void BoxFaceCorners(int face, const double l[3], const double u[3], double corners[4][3]) {
  const double table[6][4][3] = {
      {{l[0], l[1], l[2]}, {l[0], u[1], l[2]}, {u[0], u[1], l[2]}, {u[0], l[1], l[2]}},
      {{l[0], l[1], l[2]}, {u[0], l[1], l[2]}, {u[0], l[1], u[2]}, {l[0], l[1], u[2]}},
      {{l[0], l[1], l[2]}, {l[0], l[1], u[2]}, {l[0], u[1], u[2]}, {l[0], u[1], l[2]}},
      {{l[0], l[1], u[2]}, {u[0], l[1], u[2]}, {u[0], u[1], u[2]}, {l[0], u[1], u[2]}},
      {{u[0], l[1], l[2]}, {u[0], u[1], l[2]}, {u[0], u[1], u[2]}, {u[0], l[1], u[2]}},
      {{u[0], u[1], l[2]}, {l[0], u[1], l[2]}, {l[0], u[1], u[2]}, {u[0], u[1], u[2]}},
  };
  for (int k = 0; k < 4; ++k)
    for (int a = 0; a < 3; ++a) corners[k][a] = table[face][k][a];
}

}  // namespace

void CCrystal::SetBoxFaces(const double lower[3], const double upper[3]) {
  const TMatrix m = mTransformationMatrix;
  const float invScale = mInvScale;
  for (int f = 0; f < 6; ++f) {
    UCellFace& face = mFaces[f];
    BoxFaceCorners(f, lower, upper, face.corners);
    for (int a = 0; a < 3; ++a) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum = float(sum + float(face.corners[k][a] * 0.25));
      face.center[a] = sum;
    }
    for (auto& corner : face.corners) {
      const double x = corner[0], y = corner[1], z = corner[2];
      for (int row = 0; row < 3; ++row)
        corner[row] = (m(row, 0) * x + m(row, 1) * y + m(row, 2) * z) / invScale + m(row, 3);
    }
    double e1[3], e2[3];
    for (int a = 0; a < 3; ++a) {
      e1[a] = face.corners[1][a] - face.corners[0][a];
      e2[a] = face.corners[2][a] - face.corners[1][a];
    }
    face.normal[0] = e1[1] * e2[2] - e1[2] * e2[1];
    face.normal[1] = e1[2] * e2[0] - e1[0] * e2[2];
    face.normal[2] = e1[0] * e2[1] - e1[1] * e2[0];
    for (auto& corner : face.corners) {
      corner[0] += mDisplayRect.left;
      corner[1] -= mDisplayRect.top;
    }
  }
  SortFaces();
}

void CCrystal::SetUCellFaces() {
  const double lower[3] = {0.0, 0.0, 0.0};
  const double upper[3] = {double(mNumCellsA), double(mNumCellsB), double(mNumCellsC)};
  SetBoxFaces(lower, upper);
}

void CCrystal::SortFaces() {
  for (int gap : {3, 1})
    for (int i = gap; i < 6; ++i)
      for (int j = i - gap; j >= 0 && mFaces[j].center[2] > mFaces[j + gap].center[2]; j -= gap)
        std::swap(mFaces[j], mFaces[j + gap]);
}

void CCrystal::Draw(QPainter& painter) {
  DrawUnitCell(painter);
  updateObjectRegion();
}

void CCrystal::DrawUnitCell(QPainter& painter) {
  if (mShowUnitCell) DrawInvisibleUCellFaces(painter);
  Draw2DScreenBalls(painter);
  if (mShowUnitCell) DrawVisibleUCellFaces(painter);
  if (mShowOrigin) DrawOrigin(painter);
}

void CCrystal::DrawInvisibleUCellFaces(QPainter& painter) {
  for (const UCellFace& face : mFaces)
    if (!IsFaceVisible(face)) DrawFace(painter, face);
}

void CCrystal::DrawVisibleUCellFaces(QPainter& painter) {
  for (const UCellFace& face : mFaces)
    if (IsFaceVisible(face)) DrawFace(painter, face);
}

void CCrystal::Draw2DScreenBalls(QPainter& painter) {
  if (mNumViewAtoms <= 0) return;
  mDisplayWidth = mDisplayRect.right - mDisplayRect.left;
  mDisplayHeight = mDisplayRect.bottom - mDisplayRect.top;
  for (size_t i = 0; i < mDrawOrder.size(); ++i) {
    const int index = mDrawOrder[i];
    SAtom& atom = mViewAtoms[index];
    if (atom.atomIndex < 0 || atom.atomIndex >= mNumFullUnitCellAtoms || atom.atomIndex >= mUnitCellCapacity) {
      if (!gReportedInvalidViewAtom) {
        gReportedInvalidViewAtom = true;
        Report(QString::asprintf("Display Atom %d points to an invalid entry ( %d ) in the Unit Cell Atoms\n", index,
                                 atom.atomIndex));
      }
      continue;
    }
    if (mUnitCellAtoms[atom.atomIndex].drawingState == kDrawHidden || !(atom.atom.occupancy > 0.0)) continue;
    DrawAtom(painter, &atom);
  }
}

void CCrystal::DrawAtom(QPainter& painter, SAtom* atom) {
  if (atom->atom.occupancy == 0.0) return;
  const int x = mDisplayRect.left + int(atom->screenX);
  const int y = mDisplayRect.top + int(mDisplayHeight - atom->screenY);
  const int r = std::max(atom->screenRadius, 2);
  // Columns x - r .. x + r - 1 (a TRect's right and bottom are exclusive):
  // a ball 2r pixels across.
  const TRect rect(x - r, y - r, x + r, y + r);
  const AtomColor& c = atom->atom.color;
  QColor color = QColor::fromRgbF(c.red / 65535.0f, c.green / 65535.0f, c.blue / 65535.0f);
  FPoint3D light(-1.3, 0.7, 4.0);
  auto fill = [&](const QColor& fillColor) {
    QColor copy = fillColor;
    if (mShadeAtoms) shadeOval(painter, rect, copy, &light);
    else paintOval(painter, rect, copy);
  };
  switch (atom->drawingState) {
    case kDrawNormal:
      painter.setPen(color);
      fill(color);
      painter.setPen(Qt::black);
      if (!mShadeAtoms) frameOval(painter, rect);
      break;
    case kDrawPicked:
      fill(color.lighter(300));
      break;
    case kDrawMarked:
      fill(color);
      painter.setPen(Qt::black);
      frameOval(painter, rect);
      break;
    default:
      break;
  }
}

void CCrystal::DrawFace(QPainter& painter, UCellFace face) {
  TRGBColor color = PainterBackgroundIsDark(painter) ? RGBcyan : RGBblack;
  int x[4], y[4];
  for (int k = 0; k < 4; ++k) {
    x[k] = inear(face.corners[k][0]);
    y[k] = inear(mDisplayHeight - face.corners[k][1]);
  }
  for (int k = 0; k < 4; ++k) drawLine(painter, x[k], y[k], x[(k + 1) % 4], y[(k + 1) % 4], 1.0f, &color);
  painter.setPen(QPen(Qt::black));
}

void CCrystal::DrawAxes(QPainter& painter, const double origin[3], const double ends[3][3],
                        const double labels[3][3], TRGBColor* lineColor, TRGBColor* shadowColor) {
  const QPoint o = CellPointToArea(origin[0], origin[1], origin[2]);
  RGBForeColor(painter, lineColor);
  for (int axis = 0; axis < 3; ++axis) {
    const QPoint end = CellPointToArea(ends[axis][0], ends[axis][1], ends[axis][2]);
    drawLine(painter, o.x(), o.y(), end.x(), end.y(), 6.0f, lineColor);
  }
  const char* letters[3] = {"A", "B", "C"};
  for (int axis = 0; axis < 3; ++axis) {
    const QPoint at = CellPointToArea(labels[axis][0], labels[axis][1], labels[axis][2]);
    drawText(painter, float(at.x() + 1), float(at.y() + 1), letters[axis], shadowColor, 12, false);
    drawText(painter, float(at.x()), float(at.y()), letters[axis], &RGBred, 12, false);
  }
  RGBForeColor(painter, &RGBblack);
}

void CCrystal::DrawOrigin(QPainter& painter) {
  const double origin[3] = {0, 0, 0};
  const double ends[3][3] = {{0.3, 0, 0}, {0, 0.3, 0}, {0, 0, 0.3}};
  const double labels[3][3] = {{0.31, 0, 0}, {0, 0.31, 0}, {0, 0, 0.31}};
  TRGBColor shadow{40000.0f / 65535.0f, 40000.0f / 65535.0f, 40000.0f / 65535.0f, 1.0f};
  DrawAxes(painter, origin, ends, labels, &RGByellow, &shadow);
}

int CCrystal::CalculateNumFaceAtoms() {
  int sum = 0;
  for (int i = 0; i < mNumFullUnitCellAtoms && i < mUnitCellCapacity && mUnitCellAtoms; ++i) {
    const TAtom& atom = mUnitCellAtoms[i];
    const int zeros = (std::fabs(atom.x) < 0.001) + (std::fabs(atom.y) < 0.001) + (std::fabs(atom.z) < 0.001);
    sum += zeros == 1 ? 1 : zeros == 2 ? 3 : zeros == 3 ? 7 : 0;
  }
  return mNumFullUnitCellAtoms + sum - mNumUnitCellAtoms;
}

QPointF CCrystal::VectorToPoint(TVector v) {
  const QPoint p = CellPointToArea(v.x, v.y, v.z);
  return QPointF(p.x(), p.y());
}

void CCrystal::SetMagnification(float m) {
  mMagnification = m;
  SetScale();
  UpdateViewAtoms();
  repaint();
}

void CCrystal::ChangeMagnification(float factor) {
  if (!(factor > 0.0f)) return;
  mInvScale = mInvScale / factor;
  mMagnification = mMagnification * factor;
  mScale = 1.0f / mInvScale;
  SetCenter();
  UpdateViewAtoms();
  repaint();
}

void CCrystal::SetObjectRect(TRect* r) {
  if (r) mRect = QRect(QPoint(r->left, r->top), QPoint(r->right, r->bottom));
  updateObjectRegion();
}

void CCrystal::SetObjectRect(QRect* r) {
  if (r) mRect = *r;
  updateObjectRegion();
}

void CCrystal::SetObjectRect(int left, int top, int right, int bottom) {
  mRect = QRect(QPoint(left, top), QPoint(right, bottom));
  updateObjectRegion();
}

SAtom* CCrystal::GetAtom(QPoint& point) {
  const int index = pickStrict(point);
  if (index < 0) return nullptr;
  SAtom& atom = mViewAtoms[index];
  point = QPoint(int(mDisplayRect.left + atom.screenX), int(mDisplayRect.top + mDisplayHeight - atom.screenY));
  return &atom;
}

int CCrystal::pickStrict(const QPoint& point) {
  for (int i = int(mDrawOrder.size()) - 1; i >= 0; --i) {
    const int index = mDrawOrder[size_t(i)];
    const SAtom& atom = mViewAtoms[index];
    const int64_t dx = int64_t((point.x() - mDisplayRect.left) - atom.screenX);
    const int64_t dy = int64_t((mDisplayRect.top + mDisplayHeight - point.y()) - atom.screenY);
    const int64_t r = atom.screenRadius;
    if (dx * dx + dy * dy < r * r) return index;
  }
  return -1;
}

bool CCrystal::AtomCentreAt(const QPoint& point, QPointF& centre) {
  const int hit = pickStrict(point);
  if (hit < 0) return false;
  const SAtom& atom = mViewAtoms[size_t(hit)];
  centre = QPointF(mDisplayRect.left + atom.screenX, mDisplayRect.top + mDisplayHeight - atom.screenY);
  return true;
}

QPoint CCrystal::SelectThisAtom(double a, double b, double c, double, double factor, TAtom* atom) {
  const TMatrix& m = mTransformationMatrix;
  const double x = m(0, 3) + factor * (m(0, 0) * a + m(0, 1) * b + m(0, 2) * c);
  const double y = m(1, 3) + factor * (m(1, 0) * a + m(1, 1) * b + m(1, 2) * c);
  const double z = m(2, 3) + factor * (m(2, 0) * a + m(2, 1) * b + m(2, 2) * c);
  if (atom) atom->x = x, atom->y = y, atom->z = z;
  return QPoint(inear(x), inear(y));
}

void CCrystal::ShowSelectedAtom(TAtom* atom) {
  if (!atom) return;
  const int na = mNumCellsA, nb = mNumCellsB, nc = mNumCellsC;
  if (na * int64_t(nb) * nc >= 1) repaint();
  auto snap = [](double v) { return std::fabs(v) < 0.0001 ? 0.0 : v; };
  for (int k = 0; k < nc; ++k)
    for (int j = 0; j < nb; ++j)
      for (int i = 0; i < na; ++i) {
        const double p[3] = {snap(i + atom->x), snap(j + atom->y), snap(k + atom->z)};
        const double far[3] = {double(na), double(nb), double(nc)};
        // Every combination of the zero coordinates replaced by the far face.
        int zeroMask = 0;
        for (int a = 0; a < 3; ++a)
          if (p[a] == 0.0) zeroMask |= 1 << a;
        for (int subset = 0; subset < 8; ++subset) {
          if ((subset & ~zeroMask) != 0) continue;
          double q[3];
          for (int a = 0; a < 3; ++a) q[a] = (subset & (1 << a)) ? far[a] : p[a];
          HiliteAtom(atom, CellPointToArea(q[0], q[1], q[2]));
        }
      }
}
