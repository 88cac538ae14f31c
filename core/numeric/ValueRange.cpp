#include "core/numeric/ValueRange.h"

#include <experimental/simd>

namespace stdx = std::experimental;

ValueRange RangeOfValues(const float* values, int64_t n, ValueRange start) {
  using Lanes = stdx::native_simd<float>;
  constexpr int64_t kWidth = int64_t(Lanes::size());
  Lanes least = start.least, largest = start.largest;
  const int64_t whole = n / kWidth * kWidth;
  for (int64_t i = 0; i < whole; i += kWidth) {
    const Lanes v(values + i, stdx::element_aligned);
    // A comparison with not a number is false: such a value changes nothing.
    stdx::where(v < least, least) = v;
    stdx::where(v > largest, largest) = v;
  }
  ValueRange range = start;
  for (size_t j = 0; j < size_t(kWidth); ++j) {
    range.least = least[j] < range.least ? least[j] : range.least;
    range.largest = largest[j] > range.largest ? largest[j] : range.largest;
  }
  for (int64_t i = whole; i < n; ++i) {
    range.least = values[i] < range.least ? values[i] : range.least;
    range.largest = values[i] > range.largest ? values[i] : range.largest;
  }
  return range;
}
