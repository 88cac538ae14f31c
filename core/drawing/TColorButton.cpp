#include "core/drawing/TColorButton.h"

#include <QColorDialog>
#include <QPainter>

TColorButton::TColorButton(QWidget* parent) : QToolButton(parent), mColor(Qt::red) {
  connect(this, &QToolButton::clicked, this, &TColorButton::doClicked);
}

TColorButton::TColorButton(TRGBColor& color, QWidget* parent) : QToolButton(parent) {
  ConvertRGBColorToQColor(&color, &mColor);
  connect(this, &QToolButton::clicked, this, &TColorButton::doClicked);
}

TColorButton::TColorButton(QColor color, QWidget* parent) : QToolButton(parent), mColor(color) {
  connect(this, &QToolButton::clicked, this, &TColorButton::doClicked);
}

void TColorButton::setColor(TRGBColor& color) { ConvertRGBColorToQColor(&color, &mColor); }

TRGBColor TColorButton::color() {
  TRGBColor rgb;
  ConvertQColorToRGBColor(&mColor, &rgb);
  return rgb;
}

void TColorButton::doClicked() {
  QColorDialog dialog(mColor, parentWidget());
  dialog.move(pos());
  if (dialog.exec() == QDialog::Accepted) mColor = dialog.selectedColor();
  Q_EMIT modified(mColor);
  update();
}

void TColorButton::paintEvent(QPaintEvent* event) {
  QToolButton::paintEvent(event);
  QPainter painter(this);
  const QColor swatch = isEnabled() ? mColor : mColor.lighter(125);
  painter.fillRect(QRect(QPoint(0, 0), QPoint(width() - 1, height() - 1)), swatch);
  QPen pen = painter.pen();
  pen.setColor(Qt::gray);
  painter.setPen(pen);
  painter.drawRect(QRect(QPoint(0, 0), QPoint(width() - 2, height() - 2)));
}
