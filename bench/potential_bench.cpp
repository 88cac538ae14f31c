// Projected potential of a 300-atom cell on a 512 x 512 grid through the
// specimen's serial route (the kernel's rows and the transform's lines on the
// pool, with the reflection table) and concurrent route (the same without the
// table) at 1, 2, 4 and 8 threads, with the application's (measured) plans,
// beside a plain double-precision loop of the structure-factor sum over the
// same coefficients (one scattering factor per atom type and coefficient) in
// the same run. Each route must beat the plain loop; the counters report its
// speed-up over the plain loop and its parallel efficiency t(1) / (n t(n)),
// from the fastest of ten passes at each thread count.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/TArray.h"
#include "crystal/TCrystal.h"
#include "simulation/potential/PotentialKernel.h"
#include "simulation/potential/SpecimenPotentialSetup.h"
#include "core/progress/EngineHooks.h"
#include "simulation/specimen/TSpecimen.h"

int InitQuorinResources();

namespace {

constexpr int kGrid = 512;
constexpr int kAtoms = 300;

struct Cell {
  std::unique_ptr<TCrystal> crystal;
  std::unique_ptr<TSpecimen> specimen;
};

Cell& TheCell() {
  static Cell cell = [] {
    InitQuorinResources();
    LoadAtomData();
    LoadXRayScatteringFactors();
    Cell c;
    c.crystal = std::make_unique<TCrystal>();
    TCrystal& x = *c.crystal;
    x.mA = 32.0;
    x.mB = 30.0;
    x.mC = 5.0;
    x.mAlpha = x.mBeta = x.mGamma = M_PI / 2;
    delete[] x.mBasisAtoms;
    x.mBasisAtoms = new TAtom[kAtoms];
    x.mNumBasisAtoms = kAtoms;
    const char* elements[3] = {"Sr", "Ti", "O"};
    for (int i = 0; i < kAtoms; ++i) {
      TAtom& atom = x.mBasisAtoms[i];
      setChemicalSymbolAndTag(&atom, elements[i % 3]);
      atom.x = std::fmod(0.6180339887 * i, 1.0);
      atom.y = std::fmod(0.7548776662 * i + 0.1, 1.0);
      atom.z = std::fmod(0.5698402910 * i, 1.0);
      atom.occupancy = 1.0;
      atom.debyeWaller = 0.4;
    }
    x.AssembleSpacegroup(1);
    x.Update();
    c.specimen = std::make_unique<TSpecimen>(c.crystal.get());
    EnsureScatteringRecords(*c.specimen);
    return c;
  }();
  return cell;
}

std::map<std::string, double>& Seconds() {
  static std::map<std::string, double> seconds;
  return seconds;
}

// The structure-factor sum written plainly in double precision.
void PlainLoop(TSpecimen& s, std::vector<double>& out) {
  const ReciprocalMetric m = ReciprocalMetricOf(s);
  const double limit = PlaneBandLimit2(s, kGrid, kGrid);
  const double scale = kPotentialScale / s.mVolume;
  for (int h = 1 - kGrid / 2; h <= kGrid / 2; ++h)
    for (int k = 0; k <= kGrid / 2; ++k) {
      const double g2 = m.length2(h, k, 0);
      if (g2 > limit) continue;
      double re = 0, im = 0, f = 0;
      int type = -1;
      for (int i = 0; i < s.mNumAtoms; ++i) {
        const TAtom& a = s.mAtoms[i];
        if (a.type != type) {
          f = s.ScatteringFactor(float(g2), a.type, a.atomicNumber, float(a.debyeWaller));
          type = a.type;
        }
        const double phase = 2 * M_PI * (h * a.x + k * a.y);
        re += a.occupancy * f * std::cos(phase);
        im -= a.occupancy * f * std::sin(phase);
      }
      const int x = h < 0 ? h + kGrid : h;
      out[2 * size_t(k * kGrid + x)] = re * scale;
      out[2 * size_t(k * kGrid + x) + 1] = im * scale;
    }
}

void BM_PlainLoop(benchmark::State& state) {
  TSpecimen& s = *TheCell().specimen;
  std::vector<double> out(2 * size_t(kGrid) * kGrid);
  const auto start = std::chrono::steady_clock::now();
  int64_t passes = 0;
  for (auto _ : state) {
    PlainLoop(s, out);
    benchmark::DoNotOptimize(out.data());
    ++passes;
  }
  Seconds()["plain"] =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(passes);
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void RunRoute(benchmark::State& state, bool concurrent) {
  const int threads = int(state.range(0));
  EngineHooks hooks;
  hooks.idealThreadCount = [threads] { return threads; };
  const EngineHooks previous = SetEngineHooks(hooks);
  TSpecimen& s = *TheCell().specimen;
  TArray potential(kGrid, kGrid, ComplexArraySpace);
  TSpecimen::useConcurrentCalculation = concurrent;
  s.Calculate2DPotential(&potential, false);  // plans made before the clock starts
  // The fastest pass: the machine may be busy with other work, which only
  // ever adds time.
  double seconds = 1e300, cpu = 1e300;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ProcessCpuSeconds();
    s.Calculate2DPotential(&potential, false);
    benchmark::DoNotOptimize(potential.data);
    seconds = std::min(seconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    cpu = std::min(cpu, ProcessCpuSeconds() - cpuStart);
  }
  SetEngineHooks(previous);
  const std::string route = concurrent ? "concurrent" : "serial";
  Seconds()[route + std::to_string(threads)] = seconds;
  Seconds()[route + "cpu" + std::to_string(threads)] = cpu;
  const double plain = Seconds().count("plain") ? Seconds()["plain"] : 0.0;
  if (plain > 0) state.counters["speedup_vs_plain"] = plain / seconds;
  if (Seconds().count(route + "1")) {
    state.counters["efficiency"] = Seconds()[route + "1"] / (threads * seconds);
    // Work of all threads against one thread's: above 1 the split costs
    // extra work; near 1 with a low efficiency the threads waited (for a
    // serial part, or for cores the machine's other load held).
    state.counters["cpu_vs_1_thread"] = cpu / Seconds()[route + "cpu1"];
  }
  if (plain > 0 && seconds > plain) {
    static std::string message;
    message = route + " route slower than the plain loop (" + std::to_string(seconds / plain) + " times)";
    state.SkipWithError(message.c_str());
  }
}

void BM_SerialRoute(benchmark::State& state) { RunRoute(state, false); }
void BM_ConcurrentRoute(benchmark::State& state) { RunRoute(state, true); }

}  // namespace

BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SerialRoute)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_ConcurrentRoute)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
