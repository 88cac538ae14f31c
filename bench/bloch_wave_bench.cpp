// The beam directions of the Bloch-wave CBED pattern of silicon along [001]
// at 200 kV (g-max 3 1/A), each against its floor
// in the same run:
//  - the 113 directions of a disk of 6 pixels, every beam strong, at 1, 2, 4
//    and 8 threads:
//    parallel efficiency T1/(t·Tt) of at least 0.8 at 4 threads, of what the
//    machine gives a bare parallel job in the same run
//    (bench/ParallelEfficiency.h);
//  - one direction on one thread, with the default strong-beam limit (its
//    weak beams in the zgemm), against the bare zgemm, zgeev and zgesv calls
//    of the same sizes: allowed 1.3 times.
// Each check reports its figures as counters and fails with the ratio found.
#include <benchmark/benchmark.h>

#include <complex>

#define lapack_complex_float std::complex<float>
#define lapack_complex_double std::complex<double>
#include <cblas.h>
#include <lapacke.h>

#include <algorithm>
#include <chrono>
#include <complex>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "crystal/Atoms.h"
#include "crystal/CBEDRecord.h"
#include "crystal/ScatteringFactors.h"
#include "crystal/TCrystal.h"
#include "simulation/cbed/BlochWaveCBED.h"
#include "simulation/cbed/TCBEDSimulation.h"
#include "image/microscope/TMicroscope.h"
#include "core/progress/EngineHooks.h"
#include "simulation/specimen/TSpecimen.h"
#include "bench/ParallelEfficiency.h"

int InitQuorinResources();

namespace {

void Fail(benchmark::State& state, const std::string& text) { parallel_efficiency::Fail(state, text); }

double Seconds(const std::function<void()>& f) { return parallel_efficiency::SecondsOf(f); }

// Silicon (the eight atoms of the diamond cell in P1) along [001].
std::unique_ptr<TCrystal> MakeSilicon() {
  auto crystal = std::make_unique<TCrystal>();
  TCrystal& x = *crystal;
  x.mA = x.mB = x.mC = 5.431;
  x.mAlpha = x.mBeta = x.mGamma = M_PI / 2;
  const double sites[8][3] = {{0, 0, 0},          {0, 0.5, 0.5},      {0.5, 0, 0.5},      {0.5, 0.5, 0},
                              {0.25, 0.25, 0.25}, {0.25, 0.75, 0.75}, {0.75, 0.25, 0.75}, {0.75, 0.75, 0.25}};
  delete[] x.mBasisAtoms;
  x.mNumBasisAtoms = 8;
  x.mBasisAtoms = new TAtom[8];
  for (int i = 0; i < 8; ++i) {
    TAtom& atom = x.mBasisAtoms[i];
    setChemicalSymbolAndTag(&atom, "Si");
    atom.x = sites[i][0], atom.y = sites[i][1], atom.z = sites[i][2];
    atom.occupancy = 1.0;
    atom.debyeWaller = 0.5;
  }
  x.AssembleSpacegroup(1);
  x.Update();
  return crystal;
}

struct Setup {
  std::unique_ptr<TCrystal> crystal;
  std::unique_ptr<TSpecimen> specimen;
  TMicroscope microscope;
  TSimulation base;
  std::unique_ptr<TCBEDSimulation> cbed;
  BlochWaveProblem problem;
  BlochWaveLayout layout;
  std::vector<float> blocks;
  bool ok = false;

  Setup(int pixels, float strongLimit) {
    InitQuorinResources();
    LoadAtomData();
    LoadXRayScatteringFactors();
    crystal = MakeSilicon();
    specimen = std::make_unique<TSpecimen>(crystal.get());
    TVector zone{0, 0, 1, 0};
    specimen->CreateSpecimenUnitCell(zone);
    base.fSpecimen = specimen.get();
    base.fMicroscope = &microscope;
    specimen->mSimulation = &base;
    base.fZoneAxis = zone;
    cbed = std::make_unique<TCBEDSimulation>(&base);
    cbed->fCBEDRecord = new CBEDRecord;
    CBEDRecord& r = *cbed->fCBEDRecord;
    r.zoneAxis = r.surfaceNormal = zone;
    r.xAxis = TVector{4, 0, 0, 0};
    r.voltage = 200.0f;
    r.gMaxCalculation = 3.0f;
    r.strongBeamExcitation = strongLimit;
    r.minWeakBeamStrength = 0.0005f;
    r.thickness = 500.0f;
    r.hklToPattern = TMatrix(1.0);
    r.hklToPattern(0, 0) = r.hklToPattern(1, 1) = 1.0 / 5.431;
    r.hklToPattern(2, 2) = 0.0;
    r.diskRadius = 0.2f;
    r.diskRadiusPixels = pixels;
    r.imageCorners.topLeft[0] = r.imageCorners.bottomLeft[0] = -1.0;
    r.imageCorners.topRight[0] = r.imageCorners.bottomRight[0] = 1.0;
    r.imageCorners.topLeft[1] = r.imageCorners.topRight[1] = 1.0;
    r.imageCorners.bottomLeft[1] = r.imageCorners.bottomRight[1] = -1.0;
    ok = BlochWaveOutputWindow(r, layout) && PrepareBlochWaveProblem(*cbed, 1, problem, layout);
    const int Y = problem.BlockSide();
    blocks.assign(problem.outputBeams.size() * size_t(Y) * size_t(Y), 0.0f);
    problem.intensity = blocks.data();
  }
  ~Setup() {
    cbed.reset();
    specimen->mSimulation = nullptr;
    base.fSpecimen = nullptr;
    base.fMicroscope = nullptr;
  }
  bool Run(int workers) {
    BlochWaveFailure failure;
    return RunBlochWaveDirections(problem, workers, failure, {});
  }
};

void BM_BlochWaveDirectionsParallelEfficiency(benchmark::State& state) {
  Setup setup(6, 1e9f);
  if (!setup.ok) return Fail(state, "the run was refused");
  state.counters["beams"] = setup.problem.NumBeams();
  state.counters["directions"] = double(setup.problem.directions.size());
  parallel_efficiency::MeasureParallelEfficiency(state, [&] { return setup.Run(EngineThreadCount()); });
}
BENCHMARK(BM_BlochWaveDirectionsParallelEfficiency)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BlochWaveDirectionAgainstBareCalls(benchmark::State& state) {
  // One direction (the disk centre) on one thread, against zgemm for the
  // weak beams, zgeev and zgesv of its sizes on random matrices.
  Setup setup(1, 0.3f);
  if (!setup.ok) return Fail(state, "the run was refused");
  BlochWaveProblem& p = setup.problem;
  p.directions = {{0, 0}};
  const int n = p.NumBeams();
  BlochWaveWorkspace workspace;
  workspace.Prepare(n, p.lwork);
  BlochWaveFailure failure;
  if (!SolveBlochWaveDirection(p, 0, workspace, failure)) return Fail(state, "the direction failed");
  const int nS = workspace.lastStrong, nW = n - nS;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const auto fill = [&](std::vector<std::complex<double>>& v, size_t size) {
    v.resize(size);
    for (auto& x : v) x = {u(random), u(random)};
  };
  std::vector<std::complex<double>> A1, A2, D, A0, rhs0, A, E, w, rhs, work(size_t(p.lwork));
  std::vector<double> rwork(static_cast<size_t>(2 * nS));
  std::vector<lapack_int> pivots(static_cast<size_t>(nS));
  fill(A1, size_t(nS) * 192), fill(A2, size_t(nS) * 192), fill(D, size_t(nS) * nS);
  fill(A0, size_t(nS) * nS), fill(rhs0, size_t(nS));
  E.resize(size_t(nS) * nS), w.resize(size_t(nS));
  const auto bare = [&] {
    const std::complex<double> one(1.0);
    for (int first = 0; first < nW; first += 192) {
      const int m = std::min(192, nW - first);
      cblas_zgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, nS, nS, m, &one, A1.data(), nS, A2.data(), 192, &one,
                  D.data(), nS);
    }
    A = A0;
    LAPACKE_zgeev_work(LAPACK_COL_MAJOR, 'N', 'V', nS, A.data(), nS, w.data(), nullptr, 1, E.data(), nS, work.data(),
                       lapack_int(work.size()), rwork.data());
    rhs = rhs0;
    LAPACKE_zgesv(LAPACK_COL_MAJOR, nS, 1, E.data(), nS, pivots.data(), rhs.data(), nS);
  };
  std::vector<double> direction, floor;
  bool ok = true;
  for (auto _ : state) {
    direction.push_back(Seconds([&] { ok = SolveBlochWaveDirection(p, 0, workspace, failure) && ok; }));
    floor.push_back(Seconds(bare));
    state.SetIterationTime(direction.back());
  }
  if (!ok) return Fail(state, "a direction failed");
  const double one = *std::min_element(direction.begin(), direction.end());
  const double least = *std::min_element(floor.begin(), floor.end());
  state.counters["strong"] = nS;
  state.counters["weak"] = nW;
  state.counters["direction_ms"] = 1e3 * one;
  state.counters["bare_calls_ms"] = 1e3 * least;
  state.counters["ratio_to_bare"] = one / least;
  if (one / least > 1.3)
    Fail(state, "a direction takes " + std::to_string(one / least) + " times the bare calls (allowed: 1.3)");
}
BENCHMARK(BM_BlochWaveDirectionAgainstBareCalls)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
