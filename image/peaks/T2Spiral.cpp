#include "image/peaks/T2Spiral.h"

#include <cmath>
#include <new>
#include <vector>

T2Spiral* gT2Spiral = nullptr;

T2Spiral::T2Spiral(int r) : radius(r) {
  // (2r)² entries must fit a 32-bit count.
  if (r < 1 || r > 23170) return;
  const int side = 2 * r;
  const int capacity = side * side;
  xOffsets = new (std::nothrow) int32_t[capacity]();
  yOffsets = new (std::nothrow) int32_t[capacity]();
  std::vector<bool> visited;
  try {
    if (xOffsets && yOffsets) visited.assign(size_t(capacity), false);
  } catch (const std::bad_alloc&) {
  }
  if (visited.empty()) {
    delete[] xOffsets;
    delete[] yOffsets;
    xOffsets = yOffsets = nullptr;
    return;
  }
  const double a = 1.0 / r;
  const double angleStep = std::atan(a);
  const double radialStep = a * a;
  // r / (1/r²) rounded: r³.
  const int64_t steps = int64_t(r) * r * r;
  for (int64_t t = 0; t < steps && count < capacity; ++t) {
    const double rho = radialStep * double(t);
    const double theta = double(t) * angleStep;
    const int dx = int(rho * std::cos(theta));
    const int dy = int(rho * std::sin(theta));
    const int column = r + dx;
    const int row = r + dy;
    if (column < 0 || column >= side || row < 0 || row >= side) continue;
    const size_t cell = size_t(row) * size_t(side) + size_t(column);
    if (visited[cell]) continue;
    visited[cell] = true;
    xOffsets[count] = dx;
    yOffsets[count] = dy;
    ++count;
  }
}

T2Spiral::~T2Spiral() {
  delete[] xOffsets;
  delete[] yOffsets;
}
