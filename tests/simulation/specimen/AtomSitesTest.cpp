#include "core/numeric/Random.h"
#include "simulation/specimen/TSpecimen.h"
#include "tests/crystal/CrystalTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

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
  EXPECT_EQ(specimen->mNumAtomSites, 4);
  int shared = 0;
  for (int s = 0; s < specimen->mNumAtomSites; ++s)
    if (specimen->mAtomSites[s].NumAtoms() == 2) ++shared;
  EXPECT_EQ(shared, 1);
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
    ASSERT_EQ(specimen->mNumAtomSites, 1);
    auto counts = Draw(specimen->mAtomSites[0], kDraws);
    EXPECT_TRUE(within(counts[29], 0.5)) << counts[29];
    EXPECT_TRUE(within(counts[79], 0.3)) << counts[79];
    EXPECT_TRUE(within(counts[0], 0.2)) << counts[0];
    EXPECT_EQ(specimen->mAtomSites[0].getAtom(1)->atomicNumber, 79);
  }
  {
    // A lone partially occupied atom is a vacancy in half the configurations.
    std::unique_ptr<TCrystal> crystal(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false, {{"Cu", 0.5, 0.5, 0.5, 0.5}}));
    auto specimen = SpecimenOf(crystal.get());
    auto counts = Draw(specimen->mAtomSites[0], kDraws);
    EXPECT_TRUE(within(counts[0], 0.5)) << counts[0];
    EXPECT_NE(specimen->mAtomSites[0].getAtom(0), nullptr);
  }
  {
    std::unique_ptr<TCrystal> crystal(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false, {{"Cu", 0.5, 0.5, 0.5, 1.0}}));
    auto specimen = SpecimenOf(crystal.get());
    EXPECT_FALSE(specimen->HasPartialOccupancy());
    EXPECT_EQ(Draw(specimen->mAtomSites[0], 1000)[29], 1000);
  }
}

}  // namespace
