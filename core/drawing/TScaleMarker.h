#pragma once
// The scale bar annotation ('mrkr'): a horizontal or vertical bar of a given
// length in image pixels with end ticks and a label such as "1nm" under or
// beside it. Ticks and label follow the window's zoom; the bar is moved with
// the mouse or Shift, never stretched, and turned with setOrientation. Its
// menu sets the colour, text size, orientation and line width.

#include <QFont>
#include <QString>
#include <cstdint>

#include "core/drawing/TAnnotation.h"

enum Orientation : int32_t { kHorizontalMarker = 0, kVerticalMarker = 1 };

class TScaleMarker : public TAnnotationLine {
public:
  // A bar of length pixels centred at (h, v) (an odd length loses a pixel);
  // unit is the calibration unit code that chooses the label.
  TScaleMarker(int h, int v, int length, int32_t unit, int32_t orientation, TRGBColor* color);

  void Draw(QPainter& painter) override;
  bool mouseMoveEvent(QMouseEvent* event, int tool) override;
  bool contextMenuEvent(QContextMenuEvent* event) override;
  TObject* Copy() override;

  // Turns the bar about its middle (0 horizontal, 1 vertical; other values
  // keep the ends).
  void setOrientation(int32_t orientation);

  int32_t mOrientation = kHorizontalMarker;
  int32_t mUnit = 0;
  QFont mFont;
  int32_t mTextSize = 14;
  QString mLabel;

protected:
  explicit TScaleMarker(const TScaleMarker* other);
  // The label's font-metrics box placed for a bar centred at (cx, cy).
  void placeLabelBox(int cx, int cy);
};

// The label of a unit code: "1Å", "1nm", "1/px", "1/Å", "1/nm", "1µm", else "1px".
QString ScaleMarkerLabel(int32_t unit);

// The one-unit bar the Add Scale Bar command puts on an image calibrated in
// imageUnit (1 Å, 2 nm, 4 1/Å, 5 1/nm) with unitsPerPixel: its length in
// pixels and the marker's unit (2 "1nm" or 5 "1/nm"). False for an image
// that is not calibrated in one of those units, or whose calibration gives
// no bar of at least one pixel.
bool ScaleMarkerForCalibration(int32_t imageUnit, float unitsPerPixel, int& lengthPixels, int32_t& markerUnit);
