#include "simulation/ui/setup/TSpecimenDrawingArea.h"

#include <QPainter>

#include "core/drawing/TObject.h"

TSpecimenDrawingArea::TSpecimenDrawingArea(QWidget* parent) : TDrawingArea(parent) {
  setObjectName(QStringLiteral("drawingArea"));
}

void TSpecimenDrawingArea::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The specimen draws its cell in cyan and its atoms in their colours,
  // which read best on black.
  painter.fillRect(rect(), Qt::black);
  painter.setBackground(Qt::black);
  if (mObject) mObject->Draw(painter);
  // A grey frame: the black of the house style vanishes on the black ground.
  QPen pen = painter.pen();
  pen.setColor(QColor::fromRgbF(0.7f, 0.7f, 0.7f));
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRect(1, 1, width() - 3, height() - 3));
}
