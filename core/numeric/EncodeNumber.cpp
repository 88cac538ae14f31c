#include "core/numeric/EncodeNumber.h"

#include <cmath>
#include <cstdio>

void EncodeNumber(char* buffer, float value) {
  const double x = value;
  const double nearest = std::round(x); // halves away from zero
  if (std::isfinite(x) && std::fabs(x - nearest) < 1e-9 && std::fabs(nearest) < 2147483648.0) {
    std::snprintf(buffer, 256, "%d", int(nearest));
    return;
  }
  const double m = std::fabs(x);
  const char* format = "%.4e";
  if (m < 1e-4) format = "%.4e";
  else if (m < 1.0) format = "%f";
  else if (m < 100.0) format = "%.4f";
  else if (m < 10000.0) format = "%.2f";
  else if (m < 100000.0) format = "%.1f";
  else if (m < 1000000.0) format = "%.0f";
  std::snprintf(buffer, 256, format, x);
}
