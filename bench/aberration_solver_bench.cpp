// The radial-profile solver's model and one block of its least-squares
// iterations for a 256 x 256 area with three peak types and R = 20, against
// the bare work of that block: writing the matrix once, and per iteration
// the dot product and scaled addition over one column (the auxiliary
// vector's projection) and over one row (the solution's), with the same BLAS.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/reconstruction/AberrationSolver.h"
#include "bench/ParallelEfficiency.h"
#include "core/numeric/Random.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "core/linalg/Kaczmarz.h"
#include "core/linalg/Matrix.h"

extern "C" {
double cblas_ddot(int n, const double* x, int incx, const double* y, int incy);
void cblas_daxpy(int n, double alpha, const double* x, int incx, double* y, int incy);
}

namespace {

constexpr int kSide = 256;
constexpr int kRadius = 20;
constexpr uint32_t kBlock = 1000;

struct Setup {
  TImage wave;
  TPeakList peaks;
  QList<TPeakType> types;
  Setup() : wave(kSide, kSide, ComplexFloatData, nullptr, 90.0f) {
    Cmplx* z = wave.GetArray()->ComplexData();
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const float p = 0.5f * std::exp(-0.1f * float((x % 8 - 4) * (x % 8 - 4) + (y % 8 - 4) * (y % 8 - 4)));
        z[size_t(y) * kSide + size_t(x)] = Cmplx{std::cos(p), std::sin(p)};
      }
    for (int j = 0; j < kSide / 8; ++j)
      for (int i = 0; i < kSide / 8; ++i) {
        TPeak p(8 * i + 4, 8 * j + 4, float((i + 2 * j) % 3));
        peaks.AddPeak(p);
      }
    for (int t = 0; t < 3; ++t) {
      TPeakType type;
      type.minValue = type.maxValue = float(t);
      type.index = t;
      types.append(type);
    }
  }
};

double Seconds(auto&& job) {
  const double start = parallel_efficiency::WallSeconds();
  job();
  return parallel_efficiency::WallSeconds() - start;
}

void BM_ModelAndOneBlockAgainstBareUpdates(benchmark::State& state) {
  Setup setup;
  const int m = kSide * kSide, n = 3 * (kRadius + 1) + 1;
  std::vector<double> b(size_t(m), 0.5), x(size_t(n), 0.0), z(size_t(m), 0.0);
  std::vector<double> matrix(size_t(m) * size_t(n));
  auto solverBlock = [&] {
    TAberrationSolver solver(&setup.wave, &setup.peaks, TRect(0, 0, 0, 0));
    solver.maxDistance = kRadius;
    solver.generateDistanceMatrix(setup.types);
    std::fill(x.begin(), x.end(), 0.0);
    denseREKBLAS(const_cast<Matrix*>(solver.designMatrix()), x.data(), b.data(), 1e-30, kBlock);
    benchmark::DoNotOptimize(x.data());
  };
  auto bareBlock = [&] {
    std::fill(matrix.begin(), matrix.end(), 0.0);
    for (uint32_t k = 0; k < kBlock; ++k) {
      const int column = int(k % uint32_t(n)), row = int((k * 7919u) % uint32_t(m));
      const double* c = matrix.data() + size_t(column) * size_t(m);
      cblas_daxpy(m, -cblas_ddot(m, c, 1, z.data(), 1), c, 1, z.data(), 1);
      cblas_daxpy(n, cblas_ddot(n, matrix.data() + size_t(row), m, x.data(), 1), matrix.data() + size_t(row), m,
                  x.data(), 1);
    }
    benchmark::DoNotOptimize(z.data());
  };
  double ratio = 0.0, solver = 0.0, bare = 0.0;
  for (auto _ : state) {
    Random::seedThisThread(1);
    solver = bare = 1e300;
    for (int r = 0; r < 3; ++r) {
      bare = std::min(bare, Seconds(bareBlock));
      solver = std::min(solver, Seconds(solverBlock));
    }
    ratio = solver / bare;
    state.SetIterationTime(solver);
  }
  {
    TAberrationSolver only(&setup.wave, &setup.peaks, TRect(0, 0, 0, 0));
    only.maxDistance = kRadius;
    state.counters["model_s"] = Seconds([&] { only.generateDistanceMatrix(setup.types); });
  }
  state.counters["solver_s"] = solver;
  state.counters["bare_updates_s"] = bare;
  state.counters["ratio"] = ratio;
  if (ratio > 1.3)
    parallel_efficiency::Fail(state, "the model and one block take " + std::to_string(ratio) + " times their bare updates");
}
BENCHMARK(BM_ModelAndOneBlockAgainstBareUpdates)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
