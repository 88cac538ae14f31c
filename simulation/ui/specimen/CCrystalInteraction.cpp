// Turning, panning, zooming and hit-testing the projected view, its event
// handlers, the turn of a mono layer's atoms and the small real- and
// reciprocal-space vector calculations.

#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "core/numeric/NumericHelpers.h"
#include "image/ui/dialogs/TDrawingArea.h"
#include "simulation/ui/specimen/CCrystal.h"

void CCrystal::SetDisRotMatrix(TypeRotAxis axis, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  TMatrix r(1.0);
  switch (axis) {
    case xAxis:
      r(1, 1) = c, r(1, 2) = s, r(2, 1) = -s, r(2, 2) = c;
      break;
    case yAxis:
      r(0, 0) = c, r(0, 2) = -s, r(2, 0) = s, r(2, 2) = c;
      break;
    case zAxis:
      r(0, 0) = c, r(0, 1) = s, r(1, 0) = -s, r(1, 1) = c;
      break;
    default:
      break;
  }
  mDisRotMatrix = mDisRotMatrix * r;
}

void CCrystal::RotateMonoLayer(float degrees, TypeRotAxis axis) {
  double angle = degrees;
  DegreeToRad(&angle);
  const double c = std::cos(angle), s = std::sin(angle);
  double r[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  if (axis == xAxis) r[1][1] = c, r[1][2] = s, r[2][1] = -s, r[2][2] = c;
  else if (axis == yAxis) r[0][0] = c, r[0][2] = -s, r[2][0] = s, r[2][2] = c;
  else if (axis == zAxis) r[0][0] = c, r[0][1] = s, r[1][0] = -s, r[1][1] = c;
  const double lengths[3] = {mA, mB, mC};
  for (int i = 0; i < mNumUnitCellAtoms; ++i) {
    TAtom& atom = mUnitCellAtoms[i];
    const double v[3] = {(atom.x - 0.5) * mA, (atom.y - 0.5) * mB, (atom.z - 0.5) * mC};
    double turned[3];
    for (int row = 0; row < 3; ++row) turned[row] = r[row][0] * v[0] + r[row][1] * v[1] + r[row][2] * v[2];
    atom.x = turned[0] / lengths[0] + 0.5;
    atom.y = turned[1] / lengths[1] + 0.5;
    atom.z = turned[2] / lengths[2] + 0.5;
  }
  CreateUnitCellViewAtoms();
  UpdateViewAtoms();
}

void CCrystal::Shift(int dx, int dy) {
  mPan[0] += float(dx);
  mPan[1] += float(dy);
  SetCenter();
  UpdateViewAtoms();
}

void CCrystal::ResetView() {
  mPan[0] = mPan[1] = 0.0f;
  mMagnification = 1.0f;
}

void CCrystal::SizeAtoms(bool smaller) {
  mAtomSize = float(smaller ? double(mAtomSize) / 1.1 : double(mAtomSize) * 1.1);
  UpdateViewAtoms();
  repaint();
}

namespace {

// The hit rule of the measurements and of InObject: within max(10, r²).
bool NearAtom(const SAtom& atom, float x, float y) {
  const double dx = x - atom.screenX, dy = y - atom.screenY;
  const double r2 = double(atom.screenRadius) * atom.screenRadius;
  return std::max(10.0, r2) > dx * dx + dy * dy;
}

}  // namespace

SAtom* CCrystal::pickMeasured(const QPoint& point) {
  const float x = float(point.x() - mDisplayRect.left);
  const float y = float(mDisplayRect.top + mDisplayHeight - point.y());
  for (int i = int(mDrawOrder.size()) - 1; i >= 0; --i) {
    SAtom& atom = mViewAtoms[mDrawOrder[size_t(i)]];
    if (NearAtom(atom, x, y)) return &atom;
  }
  return nullptr;
}

bool CCrystal::InObject(QPoint& point) {
  SAtom* atom = pickMeasured(point);
  if (!atom) return false;
  point = QPoint(int(mDisplayRect.left + atom->screenX), int(mDisplayRect.top + mDisplayHeight - atom->screenY));
  return true;
}

bool CCrystal::findAtom(QPoint& point, SAtom* atom) {
  SAtom* hit = pickMeasured(point);
  if (!hit) return false;
  if (atom) *atom = *hit;
  point = QPoint(int(mDisplayRect.left + hit->screenX), int(mDisplayRect.top + mDisplayHeight - hit->screenY));
  return true;
}

bool CCrystal::mousePressEvent(QMouseEvent* event, int kind) {
  if (mMousePressCallback) return mMousePressCallback(this, event, kind);
  return kind == 0 || kind == 1;
}

bool CCrystal::mouseDoubleClickEvent(QMouseEvent* event, int kind) {
  if (mMouseDoubleClickCallback) return mMouseDoubleClickCallback(this, event, kind);
  // The stored direction at magnification 1 without pan. The display
  // rotation keeps the orientation just found, so that the next drag turns
  // from what is shown.
  mMagnification = 1.0f;
  mPan[0] = mPan[1] = 0.0f;
  TVector direction = mViewDirection;
  SetTransformationMatrix(direction);
  UpdateViewAtoms();
  return true;
}

bool CCrystal::mouseMoveEvent(QMouseEvent*, int) { return false; }

float CCrystal::WheelZoom(int delta) {
  if (std::abs(delta) < 6) return 0.0f;
  const double f = std::pow(1.2, delta / 240.0);
  if (std::fabs(1.0 - f) < 0.01) return 0.0f;
  return float(f);
}

void CCrystal::wheelEvent(QWheelEvent* event) {
  if (!event) return;
  const float f = WheelZoom(event->angleDelta().y());
  if (f == 0.0f) return;
  ChangeMagnification(f);
  event->accept();
}

bool CCrystal::keyPressEvent(QKeyEvent* event) { return mKeyPressCallback ? mKeyPressCallback(this, event) : false; }

bool CCrystal::contextMenuEvent(QContextMenuEvent* event) {
  return mContextMenuCallback ? mContextMenuCallback(this, event) : false;
}

// ---- vectors ----

void CCrystal::RlToRecipVector(TVector& r, TVector& g) {
  TMatrix transposed;
  TransposeMatrix(mSMatrix, transposed);
  g = transposed * TVector{r.x, r.y, r.z, 0.0};
}

void CCrystal::RecipToRlVector(TVector& g, TVector& r) {
  TMatrix inverse, transposed;
  InvertMatrix(mSMatrix, inverse);
  TransposeMatrix(inverse, transposed);
  r = transposed * TVector{g.x, g.y, g.z, 0.0};
}

double CCrystal::LengthOfRealVector(TVector& r) {
  const double ca = std::cos(mAlpha), cb = std::cos(mBeta), cg = std::cos(mGamma);
  const double v = r.x * r.x * mA * mA + r.y * r.y * mB * mB + r.z * r.z * mC * mC + 2 * r.x * r.y * mA * mB * cg +
                   2 * r.x * r.z * mA * mC * cb + 2 * r.y * r.z * mB * mC * ca;
  return std::sqrt(std::max(v, 0.0));
}

double CCrystal::LengthOfRecipVector(TVector& g) {
  const double ca = std::cos(mAlpha), cb = std::cos(mBeta), cg = std::cos(mGamma);
  const double sa = std::sin(mAlpha), sb = std::sin(mBeta), sg = std::sin(mGamma);
  const double volume = mA * mB * mC * std::sqrt(std::max(0.0, 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg));
  const double as = mB * mC * sa / volume, bs = mA * mC * sb / volume, cs = mA * mB * sg / volume;
  const double cas = (cb * cg - ca) / (sb * sg), cbs = (cg * ca - cb) / (sg * sa), cgs = (ca * cb - cg) / (sa * sb);
  const double v = g.x * g.x * as * as + g.y * g.y * bs * bs + g.z * g.z * cs * cs + 2 * g.x * g.y * as * bs * cgs +
                   2 * g.x * g.z * as * cs * cbs + 2 * g.y * g.z * bs * cs * cas;
  return std::sqrt(std::max(v, 0.0));
}

bool CCrystal::CalculateRealZoneFromReciprocal(TVector g) {
  TVector r;
  RecipToRlVector(g, r);
  TMatrix inverse;
  InvertMatrix(mSMatrix, inverse);
  auto lengthIn = [](const TMatrix& m, const TVector& v) {
    const TVector w = m * TVector{v.x, v.y, v.z, 0.0};
    return std::sqrt(std::max(0.0, v.x * w.x + v.y * w.y + v.z * w.z));
  };
  const double product = lengthIn(mSMatrix, r) * lengthIn(inverse, g);
  if (product > 0.0) r = r * (1.0 / product);
  double smallest = 10000.0;
  for (double c : {r.x, r.y, r.z}) {
    const double magnitude = std::min(std::fabs(c), 10000.0);
    if (magnitude > 1e-6 && magnitude < smallest) smallest = magnitude;
  }
  r = r * (1.0 / smallest);
  g = r;
  return NumberIsInteger(float(r.z));
}
