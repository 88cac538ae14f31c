#pragma once
// The angle unit of the microscope's sources: aberration and plate angles
// are kept in degrees. For source files only: a source names it with a
// using-declaration in its own anonymous namespace.

#include <numbers>

namespace microscope_units {

// Radians per degree.
inline constexpr double kDegree = std::numbers::pi / 180.0;

}  // namespace microscope_units
