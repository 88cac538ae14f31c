#pragma once
// The complex product of the benchmarks' bare multislice steps: a plain
// loop over interleaved complex floats, a ← a·b.

#include <cstdint>

inline void PlainProduct(float* a, const float* b, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    const float re = a[2 * i] * b[2 * i] - a[2 * i + 1] * b[2 * i + 1];
    const float im = a[2 * i] * b[2 * i + 1] + a[2 * i + 1] * b[2 * i];
    a[2 * i] = re;
    a[2 * i + 1] = im;
  }
}
