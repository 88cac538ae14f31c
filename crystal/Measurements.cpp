#include "crystal/Measurements.h"

#include <QPainter>
#include <QPointF>

#include <cmath>

#include "core/drawing/DrawingFunctions.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/NumericHelpers.h"
#include "crystal/CrystalSupport.h"
#include "crystal/TCrystalObject.h"

namespace {

using crystal_support::kDegrees;

// Where a picked atom is on the screen now: its fractional position in the
// crystal's current view (a cross-section view converts its own way);
// without a crystal, its recorded screen position.
QPointF ScreenPoint(TObject& overlay, TCrystalObject* crystal, const SAtom& atom, bool crossSectionAware) {
  if (!crystal) {
    QPointF p(atom.screenX, atom.screenY);
    overlay.ObjectToScreen(p);
    return p;
  }
  if (crossSectionAware && crystal->GetType() == FourCharCode("xsec")) {
    const FPoint3D q = crystal->ConvertFromCrossSectionToViewPoint(FPoint3D(atom.atom.x, atom.atom.y, atom.atom.z));
    return QPointF(q.x, q.y);
  }
  TVector v{atom.atom.x, atom.atom.y, atom.atom.z, 0.0};
  crystal->ConvertFromCrystalObjectABCToViewVector(v);
  return QPointF(v.x, v.y);
}

void RedCross(QPainter& painter, const QPointF& at) { drawCross(painter, at, &RGBred, 4.0f, 2.0f); }

void RedLine(QPainter& painter, const QPointF& from, const QPointF& to, float width) {
  drawLine(painter, from, to, width, &RGBred);
}

}  // namespace

void MeasuredDistances(const SAtom& first, const SAtom& second, double* real, double* projected) {
  const double dx = second.viewX - first.viewX, dy = second.viewY - first.viewY, dz = second.viewZ - first.viewZ;
  *real = std::sqrt(dx * dx + dy * dy + dz * dz);
  *projected = std::sqrt(dx * dx + dy * dy);
}

void MeasuredAngles(const SAtom& first, const SAtom& vertex, const SAtom& third, double* angle, double* projected) {
  const float ux = float(first.viewX - vertex.viewX), uy = float(first.viewY - vertex.viewY),
              uz = float(first.viewZ - vertex.viewZ);
  const float wx = float(third.viewX - vertex.viewX), wy = float(third.viewY - vertex.viewY),
              wz = float(third.viewZ - vertex.viewZ);
  const float full = (ux * wx + uy * wy + uz * wz) /
                     (std::sqrt(ux * ux + uy * uy + uz * uz) * std::sqrt(wx * wx + wy * wy + wz * wz));
  const float flat = (ux * wx + uy * wy) / (std::sqrt(ux * ux + uy * uy) * std::sqrt(wx * wx + wy * wy));
  *angle = std::acos(double(full)) * kDegrees;
  *projected = std::acos(double(flat)) * kDegrees;
}

// ---- distance ----

TLineMeasurement::TLineMeasurement(TCrystalObject* crystal, SAtom* first, SAtom* second)
    : mCrystal(crystal), mColor(RGBgreen) {
  mType = FourCharCode("meas");
  if (!first) return;
  mFirstAtom = *first;
  mHasFirstAtom = true;
  if (!second) return;
  mSecondAtom = *second;
  mHasSecondAtom = true;
  double real, projected;
  MeasuredDistances(mFirstAtom, mSecondAtom, &real, &projected);
  mDistance = float(real);
  mProjectedDistance = float(projected);
}

void TLineMeasurement::SetSecondAtom(SAtom* atom) {
  if (!atom) return;
  mSecondAtom = *atom;
  mHasSecondAtom = true;
  const float dx = float(mSecondAtom.viewX - mFirstAtom.viewX), dy = float(mSecondAtom.viewY - mFirstAtom.viewY),
              dz = float(mSecondAtom.viewZ - mFirstAtom.viewZ);
  mDistance = std::sqrt(dx * dx + dy * dy + dz * dz);
  mProjectedDistance = std::sqrt(dx * dx + dy * dy);
}

void TLineMeasurement::Draw(QPainter& painter) {
  if (!mHasFirstAtom) return;
  const QPointF first = ScreenPoint(*this, mCrystal, mFirstAtom, true);
  RedCross(painter, first);
  if (!mHasSecondAtom) return;
  const QPointF second = ScreenPoint(*this, mCrystal, mSecondAtom, true);
  RedCross(painter, second);
  RedLine(painter, first, second, 2.0f);
  if (mCrystal) {
    // The projection follows the view: Cartesian positions in the current
    // view, their difference without its component along the view.
    TVector a{mFirstAtom.atom.x, mFirstAtom.atom.y, mFirstAtom.atom.z, 0.0};
    TVector b{mSecondAtom.atom.x, mSecondAtom.atom.y, mSecondAtom.atom.z, 0.0};
    mCrystal->ConvertFromCrystalObjectABCToXYZVector(a);
    mCrystal->ConvertFromCrystalObjectABCToXYZVector(b);
    mProjectedDistance = float(std::hypot(b.x - a.x, b.y - a.y));
  }
  const QString text = QString::asprintf("%.3fA (Proj: %.3fA)", mDistance, mProjectedDistance);
  drawText(painter, (first + second) / 2.0, text, &mColor, 16, true);
}

// ---- angle ----

TAngleMeasurement::TAngleMeasurement(TCrystalObject* crystal, SAtom* first, SAtom* second, SAtom* third)
    : mCrystal(crystal), mColor(RGBgreen) {
  mType = FourCharCode("angl");
  if (!first) return;
  mFirstAtom = *first;
  mHasFirstAtom = true;
  if (!second) return;
  mSecondAtom = *second;
  mHasSecondAtom = true;
  if (!third) return;
  mThirdAtom = *third;
  mHasThirdAtom = true;
  double angle, projected;
  MeasuredAngles(mFirstAtom, mSecondAtom, mThirdAtom, &angle, &projected);
  mAngle = float(angle);
  mProjectedAngle = float(projected);
}

void TAngleMeasurement::SetSecondAtom(SAtom* atom) {
  if (!atom) return;
  mSecondAtom = *atom;
  mHasSecondAtom = true;
}

void TAngleMeasurement::SetThirdAtom(SAtom* atom) {
  if (!atom) return;
  mThirdAtom = *atom;
  mHasThirdAtom = true;
  if (!mHasFirstAtom || !mHasSecondAtom) return;
  double angle, projected;
  MeasuredAngles(mFirstAtom, mSecondAtom, mThirdAtom, &angle, &projected);
  mAngle = float(angle);
  mProjectedAngle = float(projected);
}

void TAngleMeasurement::Draw(QPainter& painter) {
  if (!mHasFirstAtom) return;
  const float width = mCrystal ? 2.0f : 3.0f;
  const QPointF first = ScreenPoint(*this, mCrystal, mFirstAtom, false);
  RedCross(painter, first);
  if (!mHasSecondAtom) return;
  const QPointF second = ScreenPoint(*this, mCrystal, mSecondAtom, false);
  RedCross(painter, second);
  RedLine(painter, first, second, width);
  if (!mHasThirdAtom) return;
  const QPointF third = ScreenPoint(*this, mCrystal, mThirdAtom, false);
  RedCross(painter, third);
  RedLine(painter, second, third, width);
  // The angle as the screen shows it.
  const double ux = first.x() - second.x(), uy = first.y() - second.y();
  const double wx = third.x() - second.x(), wy = third.y() - second.y();
  mProjectedAngle = float(std::acos((ux * wx + uy * wy) / (std::hypot(ux, uy) * std::hypot(wx, wy))) * kDegrees);
  const QPointF at = ((first + third) / 2.0 + (first + second) / 2.0) / 2.0;
  const QString text = QString::asprintf("%.2fdeg (Proj: %.2fdeg)", mAngle, mProjectedAngle);
  drawText(painter, at, text, &mColor, 16, true);
}

// ---- plane ----

TPlaneMeasurement::TPlaneMeasurement(TCrystalObject* crystal, SAtom* first, SAtom* second)
    : mCrystal(crystal), mColor(RGBgreen) {
  mType = FourCharCode("plne");
  if (first) {
    mFirstAtom = *first;
    mHasFirstAtom = true;
  }
  if (second) {
    mSecondAtom = *second;
    mHasSecondAtom = true;
  }
}

void TPlaneMeasurement::SetSecondAtom(SAtom* atom) {
  if (!atom) return;
  mSecondAtom = *atom;
  mHasSecondAtom = true;
}

void TPlaneMeasurement::SetPlaneNormalAndPlaneSeparation(TVector& normal, float spacing) {
  mNormal = normal;
  mSpacing = spacing;
}

void TPlaneMeasurement::Draw(QPainter& painter) {
  if (!mHasFirstAtom) return;
  const QPointF first = ScreenPoint(*this, mCrystal, mFirstAtom, false);
  RedCross(painter, first);
  if (!mHasSecondAtom) return;
  const QPointF second = ScreenPoint(*this, mCrystal, mSecondAtom, false);
  RedCross(painter, second);
  RedLine(painter, first, second, 2.0f);
  const QString text = QString::asprintf("[%d, %d, %d] (%.2fA)", inear(mNormal.x), inear(mNormal.y), inear(mNormal.z),
                                         mSpacing);
  drawText(painter, (first + second) / 2.0 + QPointF(2, 2), text, &RGBblack, 16, true);
}
