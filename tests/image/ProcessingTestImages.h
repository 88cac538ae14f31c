#pragma once
// Test images of the processing tests: reproducible patterns and small
// measurements computed independently of the code under test.

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "image/TImage.h"

// A w x h real image of a smooth pattern plus reproducible noise.
inline std::unique_ptr<TImage> PatternImage(int w, int h, uint32_t seed = 1) {
  std::vector<float> v(size_t(w) * h);
  uint32_t state = seed * 2654435761u + 12345u;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      state = state * 1664525u + 1013904223u;
      const double noise = double(state >> 8) / double(1u << 24) - 0.5;
      v[size_t(y) * w + x] = float(10.0 + 3.0 * std::cos(2.0 * M_PI * 3.0 * x / w) +
                                   2.0 * std::sin(2.0 * M_PI * (2.0 * x + 5.0 * y) / w) + noise);
    }
  return std::make_unique<TImage>(w, h, v.data(), 90.0f, FloatData);
}

// Mean of the real values (real parts) in double precision.
inline double MeanOf(const TImage& image) {
  const TArray& a = *image.mArray;
  const int fpe = a.isComplex ? 2 : 1;
  double sum = 0.0;
  for (int i = 0; i < a.count; ++i) sum += a.data[int64_t(i) * fpe];
  return sum / a.count;
}

// Largest absolute difference between the floats of two arrays of one kind.
inline double MaxDifference(const TArray& a, const TArray& b) {
  double worst = 0.0;
  for (int64_t i = 0; i < a.FloatCount(); ++i) worst = std::max(worst, double(std::fabs(a.data[i] - b.data[i])));
  return worst;
}

// The element of signed frequency (u, v) of an array in FFT order: its real
// part (the value of a real array).
inline float FrequencyValue(const TArray& a, int u, int v) {
  return a.isComplex ? a.GetRealHK(u, v)[0] : a.GetDataHK(u, v)[0];
}
