// The concurrent non-linear image of a 256 x 256 exit wave with about 2000
// beams: held against the same pair sum written as a bare loop on the same
// pool (it may be at most 1.2 times slower), and its parallel efficiency at
// 4 threads against the machine's floor.

#include <benchmark/benchmark.h>

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <cmath>
#include <complex>
#include <numbers>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "analysis/reconstruction/NonLinearImage.h"
#include "bench/ParallelEfficiency.h"
#include "core/numeric/TArray.h"
#include "image/microscope/ElectronWavelength.h"
#include "image/microscope/TMicroscope.h"
#include "core/progress/EngineHooks.h"

namespace {

constexpr int kN = 256;
constexpr float kSampling = 0.2f; // Å: frequency step 1/51.2 1/Å

TMicroscope BenchMicroscope() {
  TMicroscope m;
  m.voltage = 300.0f;
  m.Update();
  m.focus = -200.0f;
  m.cs = 1e7f;
  m.delta = 30.0f;
  m.divergence = 0.2e-3f;
  m.outerAperture = 0.5f; // π (0.5 · 51.2)² ≈ 2060 beams
  m.vibrationX = 0.1f, m.vibrationY = 0.05f, m.vibrationAngle = 20.0f;
  m.minIntensityExponent = 12.0f;
  return m;
}

// A spectrum whose every frequency inside the aperture is a beam.
TArray BenchSpectrum() {
  TArray s(kN, kN, ComplexArraySpace);
  std::mt19937 random(3);
  std::normal_distribution<float> normal(0.0f, 1.0f);
  Cmplx* d = s.ComplexData();
  const float scale = float(kN) * kN;
  for (int i = 0; i < kN * kN; ++i) d[i] = Cmplx{0.01f * scale * normal(random), 0.01f * scale * normal(random)};
  d[0] = Cmplx{scale, 0.0f};
  s.storageMode = ReciprocalSpaceStorage;
  return s;
}

struct Beam {
  int h, k;
  double gx, gy;
  std::complex<double> b;
};

// The same selection and pair sum, written out as plain loops.
std::vector<std::complex<double>> BareLoopSpectrum(const TArray& spectrum, const TMicroscope& m, int tasks) {
  constexpr double pi = std::numbers::pi;
  const double lambda = ElectronWavelength(m.voltage);
  const double du = 1.0 / (kN * double(kSampling));
  const double sd = m.delta / 1.1774100225154747, sa = m.divergence / 0.8325546111576977;
  const double eps = std::pow(10.0, -double(m.minIntensityExponent));
  const double ct = 0.5 * pi * pi * lambda * lambda * sd * sd, ca = pi * sa;
  const double vx2 = pi * pi * m.vibrationX * m.vibrationX, vy2 = pi * pi * m.vibrationY * m.vibrationY;
  const double cv = std::cos(m.vibrationAngle * pi / 180), sv = std::sin(m.vibrationAngle * pi / 180);
  std::vector<Beam> beams;
  const Cmplx* d = spectrum.ComplexData();
  for (int h = -kN / 2; h < kN / 2; ++h)
    for (int k = -kN / 2; k < kN / 2; ++k) {
      const double gx = h * du, gy = k * du, g2 = gx * gx + gy * gy;
      if (g2 > double(m.outerAperture) * m.outerAperture) continue;
      const Cmplx z = d[size_t((k + kN) % kN) * kN + size_t((h + kN) % kN)];
      const std::complex<double> a(z.re / (double(kN) * kN), z.im / (double(kN) * kN));
      if (std::norm(a) <= eps) continue;
      const double chi = pi * lambda * m.focus * g2 + 0.5 * pi * lambda * lambda * lambda * m.cs * g2 * g2;
      beams.push_back({h, k, gx, gy, a * std::polar(1.0, -chi)});
    }
  const int n = int(beams.size());
  std::vector<std::vector<std::complex<double>>> partials(size_t(tasks),
                                                          std::vector<std::complex<double>>(size_t(kN) * kN));
  std::vector<int> jobs(static_cast<size_t>(tasks));
  std::iota(jobs.begin(), jobs.end(), 0);
  QtConcurrent::blockingMap(QThreadPool::globalInstance(), jobs, [&](int t) {
    const int share = n / tasks, first = t * share, end = t == tasks - 1 ? n : first + share;
    auto& out = partials[size_t(t)];
    for (int i = first; i < end; ++i) {
      const Beam& p = beams[size_t(i)];
      const double p2 = p.gx * p.gx + p.gy * p.gy, wp = m.focus + lambda * lambda * m.cs * p2;
      for (const Beam& q : beams) {
        const int dh = p.h - q.h, dk = p.k - q.k;
        if (2 * dh <= -kN || 2 * dh >= kN || 2 * dk <= -kN || 2 * dk >= kN) continue;
        const double qx = dh * du, qy = dk * du;
        const double x = qx * cv - qy * sv, y = qx * sv + qy * cv;
        const double ev = vx2 * x * x + vy2 * y * y;
        if (ev >= 9.0) continue;
        const double q2 = q.gx * q.gx + q.gy * q.gy, wq = m.focus + lambda * lambda * m.cs * q2;
        const double sx = p.gx * wp - q.gx * wq, sy = p.gy * wp - q.gy * wq;
        const double e = std::exp(-ct * (p2 - q2) * (p2 - q2) - ca * ca * (sx * sx + sy * sy) - ev);
        out[size_t((dk + kN) % kN) * kN + size_t((dh + kN) % kN)] += e * p.b * std::conj(q.b);
      }
    }
  });
  for (int t = 1; t < tasks; ++t)
    for (size_t i = 0; i < partials[0].size(); ++i) partials[0][i] += partials[size_t(t)][i];
  return partials[0];
}

void BM_NonLinearImageAgainstBareLoop(benchmark::State& state) {
  const TMicroscope m = BenchMicroscope();
  const TArray spectrum = BenchSpectrum();
  TArray image(kN, kN, RealArraySpace);
  const int tasks = std::max(1, EngineThreadCount());
  double engine = 1e300, bare = 1e300;
  for (auto _ : state) {
    double start = parallel_efficiency::WallSeconds();
    const bool ok = CalculateConcurrentNonLinearImage(&spectrum, &m, kSampling, &image, tasks);
    engine = std::min(engine, parallel_efficiency::WallSeconds() - start);
    start = parallel_efficiency::WallSeconds();
    const auto sum = BareLoopSpectrum(spectrum, m, tasks);
    bare = std::min(bare, parallel_efficiency::WallSeconds() - start);
    benchmark::DoNotOptimize(sum.data());
    if (!ok) return parallel_efficiency::Fail(state, "the image failed");
    state.SetIterationTime(engine);
  }
  state.counters["engine_s"] = engine;
  state.counters["bare_loop_s"] = bare;
  state.counters["ratio"] = engine / bare;
  if (engine > 1.2 * bare)
    parallel_efficiency::Fail(state,
                              "the engine takes " + std::to_string(engine / bare) + " times the bare loop's time");
}
BENCHMARK(BM_NonLinearImageAgainstBareLoop)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_NonLinearImageParallelEfficiency(benchmark::State& state) {
  const TMicroscope m = BenchMicroscope();
  const TArray spectrum = BenchSpectrum();
  TArray image(kN, kN, RealArraySpace);
  parallel_efficiency::MeasureParallelEfficiency(
      state, [&] { return CalculateConcurrentNonLinearImage(&spectrum, &m, kSampling, &image); });
}
BENCHMARK(BM_NonLinearImageParallelEfficiency)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
