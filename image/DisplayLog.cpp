// Built on its own with -ffast-math (image/CMakeLists.txt), so that the loop
// calls the C library's vector logf four or eight values at a time (a few
// times faster than one at a time, within 2 ulp). The values are finite and
// at least 1; no other code shares the options.

#include "image/DisplayLog.h"

#include <cmath>

#include "core/Platform.h"

ALSO_BUILT_FOR_AVX2 void LogOfOnePlus(float* values, int64_t n) {
  for (int64_t i = 0; i < n; ++i) values[i] = std::log(values[i] + 1.0f);
}
