#include "analysis/WavePropagationHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

void CalculateAzimuthalAverage(const float* image, int width, int height, float* profile) {
  const int bins = std::min(width, height) / 2;
  if (bins < 1) return;
  std::vector<double> sums(size_t(bins), 0.0);
  std::vector<int64_t> counts(size_t(bins), 0);
  for (int row = 0; row < height; ++row) {
    const double y = double(height / 2 - row);
    const float* values = image + int64_t(row) * width;
    for (int column = 0; column < width; ++column) {
      const float v = values[column];
      if (v == 0.0f) continue;
      const double x = double(column - width / 2);
      const int bin = int(std::sqrt(x * x + y * y) + 0.5);
      if (bin >= bins) continue;
      sums[size_t(bin)] += v;
      ++counts[size_t(bin)];
    }
  }
  for (int b = 0; b < bins; ++b) profile[b] = counts[size_t(b)] ? float(sums[size_t(b)] / double(counts[size_t(b)])) : 0.0f;
}
