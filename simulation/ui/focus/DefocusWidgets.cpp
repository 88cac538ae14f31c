#include "simulation/ui/focus/DefocusWidgets.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "core/numeric/NumericHelpers.h"
#include "analysis/focus/FocusRings.h"

namespace {

void TextAt(QPainter& painter, int x, int y, const QString& text) {
  QFont font = painter.font();
  font.setPointSize(10);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(x - 2 * int(text.size()), y, text);
}

} // namespace

TDefocusWindowGraphWidget::TDefocusWindowGraphWidget(QWidget* parent) : TDrawingArea(parent) {
  setMouseTracking(false);
}

void TDefocusWindowGraphWidget::SetData(const float* curve, const float* profile, int count, float sampling) {
  mCurve = curve;
  mProfile = profile;
  mCount = count;
  mSampling = sampling;
}

void TDefocusWindowGraphWidget::DrawRingMarkers(QPainter& painter) {
  if (mRings) mRings->DrawRings(painter, kRingGraphMarker);
}

void TDefocusWindowGraphWidget::paintEvent(QPaintEvent* event) {
  mDrawingRect = QRect(QPoint(0, 0), QPoint(width() - 1, height() - 1));
  QPainter painter(this);
  painter.fillRect(mDrawingRect, Qt::white);
  const int left = mDrawingRect.left(), right = mDrawingRect.right();
  const int top = mDrawingRect.top(), bottom = mDrawingRect.bottom();
  if (!mCurve || !mProfile || mCount < 1) {
    painter.setPen(Qt::black);
    painter.drawRect(mDrawingRect.adjusted(1, 1, -1, -1));
    return;
  }
  const double h = mCount > 1 ? double(right - left) / double(mCount - 1) : double(right - left);
  // Bars of the profile.
  const QColor barColour = QColor::fromRgbF(0.35f, 0.76f, 0.76f);
  int previousEdge = left;
  for (int i = 0; i < mCount; ++i) {
    const int edge = inear((i + 0.5) * h + left);
    if (edge > right) break;
    const int barTop = int(double(bottom) - double(mProfile[i]));
    if (barTop < bottom) painter.fillRect(QRect(QPoint(previousEdge, barTop), QPoint(edge, bottom)), barColour);
    previousEdge = edge;
  }
  // The squared transfer function.
  if (mCount > 1) {
    painter.setPen(QPen(Qt::black, 1));
    const double height = double(bottom - top);
    QPoint last(left, std::min(bottom, int(mCurve[0] * -0.8 * height + bottom)));
    for (int i = 1; i < mCount; ++i) {
      const int x = inear(i * h + left);
      if (x > right) break;
      const QPoint point(x, std::min(bottom, inear(mCurve[i] * -0.8 * height + bottom)));
      painter.drawLine(last, point);
      last = point;
    }
  }
  // Frequency ticks every 0.05 1/Å, labelled every 0.1.
  const double perFrequency = double(right - left) / (double(mCount - 1) * mSampling);
  for (int k = 0;; ++k) {
    const double q = 0.05 * k;
    const int x = left + inear(q * perFrequency);
    if (x > right || !(perFrequency > 0.0)) break;
    painter.setPen(Qt::black);
    if (k % 2 == 0) {
      painter.drawLine(x, bottom, x, bottom - 4);
      TextAt(painter, x, bottom - 10, QString::asprintf("%.1f", q));
    } else {
      painter.drawLine(x, bottom, x, bottom + 2);
    }
  }
  DrawRingMarkers(painter);
  TextAt(painter, 256, 12, QString::asprintf("Defocus = %.0fA", double(mFocus)));
  painter.setPen(QPen(Qt::black, 2));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(mDrawingRect);
  painter.end();
  TDrawingArea::paintEvent(event);
}

void TDefocusWindowGraphWidget::mousePressEvent(QMouseEvent* event) {
  mDragged = nullptr;
  if (mTracking && mRings && mRings->GraphMarkersShown()) {
    QPoint at = event->position().toPoint();
    mDragged = mRings->FindRing(at);
  }
}

void TDefocusWindowGraphWidget::mouseMoveEvent(QMouseEvent* event) {
  if (mDragged) {
    const bool moved = mDragged->mouseMoveEvent(event, 0);
    if (moved && mTracking) {
      mFocus = mDragged->Focus();
      Q_EMIT ringFocusChanged(mFocus);
    }
    update();
    return;
  }
  if (!mTracking) Q_EMIT ringFocusChanged(mFocus);
}

TDefocusWindowImageWidget::TDefocusWindowImageWidget(QWidget* parent) : TImageWidget(parent) {
  mHandToolAllowed = false;
}

void TDefocusWindowImageWidget::DrawRingMarkers(QPainter& painter) {
  if (mRings) mRings->DrawRings(painter, kRingPictureCircle);
}

void TDefocusWindowImageWidget::paintEvent(QPaintEvent* event) {
  {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
  }
  TImageWidget::paintEvent(event);
  QPainter painter(this);
  painter.setPen(QPen(Qt::black, 2));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRect(QPoint(0, 0), QPoint(width() - 1, height() - 1)));
  if (!GetImage()) return;
  painter.setClipRect(QRect(0, height() / 2, width(), height() - height() / 2));
  DrawRingMarkers(painter);
  painter.setClipping(false);
}
