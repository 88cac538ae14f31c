#pragma once
// The complex and real fields of the focal-series and single-image
// reconstructions: W × H values in row order, transformed in place through
// the per-thread FFTW plans (forward unscaled, inverse divided by W·H), and
// the signed frequency index of a column or row in transform storage.

#include <complex>
#include <vector>

#include "core/numeric/ArrayFFT.h"

namespace fourier_field {

using Complex = std::complex<float>;
using Field = std::vector<Complex>;
using RealField = std::vector<float>;

inline void Forward(Field& f, int width, int height) { FFTW(reinterpret_cast<float*>(f.data()), width, height); }

// Inverse transform divided by W·H.
inline void Inverse(Field& f, int width, int height) {
  IFFTW(reinterpret_cast<float*>(f.data()), width, height);
  const float scale = 1.0f / float(size_t(width) * size_t(height));
  for (Complex& z : f) z *= scale;
}

inline Field ToComplex(const RealField& r) { return Field(r.begin(), r.end()); }

inline RealField RealPart(const Field& f) {
  RealField r(f.size());
  for (size_t i = 0; i < f.size(); ++i) r[i] = f[i].real();
  return r;
}

// Column (or row) i of a transform of n values stands for frequency index
// i for i < n − n/2 and i − n beyond (for even n the Nyquist index is −n/2).
inline int SignedIndex(int i, int n) { return i < n - n / 2 ? i : i - n; }

// F⁻¹{F[f]·m}: m a multiplier in transform storage; the real part kept.
template <typename Multiplier>
RealField Filtered(const RealField& f, const Multiplier& m, int width, int height) {
  Field z = ToComplex(f);
  Forward(z, width, height);
  for (size_t i = 0; i < z.size(); ++i) z[i] *= m[i];
  Inverse(z, width, height);
  return RealPart(z);
}

} // namespace fourier_field
