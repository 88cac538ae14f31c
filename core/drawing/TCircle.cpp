#include "core/drawing/TCircle.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "core/drawing/DrawingFunctions.h"

namespace {
constexpr int kCircleHandleHalf = 2;
constexpr double kCircleLineTolerance = 3.0;
}  // namespace

TCircle::TCircle(QPoint centre, int radius, const TRGBColor& color, const QRect& bounds, TObjectSurface* area)
    : TObject(area), mCentre(centre), mColor(color), mBounds(bounds) {
  SetRadius(radius);
}

void TCircle::SetRadius(int radius) { mRadius = std::max(0, radius); }

QRect TCircle::handle(int i) const {
  static const int dx[4] = {1, 0, -1, 0}, dy[4] = {0, -1, 0, 1};
  const QPoint at(mCentre.x() + dx[i] * mRadius, mCentre.y() + dy[i] * mRadius);
  return QRect(at.x() - kCircleHandleHalf, at.y() - kCircleHandleHalf, 2 * kCircleHandleHalf + 1,
               2 * kCircleHandleHalf + 1);
}

void TCircle::Draw(QPainter& painter) {
  painter.save();
  QPen pen(ToQColor(&mColor));
  pen.setWidth(1);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(mCentre, mRadius, mRadius);
  if (mSelected)
    for (int i = 0; i < 4; ++i) painter.fillRect(handle(i), ToQColor(&mColor));
  painter.restore();
}

bool TCircle::InHandles(QPoint& p) {
  for (int i = 0; i < 4; ++i)
    if (handle(i).contains(p)) return true;
  return false;
}

bool TCircle::InObject(QPoint& p) {
  const double d = std::hypot(double(p.x() - mCentre.x()), double(p.y() - mCentre.y()));
  return InHandles(p) || std::fabs(d - mRadius) <= kCircleLineTolerance;
}

bool TCircle::mousePressEvent(QMouseEvent* event, int) {
  QPoint p = event->position().toPoint();
  mDragging = InObject(p);
  return mDragging;
}

bool TCircle::mouseMoveEvent(QMouseEvent* event, int) {
  if (!mDragging) return false;
  const QPoint p = event->position().toPoint();
  int r = int(std::lround(std::hypot(double(p.x() - mCentre.x()), double(p.y() - mCentre.y()))));
  // The circle stays inside its bounds.
  if (mBounds.isValid()) {
    const int room = std::min({mCentre.x() - mBounds.left(), mBounds.right() - mCentre.x(),
                               mCentre.y() - mBounds.top(), mBounds.bottom() - mCentre.y()});
    r = std::min(r, std::max(0, room));
  }
  SetRadius(r);
  return true;
}

void TCircle::mouseReleaseEvent(QMouseEvent*, int) { mDragging = false; }
