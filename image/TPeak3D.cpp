#include "image/TPeak3D.h"

#include <cmath>
#include <cstdio>

#include "core/numeric/Messages.h"

TPeak3D& TPeak3D::operator=(const TPeak3D& other) {
  x = other.x;
  y = other.y;
  z = other.z;
  value = other.value;
  phase = other.phase;
  return *this;
}

bool TPeak3D::operator==(const TPeak3D& other) const {
  // A little wider than 0.0001 itself, so that a difference of 0.0001 written
  // in decimals still counts as equal after rounding: 1.0001 - 1.0 is
  // 1.0000000000065e-4 in doubles, and 1.0001f - 1.0f is 1.000166e-4.
  constexpr double kTolerance = 1.0e-4 + 2.0e-7;
  return std::fabs(x - other.x) <= kTolerance && std::fabs(y - other.y) <= kTolerance &&
         std::fabs(z - other.z) <= kTolerance;
}

void TPeak3D::Print() const {
  char line[160];
  std::snprintf(line, sizeof line, "Peak at %.2f %.2f %.2f value: %.2f phase: %.2f\n", x, y, z, double(value),
                double(phase));
  Report(line);
}
