// Tilt series of a mono layer of about a thousand atoms (a 24 Å box of a
// perovskite cell, 8 slices by atom height, complex exit waves into an image
// stack) at 1, 2, 4 and 8 threads: every tilt computes its slice potentials,
// gratings and multislice on its own copy of the layer. The floor is the
// one-thread run of the same series in the same program; the parallel
// efficiency T1 / (t Tt) must reach 0.8 at 4 threads of what the machine
// gives a bare parallel job in the same run (bench/ParallelEfficiency.h),
// whose counters report the figures at every thread count.
#include <benchmark/benchmark.h>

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
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/TSimulation.h"
#include "core/progress/EngineHooks.h"
#include "simulation/specimen/TSpecimen.h"
#include "bench/ParallelEfficiency.h"

int InitQuorinResources();

namespace {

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
  parallel_efficiency::MeasureParallelEfficiency(state, [&] { return layer.simulation->CalculateTiltSeries(); });
}
BENCHMARK(BM_TiltSeriesParallelEfficiency)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
