#include "simulation/ui/transfer/CTF2DWidgets.h"

#include <QPainter>

#include "core/drawing/Colors.h"
#include "core/drawing/DrawingFunctions.h"
#include "display/plot/PlotLayer.h"
#include "image/TImage.h"

TCTFImageWidget::TCTFImageWidget(QWidget* parent) : QWidget(parent) {}

TCTFImageWidget::TCTFImageWidget(TImage* image, QWidget* parent) : QWidget(parent), mImage(image) {}

void TCTFImageWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const TRect whole(0, 0, width(), height());
  paintRect(painter, whole, &RGBwhite);
  frameRect(painter, whole, &RGBblack, 1.0f);
  if (!mImage) return;
  TRect target(1, 1, width() - 1, height() - 1);
  mImage->Draw(painter, target, false);
}

TCTFDrawingSurface::TCTFDrawingSurface(QWidget* parent) : QWidget(parent) {}

void TCTFDrawingSurface::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect inset = rect().adjusted(1, 1, -1, -1);
  paintRect(painter, inset, &RGBwhite);
  frameRect(painter, inset, &RGBblack, 1.0f);
  if (!mDraw || !mValues || !mAbscissae || mNumPoints < 1) return;
  SetDisplayLimits(short(inset.width()), short(inset.height()));
  physor(0.0f, 0.0f);
  area2d(1.0f, 1.0f);
  set_world(0.0f, mPlotRange, -1.0f, 1.0f);
  set_window(0.0f, mPlotRange, -1.0f, 1.0f);
  set_mapping();
  RGBForeColor(painter, &RGBblack);
  line(painter, 0.0f, 0.0f, mPlotRange, 0.0f);
  solid(painter);
  curve(painter, mAbscissae, mValues, mNumPoints, 0, kGraphLine, nullptr);
  nrmcrv(painter);
}
