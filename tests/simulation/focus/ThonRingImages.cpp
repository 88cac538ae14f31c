#include "tests/simulation/focus/ThonRingImages.h"

#include <fftw3.h>

#include <QGuiApplication>

#include <cmath>
#include <complex>
#include <random>

#include "image/TImage.h"
#include "image/microscope/ElectronWavelength.h"

namespace {

uint64_t SplitMix64(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

double Uniform(uint64_t& state) { return double(SplitMix64(state) >> 11) * 0x1.0p-53; }

} // namespace

std::vector<float> ThonRingIntensity(const ThonRingSettings& s) {
  const int n = s.size;
  const double pi = 3.14159265358979323846;
  uint64_t state = s.seed;
  std::vector<std::complex<double>> wave(size_t(n) * n);
  for (auto& value : wave) {
    const double u1 = Uniform(state), u2 = Uniform(state);
    const double phi = s.phaseSigma * std::sqrt(-2.0 * std::log(1.0 - u1)) * std::cos(2.0 * pi * u2);
    value = std::polar(1.0, phi);
  }
  auto* data = reinterpret_cast<fftw_complex*>(wave.data());
  fftw_plan forward = fftw_plan_dft_2d(n, n, data, data, FFTW_FORWARD, FFTW_ESTIMATE);
  fftw_plan backward = fftw_plan_dft_2d(n, n, data, data, FFTW_BACKWARD, FFTW_ESTIMATE);
  fftw_execute(forward);
  const double lambda = ElectronWavelength(s.voltage);
  const double cs = s.cs * 1.0e7, alpha = s.divergence * 1.0e-3;
  const double dq = 1.0 / (n * double(s.sampling));
  for (int r = 0; r < n; ++r) {
    const double qy = (r <= n / 2 ? r : r - n) * dq;
    for (int c = 0; c < n; ++c) {
      const double qx = (c <= n / 2 ? c : c - n) * dq;
      const double q2 = qx * qx + qy * qy;
      const double chi = pi * lambda * s.focus * q2 + 0.5 * pi * cs * lambda * lambda * lambda * q2 * q2;
      const double temporal = std::exp(-0.5 * std::pow(pi * lambda * s.delta * q2, 2));
      const double gradient = std::sqrt(q2) * (s.focus + cs * lambda * lambda * q2);
      const double spatial = std::exp(-std::pow(pi * alpha * gradient, 2));
      wave[size_t(r) * n + c] *= std::polar(temporal * spatial / (double(n) * n), -chi);
    }
  }
  fftw_execute(backward);
  fftw_destroy_plan(forward);
  fftw_destroy_plan(backward);
  std::vector<float> intensity(size_t(n) * n);
  std::mt19937_64 noise(s.seed ^ 0x5DEECE66Dull);
  for (size_t i = 0; i < intensity.size(); ++i) {
    const double value = std::norm(wave[i]);
    if (s.dose > 0.0) {
      std::poisson_distribution<int> counts(s.dose * value);
      intensity[i] = float(counts(noise));
    } else {
      intensity[i] = float(value);
    }
  }
  return intensity;
}

TImage* MakeThonRingImage(const ThonRingSettings& s) {
  const std::vector<float> pixels = ThonRingIntensity(s);
  auto* image = new TImage(s.size, s.size, pixels.data(), 90.0f, FloatData);
  image->mCalibrationX = image->mCalibrationY = s.sampling;
  image->mPhysicalWidth = image->mPhysicalHeight = s.sampling * float(s.size);
  image->mCalibrationUnit = kAngstrom;
  image->UpdateCalibrationUnitString();
  image->SetName(QStringLiteral("thon %1").arg(s.focus));
  return image;
}

void EnsureFocusTestGui() {
  if (QGuiApplication::instance() != nullptr) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "test_focus";
  static char* argv[] = {name, nullptr};
  // Deleted by the tests' main, before the static objects go.
  new QGuiApplication(argc, argv);
}
