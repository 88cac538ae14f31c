#include "simulation/stem/STEMProbe.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/TArray.h"
#include "image/microscope/ElectronWavelength.h"
#include "image/microscope/TMicroscope.h"
#include "image/microscope/TransferFunction.h"
#include "simulation/multislice/BesselJ0.h"
#include "simulation/stem/STEMGrid.h"

namespace stem_probe {

constexpr double kPi = std::numbers::pi;

// new(x, y) = old(x − sx, y − sy), wrapping around: moves the origin pixel
// to (sx, sy).
void roll(TArray& a, int sx, int sy) {
  const int nx = a.Width(), ny = a.Height();
  const TArray old(a);
  const Cmplx* in = old.ComplexData();
  Cmplx* out = a.ComplexData();
  for (int y = 0; y < ny; ++y) {
    const int oy = ((y - sy) % ny + ny) % ny;
    for (int x = 0; x < nx; ++x) {
      const int ox = ((x - sx) % nx + nx) % nx;
      out[int64_t(y) * nx + x] = in[int64_t(oy) * nx + ox];
    }
  }
}

// Scales the array so that Σ|ψ|² = nx·ny (summed in double precision).
void normalise(TArray& a) {
  const Cmplx* p = a.ComplexData();
  double sum = 0.0;
  for (int i = 0; i < a.Count(); ++i) sum += double(p[i].re) * p[i].re + double(p[i].im) * p[i].im;
  if (!(sum > 0.0)) return;
  const double scale = std::sqrt(double(a.Width()) * double(a.Height()) / sum);
  float* d = a.data;
  for (int64_t i = 0; i < a.FloatCount(); ++i) d[i] = float(d[i] * scale);
  a.InvalidateStatistics();
}

// A spectrum in FFT order into the centred, scaled real-space probe.
void finishProbe(TArray& spectrum) {
  const FFTWFewTransformsScope once;
  spectrum.IFFT(true, false);
  roll(spectrum, spectrum.Width() / 2, spectrum.Height() / 2);
  normalise(spectrum);
}

// Calls f(i, j, h, l, k², kx, ky) for every pixel (i column, j row) in FFT
// order.
template <class F>
void forEachFrequency(const STEMGrid& grid, F f) {
  const int nx = grid.Width(), ny = grid.Height();
  for (int j = 0; j < ny; ++j) {
    const int l = STEMSignedIndex(j, ny);
    for (int i = 0; i < nx; ++i) {
      const int h = STEMSignedIndex(i, nx);
      double kx, ky;
      grid.Cartesian(h, l, &kx, &ky);
      f(i, j, kx * kx + ky * ky, kx, ky);
    }
  }
}

// The centred probe moved back to the origin, transformed, multiplied inside
// the band limit by exp(−i·phase(kx, ky)) (within the radius `apply`) and
// cut beyond the band limit, then centred and scaled again.
template <class Phase>
void refineProbe(TArray& probe, const STEMGrid& grid, double apply, Phase phase, bool applyPhase) {
  const int nx = grid.Width(), ny = grid.Height();
  roll(probe, -(nx / 2), -(ny / 2));
  const FFTWFewTransformsScope once;
  probe.FFT();
  Cmplx* d = probe.ComplexData();
  const double limit = grid.gMax * grid.gMax, inside = apply * apply;
  forEachFrequency(grid, [&](int i, int j, double k2, double kx, double ky) {
    Cmplx& e = d[int64_t(j) * nx + i];
    if (k2 > limit) {
      e = Cmplx{0.0f, 0.0f};
      return;
    }
    if (!applyPhase || k2 > inside) return;
    const double p = phase(kx, ky);
    const double c = std::cos(p), s = -std::sin(p);
    const double re = e.re * c - e.im * s, im = e.re * s + e.im * c;
    e = Cmplx{float(re), float(im)};
  });
  finishProbe(probe);
}

std::unique_ptr<TArray> standardFocussedProbe(const TransferFunction& tf, double ka, const STEMGrid& grid) {
  const int nx = grid.Width();
  auto probe = std::make_unique<TArray>(grid.Width(), grid.Height(), ComplexArraySpace);
  Cmplx* d = probe->ComplexData();
  const double ka2 = ka * ka, limit = grid.gMax * grid.gMax;
  const double edge = 2.0 * grid.reciprocal.aStar * grid.reciprocal.bStar;
  forEachFrequency(grid, [&](int i, int j, double k2, double kx, double ky) {
    if (k2 > limit) return;
    double amplitude = 0.0;
    if (std::abs(k2 - ka2) <= edge) amplitude = 0.5;
    else if (k2 <= ka2) amplitude = 1.0;
    if (amplitude == 0.0) return;
    const double chi = tf.Chi(kx, ky);
    d[int64_t(j) * nx + i] = Cmplx{float(amplitude * std::cos(chi)), float(-amplitude * std::sin(chi))};
  });
  probe->storageMode = ReciprocalSpaceStorage;
  finishProbe(*probe);
  // A probe of round aberrations is made round: averaged over azimuths (on
  // square pixels, where the average's rings are circles), then cut to the
  // band limit again, since the average's interpolation reaches beyond it.
  if (!tf.HasAzimuthalTerms() && grid.dx == grid.dy) {
    const double gammaDegrees = std::atan2(grid.sinGamma, grid.cosGamma) * 180.0 / kPi;
    probe->AzimuthalAverage(float(gammaDegrees));
    refineProbe(*probe, grid, 0.0, [](double, double) { return 0.0; }, false);
  }
  return probe;
}

std::unique_ptr<TArray> hankelProbe(const TransferFunction& tf, double ka, const STEMGrid& grid) {
  const int nx = grid.Width(), ny = grid.Height();
  const double kc = std::min(ka, grid.gMax);
  // The radii the window and its eight periodic neighbours reach.
  double reach = 0.0;
  for (int sx : {-1, 1})
    for (int sy : {-1, 1}) {
      double x, y;
      grid.Position(1.5 * sx * nx + 1.0, 1.5 * sy * ny + 1.0, &x, &y);
      reach = std::max(reach, std::hypot(x, y));
    }
  const double dr = std::min(grid.dx, grid.dy) / 4.0;
  const int radii = int(reach / dr) + 2;
  std::vector<double> re(size_t(radii), 0.0), im(size_t(radii), 0.0);
  if (kc > 0.0) {
    // Trapezoidal rule on a step of 0.001/Å or finer (at least 400 steps).
    const int steps = std::max(400, int(std::ceil(kc / 0.001)));
    const double dk = kc / steps;
    std::vector<double> wr(size_t(steps) + 1), wi(size_t(steps) + 1), kk(size_t(steps) + 1);
    for (int s = 0; s <= steps; ++s) {
      const double k = s * dk;
      const double weight = (s == 0 || s == steps ? 0.5 : 1.0) * dk * k;
      const double chi = tf.IsotropicChi(k);
      kk[size_t(s)] = 2.0 * kPi * k;
      wr[size_t(s)] = weight * std::cos(chi);
      wi[size_t(s)] = -weight * std::sin(chi);
    }
    for (int r = 0; r < radii; ++r) {
      const double rho = r * dr;
      double sr = 0.0, si = 0.0;
      for (int s = 0; s <= steps; ++s) {
        const double b = BesselJ0(kk[size_t(s)] * rho);
        sr += b * wr[size_t(s)];
        si += b * wi[size_t(s)];
      }
      re[size_t(r)] = sr;
      im[size_t(r)] = si;
    }
  }
  auto probe = std::make_unique<TArray>(nx, ny, ComplexArraySpace);
  Cmplx* d = probe->ComplexData();
  const int cx = nx / 2, cy = ny / 2;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      double sr = 0.0, si = 0.0;
      for (int sy = -1; sy <= 1; ++sy)
        for (int sx = -1; sx <= 1; ++sx) {
          double x, y;
          grid.Position(double(i - cx + sx * nx), double(j - cy + sy * ny), &x, &y);
          const double t = std::hypot(x, y) / dr;
          const int r = int(t);
          if (r + 1 >= radii) continue;
          const double f = t - r;
          sr += re[size_t(r)] * (1.0 - f) + re[size_t(r) + 1] * f;
          si += im[size_t(r)] * (1.0 - f) + im[size_t(r) + 1] * f;
        }
      d[int64_t(j) * nx + i] = Cmplx{float(sr), float(si)};
    }
  // The non-round aberrations on the spectrum inside the aperture; the
  // spectrum is cut to the band limit in any case.
  const bool nonRound = tf.HasAzimuthalTerms();
  refineProbe(*probe, grid, kc,
              [&tf](double kx, double ky) { return tf.Chi(kx, ky) - tf.IsotropicChi(std::hypot(kx, ky)); }, nonRound);
  return probe;
}

}  // namespace stem_probe

bool HasHigherOrderAberrations(const TMicroscope& m) {
  return m.star3 != 0.0f || m.astig4 != 0.0f || m.coma4 != 0.0f || m.threeLobe != 0.0f || m.astig5 != 0.0f ||
         m.star5 != 0.0f || m.rosette != 0.0f || m.astig6 != 0.0f;
}

std::unique_ptr<TArray> STEMProbeSpectrum(const TMicroscope& lens, double apertureMilliradians, const STEMGrid& grid) {
  if (!grid.IsValid()) return nullptr;
  const TransferFunction tf(lens);
  const double ka = STEMAngleToFrequency(apertureMilliradians, tf.Wavelength());
  const double ka2 = ka * ka, limit = grid.gMax * grid.gMax;
  const double w = (grid.reciprocal.aStar + grid.reciprocal.bStar) / 4.0;
  const int nx = grid.Width();
  auto spectrum = std::make_unique<TArray>(grid.Width(), grid.Height(), ComplexArraySpace);
  Cmplx* d = spectrum->ComplexData();
  stem_probe::forEachFrequency(grid, [&](int i, int j, double k2, double kx, double ky) {
    if (k2 > ka2 || k2 > limit) return;
    const double a = 0.5 * (1.0 + std::erf((ka - std::sqrt(k2)) / w));
    const double chi = tf.Chi(kx, ky);
    d[int64_t(j) * nx + i] = Cmplx{float(a * std::cos(chi)), float(-a * std::sin(chi))};
  });
  spectrum->storageMode = ReciprocalSpaceStorage;
  return spectrum;
}

std::unique_ptr<TArray> STEMProbe(const TMicroscope& lens, double apertureMilliradians, const STEMGrid& grid) {
  auto probe = STEMProbeSpectrum(lens, apertureMilliradians, grid);
  if (probe) stem_probe::finishProbe(*probe);
  return probe;
}

std::unique_ptr<TArray> FocussedSTEMProbe(const TMicroscope& lens, double apertureMilliradians, const STEMGrid& grid,
                                          bool hankel) {
  if (!grid.IsValid()) return nullptr;
  const TransferFunction tf(lens);
  const double ka = STEMAngleToFrequency(apertureMilliradians, tf.Wavelength());
  return hankel ? stem_probe::hankelProbe(tf, ka, grid) : stem_probe::standardFocussedProbe(tf, ka, grid);
}

bool FillSTEMPropagator(TArray& target, const STEMGrid& grid, double wavelength, double sliceThickness) {
  if (!grid.IsValid() || target.Width() != grid.Width() || target.Height() != grid.Height()) return false;
  if (!target.IsComplex()) target.MakeComplex();
  PropagatorSettings s;
  s.grid = grid.reciprocal;
  s.wavelength = wavelength;
  s.sliceThickness = sliceThickness;
  s.gMax = grid.gMax;
  FillPropagator(target, s, true);
  return true;
}
