#pragma once
// The order in which the peak fits take the pixels of a square window: an
// outward spiral from the window centre. Offsets are window coordinates (0 at
// the window's left or top edge). A data point k of a peak fit is pixel k of
// this order (see PeakModels.h).

#include <cstdint>
#include <vector>

class TSpiral {
public:
  // size: the window side; minCount: the least number of entries the arrays
  // hold (they hold max(size², minCount)); dim 1 gives the one-dimensional
  // order (x offsets only), any other value the two-dimensional one. A size
  // below 1, or arrays that cannot be had, give an empty spiral (count 0).
  TSpiral(int size, int minCount, int dim);
  // The given pixels, two-dimensional, in the given order (the shorter
  // list's length).
  TSpiral(const std::vector<int32_t>& x, const std::vector<int32_t>& y);
  ~TSpiral();
  TSpiral(const TSpiral&) = delete;
  TSpiral& operator=(const TSpiral&) = delete;

  int32_t* xOffsets = nullptr;
  int32_t* yOffsets = nullptr;  // null for the one-dimensional order
  // Entries filled, in visiting order; no fit reads past them. The
  // two-dimensional order lists every pixel of the window except row 0 and
  // column 0 at most once, so it fills fewer entries than it holds: (size - 1)²
  // from size 6 up (size 4 lists 8 pixels, size 5 lists 15). The
  // one-dimensional order fills all its entries.
  int32_t count = 0;
  int32_t capacity = 0;
};
