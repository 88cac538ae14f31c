#include "analysis/drift/ScanMergeHelperFunctions.h"

#include "core/numeric/LargestRectangle.h"

namespace {

uint64_t field(int value, int shift) { return uint64_t(uint16_t(int16_t(value))) << shift; }
int unfield(int64_t packed, int shift) { return int(int16_t(uint16_t(uint64_t(packed) >> shift))); }

}  // namespace

int64_t findLargestRectangle(const std::vector<std::vector<double>>& rows, double threshold) {
  const MatrixRectangle r = LargestRectangleAtLeast(rows, 1.0 - threshold);
  return int64_t(field(r.top, 0) | field(r.left, 16) | field(r.bottom, 32) | field(r.right, 48));
}

PackedRectangle UnpackLargestRectangle(int64_t packed) {
  return PackedRectangle{unfield(packed, 0), unfield(packed, 16), unfield(packed, 32), unfield(packed, 48)};
}

TRect LargestRectangleAsTRect(int64_t packed) {
  const PackedRectangle r = UnpackLargestRectangle(packed);
  return TRect(r.left, r.top, r.right, r.bottom);
}
