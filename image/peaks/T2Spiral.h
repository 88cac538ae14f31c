#pragma once
// Integer pixel offsets (dx, dy) around a centre, in the order in which a
// slowly widening spiral first reaches them, starting with (0, 0). The
// elliptical peak fits read their sample positions through gT2Spiral; the
// aberration fit, the 3-D display and the script use the class too.

#include <cstdint>

class TArray;

class T2Spiral {
public:
  // The radius walk: t = 0 .. r³ - 1 steps of radius t/r² and angle
  // t·atan(1/r), offsets (ρ cos θ, ρ sin θ) truncated toward zero, each taken
  // the first time it is reached; at most (2r)² entries. A radius below 1
  // gives an empty spiral.
  explicit T2Spiral(int r);
  // The threshold walk: the radius walk, keeping only offsets at which the
  // real array holds a value above the threshold (NaN fails). The array is
  // read in unshifted Fourier order: a negative offset counts from the far
  // edge. The caller keeps r within the array's width and height.
  T2Spiral(int r, const TArray* values, float threshold);
  // The fixed walk of radius 10: 1000 steps of the same spiral with sine to
  // x and cosine to y, floored, offsets -9 .. 9 only; 309 offsets.
  T2Spiral();
  ~T2Spiral();
  T2Spiral(const T2Spiral&) = delete;
  T2Spiral& operator=(const T2Spiral&) = delete;

  int32_t* xOffsets = nullptr;
  int32_t* yOffsets = nullptr;
  int32_t count = 0;  // valid entries
  int32_t radius = 0;
  // Length of one offset step along x and y for users in calibrated units;
  // the class itself never uses them.
  double xSpacing = 1.0;
  double ySpacing = 1.0;
};

// The spiral in use by the elliptical fits: a user that needs its own radius
// deletes the one installed here and installs a new one, which stays.
extern T2Spiral* gT2Spiral;
