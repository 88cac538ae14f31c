#pragma once
// The look-up-table bars of the display controls.
//
// TLUTDisplay (the image-control panel's "displayLUT") draws, over a
// black-to-white ramp, the transfer line of the current contrast and
// brightness in red and the 32-bin histogram of the displayed values in
// cyan; dragging a band across it (at least 5 pixels wide) narrows the
// display limits to the band through setMinMaxDisplayLevels.
// TLookupDisplayWidget is the simpler bar of the volume view: the same
// transfer line over a fixed ramp histogram, without the band.
//
// The transfer line maps x = (value - black) / (white - black), clipped to
// 0..1, to the level y, clipped to 0..1: y = k x + (1 + k) b - k for a
// contrast k > 0, y = k x + (1 - k) b for k < 0 and y = b for k = 0.

#include <QPoint>
#include <QPointF>
#include <QWidget>

#include <cstdint>

#include "core/numeric/Rectangles.h"

// The end points of the transfer line in the unit square.
struct TransferLine {
  QPointF start, end;
};
TransferLine TransferLineEnds(float contrast, float brightness);
// The output level (0..1) of a normalised value x (clipped to 0..1).
double TransferLevel(double x, float contrast, float brightness);
// Contrast of a slider position v (0..100): tan(pi/2 v/100).
float ContrastOfSlider(int v);

class TLUTDisplay : public QWidget {
  Q_OBJECT

public:
  explicit TLUTDisplay(QWidget* parent = nullptr);

  void SetHistogram(const uint32_t histogram[32]);
  float Contrast() const { return mContrast; }
  float Brightness() const { return mBrightness; }
  float DisplayMinimum() const { return mMinimum; }
  float DisplayMaximum() const { return mMaximum; }
  TRect Band() const { return mBand; }

public Q_SLOTS:
  void setContrastValue(int v);
  void setBrightnessValue(int v);
  void invertContrast();
  void resetLUT();
  void updateBrightness(float b);
  void updateContrast(float k);
  void updateBrightnessAndContrast(float k, float b);
  void updateDisplayLimits(float minimum, float maximum);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  void resetBand();

  int32_t mHistogram[32];
  float mContrast = 1.0f;
  float mBrightness = 0.5f;
  float mMinimum = 0.0f;
  float mMaximum = 255.0f;
  QPoint mLastPosition;
  QPoint mPressPosition;
  TRect mBand;
};

class TLookupDisplayWidget : public QWidget {
  Q_OBJECT

public:
  explicit TLookupDisplayWidget(QWidget* parent = nullptr);
  float Contrast() const { return mContrast; }
  float Brightness() const { return mBrightness; }

public Q_SLOTS:
  void setContrastValue(int v);
  void setBrightnessValue(int v);
  void updateBrightness(float b);
  void updateContrast(float k);
  void updateBrightnessAndContrast(float k, float b);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

private:
  float mContrast = 1.0f;
  float mBrightness = 0.5f;
  QPoint mLastPosition;
};

// Draws the transfer line into a w x h bar with the painter's pen.
class QPainter;
void DrawTransferLine(QPainter& painter, int w, int h, float contrast, float brightness);
