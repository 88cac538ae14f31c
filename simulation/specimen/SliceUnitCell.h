#pragma once
// Cutting the specimen cell into slabs of equal thickness along the beam,
// each written as a structure text file of its own (and, when asked, with
// its projected potential beside it): TSpecimen::SliceUnitCell.

#include "core/numeric/Vectors.h"

struct SliceUnitCellOptions {
  TVector zone{0.0, 0.0, 1.0, 0.0};  // the cell is cut along this zone's true 3-D cell
  int slices = 1;                    // fewer than two: nothing is written
  bool calculatePotentials = false;  // a ".pout" beside every slab file
};
