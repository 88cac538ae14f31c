// The STEM scan against its FFT floor: a silicon supercell of 3 × 3 × 15
// cubic cells (16.3 × 16.3 × 81.5 Å) as one cell, 41 slice potentials on a
// 128 × 128 grid, a 128 × 128 probe window, 200 kV, 20 mrad, 16 × 16
// positions, a fixed annular detector. The floor is a bare single-precision
// in-place 128 × 128 FFT pair doing the scan's 20 992 transforms
// (256 × 41 × 2) on one thread. The whole scan (potentials, gratings,
// positions) on one thread must take at most 1.4 × the floor, and reach 0.8
// of the machine's parallel efficiency at 4 threads. One probe step with its
// window wrapped across the cell edge costs at most 1.15 × a bare pair plus
// two complex products. The scan's ratio in processor time is reported
// beside the one in wall time, for runs on a machine whose cores other work
// shares (the bound holds for wall time). The 4-D patterns of the scan and a
// tilt series of four tilts reach the same 0.8 at 4 threads.
//
// The first scan in a process pays for the plans no earlier run made: a
// child process (this program, started again) times its first scan and a
// later one, on 1 and on 4 threads (the fastest of four children each: on a
// busy machine two runs a second apart differ by 10–20 %). With the FFT wisdom an earlier process
// saved (a child reads it as every process does, from a cache folder of the
// bench's own), the first takes at most 1.2 × the later one on one thread
// and reaches 0.8 of the machine's parallel efficiency at 4 threads. The
// first run on a machine with no saved wisdom at all is reported beside it.

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include <unistd.h>

#include "bench/ParallelEfficiency.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/TArray.h"
#include "crystal/Atoms.h"
#include "crystal/TCrystal.h"
#include "crystal/TTiltSeriesRecord.h"
#include "image/TImage3D.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/BandLimitedSlices.h"
#include "simulation/multislice/CalculationHooks.h"
#include "simulation/multislice/MultisliceRun.h"
#include "simulation/multislice/STEMRecord.h"
#include "core/progress/EngineHooks.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/stem/TSTEMSimulation.h"
#include "image/TImage.h"

int InitQuorinResources();

namespace {

constexpr int kN = 128, kPositions = 256, kSlices = 41;

struct ScanSetup {
  std::unique_ptr<TCrystal> crystal;
  TSimulation simulation;
  QTemporaryDir folder;

  ScanSetup() {
    InitQuorinResources();
    LoadAtomData();
    LoadXRayScatteringFactors();
    crystal = std::make_unique<TCrystal>();
    TCrystal& x = *crystal;
    const double a = 5.431;
    x.mA = x.mB = 3 * a;
    x.mC = 15 * a;
    x.mAlpha = x.mBeta = x.mGamma = M_PI / 2;
    const double p[8][3] = {{0, 0, 0},          {0, 0.5, 0.5},       {0.5, 0, 0.5},       {0.5, 0.5, 0},
                            {0.25, 0.25, 0.25}, {0.25, 0.75, 0.75}, {0.75, 0.25, 0.75}, {0.75, 0.75, 0.25}};
    const int count = 8 * 3 * 3 * 15;
    delete[] x.mBasisAtoms;
    x.mBasisAtoms = new TAtom[count];
    x.mNumBasisAtoms = count;
    int n = 0;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 15; ++k)
          for (const auto& q : p) {
            TAtom& atom = x.mBasisAtoms[n++];
            setChemicalSymbolAndTag(&atom, "Si");
            atom.x = (q[0] + i) / 3, atom.y = (q[1] + j) / 3, atom.z = (q[2] + k) / 15;
            atom.occupancy = 1.0;
            atom.debyeWaller = 0.5;
          }
    x.AssembleSpacegroup(1);
    x.Update();
    TVector zone{0, 0, 1, 0};
    simulation.fSpecimen = new TSpecimen(crystal.get(), zone, false);
    simulation.fMicroscope = new TMicroscope;
    simulation.fMicroscope->SetVoltage(200.0f);
    simulation.fSpecimen->mThickness = TVector{15 * a, 15 * a, 0, 0};
    auto* r = new STEMRecord(&simulation);
    r->SetVoltage(200.0f);
    r->focus = r->cs = r->cs5 = 0.0f;
    r->mProbeAngle = 20.0f;
    r->mProbeSize = kN;
    r->mProbeWidth = float(3 * a);  // the potential grid of 128 pixels
    r->mScanIncrement = kN / 16;
    r->mInnerAperture = 40.0f;
    r->mOuterAperture = 80.0f;
    r->mPointSpreadFunction = 0.0f;
    r->mDynamicCalculation = false;
    r->mNumSlices = kSlices;
    simulation.fSTEMRecord = r;
    SimulationOutputHooks hooks;
    hooks.showImage = [](TSimulation&, TImage* image) { delete image; };
    hooks.showVolume = [](TSimulation&, TImage3D* volume) { delete volume; };
    SetSimulationOutputHooks(hooks);
    // The tilt series: four tilts of a quarter of the scan, to a file.
    simulation.fFilePath = folder.path() + "/silicon.sim";
    simulation.fTiltSeriesRecord = new TTiltSeriesRecord;
    TTiltSeriesRecord& t = *simulation.fTiltSeriesRecord;
    t.outputKind = kTiltSeriesMRCFile;
    t.dataType = FloatData;
    t.startAngle = 0.0f, t.endAngle = 8.0f, t.incrementAngle = 2.0f;
    t.openImageStack = false;
  }

  // The calculation's copy of the simulation (made before the clock starts,
  // as the command makes it before the run).
  std::unique_ptr<TSTEMSimulation> Copy() { return std::make_unique<TSTEMSimulation>(&simulation); }
  bool Scan(TSTEMSimulation& stem) { return stem.CalculateConcurrentMultisliceSTEMImage(); }
  bool Patterns(TSTEMSimulation& stem) { return stem.CalculateConcurrentMultislice4DSTEMImage(); }
  bool TiltSeries(TSTEMSimulation& stem) {
    STEMRecord& r = *stem.fSTEMRecord;
    r.mScanArea.top = 0.5f, r.mScanArea.left = 0.0f, r.mScanArea.bottom = 1.0f, r.mScanArea.right = 0.5f;
    return stem.CalculateSTEMTiltSeries();
  }
};

ScanSetup& Setup() {
  static ScanSetup setup;
  return setup;
}

// The bare pair: 20 992 unscaled transforms of one 128 × 128 array, through
// the plan pair the engine makes (planned as the scan's plans are).
double FloorSeconds() {
  const FFTWFloatPlanPair plans(kN, kN);
  TArray a(kN, kN, ComplexArraySpace);
  std::fill(a.data, a.data + 2 * a.Count(), 0.5f);
  auto* p = reinterpret_cast<fftwf_complex*>(a.data);
  const double start = parallel_efficiency::WallSeconds();
  for (int i = 0; i < kPositions * kSlices; ++i) {
    fftwf_execute_dft(plans.forward, p, p);
    fftwf_execute_dft(plans.backward, p, p);
  }
  return parallel_efficiency::WallSeconds() - start;
}

// The processor time of the whole process (all threads), for the ratio on a
// machine whose cores other work shares.
double ProcessorSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

void BM_STEMScanAgainstTheFFTFloor(benchmark::State& state) {
  ScanSetup& setup = Setup();
  QThreadPool* pool = QThreadPool::globalInstance();
  const int saved = pool->maxThreadCount();
  double best = 1e300, floor = 1e300, bestProcessor = 1e300, floorProcessor = 1e300;
  for (auto _ : state) {
    const double floorStart = ProcessorSeconds();
    floor = std::min(floor, FloorSeconds());
    floorProcessor = std::min(floorProcessor, ProcessorSeconds() - floorStart);
    pool->setMaxThreadCount(1);
    EngineHooks hooks;
    hooks.idealThreadCount = [] { return 1; };
    const EngineHooks previous = SetEngineHooks(hooks);
    const std::unique_ptr<TSTEMSimulation> stem = setup.Copy();
    const double processorStart = ProcessorSeconds();
    const double start = parallel_efficiency::WallSeconds();
    const bool ok = setup.Scan(*stem);
    best = std::min(best, parallel_efficiency::WallSeconds() - start);
    bestProcessor = std::min(bestProcessor, ProcessorSeconds() - processorStart);
    SetEngineHooks(previous);
    pool->setMaxThreadCount(saved);
    if (!ok) return parallel_efficiency::Fail(state, "the scan failed");
    state.SetIterationTime(best);
  }
  state.counters["floor_s"] = floor;
  std::printf("STEM scan: floor %.3f s, scan %.3f s on one thread (%.2f x the floor; processor time %.2f x)\n",
              floor, best, best / floor, bestProcessor / floorProcessor);
  state.counters["scan_s"] = best;
  state.counters["ratio_to_floor"] = best / floor;
  state.counters["processor_ratio_to_floor"] = bestProcessor / floorProcessor;
  if (best > 1.4 * floor)
    parallel_efficiency::Fail(state, "the scan takes " + std::to_string(best / floor) + " × the FFT floor (at most 1.4)");
}
BENCHMARK(BM_STEMScanAgainstTheFFTFloor)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_STEMScanParallelEfficiency(benchmark::State& state) {
  ScanSetup& setup = Setup();
  parallel_efficiency::MeasureParallelEfficiency(state, [&] {
    const std::unique_ptr<TSTEMSimulation> stem = setup.Copy();
    return setup.Scan(*stem);
  });
}
BENCHMARK(BM_STEMScanParallelEfficiency)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// The 4-D patterns of the same scan (a 16 MB volume) and the tilt series
// (four tilts of a quarter of the scan, potentials and gratings per tilt,
// written to an MRC file), against the same floor.
void BM_STEM4DParallelEfficiency(benchmark::State& state) {
  ScanSetup& setup = Setup();
  parallel_efficiency::MeasureParallelEfficiency(state, [&] {
    const std::unique_ptr<TSTEMSimulation> stem = setup.Copy();
    return setup.Patterns(*stem);
  });
}
BENCHMARK(BM_STEM4DParallelEfficiency)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_STEMTiltSeriesParallelEfficiency(benchmark::State& state) {
  ScanSetup& setup = Setup();
  parallel_efficiency::MeasureParallelEfficiency(state, [&] {
    const std::unique_ptr<TSTEMSimulation> stem = setup.Copy();
    return setup.TiltSeries(*stem);
  });
}
BENCHMARK(BM_STEMTiltSeriesParallelEfficiency)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// One probe step of the scan (band-limited: the propagator is 0 beyond two
// thirds of the Nyquist frequency, as the scan's is) whose window crosses the
// cell edge in x and y, against the bare pair plus two complex products.
void BM_STEMWrappedStepAgainstBarePair(benchmark::State& state) {
  const int cell = 96;
  FFTWFloatPlanPair plans(kN, kN);
  TArray grating(cell, cell, ComplexArraySpace);
  for (int64_t i = 0; i < grating.Count(); ++i) grating.data[2 * i] = 1.0f, grating.data[2 * i + 1] = 0.0f;
  MultisliceRun run(plans, kN, kN);
  run.SetPlaneWave();
  const double limit = (2.0 / 3.0) * (kN / 2);
  for (int r = 0; r < kN; ++r)
    for (int c = 0; c < kN; ++c) {
      const int u = c <= kN / 2 ? c : c - kN, v = r <= kN / 2 ? r : r - kN;
      float* p = run.Propagator().data + 2 * (int64_t(r) * kN + c);
      p[0] = u * u + v * v <= limit * limit ? 1.0f / (kN * kN) : 0.0f;
      p[1] = 0.0f;
    }
  const BandLimitedSlices steps(kN, kN, run.Propagator());
  TArray bare(kN, kN, ComplexArraySpace), factor(kN, kN, ComplexArraySpace);
  for (int64_t i = 0; i < bare.Count(); ++i) {
    bare.data[2 * i] = factor.data[2 * i] = 1.0f / kN;
    bare.data[2 * i + 1] = factor.data[2 * i + 1] = 0.0f;
  }
  constexpr int kRepeats = 400;
  double step = 1e300, pair = 1e300;
  for (auto _ : state) {
    double start = parallel_efficiency::WallSeconds();
    for (int i = 0; i < kRepeats; ++i) steps.Slice(run, grating, cell - kN / 2, cell - kN / 2, i > 0, false);
    step = std::min(step, (parallel_efficiency::WallSeconds() - start) / kRepeats);
    start = parallel_efficiency::WallSeconds();
    for (int i = 0; i < kRepeats; ++i) {
      MultiplyComplexInPlace(bare.data, factor.data, bare.Count());
      fftwf_execute_dft(plans.forward, reinterpret_cast<fftwf_complex*>(bare.data),
                        reinterpret_cast<fftwf_complex*>(bare.data));
      MultiplyComplexInPlace(bare.data, factor.data, bare.Count());
      fftwf_execute_dft(plans.backward, reinterpret_cast<fftwf_complex*>(bare.data),
                        reinterpret_cast<fftwf_complex*>(bare.data));
    }
    pair = std::min(pair, (parallel_efficiency::WallSeconds() - start) / kRepeats);
    state.SetIterationTime(step);
  }
  state.counters["step_us"] = 1e6 * step;
  state.counters["bare_us"] = 1e6 * pair;
  state.counters["ratio_to_bare"] = step / pair;
  if (step > 1.15 * pair)
    parallel_efficiency::Fail(state, "a wrapped step costs " + std::to_string(step / pair) + " × the bare pair");
}
BENCHMARK(BM_STEMWrappedStepAgainstBarePair)->Iterations(5)->UseManualTime()->Unit(benchmark::kMicrosecond);

// ---- the first run in a fresh process ----------------------------------------

constexpr const char* kFirstRunOption = "--first-run-child=";

// In the child: the first scan and a later one on `threads` threads, their
// wall and processor seconds printed on one line.
int RunFirstScansAsChild(int threads) {
  ScanSetup& setup = Setup();
  QThreadPool::globalInstance()->setMaxThreadCount(threads);
  EngineHooks hooks;
  hooks.idealThreadCount = [threads] { return threads; };
  SetEngineHooks(hooks);
  double wall[2], cpu[2];
  for (int k = 0; k < 2; ++k) {
    const std::unique_ptr<TSTEMSimulation> stem = setup.Copy();
    const double cpuStart = parallel_efficiency::ProcessCpuSeconds();
    const double start = parallel_efficiency::WallSeconds();
    if (!setup.Scan(*stem)) return 1;
    wall[k] = parallel_efficiency::WallSeconds() - start;
    cpu[k] = parallel_efficiency::ProcessCpuSeconds() - cpuStart;
  }
  std::printf("first-run %.6f %.6f %.6f %.6f\n", wall[0], wall[1], cpu[0], cpu[1]);
  return 0;
}

struct FirstAndLater {
  double first = 1e300, later = 1e300, firstCpu = 1e300, laterCpu = 1e300;
};

// Starts this program again as a child on `threads` threads, with the
// user's cache folder, where the FFT wisdom is read and saved, at `cache`;
// false when the child failed.
bool FirstScansInAChild(int threads, const QString& cache, FirstAndLater& best) {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return false;
  self[length] = 0;
  const std::string command = "XDG_CACHE_HOME='" + cache.toStdString() + "' '" + self + "' " + kFirstRunOption +
                              std::to_string(threads);
  FILE* child = popen(command.c_str(), "r");
  if (!child) return false;
  char line[512];
  bool read = false;
  FirstAndLater got;
  while (std::fgets(line, sizeof line, child))
    if (std::sscanf(line, "first-run %lf %lf %lf %lf", &got.first, &got.later, &got.firstCpu, &got.laterCpu) == 4)
      read = true;
  if (pclose(child) != 0 || !read) return false;
  if (got.first < best.first) best.first = got.first, best.firstCpu = got.firstCpu;
  if (got.later < best.later) best.later = got.later, best.laterCpu = got.laterCpu;
  return true;
}

void BM_STEMFirstRunInAFreshProcess(benchmark::State& state) {
  QThreadPool* pool = QThreadPool::globalInstance();
  const int saved = pool->maxThreadCount();
  parallel_efficiency::BareParallelJob bare;
  if (!bare.isValid()) return parallel_efficiency::Fail(state, "no FFTW plans for the machine's floor");
  FirstAndLater one, four, neverOne, neverFour;
  double floor1 = 1e300, floor4 = 1e300;
  for (auto _ : state) {
    // The first child on one thread finds no wisdom and leaves its own for
    // the children after it; the first on 4 threads finds none either.
    const QTemporaryDir cache, emptyCache;
    pool->setMaxThreadCount(1);
    floor1 = std::min(floor1, bare.run(pool, 1));
    if (!FirstScansInAChild(1, cache.path(), neverOne))
      return parallel_efficiency::Fail(state, "the child on one thread failed");
    if (!FirstScansInAChild(1, cache.path(), one))
      return parallel_efficiency::Fail(state, "the child on one thread failed");
    pool->setMaxThreadCount(4);
    floor4 = std::min(floor4, bare.run(pool, 4));
    if (!FirstScansInAChild(4, emptyCache.path(), neverFour))
      return parallel_efficiency::Fail(state, "the child on 4 threads failed");
    if (!FirstScansInAChild(4, cache.path(), four))
      return parallel_efficiency::Fail(state, "the child on 4 threads failed");
    state.SetIterationTime(one.first);
  }
  pool->setMaxThreadCount(saved);
  const double ratio = one.first / one.later;
  const double efficiency = one.first / (4.0 * four.first);
  const double laterEfficiency = one.later / (4.0 * four.later);
  const double machine = std::min(1.0, floor1 / floor4);
  const double neverRatio = neverOne.first / neverOne.later;
  const double neverEfficiency = neverOne.first / (4.0 * neverFour.first);
  state.counters["first_s_at_1"] = one.first;
  state.counters["later_s_at_1"] = one.later;
  state.counters["first_s_at_4"] = four.first;
  state.counters["later_s_at_4"] = four.later;
  state.counters["first_to_later"] = ratio;
  state.counters["first_to_later_processor"] = one.firstCpu / one.laterCpu;
  state.counters["first_efficiency_at_4"] = efficiency;
  state.counters["later_efficiency_at_4"] = laterEfficiency;
  state.counters["machine_efficiency_at_4"] = machine;
  state.counters["no_wisdom_first_s_at_1"] = neverOne.first;
  state.counters["no_wisdom_first_s_at_4"] = neverFour.first;
  state.counters["no_wisdom_first_to_later"] = neverRatio;
  state.counters["no_wisdom_first_efficiency_at_4"] = neverEfficiency;
  std::printf("STEM first run: %.3f s on one thread, later %.3f s (%.2f x; processor time %.2f x); "
              "at 4 threads first %.3f s, later %.3f s (efficiency %.2f and %.2f, machine %.2f)\n",
              one.first, one.later, ratio, one.firstCpu / one.laterCpu, four.first, four.later, efficiency,
              laterEfficiency, machine);
  std::printf("STEM first run with no saved wisdom: %.3f s on one thread, later %.3f s (%.2f x; processor time "
              "%.2f x); at 4 threads first %.3f s (efficiency %.2f)\n",
              neverOne.first, neverOne.later, neverRatio, neverOne.firstCpu / neverOne.laterCpu, neverFour.first,
              neverEfficiency);
  if (ratio > 1.2)
    return parallel_efficiency::Fail(state, "the first run takes " + std::to_string(ratio) +
                                                " × a later one on one thread (at most 1.2)");
  if (efficiency < 0.8 * machine)
    parallel_efficiency::Fail(state, "the first run's parallel efficiency at 4 threads is " +
                                         std::to_string(efficiency) + " where the machine gives " +
                                         std::to_string(machine) + " (required: 0.8 of it)");
}
BENCHMARK(BM_STEMFirstRunInAFreshProcess)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], kFirstRunOption, std::strlen(kFirstRunOption)) == 0)
      return RunFirstScansAsChild(std::max(1, std::atoi(argv[i] + std::strlen(kFirstRunOption))));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
