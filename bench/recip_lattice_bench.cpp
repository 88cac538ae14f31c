// The reflection table of a diffraction pattern (a 1000-atom cell at g-max
// 2 1/A) against a bare loop of the same cos/sin sums in the same run, both
// on one thread: the table may take at most 1.3 times the loop; above it the
// benchmark reports an error with the ratio. The pool's table (the engine's
// thread count) is reported beside it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "crystal/TCrystal.h"
#include "crystal/TRecipLattice.h"

int InitQuorinResources();

namespace {

constexpr double kAllowedRatio = 1.3;

template <class F>
double Seconds(F f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// 1000 atoms of four elements at random positions in a 10 A cubic P 1 cell.
TCrystal* ThousandAtomCell() {
  InitQuorinResources();
  LoadElectronScatteringFactors();
  LoadXRayScatteringFactors();
  auto* crystal = new TCrystal();
  crystal->mA = crystal->mB = crystal->mC = 10.0;
  delete[] crystal->mBasisAtoms;
  crystal->mNumBasisAtoms = 1000;
  crystal->mBasisAtoms = new TAtom[1000];
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const char* elements[] = {"Si", "O", "Fe", "Ca"};
  for (int i = 0; i < 1000; ++i) {
    setChemicalSymbolAndTag(&crystal->mBasisAtoms[i], elements[i % 4]);
    crystal->mBasisAtoms[i].x = u(rng);
    crystal->mBasisAtoms[i].y = u(rng);
    crystal->mBasisAtoms[i].z = u(rng);
    crystal->mBasisAtoms[i].debyeWaller = 0.5;
  }
  crystal->AssembleSpacegroup(1);
  crystal->Update();
  crystal->mUseElectronScatteringParameters = false;
  crystal->mUse5ParameterXRayFit = true;
  crystal->updateScatteringFactors();
  return crystal;
}

void BM_ReflectionTable1000Atoms(benchmark::State& state) {
  TRecipLattice lattice(ThousandAtomCell(), SADPattern, true);
  const TCrystal& crystal = *lattice.mCrystal;
  const int H = lattice.mMaxH, K = lattice.mMaxK, L = lattice.mMaxL;
  const double gMax2 = double(lattice.mMaxGVector) * lattice.mMaxGVector;
  const double scale = 47.874 / crystal.mVolume;
  const TAtom* atoms = crystal.mAtoms;
  const int n = crystal.mNumAtoms;
  std::vector<float> plainTable(size_t(lattice.NumReflections()));
  std::vector<double> f(size_t(crystal.mNumAtomTypes + 1));
  double measured = 0.0, plain = 0.0, pooled = 0.0;
  int64_t passes = 0;
  for (auto _ : state) {
    measured += Seconds([&] { lattice.CalculateScatteringFactors(1); });
    plain += Seconds([&] {
      float* out = plainTable.data();
      for (int l = -L; l <= L; ++l)
        for (int k = -K; k <= K; ++k)
          for (int h = -H; h <= H; ++h, ++out) {
            const double g2 = crystal.ReciprocalLengthSquared(h, k, l);
            if (g2 > gMax2) {
              *out = 0.0f;
              continue;
            }
            for (int t = 1; t <= crystal.mNumAtomTypes; ++t)
              f[size_t(t)] = crystal.ScatteringFactor(float(g2), t, 0, 0.5f);
            double re = 0.0, im = 0.0;
            for (int i = 0; i < n; ++i) {
              const double phase = 2.0 * M_PI * (h * atoms[i].x + k * atoms[i].y + l * atoms[i].z);
              const double w = atoms[i].occupancy * f[size_t(atoms[i].type)];
              re += w * std::cos(phase);
              im -= w * std::sin(phase);
            }
            *out = float(std::sqrt(re * re + im * im) * scale);
          }
    });
    pooled += Seconds([&] { lattice.CalculateScatteringFactors(0); });
    ++passes;
    state.SetIterationTime(measured / double(passes));
  }
  benchmark::DoNotOptimize(plainTable.data());
  const double ratio = measured / plain;
  state.counters["plain_ms"] = 1e3 * plain / double(passes);
  state.counters["one_thread_ms"] = 1e3 * measured / double(passes);
  state.counters["pool_ms"] = 1e3 * pooled / double(passes);
  state.counters["ratio_to_plain"] = ratio;
  if (ratio > kAllowedRatio) {
    static std::string message;
    message = "takes " + std::to_string(ratio) + " times the plain loop (allowed: 1.3)";
    state.SkipWithError(message.c_str());
  }
}
BENCHMARK(BM_ReflectionTable1000Atoms)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
