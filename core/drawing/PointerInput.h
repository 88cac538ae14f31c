#pragma once
// What the event handlers of the drawing surfaces share: the key code of the
// Option key and the pointer position rounded to whole pixels. For source
// files only.

#include <QMouseEvent>
#include <QPoint>
#include <QPointF>
#include <algorithm>
#include <climits>

#include "core/numeric/NumericHelpers.h"
#include "core/numeric/Rectangles.h"

// Qt::Key_Option on some platforms; the handlers take it as they take Alt.
inline constexpr int kOptionKey = 0x010000E1;

// Halves rounded away from zero.
inline QPoint RoundedPosition(const QPointF& p) { return QPoint(inear(p.x()), inear(p.y())); }
inline QPoint RoundedPosition(const QMouseEvent* event) { return RoundedPosition(event->position()); }
// The same, each coordinate first clamped to the 32-bit range, so that a
// pointer far outside a large surface still gives a valid whole pixel.
inline TPoint ClampedRoundedPosition(const QPointF& p) {
  auto round = [](double v) { return double(inear(std::clamp(v, double(INT_MIN), double(INT_MAX)))); };
  return TPoint(round(p.x()), round(p.y()));
}
