#include "image/peaks/T2Spiral.h"

#include "core/numeric/TArray.h"

#include <cmath>
#include <new>
#include <vector>

T2Spiral* gT2Spiral = nullptr;

namespace {

// Room for n offsets and a side × side grid of visited cells; false (and
// nothing allocated) when memory is short.
bool allocateWalk(T2Spiral& s, int capacity, std::vector<bool>& visited, int side) {
  s.xOffsets = new (std::nothrow) int32_t[capacity]();
  s.yOffsets = new (std::nothrow) int32_t[capacity]();
  try {
    if (s.xOffsets && s.yOffsets) visited.assign(size_t(side) * size_t(side), false);
  } catch (const std::bad_alloc&) {
  }
  if (!visited.empty()) return true;
  delete[] s.xOffsets;
  delete[] s.yOffsets;
  s.xOffsets = s.yOffsets = nullptr;
  return false;
}

// The value the threshold walk tests at an offset, in unshifted Fourier order.
float valueAt(const TArray* values, int dx, int dy) {
  const int column = dx < 0 ? dx + values->width : dx;
  const int row = dy < 0 ? dy + values->height : dy;
  if (column < 0 || column >= values->width || row < 0 || row >= values->height) return std::nanf("");
  return values->data[size_t(row) * size_t(values->width) + size_t(column)];
}

} // namespace

T2Spiral::T2Spiral(int r) : T2Spiral(r, nullptr, 0.0f) {}

T2Spiral::T2Spiral(int r, const TArray* values, float threshold) : radius(r) {
  // (2r)² entries must fit a 32-bit count; a negative radius has no walk.
  if (r < 1 || r > 23170) return;
  if (values && (values->isComplex || !values->data)) return;
  const int side = 2 * r;
  const int capacity = side * side;
  std::vector<bool> visited;
  if (!allocateWalk(*this, capacity, visited, side)) return;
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
    // A pixel that fails is tested again whenever the walk passes it.
    if (values && !(valueAt(values, dx, dy) > threshold)) continue;
    visited[cell] = true;
    xOffsets[count] = dx;
    yOffsets[count] = dy;
    ++count;
  }
}

T2Spiral::T2Spiral() : radius(10) {
  constexpr int kSide = 20;
  constexpr int kCapacity = 400;
  std::vector<bool> visited;
  if (!allocateWalk(*this, kCapacity, visited, kSide)) return;
  const double angleStep = std::atan(0.1);
  for (int t = 0; t < 1000 && count < kCapacity; ++t) {
    const double rho = 0.01 * t;
    const double theta = t * angleStep;
    const int column = int(std::floor(10.0 + rho * std::sin(theta)));
    const int row = int(std::floor(10.0 + rho * std::cos(theta)));
    if (column < 1 || column > 19 || row < 1 || row > 19) continue;
    const size_t cell = size_t(row) * kSide + size_t(column);
    if (visited[cell]) continue;
    visited[cell] = true;
    xOffsets[count] = column - 10;
    yOffsets[count] = row - 10;
    ++count;
  }
}

T2Spiral::~T2Spiral() {
  delete[] xOffsets;
  delete[] yOffsets;
}
