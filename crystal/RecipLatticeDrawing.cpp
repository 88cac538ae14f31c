// TRecipLattice: the painters of the four pattern kinds. Every paint writes,
// for each reflection, whether and where it was drawn, so that picks and
// snaps work on what is on the screen.
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_set>
#include <vector>

#include "core/drawing/CurrentTool.h"
#include "core/drawing/DrawingFunctions.h"
#include "core/numeric/NumericHelpers.h"
#include "crystal/TCrystal.h"
#include "crystal/TRecipLattice.h"

namespace {

// The least convergence angle (mrad) a SAD drawing sizes its spots with:
// sqrt(4 · 0.25 · F / Fmin) is above one pixel for every F above Fmin.
constexpr float kLeastSpotSizeAngle = 0.25f;

// Screen fields are 16 bits: a far spot is held at the edge of the range
// instead of wrapping into view.
int16_t Clamp16(double v) {
  if (!(v > -32768.0)) return -32768;
  if (v > 32767.0) return 32767;
  return int16_t(v);
}

int16_t Round16(double v) { return Clamp16(v >= 0.0 ? v + 0.5 : v - 0.5); }

struct FramePoint {
  float gx, gy, gz;
};

FramePoint Apply(const TMatrix& m, int h, int k, int l) {
  return {float(m(0, 0) * h + m(0, 1) * k + m(0, 2) * l), float(m(1, 0) * h + m(1, 1) * k + m(1, 2) * l),
          float(m(2, 0) * h + m(2, 1) * k + m(2, 2) * l)};
}

TRGBColor Grey(float level) {
  level = std::clamp(level, 0.0f, 1.0f);
  return TRGBColor{level, level, level, 1.0f};
}

// The labels of one paint of a pattern. A label that would lie over one
// drawn before it is left out, so that a crowded pattern stays legible;
// magnifying spreads the spots and brings the labels back.
class LabelPlacer {
public:
  // Draws the text with its baseline's left end at (x, y) at the point size
  // (-1: the painter's), unless it would cover a label already drawn.
  void Draw(QPainter& painter, float x, float y, const QString& text, TRGBColor* color, int size = -1) {
    const QString shown = text.left(255);
    QFont font = painter.font();
    if (size != -1) font.setPointSize(size);
    // drawText truncates the point as this does.
    // A few pixels apart at least, so that neighbours do not read as one.
    const QRect box = QFontMetrics(font).boundingRect(shown).translated(int(x), int(y)).adjusted(-2, 0, 2, 0);
    for (const QRect& drawn : mDrawn)
      if (drawn.intersects(box)) return;
    mDrawn.push_back(box);
    drawText(painter, x, y, shown, color, size);
  }

private:
  std::vector<QRect> mDrawn;
};

int HalfWidth(QPainter& painter, const QString& text) { return stringwidth(painter, text.toLatin1().constData()) / 2; }

}  // namespace

QString TRecipLattice::DSpacingText(float g) const {
  if (mDSpacingReciprocalUnits) return g != 0.0f ? QString::asprintf("%.2f", g) : QString("0.00");
  return g != 0.0f ? QString::asprintf("%.2f", 1.0 / g) : QString();
}

int TRecipLattice::LabelSize() {
  const int n = inear(GetMagnification() * 9.0f);
  if (n < 10) return 9;
  if (n <= 18) return n;
  return 24;
}

void TRecipLattice::DrawZoneAxis(QPainter& painter) {
  TVector z;
  GetCurrentZoneAxis(z);
  QString text;
  if (mRotationX != 0.0 || mRotationY != 0.0)
    text = QString::asprintf("[%.2f,%.2f,%.2f] rotX = %.2f, rotY = %.2f; starting at [%d,%d,%d]", z.x, z.y, z.z,
                             mRotationX, mRotationY, inear(mZoneAxis.x), inear(mZoneAxis.y), inear(mZoneAxis.z));
  else
    text = QString::asprintf("[%d,%d,%d]", inear(z.x), inear(z.y), inear(z.z));
  drawText(painter, 10.0f, 20.0f, text.left(255), &mTextColor, 12);
}

void TRecipLattice::Draw(QPainter& painter) {
  const float background = float(painter.background().color().redF());
  const bool dark = InterfaceDarkMode();
  if (!mSpotColorChanged) mSpotColor = dark ? RGBwhite : RGBblack;
  if (!mLineColorChanged) mLineColor = mRingPattern ? (dark ? RGBwhite : RGBblack) : RGBgreen;
  if (!mCBEDLineColorChanged) mCBEDLineColor = RGBred;
  if (!mTextColorChanged) mTextColor = dark ? RGBwhite : RGBblack;
  if (!mWindowColorChanged) mWindowColor = dark ? RGBblack : RGBwhite;
  if (!mConstructed || mFillingTable || !mReflections) return;

  if (TObjectWindow* window = GetWindow()) SetObjectRect(0, 0, window->width() - 1, window->height() - 1);
  const QRect rect = *GetObjectRect();
  const int W = rect.right() - rect.left() + 1, H = rect.bottom() - rect.top() + 1;
  if (mCameraLength == -1.0f) {
    mCameraLength = 2.0f / float(W);
    mDiskRadius = (0.001f * mConvergenceAngle / mWavelength) * float(W) / 2.0f;
    SetMagnification(1.0f);
  }
  if (mCenter == QPoint(-1, -1)) {
    mCenter = QPoint(W / 2, H / 2);
    SetCenterHandle();
  }
  mDisplayTransformationMatrix = DisplayTransformation();
  if (mWindowColorChanged) paintRect(painter, rect, &mWindowColor);
  if (mShowZoneAxis) DrawZoneAxis(painter);
  QFont font("monaco", 9);
  font.setWeight(QFont::Normal);
  painter.setFont(font);
  painter.setLayoutDirection(Qt::LeftToRight);
  switch (mPatternType) {
    case SADPattern:
      DrawSADPattern(painter, background);
      break;
    case RingPattern:
      DrawRingPattern(painter, background, W, H);
      break;
    case KinematicalCBEDPattern:
      DrawKinematicalCBEDPattern(painter, background);
      break;
    default:
      break;
  }
}

void TRecipLattice::DrawSADPattern(QPainter& painter, float background) {
  LabelPlacer labels;
  const bool dark = InterfaceDarkMode();
  const int size = LabelSize();
  const float q = 3.0f / (mMaxExcitationError * mMaxExcitationError);
  const float gMax2 = mMaxGVector * mMaxGVector;
  const double cx = mCenter.x(), cy = mCenter.y();
  float G = 0.0f;
  for (int l = -mMaxL; l <= mMaxL; ++l)
    for (int k = -mMaxK; k <= mMaxK; ++k)
      for (int h = -mMaxH; h <= mMaxH; ++h) {
        TReflection& r = *GetReflection(h, k, l);
        r.mVisible = 0;
        if (!(r.mG2 < gMax2)) continue;
        const FramePoint g = Apply(mDisplayTransformationMatrix, h, k, l);
        const float s = float(mWavelength * (double(g.gx) * g.gx + double(g.gy) * g.gy) / 2.0 - g.gz);
        const int16_t x = Clamp16(cx + double(mCameraLength) * g.gx), y = Clamp16(cy - double(mCameraLength) * g.gy);
        const float F = r.mStructureFactor;
        if (std::fabs(s) >= mMaxExcitationError || F <= mMinStructureFactor) continue;
        // Parallel or nearly parallel illumination still shows its spots: the
        // sizes take a least angle, at which the weakest drawn spot is one
        // pixel in radius and the stronger ones keep growing with F.
        float r0 = std::sqrt(F * 4.0f * std::max(mConvergenceAngle, kLeastSpotSizeAngle) / mMinStructureFactor);
        if (r0 <= 0.5f) continue;
        if (!mLockDiskRadius) r0 *= GetMagnification();
        if (r.mG2 == 0.0f) mDiskRadius = r0;
        const float length = std::sqrt(r.mG2);
        if (length > G) {
          mPixelSize = length / (mCameraLength * std::sqrt(g.gx * g.gx + g.gy * g.gy));
          G = length;
        }
        const float w = 1.0f / (1.0f + s * s * q);
        r.mIntensity = F * w;
        r.mVisible = 1;
        r.mScreenX = x;
        r.mScreenY = y;
        r.mScreenRadius = r0 * w;
        const int radius = inear(r0 * w);
        if (mGrayScale) {
          const float spread = 0.75f * radius;
          for (int py = y - 2 * radius + 1; py <= y + 2 * radius - 1; ++py)
            for (int px = x - 2 * radius + 1; px <= x + 2 * radius - 1; ++px) {
              const float dx = float(px - x), dy = float(py - y);
              const float e = spread > 0.0f ? std::exp(-(dx * dx + dy * dy) / (spread * spread)) : 1.0f;
              const float level = dark ? e * (1.0f - background) + background : (1.0f - e) * background;
              const float grey = std::clamp(level, 0.0f, 1.0f);
              painter.setPen(QColor::fromRgbF(grey, grey, grey));
              painter.drawPoint(px, py);
            }
        } else {
          const QRect spot(QPoint(x - radius, y - radius), QPoint(x + radius, y + radius));
          paintOval(painter, &spot, &mSpotColor);
        }
        QString index;
        int iw = 0;
        if (mIndexDiffractionSpots) {
          index = QString::asprintf("[%d,%d,%d]", h, k, l);
          iw = HalfWidth(painter, index);
          labels.Draw(painter, x - iw, y - radius - 4, index, &mTextColor, size);
        }
        if (mShowLabelValues && mIncludeStructureFactors) {
          const QString value = QString::asprintf("%.2f", F);
          const int vw = HalfWidth(painter, value);
          if (mIndexDiffractionSpots && mShowDSpacings)
            labels.Draw(painter, x + radius + 4, y + 4, value, &mTextColor, size);
          else if (mIndexDiffractionSpots)
            labels.Draw(painter, x - vw, y + radius + 14, value, &mTextColor, size);
          else
            labels.Draw(painter, x - vw, y - radius - 4, value, &mTextColor, size);
        }
        if (mShowLabelValues && mShowDSpacings) {
          const QString d = DSpacingText(r.mG);
          labels.Draw(painter, x - HalfWidth(painter, d), y + radius + 14, d, &mTextColor, size);
        }
      }
  QRect unused;
  if (mDrawKikuchiLines) DrawKikuchiLines(painter, unused);
  if (IsSelected()) frameRect(painter, mCenterHandle, &RGBred, painter.pen().widthF());
}

void TRecipLattice::DrawRingPattern(QPainter& painter, float background, int width, int height) {
  LabelPlacer labels;
  const bool dark = InterfaceDarkMode();
  mPixelSize = 1.0f / mCameraLength;
  if (mCenter.x() == -1) {
    mCenter = QPoint(width / 2, height / 2);
    SetCenterHandle();
  }
  const int cx = mCenter.x(), cy = mCenter.y();
  const float gMax2 = mMaxGVector * mMaxGVector;
  std::unordered_set<int> radii;
  for (int l = mMaxL; l >= -mMaxL; --l)
    for (int k = mMaxK; k >= -mMaxK; --k)
      for (int h = mMaxH; h >= -mMaxH; --h) {
        TReflection& r = *GetReflection(h, k, l);
        r.mVisible = 0;
        if (!(r.mG2 < gMax2)) continue;
        if (r.mG2 == 0.0f) {
          r.mVisible = 1;
          r.mScreenX = Clamp16(cx);
          r.mScreenY = Clamp16(cy);
          r.mScreenRadius = 4.0f;
          const QRect square(QPoint(cx - 4, cy - 4), QPoint(cx + 4, cy + 4));
          if (mDrawCenterSpot) paintRect(painter, square, &RGBgreen);
          if (IsSelected()) frameRect(painter, square, &RGBred, painter.pen().widthF());
          continue;
        }
        const float F = r.mStructureFactor;
        if (F <= mMinStructureFactor) continue;
        r.mIntensity = F;
        const double ringRadius = double(r.mG) * mCameraLength;
        const int R = inear(std::clamp(ringRadius, -32767.0, 32767.0));
        if (!radii.insert(R).second) continue;
        const float t = F * 6.0f / mMaxStructureFactor + 1.0f;
        const float level = F / mMaxStructureFactor;
        TRGBColor color = mGrayScale ? Grey(dark ? background + (1.0f - background) * level : background * (1.0f - level))
                                     : mLineColor;
        const QRect ring(QPoint(cx - R, cy - R), QPoint(cx + R, cy + R));
        int offset = 0;
        if (!mDrawPartialRings) {
          frameOval(painter, &ring, &color, t);
        } else if (mDrawArcs) {
          frameArc(painter, &ring, 75.0f, -75.0f, &color, t);
          frameArc(painter, &ring, 105.0f, 255.0f, &color, t);
        } else if (mDrawRightSideCircles) {
          frameArc(painter, &ring, 90.0f, -90.0f, &color, t);
          offset = -30;
        } else {
          frameArc(painter, &ring, 90.0f, 270.0f, &color, t);
          offset = 30;
        }
        if (mIndexDiffractionSpots) {
          const QString index = QString::asprintf("[%d,%d,%d]", h, k, l);
          labels.Draw(painter, cx - HalfWidth(painter, index) + offset, cy - R + 6, index, &mTextColor, 9);
        }
        if (mShowLabelValues && (mIncludeStructureFactors || mShowDSpacings)) {
          const QString value = mIncludeStructureFactors ? QString::asprintf("%.2f", F) : DSpacingText(r.mG);
          labels.Draw(painter, cx - HalfWidth(painter, value) + offset, cy + R + 2, value, &mTextColor, 9);
        }
        r.mVisible = 1;
        r.mScreenX = Clamp16(cx);
        r.mScreenY = Clamp16(cy);
        r.mScreenRadius = float(R);
      }
}

void TRecipLattice::DrawKinematicalCBEDPattern(QPainter& painter, float background) {
  LabelPlacer labels;
  const bool dark = InterfaceDarkMode();
  const int size = LabelSize();
  const int rD = int(mDiskRadius * mCameraLength);
  TVector zone;
  GetCurrentZoneAxis(zone);
  const float gMax2 = mMaxGVector * mMaxGVector;
  const double cx = mCenter.x(), cy = mCenter.y();
  const double D = mDiskRadius, halfLambda = mWavelength / 2.0;
  float G = 0.0f;
  for (int l = -mMaxL; l <= mMaxL; ++l)
    for (int k = -mMaxK; k <= mMaxK; ++k)
      for (int h = -mMaxH; h <= mMaxH; ++h) {
        TReflection& r = *GetReflection(h, k, l);
        r.mVisible = 0;
        if (!(std::fabs(h * zone.x + k * zone.y + l * zone.z) < 0.1) || !(r.mG2 < gMax2)) continue;
        const FramePoint g = Apply(mDisplayTransformationMatrix, h, k, l);
        const double rho = std::sqrt(double(g.gx) * g.gx + double(g.gy) * g.gy);
        const double s1 = halfLambda * (rho - D) * (rho - D) - g.gz, s2 = halfLambda * (rho + D) * (rho + D) - g.gz;
        const double error = (s1 < 0.0) != (s2 < 0.0) ? 0.0 : std::min(std::fabs(s1), std::fabs(s2));
        const float F = r.mStructureFactor;
        if (!(error < mMaxExcitationError) || !(F > mMinStructureFactor)) continue;
        const float length = std::sqrt(r.mG2);
        if (length > G && rho > 0.0) {
          mPixelSize = float(length / (mCameraLength * rho));
          G = length;
        }
        const int16_t x = Clamp16(cx + double(mCameraLength) * g.gx), y = Clamp16(cy - double(mCameraLength) * g.gy);
        r.mIntensity = F;
        r.mVisible = 1;
        r.mScreenX = x;
        r.mScreenY = y;
        r.mScreenRadius = float(rD);
        const QRect disk(QPoint(x - rD, y - rD), QPoint(x + rD - 1, y + rD - 1));
        const float level = F / mMaxStructureFactor;
        TRGBColor fill =
            mGrayScale ? Grey(dark ? background + (1.0f - background) * level : background * (1.0f - level)) : mSpotColor;
        paintOval(painter, &disk, &fill);
        if (r.mG2 == 0.0f) {
          frameOval(painter, &disk, dark ? &RGBwhite : &RGBblack, painter.pen().widthF());
          continue;
        }
        const QRect dot(QPoint(x - 3, y - 3), QPoint(x + 2, y + 2));
        paintOval(painter, &dot, &mSpotColor);
        if (mIndexDiffractionSpots) {
          const QString index = QString::asprintf("[%d,%d,%d]", h, k, l);
          labels.Draw(painter, x - HalfWidth(painter, index), y - rD - 4, index, &mTextColor, size);
        }
        if (mShowLabelValues && (mIncludeStructureFactors || mShowDSpacings)) {
          const QString value = mIncludeStructureFactors ? QString::asprintf("%.2f", F) : DSpacingText(r.mG);
          labels.Draw(painter, x - HalfWidth(painter, value), y + rD + 4 + size, value, &mTextColor, size);
        }
      }
  QRect unused;
  if (mDrawKikuchiLines) DrawKikuchiLines(painter, unused);
  if (mDrawHOLZLines) DrawHOLZLines(painter, unused);
  if (IsSelected()) frameRect(painter, mCenterHandle, &RGBred, painter.pen().widthF());
}

void TRecipLattice::Draw(QPainter& painter, TRect& rect) {
  LabelPlacer labels;
  if (!mConstructed || mFillingTable || !mReflections || mPatternType != CBEDSpotPattern) return;
  const float cx = float((rect.left + rect.right) / 2), cy = float((rect.top + rect.bottom) / 2);
  mCenter = QPoint(int(cx), int(cy));
  SetCenterHandle();
  mDisplayTransformationMatrix = mOrientationMatrix * mReciprocalMetric;
  RGBForeColor(painter, &RGBblack);
  mIndexDiffractionSpots = true;
  painter.setFont(QFont("monaco", 9));
  const int Rp = mPixelSize > 0.0f ? inear(mDiskRadius / mPixelSize) : 0;
  mShortestVisibleG = 1e20f;
  const float range = mMaxStructureFactor - mMinStructureFactor;
  const double u = mZoneAxis.x, v = mZoneAxis.y, w = mZoneAxis.z;
  const float gMax2 = mMaxGVector * mMaxGVector;
  const double D = mDiskRadius, halfLambda = mWavelength / 2.0;
  float bestLength = 1e20f;
  int count = 0;
  for (int l = -mMaxL; l <= mMaxL; ++l)
    for (int k = -mMaxK; k <= mMaxK; ++k)
      for (int h = -mMaxH; h <= mMaxH; ++h) {
        TReflection& r = *GetReflection(h, k, l);
        r.mVisible = 0;
        const double zoneLaw = h * u + k * v + l * w;
        if (!(std::fabs(zoneLaw) <= 1.0) || !(r.mG2 < gMax2)) continue;
        const FramePoint g = Apply(mDisplayTransformationMatrix, h, k, l);
        const double xf = cx + double(mCameraLength) * g.gx, yf = cy - double(mCameraLength) * g.gy;
        const int16_t xi = Round16(xf), yi = Round16(yf);
        const double rho = std::sqrt(double(g.gx) * g.gx + double(g.gy) * g.gy);
        const double s1 = halfLambda * (rho - D) * (rho - D) - g.gz, s2 = halfLambda * (rho + D) * (rho + D) - g.gz;
        const double error = (s1 < 0.0) != (s2 < 0.0) ? 0.0 : std::min(std::fabs(s1), std::fabs(s2));
        const float F = r.mStructureFactor;
        if (!(error < mMaxExcitationError) || !(F > mMinStructureFactor)) continue;
        const QRect disk(QPoint(xi - Rp, yi - Rp), QPoint(xi + Rp, yi + Rp));
        TRGBColor fill = Grey(range > 0.0f ? 1.0f - (F - mMinStructureFactor) / range : 0.0f);
        paintOval(painter, &disk, &fill);
        RGBForeColor(painter, &RGBblack);
        const QString index = QString::asprintf("[%d %d %d]", h, k, l);
        labels.Draw(painter, float(xi - HalfWidth(painter, index)), float(yi + 4), index, &mTextColor);
        if (r.mG2 != 0.0f) {
          if (zoneLaw == 0.0) {
            mShortestVisibleG = std::min(mShortestVisibleG, r.mG);
            if (std::fabs(yf - cy) < 2.0 && xf > cx && !(r.mG > bestLength)) {
              mXDirection.x = h;
              mXDirection.y = k;
              mXDirection.z = l;
              bestLength = r.mG;
            }
          }
        } else {
          paintOval(painter, &disk, &RGBblack);
        }
        if (mShowLabelValues) {
          if (mIncludeStructureFactors) {
            const QString value = QString::asprintf("%.2f", F);
            if (mShowDSpacings)
              labels.Draw(painter, float(xi + Rp + 4), float(yi + 6), value, &mTextColor);
            else
              labels.Draw(painter, float(xi - HalfWidth(painter, value)), float(yi + Rp + 14), value, &mTextColor);
          }
          if (mShowDSpacings) {
            const QString d = DSpacingText(float(rho));
            labels.Draw(painter, float(xi - HalfWidth(painter, d)), float(yi + Rp + 14), d, &mTextColor);
          }
        }
        r.mVisible = 1;
        r.mScreenX = xi;
        r.mScreenY = yi;
        r.mScreenRadius = float(Rp);
        ++count;
      }
  RGBForeColor(painter, &RGBblack);
  if (mDrawHOLZLines) DrawHOLZLines(painter, rect);
  if (count != gNumCBEDBeamsInImage) {
    delete[] gCBEDBeamsInImage;
    gNumCBEDBeamsInImage = count;
    gCBEDBeamsInImage = new TVector[size_t(count)]();
  }
}
