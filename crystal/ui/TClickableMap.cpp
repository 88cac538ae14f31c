#include "crystal/ui/TClickableMap.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

TClickableMap::TClickableMap(QWidget* parent) : QLabel(parent) {}

int TClickableMap::mapIndex(QPoint point) {
  // Integer division truncates toward zero, as the margin rule needs.
  const int column = (point.x() - originX) / cellWidth;
  const int row = (point.y() - originY) / cellHeight;
  if (column < 0) return -1;
  if (column < numColumns && row >= 0 && row < numRows) return column + row * numColumns;
  return -1;
}

void TClickableMap::mousePressEvent(QMouseEvent* event) {
  const QPointF position = event->position();
  const QPoint point(int(std::lround(position.x())), int(std::lround(position.y())));
  Q_EMIT clicked(mapIndex(point));
  event->accept();
}

void TClickableMap::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  if (selectedIndex < 0 || selectedIndex >= numItems || numColumns <= 0) return;
  const int column = selectedIndex % numColumns;
  const int row = selectedIndex / numColumns;
  QPainter painter(this);
  painter.setPen(QPen(Qt::darkBlue, 4));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(originX + column * cellWidth, originY + row * cellHeight, cellWidth, cellHeight);
}
