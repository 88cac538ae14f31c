// TRecipLattice: Kikuchi lines across the pattern and HOLZ lines inside the
// central disk, recorded with their end points for picking.
#include <QPainter>

#include <cmath>

#include "core/drawing/DrawingFunctions.h"
#include "core/numeric/NumericHelpers.h"
#include "crystal/TCrystal.h"
#include "crystal/TRecipLattice.h"

namespace {

struct Frame {
  double gx, gy, gz;
};

Frame ReflectionFrame(const TMatrix& m, int h, int k, int l) {
  return {double(float(m(0, 0) * h + m(0, 1) * k + m(0, 2) * l)), double(float(m(1, 0) * h + m(1, 1) * k + m(1, 2) * l)),
          double(float(m(2, 0) * h + m(2, 1) * k + m(2, 2) * l))};
}

bool SameIndices(const TVector& v, int h, int k, int l) { return v.x == h && v.y == k && v.z == l; }

// A HOLZ line is drawn only when its chord through the disk is longer than
// 1e-3 1/A, whatever its direction, so a line that merely touches the disk
// (within rounding) is left out. (The discriminant of the oblique form is
// the squared chord times 1 + m^2, so a bound on it alone would let steep
// tangents through.)
constexpr double kMinChord2 = 1e-6;

}  // namespace

void TRecipLattice::DrawKikuchiLines(QPainter& painter, QRect&) {
  mKikuchiLines.clear();
  TVector zone;
  GetCurrentZoneAxis(zone);
  const int size = LabelSize();
  const float G = mMaxGVector, G2 = G * G;
  const double cx = mCenter.x(), cy = mCenter.y(), S = mCameraLength;
  for (int l = -mMaxL; l <= mMaxL; ++l)
    for (int k = -mMaxK; k <= mMaxK; ++k)
      for (int h = -mMaxH; h <= mMaxH; ++h) {
        if (h == 0 && k == 0 && l == 0) continue;
        const TReflection& r = *GetReflection(h, k, l);
        if (!mIncludeHOLZLines && !(std::fabs(h * zone.x + k * zone.y + l * zone.z) <= 1e-5)) continue;
        if (!(r.mG2 < 0.75f)) continue;
        const Frame g = ReflectionFrame(mDisplayTransformationMatrix, h, k, l);
        const float gx = float(g.gx), gy = float(g.gy), gz = float(g.gz);
        const float s = mWavelength * (gx * gx + gy * gy) / 2.0f - gz;
        if (!(std::fabs(s) < mMaxExcitationError) || !(r.mStructureFactor > mMinStructureFactor)) continue;
        float X1, Y1, X2, Y2;
        if (std::fabs(gy) < 1e-5f) {
          const float X = gx / 2.0f, q2 = G2 - X * X;
          if (!(q2 > 0.0f)) continue;
          const float q = std::sqrt(q2);
          X1 = X2 = X;
          Y1 = q;
          Y2 = -q;
        } else if (std::fabs(gx) < 1e-5f) {
          const float Y = gy / 2.0f, q2 = G2 - Y * Y;
          if (!(q2 > 0.0f)) continue;
          const float q = std::sqrt(q2);
          X1 = -q;
          X2 = q;
          Y1 = Y2 = Y;
        } else {
          const float m = -gx / gy, b = (gx * gx + gy * gy) / (2.0f * gy);
          const float D = (2.0f * m * b) * (2.0f * m * b) - 4.0f * (1.0f + m * m) * (b * b - G2);
          if (!(D > 0.0f)) continue;
          X1 = (-2.0f * m * b - std::sqrt(D)) / (2.0f * (1.0f + m * m));
          X2 = (std::sqrt(D) - 2.0f * m * b) / (2.0f * (1.0f + m * m));
          Y1 = m * X1 + b;
          Y2 = m * X2 + b;
        }
        const QPointF start(std::trunc(cx + S * X1), std::trunc(cy - S * Y1));
        const QPointF end(std::trunc(cx + S * X2), std::trunc(cy - S * Y2));
        mKikuchiLines.append(DiffractionLine{TVector{double(h), double(k), double(l), 0.0}, start, end});
        const QString label = QString::asprintf("[%d,%d,%d]", h, k, l);
        if (SameIndices(mPickedKikuchiLine, h, k, l)) {
          drawLine(painter, start, end, 2.0f, &RGBorange);
          drawText(painter, start, label, &RGBorange, size + 2);
          drawText(painter, end, label, &RGBorange, size + 2);
        } else {
          drawLine(painter, start, end, float(painter.pen().widthF()), &mLineColor);
          if (mIndexKikuchiLines) {
            drawText(painter, start, label, &mTextColor, size - 1);
            drawText(painter, end, label, &mTextColor, size - 1);
          }
        }
      }
}

void TRecipLattice::HOLZGeometry(double& Kz, double& ox, double& oy) {
  Kz = 1.0 / mWavelength;
  ox = oy = 0.0;
  const TVector& t = mTiltDirection;
  if (std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z + t.t * t.t) > 0.0) {
    TVector tilt = t;
    const double d = mCrystal ? mCrystal->LengthOfRecipVector(tilt) : 0.0;
    const double theta = mTiltTheta * M_PI / 180.0, phi = mTiltPhi * M_PI / 180.0;
    ox = d * std::cos(phi);
    oy = d * std::sin(phi);
    Kz = std::cos(theta) / mWavelength;
  }
}

bool TRecipLattice::HOLZSegment(double gx, double gy, double gz, double g2, double Kz, double ox, double oy,
                                QPointF& start, QPointF& end) const {
  const double R = mDiskRadius, R2 = R * R, c = Kz * gz - g2 / 2.0;
  double X1, Y1, X2, Y2;
  if (std::fabs(gx) < 1e-6) {
    if (!(std::fabs(gy) > 1e-7)) return false;
    const double Y0 = c / gy + oy;
    if (!(4.0 * (R2 - Y0 * Y0) > kMinChord2)) return false;
    const double q = std::sqrt(R2 - Y0 * Y0);
    X1 = -q; X2 = q; Y1 = Y2 = Y0;
  } else if (std::fabs(gy) <= 1e-7) {
    const double X0 = c / gx + ox;
    if (!(4.0 * (R2 - X0 * X0) > kMinChord2)) return false;
    const double q = std::sqrt(R2 - X0 * X0);
    X1 = X2 = X0; Y1 = q; Y2 = -q;
  } else {
    const double m = -gx / gy, b = oy - m * ox + c / gy;
    const double D = (2.0 * m * b) * (2.0 * m * b) - 4.0 * (1.0 + m * m) * (b * b - R2);
    if (!(D / (1.0 + m * m) > kMinChord2)) return false;
    X1 = (-2.0 * m * b - std::sqrt(D)) / (2.0 * (1.0 + m * m));
    X2 = (std::sqrt(D) - 2.0 * m * b) / (2.0 * (1.0 + m * m));
    Y1 = m * X1 + b;
    Y2 = m * X2 + b;
  }
  const double S = mCameraLength;
  start = QPointF(mCenter.x() + inear(S * X1), mCenter.y() - inear(S * Y1));
  end = QPointF(mCenter.x() + inear(S * X2), mCenter.y() - inear(S * Y2));
  return true;
}

void TRecipLattice::DrawHOLZLines(QPainter& painter, QRect&) {
  RGBForeColor(painter, &mCBEDLineColor);
  QFont font("monaco", 5);
  painter.setFont(font);
  painter.setLayoutDirection(Qt::LeftToRight);
  double Kz, ox, oy;
  HOLZGeometry(Kz, ox, oy);
  mHOLZLines.clear();
  mCBEDGamma = 0.0;
  const float gMax2 = mMaxGVector * mMaxGVector;
  int labels = 0;
  for (int l = -mMaxL; l <= mMaxL; ++l)
    for (int k = -mMaxK; k <= mMaxK; ++k)
      for (int h = -mMaxH; h <= mMaxH; ++h) {
        if (h == 0 && k == 0 && l == 0) continue;
        const TReflection& r = *GetReflection(h, k, l);
        if (!(r.mG2 < gMax2) || !(r.mStructureFactor > mMinStructureFactor)) continue;
        const Frame g = ReflectionFrame(mDisplayTransformationMatrix, h, k, l);
        QPointF start, end;
        if (!HOLZSegment(g.gx, g.gy, g.gz, r.mG2, Kz, ox, oy, start, end)) continue;
        mHOLZLines.append(DiffractionLine{TVector{double(h), double(k), double(l), 0.0}, start, end});
        const QString label = QString::asprintf("[%d,%d,%d]", h, k, l);
        if (SameIndices(mPickedHOLZLine, h, k, l)) {
          drawLine(painter, start, end, 2.0f, &RGBblue);
          drawText(painter, (start + end) / 2.0, label, &RGBblue, 14);
        } else {
          drawLine(painter, start, end, float(painter.pen().widthF()), &mCBEDLineColor);
        }
        if (mIndexHOLZLines) {
          const int n = labels % 4 + 1;
          const QPointF at = start + (end - start) * (n / 5.0);
          const int half = stringwidth(painter, label.toLatin1().constData()) / 2;
          drawText(painter, at - QPointF(half, 0), label, &mCBEDLineColor, 10);
          ++labels;
        }
      }
  RGBForeColor(painter, &RGBblack);
}

void TRecipLattice::DrawHOLZLines(QPainter& painter, TRect&) {
  RGBForeColor(painter, &mCBEDLineColor);
  double Kz, ox, oy;
  HOLZGeometry(Kz, ox, oy);
  TVector zone;
  GetCurrentZoneAxis(zone);
  const float gMax2 = mMaxGVector * mMaxGVector;
  for (int l = -mMaxL; l <= mMaxL; ++l)
    for (int k = -mMaxK; k <= mMaxK; ++k)
      for (int h = -mMaxH; h <= mMaxH; ++h) {
        const TReflection& r = *GetReflection(h, k, l);
        if (!(std::fabs(float(h * zone.x + k * zone.y + l * zone.z)) > 1e-6f)) continue;
        if (!(r.mG2 < gMax2) || !(r.mStructureFactor > mMinStructureFactor)) continue;
        const Frame g = ReflectionFrame(mDisplayTransformationMatrix, h, k, l);
        QPointF start, end;
        if (HOLZSegment(g.gx, g.gy, g.gz, r.mG2, Kz, ox, oy, start, end))
          drawLine(painter, start, end, float(painter.pen().widthF()), &mCBEDLineColor);
      }
  RGBForeColor(painter, &RGBblack);
}
