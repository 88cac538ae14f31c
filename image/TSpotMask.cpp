#include "image/TSpotMask.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "core/drawing/Colors.h"
#include "core/drawing/DrawingFunctions.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/MaskDrawing.h"
#include "image/TImage.h"

namespace {

// The squared distance between two screen points, rounded to a whole number.
int spotRoundedSquare(const QPoint& p, const QPointF& c) {
  const double dx = p.x() - c.x(), dy = p.y() - c.y();
  return inear(dx * dx + dy * dy);
}

// The displayed columns (or rows) from centre − reach to centre + reach that
// can reach an array of the size: a pixel or its twin lies in the array only
// within one size of it on either side.
// Both ends are kept within −size − 1 .. 2·size + 1, so that a disc far away
// gives an empty range.
void spotPaintRange(double centre, double reach, int size, int* first, int* last) {
  const double low = -double(size), high = 2.0 * size;
  *first = int(std::clamp(centre - reach, low, high + 1.0));
  *last = int(std::clamp(centre + reach, low - 1.0, high));
}

}

TSpotMask::TSpotMask(TObjectWindow* window, TImage* image) : TMask(kSpotMaskKind, window) { initialise(image); }

TSpotMask::TSpotMask(TObjectSurface* area, TImage* image) : TMask(kSpotMaskKind, area) { initialise(image); }

TSpotMask::TSpotMask(const TSpotMask& other)
    : TMask(other), offset(other.offset), radius(other.radius), oneSided(other.oneSided) {}

void TSpotMask::initialise(TImage* image) {
  offset.x = 16.0;
  offset.y = -16.0;
  CenterOn(image ? image : OwnerImage());
  mFinished = true;
  ShowInfo();
}

void TSpotMask::StartAt(const QPoint& press) {
  offset.x = ScreenToObjectX(double(press.x())) - center[0];
  offset.y = ScreenToObjectY(double(press.y())) - center[1];
  partCode = 9;
  ShowInfo();
}

// ---- screen geometry -------------------------------------------------------------------------

QPointF TSpotMask::DiscOnScreen() { return ImageToScreen(center[0] + offset.x, center[1] + offset.y); }

QPointF TSpotMask::TwinOnScreen() { return ImageToScreen(center[0] - offset.x, center[1] - offset.y); }

void TSpotMask::Draw(QPainter& painter) {
  const float rho = float(inear(radius * GetMagnification()));
  const QPoint s1 = RoundedPoint(DiscOnScreen());
  drawCircle(painter, float(s1.x()), float(s1.y()), rho, &RGBred, 1.0f);
  if (!oneSided) {
    const QPoint s2 = RoundedPoint(TwinOnScreen());
    drawCircle(painter, float(s2.x()), float(s2.y()), rho, &RGBred, 1.0f);
  }
  RGBForeColor(painter, &RGBblack);
  if (mSelected) DrawHandles(painter);
}

void TSpotMask::DrawHandles(QPainter& painter) {
  const double rho = radius * GetMagnification();
  auto handlesAbout = [&](const QPointF& s) {
    for (const QPointF& h : {s - QPointF(rho, 0), s + QPointF(rho, 0), s - QPointF(0, rho), s + QPointF(0, rho)})
      PaintMaskHandle(painter, h);
  };
  handlesAbout(DiscOnScreen());
  if (!oneSided) handlesAbout(TwinOnScreen());
}

// ---- hit tests -------------------------------------------------------------------------------

bool TSpotMask::nearRimOrHandle(const QPoint& p, const QPointF& s) {
  const double rho = radius * GetMagnification();
  for (const QPointF& h : {s - QPointF(rho, 0), s + QPointF(rho, 0), s - QPointF(0, rho), s + QPointF(0, rho)})
    if (InMaskHandle(p, h, 1)) return true;
  const int d = inear(std::hypot(p.x() - s.x(), p.y() - s.y()));
  return rho - 1.0 <= d && d <= rho + 2.0;
}

bool TSpotMask::InHandles(QPoint& p) {
  if (nearRimOrHandle(p, DiscOnScreen())) {
    partCode = 10;
    return true;
  }
  if (!oneSided && nearRimOrHandle(p, TwinOnScreen())) {
    partCode = 11;
    return true;
  }
  return false;
}

bool TSpotMask::InMask(QPoint& p) {
  const QPointF s1 = DiscOnScreen(), s2 = TwinOnScreen();
  if (spotRoundedSquare(p, s1) < 10) {
    partCode = 9;
    return true;
  }
  if (!oneSided && spotRoundedSquare(p, s2) < 10) {
    partCode = 5;
    return true;
  }
  if (InHandles(p)) return true;
  const double reach = radius * GetMagnification() + 6.0;
  const int inside = int(reach * reach);
  if (spotRoundedSquare(p, s1) < inside) {
    partCode = 9;
    return true;
  }
  if (!oneSided && spotRoundedSquare(p, s2) < inside) {
    partCode = 5;
    return true;
  }
  return false;
}

bool TSpotMask::mouseMoveEvent(QMouseEvent* event, int) {
  if (!event) return true;
  const QPoint p = RoundedPosition(event);
  switch (partCode) {
  case 9:
  case 5: {
    const double x = ScreenToObjectX(double(p.x())), y = ScreenToObjectY(double(p.y()));
    const double sign = partCode == 9 ? 1.0 : -1.0;
    offset.x = sign * (x - center[0]);
    offset.y = sign * (y - center[1]);
    break;
  }
  case 10:
  case 11: {
    const QPointF s = partCode == 10 ? DiscOnScreen() : TwinOnScreen();
    const double r = std::hypot(p.x() - s.x(), p.y() - s.y());
    radius = std::max(1.0f, float(r / GetMagnification()));
    UpdatePropertyWindow();
    ShowInfo();
    break;
  }
  default:
    break;
  }
  return true;
}

// ---- weights ---------------------------------------------------------------------------------

TArray* TSpotMask::GetMask(TImage* image) {
  std::unique_ptr<TArray> weights(NewMaskArray(image));
  if (!weights) return nullptr;
  const MaskArrayLayout layout = LayoutFor(image);
  const int32_t edge = EffectiveEdgeWidth();
  // The disc's pixel centre and the reach of its rim, in doubles so that no
  // size or position overflows.
  const double xs = std::round(center[0] + offset.x), ys = std::round(center[1] + offset.y);
  const double reach = std::max(0.0, std::round(double(edge) + radius));
  const double r2 = double(radius) * radius;
  const double outer = double(radius) + edge, outer2 = outer * outer;
  const float k = EdgeFactor();
  float* w = weights->data;
  auto put = [&](int x, int y, float v) {
    const int64_t i = layout.Element(x, y);
    if (i >= 0) w[i] = v;
  };
  int x0, x1, y0, y1;
  spotPaintRange(xs, reach, layout.width, &x0, &x1);
  spotPaintRange(ys, reach, layout.height, &y0, &y1);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const double dx = x - xs, dy = y - ys, d2 = dx * dx + dy * dy;
      float v;
      if (d2 <= r2) v = InsideValue();
      else if (edge >= 1 && d2 <= outer2) v = RimValue(std::cos((float(std::sqrt(d2)) - radius) * k));
      else continue;
      put(x, y, v);
      if (!oneSided) put(layout.TwinX(x), layout.TwinY(y), v);
    }
  markInverseComplex(image);
  return weights.release();
}

void TSpotMask::markInverseComplex(TImage* image) const {
  if (!oneSided || !image || image->mRealSpace) return;
  image->mRealBeforeTransform = false;
  image->mFourierOfRealImage = false;
}

// ---- info ------------------------------------------------------------------------------------

void TSpotMask::GetObjectInfoText(char* buffer) {
  static const char* const kUnits[6] = {"Px", "A", "nm", "1/Px", "1/A", "1/nm"};
  int unit = 0;
  double pixelSize = 1.0;
  if (!InfoUnit(&unit, &pixelSize)) return;
  const double u = std::hypot(offset.x, offset.y) * pixelSize;
  std::snprintf(buffer, 256, "Spot Mask: \nU = %.*f %s \nGa = %.2f Deg", LengthDecimals(u), u, kUnits[unit],
                ScreenAngle(offset.x, offset.y));
}
