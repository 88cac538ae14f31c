#pragma once
// The row order of simulated waves and images as they are shown and
// exported. The engines hold fraction y = j/H of the cell in array row j;
// an image shows the cell's b axis upwards, row r holding y = 1 − r/H, so
// the cell origin stays on row 0 and y = ½ falls on row H/2: row r takes
// array row (H − r) mod H. A plain top-to-bottom mirror (r -> H − 1 − r)
// would move every column one row down against the cell.

#include <algorithm>
#include <cstdint>

#include "core/numeric/TArray.h"
#include "image/TImage.h"

// Turns an engine-ordered image into the shown order (and back: the
// mapping is its own inverse). Like TImage::FlipVertical the axis angle
// becomes 180 − angle.
inline void FlipCellRows(TImage& image) {
  image.FlipVertical();
  TArray* array = image.GetArray();
  if (!array || array->height < 2) return;
  const int64_t rowFloats = int64_t(array->width) * (array->isComplex ? 2 : 1);
  float* first = array->data;
  float* last = first + int64_t(array->height - 1) * rowFloats;
  std::rotate(first, last, last + rowFloats);
}
