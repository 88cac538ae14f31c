#include "image/peaks/TSpiral.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

TSpiral::TSpiral(int size, int minCount, int dim) {
  if (size < 1) return;
  const int64_t area = int64_t(size) * size;
  const int64_t entries = area > minCount ? area : minCount;
  if (entries > INT32_MAX) return;
  xOffsets = new (std::nothrow) int32_t[entries]();
  if (dim != 1) yOffsets = new (std::nothrow) int32_t[entries]();
  if (!xOffsets || (dim != 1 && !yOffsets)) {
    delete[] xOffsets;
    delete[] yOffsets;
    xOffsets = yOffsets = nullptr;
    return;
  }
  capacity = int32_t(entries);
  const double h = size / 2.0;

  if (dim == 1) {
    // h + 0, h - 1, h + 1, h - 2, h + 2, ... rounded down, so that with an
    // odd size (h = n + 0.5) every entry is n plus the offset, also beyond
    // the window's left edge.
    for (int64_t i = 0; i < entries; ++i) {
      const int64_t offset = i % 2 == 0 ? i / 2 : -(i + 1) / 2;
      xOffsets[i] = int32_t(std::floor(h + double(offset)));
    }
    count = capacity;
    return;
  }

  std::vector<bool> taken;
  try {
    taken.assign(size_t(area), false);
  } catch (const std::bad_alloc&) {
    return;
  }
  // An Archimedean spiral: the radius grows by 1/size² per step while the
  // angle grows by atan(1/size), so successive turns lie about 2π/size apart.
  const double angleStep = std::atan(1.0 / size);
  const double radiusStep = 1.0 / double(area);
  const int64_t steps = int64_t(size) * size * size;
  // Row 0 and column 0 are never reached; once the other pixels are all
  // listed nothing more can be.
  const int64_t reachable = int64_t(size - 1) * (size - 1);
  for (int64_t e = 0; e < steps && count < entries && count < reachable; ++e) {
    const double radius = double(e) * radiusStep;
    const double angle = double(e) * angleStep;
    const double columnPosition = h + radius * std::sin(angle);
    const double rowPosition = h + radius * std::cos(angle);
    if (!(columnPosition > 0.0 && rowPosition > 0.0)) continue;
    const int column = int(columnPosition);
    const int row = int(rowPosition);
    if (column <= 0 || column >= size || row <= 0 || row >= size) continue;
    const size_t cell = size_t(row) * size_t(size) + size_t(column);
    if (taken[cell]) continue;
    taken[cell] = true;
    xOffsets[count] = column;
    yOffsets[count] = row;
    ++count;
  }
}

TSpiral::TSpiral(const std::vector<int32_t>& x, const std::vector<int32_t>& y) {
  const size_t n = std::min(x.size(), y.size());
  if (n == 0 || n > size_t(INT32_MAX)) return;
  xOffsets = new (std::nothrow) int32_t[n];
  yOffsets = new (std::nothrow) int32_t[n];
  if (!xOffsets || !yOffsets) {
    delete[] xOffsets;
    delete[] yOffsets;
    xOffsets = yOffsets = nullptr;
    return;
  }
  std::copy_n(x.begin(), n, xOffsets);
  std::copy_n(y.begin(), n, yOffsets);
  count = capacity = int32_t(n);
}

TSpiral::~TSpiral() {
  delete[] xOffsets;
  delete[] yOffsets;
}
