// The multislice step and independent runs of the engine, each against its
// floor in the same run:
//  - one step of the run kernel (grating product, forward FFT, propagator
//    product, inverse FFT) on 512² and 1024² single-precision waves against a
//    bare FFTW plan pair of the same size and planner flags plus two plain
//    complex products: allowed 1.15 times in wall or in processor time (a
//    busy machine takes cores away, which only wall time shows); no plan may
//    be made after the first step;
//  - 16 tilts of 20 slices on 512², and 8 frozen-phonon configurations of a
//    300-atom cell (displaced potentials, gratings and multislice), as
//    independent runs on 1, 2, 4 and 8 workers (RunMultislicesOnWorkers, on
//    the engine's part threads, as the integrated pattern's tilts and the
//    CBED directions run): parallel efficiency T1/(t·Tt) of at least 0.8 at
//    4 workers, of what the machine gives a bare parallel job in the same
//    run (bench/ParallelEfficiency.h).
// Each check reports its figures as counters and fails with the ratio found.
#include <benchmark/benchmark.h>

#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/TArray.h"
#include "core/progress/EngineHooks.h"
#include "image/microscope/ElectronWavelength.h"
#include "simulation/multislice/MultisliceRun.h"
#include "simulation/multislice/ParallelRuns.h"
#include "simulation/multislice/PhaseGrating.h"
#include "simulation/multislice/Propagator.h"
#include "bench/ParallelEfficiency.h"
#include "bench/PlainProduct.h"

namespace {

constexpr double kStepAllowedRatio = 1.15;

template <class F>
double Seconds(F f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The processor time of the calling thread.
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Wall and processor seconds of one call of f.
template <class F>
std::pair<double, double> WallAndCpuSeconds(F f) {
  const double cpu = ThreadCpuSeconds();
  const double wall = Seconds(f);
  return {wall, ThreadCpuSeconds() - cpu};
}

void Fail(benchmark::State& state, const std::string& text) { parallel_efficiency::Fail(state, text); }

PropagatorSettings Settings(int n, double edge, double dz) {
  PropagatorSettings s;
  s.grid = {n, n, 1.0 / edge, 1.0 / edge, 0.0};
  s.wavelength = ElectronWavelength(300.0);
  s.sliceThickness = dz;
  s.gMax = 0.9 * double(n / 2) / edge;
  return s;
}

TArray TestGrating(int n, int seed) {
  TArray slice(n, n, ComplexArraySpace);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      slice.data[2 * (int64_t(y) * n + x)] =
          float(20.0 * std::pow(std::sin(0.05 * x + seed) * std::cos(0.07 * y - seed), 2));
  ApplyPhaseGrating(slice, InteractionConstant(300.0), 2.0, nullptr);
  return slice;
}

void BM_MultisliceStepAgainstBareFFTPair(benchmark::State& state) {
  const int n = int(state.range(0));
  const int64_t count = int64_t(n) * n;
  FFTWFloatPlanPair plans(n, n);
  if (!plans.isValid()) return Fail(state, "no FFTW plans");
  MultisliceRun run(plans, n, n);
  FillPropagator(run.Propagator(), Settings(n, 0.2 * n, 2.0), true);
  run.SetPlaneWave();
  const TArray grating = TestGrating(n, 1);
  run.Step(grating);  // the first step; from here on no plan may be made
  const int64_t plansBefore = FFTWPlansMadeOnThisThread();

  // The floor: its own plans of the same size and flags over buffers of the
  // same kind, copies of the run's.
  TArray floorWave(run.Wave()), floorGrating(grating), floorPropagator(run.Propagator());
  float* wave = floorWave.data;
  const float* factor = floorGrating.data;
  const float* propagator = floorPropagator.data;
  auto* cw = reinterpret_cast<fftwf_complex*>(wave);
  fftwf_plan forward, backward;
  {
    const FFTWPlannerLock lock;
    forward = fftwf_plan_dft_2d(n, n, cw, cw, FFTW_FORWARD, FFTWPlannerFlags());
    backward = fftwf_plan_dft_2d(n, n, cw, cw, FFTW_BACKWARD, FFTWPlannerFlags());
  }
  floorWave = run.Wave();

  const auto bareStep = [&] {
    PlainProduct(wave, factor, count);
    fftwf_execute(forward);
    PlainProduct(wave, propagator, count);
    fftwf_execute(backward);
  };
  // Blocks of ten steps of each, alternating which goes first; each block's
  // mean wall and processor time per step is kept.
  constexpr int kBlock = 10;
  std::vector<double> stepTimes, bareTimes, stepCpu, bareCpu;
  bool stepFirst = true;
  const auto stepBlock = [&] {
    return WallAndCpuSeconds([&] {
      for (int i = 0; i < kBlock; ++i) run.Step(grating);
    });
  };
  const auto bareBlock = [&] {
    return WallAndCpuSeconds([&] {
      for (int i = 0; i < kBlock; ++i) bareStep();
    });
  };
  for (auto _ : state) {
    std::pair<double, double> step, bare;
    if (stepFirst) {
      step = stepBlock();
      bare = bareBlock();
    } else {
      bare = bareBlock();
      step = stepBlock();
    }
    stepFirst = !stepFirst;
    benchmark::DoNotOptimize(run.Wave().data);
    benchmark::DoNotOptimize(wave);
    stepTimes.push_back(step.first / kBlock);
    bareTimes.push_back(bare.first / kBlock);
    stepCpu.push_back(step.second / kBlock);
    bareCpu.push_back(bare.second / kBlock);
    state.SetIterationTime(step.first / kBlock);
  }
  const int64_t plansMade = FFTWPlansMadeOnThisThread() - plansBefore;
  {
    const FFTWPlannerLock lock;
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(backward);
  }

  // The fastest of each: the machine may be busy with other work, which only
  // ever adds time, so the minima compare the two codes themselves.
  const double step = *std::min_element(stepTimes.begin(), stepTimes.end());
  const double bare = *std::min_element(bareTimes.begin(), bareTimes.end());
  const double ratio = step / bare;
  // In processor time as well: on a machine whose cores other work shares a
  // block that lost its core for a while costs wall time, not processor time.
  const double cpuRatio = *std::min_element(stepCpu.begin(), stepCpu.end()) /
                          *std::min_element(bareCpu.begin(), bareCpu.end());
  state.counters["step_ms"] = 1e3 * step;
  state.counters["bare_ms"] = 1e3 * bare;
  state.counters["ratio_to_bare"] = ratio;
  state.counters["processor_ratio_to_bare"] = cpuRatio;
  state.counters["plans_made_after_first_step"] = double(plansMade);
  if (plansMade != 0) return Fail(state, "plans were made after the first step");
  if (ratio > kStepAllowedRatio && cpuRatio > kStepAllowedRatio)
    Fail(state, "a step takes " + std::to_string(ratio) + " times the bare plan pair and products (processor time " +
                    std::to_string(cpuRatio) + " times; allowed: 1.15)");
}
BENCHMARK(BM_MultisliceStepAgainstBareFFTPair)->Arg(512)->Arg(1024)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

void BM_TiltSeriesOf16RunsParallelEfficiency(benchmark::State& state) {
  constexpr int n = 512;
  FFTWFloatPlanPair plans(n, n);
  if (!plans.isValid()) return Fail(state, "no FFTW plans");
  const TArray g0 = TestGrating(n, 1), g1 = TestGrating(n, 2);
  const std::vector<const TArray*> cell{&g0, &g1};
  parallel_efficiency::MeasureParallelEfficiency(state, [&] {
    return RunMultislicesOnWorkers(16, EngineThreadCount(), plans, n, n, [&](int i, int, MultisliceRun& run) {
      auto settings = Settings(n, 100.0, 2.0);
      settings.tiltX = 0.5 * (i % 4);
      settings.tiltY = 0.5 * (i / 4);
      FillPropagator(run.Propagator(), settings, true);
      run.SetPlaneWave();
      return run.Run(cell, 20);
    });
  });
}
BENCHMARK(BM_TiltSeriesOf16RunsParallelEfficiency)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

// Frozen phonons: a 300-atom cell of 25 × 25 × 8 Å in 4 slices; each
// configuration displaces every atom (Gaussian, 0.1 Å per axis), builds its
// slice potentials (Gaussian atoms of 1.5 kV·Å² projected strength, 0.35 Å
// wide, stamped within four widths), their gratings, and runs 20 slices.
struct Atom {
  double x, y, z;
};

std::vector<Atom> CellAtoms() {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<Atom> atoms(300);
  for (Atom& a : atoms) a = {25.0 * u(random), 25.0 * u(random), 8.0 * u(random)};
  return atoms;
}

void StampPotential(std::vector<TArray>& slices, const std::vector<Atom>& atoms, int n, double edge, int configuration) {
  std::mt19937 random(1000 + configuration);
  std::normal_distribution<double> displacement(0.0, 0.1);
  for (TArray& s : slices) s = Cmplx{0.0f, 0.0f};
  const double pixel = edge / n, width = 0.35;
  const int reach = int(std::ceil(4.0 * width / pixel));
  const double peak = 1500.0 / (2.0 * M_PI * width * width) / 2.0;  // V over a 2 Å slice
  for (const Atom& atom : atoms) {
    const double x = atom.x + displacement(random), y = atom.y + displacement(random);
    const double z = std::fmod(atom.z + displacement(random) + 8.0, 8.0);
    TArray& slice = slices[std::min(3, int(z / 2.0))];
    const int cx = int(std::lround(x / pixel)), cy = int(std::lround(y / pixel));
    for (int dy = -reach; dy <= reach; ++dy)
      for (int dx = -reach; dx <= reach; ++dx) {
        const double rx = (cx + dx) * pixel - x, ry = (cy + dy) * pixel - y;
        const int px = ((cx + dx) % n + n) % n, py = ((cy + dy) % n + n) % n;
        slice.data[2 * (int64_t(py) * n + px)] += float(peak * std::exp(-(rx * rx + ry * ry) / (2 * width * width)));
      }
  }
}

void BM_FrozenPhononConfigurationsParallelEfficiency(benchmark::State& state) {
  constexpr int n = 512;
  constexpr double edge = 25.0;
  FFTWFloatPlanPair plans(n, n);
  if (!plans.isValid()) return Fail(state, "no FFTW plans");
  const std::vector<Atom> atoms = CellAtoms();
  const double sigma = InteractionConstant(300.0);
  parallel_efficiency::MeasureParallelEfficiency(state, [&] {
    return RunMultislicesOnWorkers(8, EngineThreadCount(), plans, n, n, [&](int configuration, int, MultisliceRun& run) {
      // Each worker keeps its slice arrays for the configurations it takes,
      // as it keeps its run.
      thread_local std::vector<TArray> slices;
      if (slices.size() != 4 || slices[0].width != n) {
        slices.clear();
        for (int s = 0; s < 4; ++s) slices.emplace_back(n, n, ComplexArraySpace);
      }
      StampPotential(slices, atoms, n, edge, configuration);
      std::vector<const TArray*> cell;
      for (TArray& s : slices) {
        ApplyPhaseGrating(s, sigma, 2.0, nullptr);
        cell.push_back(&s);
      }
      FillPropagator(run.Propagator(), Settings(n, edge, 2.0), true);
      run.SetPlaneWave();
      return run.Run(cell, 20);
    });
  });
}
BENCHMARK(BM_FrozenPhononConfigurationsParallelEfficiency)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
