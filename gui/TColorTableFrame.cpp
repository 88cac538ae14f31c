#include "gui/TColorTableFrame.h"

#include <QBitmap>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "gui/DialogHelpers.h"

namespace {

QPoint EventPosition(const QMouseEvent* event) {
  const QPointF p = event->position();
  return QPoint(Nearest(p.x()), Nearest(p.y()));
}

bool AltHeld(const QMouseEvent* event) { return event->modifiers() & Qt::AltModifier; }

} // namespace

QCursor PickerCursor() {
  return QCursor(QBitmap(":/Images/pickerCursor.png"), QBitmap(":/Images/pickerCursorMask.png"), 8, 23);
}

TColorTableFrame::TColorTableFrame(QWidget* parent) : QFrame(parent) {}

void TColorTableFrame::setColorTable(QList<QRgb>* table) {
  mColorTable = table;
  const int n = table ? int(table->size()) : 0;
  mColors.resize(n);
  mIndex.resize(n);
  for (int i = 0; i < n; ++i) {
    mColors[i] = table->at(i);
    mIndex[i] = i;
  }
}

void TColorTableFrame::reset() {
  setColorTable(mColorTable);
  update();
}

void TColorTableFrame::updateColors() {
  if (mColorTable) {
    for (int i = 0; i < count(); ++i) mColors[i] = mColorTable->value(mIndex[i]);
  }
  update();
}

void TColorTableFrame::setPickerColor(QRgb colour) { mPickerColor = QColor::fromRgba(colour); }

void TColorTableFrame::paintEvent(QPaintEvent*) {
  const int n = count();
  if (mColorTable == nullptr || n == 0) return;
  QPainter painter(this);
  const int w = width(), h = height();
  const float q = float(extent()) / float(n);
  for (int k = 0; k < n; ++k) {
    const int a = int(std::floor(k * q)), b = int(std::floor((k + 1) * q));
    if (isVertical()) painter.fillRect(QRect(QPoint(0, a), QPoint(w - 1, b)), QColor::fromRgba(mColors[n - 1 - k]));
    else painter.fillRect(QRect(QPoint(a, 0), QPoint(b, h - 1)), QColor::fromRgba(mColors[k]));
  }
  painter.setPen(QPen());
  painter.drawRect(QRect(QPoint(0, 0), QPoint(w - 2, h - 2)));
}

void TColorTableFrame::mousePressEvent(QMouseEvent* event) {
  const QPoint p = EventPosition(event);
  mPressPosition = mLastPosition = p;
  const int n = count();
  if (n == 0) return;
  const float q = float(extent()) / float(n);
  int cell;
  if (isVertical()) cell = n - 1 - Nearest(p.y() / q);
  else cell = Nearest(p.x() / q);
  if (cell < 0 || cell >= n) return;
  Q_EMIT colorPicked(mColors[cell]);
}

void TColorTableFrame::mouseMoveEvent(QMouseEvent* event) {
  if (!mRotatable) return;
  rotateBy(EventPosition(event));
}

void TColorTableFrame::rotateBy(const QPoint& p) {
  const int movement = isVertical() ? p.y() - mLastPosition.y() : p.x() - mLastPosition.x();
  mLastPosition = p;
  const int n = count();
  if (n == 0 || extent() <= 0) return;
  const int shift = Nearest(float(movement) * float(n) / float(extent()));
  if (shift == 0) return;
  for (int i = 0; i < n; ++i) {
    int index = (mIndex[i] + shift) % n;
    if (index < 0) index += n;
    mIndex[i] = index;
    mColors[i] = mColorTable->value(index);
  }
  update();
  Q_EMIT colorTableEntriesChanged();
}

void TColorTableDisplayFrame::mousePressEvent(QMouseEvent* event) {
  mPressPosition = mLastPosition = EventPosition(event);
  if (AltHeld(event)) setCursor(PickerCursor());
}

void TColorTableDisplayFrame::mouseReleaseEvent(QMouseEvent* event) {
  if (AltHeld(event)) setCursor(Qt::SizeVerCursor);
}

void TColorTableDisplayFrame::mouseMoveEvent(QMouseEvent* event) {
  if (!mRotatable) return;
  if (!AltHeld(event)) {
    rotateBy(EventPosition(event));
    return;
  }
  mLastPosition = EventPosition(event);
  paintRange(mLastPosition);
}

void TColorTableDisplayFrame::paintRange(const QPoint& p) {
  const int n = count();
  // A table whose length changed without a new setColorTable is not written
  // through the stale entry indexes.
  if (n == 0 || extent() <= 0 || mColorTable == nullptr || mColorTable->size() != n) return;
  const float s = float(n) / float(extent());
  const int at = isVertical() ? p.y() : p.x();
  const int from = isVertical() ? mPressPosition.y() : mPressPosition.x();
  if (Nearest((at - from) * s) == 0) return;
  const int lo = Nearest(std::min(from, at) * s), hi = Nearest(std::max(from, at) * s);
  const int first = isVertical() ? n - hi : lo;
  const int last = isVertical() ? n - lo : hi;
  const QRgb paint = qRgba(int(255 * mPickerColor.redF()), int(255 * mPickerColor.greenF()),
                           int(255 * mPickerColor.blueF()), 255);
  for (int i = 0; i < n; ++i) {
    if (i >= first && i <= last) {
      mColors[i] = paint;
      (*mColorTable)[mIndex[i]] = paint;
    } else {
      mColors[i] = mColorTable->value(mIndex[i]);
    }
  }
  update();
  Q_EMIT colorTableChanged();
}
