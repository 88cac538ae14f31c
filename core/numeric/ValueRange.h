// The least and largest of a run of values, several side by side.

#pragma once

#include <cstdint>

struct ValueRange {
  float least, largest;
};

// The least and largest of the n values from `values` and the given start
// (least, largest); values that are not a number are left out.
ValueRange RangeOfValues(const float* values, int64_t n, ValueRange start);
