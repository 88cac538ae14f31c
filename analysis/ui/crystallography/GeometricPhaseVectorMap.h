#pragma once
// Vector maps of a displacement field: one arrow per grid point from (x, y)
// to (x + ux·m, y − uy·m) (uy counts upwards), each length rounded to whole
// pixels, halves away from zero; the grid points are the multiples of the
// sampling at least half a step inside every edge. The map opens in an image
// window titled "VectorMap" over a blank white background the size of ux,
// or over a copy of a background image, whose size then sets the grid. A
// null colour draws red arrows.

#include "core/drawing/Colors.h"

class TImage;
class TImageWindow;
class TLineArray;

// The arrows alone, for a width x height grid; the caller owns them.
TLineArray* VectorMapArrows(TImage* ux, TImage* uy, int width, int height, short samplingX, short samplingY,
                            float magnification, const TRGBColor* color);

// Open the map; the window owns its background and arrows.
TImageWindow* OpenVectorMap(TImage* background, TImage* ux, TImage* uy, short samplingX, short samplingY,
                            float magnification, TRGBColor* color);
void CreateVectorMap(TImage* ux, TImage* uy, short samplingX, short samplingY, float magnification,
                     TRGBColor* color);
void CreateVectorMap(TImage* background, TImage* ux, TImage* uy, short samplingX, short samplingY,
                     float magnification, TRGBColor* color);
