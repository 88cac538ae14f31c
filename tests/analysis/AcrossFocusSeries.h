#pragma once
// Linear (and, for a strong object, quasi-coherent) images of a random exit
// wave at a series of foci, each image moved by a known shift and recorded
// with Poisson noise: what the alignment across focus is measured on.

#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <vector>

#include "core/numeric/PiConstants.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"

struct AcrossFocusSeriesSpec {
  int side = 512;
  double sampling = 0.5;                   // Å per pixel
  double lambda = 0.019687;                // Å at 300 kV
  double cs = 0.6e7, spread = 30.0, divergence = 0.2e-3;  // Å, Å, rad
  double phaseRms = 0.26, amplitudeRms = 0.04;
  bool strong = false;                     // imaged as |ψ|², not linearly
  std::vector<double> foci;                // Å
  std::vector<std::pair<double, double>> shifts;  // per image, pixels (x right, y down); none: registered
  bool transposed = false;                 // the series' images transposed
  unsigned objectSeed = 3;
};

struct AcrossFocusSeries {
  int side = 0;
  double sampling = 0.0;
  std::vector<double> phase;               // the object's phase, row by row, as the images lie
  std::vector<std::vector<float>> intensities;  // noiseless, as the images lie
};

inline AcrossFocusSeries MakeAcrossFocusSeries(const AcrossFocusSeriesSpec& s) {
  const int n = s.side;
  const size_t N = size_t(n) * size_t(n);
  // A random object smoothed over about a pixel and a half, periodic.
  std::mt19937 objectRandom(s.objectSeed);
  std::normal_distribution<double> normal(0.0, 1.0);
  TArray phase(n, n, ComplexArraySpace), amplitude(n, n, ComplexArraySpace);
  auto* fp = reinterpret_cast<std::complex<float>*>(phase.ComplexData());
  auto* fa = reinterpret_cast<std::complex<float>*>(amplitude.ComplexData());
  for (size_t p = 0; p < N; ++p) fp[p] = float(normal(objectRandom)), fa[p] = float(normal(objectRandom));
  phase.FFT();
  amplitude.FFT();
  const auto frequency = [&](int i) { return std::remainder(double(i), double(n)) / (n * s.sampling); };
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const double u = frequency(x), v = frequency(y), g2 = u * u + v * v;
      const float smooth = float(std::exp(-g2 / (2.0 * 0.35 * 0.35)));
      fp[size_t(y) * n + x] *= smooth;
      fa[size_t(y) * n + x] *= smooth;
    }
  fp[0] = fa[0] = 0.0f;
  phase.IFFT(true, true);
  amplitude.IFFT(true, true);
  std::vector<double> phi(N), amp(N);
  double pp = 0.0, aa = 0.0;
  for (size_t p = 0; p < N; ++p) pp += double(fp[p].real()) * fp[p].real(), aa += double(fa[p].real()) * fa[p].real();
  for (size_t p = 0; p < N; ++p) {
    phi[p] = fp[p].real() * s.phaseRms / std::sqrt(pp / double(N));
    amp[p] = fa[p].real() * s.amplitudeRms / std::sqrt(aa / double(N));
  }
  // Linear: the spectrum of a + iφ (the wave less the unscattered beam);
  // strong: that of (1 + a)·e^{iφ}.
  TArray wave(n, n, ComplexArraySpace);
  auto* w = reinterpret_cast<std::complex<float>*>(wave.ComplexData());
  for (size_t p = 0; p < N; ++p)
    w[p] = s.strong ? std::polar(float(1.0 + amp[p]), float(phi[p])) : std::complex<float>(float(amp[p]), float(phi[p]));
  wave.FFT();
  AcrossFocusSeries series;
  series.side = n;
  series.sampling = s.sampling;
  series.phase = phi;
  for (size_t k = 0; k < s.foci.size(); ++k) {
    const double z = s.foci[k];
    // The shifts are those of the recorded images: a transposed image's
    // x is the object's y.
    double dx = k < s.shifts.size() ? s.shifts[k].first : 0.0, dy = k < s.shifts.size() ? s.shifts[k].second : 0.0;
    if (s.transposed) std::swap(dx, dy);
    TArray image(wave);
    auto* f = reinterpret_cast<std::complex<float>*>(image.ComplexData());
    const auto* f0 = reinterpret_cast<const std::complex<float>*>(wave.ComplexData());
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const double u = frequency(x), v = frequency(y), g2 = u * u + v * v, g = std::sqrt(g2);
        const double l = s.lambda;
        const double chi = kPi * l * z * g2 + 0.5 * kPi * s.cs * l * l * l * g2 * g2;
        const double temporal = std::exp(-0.5 * std::pow(kPi * l * s.spread * g2, 2));
        const double spatial = std::exp(-std::pow(kPi * s.divergence * (z * g + s.cs * l * l * g2 * g), 2));
        const double e = temporal * spatial;
        const std::complex<double> move = std::polar(1.0, -2.0 * kPi * (u * dx + v * dy) * s.sampling);
        std::complex<double> a(f0[size_t(y) * n + x].real(), f0[size_t(y) * n + x].imag());
        if (s.strong) {
          a *= e * std::polar(1.0, -chi) * move;
        } else {
          // 2·Re of the scattered wave through the lens: the spectrum of
          // the linear image (A cos χ + Φ sin χ)·2E for a + iφ.
          std::complex<double> conjugate(0.0, 0.0);
          const int mx = (n - x) % n, my = (n - y) % n;
          conjugate = std::conj(std::complex<double>(f0[size_t(my) * n + mx].real(), f0[size_t(my) * n + mx].imag()));
          const std::complex<double> t = std::polar(1.0, -chi);
          a = e * move * (a * t + conjugate * std::conj(t));
        }
        f[size_t(y) * n + x] = std::complex<float>(float(a.real()), float(a.imag()));
      }
    image.IFFT(true, true);
    std::vector<float> pixels(N);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const std::complex<float> c = f[size_t(y) * n + x];
        pixels[s.transposed ? size_t(x) * n + y : size_t(y) * n + x] = s.strong ? std::norm(c) : 1.0f + c.real();
      }
    series.intensities.push_back(std::move(pixels));
  }
  if (s.transposed) {
    std::vector<double> t(N);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) t[size_t(x) * n + y] = phi[size_t(y) * n + x];
    series.phase = t;
  }
  return series;
}

// The series recorded at the dose (counts per pixel of unit intensity;
// 0: without noise), the draw's seed giving the noise: calibrated images.
inline std::vector<std::unique_ptr<TImage>> RecordAcrossFocusSeries(const AcrossFocusSeries& series, double counts,
                                                                     unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::unique_ptr<TImage>> images;
  for (const std::vector<float>& intensity : series.intensities) {
    std::vector<float> pixels(intensity);
    if (counts > 0.0)
      for (float& v : pixels)
        v = float(double(std::poisson_distribution<int>(counts * std::max(0.0f, v))(random)) / counts);
    auto image = std::make_unique<TImage>(series.side, series.side, pixels.data(), 90.0f, FloatData);
    image->mCalibrationX = image->mCalibrationY = float(series.sampling);
    image->mCalibrationUnit = 1;
    images.push_back(std::move(image));
  }
  return images;
}
