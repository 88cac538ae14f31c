#pragma once
// A two-dimensional lattice laid over an image: lattice point (i, j) lies at
// origin + i·u + j·v, in the image's pixel coordinates (on a graph window in
// the graph's x and y units). The handles are what the user drags: the U
// handle spans numLatticeVectorsU unit vectors, so u = handleU / count for a
// count above 0 and u = handleU otherwise (the same for v). A count of 0 or
// less means the lattice has no extent along that vector.
//
// Interface thread only.

#include <cstdint>

#include "core/drawing/TObject.h"
#include "core/messaging/Commander.h"
#include "core/numeric/Rectangles.h"
#include "core/numeric/Vectors.h"

class TImage;

class TLattice : public TObject, public TCommander {
public:
  // A lattice from its origin and its two unit vectors (x and y of each);
  // counts 1 and 1, no image, not selected.
  TLattice(TVector& origin, TVector& u, TVector& v);
  ~TLattice() override = default;

  FPoint origin;
  FPoint u;
  FPoint v;
  FPoint handleOrigin;
  TImage* image = nullptr;  // not owned
  int16_t numLatticeVectorsU = 1;
  int16_t numLatticeVectorsV = 1;
  TVector handleU;  // relative to handleOrigin
  TVector handleV;
  int32_t calibrationUnit = 0;
  double calibration = 1.0;
};
