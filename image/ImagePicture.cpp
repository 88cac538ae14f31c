#include "image/ImagePicture.h"

#include <QPainter>
#include <QPixmap>
#include <algorithm>

#include "core/drawing/TPicture.h"
#include "image/TImage.h"

TPicture* MakePictureOfImage(TImage* image, QWidget* parent) {
  if (const QImage* bitmap = image->GetQImage()) return new TPicture(*bitmap, parent);
  // An image's rectangle runs from (0, 0) to (width, height): its extent is
  // right - left, so the bitmap never asks for pixels past the image.
  const QRect* r = image->GetObjectRect();
  int w = r->right() - r->left(), h = r->bottom() - r->top();
  w = std::max(0, w - w % 2);
  h = std::max(0, h - h % 2);
  QPixmap pixmap(std::max(w, 1), std::max(h, 1));
  pixmap.fill(Qt::white);
  {
    QPainter painter(&pixmap);
    TRect source(0, 0, w, h), target(0, 0, w, h);
    image->Draw(painter, source, target, false);
  }
  TPicture* picture = new TPicture(pixmap.toImage().copy(0, 0, w, h), parent);
  return picture;
}
