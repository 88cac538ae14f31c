#include "image/RadialProfilePlanes.h"

#include <cmath>
#include <cstdint>

namespace {

// Writes columns firstColumn .. w-1 of every row. The profile has w/2 values
// and is never read beyond index w/2 - 1.
void fillFromProfile(float* image, int w, int h, const float* profile, int firstColumn, bool extend) {
  const int n = w / 2;
  if (n < 1 || h < 1) return;
  const float last = profile[n - 1];
  const float outside = extend ? last : 0.0f;
  const double limit = double(n - 1);
  for (int y = 0; y < h; ++y) {
    const double dy = double(y - h / 2);
    float* row = image + int64_t(y) * w;
    for (int x = firstColumn; x < w; ++x) {
      const double dx = double(x - w / 2);
      const double r = std::sqrt(dx * dx + dy * dy);
      if (r > limit) {
        row[x] = outside;
        continue;
      }
      const int i = int(r);
      const double f = r - double(i);
      row[x] = i + 1 < n ? float((1.0 - f) * profile[i] + f * profile[i + 1]) : profile[i];
    }
  }
}

} // namespace

void SetHalfPlane(float* image, int w, int h, const float* profile) {
  fillFromProfile(image, w, h, profile, w / 2, false);
}

void SetBothPlanes(float* image, int w, int h, const float* profile, bool extend) {
  fillFromProfile(image, w, h, profile, 0, extend);
}
