#pragma once
// Drawing and hit-test pieces shared by the masks that have vector handles
// (wedge, line, lattice): arrows, handle squares and lines cut to the image.
// Screen coordinates are the owner widget's pixels.

#include <QPointF>

class QPainter;
class QPoint;

// The green handle square of ±4 pixels about the point rounded to whole pixels.
void PaintMaskHandle(QPainter& painter, const QPointF& at);
// Whether p lies on the handle square about the rounded point grown by grow
// pixels on every side, edges included.
bool InMaskHandle(const QPoint& p, const QPointF& at, int grow);

// A shaft from tail to tip with a head of two strokes from the tip to the
// points 8 pixels back along the shaft and 4 pixels to either side, in the
// painter's pen. A shaft of zero length has no head.
void DrawMaskArrow(QPainter& painter, const QPointF& tail, const QPointF& tip);

// Cuts the line through (px, py) along (dx, dy) to the box 0..right,
// 0..bottom (image pixels). False when the line misses the box or the
// direction is zero; otherwise the ends of the piece inside it.
bool CutLineToBox(double px, double py, double dx, double dy, double right, double bottom, QPointF* from,
                  QPointF* to);
