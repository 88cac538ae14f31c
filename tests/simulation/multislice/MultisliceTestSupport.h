#pragma once
// Small helpers shared by the multislice tests: pi, complex amplitudes read
// from a reciprocal-space array, and the largest difference of two images.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

#include "core/numeric/TArray.h"

namespace multislice_test {

inline constexpr double kPi = std::numbers::pi;
using cplx = std::complex<double>;

// The amplitude of reflection (h, k) of a reciprocal-space array.
inline cplx at(const TArray& a, int h, int k) { return {*a.GetRealHK(h, k), *a.GetImagHK(h, k)}; }

// The largest absolute difference of two images' values; 1e9 when their
// sizes differ.
inline double maxDifference(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return 1e9;
  double d = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) d = std::max(d, std::abs(double(a[i]) - double(b[i])));
  return d;
}

}  // namespace multislice_test
