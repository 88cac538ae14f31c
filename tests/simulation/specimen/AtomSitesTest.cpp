#include "core/numeric/Random.h"
#include "core/progress/EngineHooks.h"
#include "simulation/specimen/TSpecimen.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<TSpecimen> SpecimenOf(TCrystal* crystal) {
  auto specimen = std::make_unique<TSpecimen>(crystal);
  TVector zone{0, 0, 1, 0};
  specimen->CreateSpecimenUnitCell(zone);
  specimen->CreateAtomSites();
  return specimen;
}

TEST(AtomSites, PartialAtomsShareAPositionFullOnesOpenTheirOwn) {
  std::unique_ptr<TCrystal> crystal(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false,
                                                {{"Cu", 0.25, 0.25, 0.25, 0.5},
                                                 {"Au", 0.25, 0.25, 0.25, 0.3},
                                                 {"Ag", 0.25, 0.25, 0.25, 1.0},
                                                 {"Cu", 0.6, 0.6, 0.6, 0.5},
                                                 {"Au", 0.6, 0.6, 0.60002, 0.5}}));
  auto specimen = SpecimenOf(crystal.get());
  ASSERT_EQ(specimen->mNumAtoms, 5);
  EXPECT_TRUE(specimen->HasPartialOccupancy());
  // Cu+Au at 0.25, Ag alone there, and the two atoms 2e-5 apart separately.
  EXPECT_EQ(specimen->NumAtomSites(), 4);
  int shared = 0;
  for (int s = 0; s < specimen->NumAtomSites(); ++s)
    if (specimen->AtomSites()[s].NumAtoms() == 2) ++shared;
  EXPECT_EQ(shared, 1);
}

// Deferred sites are grouped when first asked for, from the atoms as they
// are then.
TEST(AtomSites, DeferredSitesAreGroupedWhenAskedForFromTheAtomsThen) {
  std::unique_ptr<TCrystal> crystal(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false,
                                                {{"Cu", 0.25, 0.25, 0.25, 0.5},
                                                 {"Au", 0.25, 0.25, 0.25, 0.5},
                                                 {"Ag", 0.6, 0.6, 0.6, 1.0}}));
  auto specimen = SpecimenOf(crystal.get());
  ASSERT_EQ(specimen->NumAtomSites(), 2);
  specimen->DeferAtomSites();
  int moved = 0;
  while (moved < specimen->mNumAtoms && specimen->mAtoms[moved].atomicNumber != 79) ++moved;
  ASSERT_LT(moved, specimen->mNumAtoms);
  specimen->mAtoms[moved].x += 0.1;  // Au leaves the Cu site
  EXPECT_EQ(specimen->NumAtomSites(), 3);
  for (int s = 0; s < specimen->NumAtomSites(); ++s) EXPECT_EQ(specimen->AtomSites()[s].NumAtoms(), 1) << s;

}

// Many atoms find their sites through cubes of positions: the same sites as
// the search over every site before them, also where a site moves to each
// atom that joins it (a row of atoms 9e-6 apart shares one site).
TEST(AtomSites, ManyAtomsShareTheSitesTheSearchOverEverySiteGives) {
  std::vector<BasisSite> atoms;
  uint32_t state = 2024u;
  auto next = [&] { return (state = state * 1664525u + 1013904223u) >> 8; };
  const char* const elements[3] = {"Cu", "Au", "Ag"};
  for (int i = 0; i < 900; ++i) {
    // Places on a coarse grid, so that many atoms meet; offsets of 0, 5e-6,
    // 8e-6 (a row), 1.6e-5 (the row's third) and 2e-5 (too far).
    const double offsets[5] = {0.0, 5e-6, 8e-6, 1.6e-5, 2e-5};
    const double x = 0.05 + 0.1 * double(next() % 8) + offsets[next() % 5];
    const double y = 0.05 + 0.1 * double(next() % 8), z = 0.05 + 0.1 * double(next() % 4);
    const double occupancy = next() % 4 == 0 ? 1.0 : 0.25;
    atoms.push_back({elements[i % 3], x, y, z, occupancy});
  }

  CapturingMessageSink sink;  // the atoms of one element on one place are left out
  std::unique_ptr<TCrystal> crystal(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false, atoms));
  auto specimen = SpecimenOf(crystal.get());
  ASSERT_GT(specimen->mNumAtoms, 256);
  // A site that walks: each of 31 atoms 9e-6 past the one before joins it
  // and moves it on, 2.7e-4 in all.
  for (int k = 0; k < 31; ++k) {
    TAtom& a = specimen->mAtoms[10 + 7 * k];
    a.x = 0.9 + 9e-6 * k, a.y = 0.9, a.z = 0.9, a.occupancy = 0.5;
  }
  specimen->CreateAtomSites();
  // The search over every site, as a list of atom indices per site.
  std::vector<std::vector<int>> expected;
  std::vector<FPoint3D> positions;
  for (int i = 0; i < specimen->mNumAtoms; ++i) {
    const TAtom& a = specimen->mAtoms[i];
    int s = -1;
    for (size_t k = 0; k < positions.size() && s < 0 && a.occupancy != 1.0; ++k)
      if (std::fabs(positions[k].x - float(a.x)) <= 1e-5f && std::fabs(positions[k].y - float(a.y)) <= 1e-5f &&
          std::fabs(positions[k].z - float(a.z)) <= 1e-5f)
        s = int(k);
    if (s < 0) {
      s = int(positions.size());
      positions.emplace_back();
      expected.emplace_back();
    }
    positions[size_t(s)] = FPoint3D(a.x, a.y, a.z);
    expected[size_t(s)].push_back(i);
  }
  ASSERT_EQ(specimen->NumAtomSites(), int(expected.size()));
  int shared = 0;
  for (int s = 0; s < specimen->NumAtomSites(); ++s) {
    TAtomicSite& site = specimen->AtomSites()[s];
    ASSERT_EQ(site.NumAtoms(), int(expected[size_t(s)].size())) << s;
    shared += site.NumAtoms() > 1;
    for (int k = 0; k < site.NumAtoms(); ++k) {
      const TAtom& a = specimen->mAtoms[expected[size_t(s)][size_t(k)]];
      EXPECT_EQ(site.getAtom(k)->x, a.x) << s << " " << k;
      EXPECT_EQ(site.getAtom(k)->atomicNumber, a.atomicNumber) << s << " " << k;
    }
  }
  EXPECT_GT(shared, 50);
}

// A large specimen's sites take their atoms in parts (the sites of one
// atom) and in order (the shared ones): the sites are those of one thread,
// each shared site with its two atoms in their order, at the later one.
TEST(AtomSites, ManyLoneAndSharedSitesAreFilledAsOnOneThread) {
  std::vector<BasisSite> atoms;
  const char* const elements[3] = {"Cu", "Au", "Ag"};
  for (int i = 0; i < 40 * 40 * 30; ++i)
    atoms.push_back({elements[i % 3], (i % 40 + 0.5) / 40, (i / 40 % 40 + 0.5) / 40, (i / 1600 + 0.5) / 30});
  std::unique_ptr<TCrystal> crystal(MakeCrystal(40, 40, 30, 90, 90, 90, 1, false, atoms));
  auto specimen = SpecimenOf(crystal.get());
  const int n = specimen->mNumAtoms;
  ASSERT_EQ(n, 48000);
  // Every third atom partly occupied and 3e-6 past the one before it, which
  // is partly occupied too.
  for (int i = 2; i < n; i += 3) {
    TAtom &a = specimen->mAtoms[i], &before = specimen->mAtoms[i - 1];
    a.x = before.x + 3e-6, a.y = before.y, a.z = before.z;
    a.occupancy = before.occupancy = 0.5;
  }
  struct Site {
    std::vector<std::pair<double, int>> atoms;  // x and element of each
    FPoint3D position;
  };
  auto sitesOf = [&](bool serial) {
    std::unique_ptr<SerialEngineScope> scope(serial ? new SerialEngineScope : nullptr);
    specimen->CreateAtomSites();
    std::vector<Site> sites;
    for (int s = 0; s < specimen->NumAtomSites(); ++s) {
      TAtomicSite& site = specimen->AtomSites()[s];
      Site copy{{}, site.mPosition};
      for (int k = 0; k < site.NumAtoms(); ++k) copy.atoms.emplace_back(site.getAtom(k)->x, site.getAtom(k)->atomicNumber);
      sites.push_back(copy);
    }
    return sites;
  };
  const std::vector<Site> one = sitesOf(true), parts = sitesOf(false);
  ASSERT_EQ(int(one.size()), n - n / 3);
  ASSERT_EQ(parts.size(), one.size());
  int shared = 0;
  for (size_t s = 0; s < one.size(); ++s) {
    ASSERT_EQ(parts[s].atoms, one[s].atoms) << s;
    EXPECT_EQ(parts[s].position.x, one[s].position.x) << s;
    if (one[s].atoms.size() != 2) continue;
    ++shared;
    EXPECT_EQ(one[s].atoms[1].first, one[s].atoms[0].first + 3e-6) << s;
    EXPECT_EQ(one[s].position.x, one[s].atoms[1].first) << s;
  }
  EXPECT_EQ(shared, n / 3);
}

// Draws a configuration many times and counts which atom (by element) was
// drawn, or none.
std::map<int, int> Draw(TAtomicSite& site, int n) {
  std::map<int, int> counts;
  for (int i = 0; i < n; ++i) {
    TAtom* atom = site.getAtom(-1);
    ++counts[atom ? atom->atomicNumber : 0];
  }
  return counts;
}

TEST(AtomSites, RandomConfigurationsFollowTheOccupancies) {
  Random::seedThisThread(12345);
  constexpr int kDraws = 100000;
  auto within = [](int count, double p) {
    const double sigma = std::sqrt(kDraws * p * (1 - p));
    return std::fabs(count - kDraws * p) <= 3 * sigma;
  };
  {
    std::unique_ptr<TCrystal> crystal(
        MakeCrystal(4, 4, 4, 90, 90, 90, 1, false, {{"Cu", 0.25, 0.25, 0.25, 0.5}, {"Au", 0.25, 0.25, 0.25, 0.3}}));
    auto specimen = SpecimenOf(crystal.get());
    ASSERT_EQ(specimen->NumAtomSites(), 1);
    auto counts = Draw(specimen->AtomSites()[0], kDraws);
    EXPECT_TRUE(within(counts[29], 0.5)) << counts[29];
    EXPECT_TRUE(within(counts[79], 0.3)) << counts[79];
    EXPECT_TRUE(within(counts[0], 0.2)) << counts[0];
    EXPECT_EQ(specimen->AtomSites()[0].getAtom(1)->atomicNumber, 79);
  }
  {
    // A lone partially occupied atom is a vacancy in half the configurations.
    std::unique_ptr<TCrystal> crystal(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false, {{"Cu", 0.5, 0.5, 0.5, 0.5}}));
    auto specimen = SpecimenOf(crystal.get());
    auto counts = Draw(specimen->AtomSites()[0], kDraws);
    EXPECT_TRUE(within(counts[0], 0.5)) << counts[0];
    EXPECT_NE(specimen->AtomSites()[0].getAtom(0), nullptr);
  }
  {
    std::unique_ptr<TCrystal> crystal(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false, {{"Cu", 0.5, 0.5, 0.5, 1.0}}));
    auto specimen = SpecimenOf(crystal.get());
    EXPECT_FALSE(specimen->HasPartialOccupancy());
    EXPECT_EQ(Draw(specimen->AtomSites()[0], 1000)[29], 1000);
  }
}

}  // namespace
