#pragma once
// The 3-D surface view of an image (the application's slot
// doFocalSerierReconstruction): every pixel an item at (column, value, row).

#include "display/view3d/SurfaceData.h"

class Q3DSurface;
class TImage;

// One data row per image row, one item per column: x the column, y the
// pixel value (the modulus for a complex image), z the row; images over
// 1024 pixels a side are thinned (SurfaceData.h). The caller owns the array.
QSurfaceDataArray* SurfaceDataOfImage(const TImage& image);

// Makes and shows the surface view of the image (a window of the toolkit,
// not a document window); it goes when the application quits. Null, with a
// log line, when there is no OpenGL context.
Q3DSurface* ShowImageSurface(const TImage& image);
