#pragma once
// The graph ruler ('RulR'): a drawable object that spans two x values of a
// graph with a double arrow near the top of the plot and writes their
// distance in the calibration unit of the graph, and in pixels. The ruler
// tool creates it with its end grabbed; it is dragged by its body (keeping
// its length) or by either end, always inside the data's x range. Its span
// is mirrored on the line trace whose profile the graph shows.

#include <QColor>
#include <QString>

#include "core/drawing/Colors.h"
#include "core/drawing/TObject.h"

class TGraphHost;
class TImage;

class TGraphRuler : public TObject {
public:
  // At the host position p, in the colour (red when null).
  TGraphRuler(QPoint& p, TGraphHost* host, TRGBColor* color);
  ~TGraphRuler() override = default;

  using TObject::Draw;
  void Draw(QPainter& painter) override;
  void Shift(int dx, int dy) override;
  bool InObject(QPoint& p) override;
  bool mousePressEvent(QMouseEvent* event, int flags) override;
  bool mouseMoveEvent(QMouseEvent* event, int flags) override;
  void Select(bool selected) override;
  bool InHandles(QPoint& p) override;
  void GetObjectInfoText(char* buffer) override;

  void WriteRulerLength(QPainter& painter);
  void DrawHandles(QPainter& painter);
  // The text drawn above the ruler line.
  QString LengthText() const;
  TGraphHost* Host() const { return mHost; }

  double mStartX = 0.0, mEndX = 0.0;
  double mLineY = 0.0;
  bool mIndexAxis = false;
  bool mBandFilled = false;
  int32_t mHostIndex = -1;
  float mGrabX = 0.0f;
  QColor mBandColor{255, 0, 0, 128};
  TRGBColor mColor;
  int32_t mCalibrationUnit = 0;
  float mCalibration = 1.0f;
  TImage* mGraphImage = nullptr;

private:
  // The measured length between the samples nearest the two ends.
  float measuredLength() const;
  void updateLineY();
  void showSpanOnTrace();
  // Moves the start to x as a body drag does (clamped, length kept).
  void moveStartTo(double x);
  TGraphHost* mHost;
};
