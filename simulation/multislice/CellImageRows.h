#pragma once
// The row order of simulated waves and images as they are shown and
// exported. The engines hold fraction y = j/H of the cell in array row j;
// an image shows the cell's b axis upwards, row r holding y = 1 − r/H, so
// the cell origin stays on row 0 and y = ½ falls on row H/2: row r takes
// array row (H − r) mod H. A plain top-to-bottom mirror (r -> H − 1 − r)
// would move every column one row down against the cell.

#include <algorithm>
#include <cstdint>
#include <memory>

#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "simulation/multislice/IncoherentImages.h"

// Turns an engine-ordered image into the shown order (and back: the
// mapping is its own inverse). Like TImage::FlipVertical the axis angle
// becomes 180 − angle. New images for windows and files come from
// ShownCellImage below; this mapping is for images that exist already: a
// live image taking new pixels in place, a script's image stored back into
// the engine, the refinement's work on the engine's grid.
inline void FlipCellRows(TImage& image) {
  image.FlipVertical();
  TArray* array = image.GetArray();
  if (!array || array->height < 2) return;
  const int64_t rowFloats = int64_t(array->width) * (array->isComplex ? 2 : 1);
  float* first = array->data;
  float* last = first + int64_t(array->height - 1) * rowFloats;
  std::rotate(first, last, last + rowFloats);
}

// The image of a simulated output as every window shows it and every file
// holds it, made from the engine's array (copied): calibrated to one cell
// of the given size in Å at the cell's angle, prepared by `prepare` in the
// engine's row order (repeats, zoom, the shear to right angles, a cut; it
// takes the std::unique_ptr and may replace the image), then put in the
// shown row order. Null when `prepare` returns false.
template <class Image = TImage, class Prepare>
std::unique_ptr<Image> ShownCellImage(const TArray& values, const SimulationCell& cell, Prepare&& prepare) {
  auto image = std::make_unique<Image>(const_cast<TArray*>(&values), cell.gamma);
  CalibrateSimulationImage(*image, cell.width, cell.height);
  if (!prepare(image)) return nullptr;
  FlipCellRows(*image);
  return image;
}

template <class Image = TImage>
std::unique_ptr<Image> ShownCellImage(const TArray& values, const SimulationCell& cell) {
  return ShownCellImage<Image>(values, cell, [](std::unique_ptr<Image>&) { return true; });
}
