#include "gui/TLUTDisplay.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "gui/DialogHelpers.h"
#include "gui/TImageControlWindow.h"

float ContrastOfSlider(int v) { return float(std::tan(std::numbers::pi / 2.0 * v / 100.0)); }

double TransferLevel(double x, float contrast, float brightness) {
  const double k = contrast, b = brightness;
  x = std::clamp(x, 0.0, 1.0);
  double y;
  if (k > 0) y = k * x + (1 + k) * b - k;
  else if (k < 0) y = k * x + (1 - k) * b;
  else y = b;
  return std::clamp(y, 0.0, 1.0);
}

TransferLine TransferLineEnds(float contrast, float brightness) {
  const double k = contrast, b = brightness;
  double xs, ys, xe, ye;
  if (k > 0) {
    xs = 1 - (1 / k + 1) * b;
    ys = 0;
    if (xs < 0) {
      xs = 0;
      ys = (1 + k) * b - k;
    }
    xe = (k + 1) * (1 - b) / k;
    ye = 1;
    if (xe > 1) {
      xe = 1;
      ye = (k + 1) * b;
    }
  } else if (k < 0) {
    const double y0 = (1 - k) * b;
    const double t = (1 - y0) / k;
    xs = std::max(0.0, t);
    ys = t < 0 ? y0 : 1;
    const double u = (1 - 1 / k) * b;
    if (u > 1) {
      xe = 1;
      ye = y0 + k;
    } else {
      xe = u;
      ye = 0;
    }
  } else {
    xs = 0;
    ys = b;
    xe = 1;
    ye = b;
  }
  return {QPointF(xs, ys), QPointF(xe, ye)};
}

void DrawTransferLine(QPainter& painter, int w, int h, float contrast, float brightness) {
  const TransferLine line = TransferLineEnds(contrast, brightness);
  painter.drawLine(Nearest(line.start.x() * w), h - Nearest(line.start.y() * h), Nearest(line.end.x() * w),
                   h - Nearest(line.end.y() * h));
}

// ---- TLUTDisplay --------------------------------------------------------------------------

TLUTDisplay::TLUTDisplay(QWidget* parent) : QWidget(parent), mBand(0, 0, -1, 0) {
  for (int i = 0; i < 32; ++i) mHistogram[i] = i;
}

void TLUTDisplay::SetHistogram(const uint32_t histogram[32]) {
  for (int i = 0; i < 32; ++i) mHistogram[i] = int32_t(histogram[i]);
  update();
}

void TLUTDisplay::setContrastValue(int v) {
  const float t = ContrastOfSlider(v);
  mContrast = mContrast < 0 ? -t : t;
  update();
}

void TLUTDisplay::setBrightnessValue(int v) {
  mBrightness = v / 100.0f;
  update();
}

void TLUTDisplay::invertContrast() {
  mContrast = -mContrast;
  update();
}

void TLUTDisplay::resetLUT() {
  mContrast = 1.0f;
  mBrightness = 0.5f;
  update();
}

void TLUTDisplay::updateBrightness(float b) {
  mBrightness = b;
  update();
}

void TLUTDisplay::updateContrast(float k) {
  mContrast = k;
  update();
}

void TLUTDisplay::updateBrightnessAndContrast(float k, float b) {
  mContrast = k;
  mBrightness = b;
  update();
}

void TLUTDisplay::updateDisplayLimits(float minimum, float maximum) {
  mMinimum = minimum;
  mMaximum = maximum;
}

void TLUTDisplay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int W = width(), H = height();
  const QRect frame = rect().adjusted(1, 1, -1, -1);
  QLinearGradient ramp(QPointF(0, H / 2.0), QPointF(W, H / 2.0));
  ramp.setColorAt(0, Qt::black);
  ramp.setColorAt(1, Qt::white);
  painter.fillRect(frame, ramp);
  painter.setPen(QPen(Qt::black, 2));
  painter.drawRect(frame);

  painter.setPen(QPen(Qt::red, 1));
  DrawTransferLine(painter, W, H, mContrast, mBrightness);

  const int largest = *std::max_element(std::begin(mHistogram), std::end(mHistogram));
  if (largest > 0) {
    painter.setPen(QPen(Qt::cyan, 1));
    for (int i = 0; i < 32; ++i) {
      const int x = 1 + (i * W) / 34;
      painter.drawLine(QPointF(x, H), QPointF(x, H - mHistogram[i] * 0.8 * H / largest));
    }
  }
  if (mBand.right > mBand.left)
    painter.fillRect(QRect(QPoint(mBand.left, mBand.top), QPoint(mBand.right, mBand.bottom)), QColor(255, 147, 0, 158));
}

void TLUTDisplay::resetBand() { mBand = TRect(0, 0, 0, 0); }

void TLUTDisplay::mousePressEvent(QMouseEvent* event) {
  mPressPosition = mLastPosition = event->position().toPoint();
  resetBand();
  update();
}

void TLUTDisplay::mouseMoveEvent(QMouseEvent* event) {
  mLastPosition = event->position().toPoint();
  const int a = mPressPosition.x(), b = mLastPosition.x();
  mBand = TRect(std::min(a, b), 0, std::max(a, b), height());
  update();
}

void TLUTDisplay::mouseReleaseEvent(QMouseEvent*) {
  if (mBand.right - mBand.left + 1 >= 5) {
    const float W = float(width());
    const float span = mMaximum - mMinimum;
    const float lower = mMinimum + span * float(int16_t(mBand.left)) / W;
    const float upper = mMinimum + span * float(int16_t(mBand.right)) / W;
    if (lower >= mMinimum) mMinimum = lower;
    if (upper <= mMaximum) mMaximum = upper;
    setMinMaxDisplayLevels(lower, upper);
  }
  resetBand();
  update();
}

// ---- TLookupDisplayWidget ----------------------------------------------------------------

TLookupDisplayWidget::TLookupDisplayWidget(QWidget* parent) : QWidget(parent) {}

void TLookupDisplayWidget::setContrastValue(int v) {
  const float t = ContrastOfSlider(v);
  mContrast = mContrast < 0 ? -t : t;
  update();
}

void TLookupDisplayWidget::setBrightnessValue(int v) {
  mBrightness = v / 100.0f;
  update();
}

void TLookupDisplayWidget::updateBrightness(float b) {
  mBrightness = b;
  update();
}

void TLookupDisplayWidget::updateContrast(float k) {
  mContrast = k;
  update();
}

void TLookupDisplayWidget::updateBrightnessAndContrast(float k, float b) {
  mContrast = k;
  mBrightness = b;
  update();
}

void TLookupDisplayWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int W = width(), H = height();
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  DrawTransferLine(painter, W, H, mContrast, mBrightness);
  const QPen pen = painter.pen();
  painter.setPen(QPen(Qt::blue, 1));
  for (int i = 0; i < 32; ++i) {
    const int x = 1 + (i * W) / 34;
    painter.drawLine(QPointF(x, H), QPointF(x, H - i * 0.8 * H / 31.0));
  }
  painter.setPen(pen);
}

void TLookupDisplayWidget::mousePressEvent(QMouseEvent* event) { mLastPosition = event->position().toPoint(); }
void TLookupDisplayWidget::mouseMoveEvent(QMouseEvent* event) { mLastPosition = event->position().toPoint(); }
