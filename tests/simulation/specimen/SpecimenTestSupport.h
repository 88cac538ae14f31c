#pragma once
// Shared constants of the specimen tests.

#include <cmath>

namespace specimen_test {

// Radians per degree.
inline constexpr double kDeg = M_PI / 180.0;

}  // namespace specimen_test
