// Cost of the crystal's scattering amplitudes and structure factors against
// plain loops over the same coefficients in the same run: ScatteringFactor
// over a 1024 x 1024 grid of g^2 (each branch), and StructureFactor of a
// 1000-atom cell over a set of reflections. Each may take at most 1.3 times
// its plain loop; a benchmark over it reports an error with the ratio.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "crystal/TCrystal.h"
#include "crystal/scattering/XRayFormFactors.h"

int InitQuorinResources();

namespace {

constexpr double kAllowedRatio = 1.3;
constexpr int kGrid = 1024;
const double kMottBethe = 1.0 / (8.0 * M_PI * M_PI * 0.529177210903);

template <class F>
double Seconds(F f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Report(benchmark::State& state, double measured, double plain, int64_t passes) {
  const double ratio = measured / plain;
  state.counters["plain_ms"] = 1e3 * plain / double(passes);
  state.counters["measured_ms"] = 1e3 * measured / double(passes);
  state.counters["ratio_to_plain"] = ratio;
  if (ratio > kAllowedRatio) {
    static std::string message;
    message = "takes " + std::to_string(ratio) + " times the plain loop (allowed: 1.3)";
    state.SkipWithError(message.c_str());
  }
}

std::unique_ptr<TCrystal> CopperCell(bool electron, bool fiveGaussian) {
  InitQuorinResources();
  LoadElectronScatteringFactors();
  LoadXRayScatteringFactors();
  auto crystal = std::make_unique<TCrystal>();
  crystal->mA = crystal->mB = crystal->mC = 3.615;
  setChemicalSymbolAndTag(&crystal->mBasisAtoms[0], "Cu");
  crystal->AssembleSpacegroup(225);
  crystal->Update();
  crystal->mUseElectronScatteringParameters = electron;
  crystal->mUse5ParameterXRayFit = fiveGaussian;
  crystal->updateScatteringFactors();
  return crystal;
}

// The g^2 of a 1024 x 1024 grid of 0.004 1/A steps.
std::vector<float> GridG2() {
  std::vector<float> g2(size_t(kGrid) * kGrid);
  for (int y = 0; y < kGrid; ++y)
    for (int x = 0; x < kGrid; ++x) {
      const double gx = 0.004 * (x - kGrid / 2), gy = 0.004 * (y - kGrid / 2);
      g2[size_t(y) * kGrid + size_t(x)] = float(gx * gx + gy * gy);
    }
  return g2;
}

void RunGrid(benchmark::State& state, bool electron, bool fiveGaussian) {
  auto crystal = CopperCell(electron, fiveGaussian);
  const std::vector<float> g2 = GridG2();
  // The same coefficients for the plain loop.
  const int terms = electron ? 4 : (fiveGaussian ? 5 : 4);
  double a[5] = {0}, b[5] = {0};
  for (int i = 0; i < terms; ++i) {
    a[i] = electron ? crystal->mElectronFactors[0].a[i] : crystal->mXRayFactors[0].a[i];
    b[i] = electron ? crystal->mElectronFactors[0].b[i] : crystal->mXRayFactors[0].b[i];
  }
  const float B = 0.55f;
  double measured = 0.0, plain = 0.0, sum = 0.0;
  int64_t passes = 0;
  for (auto _ : state) {
    measured += Seconds([&] {
      for (float v : g2) sum += crystal->ScatteringFactor(v, 1, 29, B);
    });
    plain += Seconds([&] {
      for (float v : g2) {
        const double s2 = 0.25 * double(v);
        double f = 0.0;
        if (electron) {
          for (int i = 0; i < terms; ++i) f += a[i] * std::exp(-b[i] * s2);
        } else if (s2 > 0.0) {
          for (int i = 0; i < terms; ++i) f += a[i] * (1.0 - std::exp(-b[i] * s2));
          f *= kMottBethe / s2;
        }
        sum += f * std::exp(-double(B) * s2);
      }
    });
    ++passes;
    state.SetIterationTime(measured / double(passes));
  }
  benchmark::DoNotOptimize(sum);
  Report(state, measured, plain, passes);
}

void BM_ScatteringFactorGridElectron(benchmark::State& state) { RunGrid(state, true, false); }
void BM_ScatteringFactorGridCromerMann(benchmark::State& state) { RunGrid(state, false, false); }
void BM_ScatteringFactorGridFiveGaussian(benchmark::State& state) { RunGrid(state, false, true); }
BENCHMARK(BM_ScatteringFactorGridElectron)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_ScatteringFactorGridCromerMann)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_ScatteringFactorGridFiveGaussian)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// 1000 atoms of four elements at random positions in P 1.
void BM_StructureFactor1000Atoms(benchmark::State& state) {
  InitQuorinResources();
  auto crystal = std::make_unique<TCrystal>();
  crystal->mA = 21.0;
  crystal->mB = 23.0;
  crystal->mC = 19.0;
  delete[] crystal->mBasisAtoms;
  crystal->mNumBasisAtoms = 1000;
  crystal->mBasisAtoms = new TAtom[1000];
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const char* elements[] = {"Si", "O", "Fe", "Ca"};
  for (int i = 0; i < 1000; ++i) {
    setChemicalSymbolAndTag(&crystal->mBasisAtoms[i], elements[i % 4]);
    crystal->mBasisAtoms[i].x = u(rng);
    crystal->mBasisAtoms[i].y = u(rng);
    crystal->mBasisAtoms[i].z = u(rng);
  }
  crystal->AssembleSpacegroup(1);
  crystal->Update();
  crystal->mUseElectronScatteringParameters = false;
  crystal->mUse5ParameterXRayFit = true;
  crystal->updateScatteringFactors();

  std::vector<std::array<int, 3>> reflections;
  for (int h = 0; h <= 12; ++h)
    for (int k = -6; k <= 6; ++k)
      for (int l = -6; l <= 6; ++l) reflections.push_back({h, k, l});
  // The plain loop: the same sum with the amplitude of each atom's type
  // taken from a table made beforehand for the reflection.
  const TAtom* atoms = crystal->mAtoms;
  const int n = crystal->mNumAtoms;
  double measured = 0.0, plain = 0.0, sum = 0.0;
  int64_t passes = 0;
  std::vector<double> f(size_t(crystal->mNumAtomTypes + 1));
  for (auto _ : state) {
    measured += Seconds([&] {
      for (const auto& r : reflections) sum += crystal->StructureFactor(r[0], r[1], r[2]);
    });
    plain += Seconds([&] {
      for (const auto& r : reflections) {
        const float g2 = float(crystal->ReciprocalLengthSquared(r[0], r[1], r[2]));
        for (int t = 1; t <= crystal->mNumAtomTypes; ++t)
          f[size_t(t)] = crystal->ScatteringFactor(g2, t, 0, float(crystal->mBasisAtoms[0].debyeWaller));
        double re = 0.0, im = 0.0;
        for (int i = 0; i < n; ++i) {
          const double phase = 2.0 * M_PI * (r[0] * atoms[i].x + r[1] * atoms[i].y + r[2] * atoms[i].z);
          const double w = atoms[i].occupancy * f[size_t(atoms[i].type)];
          re += w * std::cos(phase);
          im -= w * std::sin(phase);
        }
        sum += std::sqrt(re * re + im * im);
      }
    });
    ++passes;
    state.SetIterationTime(measured / double(passes));
  }
  benchmark::DoNotOptimize(sum);
  Report(state, measured, plain, passes);
}
BENCHMARK(BM_StructureFactor1000Atoms)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
