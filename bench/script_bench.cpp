// The script interpreter against the same work written in C++, in one run:
// a scalar loop (also without the thread of the run's event clock), a
// pixel loop writing an image, an image expression, two element-wise
// builtins, the Fourier transform of an image, and the dense
// least-squares solver against its iterations as plain loops; and a Poisson
// draw of a large mean against one of a small mean.
// Each script benchmark has its floor beside it; the counter "ratio" of a
// script benchmark is its time per iteration over its floor's, measured
// just before it in the same run. The stop benchmark counts the time from
// setting the stop flag to the end of an endless loop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <ctime>
#include <malloc.h>
#include <sys/resource.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/numeric/RandomDeviates.h"
#include "core/numeric/Abort.h"
#include "core/numeric/Messages.h"
#include "core/numeric/Random.h"
#include "core/numeric/TArray.h"
#include "core/progress/InOrderThread.h"
#include "image/TImage.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptRunObserver.h"
#include "core/linalg/Kaczmarz.h"
#include "script/values/TVariable.h"
#include "tests/support/EngineThreadCount.h"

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

// Seconds per iteration of the script less those of the empty script beside
// it (which makes the same images); result is the script's last result.
double SecondsLessSetup(benchmark::State& state, const std::string& script, const std::string& empty, float& result) {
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

// Seconds per iteration of kExpressionRepeats runs of the C++ body.
template <class Body>
double RepeatedSeconds(benchmark::State& state, Body body) {
  std::chrono::duration<double> total{};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < kExpressionRepeats; ++k) body();
    total += std::chrono::steady_clock::now() - start;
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

double gScalarScript = 0.0;

double ScalarLoopScriptSeconds(benchmark::State& state) {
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
  return SecondsPerIteration(state, total);
}

void BM_ScalarLoopScript(benchmark::State& state) {
  gScalarScript = ScalarLoopScriptSeconds(state);
  if (gScalarFloor > 0.0) state.counters["ratio"] = gScalarScript / gScalarFloor;
}

// The same loop where the process has no thread for the run's event clock
// (the run reads the clock itself every 32 statements); its "ratio" is over
// the loop with the clock's thread, just before it.
void BM_ScalarLoopScriptWithoutClockThread(benchmark::State& state) {
  RefuseInOrderThreadsForTesting(true);
  const double seconds = ScalarLoopScriptSeconds(state);
  RefuseInOrderThreadsForTesting(false);
  if (gScalarScript > 0.0) state.counters["ratio"] = seconds / gScalarScript;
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
  const double seconds = SecondsLessSetup(state, script, empty, result);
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
  const double seconds = SecondsLessSetup(state, script, empty, result);
  if (result != 3.0f) state.SkipWithError("wrong pixel value");
  if (gPixelCopyFloor > 0.0) state.counters["ratio"] = seconds / gPixelCopyFloor;
}

// ---- the image expression ----

void BM_ImageExpressionFloor(benchmark::State& state) {
  TArray a(kImageSize, kImageSize, RealArraySpace);
  a = 1.0f;
  TArray b(kImageSize, kImageSize, RealArraySpace);
  gExpressionFloor = RepeatedSeconds(state, [&] {
    TArray c(a);
    c *= 2.0f;
    c += 1.0f;
    b = c;
    benchmark::DoNotOptimize(b.data);
  });
}

void BM_ImageExpressionScript(benchmark::State& state) {
  // The two images are made outside the timed repeats' share: their cost is
  // measured alone and subtracted.
  const std::string setup = "image a(1024, 1024, 1); image b(1024, 1024); number k; number result;\n";
  const std::string script = setup + "for (k = 0; k < 20; k++) b = a * 2 + 1;\nresult = b[5, 5];\n";
  const std::string empty = setup + "for (k = 0; k < 20; k++) ;\nresult = 3;\n";
  float result = 0.0f;
  const double seconds = SecondsLessSetup(state, script, empty, result);
  if (result != 3.0f) state.SkipWithError("wrong pixel value");
  if (gExpressionFloor > 0.0) state.counters["ratio"] = seconds / gExpressionFloor;
}

// ---- element-wise builtins: b = sqrt(a) and c = a * b + 1 ----

double gSqrtFloor = 0.0;
double gProductFloor = 0.0;

void BM_SqrtFloor(benchmark::State& state) {
  TArray a(kImageSize, kImageSize, RealArraySpace);
  a = 2.0f;
  TArray b(kImageSize, kImageSize, RealArraySpace);
  gSqrtFloor = RepeatedSeconds(state, [&] {
    TArray c(a);
    c.sqrt();
    b = c;
    benchmark::DoNotOptimize(b.data);
  });
}

void BM_ProductFloor(benchmark::State& state) {
  TArray a(kImageSize, kImageSize, RealArraySpace);
  a = 2.0f;
  TArray b(kImageSize, kImageSize, RealArraySpace);
  b = 3.0f;
  TArray out(kImageSize, kImageSize, RealArraySpace);
  gProductFloor = RepeatedSeconds(state, [&] {
    TArray c(a);
    c *= b;
    c += 1.0f;
    out = c;
    benchmark::DoNotOptimize(out.data);
  });
}

// Twenty statements of the script against twenty of the floor; making the
// images is measured alone and subtracted.
void RunElementWiseScript(benchmark::State& state, const char* statement, float expected, double floor) {
  const std::string setup = "image a(1024, 1024, 2); image b(1024, 1024, 3); image c(1024, 1024); number k; number result;\n";
  const std::string script = setup + "for (k = 0; k < 20; k++) " + statement + ";\nresult = " +
                             (std::strchr(statement, 'c') ? "c" : "b") + "[5, 5];\n";
  const std::string empty = setup + "for (k = 0; k < 20; k++) ;\nresult = 3;\n";
  float result = 0.0f;
  const double seconds = SecondsLessSetup(state, script, empty, result);
  if (std::fabs(result - expected) > 1e-6f) state.SkipWithError("wrong pixel value");
  if (floor > 0.0) state.counters["ratio"] = seconds / floor;
}

void BM_SqrtScript(benchmark::State& state) { RunElementWiseScript(state, "b = sqrt(a)", std::sqrt(2.0f), gSqrtFloor); }

void BM_ProductScript(benchmark::State& state) { RunElementWiseScript(state, "c = a * b + 1", 7.0f, gProductFloor); }

// ---- Poisson deviates: a mean of 10^6 against a mean of 10 ----

constexpr int kPoissonDraws = 100000;
double gPoissonFloor = 0.0;

double PoissonSeconds(benchmark::State& state, double mean) {
  std::chrono::duration<double> total{};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    int64_t sum = 0;
    for (int i = 0; i < kPoissonDraws; ++i) sum += Poisson(mean);
    benchmark::DoNotOptimize(sum);
    total += std::chrono::steady_clock::now() - start;
  }
  return SecondsPerIteration(state, total);
}

void BM_PoissonSmallMeanFloor(benchmark::State& state) { gPoissonFloor = PoissonSeconds(state, 10.0); }

void BM_PoissonLargeMean(benchmark::State& state) {
  const double seconds = PoissonSeconds(state, 1e6);
  if (gPoissonFloor > 0.0) state.counters["ratio"] = seconds / gPoissonFloor;
}

// ---- the dense least-squares solver ----

constexpr int kSolverRows = 2000;
constexpr int kSolverCols = 200;
constexpr uint32_t kSolverIterations = 20000;
double gSolverFloor = 0.0;

// An inconsistent system with uniform entries.
struct SolverSystem {
  SolverSystem() : A(kSolverRows, kSolverCols, ColumnMajor, false), b(kSolverRows) {
    Random::seedThisThread(1);
    for (int64_t k = 0; k < A.storedValues(); ++k) A.data[k] = Random::uniform() - 0.5;
    for (double& v : b) v = Random::uniform() - 0.5;
  }
  Matrix A;
  std::vector<double> b;
};

class SilentSink final : public MessageSink {
public:
  void putMessage(const QString&) override {}
  void report(const QString&) override {}
};

// The same iterations as the solver, in plain loops over row and column
// copies: block draws from the alias tables, the column and row steps, and
// the residual test once per block.
void PlainKaczmarz(const SolverSystem& s, std::vector<double>& x) {
  const int m = kSolverRows, n = kSolverCols;
  std::vector<double> columns(s.A.data, s.A.data + s.A.storedValues()), rows(size_t(m) * n);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) rows[size_t(i) * n + j] = columns[size_t(j) * m + i];
  std::vector<double> rowWeight(m, 0.0), columnWeight(n, 0.0);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) {
      const double v = rows[size_t(i) * n + j];
      rowWeight[size_t(i)] += v * v;
      columnWeight[size_t(j)] += v * v;
    }
  aliasStruct* rowSampler = createAliasSampler(rowWeight.data(), unsigned(m));
  aliasStruct* columnSampler = createAliasSampler(columnWeight.data(), unsigned(n));
  std::vector<unsigned> rowBlock(BLOCKSIZE), columnBlock(BLOCKSIZE);
  std::vector<double> z(s.b), r(m);
  x.assign(size_t(n), 0.0);
  for (uint32_t it = 0; it < kSolverIterations; ++it) {
    const uint32_t slot = it % BLOCKSIZE;
    if (slot == 0) {
      mySampler(rowBlock.data(), BLOCKSIZE, rowSampler);
      mySampler(columnBlock.data(), BLOCKSIZE, columnSampler);
    }
    const int j = int(columnBlock[slot]);
    const double* column = &columns[size_t(j) * m];
    double dot = 0.0;
    for (int i = 0; i < m; ++i) dot += z[size_t(i)] * column[i];
    const double cj = dot / columnWeight[size_t(j)];
    for (int i = 0; i < m; ++i) z[size_t(i)] -= cj * column[i];
    const int row = int(rowBlock[slot]);
    const double* a = &rows[size_t(row) * n];
    double rowDot = 0.0;
    for (int k = 0; k < n; ++k) rowDot += a[k] * x[size_t(k)];
    const double cr = (s.b[size_t(row)] - z[size_t(row)] - rowDot) / rowWeight[size_t(row)];
    for (int k = 0; k < n; ++k) x[size_t(k)] += cr * a[k];
    if ((it + 1) % BLOCKSIZE == 0) {
      // ‖Ax − b‖, ‖Ax − b + z‖ and ‖Aᵀz‖, as the solver's test.
      for (int i = 0; i < m; ++i) r[size_t(i)] = -s.b[size_t(i)];
      for (int k = 0; k < n; ++k)
        for (int i = 0; i < m; ++i) r[size_t(i)] += columns[size_t(k) * m + i] * x[size_t(k)];
      double r2 = 0.0, rz2 = 0.0, g2 = 0.0;
      for (int i = 0; i < m; ++i) {
        r2 += r[size_t(i)] * r[size_t(i)];
        rz2 += (r[size_t(i)] + z[size_t(i)]) * (r[size_t(i)] + z[size_t(i)]);
      }
      for (int k = 0; k < n; ++k) {
        double g = 0.0;
        for (int i = 0; i < m; ++i) g += columns[size_t(k) * m + i] * z[size_t(i)];
        g2 += g * g;
      }
      benchmark::DoNotOptimize(r2 + rz2 + g2);
    }
  }
  freeSampler(rowSampler);
  freeSampler(columnSampler);
}

void BM_DenseSolverFloor(benchmark::State& state) {
  const SolverSystem system;
  std::vector<double> x;
  std::chrono::duration<double> total{};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    PlainKaczmarz(system, x);
    benchmark::DoNotOptimize(x.data());
    total += std::chrono::steady_clock::now() - start;
  }
  gSolverFloor = SecondsPerIteration(state, total);
}

void BM_DenseSolver(benchmark::State& state) {
  SolverSystem system;
  SilentSink sink;
  MessageSink* previous = SetMessageSink(&sink);
  std::vector<double> x(kSolverCols);
  std::chrono::duration<double> total{};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::fill(x.begin(), x.end(), 0.0);
    // Tolerance 0: exactly the floor's number of iterations.
    denseREKBLAS(&system.A, x.data(), system.b.data(), 0.0, kSolverIterations);
    benchmark::DoNotOptimize(x.data());
    total += std::chrono::steady_clock::now() - start;
  }
  SetMessageSink(previous);
  if (gSolverFloor > 0.0) state.counters["ratio"] = SecondsPerIteration(state, total) / gSolverFloor;
}

// ---- the Fourier transform ----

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
  state.counters["ms_per_transform"] = 1e3 * SecondsPerIteration(state, total) / kFFTRepeats;
}

// f = fft(a) on 1024 x 1024: must stay within 1.2 times the floor (a copy
// and TImage::FFT, the last result kept as f keeps it), run beside it in
// every iteration (the fastest of each counts), so that a machine whose
// load changes between two benchmarks does not move the ratio.
// The calling thread's processor seconds (the script and its floor run on
// it): what a busy machine's other work does not add to.
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The calling thread's page faults so far.
long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

void BM_FFTScript(benchmark::State& state) {
  const std::string setup = "image a(1024, 1024, 1); image f; number k; number result;\n";
  const std::string script = setup + "for (k = 0; k < 5; k++) f = fft(a);\nresult = 3;\n";
  const std::string empty = setup + "for (k = 0; k < 5; k++) ;\nresult = 3;\n";
  // Freed images stay in the heap for the next, from here to the end of the
  // program (no 8 MB buffer is handed back to the system and faulted in
  // again): the floor and the script allocate alike, but glibc's trimming
  // of the heap fell unevenly on the two (4096 page faults in one script
  // run against 992 in its floor, then the other way round), which made the
  // comparison a matter of luck.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  TImage a(kImageSize, kImageSize, nullptr, 90.0f, FloatData);
  *a.GetArray() = 1.0f;
  TImage(a).FFT();
  // One untimed run first: the heap grows to what the script's values take
  // and the interpreter's first-use costs are paid, so that even a single
  // timed iteration (Google Benchmark's first estimate, which the bound
  // below may already end) compares steady states.
  RunScript(script);
  float result = 0.0f;
  using Clock = std::chrono::steady_clock;
  // Each part's least wall and processor time over the iterations.
  struct Least {
    double wall = 1e300, cpu = 1e300;
    Clock::time_point start;
    double cpuStart = 0.0;
    long faultsStart = 0, faults = 0;  // of the last iteration
    void begin() {
      start = Clock::now();
      cpuStart = ThreadCpuSeconds();
      faultsStart = MinorFaults();
    }
    void end() {
      faults = MinorFaults() - faultsStart;
      cpu = std::min(cpu, ThreadCpuSeconds() - cpuStart);
      wall = std::min(wall, std::chrono::duration<double>(Clock::now() - start).count());
    }
  } floor, full, bare;
  // Each iteration takes the three parts in turn seven times: the least of
  // seven samples each, even in the single iteration of Google Benchmark's
  // first estimate, which the bound below may already end. The time of one
  // sample on a shared machine varies by a factor of two, in processor time
  // too (other work's memory traffic), and a slow spell can outlast three
  // rounds: 9.3 ms a transform against the floor's 7.5 in one run of three
  // rounds, where both take about 6.8.
  constexpr int kRounds = 7;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      // As f = fft(a) does, the last transform is kept until the next one
      // replaces it (two results live at a time, not one buffer reused).
      floor.begin();
      std::unique_ptr<TImage> kept;
      for (int k = 0; k < kFFTRepeats; ++k) {
        auto f = std::make_unique<TImage>(a);
        f->FFT();
        benchmark::DoNotOptimize(f->GetArray()->data);
        kept = std::move(f);
      }
      kept.reset();
      floor.end();
      full.begin();
      result = RunScript(script);
      full.end();
      bare.begin();
      benchmark::DoNotOptimize(RunScript(empty));
      bare.end();
    }
  }
  if (result != 3.0f) return state.SkipWithError("the script did not run");
  const double script_s = std::max(full.wall - bare.wall, 0.0);
  const double ratio = script_s / floor.wall;
  const double cpuRatio = std::max(full.cpu - bare.cpu, 0.0) / floor.cpu;
  state.counters["ratio"] = ratio;
  state.counters["ratio_processor"] = cpuRatio;
  state.counters["script_ms"] = 1e3 * script_s;
  state.counters["floor_ms"] = 1e3 * floor.wall;
  state.counters["page_faults_floor"] = double(floor.faults);
  state.counters["page_faults_script"] = double(full.faults - bare.faults);
  std::printf("fft(a): %.2f ms, floor %.2f ms (%.2f x; processor time %.2f x)\n", 1e3 * script_s / kFFTRepeats,
              1e3 * floor.wall / kFFTRepeats, ratio, cpuRatio);
  // Other work on the machine stretches wall time unevenly; the bound fails
  // only when the processor time passes it too.
  if (ratio > 1.2 && cpuRatio > 1.2) state.SkipWithError("fft(a) takes more than 1.2 times a copy and TImage::FFT");
}

// g = IFFT(f) of an 8192 x 8192 real image's spectrum on 1 and 3 engine
// threads against the inverse in place of a copy of f made beforehand
// (TImage::IFFT, as f.ifft() does it): the builtin reads f where it lies,
// so it takes at most 1.2 times as long. The least of three each.
void BM_LargeInverseScript(benchmark::State& state) {
  const ThreadCount threads(int(state.range(0)));
  const std::string script =
      "image a = ExprSize(8192, 8192, icol * 0.5 + irow); image f = FFT(a); image g; number k; number t;\n"
      "number result = 1e30;\n"
      "for (k = 0; k < 3; k++) { startTimer(); g = IFFT(f); t = stopTimer(); if (t < result) result = t; }\n";
  double scriptMs = 0.0, floorMs = 1e300;
  for (auto _ : state) {
    scriptMs = RunScript(script);
    TImage a(8192, 8192, nullptr, 90.0f, FloatData);
    float* data = a.GetArray()->data;
    for (int y = 0; y < 8192; ++y)
      for (int x = 0; x < 8192; ++x) data[size_t(y) * 8192 + x] = float(x) * 0.5f + float(y);
    const std::unique_ptr<TImage> f(a.FourierTransform());
    for (int k = 0; k < 3; ++k) {
      TImage g(*f);
      const auto start = std::chrono::steady_clock::now();
      g.IFFT(false);
      floorMs = std::min(floorMs, 1e3 * std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  }
  state.counters["script_ms"] = scriptMs;
  state.counters["floor_ms"] = floorMs;
  state.counters["ratio"] = scriptMs / floorMs;
  std::printf("g = IFFT(f): %.1f ms, in place %.1f ms\n", scriptMs, floorMs);
  if (scriptMs > 1.2 * floorMs) state.SkipWithError("g = IFFT(f) takes more than 1.2 times the inverse in place");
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
BENCHMARK(BM_ScalarLoopScriptWithoutClockThread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixelLoopFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixelLoopScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixelCopyLoopFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixelCopyLoopScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageExpressionFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageExpressionScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DenseSolverFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DenseSolver)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqrtFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqrtScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProductFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProductScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PoissonSmallMeanFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PoissonLargeMean)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FFTFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FFTScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeInverseScript)->Arg(1)->Arg(3)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StopLatency)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
