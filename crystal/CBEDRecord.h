#pragma once
// The CBED image area and the part of the CBED simulation's record that the
// spot pattern of the CBED set-up pane reads. Plain records, kept in the
// crystal model so that the reciprocal lattice does not depend on the
// simulation; the CBED simulation completes CBEDRecord.

#include <cstdint>

#include "core/numeric/Vectors.h"

// The corners of the CBED image area in 1/A relative to the centre of the
// set-up pane's frame, y pointing up.
struct CBEDImageRect {
  double topLeft[2] = {-0.5, 0.5};
  double topRight[2] = {0.5, 0.5};
  double bottomLeft[2] = {-0.5, -0.5};
  double bottomRight[2] = {0.5, -0.5};
};

struct CBEDRecord {
  TVector zoneAxis{0.0, 0.0, 1.0, 0.0};
  TVector tiltDirection{0.0, 0.0, 0.0, 0.0};  // reciprocal-lattice indices
  float voltage = 200.0f;                      // kV
  uint8_t snapDiskRadius = 0;                  // disk radius from the spot distances
  float displayedGMax = 0.75f;                 // half the frame width, 1/A
  CBEDImageRect imageRect;
};
