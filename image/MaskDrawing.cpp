#include "image/MaskDrawing.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "core/drawing/DrawingFunctions.h"
#include "core/numeric/NumericHelpers.h"

namespace {

TRect handleSquare(const QPointF& at, int grow) {
  const int x = inear(at.x()), y = inear(at.y());
  return TRect(x - 4 - grow, y - 4 - grow, x + 4 + grow, y + 4 + grow);
}

}  // namespace

void PaintMaskHandle(QPainter& painter, const QPointF& at) { paintRect(painter, handleSquare(at, 0), &RGBgreen); }

bool InMaskHandle(const QPoint& p, const QPointF& at, int grow) {
  const TRect r = handleSquare(at, grow);
  return PtInRect(p, &r);
}

void DrawMaskArrow(QPainter& painter, const QPointF& tail, const QPointF& tip) {
  painter.drawLine(tail, tip);
  const QPointF shaft = tip - tail;
  const double length = std::hypot(shaft.x(), shaft.y());
  if (length == 0.0) return;
  const QPointF along = shaft / length, across(-along.y(), along.x());
  const QPointF back = tip - 8.0 * along;
  painter.drawLine(tip, back + 4.0 * across);
  painter.drawLine(tip, back - 4.0 * across);
}

bool CutLineToBox(double px, double py, double dx, double dy, double right, double bottom, QPointF* from,
                  QPointF* to) {
  if (dx == 0.0 && dy == 0.0) return false;
  // The parameters t of p + t·d inside each slab, intersected.
  double low = -INFINITY, high = INFINITY;
  auto slab = [&](double p, double d, double limit) {
    if (d == 0.0) return p >= 0.0 && p <= limit;
    double t0 = (0.0 - p) / d, t1 = (limit - p) / d;
    if (t0 > t1) std::swap(t0, t1);
    low = std::max(low, t0);
    high = std::min(high, t1);
    return true;
  };
  if (!slab(px, dx, right) || !slab(py, dy, bottom) || low > high) return false;
  *from = QPointF(px + low * dx, py + low * dy);
  *to = QPointF(px + high * dx, py + high * dy);
  return true;
}
