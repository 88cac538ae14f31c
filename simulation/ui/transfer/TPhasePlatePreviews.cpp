#include "simulation/ui/transfer/TPhasePlatePreviews.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <cmath>

#include "core/drawing/Colors.h"
#include "core/drawing/DrawingFunctions.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/Rectangles.h"
#include "simulation/document/TQuorixDataObject.h"
#include "image/microscope/TMicroscope.h"
#include "image/microscope/TPhasePlate.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

const QColor kBlack(0, 0, 0);
const QColor kRed(255, 0, 0);
const QColor kGrey = QColor::fromRgbF(0.6f, 0.6f, 0.6f);

constexpr double kPi = 3.14159265358979323846;

}  // namespace

TPhasePlatePreview::TPhasePlatePreview(QWidget* parent) : QWidget(parent) {}

void TPhasePlatePreview::SetGMax(float gMax) {
  if (!(gMax > 0.0001f)) return;
  mGMax = gMax;
  mScale = float(width()) / (2.0f * gMax);
}

void TPhasePlatePreview::setOverlaySpotPattern(bool on) {
  mOverlay = on;
  update();
}

void TPhasePlatePreview::FillDisk(QPainter& painter, int radius, const QColor& color) {
  const QPoint o = Centre();
  TRect box;
  SetRect(&box, o.x() - radius, o.y() - radius, o.x() + radius, o.y() + radius);
  paintOval(painter, box, color);
}

void TPhasePlatePreview::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // A one-pixel black outline on the widget's edge pixels (a stroked
  // rectangle reaches one pixel beyond its far corner) around a white field.
  TRect frame;
  SetRect(&frame, 0, 0, width() - 1, height() - 1);
  TRGBColor black{0, 0, 0};
  TRGBColor white{1.0f, 1.0f, 1.0f};
  frameRect(painter, frame, &black, 1);
  paintRect(painter, QRect(1, 1, width() - 2, height() - 2), &white);
  if (!mPlate) return;
  DrawPlate(painter);
  RGBForeColor(painter, &black);
  if (mOverlay) DrawSpotPattern(painter);
}

void TPhasePlateDiskDisplay::DrawPlate(QPainter& painter) {
  FillDisk(painter, inear(mPlate->outerRadius * mScale), kBlack);
  FillDisk(painter, inear(mPlate->innerRadius * mScale), mPlate->opaqueInnerDisk ? kRed : kGrey);
}

void TPhasePlateArmsDisplay::DrawPlate(QPainter& painter) {
  if (mPlate->numberArms > 0) {
    // Each arm is a band of the first arm's width from the ring's outer edge
    // to beyond the corner of the view (at √2 g-max), drawn as the outline
    // of its four corners. The half-angles under which the band is seen at
    // the two distances place the corners; a band wider than the ring has
    // none and is not drawn.
    const double rf = std::sqrt(2.0) * mGMax;
    const double r2 = mPlate->outerRadius;
    const double w = mPlate->arms[0].width;
    const double a1 = std::asin(w / (2.0 * r2));
    const double a2 = std::asin(w / (2.0 * rf));
    const QPointF o(Centre());
    const double s = mScale;
    auto at = [&](double radius, double angle) {
      return o + QPointF(radius * s * std::cos(angle), -radius * s * std::sin(angle));
    };
    QPainterPathStroker stroker(painter.pen());
    for (int i = 0; i < mPlate->numberArms && i < TPhasePlate::kMaxArms; ++i) {
      const double theta = double(mPlate->arms[i].angle) * kPi / 180.0;
      const QPointF p1 = at(r2, theta + a1), p2 = at(rf, theta + a2), p3 = at(rf, theta - a2),
                    p4 = at(r2, theta - a1);
      if (!(std::isfinite(p1.x()) && std::isfinite(p2.x()) && std::isfinite(p3.x()) && std::isfinite(p4.x())))
        continue;
      QPainterPath band(p1);
      band.lineTo(p2);
      band.lineTo(p3);
      band.lineTo(p4);
      band.closeSubpath();
      painter.fillPath(stroker.createStroke(band), kBlack);
    }
  }
  FillDisk(painter, inear(mPlate->outerRadius * mScale), kBlack);
  FillDisk(painter, inear(mPlate->innerRadius * mScale), mPlate->opaqueInnerDisk ? kBlack : kGrey);
}

void TPhasePlatePreview::DrawSpotPattern(QPainter& painter) {
  if (!mDocument || !mDocument->mSpecimen || !mDocument->mMicroscope) return;
  const TSpecimen& specimen = *mDocument->mSpecimen;
  const double aStar = specimen.mAStar, bStar = specimen.mBStar;
  const double lambda = mDocument->mMicroscope->wavelength;
  if (!(aStar > 0.0) || !(bStar > 0.0) || !(lambda > 0.0)) return;
  // a* points phi below +x on the screen, b* straight down, so that they
  // enclose gamma*.
  const double phi = kPi / 2.0 - specimen.mGammaStar;
  const double g = mGMax;
  const int nb = int(2.0 * g / bStar);
  const int na = int(2.0 * g / aStar);
  // A spot of 0.5 mrad semi-angle.
  const int r = inear(mScale * 0.0005 / lambda);
  const int ox = (width() - 1) / 2, oy = (height() - 1) / 2;
  QColor spot(Qt::blue);
  spot.setAlpha(127);
  for (int j = -nb; j < nb; ++j)
    for (int k = -na; k < na; ++k) {
      const double gx = k * aStar * std::cos(phi);
      const double gy = k * aStar * std::sin(phi) + j * bStar;
      const int px = int(gx * mScale + ox), py = int(gy * mScale + oy);
      TRect box;
      SetRect(&box, px - r, py - r, px + r, py + r);
      paintOval(painter, box, spot);
    }
}
