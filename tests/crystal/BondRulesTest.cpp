// Bond rules made from a crystal's atoms, their ordering and switching, and
// the neighbour lists.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <sys/resource.h>

#include "core/Platform.h"
#include "core/numeric/Abort.h"
#include "core/progress/RunningCalculations.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/PageCacheCgroup.h"

namespace {

std::vector<TBondData> Rules(TCrystal& crystal) {
  crystal.mBondsCreated = false;
  crystal.CreateBonds();
  std::vector<TBondData> rules;
  for (int i = 0; i < crystal.mBondList.GetNumberOfBonds(); ++i) rules.push_back(*crystal.mBondList.GetBond(i));
  return rules;
}

bool Covers(const TBondData& rule, double d) { return rule.mMinLength <= d && d <= rule.mMaxLength; }

// What the pair searches decide: the pairs the bond rules weigh, the rules,
// the shortest distance and every atom's neighbour list.
struct PairAnswers {
  std::vector<TCrystalObject::BondCandidate> candidates;
  std::vector<TBondData> rules;
  float shortest = 0.0f;
  std::vector<std::array<int32_t, kNumNeighborSlots>> neighbours;
};

// The answers with the pairs found through the grid above gridFrom atoms.
PairAnswers AnswersOf(TCrystal& crystal, int gridFrom) {
  struct Restore {
    int former;
    ~Restore() { SetPairGridFromForTesting(former); }
  } restore{SetPairGridFromForTesting(gridFrom)};
  crystal.mNeighborsSet = false;
  PairAnswers answers;
  answers.candidates = crystal.bondCandidates(crystal.mAtoms, crystal.mNumAtoms);
  answers.rules = Rules(crystal);
  crystal.setNeighbors();
  answers.shortest = crystal.mShortestDistance;
  for (int i = 0; i < crystal.mNumAtoms; ++i) {
    std::array<int32_t, kNumNeighborSlots> slots;
    std::copy(std::begin(crystal.mAtoms[i].neighbors), std::end(crystal.mAtoms[i].neighbors), slots.begin());
    answers.neighbours.push_back(slots);
  }
  return answers;
}

// count sites of the elements in turn at positions drawn from seed; z fixed
// at flatZ when it is in [0, 1).
std::vector<BasisSite> ScatteredSites(const std::vector<const char*>& elements, int count, uint32_t seed,
                                      double flatZ = -1.0) {
  std::mt19937 draw(seed);
  auto unit = [&] { return double(draw()) / 4294967296.0; };
  std::vector<BasisSite> sites;
  for (int i = 0; i < count; ++i) {
    const double x = unit(), y = unit(), z = unit();
    sites.push_back({elements[size_t(i) % elements.size()], x, y, flatZ >= 0.0 ? flatZ : z});
  }
  return sites;
}

// Two cubes of k x k x k sites spacing Å apart, far from each other in a
// P 1 cell edge Å wide, the elements in turn.
std::vector<BasisSite> TwoTightCubes(const std::vector<const char*>& elements, int k, double spacing, double edge) {
  std::vector<BasisSite> sites;
  for (const double corner : {0.2, 0.7})
    for (int i = 0; i < k; ++i)
      for (int j = 0; j < k; ++j)
        for (int l = 0; l < k; ++l)
          sites.push_back({elements[sites.size() % elements.size()], corner + i * spacing / edge,
                           corner + j * spacing / edge, corner + l * spacing / edge});
  return sites;
}

// A simple lattice of one element, n points along each edge of a P 1 cell.
std::vector<BasisSite> LatticeBlock(const char* element, int n) {
  std::vector<BasisSite> sites;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k) sites.push_back({element, double(i) / n, double(j) / n, double(k) / n});
  return sites;
}

// The rock-salt cell repeated n times along each edge, as one P 1 cell.
std::vector<BasisSite> RockSaltBlock(int n) {
  const double na[4][3] = {{0, 0, 0}, {0.5, 0.5, 0}, {0.5, 0, 0.5}, {0, 0.5, 0.5}};
  std::vector<BasisSite> sites;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k)
        for (const auto& p : na) {
          sites.push_back({"Na", (i + p[0]) / n, (j + p[1]) / n, (k + p[2]) / n});
          sites.push_back({"Cl", (i + p[0] + 0.5) / n, (j + p[1]) / n, (k + p[2]) / n});
        }
  return sites;
}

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

// The answers of the grid above gridFrom atoms are those of the loop over
// every pair.
void ExpectGridAnswersAsTheLoop(TCrystal& crystal, int gridFrom, const char* what) {
  const PairAnswers loop = AnswersOf(crystal, INT_MAX);
  const PairAnswers grid = AnswersOf(crystal, gridFrom);
  ASSERT_FALSE(loop.candidates.empty()) << what;
  EXPECT_EQ(grid.candidates.size(), loop.candidates.size()) << what;
  for (size_t p = 0; p < std::min(grid.candidates.size(), loop.candidates.size()); ++p) {
    const TCrystalObject::BondCandidate &g = grid.candidates[p], &l = loop.candidates[p];
    if (g.i == l.i && g.j == l.j && g.k == l.k && g.d == l.d) continue;
    ADD_FAILURE() << what << ", pair " << p << ": " << g.i << "-" << g.j << " in cell " << g.k << " at " << g.d
                  << " for " << l.i << "-" << l.j << " in cell " << l.k << " at " << l.d;
    break;
  }
  ASSERT_FALSE(loop.rules.empty()) << what;
  ASSERT_EQ(grid.rules.size(), loop.rules.size()) << what;
  for (size_t r = 0; r < loop.rules.size(); ++r) {
    const TBondData &g = grid.rules[r], &l = loop.rules[r];
    EXPECT_EQ(g.mAtomicNumber1, l.mAtomicNumber1) << what << ", rule " << r;
    EXPECT_EQ(g.mAtomicNumber2, l.mAtomicNumber2) << what << ", rule " << r;
    EXPECT_EQ(g.mMinLength, l.mMinLength) << what << ", rule " << r;
    EXPECT_EQ(g.mMaxLength, l.mMaxLength) << what << ", rule " << r;
    EXPECT_EQ(g.mDraw, l.mDraw) << what << ", rule " << r;
  }
  EXPECT_EQ(grid.shortest, loop.shortest) << what;
  ASSERT_EQ(grid.neighbours.size(), loop.neighbours.size()) << what;
  int listed = 0;
  for (size_t i = 0; i < loop.neighbours.size(); ++i) {
    ASSERT_EQ(grid.neighbours[i], loop.neighbours[i]) << what << ", atom " << i;
    listed += loop.neighbours[i][0] >= 0;
  }
  EXPECT_GT(listed, 0) << what;
}

// The grid of cubes that finds the pairs of many atoms gives the pairs the
// bond rules weigh (in their order), the rules, the shortest distance and
// the neighbour lists of the loop over every pair, on right-angled and
// oblique cells and over the cut-offs the elements set (0.84 A for hydrogen
// up to the 4 A cap of heavy atoms), including a cell smaller than its
// longest bond, equal distances on a lattice and atoms in one plane.
TEST(BondRules, PairGridAnswersAsTheLoopOverEveryPair) {
  struct Case {
    const char* what;
    double a, b, c, alpha, beta, gamma;
    std::vector<BasisSite> sites;
    int gridFrom;  // the grid's threshold in the run compared with the loop
  };
  const int usual = SetPairGridFromForTesting(0);
  SetPairGridFromForTesting(usual);
  const Case cases[] = {
      {"silica, cubic, more atoms than the threshold", 30, 30, 30, 90, 90, 90,
       ScatteredSites({"Si", "O", "O"}, 2300, 1), usual},
      {"every element from H to Cf, few atoms of each pair, triclinic", 34, 36, 32, 71, 98, 117,
       ScatteredSites(std::vector<const char*>(chemsymb, chemsymb + kNumElementSymbols), 1500, 7), 0},
      {"barium, sparse (bonds of every length out to the 4 A cap), oblique", 40, 40, 40, 75, 85, 95,
       ScatteredSites({"Ba"}, 500, 9), 0},
      {"silicon, sparse (nearest neighbours near the cut-off), cubic", 32, 32, 32, 90, 90, 90,
       ScatteredSites({"Si"}, 1600, 8), 0},
      {"C H N O, triclinic", 26, 31, 24, 63, 112, 74, ScatteredSites({"C", "C", "H", "N", "O"}, 1500, 2), 0},
      {"heavy metals (4 A cut-off), hexagonal", 30, 30, 22, 90, 90, 120,
       ScatteredSites({"Cu", "Fe", "Ti", "Ba"}, 1200, 3), 0},
      {"hydrogen alone (0.84 A cut-off), oblique", 12, 12, 12, 80, 80, 80, ScatteredSites({"H"}, 900, 4), 0},
      {"rhombohedral of 40 degrees", 20, 20, 20, 40, 40, 40, ScatteredSites({"N", "O", "C"}, 1200, 10), 0},
      {"oblique cell smaller than its longest bond", 3.1, 3.4, 3.6, 70, 80, 100, ScatteredSites({"Pb", "Bi"}, 12, 5),
       0},
      {"barium lattice, bonds of 3.9 A near the 4 A cap, oblique", 3.9 * 12, 3.9 * 12, 3.9 * 12, 80, 95, 88,
       LatticeBlock("Ba", 12), 0},
      {"rock-salt block (equal distances), more atoms than the threshold", 5.64 * 7, 5.64 * 7, 5.64 * 7, 90, 90, 90,
       RockSaltBlock(7), usual},
      {"one plane of carbon, monoclinic", 40, 40, 10, 90, 104, 90, ScatteredSites({"C", "C", "O"}, 2200, 6, 0.5),
       usual},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TCrystal> crystal(MakeCrystal(c.a, c.b, c.c, c.alpha, c.beta, c.gamma, 1, false, c.sites));
    ASSERT_GT(crystal->mNumAtoms, 0) << c.what;
    ExpectGridAnswersAsTheLoop(*crystal, c.gridFrom, c.what);
  }
}

// Two tight cubes far apart: every atom of a cube lies in the cubes round
// every other, more of them than a neighbourhood the grid gathers whole, so
// the neighbours are taken in index order until the slots are full; the
// answers are still those of the loop over every pair.
TEST(BondRules, NeighboursOfTightClustersAsTheLoopOverEveryPair) {
  for (const double spacing : {0.03, 0.1}) {
    SCOPED_TRACE(spacing);
    std::unique_ptr<TCrystal> crystal(
        MakeCrystal(60, 60, 60, 90, 90, 90, 1, false, TwoTightCubes({"Si", "H"}, 9, spacing, 60)));
    ASSERT_EQ(crystal->mNumAtoms, 2 * 9 * 9 * 9);
    ExpectGridAnswersAsTheLoop(*crystal, 0, "two tight cubes");
    // The shortest distance is the cubes' spacing, as the search of single-
    // precision positions up to 30 Å from its corner gives it.
    EXPECT_NEAR(crystal->mShortestDistance, 1.01 * spacing, 4e-6);
  }
}

namespace {

// The rules as the generator's definition makes them: every pair within
// its search limit weighed, in the order of distance (ties within 0.001 Å
// by priority), grouped and merged. The reference the search's pruning and
// its nearest partners per site are held to.
std::vector<TBondData> RulesWeighingEveryPair(TCrystal& crystal) {
  const auto radius = [](int z) {
    static const float table[92] = {
        0.31f, 0.28f, 1.28f, 0.96f, 0.84f, 0.76f, 0.71f, 0.66f, 0.57f, 0.58f, 1.66f, 1.41f, 1.21f, 1.11f, 1.07f, 1.05f,
        1.02f, 1.06f, 2.03f, 1.76f, 1.70f, 1.60f, 1.53f, 1.39f, 1.39f, 1.32f, 1.26f, 1.24f, 1.32f, 1.22f, 1.22f, 1.20f,
        1.19f, 1.20f, 1.20f, 1.16f, 2.20f, 1.95f, 1.90f, 1.75f, 1.64f, 1.54f, 1.47f, 1.46f, 1.42f, 1.39f, 1.45f, 1.44f,
        1.42f, 1.39f, 1.39f, 1.38f, 1.39f, 1.40f, 2.44f, 2.15f, 2.07f, 2.04f, 2.03f, 2.01f, 1.99f, 1.98f, 1.98f, 1.96f,
        1.94f, 1.92f, 1.92f, 1.89f, 1.90f, 1.87f, 1.87f, 1.75f, 1.70f, 1.62f, 1.51f, 1.44f, 1.41f, 1.36f, 1.36f, 1.32f,
        1.45f, 1.46f, 1.48f, 1.40f, 1.50f, 1.50f, 2.60f, 2.21f, 2.15f, 2.06f, 2.00f, 1.96f};
    return z >= 1 && z <= 92 ? table[z - 1] : 1.2f;
  };
  const auto metal = [](int z) {
    return z == 3 || z == 4 || z == 11 || z == 12 || z == 13 || z == 19 || z == 20 || (z >= 21 && z <= 31) ||
           z == 37 || z == 38 || (z >= 39 && z <= 50) || (z >= 55 && z <= 82);
  };
  const auto ae = [](int z) {
    return z == 3 || z == 4 || z == 11 || z == 12 || z == 19 || z == 20 || z == 37 || z == 38 || z == 55 || z == 56;
  };
  const auto factor = [&](int own, int other) {
    if (own == 1) return 1.18f;
    if (own == 8) return ae(other) ? 1.7f : (metal(other) ? 1.4f : 1.35f);
    if (ae(own)) return other == 8 ? 1.45f : 1.25f;
    if (metal(own)) return 1.25f;
    if (own == 14) return 1.22f;
    if (own == 15) return 1.28f;
    return 1.32f;
  };
  const int n = crystal.mNumAtoms;
  const TAtom* atoms = crystal.mAtoms;
  bool oxygen = false, others = false;
  for (int i = 0; i < n; ++i) {
    oxygen |= atoms[i].atomicNumber == 8;
    others |= atoms[i].atomicNumber == 14 || metal(atoms[i].atomicNumber);
  }
  const auto valence = [&](int z) {
    if (z == 1) return 1;
    if (z == 6 || z == 7 || z == 14) return 4;
    if (z == 8) return oxygen && others ? 4 : 2;
    if (z == 12 || z == 13 || z == 16) return 6;
    if (z == 15) return 5;
    return metal(z) ? 8 : 6;
  };
  struct Pair {
    int i, j, zi, zj;
    float d;
    int priority;
  };
  std::vector<Pair> pairs;
  std::vector<float> nearest(size_t(n), 10000.0f);
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) {
      const int zi = atoms[i].atomicNumber, zj = atoms[j].atomicNumber;
      if ((zi == 1 && metal(zj)) || (zj == 1 && metal(zi))) continue;
      if (oxygen && ((metal(zi) && metal(zj)) || (zi == 14 && metal(zj)) || (zj == 14 && metal(zi)))) continue;
      const float k = (zi == 1 || zj == 1) ? 1.35f : ((zi == 8 || zj == 8) ? 1.55f : 1.45f);
      const float limit = std::min(4.0f, (radius(zi) + radius(zj)) * k);
      const int priority = (zi == 1 || zj == 1)                                             ? 0
                           : ((zi == 8 && (zj == 15 || zj == 14)) || (zj == 8 && (zi == 15 || zi == 14))) ? 1
                           : metal(zi) != metal(zj)                                         ? 2
                           : (zi == 6 || zj == 6)                                           ? 3
                                                                                            : 4;
      TVector pi{atoms[i].x, atoms[i].y, atoms[i].z, 0.0};
      crystal.ConvertFromRelativeABCCoordinatesToXYZCoordinates(pi);
      for (int dx = -1, cell = 0; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
          for (int dz = -1; dz <= 1; ++dz, ++cell) {
            if (j == i && cell == 13) continue;
            TVector pj{atoms[j].x + dx, atoms[j].y + dy, atoms[j].z + dz, 0.0};
            crystal.ConvertFromRelativeABCCoordinatesToXYZCoordinates(pj);
            const float d = float(std::sqrt((pj.x - pi.x) * (pj.x - pi.x) + (pj.y - pi.y) * (pj.y - pi.y) +
                                            (pj.z - pi.z) * (pj.z - pi.z)));
            if (d < 0.2f || d > limit) continue;
            pairs.push_back({i, j, zi, zj, d, priority});
            nearest[size_t(i)] = std::min(nearest[size_t(i)], d);
            nearest[size_t(j)] = std::min(nearest[size_t(j)], d);
          }
    }
  std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& p, const Pair& q) {
    if (std::fabs(p.d - q.d) <= 0.001f) return p.priority < q.priority;
    return p.d < q.d;
  });
  struct Group {
    int larger, smaller;
    float shortest, longest;
  };
  std::vector<Group> groups;
  std::vector<int> bonds(size_t(n), 0);
  for (const Pair& c : pairs) {
    if (bonds[size_t(c.i)] >= valence(c.zi) || (c.j != c.i && bonds[size_t(c.j)] >= valence(c.zj))) continue;
    if (c.d > nearest[size_t(c.i)] * factor(c.zi, c.zj) || c.d > nearest[size_t(c.j)] * factor(c.zj, c.zi) ||
        c.d > (radius(c.zi) + radius(c.zj)) * 1.35f)
      continue;
    ++bonds[size_t(c.i)];
    if (c.j != c.i) ++bonds[size_t(c.j)];
    const int larger = std::max(c.zi, c.zj), smaller = std::min(c.zi, c.zj);
    auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
      const float mean = (g.shortest + g.longest) / 2;
      return g.larger == larger && g.smaller == smaller && std::fabs(c.d - mean) <= 0.12f * mean;
    });
    if (group == groups.end()) {
      groups.push_back({larger, smaller, c.d, c.d});
    } else {
      group->shortest = std::min(group->shortest, c.d);
      group->longest = std::max(group->longest, c.d);
    }
  }
  std::stable_sort(groups.begin(), groups.end(), [](const Group& p, const Group& q) {
    if (p.larger != q.larger) return p.larger < q.larger;
    if (p.smaller != q.smaller) return p.smaller < q.smaller;
    return p.shortest < q.shortest;
  });
  std::vector<TBondData> rules;
  for (const Group& g : groups) {
    TBondData rule;
    rule.mAtomicNumber1 = int16_t(g.larger);
    rule.mAtomicNumber2 = int16_t(g.smaller);
    rule.mMaxLength = g.longest * 1.05f;
    rule.mMinLength = g.shortest * 0.95f;
    if (!rules.empty() && rules.back().mAtomicNumber1 == rule.mAtomicNumber1 &&
        rules.back().mAtomicNumber2 == rule.mAtomicNumber2 && rule.mMinLength <= rules.back().mMaxLength)
      rules.back().mMaxLength = std::max(rules.back().mMaxLength, rule.mMaxLength);
    else
      rules.push_back(rule);
  }
  return rules;
}

void ExpectRulesOfEveryPair(TCrystal& crystal, const char* what) {
  const std::vector<TBondData> expected = RulesWeighingEveryPair(crystal);
  const std::vector<TBondData> rules = Rules(crystal);
  ASSERT_FALSE(expected.empty()) << what;
  ASSERT_EQ(rules.size(), expected.size()) << what;
  for (size_t r = 0; r < rules.size(); ++r) {
    EXPECT_EQ(rules[r].mAtomicNumber1, expected[r].mAtomicNumber1) << what << ", rule " << r;
    EXPECT_EQ(rules[r].mAtomicNumber2, expected[r].mAtomicNumber2) << what << ", rule " << r;
    EXPECT_EQ(rules[r].mMinLength, expected[r].mMinLength) << what << ", rule " << r;
    EXPECT_EQ(rules[r].mMaxLength, expected[r].mMaxLength) << what << ", rule " << r;
  }
}

}  // namespace

// The search keeps of each site only the pairs the rules could take (and
// of crowded sites their nearest): the rules are those of weighing every
// pair, on the grid and on the loop, for structures of every kind.
TEST(BondRules, RulesAsWeighingEveryPair) {
  struct Case {
    const char* what;
    double a, b, c, alpha, beta, gamma;
    std::vector<BasisSite> sites;
  };
  const Case cases[] = {
      {"silica, cubic", 24, 24, 24, 90, 90, 90, ScatteredSites({"Si", "O", "O"}, 1200, 1)},
      {"C H N O, triclinic", 20, 23, 19, 63, 112, 74, ScatteredSites({"C", "C", "H", "N", "O"}, 900, 2)},
      {"heavy metals, hexagonal", 22, 22, 16, 90, 90, 120, ScatteredSites({"Cu", "Fe", "Ti", "Ba"}, 700, 3)},
      {"oxide of alkaline earths and transition metals", 18, 18, 18, 90, 90, 90,
       ScatteredSites({"Ca", "O", "Ti", "O", "Sr", "O", "H"}, 800, 11)},
      {"rock-salt block", 5.64 * 4, 5.64 * 4, 5.64 * 4, 90, 90, 90, RockSaltBlock(4)},
      {"oblique cell smaller than its longest bond", 3.1, 3.4, 3.6, 70, 80, 100, ScatteredSites({"Pb", "Bi"}, 12, 5)},
      {"split sites 0.25-0.4 A apart", 30, 30, 30, 90, 90, 90, TwoTightCubes({"C", "O"}, 5, 0.3, 30)},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TCrystal> crystal(MakeCrystal(c.a, c.b, c.c, c.alpha, c.beta, c.gamma, 1, false, c.sites));
    for (const int gridFrom : {INT_MAX, 0}) {
      SCOPED_TRACE(gridFrom);
      const int former = SetPairGridFromForTesting(gridFrom);
      ExpectRulesOfEveryPair(*crystal, c.what);
      SetPairGridFromForTesting(former);
    }
  }
}

// Sites crowded together (two cubes of sites 0.03 Å apart, every pair of a
// cube within bonding reach): the pairs weighed grow with the sites, not
// with their square, and the search ends with rules and a line saying
// which sites kept only their nearest partners.
TEST(BondRules, PairsOfCrowdedSitesGrowWithTheSites) {
  for (const int k : {8, 12}) {
    SCOPED_TRACE(k);
    std::unique_ptr<TCrystal> crystal(
        MakeCrystal(60, 60, 60, 90, 90, 90, 1, false, TwoTightCubes({"Si"}, k, 0.03, 60)));
    const int n = crystal->mNumAtoms;
    ASSERT_EQ(n, 2 * k * k * k);
    CapturingMessageSink sink;
    const auto pairs = crystal->bondCandidates(crystal->mAtoms, n);
    EXPECT_EQ(crystal->mBondSearchEnd, TCrystalObject::BondSearchEnd::kFound);
    EXPECT_LE(pairs.size(), size_t(64) * size_t(n));
    EXPECT_GT(crystal->mBondSearchCrowdedSites, 0);
    const auto rules = Rules(*crystal);
    ASSERT_FALSE(rules.empty());
    EXPECT_EQ(rules[0].mAtomicNumber1, 14);
    EXPECT_TRUE(sink.log().contains("sites lie so close together that each kept its 64 nearest partners"))
        << sink.log().toStdString();
    EXPECT_TRUE(sink.messages().isEmpty());
  }
}

// Sites crowded beyond the atoms of any structure (two cubes of 17 x 17 x
// 17 sites 0.006 Å apart) are refused in words at once, before their
// pairs, which grow with the square of the cluster, are looked at.
TEST(BondRules, SitesCrowdedBeyondAnyStructureAreRefusedInWords) {
  std::unique_ptr<TCrystal> crystal(
      MakeCrystal(60, 60, 60, 90, 90, 90, 1, false, TwoTightCubes({"Si"}, 17, 0.006, 60)));
  CapturingMessageSink sink;
  crystal->mBondsCreated = false;
  crystal->CreateBonds();
  EXPECT_EQ(crystal->mBondSearchEnd, TCrystalObject::BondSearchEnd::kRefused);
  EXPECT_EQ(crystal->mBondList.GetNumberOfBonds(), 0);
  EXPECT_EQ(sink.messages(),
            QStringList({QString::fromUtf8("The bonds of the 9826 sites cannot be found: they lie closer together than "
                                           "the atoms of any structure (site 1, Si, has 4912 others within 3.2 Å)")}));
  EXPECT_FALSE(crystal->MakeBondRules());
}

// Stopped by the run it is part of (the stop made during that run), the
// search says so in the log and leaves the crystal without rules, and the
// painting does not search again; the next command that shows bonds does.
TEST(BondRules, StoppedSearchLeavesNoRulesUntilAsked) {
  std::unique_ptr<TCrystal> crystal(
      MakeCrystal(60, 60, 60, 90, 90, 90, 1, false, TwoTightCubes({"Si"}, 12, 0.03, 60)));
  CapturingMessageSink sink;
  {
    const CalculationScope run(crystal.get());
    gAbort = true;
    crystal->mBondsCreated = false;
    crystal->CreateBonds();
  }
  gAbort = false;
  EXPECT_TRUE(sink.log().contains("Stopped: Finding Bonds of the 3456 sites")) << sink.log().toStdString();
  EXPECT_TRUE(sink.messages().isEmpty());
  EXPECT_EQ(crystal->mBondSearchEnd, TCrystalObject::BondSearchEnd::kStopped);
  EXPECT_EQ(crystal->mBondList.GetNumberOfBonds(), 0);
  EXPECT_TRUE(crystal->mBondsCreated);
  EXPECT_TRUE(crystal->MakeBondRules());
  EXPECT_GT(crystal->mBondList.GetNumberOfBonds(), 0);
}

// A stop made before the search began (Control+Period in a dialog while
// nothing ran, a stop that an earlier run ended without taking) is none of
// the search's: small (no events) or large (events and a display), the
// bonds are found, and no stop is left over after.
TEST(BondRules, AStopFromBeforeTheSearchIsNotItsStop) {
  for (int k : {5, 12}) {
    SCOPED_TRACE(k);
    std::unique_ptr<TCrystal> crystal(
        MakeCrystal(60, 60, 60, 90, 90, 90, 1, false, TwoTightCubes({"Si"}, k, 0.03, 60)));
    CapturingMessageSink sink;
    gAbort = true;
    crystal->mBondsCreated = false;
    EXPECT_TRUE(crystal->MakeBondRules());
    EXPECT_FALSE(gAbort.load());
    gAbort = false;
    EXPECT_EQ(crystal->mBondSearchEnd, TCrystalObject::BondSearchEnd::kFound);
    EXPECT_GT(crystal->mBondList.GetNumberOfBonds(), 0);
    EXPECT_FALSE(sink.log().contains("Stopped")) << sink.log().toStdString();
  }
}

// The search refused in words: no rules, one box naming the search, its
// size and, at its end, what can be had.
static void ExpectTheSearchOf200000SitesRefused(const TCrystal& crystal, const CapturingMessageSink& sink, const char* end) {
  EXPECT_EQ(crystal.mBondSearchEnd, TCrystalObject::BondSearchEnd::kRefused);
  EXPECT_EQ(crystal.mBondList.GetNumberOfBonds(), 0);
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_TRUE(
      sink.messages()[0].startsWith("Unable to allocate sufficient memory: the bond search of the 200000 sites needs "))
      << sink.messages()[0].toStdString();
  EXPECT_TRUE(sink.messages()[0].endsWith(end)) << sink.messages()[0].toStdString();
}

// Under an address-space limit that cannot hold the search, it is refused
// in words, with nothing allocated for it, and the program goes on.
TEST(BondRules, SearchTheMemoryCannotHoldIsRefusedInWords) {
  std::unique_ptr<TCrystal> crystal(
      MakeCrystal(110, 110, 110, 90, 90, 90, 1, false, ScatteredSites({"Si"}, 200000, 3)));
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  const int64_t inUse = AddressSpaceInUseBytes();
  ASSERT_GT(inUse, 0);
  rlimit tight = saved;
  tight.rlim_cur = rlim_t(inUse + (24 << 20));
  if (saved.rlim_max != RLIM_INFINITY && tight.rlim_cur > saved.rlim_max) GTEST_SKIP() << "a hard limit below the test's";
  CapturingMessageSink sink;
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  crystal->mBondsCreated = false;
  crystal->CreateBonds();
  setrlimit(RLIMIT_AS, &saved);
  ExpectTheSearchOf200000SitesRefused(*crystal, sink, " can be had");
  // With the memory back, the next command finds them.
  EXPECT_TRUE(crystal->MakeBondRules());
}

// In a memory cgroup whose usage is mostly clean page cache the search is
// made, the cache counted as room; the same usage held by the program's own
// pages leaves nothing to be had, and the search is refused in words with
// its size and that figure.
TEST(BondRules, ASearchIsMadeOrRefusedAsTheGroupsRoomSays) {
  std::unique_ptr<TCrystal> crystal(
      MakeCrystal(110, 110, 110, 90, 90, 90, 1, false, ScatteredSites({"Si"}, 200000, 3)));
  constexpr int64_t kMB = int64_t(1) << 20, kGroup = 2048 * kMB, kUsed = 2046 * kMB;
  for (const int64_t cache : {int64_t(0), 1900 * kMB}) {
    SCOPED_TRACE(cache ? "usage mostly page cache" : "usage the program's own");
    CapturingMessageSink sink;
    crystal->mBondsCreated = false;
    {
      const PageCacheCgroup group(kGroup, kUsed, cache);
      crystal->CreateBonds();
    }
    if (cache) {
      EXPECT_EQ(crystal->mBondSearchEnd, TCrystalObject::BondSearchEnd::kFound);
      EXPECT_GT(crystal->mBondList.GetNumberOfBonds(), 0);
      EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join('|').toStdString();
      continue;
    }
    ExpectTheSearchOf200000SitesRefused(*crystal, sink, ", 0.0 KB can be had");
  }
}
