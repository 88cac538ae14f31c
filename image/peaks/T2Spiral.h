#pragma once
// Integer pixel offsets (dx, dy) around a centre, in the order in which a
// slowly widening spiral first reaches them, starting with (0, 0). The
// elliptical peak fits read their sample positions through gT2Spiral; the
// aberration fit, the 3-D display and the script use the class too.

#include <cstdint>

class T2Spiral {
public:
  // The radius walk: t = 0 .. r³ - 1 steps of radius t/r² and angle
  // t·atan(1/r), offsets (ρ cos θ, ρ sin θ) truncated toward zero, each taken
  // the first time it is reached; at most (2r)² entries. A radius below 1
  // gives an empty spiral.
  explicit T2Spiral(int r);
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
