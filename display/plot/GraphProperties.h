#pragma once
// How one curve is drawn: style, colour, markers and columns. Graph windows
// and widgets keep one per graph; plots of other windows pass their own to
// the plotting layer's curve functions.

#include <cstdint>

#include "core/drawing/Colors.h"

// 0 filled columns, 1 line, 2 filled columns and line, 3 points, 4 points
// and line.
enum GraphStyle : int32_t {
  kGraphFilled = 0,
  kGraphLine = 1,
  kGraphFilledLine = 2,
  kGraphPoints = 3,
  kGraphPointsLine = 4
};

struct GraphProperties {
  bool mDrawGrid = true;
  GraphStyle mGraphStyle = kGraphLine;
  TRGBColor mColor{0.0f, 0.0f, 0.55f, 1.0f};  // the fourth float is the opacity
  int32_t mPointStyle = 0;      // 0 squares, 1 crosses, 2 circles
  int16_t mMarkerSize = 4;      // pixels
  bool mMarkersFilled = true;
  int16_t mMarkerInterval = 0;  // every N-th point of a line gets the marker symbol; 0 none
  int16_t mLineWidth = 1;       // pen width of circle markers
  bool mDrawColumns = false;
  bool mCenterColumns = false;
  float mColumnWidth = 0.4f;    // fraction of the point spacing
};
