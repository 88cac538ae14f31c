#pragma once
// CrystalViewRecord: how the crystal window draws its crystal, as the
// view-crystal dialog edits it. The window fills it from the crystal, the
// dialog writes it back only when accepted (collectInput), and the window
// applies it.

#include <cstdint>

#include "core/numeric/Vectors.h"

struct CrystalViewRecord {
  // The direction is shown and typed in four-index (Miller-Bravais) form.
  bool useFourIndex = false;
  // The crystal is hexagonal, so the notation choice is offered.
  bool isHexagonal = false;
  // [uvw] in x, y, z; plane indices (hkl) when directionIsHKL is set (the
  // view then looks along the plane's normal).
  TVector viewDirection{0.0, 0.0, 1.0, 0.0};
  // The same direction as [u v t w]: u, v, w in x, y, z and t in t.
  TVector viewDirection4{0.0, 0.0, 1.0, 0.0};
  int16_t numCellsA = 1, numCellsB = 1, numCellsC = 1;
  bool directionIsHKL = false;
  // A lattice plane (hkl) drawn in the view, and the atoms hidden on its
  // negative (inside) or positive (outside) side.
  bool showPlane = false;
  TVector planeHKL{1.0, 0.0, 0.0, 0.0};
  bool hideAtomsInside = false;
  bool hideAtomsOutside = false;
};
