#pragma once
// The symmetrised image that lies over the analysed image: the symmetrised
// reflections are placed on a frame holding a whole number of cells across
// the analysed image, with its sampling and orientation, transformed back
// and cut to the analysed image's size.

#include <memory>

#include "core/numeric/Rectangles.h"

class TArray;
class TDiffractionPeaks;

// The frame of a lattice (reciprocal basis u, v in pixels of the analysed
// image's W x H transform): nx x ny cells of the real-space cell, frame
// size width x height (even, never smaller than W x H: a rounding that would
// leave it smaller takes one more cell), and the scaled basis A, B as
// integer positions in the frame's transform.
struct MatchingFrame {
  int nx = 0, ny = 0;
  int width = 0, height = 0;
  int ax = 0, ay = 0, bx = 0, by = 0;
  double sx = 1.0, sy = 1.0;
};
MatchingFrame MatchingFrameOf(FPoint u, FPoint v, int W, int H);

// u and v regularised for a group of the seventeen-group numbering: a
// square group gives v the length of u at right angles to it, a hexagonal
// group u turned by 60 degrees, both on the side of the old v and with u
// scaled to the mean of the two lengths; other groups keep them.
void RegulariseLattice(int group, FPoint& u, FPoint& v);

struct MatchingImage {
  std::unique_ptr<TArray> pixels;  // W x H, real
  float pixelSize = 1.0f;          // Å, or 1 when uncalibrated
  int unitCode = 0;                // 1 Å, 0 pixels
  MatchingFrame frame;
};

// symmetrised: a peak set whose store holds the reflections symmetrised by
// group at the origin (ox, oy) (grid indices over the store); calibration
// and unit are the lattice's scale (reciprocal units per pixel) and unit
// code; mean is added to every pixel. A reflection whose scaled position
// lies outside the frame's frequencies is left out.
MatchingImage SynthesizeMatchingImage(const TDiffractionPeaks& symmetrised, int group, double ox, double oy, FPoint u,
                                      FPoint v, double calibration, int unit, float mean);
