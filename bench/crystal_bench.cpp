// Cost of the symmetry expansion of a crystal's basis into its unit cell,
// against a bare pass over the same atoms that only applies the operators
// and folds the positions into the cell. Two structures: a silicon block of
// 100 000 atoms made with Extend (one operator), and 2 000 atoms at general
// positions under the 48 operators of P m -3 m. The expansion's duplicate
// and shortest-distance searches go through site grids, so its cost grows
// linearly with the atoms; the floor is 10 times the bare pass, and a
// benchmark that exceeds it reports an error with the ratio measured.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "bench/SiliconBlock.h"
#include "core/numeric/NumericHelpers.h"
#include "crystal/TCrystal.h"

int InitQuorinResources();

namespace {

constexpr double kAllowedRatio = 10.0;

std::unique_ptr<TCrystal> GeneralPositions() {
  InitQuorinResources();
  auto crystal = std::make_unique<TCrystal>();
  crystal->mA = crystal->mB = crystal->mC = 124.0;
  delete[] crystal->mBasisAtoms;
  crystal->mNumBasisAtoms = 2000;
  crystal->mBasisAtoms = new TAtom[2000];
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0.02, 0.48);
  for (int i = 0; i < 2000; ++i) {
    TAtom& atom = crystal->mBasisAtoms[i];
    setChemicalSymbolAndTag(&atom, i % 2 ? "O" : "Fe");
    // x > y > z > 0 inside the asymmetric wedge keeps the 48 images apart.
    double a = u(rng), b = u(rng), c = u(rng);
    if (a < b) std::swap(a, b);
    if (b < c) std::swap(b, c);
    if (a < b) std::swap(a, b);
    atom.x = a;
    atom.y = b * 0.97;
    atom.z = c * 0.94;
  }
  crystal->AssembleSpacegroup(221);
  crystal->Update();
  return crystal;
}

// Applies every operator to every basis atom and folds the result.
double BarePass(const TCrystal& crystal) {
  double sum = 0.0;
  for (int i = 0; i < crystal.mNumBasisAtoms; ++i) {
    const TAtom& atom = crystal.mBasisAtoms[i];
    for (int s = 0; s < crystal.mNumSymops; ++s) {
      const TMatrix& op = crystal.mSymops[s];
      for (int row = 0; row < 3; ++row)
        sum += one(op(row, 0) * atom.x + op(row, 1) * atom.y + op(row, 2) * atom.z + op(row, 3));
    }
  }
  return sum;
}

template <class F>
double Seconds(F f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void RunAgainstBarePass(benchmark::State& state, TCrystal& crystal, int expectedAtoms) {
  double expansion = 0.0, bare = 0.0;
  int64_t passes = 0;
  for (auto _ : state) {
    expansion += Seconds([&] { crystal.ApplySymmops(); });
    bare += Seconds([&] { benchmark::DoNotOptimize(BarePass(crystal)); });
    ++passes;
    state.SetIterationTime(expansion / double(passes));
  }
  if (crystal.mNumCellAtoms != expectedAtoms) {
    state.SkipWithError("wrong number of unit-cell atoms");
    return;
  }
  const double ratio = expansion / bare;
  state.counters["atoms"] = crystal.mNumCellAtoms;
  state.counters["bare_ms"] = 1e3 * bare / double(passes);
  state.counters["expansion_ms"] = 1e3 * expansion / double(passes);
  state.counters["ratio_to_bare"] = ratio;
  if (ratio > kAllowedRatio) {
    static std::string message;
    message = "the expansion takes " + std::to_string(ratio) + " times the bare pass (allowed: 10)";
    state.SkipWithError(message.c_str());
  }
}

void BM_ExpandExtendedSiliconBlock(benchmark::State& state) {
  auto crystal = SiliconBlock(25, 25, 20);  // 8 x 12 500 = 100 000 atoms
  RunAgainstBarePass(state, *crystal, 100000);
}
BENCHMARK(BM_ExpandExtendedSiliconBlock)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_Expand2000AtomsUnder48Operators(benchmark::State& state) {
  auto crystal = GeneralPositions();
  RunAgainstBarePass(state, *crystal, 96000);
}
BENCHMARK(BM_Expand2000AtomsUnder48Operators)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// Sites of a P 1 cell 60 Å wide: two cubes of k x k x k sites spacing Å
// apart far from each other, or as many spread through the cell.
std::unique_ptr<TCrystal> SitesOfACell(int k, bool clustered, double spacing = 0.006) {
  InitQuorinResources();
  auto crystal = std::make_unique<TCrystal>();
  crystal->mA = crystal->mB = crystal->mC = 60.0;
  const int sites = 2 * k * k * k;
  delete[] crystal->mBasisAtoms;
  crystal->mNumBasisAtoms = sites;
  crystal->mBasisAtoms = new TAtom[size_t(sites)];
  const double kSpacing = spacing / 60.0;
  int n = 0;
  for (const double corner : {0.2, 0.7})
    for (int i = 0; i < k; ++i)
      for (int j = 0; j < k; ++j)
        for (int l = 0; l < k; ++l, ++n) {
          TAtom& atom = crystal->mBasisAtoms[n];
          setChemicalSymbolAndTag(&atom, "Si");
          const double t = double(n) / double(sites);
          atom.x = clustered ? corner + i * kSpacing : std::fmod(t * 7919.0 * 0.618034, 1.0);
          atom.y = clustered ? corner + j * kSpacing : std::fmod(t * 104729.0 * 0.754878, 1.0);
          atom.z = clustered ? corner + l * kSpacing : t;
        }
  crystal->AssembleSpacegroup(1);
  crystal->Update();
  return crystal;
}

// The neighbour search of sites in two tight clusters may take at most
// twice as long as that of as many sites spread through the cell. The bond
// rules, which setNeighbors makes first, are taken as made: their candidate
// pairs in such clusters are as many as the pairs of sites 0.2 Å or more
// apart, which grows with the square of the sites.
void BM_NeighborsOfTwoTightClusters(benchmark::State& state) {
  const int k = int(state.range(0));
  double seconds[2] = {0, 0};  // spread, clustered
  for (auto _ : state) {
    for (int clustered = 0; clustered < 2; ++clustered) {
      auto crystal = SitesOfACell(k, clustered == 1);
      crystal->mBondsCreated = true;
      seconds[clustered] = Seconds([&] { crystal->setNeighbors(); });
    }
    state.SetIterationTime(seconds[1]);
  }
  const double ratio = seconds[1] / seconds[0];
  std::printf("%d sites: neighbours in two tight cubes %.0f ms, spread through the cell %.0f ms (%.2f x)\n",
              2 * k * k * k, 1e3 * seconds[1], 1e3 * seconds[0], ratio);
  state.counters["sites"] = 2.0 * k * k * k;
  state.counters["clustered_ms"] = 1e3 * seconds[1];
  state.counters["spread_ms"] = 1e3 * seconds[0];
  state.counters["over_spread"] = ratio;
  if (ratio > 2.0) {
    static std::string message;
    message = "the neighbours of two tight clusters take " + std::to_string(ratio) +
              " times those of sites spread through the cell (allowed: 2)";
    state.SkipWithError(message.c_str());
  }
}
BENCHMARK(BM_NeighborsOfTwoTightClusters)->Arg(26)->Arg(33)->Arg(41)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The bond search of sites in two tight cubes (k x k x k sites, spacing
// range(1) thousandths of an ångström apart) may take at most three times
// as long as that of as many sites spread through the cell, and ends with
// rules or a refusal in words. Each site keeps only the pairs the rules
// could take, a crowded one its nearest, and sites crowded beyond any
// structure's atoms (0.006 Å apart) are refused before their pairs are
// looked at, so the search grows with the sites, not with the square of a
// cluster (the pairs of its sites 0.2 Å or more apart).
void BM_BondRulesOfTwoTightClusters(benchmark::State& state) {
  const int k = int(state.range(0));
  const double spacing = 1e-3 * double(state.range(1));
  double seconds[2] = {0, 0};  // spread, clustered
  size_t rules[2] = {0, 0};
  TCrystalObject::BondSearchEnd end = TCrystalObject::BondSearchEnd::kFound;
  for (auto _ : state) {
    for (int clustered = 0; clustered < 2; ++clustered) {
      auto crystal = SitesOfACell(k, clustered == 1, spacing);
      seconds[clustered] =
          Seconds([&] { rules[clustered] = crystal->createBonds(crystal->mAtoms, crystal->mNumAtoms).size(); });
      if (clustered) end = crystal->mBondSearchEnd;
    }
    state.SetIterationTime(seconds[1]);
  }
  const double ratio = seconds[1] / seconds[0];
  const bool refused = end == TCrystalObject::BondSearchEnd::kRefused;
  std::printf("%d sites %.3f A apart: bond search of two tight cubes %.0f ms (%s), spread through the cell %.0f ms "
              "(%.2f x)\n",
              2 * k * k * k, spacing, 1e3 * seconds[1],
              refused ? "refused" : (std::to_string(rules[1]) + " rules").c_str(), 1e3 * seconds[0], ratio);
  state.counters["sites"] = 2.0 * k * k * k;
  state.counters["clustered_ms"] = 1e3 * seconds[1];
  state.counters["spread_ms"] = 1e3 * seconds[0];
  state.counters["over_spread"] = ratio;
  if (ratio > 3.0 || (!refused && rules[1] == 0)) {
    static std::string message;
    message = "the bond search of two tight clusters takes " + std::to_string(ratio) +
              " times that of sites spread through the cell (allowed: 3), " +
              (refused ? std::string("refused") : std::to_string(rules[1]) + " rules");
    state.SkipWithError(message.c_str());
  }
}
BENCHMARK(BM_BondRulesOfTwoTightClusters)
    ->Args({26, 6})
    ->Args({33, 6})
    ->Args({41, 6})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
