// Bond rules made from a crystal's atoms, their ordering and switching, and
// the neighbour lists.

#include <gtest/gtest.h>

#include <memory>

#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

std::vector<TBondData> Rules(TCrystal& crystal) {
  crystal.mBondsCreated = false;
  crystal.CreateBonds();
  std::vector<TBondData> rules;
  for (int i = 0; i < crystal.mBondList.GetNumberOfBonds(); ++i) rules.push_back(*crystal.mBondList.GetBond(i));
  return rules;
}

bool Covers(const TBondData& rule, double d) { return rule.mMinLength <= d && d <= rule.mMaxLength; }

}  // namespace

TEST(BondRules, OneRulePerBondLengthOfAnElementPair) {
  struct Case {
    const char* what;
    TCrystal* crystal;
    int z1, z2;
    double length;
  };
  const Case cases[] = {
      {"silicon", MakeCrystal(5.431, 5.431, 5.431, 90, 90, 90, 227, false, {{"Si", 0, 0, 0}}), 14, 14,
       5.431 * std::sqrt(3.0) / 4},
      {"rock salt", MakeCrystal(5.64, 5.64, 5.64, 90, 90, 90, 225, false, {{"Na", 0, 0, 0}, {"Cl", 0.5, 0.5, 0.5}}), 17,
       11, 2.82},
      {"copper", MakeCrystal(3.615, 3.615, 3.615, 90, 90, 90, 225, false, {{"Cu", 0, 0, 0}}), 29, 29,
       3.615 / std::sqrt(2.0)},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TCrystal> crystal(c.crystal);
    const auto rules = Rules(*crystal);
    ASSERT_EQ(rules.size(), 1u) << c.what;
    EXPECT_EQ(rules[0].mAtomicNumber1, c.z1) << c.what;
    EXPECT_EQ(rules[0].mAtomicNumber2, c.z2) << c.what;
    EXPECT_NEAR(rules[0].mMinLength, 0.95 * c.length, 1e-3) << c.what;
    EXPECT_NEAR(rules[0].mMaxLength, 1.05 * c.length, 1e-3) << c.what;
    EXPECT_EQ(rules[0].mDraw, 1) << c.what;
    // Made once: edited rules survive the next call.
    crystal->mBondList.GetBond(0)->mMaxLength = 9.0f;
    crystal->CreateBonds();
    EXPECT_EQ(crystal->mBondList.GetBond(0)->mMaxLength, 9.0f);
  }
}

TEST(BondRules, OxidesHaveNoMetalMetalRules) {
  // Rutile: Ti-Ti lies 2.96 A apart along c, yet only Ti-O is bonded.
  std::unique_ptr<TCrystal> rutile(MakeCrystal(4.594, 4.594, 2.959, 90, 90, 90, 136, false,
                                               {{"Ti", 0, 0, 0}, {"O", 0.3053, 0.3053, 0}}));
  const auto rules = Rules(*rutile);
  ASSERT_FALSE(rules.empty());
  for (const TBondData& rule : rules) {
    EXPECT_EQ(rule.mAtomicNumber1, 22);
    EXPECT_EQ(rule.mAtomicNumber2, 8);
  }
  // The same titanium sublattice without oxygen bonds Ti to Ti.
  std::unique_ptr<TCrystal> metal(MakeCrystal(4.594, 4.594, 2.959, 90, 90, 90, 136, false, {{"Ti", 0, 0, 0}}));
  const auto metallic = Rules(*metal);
  ASSERT_FALSE(metallic.empty());
  EXPECT_TRUE(Covers(metallic[0], 2.959));
}

TEST(BondRules, HydrogenTakesOneBond) {
  // H between two oxygens, 0.96 and 1.10 A away: only the nearer is bonded,
  // so the O-H rule stops short of 1.10 A.
  std::unique_ptr<TCrystal> crystal(MakeCrystal(10, 10, 10, 90, 90, 90, 1, false,
                                                {{"O", 0.5, 0.5, 0.5}, {"H", 0.596, 0.5, 0.5}, {"O", 0.706, 0.5, 0.5}}));
  const auto rules = Rules(*crystal);
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].mAtomicNumber1, 8);
  EXPECT_EQ(rules[0].mAtomicNumber2, 1);
  EXPECT_TRUE(Covers(rules[0], 0.96));
  EXPECT_FALSE(Covers(rules[0], 1.10));
}

TEST(BondRules, SortingSwitchesOnTheShortestRuleOfEachPair) {
  std::unique_ptr<TCrystal> crystal(MakeCrystal(5.64, 5.64, 5.64, 90, 90, 90, 225, false,
                                                {{"Na", 0, 0, 0}, {"Cl", 0.5, 0.5, 0.5}}));
  crystal->mBondsCreated = true;
  crystal->mBondList.DeleteAllBonds();
  auto add = [&](int z1, int z2, float low, float high) {
    auto* rule = new TBondData;
    rule->mAtomicNumber1 = int16_t(z1);
    rule->mAtomicNumber2 = int16_t(z2);
    rule->mMinLength = low;
    rule->mMaxLength = high;
    rule->mDraw = 0;
    crystal->mBondList.AddBond(rule);
  };
  add(17, 11, 4.6, 5.0);   // far beyond the first shell and the radii: stays off
  add(11, 17, 2.7, 2.95);  // the shortest Na-Cl rule
  add(17, 11, 3.1, 3.3);   // starts below 1.1 x 2.95: on
  crystal->SortBonds();
  ASSERT_EQ(crystal->mBondList.GetNumberOfBonds(), 3);
  EXPECT_FLOAT_EQ(crystal->mBondList.GetBond(0)->mMaxLength, 2.95f);
  EXPECT_EQ(crystal->mBondList.GetBond(0)->mDraw, 1);
  EXPECT_EQ(crystal->mBondList.GetBond(1)->mDraw, 1);
  EXPECT_EQ(crystal->mBondList.GetBond(2)->mDraw, 0);
}

TEST(BondRules, NeighbourListsAndTheirReport) {
  // Methane-like carbon with four hydrogens and a fifth atom: a carbon keeps
  // its three nearest neighbours.
  std::unique_ptr<TCrystal> crystal(MakeCrystal(12, 12, 12, 90, 90, 90, 1, false,
                                                {{"C", 0.5, 0.5, 0.5},
                                                 {"H", 0.59, 0.5, 0.5},
                                                 {"H", 0.5, 0.591, 0.5},
                                                 {"H", 0.5, 0.5, 0.592},
                                                 {"H", 0.407, 0.5, 0.5}}));
  crystal->setNeighbors();
  int carbon = -1;
  for (int i = 0; i < crystal->mNumAtoms; ++i)
    if (crystal->mAtoms[i].atomicNumber == 6) carbon = i;
  ASSERT_GE(carbon, 0);
  const TAtom& c = crystal->mAtoms[carbon];
  EXPECT_GE(c.neighbors[2], 0);
  EXPECT_EQ(c.neighbors[3], -1);
  // The fourth hydrogen, 1.116 A away, is dropped.
  for (int k = 0; k < 3; ++k) EXPECT_LT(crystal->distance(&crystal->mAtoms[carbon], &crystal->mAtoms[c.neighbors[k]]), 1.11);
  CapturingMessageSink sink;
  crystal->showNeighbors(carbon + 1);
  EXPECT_TRUE(sink.log().contains(QString("%1 C\n").arg(carbon + 1))) << sink.log().toStdString();
  EXPECT_TRUE(sink.log().contains("\t - H\tDistance = 1.08\n")) << sink.log().toStdString();
}
