// The calculations that sum many independent multislice runs, each run on
// the global pool at 1, 2, 4 and 8 threads against itself at one thread:
//  - the integrated diffraction pattern of a 300-atom SrTiO3-like cell
//    (32 × 30 × 5 Å, 256² grid, 24 slices per tilt) over a disc of 81
//    tilts, the whole driver (gratings, workers with their own partial
//    patterns, the final sum and intensities);
//  - frozen-phonon images of the same cell: 8 configurations of 8 slices
//    (40 Å), each with its displaced slice potentials, gratings and
//    multislice on a worker, and the linear image of each configuration;
// Parallel efficiency T1/(t·Tt) of at least 0.8 at 4 threads is required;
// the figures at every thread count are reported as counters. The machine
// may be shared: each figure is the fastest of its repeats, and the cores
// each run really had (CPU over wall time) and the CPU-time efficiency are
// reported beside it, so that a loaded machine shows as such.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <memory>
#include <string>

#include "core/numeric/TArray.h"
#include "crystal/Atoms.h"
#include "crystal/ScatteringFactors.h"
#include "crystal/TCrystal.h"
#include "image/TImage.h"
#include "simulation/microscope/TMicroscope.h"
#include "simulation/multislice/CalculationHooks.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/potential/SpecimenPotentialSetup.h"
#include "simulation/progress/EngineHooks.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/windows/DiffractionPatternRecord.h"
#include "simulation/windows/ImageSummationOptions.h"

int InitQuorinResources();

namespace {

constexpr double kRequiredEfficiency = 0.8;
constexpr int kAtoms = 300;

template <class F>
double Seconds(F f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// CPU seconds of the whole process (every thread).
double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void Fail(benchmark::State& state, const std::string& text) {
  static std::string message;
  message = text;
  state.SkipWithError(message.c_str());
}

// Runs a job at 1, 2, 4 and 8 threads (pool and engine thread count), the
// fastest of the repeats at each, and reports the parallel efficiencies.
template <class Job>
void MeasureEfficiency(benchmark::State& state, Job job) {
  QThreadPool* pool = QThreadPool::globalInstance();
  const int saved = pool->maxThreadCount();
  const int threads[] = {1, 2, 4, 8};
  double best[4] = {1e300, 1e300, 1e300, 1e300};
  double cpu[4] = {1e300, 1e300, 1e300, 1e300};
  bool ok = true;
  for (auto _ : state) {
    for (int i = 0; i < 4; ++i) {
      pool->setMaxThreadCount(threads[i]);
      EngineHooks hooks;
      const int count = threads[i];
      hooks.idealThreadCount = [count] { return count; };
      const EngineHooks previous = SetEngineHooks(hooks);
      const double cpuBefore = ProcessCpuSeconds();
      const double wall = Seconds([&] { ok = job() && ok; });
      if (wall < best[i]) best[i] = wall, cpu[i] = ProcessCpuSeconds() - cpuBefore;
      SetEngineHooks(previous);
    }
    state.SetIterationTime(best[0]);
  }
  pool->setMaxThreadCount(saved);
  if (!ok) return Fail(state, "a run failed");
  for (int i = 0; i < 4; ++i) {
    state.counters["s_at_" + std::to_string(threads[i])] = best[i];
    state.counters["efficiency_at_" + std::to_string(threads[i])] = best[0] / (threads[i] * best[i]);
    // CPU time over wall time: how many cores the run really had. Below the
    // thread count on a loaded machine the threads were waiting for cores.
    state.counters["cores_used_at_" + std::to_string(threads[i])] = cpu[i] / best[i];
    // The work itself: CPU seconds at one thread over those at t threads
    // (1 when running in parallel costs no extra work), whatever the load.
    state.counters["cpu_efficiency_at_" + std::to_string(threads[i])] = cpu[0] / cpu[i];
  }
  const double at4 = best[0] / (4.0 * best[2]);
  if (at4 < kRequiredEfficiency) {
    std::string figures;
    for (int i = 0; i < 4; ++i)
      figures += " " + std::to_string(threads[i]) + ": " + std::to_string(best[i]) + " s (" +
                 std::to_string(best[0] / (threads[i] * best[i])) + ", " + std::to_string(cpu[i] / best[i]) +
                 " cores, CPU-time efficiency " + std::to_string(cpu[0] / cpu[i]) + ")";
    Fail(state, "parallel efficiency at 4 threads is " + std::to_string(at4) + " (required: 0.8);" + figures);
  }
}

// The cell, its specimen and a simulation on it with its ".pout" in a
// temporary folder.
struct Setup {
  QTemporaryDir dir;
  std::unique_ptr<TCrystal> crystal;
  std::unique_ptr<TSpecimen> specimen;
  TMicroscope microscope;
  TSimulation simulation;

  Setup() {
    InitQuorinResources();
    LoadAtomData();
    LoadXRayScatteringFactors();
    crystal = std::make_unique<TCrystal>();
    TCrystal& x = *crystal;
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
    specimen = std::make_unique<TSpecimen>(crystal.get());
    TVector zone{0, 0, 1, 0};
    specimen->CreateSpecimenUnitCell(zone);
    microscope.SetVoltage(300.0f);
    simulation.fSpecimen = specimen.get();
    simulation.fMicroscope = &microscope;
    specimen->mSimulation = &simulation;
    simulation.fZoneAxis = zone;
    simulation.fGMax = 2.0f;
    specimen->SetCalculationSize(&simulation.fGMax, &simulation.fNx, &simulation.fNy, &simulation.fNz);
    simulation.SetFilePath(dir.filePath("cell.at"));
    simulation.fNumSlices = 1;
    simulation.fSlicesPerCell = 1;
    simulation.fThicknessStart = simulation.fThicknessEnd = 120.0f;
    simulation.fNumThickness = 1;
  }
  ~Setup() {
    specimen->mSimulation = nullptr;
    simulation.fSpecimen = nullptr;
    simulation.fMicroscope = nullptr;
  }

  bool writePotential() {
    TArray v(simulation.fNx, simulation.fNy, ComplexArraySpace);
    if (!specimen->Calculate2DPotential(&v, false)) return false;
    v.MakeComplex();
    simulation.fOutputComplex = true;
    std::unique_ptr<QFile> file(simulation.OpenOutputFile(simulation.ResultFilePath(".pout")));
    return file && file->write(reinterpret_cast<const char*>(v.data), v.CountedBytes()) == v.CountedBytes();
  }
};

void BM_IntegratedPatternTiltsParallelEfficiency(benchmark::State& state) {
  Setup setup;
  if (!setup.writePotential()) return Fail(state, "no potential");
  if (setup.simulation.fNx != 256 || setup.simulation.fNy != 256)
    return Fail(state, "the grid is not 256 x 256 but " + std::to_string(setup.simulation.fNx) + " x " +
                           std::to_string(setup.simulation.fNy));
  CalculationOptionDialogs dialogs;
  dialogs.diffractionPattern = [&](DiffractionPatternRecord& r, const QString&) {
    r.gMax = 1.9f;
    r.width = r.height = 512;
    // A disc radius of 5 pattern pixels: 81 tilts.
    r.diskSize = float(5.5 * (2.0 * r.gMax / 512) * r.wavelength * 1000.0);
    return true;
  };
  SimulationOutputHooks outputs;
  int shown = 0;
  outputs.showImage = [&shown](TSimulation&, TImage* image) {
    ++shown;
    delete image;
  };
  const CalculationOptionDialogs previousDialogs = SetCalculationOptionDialogs(dialogs);
  const SimulationOutputHooks previousOutputs = SetSimulationOutputHooks(outputs);
  MeasureEfficiency(state, [&] {
    const int before = shown;
    return setup.simulation.CalculateIntegratedDiffractionPattern() && shown == before + 1;
  });
  SetCalculationOptionDialogs(previousDialogs);
  SetSimulationOutputHooks(previousOutputs);
}
BENCHMARK(BM_IntegratedPatternTiltsParallelEfficiency)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FrozenPhononConfigurationsParallelEfficiency(benchmark::State& state) {
  Setup setup;
  TSimulation& s = setup.simulation;
  s.fSliceThickness = 5.0f;
  s.fThicknessStart = s.fThicknessEnd = 40.0f;
  s.fThicknessStep = 0.0f;
  s.fTotalSlices = 8;
  s.fNumFocus = 1;
  s.fFocusStart = s.fFocusEnd = -300.0f;
  s.fKinematicalImaging = true;
  setup.specimen->mGMax = 2.0f;
  CalculationOptionDialogs dialogs;
  dialogs.frozenPhonons = [](FrozenPhononOptions& o, const QString&) {
    o.numConfigurations = 8;
    return true;
  };
  SimulationOutputHooks outputs;
  int shown = 0;
  outputs.showImage = [&shown](TSimulation&, TImage* image) {
    ++shown;
    delete image;
  };
  const CalculationOptionDialogs previousDialogs = SetCalculationOptionDialogs(dialogs);
  const SimulationOutputHooks previousOutputs = SetSimulationOutputHooks(outputs);
  MeasureEfficiency(state, [&] {
    const int before = shown;
    return s.CalculateFrozenPhononImages() && shown == before + 1 && s.fNx == 256;
  });
  SetCalculationOptionDialogs(previousDialogs);
  SetSimulationOutputHooks(previousOutputs);
}
BENCHMARK(BM_FrozenPhononConfigurationsParallelEfficiency)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
