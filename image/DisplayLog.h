// The log display's values of a run of intensities, in place.

#pragma once

#include <cstdint>

// values[i] = log(1 + values[i]) for n values (intensities, 0 or more).
void LogOfOnePlus(float* values, int64_t n);
