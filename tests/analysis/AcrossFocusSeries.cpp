#include "tests/analysis/AcrossFocusSeries.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>

#include "core/numeric/PiConstants.h"
#include "core/numeric/TArray.h"
#include "image/microscope/ElectronWavelength.h"

namespace {

// std::mt19937's engine (the same numbers) on 32-bit words, and counts
// drawn as long: types of this file's own, so that the engine and the
// distributions are this file's optimised code. With std::mt19937 and int
// counts the linker may take the test programs' unoptimised copies of the
// same code instead (they draw with those too), as it did.
using SeriesRandom = std::mersenne_twister_engine<uint32_t, 32, 624, 397, 31, 0x9908b0dfu, 11, 0xffffffffu, 7,
                                                  0x9d2c5680u, 15, 0xefc60000u, 18, 1812433253u>;
using Counts = std::poisson_distribution<long>;

} // namespace

AcrossFocusSeries MakeAcrossFocusSeries(const AcrossFocusSeriesSpec& s) {
  const int n = s.side;
  const size_t N = size_t(n) * size_t(n);
  const double l = ElectronWavelength(s.voltage);  // Å
  // A random object smoothed over about a pixel and a half, periodic.
  SeriesRandom objectRandom(s.objectSeed);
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

std::vector<std::unique_ptr<TImage>> RecordAcrossFocusSeries(const AcrossFocusSeries& series, double counts,
                                                             unsigned seed) {
  SeriesRandom random(seed);
  std::vector<std::unique_ptr<TImage>> images;
  for (const std::vector<float>& intensity : series.intensities) {
    std::vector<float> pixels(intensity);
    if (counts > 0.0)
      for (float& v : pixels)
        v = float(double(Counts(counts * std::max(0.0f, v))(random)) / counts);
    auto image = std::make_unique<TImage>(series.side, series.side, pixels.data(), 90.0f, FloatData);
    image->mCalibrationX = image->mCalibrationY = float(series.sampling);
    image->mCalibrationUnit = 1;
    images.push_back(std::move(image));
  }
  return images;
}

TIERecord RawFloatSeriesRecord(const QString& folder, const QString& base, int n, int side) {
  TIERecord record;
  record.directory = folder;
  record.baseName = base;
  record.extension = QStringLiteral("f32");
  record.numberFormat = 0;
  record.firstIndex = 0;
  record.lastIndex = n - 1;
  record.increment = 1;
  record.numImages = n;
  record.imageWidth = record.imageHeight = side;
  record.imageFileFormat = 0;
  record.imageDataType = 7;
  return record;
}

TIERecord AcrossFocusSeriesRecord(const AcrossFocusSeriesSpec& s, const QString& folder, const QString& base) {
  const int n = int(s.foci.size());
  TIERecord record = RawFloatSeriesRecord(folder, base, n, s.side);
  record.sampling = float(s.sampling);
  record.microscope.voltage = float(s.voltage);
  record.microscope.focus = n > 0 ? float(s.foci[0]) : 0.0f;
  record.microscope.focusStep = n > 1 ? float(s.foci[1] - s.foci[0]) : 0.0f;
  record.microscope.cs = float(s.cs * 1.0e-7);
  record.microscope.cs5 = 0.0f;
  record.microscope.delta = float(s.spread);
  record.microscope.divergence = float(s.divergence * 1.0e3);
  record.microscope.innerAperture = 0.0f;
  record.microscope.outerAperture = 1.0f;
  record.allocateArrays(n);
  return record;
}

std::vector<SeriesDrift> FiveImageDrifts() {
  const std::vector<std::pair<double, double>> whole = {{0.0, 0.0}, {2.0, -1.0}, {-3.0, 2.0}, {4.0, 3.0}, {-2.0, -5.0}};
  return {{"registered", std::vector<std::pair<double, double>>(5, {0.0, 0.0}), true, false, false},
          {"fractional", {{0.4, -0.7}, {2.3, -1.1}, {-3.4, 2.2}, {4.1, 3.3}, {-1.7, -4.6}}, false, true, false},
          {"whole", whole, false, false, false},
          {"whole after fractional", whole, false, false, true}};
}
