#pragma once
// What the event handlers of the drawing surfaces share: the key code of the
// Option key and the pointer position rounded to whole pixels. For source
// files only.

#include <QMouseEvent>
#include <QPoint>
#include <QPointF>

#include "core/numeric/NumericHelpers.h"

// Qt::Key_Option on some platforms; the handlers take it as they take Alt.
inline constexpr int kOptionKey = 0x010000E1;

// Halves rounded away from zero.
inline QPoint RoundedPosition(const QPointF& p) { return QPoint(inear(p.x()), inear(p.y())); }
inline QPoint RoundedPosition(const QMouseEvent* event) { return RoundedPosition(event->position()); }
