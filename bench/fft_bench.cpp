// Repeated forward + inverse transforms of complex arrays: through TArray
// (per-thread cached plans, normalised inverse) and through a bare FFTW plan
// pair of the same precision and flags on one buffer, for both planner flags;
// and the plan context's measured 2048² pair against one measured without
// the planner's time limit; and the large transforms of scripts and the
// image window (rows and gathered columns in blocks on the engine's parts)
// against the bare in-place 2-D plan of FFTW on as many of its threads; and
// a large real array's forward transform as a new array against FFTW's own
// real-to-complex 2-D plan, and its inverse kept real against FFTW's own
// complex-to-real 2-D plan.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/TArray.h"
#include "core/numeric/VectorMath.h"
#include "tests/support/EngineThreadCount.h"

namespace {

void fill(float* p, int64_t floats) {
  for (int64_t i = 0; i < floats; ++i) p[i] = std::sin(0.001f * float(i));
}

// Forgets the process's wisdom under the planner's lock, whose first use
// sets FFTW up as the program does (its threads before any planner): a
// planner FFTW made first would save wisdom the program takes for damaged.
void ForgetWisdom() {
  const FFTWPlannerLock planner;
  fftwf_forget_wisdom();
}

void BM_TArrayForwardInverse(benchmark::State& state) {
  const int n = int(state.range(0));
  SetFFTWPlannerFlags(unsigned(state.range(1)));
  if (state.range(1) == FFTW_ESTIMATE) ForgetWisdom();  // no measured plans to fall back on
  TArray a(n, n, ComplexArraySpace);
  fill(a.data, 2 * int64_t(n) * n);
  a.FFTW();  // make the plans before timing
  a.IFFTW(true, true);
  for (auto _ : state) {
    a.FFTW();
    a.IFFTW(true, true);
    benchmark::DoNotOptimize(a.data);
  }
  state.SetLabel(state.range(1) == FFTW_MEASURE ? "measure" : "estimate");
}

void BM_BareFFTWForwardInverse(benchmark::State& state) {
  const int n = int(state.range(0));
  const unsigned flags = unsigned(state.range(1));
  if (flags == FFTW_ESTIMATE) ForgetWisdom();
  auto* buffer = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * size_t(n) * n));
  fftwf_plan forward = nullptr, backward = nullptr;
  {
    const FFTWPlannerLock planner;
    forward = fftwf_plan_dft_2d(n, n, buffer, buffer, FFTW_FORWARD, flags);
    backward = fftwf_plan_dft_2d(n, n, buffer, buffer, FFTW_BACKWARD, flags);
  }
  float* p = reinterpret_cast<float*>(buffer);
  fill(p, 2 * int64_t(n) * n);
  const float scale = 1.0f / float(n * n);
  for (auto _ : state) {
    fftwf_execute(forward);
    fftwf_execute(backward);
    VectorScalarMultiply(p, scale, p, 2L * n * n);
    benchmark::DoNotOptimize(p);
  }
  fftwf_destroy_plan(forward);
  fftwf_destroy_plan(backward);
  fftwf_free(buffer);
  state.SetLabel(flags == FFTW_MEASURE ? "measure" : "estimate");
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int flags : {int(FFTW_ESTIMATE), int(FFTW_MEASURE)})
    for (int n : {512, 1024}) b->Args({n, flags});
  b->Unit(benchmark::kMillisecond);
}

// A measured plan pair of the plan context, made under the planner's time
// limit, against a bare pair measured without a limit, at the largest size
// the analyses transform (the geometric phase analysis's 2048²): the
// context's forward + inverse may take at most 1.2 times the bare pair's,
// the least of each over alternate runs. A plan cut short by the limit
// would run several times slower. The context's plans are made first, so
// that they cannot take the unlimited planner's wisdom.
void BM_MeasuredPlanAgainstUnlimitedPlanning(benchmark::State& state) {
  const int n = int(state.range(0));
  SetFFTWPlannerFlags(FFTW_MEASURE);
  TArray a(n, n, ComplexArraySpace);
  fill(a.data, 2 * int64_t(n) * n);
  a.FFTW();
  a.IFFTW(true, true);
  fftwf_set_timelimit(FFTW_NO_TIMELIMIT);
  auto* buffer = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * size_t(n) * n));
  fftwf_plan forward = fftwf_plan_dft_2d(n, n, buffer, buffer, FFTW_FORWARD, FFTW_MEASURE);
  fftwf_plan backward = fftwf_plan_dft_2d(n, n, buffer, buffer, FFTW_BACKWARD, FFTW_MEASURE);
  fftwf_set_timelimit(FFTWPlannerTimeLimitSeconds());
  float* p = reinterpret_cast<float*>(buffer);
  fill(p, 2 * int64_t(n) * n);
  const float scale = 1.0f / float(int64_t(n) * n);
  double context = 1e30, bare = 1e30;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    a.FFTW();
    a.IFFTW(true, true);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    context = std::min(context, seconds);
    start = std::chrono::steady_clock::now();
    fftwf_execute(forward);
    fftwf_execute(backward);
    VectorScalarMultiply(p, scale, p, 2L * n * n);
    bare = std::min(bare, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    benchmark::DoNotOptimize(a.data);
    benchmark::DoNotOptimize(p);
    state.SetIterationTime(seconds);
  }
  fftwf_destroy_plan(forward);
  fftwf_destroy_plan(backward);
  fftwf_free(buffer);
  state.counters["ratio"] = context / bare;
  if (context > 1.2 * bare) {
    static std::string message;
    message = "the context's measured pair takes " + std::to_string(context / bare) +
              " times a pair measured without a time limit (at most 1.2)";
    state.SkipWithError(message.c_str());
  }
}

// The block road's and the bare plan's least times and their ratio, and the
// error when the blocks take more than `bound` of the bare plan's time.
void ReportAgainstBarePlan(benchmark::State& state, double blocks, double bare, double bound) {
  state.counters["blocks_s"] = blocks;
  state.counters["bare_s"] = bare;
  state.counters["ratio"] = blocks / bare;
  if (blocks > bound * bare) {
    static std::string message;
    message = "the block transforms take " + std::to_string(blocks / bare) + " times the bare plan's time (at most " +
              std::to_string(bound) + ")";
    state.SkipWithError(message.c_str());
  }
}

// A forward + normalised inverse of an n x n array through TArray (above
// kThreadedTransformValues: the block transforms on `threads` parts) and
// through FFTW's own in-place 2-D plan pair of that size on `threads` of
// FFTW's threads, on the same array, each the least of its runs. The plans
// are estimated, as a script's large transforms are planned when no wisdom
// holds them (measuring the bare pair takes the planner's limit twice). The
// blocks must take at most kLargeBlocksOfBare of the bare plan's time: in
// place FFTW's columns of 8192 lie 64 KB apart, and its plan of 8192²
// takes several times as long as the rows and gathered columns.
constexpr double kLargeBlocksOfBare = 0.3;

void BM_LargeTransformAgainstBarePlan(benchmark::State& state) {
  const int n = int(state.range(0)), threads = int(state.range(1));
  const ThreadCount engineThreads(threads);
  TArray a(n, n, ComplexArraySpace);
  fill(a.data, 2 * int64_t(n) * n);
  auto* p = reinterpret_cast<fftwf_complex*>(a.data);
  fftwf_plan forward = nullptr, backward = nullptr;
  {
    const FFTWPlannerLock planner;
    fftwf_plan_with_nthreads(threads);
    forward = fftwf_plan_dft_2d(n, n, p, p, FFTW_FORWARD, FFTW_ESTIMATE);
    backward = fftwf_plan_dft_2d(n, n, p, p, FFTW_BACKWARD, FFTW_ESTIMATE);
    fftwf_plan_with_nthreads(1);
  }
  a.FFTW();  // the block plans are made before timing
  a.IFFTW(true, true);
  const float scale = 1.0f / float(int64_t(n) * n);
  double blocks = 1e30, bare = 1e30;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    a.FFTW();
    a.IFFTW(true, true);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    blocks = std::min(blocks, seconds);
    start = std::chrono::steady_clock::now();
    fftwf_execute(forward);
    fftwf_execute(backward);
    VectorScalarMultiply(a.data, scale, a.data, 2L * n * n);
    bare = std::min(bare, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    benchmark::DoNotOptimize(a.data);
    state.SetIterationTime(seconds);
  }
  fftwf_destroy_plan(forward);
  fftwf_destroy_plan(backward);
  ReportAgainstBarePlan(state, blocks, bare, kLargeBlocksOfBare);
}

// The forward transform of a large real array as a new array through
// TArray (the real-to-complex blocks on `threads` parts, its whole spectrum,
// the allocation and first touch of its pages included), as a script's
// fft(a) makes it, against FFTW's own real-to-complex 2-D plan of that size
// on as many of its threads into a buffer already touched (half the
// spectrum), each the least of its runs. The plans are estimated, as a
// script's large transforms are planned. The blocks must take at most
// kRealBlocksOfBare of the bare plan's time.
constexpr double kRealBlocksOfBare = 0.8;

void BM_LargeRealTransformAgainstBarePlan(benchmark::State& state) {
  const int n = int(state.range(0)), threads = int(state.range(1));
  const ThreadCount engineThreads(threads);
  TArray r(n, n, RealArraySpace);
  fill(r.data, int64_t(n) * n);
  TArray half(n / 2 + 1, n, ComplexArraySpace);
  fftwf_plan bare = nullptr;
  {
    const FFTWPlannerLock planner;
    fftwf_plan_with_nthreads(threads);
    bare = fftwf_plan_dft_r2c_2d(n, n, r.data, reinterpret_cast<fftwf_complex*>(half.data), FFTW_ESTIMATE);
    fftwf_plan_with_nthreads(1);
  }
  delete r.FourierTransform();  // the block plans are made before timing
  double blocks = 1e30, bareSeconds = 1e30;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    TArray* spectrum = r.FourierTransform();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    blocks = std::min(blocks, seconds);
    benchmark::DoNotOptimize(spectrum->data);
    delete spectrum;
    start = std::chrono::steady_clock::now();
    fftwf_execute(bare);
    bareSeconds = std::min(bareSeconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    benchmark::DoNotOptimize(half.data);
    state.SetIterationTime(seconds);
  }
  fftwf_destroy_plan(bare);
  ReportAgainstBarePlan(state, blocks, bareSeconds, kRealBlocksOfBare);
}

// The inverse of a large real array's spectrum kept real through TArray
// (the complex-to-real blocks on `threads` parts, into a new real array,
// its allocation and first touch included), as a script's ifft(f) makes
// it, against FFTW's own complex-to-real 2-D plan of that size on as many
// of its threads from half the spectrum into a buffer already touched,
// each the least of its runs. The plans are estimated, as a script's large
// transforms are planned. The blocks must take at most
// kRealInverseBlocksOfBare of the bare plan's time.
constexpr double kRealInverseBlocksOfBare = 0.8;

void BM_LargeRealInverseAgainstBarePlan(benchmark::State& state) {
  const int n = int(state.range(0)), threads = int(state.range(1));
  const ThreadCount engineThreads(threads);
  TArray r(n, n, RealArraySpace);
  fill(r.data, int64_t(n) * n);
  const std::unique_ptr<TArray> spectrum(r.FourierTransform());
  TArray half(n / 2 + 1, n, ComplexArraySpace);
  fftwf_plan bare = nullptr;
  {
    const FFTWPlannerLock planner;
    fftwf_plan_with_nthreads(threads);
    bare = fftwf_plan_dft_c2r_2d(n, n, reinterpret_cast<fftwf_complex*>(half.data), r.data, FFTW_ESTIMATE);
    fftwf_plan_with_nthreads(1);
  }
  TArray copy(*spectrum);
  copy.IFFTW(false, true);  // the block plans are made before timing
  double blocks = 1e30, bareSeconds = 1e30;
  for (auto _ : state) {
    copy = *spectrum;
    auto start = std::chrono::steady_clock::now();
    copy.IFFTW(false, true);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    blocks = std::min(blocks, seconds);
    benchmark::DoNotOptimize(copy.data);
    for (int y = 0; y < n; ++y)
      std::memcpy(half.data + 2 * size_t(y) * (n / 2 + 1), spectrum->data + 2 * size_t(y) * n,
                  2 * size_t(n / 2 + 1) * sizeof(float));
    start = std::chrono::steady_clock::now();
    fftwf_execute(bare);
    bareSeconds = std::min(bareSeconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    benchmark::DoNotOptimize(r.data);
    state.SetIterationTime(seconds);
  }
  fftwf_destroy_plan(bare);
  ReportAgainstBarePlan(state, blocks, bareSeconds, kRealInverseBlocksOfBare);
}

} // namespace

BENCHMARK(BM_TArrayForwardInverse)->Apply(Sizes);
BENCHMARK(BM_BareFFTWForwardInverse)->Apply(Sizes);
BENCHMARK(BM_MeasuredPlanAgainstUnlimitedPlanning)->Arg(2048)->Iterations(8)->UseManualTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_LargeTransformAgainstBarePlan)
    ->Args({8192, 1})
    ->Args({8192, 3})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeRealTransformAgainstBarePlan)
    ->Args({8192, 1})
    ->Args({8192, 3})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeRealInverseAgainstBarePlan)
    ->Args({8192, 1})
    ->Args({8192, 3})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
