#include "simulation/multislice/Propagator.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "core/numeric/TArray.h"
#include "simulation/multislice/FrequencyIndex.h"

namespace {

// Storage index of a signed frequency.
using frequency_index::wrapped;

} // namespace

double PropagatorApertureSquared(const PropagatorSettings& s) {
  const double ax = double(s.grid.nx / 2) * s.grid.aStar;
  const double ay = double(s.grid.ny / 2) * s.grid.bStar;
  return std::min({ax * ax, ay * ay, s.gMax * s.gMax});
}

void FillPropagator(TArray& target, const PropagatorSettings& s, bool normalised) {
  target = Cmplx{0.0f, 0.0f};
  const ReciprocalGrid& grid = s.grid;
  if (grid.nx < 2 || grid.ny < 2 || target.Width() != grid.nx || target.Height() != grid.ny) return;
  const double limit = PropagatorApertureSquared(s);
  const double factor = -2.0 * std::asin(1.0) * s.wavelength * s.sliceThickness;
  const double scale = normalised ? 1.0 / (double(grid.nx) * double(grid.ny)) : 1.0;
  const double tx = s.tiltX * grid.aStar, ty = s.tiltY * grid.bStar;
  const double tiltSquared = grid.GSquared(tx, ty);
  float* p = target.data;
  for (int k = -grid.ny / 2; k < grid.ny / 2; ++k) {
    const double ky = double(k) * grid.bStar;
    float* row = p + 2 * int64_t(wrapped(k, grid.ny)) * grid.nx;
    for (int h = -grid.nx / 2; h < grid.nx / 2; ++h) {
      const double kx = double(h) * grid.aStar;
      if (!(grid.GSquared(kx, ky) < limit)) continue;
      const double q = grid.GSquared(kx - tx, ky - ty) - tiltSquared;
      const double phase = factor * q;
      float* e = row + 2 * wrapped(h, grid.nx);
      e[0] = float(scale * std::cos(phase));
      e[1] = float(scale * std::sin(phase));
    }
  }
  target.storageMode = ReciprocalSpaceStorage;
}

void TiltPropagator(TArray& target, const TArray& untilted, const PropagatorSettings& s) {
  const ReciprocalGrid& grid = s.grid;
  if (grid.nx < 2 || grid.ny < 2 || target.Width() != grid.nx || target.Height() != grid.ny ||
      untilted.Width() != grid.nx || untilted.Height() != grid.ny) {
    target = Cmplx{0.0f, 0.0f};
    return;
  }
  // -πλΔz(−2 g·t) with g·t = kx (tx + ty cos γ*) + ky (ty + tx cos γ*).
  const double factor = 2.0 * std::asin(1.0) * s.wavelength * s.sliceThickness * 2.0;
  const double tx = s.tiltX * grid.aStar, ty = s.tiltY * grid.bStar;
  const double u = tx + ty * grid.cosGammaStar, v = ty + tx * grid.cosGammaStar;
  std::vector<std::complex<double>> column(size_t(grid.nx)), row(size_t(grid.ny));
  for (int h = -grid.nx / 2; h < grid.nx / 2; ++h)
    column[size_t(wrapped(h, grid.nx))] = std::polar(1.0, factor * double(h) * grid.aStar * u);
  for (int k = -grid.ny / 2; k < grid.ny / 2; ++k)
    row[size_t(wrapped(k, grid.ny))] = std::polar(1.0, factor * double(k) * grid.bStar * v);
  const float* in = untilted.data;
  float* out = target.data;
  for (int y = 0; y < grid.ny; ++y) {
    const std::complex<double> r = row[size_t(y)];
    const int64_t first = 2 * int64_t(y) * grid.nx;
    for (int x = 0; x < grid.nx; ++x) {
      const std::complex<double> f = r * column[size_t(x)];
      const std::complex<double> p(in[first + 2 * x], in[first + 2 * x + 1]);
      const std::complex<double> e = p * f;
      out[first + 2 * x] = float(e.real());
      out[first + 2 * x + 1] = float(e.imag());
    }
  }
  target.storageMode = ReciprocalSpaceStorage;
}

void LimitResolution(TArray& reciprocal, float gMax, const ReciprocalGrid& grid) {
  if (grid.ny < 2 || grid.nx < 2 || reciprocal.Width() != grid.nx || reciprocal.Height() != grid.ny) return;
  const float limit = gMax * gMax;
  const float aStar = float(grid.aStar), bStar = float(grid.bStar), cosGamma = float(grid.cosGammaStar);
  const int perElement = reciprocal.IsComplex() ? 2 : 1;
  for (int k = -grid.ny / 2; k < grid.ny / 2; ++k) {
    const float ky = float(k) * bStar;
    float* row = reciprocal.data + int64_t(perElement) * wrapped(k, grid.ny) * grid.nx;
    for (int h = -grid.nx / 2; h < grid.nx / 2; ++h) {
      const float kx = float(h) * aStar;
      const float g2 = kx * kx + ky * ky + 2.0f * kx * ky * cosGamma;
      if (g2 <= limit) continue;
      float* e = row + perElement * wrapped(h, grid.nx);
      for (int c = 0; c < perElement; ++c) e[c] = 0.0f;
    }
  }
  reciprocal.InvalidateStatistics();
}
