// The script interpreter against the same work written in C++, in one run:
// a scalar loop, a pixel loop writing an image, an image expression and the
// Fourier transform of an image.
// Each script benchmark has its floor beside it; the counter "ratio" of a
// script benchmark is its time per iteration over its floor's, measured
// just before it in the same run. The stop benchmark counts the time from
// setting the stop flag to the end of an endless loop.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "core/numeric/Abort.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptRunObserver.h"
#include "script/values/TVariable.h"

namespace {

constexpr int kLoopCount = 1000000;
constexpr int kImageSize = 1024;
constexpr int kExpressionRepeats = 20;

double gScalarFloor = 0.0;
double gPixelFloor = 0.0;
double gExpressionFloor = 0.0;

// Runs a script and hands back the number value it leaves in "result".
float RunScript(const std::string& text) {
  float result = 0.0f;
  SetScriptRunObserver([&result](const std::vector<const TVariable*>& variables) {
    for (const TVariable* v : variables)
      if (std::strcmp(v->name, "result") == 0 && v->IsNumber()) result = v->GetNumber();
  });
  ExecuteScript(text.data(), long(text.size()));
  SetScriptRunObserver(nullptr);
  return result;
}

double SecondsPerIteration(const benchmark::State& state, std::chrono::duration<double> total) {
  return total.count() / double(state.iterations());
}

// Seconds per iteration of the script less those of the same script
// without its work (empty: the setup alone); result is the script's.
double ScriptSecondsLessSetup(benchmark::State& state, const std::string& script, const std::string& empty,
                              float& result) {
  std::chrono::duration<double> total{};
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    result = RunScript(script);
    total += std::chrono::steady_clock::now() - start;
    start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(RunScript(empty));
    total -= std::chrono::steady_clock::now() - start;
  }
  return SecondsPerIteration(state, total);
}

// ---- the scalar loop ----

void BM_ScalarLoopFloor(benchmark::State& state) {
  std::chrono::duration<double> total{};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    float s = 0.0f;
    for (int i = 0; i < kLoopCount; i++) s = s * 0.999f + float(i) * 0.5f;
    benchmark::DoNotOptimize(s);
    total += std::chrono::steady_clock::now() - start;
  }
  gScalarFloor = SecondsPerIteration(state, total);
}

void BM_ScalarLoopScript(benchmark::State& state) {
  const std::string script = "number s = 0; number i; number result;\n"
                             "for (i = 0; i < 1000000; i++) s = s * 0.999 + i * 0.5;\n"
                             "result = s;\n";
  std::chrono::duration<double> total{};
  float result = 0.0f;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    result = RunScript(script);
    total += std::chrono::steady_clock::now() - start;
  }
  benchmark::DoNotOptimize(result);
  if (gScalarFloor > 0.0) state.counters["ratio"] = SecondsPerIteration(state, total) / gScalarFloor;
}

// ---- the pixel loop ----

__attribute__((optimize("no-tree-vectorize"))) void WritePixels(float* b, int size) {
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) b[y * size + x] = float(x) * 0.5f + float(y);
}

void BM_PixelLoopFloor(benchmark::State& state) {
  TArray b(kImageSize, kImageSize, RealArraySpace);
  std::chrono::duration<double> total{};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    WritePixels(b.data, kImageSize);
    benchmark::DoNotOptimize(b.data);
    benchmark::ClobberMemory();
    total += std::chrono::steady_clock::now() - start;
  }
  gPixelFloor = SecondsPerIteration(state, total);
}

void BM_PixelLoopScript(benchmark::State& state) {
  // Making the image is measured alone and subtracted: the floor writes
  // into a buffer that exists.
  const std::string setup = "image b(1024, 1024); number x; number y;\n";
  const std::string script = setup +
                             "for (y = 0; y < 1024; y++) for (x = 0; x < 1024; x++) b[x, y] = x * 0.5 + y;\n"
                             "number result = b[1023, 1023];\n";
  const std::string empty = setup + "number result = 0;\n";
  float result = 0.0f;
  const double seconds = ScriptSecondsLessSetup(state, script, empty, result);
  if (result != 1023.0f * 0.5f + 1023.0f) state.SkipWithError("wrong pixel value");
  if (gPixelFloor > 0.0) state.counters["ratio"] = seconds / gPixelFloor;
}

// ---- the pixel loop that reads one image and writes another ----

double gPixelCopyFloor = 0.0;

__attribute__((optimize("no-tree-vectorize"))) void ScalePixels(const float* a, float* b, int size) {
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) b[y * size + x] = a[y * size + x] * 2.0f + 1.0f;
}

void BM_PixelCopyLoopFloor(benchmark::State& state) {
  TArray a(kImageSize, kImageSize, RealArraySpace);
  a = 1.0f;
  TArray b(kImageSize, kImageSize, RealArraySpace);
  std::chrono::duration<double> total{};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    ScalePixels(a.data, b.data, kImageSize);
    benchmark::DoNotOptimize(b.data);
    benchmark::ClobberMemory();
    total += std::chrono::steady_clock::now() - start;
  }
  gPixelCopyFloor = SecondsPerIteration(state, total);
}

void BM_PixelCopyLoopScript(benchmark::State& state) {
  const std::string setup = "image a(1024, 1024, 1); image b(1024, 1024); number x; number y;\n";
  const std::string script = setup +
                             "for (y = 0; y < 1024; y++) for (x = 0; x < 1024; x++) b[x, y] = a[x, y] * 2 + 1;\n"
                             "number result = b[1023, 1023];\n";
  const std::string empty = setup + "number result = 0;\n";
  float result = 0.0f;
  const double seconds = ScriptSecondsLessSetup(state, script, empty, result);
  if (result != 3.0f) state.SkipWithError("wrong pixel value");
  if (gPixelCopyFloor > 0.0) state.counters["ratio"] = seconds / gPixelCopyFloor;
}

// ---- the image expression ----

void BM_ImageExpressionFloor(benchmark::State& state) {
  TArray a(kImageSize, kImageSize, RealArraySpace);
  a = 1.0f;
  TArray b(kImageSize, kImageSize, RealArraySpace);
  std::chrono::duration<double> total{};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < kExpressionRepeats; ++k) {
      TArray c(a);
      c *= 2.0f;
      c += 1.0f;
      b = c;
      benchmark::DoNotOptimize(b.data);
    }
    total += std::chrono::steady_clock::now() - start;
  }
  gExpressionFloor = SecondsPerIteration(state, total);
}

void BM_ImageExpressionScript(benchmark::State& state) {
  // The two images are made outside the timed repeats' share: their cost is
  // measured alone and subtracted.
  const std::string setup = "image a(1024, 1024, 1); image b(1024, 1024); number k; number result;\n";
  const std::string script = setup + "for (k = 0; k < 20; k++) b = a * 2 + 1;\nresult = b[5, 5];\n";
  const std::string empty = setup + "for (k = 0; k < 20; k++) ;\nresult = 3;\n";
  float result = 0.0f;
  const double seconds = ScriptSecondsLessSetup(state, script, empty, result);
  if (result != 3.0f) state.SkipWithError("wrong pixel value");
  if (gExpressionFloor > 0.0) state.counters["ratio"] = seconds / gExpressionFloor;
}

// ---- the Fourier transform ----

double gFFTFloor = 0.0;
constexpr int kFFTRepeats = 5;

// A copy of the image and TImage::FFT of the copy, as the builtin does.
void BM_FFTFloor(benchmark::State& state) {
  TImage a(kImageSize, kImageSize, nullptr, 90.0f, FloatData);
  *a.GetArray() = 1.0f;
  // The plan is made once, before the timing: both sides reuse it.
  TImage(a).FFT();
  std::chrono::duration<double> total{};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < kFFTRepeats; ++k) {
      TImage f(a);
      f.FFT();
      benchmark::DoNotOptimize(f.GetArray()->data);
    }
    total += std::chrono::steady_clock::now() - start;
  }
  gFFTFloor = SecondsPerIteration(state, total);
}

// f = fft(a) on 1024 x 1024: must stay within 1.2 times the floor.
void BM_FFTScript(benchmark::State& state) {
  const std::string setup = "image a(1024, 1024, 1); image f; number k; number result;\n";
  const std::string script = setup + "for (k = 0; k < 5; k++) f = fft(a);\nresult = 3;\n";
  const std::string empty = setup + "for (k = 0; k < 5; k++) ;\nresult = 3;\n";
  float result = 0.0f;
  const double seconds = ScriptSecondsLessSetup(state, script, empty, result);
  if (result != 3.0f) state.SkipWithError("the script did not run");
  if (gFFTFloor > 0.0) {
    const double ratio = seconds / gFFTFloor;
    state.counters["ratio"] = ratio;
    if (ratio > 1.2) state.SkipWithError("fft(a) takes more than 1.2 times a copy and TImage::FFT");
  }
}

// ---- stop latency ----

void BM_StopLatency(benchmark::State& state) {
  const std::string script = "for (;;) {}";
  double latency = 0.0;
  for (auto _ : state) {
    std::atomic<long long> setAt{0};
    std::thread stopper([&setAt] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      setAt = std::chrono::steady_clock::now().time_since_epoch().count();
      gAbort = true;
    });
    ExecuteScript(script.data(), long(script.size()));
    const long long endedAt = std::chrono::steady_clock::now().time_since_epoch().count();
    stopper.join();
    latency += std::chrono::duration<double>(std::chrono::steady_clock::duration(endedAt - setAt)).count();
    gAbort = false;
  }
  state.counters["stop_latency_ms"] = 1000.0 * latency / double(state.iterations());
}

}  // namespace

BENCHMARK(BM_ScalarLoopFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScalarLoopScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixelLoopFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixelLoopScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixelCopyLoopFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixelCopyLoopScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageExpressionFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageExpressionScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FFTFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FFTScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StopLatency)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
