#pragma once
// Pi, and pi / 2, in the precisions the numeric, image and analysis sources
// compute with. For source files only: headers keep constants of their own
// so that including them brings no global kPi into other folders.

#include <numbers>

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr float kPiF = 3.14159265358979323846f;
inline constexpr double kPiHalf = std::numbers::pi / 2.0;
