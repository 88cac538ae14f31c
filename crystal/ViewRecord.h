#pragma once
// What the unit-cell viewing dialog edits: which view of a structure to open
// (the crystal's unit cell, a cross-section of the crystal, or the specimen)
// and along which direction, with the sizes of a cross-section and of the
// atoms and the window.

#include <cstdint>

#include "core/numeric/Vectors.h"

struct ViewRecord {
  int32_t type = 0;                 // 0 crystal unit cell, 1 cross-section, 2 specimen
  TVector direction{0.0, 0.0, 1.0, 0.0};  // u, v, w; or h, k, l with hkl set
  float width = 50.0f, height = 50.0f;    // cross-section, Å
  float atomSizeFactor = 0.5f;
  float windowPercentage = 0.85f;
  bool hkl = false;                 // the direction is a reciprocal one
};
