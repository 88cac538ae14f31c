// Cost of single draws from the per-thread engine (uniform, normal, bounded
// integer) against the standard library's 32-bit Mersenne twister, and of
// the convex hull of random planar and spatial point sets.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "core/numeric/ConvexHull.h"
#include "core/numeric/Random.h"

namespace {

void BM_Uniform(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ran1());
}
BENCHMARK(BM_Uniform)->ThreadRange(1, 8);

void BM_MersenneTwisterCanonical(benchmark::State& state) {
  std::mt19937 rng(1);
  for (auto _ : state) benchmark::DoNotOptimize(std::generate_canonical<double, 64>(rng));
}
BENCHMARK(BM_MersenneTwisterCanonical);

void BM_Normal(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Random::normal(0.0, 1.0));
}
BENCHMARK(BM_Normal)->ThreadRange(1, 8);

void BM_Integer(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Random::integer(0, 999999));
}
BENCHMARK(BM_Integer);

void BM_Hull(benchmark::State& state) {
  const int count = int(state.range(0)), dim = int(state.range(1));
  std::mt19937 rng(3);
  std::uniform_int_distribution<std::int32_t> coordinate(-1000000, 1000000);
  std::vector<std::int32_t> points(std::size_t(count) * dim);
  for (auto& c : points) c = coordinate(rng);
  for (auto _ : state) {
    int n = 0;
    int* list = BuildTriangleIndexList(points.data(), 0.0f, count, dim, 0, &n);
    benchmark::DoNotOptimize(list);
    std::free(list);
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_Hull)->Args({1000, 2})->Args({10000, 2})->Args({1000, 3})->Args({10000, 3});

} // namespace

BENCHMARK_MAIN();
