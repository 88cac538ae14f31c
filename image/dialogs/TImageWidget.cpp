#include "image/dialogs/TImageWidget.h"

#include <QMouseEvent>
#include <QPainter>

#include "image/TImage.h"

TImageWidget::TImageWidget(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(96, 96, 96));
  setPalette(p);
}

TImageWidget::~TImageWidget() {
  if (mOwnsImage) delete mImage;
}

void TImageWidget::SetImage(TImage* image, bool owns) {
  if (image != mImage && mOwnsImage) delete mImage;
  mImage = image;
  mOwnsImage = image ? owns : false;
  update();
}

QRect TImageWidget::ImageRect() const {
  if (!mImage || mImage->Width() < 1 || mImage->Height() < 1) return {};
  const double sx = double(width()) / mImage->Width();
  const double sy = double(height()) / mImage->Height();
  const double m = std::min(sx, sy);
  const int w = std::max(1, int(mImage->Width() * m));
  const int h = std::max(1, int(mImage->Height() * m));
  return QRect((width() - w) / 2, (height() - h) / 2, w, h);
}

void TImageWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!mImage) return;
  const QImage picture = mImage->qImage();
  if (picture.isNull()) return;
  // The rendering may be padded to an even size: draw only the image's pixels.
  painter.drawImage(ImageRect(), picture, QRect(0, 0, mImage->Width(), mImage->Height()));
}

void TImageWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (mDoubleClickFunction && mDoubleClickFunction(mDoubleClickContext, this)) {
    event->accept();
    return;
  }
  QWidget::mouseDoubleClickEvent(event);
}
