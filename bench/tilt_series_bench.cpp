// Tilt series of a mono layer of about a thousand atoms (a 24 Å box of a
// perovskite cell, 8 slices by atom height, complex exit waves into an image
// stack) at 1, 2, 4 and 8 threads: every tilt computes its slice potentials,
// gratings and multislice on its own copy of the layer. The floor is the
// one-thread run of the same series in the same program; the parallel
// efficiency T1 / (t Tt) must reach 0.8 at 4 threads. The counters report
// the times and efficiencies at every thread count, and the cores each run
// had (process CPU time over wall time): on a machine busy with other work
// a run at t threads may get fewer than t cores, and its wall-time
// efficiency then says little.
#include <benchmark/benchmark.h>

#include <QThreadPool>

#include <chrono>
#include <ctime>
#include <cmath>
#include <memory>
#include <string>

#include "bench/PerovskiteCell.h"
#include "core/numeric/Abort.h"
#include "crystal/TCrystal.h"
#include "crystal/TTiltSeriesRecord.h"
#include "image/ImageOwner.h"
#include "image/TImage.h"
#include "image/formats/ImageImport.h"
#include "simulation/microscope/TMicroscope.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/progress/EngineHooks.h"
#include "simulation/specimen/TSpecimen.h"

int InitQuorinResources();

namespace {

constexpr double kRequiredEfficiency = 0.8;
constexpr int kTilts = 16;

struct Layer {
  std::unique_ptr<TCrystal> crystal;
  std::unique_ptr<TSimulation> simulation;
};

Layer& TheLayer() {
  static Layer layer = [] {
    InitQuorinResources();
    LoadAtomData();
    LoadXRayScatteringFactors();
    Layer l;
    l.crystal = MakePerovskiteCrystal();
    auto* specimen = new TSpecimen(l.crystal.get());
    TVector zone{0, 0, 1, 0};
    specimen->CreateSpecimenUnitCell(zone);
    specimen->mMonoLayerBoundsSet = true;
    specimen->mMonoLayerSize[0] = specimen->mMonoLayerSize[1] = specimen->mMonoLayerSize[2] = 24.0f;
    specimen->mMonoLayer = true;
    specimen->DefineMonoLayer();
    specimen->mGMax = 2.0f;
    l.simulation = std::make_unique<TSimulation>();
    TSimulation& s = *l.simulation;
    s.fSpecimen = specimen;
    specimen->mSimulation = &s;
    s.fMicroscope = new TMicroscope;
    s.fMicroscope->SetVoltage(300.0f);
    s.SetFilePath("/tmp/quorin_tilt_series_bench.at");
    s.fTiltSeriesRecord = new TTiltSeriesRecord;
    s.fTiltSeriesRecord->Initialize(&s);
    TTiltSeriesRecord& r = *s.fTiltSeriesRecord;
    r.startAngle = 0, r.endAngle = float(10 * kTilts), r.incrementAngle = 10;
    r.calculationKind = kTiltSeriesComplexExitWave;
    r.outputKind = kTiltSeriesImageStack;
    r.subDivide = true;
    r.numSlices = 8;
    SetImageDisplayHook([](TImage* image) { DeleteImageWithOwner(image); });
    return l;
  }();
  return layer;
}

void BM_TiltSeriesParallelEfficiency(benchmark::State& state) {
  Layer& layer = TheLayer();
  QThreadPool* pool = QThreadPool::globalInstance();
  const int saved = pool->maxThreadCount();
  const int threads[] = {1, 2, 4, 8};
  double best[4] = {INFINITY, INFINITY, INFINITY, INFINITY};
  double cores[4] = {0, 0, 0, 0};
  bool ok = true;
  for (auto _ : state) {
    for (int i = 0; i < 4; ++i) {
      const int t = threads[i];
      pool->setMaxThreadCount(t);
      EngineHooks hooks;
      hooks.idealThreadCount = [t] { return t; };
      const EngineHooks previous = SetEngineHooks(hooks);
      const auto start = std::chrono::steady_clock::now();
      const std::clock_t cpuStart = std::clock();
      ok = layer.simulation->CalculateTiltSeries() && ok;
      const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const double cpu = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
      if (wall < best[i]) cores[i] = cpu / wall;
      best[i] = std::min(best[i], wall);
      SetEngineHooks(previous);
    }
    state.SetIterationTime(best[0]);
  }
  pool->setMaxThreadCount(saved);
  std::string figures;
  for (int i = 0; i < 4; ++i) {
    const double efficiency = best[0] / (threads[i] * best[i]);
    state.counters["s_at_" + std::to_string(threads[i])] = best[i];
    state.counters["efficiency_at_" + std::to_string(threads[i])] = efficiency;
    state.counters["cores_at_" + std::to_string(threads[i])] = cores[i];
    figures += " " + std::to_string(threads[i]) + ": " + std::to_string(best[i]) + " s (" + std::to_string(efficiency) +
               ", " + std::to_string(cores[i]) + " cores)";
  }
  static std::string message;
  if (!ok) {
    message = "a tilt series failed";
    state.SkipWithError(message.c_str());
  } else if (best[0] / (4 * best[2]) < kRequiredEfficiency) {
    message = "parallel efficiency at 4 threads is " + std::to_string(best[0] / (4 * best[2])) + " (required: 0.8);" + figures;
    state.SkipWithError(message.c_str());
  }
}
BENCHMARK(BM_TiltSeriesParallelEfficiency)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
