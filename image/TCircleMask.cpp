#include "image/TCircleMask.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <memory>

#include "core/drawing/Colors.h"
#include "core/drawing/DrawingFunctions.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "core/progress/ParallelParts.h"
#include "image/MaskDrawing.h"
#include "image/TImage.h"

namespace {

float circleRimWeight(float t, float k) {
  const float c = std::cos(t * k);
  return c * c;
}

}  // namespace

TCircleMask::TCircleMask(TObjectWindow* window, TImage* image) : TMask(kCircleMaskKind, window) { initialise(image); }

TCircleMask::TCircleMask(TObjectSurface* area, TImage* image) : TMask(kCircleMaskKind, area) { initialise(image); }

TCircleMask::TCircleMask(const TCircleMask& other)
    : TMask(other), innerRadius(other.innerRadius), outerRadius(other.outerRadius) {}

void TCircleMask::initialise(TImage* image) {
  CenterOn(image ? image : OwnerImage());
  innerRadius = center[0] / 8.0f;
  outerRadius = center[0] / 4.0f;
  mFinished = true;
  ShowInfo();
}

// ---- drawing ---------------------------------------------------------------------------------

QPointF TCircleMask::CentreOnScreen() { return ImageToScreen(center[0], center[1]); }

void TCircleMask::drawCircleOf(QPainter& painter, float radius) {
  const QPointF c = CentreOnScreen();
  drawCircle(painter, float(c.x()), float(c.y()), radius * GetMagnification(), &RGBred, 1.0f);
}

void TCircleMask::Draw(QPainter& painter) {
  drawCircleOf(painter, innerRadius);
  drawCircleOf(painter, outerRadius);
  RGBForeColor(painter, &RGBblack);
  if (mSelected) DrawHandles(painter);
}

void TCircleMask::DrawBaseUnits(QPainter& painter, int32_t part) {
  if (part == 0 || part == 10) drawCircleOf(painter, innerRadius);
  if (part == 0 || part == 11) drawCircleOf(painter, outerRadius);
}

void TCircleMask::handlesOf(float radius, QPointF handles[4]) {
  const QPointF c = CentreOnScreen();
  const double rho = radius * GetMagnification();
  handles[0] = c - QPointF(rho, 0);
  handles[1] = c + QPointF(rho, 0);
  handles[2] = c - QPointF(0, rho);
  handles[3] = c + QPointF(0, rho);
}

void TCircleMask::DrawHandles(QPainter& painter) {
  QPointF handles[4];
  for (float radius : {innerRadius, outerRadius}) {
    handlesOf(radius, handles);
    for (const QPointF& h : handles) PaintMaskHandle(painter, h);
  }
}

// ---- hit tests and drags ---------------------------------------------------------------------

bool TCircleMask::InHandles(QPoint& p) {
  partCode = 0;
  QPointF handles[4];
  for (auto [radius, code] : {std::pair{innerRadius, 10}, std::pair{outerRadius, 11}}) {
    handlesOf(radius, handles);
    for (const QPointF& h : handles)
      if (InMaskHandle(p, h, 1)) {
        partCode = uint16_t(code);
        return true;
      }
  }
  return false;
}

bool TCircleMask::InMask(QPoint& p) {
  partCode = 0;
  if (InHandles(p)) return true;
  const QPointF c = CentreOnScreen();
  const double d = std::hypot(p.x() - c.x(), p.y() - c.y()), m = GetMagnification();
  if (std::fabs(d - innerRadius * m) <= 6.0) partCode = 10;
  else if (std::fabs(d - outerRadius * m) <= 6.0) partCode = 11;
  return partCode != 0;
}

bool TCircleMask::mouseMoveEvent(QMouseEvent* event, int) {
  if (!event || (partCode != 10 && partCode != 11)) return true;
  const QPoint p = RoundedPosition(event);
  const QPointF c = CentreOnScreen();
  const float r = float(std::hypot(p.x() - c.x(), p.y() - c.y()) / GetMagnification());
  if (partCode == 10) innerRadius = r < 2.0f ? 0.0f : r;
  else outerRadius = r;
  ShowInfo();
  UpdatePropertyWindow();
  return true;
}

// ---- weights ---------------------------------------------------------------------------------

TArray* TCircleMask::GetMask(TImage* image) {
  std::unique_ptr<TArray> weights(NewMaskArray(image));
  if (!weights) return nullptr;
  if (innerRadius < 3.0f) innerRadius = 0.0f;
  const MaskArrayLayout layout = LayoutFor(image);
  const int32_t w = EffectiveEdgeWidth();
  const double ri = innerRadius, ro = outerRadius;
  const double ri2 = ri * ri, ro2 = ro * ro;
  const double A = ri - w >= 0.0 ? (ri - w) * (ri - w) : 0.0, B = (w + ro) * (w + ro);
  const float k = EdgeFactor();
  float* values = weights->data;
  // Rows on the engine's parts: each pixel has an element of its own.
  RunInParts(size_t(layout.height), kMaskRowsPerPart, [&](size_t first, size_t end) {
    for (int y = int(first); y < int(end); ++y) {
      const double dy = y - double(center[1]);
      for (int x = 0; x < layout.width; ++x) {
        const double dx = x - double(center[0]), d2 = dx * dx + dy * dy;
        float v;
        if (ri2 <= d2 && d2 <= ro2) {
          v = InsideValue();
        } else if (w >= 1 && A < d2 && d2 < ri2) {
          v = RimValue(circleRimWeight(float(ri) - float(std::sqrt(d2)), k));
        } else if (w >= 1 && ro2 < d2 && d2 < B) {
          v = RimValue(circleRimWeight(float(std::sqrt(d2)) - float(ro), k));
        } else {
          continue;
        }
        values[layout.Element(x, y)] = v;
      }
    }
  });
  return weights.release();
}

// ---- info ------------------------------------------------------------------------------------

void TCircleMask::GetObjectInfoText(char* buffer) {
  static const char* const kUnits[6] = {"Px", "A", "nm", "1/Px", "1/A", "1/nm"};
  int unit = 0;
  double pixelSize = 1.0;
  if (!InfoUnit(&unit, &pixelSize)) return;
  const double r1 = innerRadius * pixelSize, r2 = outerRadius * pixelSize;
  std::snprintf(buffer, 256, "Circular Mask: \nR1 = %.*f %s \nR2 = %.*f %s", LengthDecimals(r1), r1, kUnits[unit],
                LengthDecimals(r2), r2, kUnits[unit]);
}
