#pragma once
// A focal series of a known object through the coherent transfer function,
// with Poisson noise from a fixed seed, for the alignment and
// reconstruction tests.

#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <vector>

#include "core/numeric/PiConstants.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"

struct NoisySeries {
  std::vector<double> phase;  // the object's phase, row by row
  std::vector<std::unique_ptr<TImage>> images;
};

// A focal series recorded with Poisson noise: an irregular object (Gaussian
// columns of 0.06 to 0.24 rad with 5 % absorption, periodic over the image)
// imaged coherently at each focus, |F⁻¹[F[ψ] exp(−iχ) E_t A]|², χ = π λ z g²
// + π/2 Cs λ³ g⁴ (300 kV, Cs 1.2 mm, focus spread 30 Å, aperture 1/Å,
// 0.5 Å pixels), then counts·I drawn as Poisson counts and divided by counts.
inline NoisySeries NoisyFocalSeries(int side, const std::vector<double>& foci, double counts) {
  constexpr double lambda = 0.0196875;  // Å at 300 kV
  constexpr double sampling = 0.5, cs = 1.2e7, spread = 30.0;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::vector<double> phase(size_t(side) * side, 0.0);
  for (int k = 0; k < side * side / 400; ++k) {
    const double cx = side * uniform(random), cy = side * uniform(random), height = 0.06 + 0.18 * uniform(random);
    for (int y = int(cy) - 8; y <= int(cy) + 8; ++y)
      for (int x = int(cx) - 8; x <= int(cx) + 8; ++x) {
        const double ex = x - cx, ey = y - cy;
        phase[size_t((y + side) % side) * side + size_t((x + side) % side)] +=
            height * std::exp(-(ex * ex + ey * ey) / 4.5);
      }
  }
  TArray object(side, side, ComplexArraySpace);
  auto* psi = reinterpret_cast<std::complex<float>*>(object.ComplexData());
  for (size_t p = 0; p < phase.size(); ++p) psi[p] = std::polar(float(std::exp(-0.05 * phase[p])), float(phase[p]));
  object.FFT();
  NoisySeries series;
  series.phase = phase;
  for (double z : foci) {
    TArray wave(object);
    auto* f = reinterpret_cast<std::complex<float>*>(wave.ComplexData());
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const double u = std::remainder(x, double(side)) / (side * sampling);
        const double v = std::remainder(y, double(side)) / (side * sampling);
        const double g2 = u * u + v * v;
        const double chi = kPi * lambda * z * g2 + 0.5 * kPi * cs * lambda * lambda * lambda * g2 * g2;
        const double envelope = g2 <= 1.0 ? std::exp(-0.5 * std::pow(kPi * lambda * spread * g2, 2)) : 0.0;
        f[size_t(y) * side + x] *= std::polar(float(envelope), float(-chi));
      }
    wave.IFFT(true, true);
    std::vector<float> image(phase.size());
    for (size_t p = 0; p < image.size(); ++p) {
      const double intensity = std::norm(f[p]);
      image[p] = float(std::poisson_distribution<int>(counts * intensity)(random) / counts);
    }
    auto result = std::make_unique<TImage>(side, side, image.data(), 90.0f, FloatData);
    result->mCalibrationX = result->mCalibrationY = float(sampling);
    result->mCalibrationUnit = 1;
    series.images.push_back(std::move(result));
  }
  return series;
}

