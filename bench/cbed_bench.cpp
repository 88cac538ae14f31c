// The beam directions of the multislice CBED pattern of SrTiO3 along [001]
// (4 x 4 cells, 15.6 Å square, g-max 3 1/Å), each against its floor in the
// same run:
//  - the 113 directions of a disk of 6 pixels, 40 slices each, on the global
//    pool at 1, 2, 4 and 8 threads: parallel efficiency T1/(t·Tt) of at
//    least 0.8 at 4 threads, of what the machine gives a bare parallel job in
//    the same run (bench/ParallelEfficiency.h);
//  - one direction of a 50-slice run on one worker (its propagator from the
//    untilted one, the plane wave, 50 slices, the last transform and the
//    intensities of the output reflections) against 50 bare steps (an FFTW
//    plan pair of the same size and flags and two plain complex products
//    each): allowed 1.2 times.
// Each check reports its figures as counters and fails with the ratio found.
#include <benchmark/benchmark.h>

#include <fftw3.h>

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/TArray.h"
#include "crystal/Atoms.h"
#include "crystal/CBEDRecord.h"
#include "crystal/ScatteringFactors.h"
#include "simulation/cbed/MultisliceCBED.h"
#include "simulation/cbed/TCBEDSimulation.h"
#include "image/microscope/TMicroscope.h"
#include "core/progress/EngineHooks.h"
#include "simulation/specimen/TSpecimen.h"
#include "bench/ParallelEfficiency.h"
#include "bench/PlainProduct.h"
#include "bench/PerovskiteCell.h"

int InitQuorinResources();

namespace {

void Fail(benchmark::State& state, const std::string& text) { parallel_efficiency::Fail(state, text); }

double Seconds(const std::function<void()>& f) { return parallel_efficiency::SecondsOf(f); }

// A 4 x 4 supercell of SrTiO3 in P1 (80 atoms).
std::unique_ptr<TCrystal> MakeSupercell() {
  std::unique_ptr<TCrystal> cell = MakePerovskiteCrystal();
  auto crystal = std::make_unique<TCrystal>();
  TCrystal& x = *crystal;
  x.mA = x.mB = 4.0 * cell->mA;
  x.mC = cell->mC;
  x.mAlpha = x.mBeta = x.mGamma = M_PI / 2;
  delete[] x.mBasisAtoms;
  x.mNumBasisAtoms = 16 * cell->mNumBasisAtoms;
  x.mBasisAtoms = new TAtom[size_t(x.mNumBasisAtoms)];
  int n = 0;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int a = 0; a < cell->mNumBasisAtoms; ++a) {
        TAtom atom = cell->mBasisAtoms[a];
        atom.x = (atom.x + i) / 4.0;
        atom.y = (atom.y + j) / 4.0;
        x.mBasisAtoms[n++] = atom;
      }
  x.AssembleSpacegroup(1);
  x.Update();
  return crystal;
}

// The supercell's CBED simulation with its record: a disk of `pixels`
// directions, `slices` slices of the run.
struct Setup {
  QTemporaryDir dir;
  std::unique_ptr<TCrystal> crystal;
  std::unique_ptr<TSpecimen> specimen;
  TMicroscope microscope;
  TSimulation base;
  std::unique_ptr<TCBEDSimulation> cbed;

  Setup(int pixels, int slices) {
    InitQuorinResources();
    LoadAtomData();
    LoadXRayScatteringFactors();
    crystal = MakeSupercell();
    specimen = std::make_unique<TSpecimen>(crystal.get());
    TVector zone{0, 0, 1, 0};
    specimen->CreateSpecimenUnitCell(zone);
    microscope.SetVoltage(200.0f);
    base.fSpecimen = specimen.get();
    base.fMicroscope = &microscope;
    specimen->mSimulation = &base;
    base.fZoneAxis = zone;
    base.fGMax = 3.0f;
    specimen->SetCalculationSize(&base.fGMax, &base.fNx, &base.fNy, &base.fNz);
    base.SetFilePath(dir.filePath("sto.at"));
    cbed = std::make_unique<TCBEDSimulation>(&base);
    cbed->fCBEDRecord = new CBEDRecord;
    CBEDRecord& r = *cbed->fCBEDRecord;
    r.useBlochWave = 0;
    r.zoneAxis = zone;
    r.voltage = 200.0f;
    r.gMaxCalculation = 3.0f;
    const double a = 1.0 / specimen->mA;
    r.hklToPattern = TMatrix(1.0);
    r.hklToPattern(0, 0) = r.hklToPattern(1, 1) = a;
    r.hklToPattern(2, 2) = 0.0;
    r.diskRadius = 0.1f;
    r.diskRadiusPixels = pixels;
    r.imageCorners.topLeft[0] = r.imageCorners.bottomLeft[0] = -1.0;
    r.imageCorners.topRight[0] = r.imageCorners.bottomRight[0] = 1.0;
    r.imageCorners.topLeft[1] = r.imageCorners.topRight[1] = 1.0;
    r.imageCorners.bottomLeft[1] = r.imageCorners.bottomRight[1] = -1.0;
    // The slice thickness of the run, for a thickness of `slices` of them.
    const double lambda = 0.0250793;
    const double depth = specimen->mC;
    const int perCell = int(4.0 * depth * lambda * 9.0) + 1;
    r.thickness = float(slices * depth / perCell);
  }
  ~Setup() {
    cbed.reset();
    specimen->mSimulation = nullptr;
    base.fSpecimen = nullptr;
    base.fMicroscope = nullptr;
  }
};

// The directions added into one partial pattern per worker, as the
// calculation does.
bool RunDirections(MultisliceCBEDRun& run, int workers) {
  const int w = run.OutputWidth(), h = run.OutputHeight();
  std::vector<std::vector<float>> partial(static_cast<size_t>(workers));
  const auto& reflections = run.Reflections();
  const auto& directions = run.Directions();
  return run.RunDirections(workers, [&](int worker, int index, const std::vector<float>& intensities) {
    std::vector<float>& own = partial[size_t(worker)];
    if (own.empty()) own.assign(size_t(w) * size_t(h), 0.0f);
    for (size_t i = 0; i < reflections.size(); ++i) {
      const int x = reflections[i].px + directions[size_t(index)].kx, y = reflections[i].py - directions[size_t(index)].ky;
      if (x >= 0 && x < w && y >= 0 && y < h) own[size_t(y) * w + x] += intensities[i];
    }
  });
}

void BM_CBEDDirectionsParallelEfficiency(benchmark::State& state) {
  Setup setup(6, 40);
  MultisliceCBEDRun run(*setup.cbed);
  if (!run.Prepare()) return Fail(state, "the run was refused");
  state.counters["grid"] = setup.cbed->fNx;
  state.counters["directions"] = double(run.Directions().size());
  state.counters["slices"] = run.TotalSlices();
  parallel_efficiency::MeasureParallelEfficiency(state, [&] { return RunDirections(run, EngineThreadCount()); });
}
BENCHMARK(BM_CBEDDirectionsParallelEfficiency)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CBEDDirectionAgainstBareSteps(benchmark::State& state) {
  // 29 directions (a disk of 3 pixels) of 50 slices on one worker.
  Setup setup(3, 50);
  MultisliceCBEDRun run(*setup.cbed);
  if (!run.Prepare()) return Fail(state, "the run was refused");
  if (run.TotalSlices() != 50) return Fail(state, "the run has " + std::to_string(run.TotalSlices()) + " slices");
  const int n = setup.cbed->fNx, m = setup.cbed->fNy;
  const int64_t count = int64_t(n) * m;
  const double directions = double(run.Directions().size());

  TArray wave(n, m, ComplexArraySpace), grating(n, m, ComplexArraySpace), propagator(n, m, ComplexArraySpace);
  std::fill(wave.data, wave.data + 2 * count, 0.5f);
  std::fill(grating.data, grating.data + 2 * count, 0.7f);
  std::fill(propagator.data, propagator.data + 2 * count, 0.3f);
  auto* cw = reinterpret_cast<fftwf_complex*>(wave.data);
  fftwf_plan forward, backward;
  {
    const FFTWPlannerLock lock;
    forward = fftwf_plan_dft_2d(m, n, cw, cw, FFTW_FORWARD, FFTWPlannerFlags());
    backward = fftwf_plan_dft_2d(m, n, cw, cw, FFTW_BACKWARD, FFTWPlannerFlags());
  }
  const auto bareRun = [&] {
    for (int s = 0; s < 50; ++s) {
      PlainProduct(wave.data, grating.data, count);
      fftwf_execute(forward);
      PlainProduct(wave.data, propagator.data, count);
      fftwf_execute(backward);
    }
  };
  RunDirections(run, 1);  // plans and pages made once
  std::vector<double> direction, bare;
  bool ok = true;
  bool directionFirst = true;
  for (auto _ : state) {
    const auto d = [&] { return Seconds([&] { ok = RunDirections(run, 1) && ok; }) / directions; };
    const auto b = [&] { return Seconds(bareRun); };
    if (directionFirst) {
      direction.push_back(d());
      bare.push_back(b());
    } else {
      bare.push_back(b());
      direction.push_back(d());
    }
    directionFirst = !directionFirst;
    benchmark::DoNotOptimize(wave.data);
    state.SetIterationTime(direction.back());
  }
  {
    const FFTWPlannerLock lock;
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(backward);
  }
  if (!ok) return Fail(state, "a run failed");
  const double one = *std::min_element(direction.begin(), direction.end());
  const double floor = *std::min_element(bare.begin(), bare.end());
  const double ratio = one / floor;
  state.counters["grid"] = n;
  state.counters["direction_ms"] = 1e3 * one;
  state.counters["bare_50_steps_ms"] = 1e3 * floor;
  state.counters["ratio_to_bare"] = ratio;
  if (ratio > 1.2)
    Fail(state, "a direction takes " + std::to_string(ratio) + " times 50 bare steps (allowed: 1.2)");
}
BENCHMARK(BM_CBEDDirectionAgainstBareSteps)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
