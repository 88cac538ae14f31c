#pragma once
// What the structure display window reads under the mouse.

#include <QPoint>
#include <QRect>

// The pixel (column, row) of an image of nx by ny pixels with the axis angle
// gamma (degrees) shown in the object rectangle, under the window point;
// inside is false outside the pixel grid. An oblique image's columns are
// sheared: the column follows the row's offset along the cell edge.
struct PixelUnderMouse {
  bool inside = false;
  int x = 0;
  int y = 0;
};
PixelUnderMouse PixelUnderMouseOf(const QRect& shown, int nx, int ny, float gamma, QPoint p);
