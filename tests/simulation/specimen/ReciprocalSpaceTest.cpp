// The kinematical reciprocal-space computations: shell enumeration, the
// reflection list (its bounds, cap, absences and geometry against gemmi),
// sorts, angles, the angle search and the plane pairs.
#include "simulation/specimen/ReciprocalSpace.h"

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "crystal/TCrystal.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/TestPaths.h"

namespace {

using Triple = std::tuple<int, int, int>;

// Lines of tests/simulation/fixtures/reciprocal_reference.txt (python3-gemmi
// and numpy), split into words.
std::vector<QStringList> Reference(const QString& kind) {
  QFile file(SourceTreePath("tests/simulation/fixtures/reciprocal_reference.txt"));
  std::vector<QStringList> lines;
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return lines;
  for (const QString& line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)) {
    QStringList words = line.split(' ', Qt::SkipEmptyParts);
    if (words.value(0) == kind) lines.push_back(words);
  }
  return lines;
}

std::unique_ptr<TCrystal> Silicon() {
  EnsureCrystalResources();
  return std::unique_ptr<TCrystal>(MakeCrystal(5.43, 5.43, 5.43, 90, 90, 90, 227, true, {{"Si", 0.125, 0.125, 0.125, 1.0, 0.45}}));
}
std::unique_ptr<TCrystal> Copper() {
  EnsureCrystalResources();
  return std::unique_ptr<TCrystal>(MakeCrystal(3.615, 3.615, 3.615, 90, 90, 90, 225, false, {{"Cu", 0, 0, 0}}));
}
std::unique_ptr<TCrystal> Cubic4() {
  EnsureCrystalResources();
  return std::unique_ptr<TCrystal>(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false, {{"Cu", 0, 0, 0}}));
}

Triple Key(const TVector& v) { return {int(std::lround(v.x)), int(std::lround(v.y)), int(std::lround(v.z))}; }

std::set<Triple> Listed(const ReflectionList& list) {
  std::set<Triple> keys;
  for (const ReflectionRow& row : list.rows) keys.insert(Key(row.hkl));
  return keys;
}

TEST(ShellEnumeration, VisitsEachShellSurfaceOnceInShellOrderWithinItsBounds) {
  struct Case {
    ShellBounds bounds;
    int lastShell;
  };
  for (const Case& c : {Case{{}, 4}, Case{{2, 3, 1}, 4}, Case{{0, 2, 4}, 5}}) {
    std::vector<Triple> visited;
    ForEachShellTriple(0, c.lastShell, c.bounds, [&](int h, int k, int l) {
      visited.emplace_back(h, k, l);
      return true;
    });
    std::set<Triple> expected;
    auto within = [](int bound, int v) { return bound < 0 || std::abs(v) <= bound; };
    for (int h = -c.lastShell; h <= c.lastShell; ++h)
      for (int k = -c.lastShell; k <= c.lastShell; ++k)
        for (int l = -c.lastShell; l <= c.lastShell; ++l)
          if (within(c.bounds.h, h) && within(c.bounds.k, k) && within(c.bounds.l, l)) expected.insert({h, k, l});
    EXPECT_EQ(std::set<Triple>(visited.begin(), visited.end()), expected);
    EXPECT_EQ(visited.size(), expected.size()) << "a triple was visited twice";
    // Shells in order, and inside a shell h ascending by magnitude, + before -.
    auto shell = [](const Triple& t) { return std::max({std::abs(std::get<0>(t)), std::abs(std::get<1>(t)), std::abs(std::get<2>(t))}); };
    for (size_t i = 1; i < visited.size(); ++i) ASSERT_LE(shell(visited[i - 1]), shell(visited[i]));
  }
  std::vector<Triple> first;
  ForEachShellTriple(1, 1, {}, [&](int h, int k, int l) {
    first.emplace_back(h, k, l);
    return first.size() < 4;
  });
  EXPECT_EQ(first, (std::vector<Triple>{{0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, 1, 1}}));
}

TEST(ReflectionList, CubicCellListsEveryReflectionUpToGMaxWithTheCentralBeamFirst) {
  auto crystal = Cubic4();
  const auto counts = Reference("count");
  ASSERT_EQ(counts.size(), 1u);
  const ReflectionList list = ListReflections(*crystal, *crystal, 200.0f, 2.0f);
  // Every h, k, l with h² + k² + l² <= 64, not the first 512 of a capacity
  // hmax·kmax·lmax; the cap is not reached.
  EXPECT_EQ(int(list.rows.size()), counts[0][4].toInt());
  EXPECT_EQ(list.leftOut, 0);
  EXPECT_TRUE(Listed(list).count({8, 0, 0}));
  EXPECT_TRUE(Listed(list).count({0, 0, -8}));
  EXPECT_TRUE(Listed(list).count({4, 4, 4}));
  ASSERT_FALSE(list.rows.empty());
  EXPECT_EQ(Key(list.rows[0].hkl), (Triple{0, 0, 0}));
  EXPECT_EQ(list.rows[0].spacing, 0.0f);
  EXPECT_EQ(list.rows[0].extinctionDistance, 0.0f);
  EXPECT_NEAR(list.rows[0].structureFactor, crystal->ScatteringFactor(0.0f, 1, 29, 0.5f), 1e-4);
  for (size_t i = 1; i < list.rows.size(); ++i) ASSERT_LE(list.rows[i - 1].length, list.rows[i].length);
}

TEST(ReflectionList, SmallGMaxOrEmptyCellGivesNoRows) {
  auto crystal = Cubic4();
  EXPECT_TRUE(ListReflections(*crystal, *crystal, 200.0f, 0.1f).rows.empty());  // 0.1 / 0.25 rounds to 0
  EXPECT_TRUE(ListReflections(*crystal, *crystal, 200.0f, 0.0f).rows.empty());
  EXPECT_TRUE(ListReflections(*crystal, *crystal, 200.0f, -1.0f).rows.empty());
  crystal->mNumAtoms = 0;
  EXPECT_TRUE(ListReflections(*crystal, *crystal, 200.0f, 2.0f).rows.empty());
}

TEST(ReflectionList, BeyondTheCapacityListsTheSmallestGAndCountsTheRest) {
  auto crystal = Cubic4();
  const ReflectionList list = ListReflections(*crystal, *crystal, 200.0f, 2.0f, 100);
  ASSERT_EQ(list.rows.size(), 100u);
  EXPECT_EQ(list.leftOut, 2109 - 100);
  // The 100 smallest |g| (h² + k² + l² of the 100th lattice point is 5).
  std::vector<int> sums;
  for (int h = -8; h <= 8; ++h)
    for (int k = -8; k <= 8; ++k)
      for (int l = -8; l <= 8; ++l) sums.push_back(h * h + k * k + l * l);
  std::sort(sums.begin(), sums.end());
  for (const ReflectionRow& row : list.rows)
    EXPECT_LE(std::lround(row.length * row.length * 16.0f), sums[99]) << row.hkl.x << row.hkl.y << row.hkl.z;

  // A large cell is collected in several passes of |g|: the same rule.
  EnsureCrystalResources();
  std::unique_ptr<TCrystal> large(MakeCrystal(40, 40, 40, 90, 90, 90, 1, false, {{"Cu", 0, 0, 0}}));
  const ReflectionList big = ListReflections(*large, *large, 200.0f, 1.0f);
  ASSERT_EQ(int(big.rows.size()), kMaxReflectionRows);
  int64_t inside = 0, shorter = 0;
  const float longest = big.rows.back().length;
  for (int h = -40; h <= 40; ++h)
    for (int k = -40; k <= 40; ++k)
      for (int l = -40; l <= 40; ++l) {
        const int s = h * h + k * k + l * l;
        inside += s <= 1600;
        shorter += s < std::lround(longest * longest * 1600.0f);
      }
  EXPECT_EQ(big.leftOut, inside - kMaxReflectionRows);
  EXPECT_LE(shorter, kMaxReflectionRows) << "a shorter reflection was left out";
}

TEST(ReflectionList, SpacingAndLengthEqualGemmiUnitCell) {
  EnsureCrystalResources();
  std::map<QString, std::unique_ptr<TCrystal>> crystals;
  for (const QStringList& cell : Reference("cell"))
    crystals[cell[1]].reset(MakeCrystal(cell[2].toDouble(), cell[3].toDouble(), cell[4].toDouble(), cell[5].toDouble(),
                                        cell[6].toDouble(), cell[7].toDouble(), 1, false, {{"Si", 0.1, 0.2, 0.3}}));
  const auto lines = Reference("dg");
  ASSERT_EQ(lines.size(), 18u);
  std::map<QString, ReflectionList> lists;
  for (auto& [name, crystal] : crystals) lists[name] = ListReflections(*crystal, *crystal, 200.0f, 1.0f);
  for (const QStringList& line : lines) {
    const Triple key{line[2].toInt(), line[3].toInt(), line[4].toInt()};
    const ReflectionList& list = lists[line[1]];
    auto row = std::find_if(list.rows.begin(), list.rows.end(), [&](const ReflectionRow& r) { return Key(r.hkl) == key; });
    ASSERT_NE(row, list.rows.end()) << line.join(' ').toStdString();
    EXPECT_NEAR(row->spacing, line[5].toDouble(), 2e-6 * line[5].toDouble()) << line.join(' ').toStdString();
    EXPECT_NEAR(row->length, line[6].toDouble(), 2e-6 * line[6].toDouble()) << line.join(' ').toStdString();
  }
}

TEST(ReflectionList, FaceCentredAndDiamondAbsences) {
  auto copper = Copper();
  auto silicon = Silicon();
  const auto cu = Listed(ListReflections(*copper, *copper, 200.0f, 2.0f));
  const auto si = Listed(ListReflections(*silicon, *silicon, 200.0f, 2.0f));
  for (Triple absent : {Triple{1, 0, 0}, Triple{1, 1, 0}, Triple{0, -1, 0}}) EXPECT_FALSE(cu.count(absent));
  for (Triple present : {Triple{1, 1, 1}, Triple{2, 0, 0}, Triple{2, 2, 0}}) EXPECT_TRUE(cu.count(present));
  for (Triple absent : {Triple{2, 0, 0}, Triple{2, 2, 2}, Triple{0, 0, -2}}) EXPECT_FALSE(si.count(absent));
  for (Triple present : {Triple{1, 1, 1}, Triple{2, 2, 0}, Triple{4, 0, 0}}) EXPECT_TRUE(si.count(present));
}

TEST(ReflectionList, ExtinctionDistanceOfSilicon220At100kV) {
  // ξ(220) of silicon at 100 kV is about 76 nm in the textbook tables
  // (Hirsch et al., 757 Å); the fits and B make a few percent.
  auto silicon = Silicon();
  const ReflectionList list = ListReflections(*silicon, *silicon, 100.0f, 1.0f);
  auto row = std::find_if(list.rows.begin(), list.rows.end(), [](const ReflectionRow& r) { return Key(r.hkl) == Triple{2, 2, 0}; });
  ASSERT_NE(row, list.rows.end());
  EXPECT_NEAR(row->extinctionDistance, 757.0, 757.0 * 0.05);
}

TEST(ReflectionList, SortsByLengthStructureFactorAndExtinctionDistance) {
  auto silicon = Silicon();
  ReflectionList list = ListReflections(*silicon, *silicon, 200.0f, 1.5f);
  ASSERT_GT(list.rows.size(), 20u);
  SortReflections(list.rows, 2);
  for (size_t i = 1; i < list.rows.size(); ++i)
    ASSERT_GE(list.rows[i - 1].structureFactor, list.rows[i].structureFactor);
  SortReflections(list.rows, 3);
  for (size_t i = 1; i < list.rows.size(); ++i)
    ASSERT_LE(list.rows[i - 1].extinctionDistance, list.rows[i].extinctionDistance);
  const auto before = Listed(list);
  SortReflections(list.rows, 7);  // no such order: unchanged
  SortReflections(list.rows, 1);
  for (size_t i = 1; i < list.rows.size(); ++i) ASSERT_LE(list.rows[i - 1].length, list.rows[i].length);
  EXPECT_EQ(Listed(list), before);
}

TEST(ReciprocalAngles, AnglesOfParallelOrthogonalAndOblique) {
  auto crystal = Cubic4();
  auto angle = [&](TVector a, TVector b) {
    return AngleBetweenReflections(*crystal, a, b, float(crystal->LengthOfRecipVector(a)), float(crystal->LengthOfRecipVector(b)));
  };
  EXPECT_EQ(angle({1, 0, 0}, {2, 0, 0}), 0.0f);
  EXPECT_EQ(angle({1, 1, 0}, {-1, -1, 0}), 180.0f);
  EXPECT_NEAR(angle({1, 0, 0}, {0, 1, 0}), 90.0f, 1e-4);
  EXPECT_NEAR(angle({1, 1, 1}, {1, -1, 1}), std::acos(1.0 / 3.0) * 180.0 / M_PI, 1e-3);
  EXPECT_NEAR(angle({1, 0, 0}, {1, 1, 0}), 45.0f, 1e-4);
}

TEST(ReciprocalAngles, ZoneAxesAreReducedOnlyByTheSmallestIndex) {
  EXPECT_EQ(ZoneAxisOfReflections({2, 0, 0}, {0, 2, 0}), (TVector{0, 0, 1, 0}));
  EXPECT_EQ(ZoneAxisOfReflections({3, -2, 0}, {0, 0, 2}), (TVector{-4, -6, 0, 0}));
  EXPECT_EQ(ZoneAxisOfReflections({1, 1, 1}, {2, 2, 0}), (TVector{-1, 1, 0, 0}));
}

TEST(AngleSearch, CandidatesWithoutExclusionAreTheFirstThousandOfTheShells) {
  auto silicon = Silicon();
  const auto all = AngleSearchCandidates(*silicon, *silicon, false);
  ASSERT_EQ(int(all.size()), kMaxAngleCandidates);
  // Shells 1 to 4 whole (26 + 98 + 218 + 386 = 728), then 272 of shell 5.
  std::map<int, int> perShell;
  for (const auto& c : all) ++perShell[int(std::max({std::fabs(c.hkl.x), std::fabs(c.hkl.y), std::fabs(c.hkl.z)}))];
  EXPECT_EQ(perShell, (std::map<int, int>{{1, 26}, {2, 98}, {3, 218}, {4, 386}, {5, 272}}));
  for (size_t i = 1; i < all.size(); ++i) ASSERT_LE(all[i - 1].length, all[i].length);
}

TEST(AngleSearch, ExclusionKeepsNoReflectionThatGemmiFindsForbidden) {
  auto silicon = Silicon();
  const auto absent = Reference("siabsent");
  ASSERT_EQ(absent.size(), 19u);
  auto forbidden = [&](const TVector& g) {
    const int h = int(std::lround(g.x)), k = int(std::lround(g.y)), l = int(std::lround(g.z));
    return absent[size_t(h + 9)][2][(k + 9) * 19 + (l + 9)] == QChar('1');
  };
  const auto kept = AngleSearchCandidates(*silicon, *silicon, true);
  ASSERT_FALSE(kept.empty());
  std::set<Triple> keys;
  for (const auto& c : kept) {
    EXPECT_FALSE(forbidden(c.hkl)) << c.hkl.x << " " << c.hkl.y << " " << c.hkl.z;
    keys.insert(Key(c.hkl));
  }
  for (Triple t : {Triple{1, 1, 1}, Triple{2, 2, 0}, Triple{3, 1, 1}, Triple{-1, 1, -1}}) EXPECT_TRUE(keys.count(t));
  silicon->mNumAtoms = 0;
  EXPECT_TRUE(AngleSearchCandidates(*silicon, *silicon, true).empty());
}

TEST(AngleSearch, MethodsRecordPairsInExaminationOrderUpTo64) {
  auto silicon = Silicon();
  const auto candidates = AngleSearchCandidates(*silicon, *silicon, true);
  auto pairOf = [&](const AngleMatch& m) { return std::make_pair(Key(candidates[size_t(m.first)].hkl), Key(candidates[size_t(m.second)].hkl)); };

  // Method 0 at 70.53 degrees among the eight 111 reflections finds each
  // of the 12 pairs in both orders.
  const std::vector<ReflectionOfLength> low(candidates.begin(), candidates.begin() + 8);
  AngleSearchCriteria criteria;
  criteria.angle = 70.5;
  criteria.angleTolerance = 1.0;
  const auto both = MatchReflectionAngles(*silicon, low, criteria);
  ASSERT_EQ(both.size(), 24u);
  std::multiset<std::pair<Triple, Triple>> found;
  for (const AngleMatch& m : both) {
    EXPECT_NEAR(m.angle, 70.53f, 1e-2);
    found.insert(pairOf(m));
  }
  for (const auto& [a, b] : found) EXPECT_EQ(found.count({b, a}), 1u);

  // All candidates: no more than 64 records.
  criteria.angle = 45.0;
  criteria.angleTolerance = 5.0;
  EXPECT_EQ(int(MatchReflectionAngles(*silicon, candidates, criteria).size()), kMaxAngleMatches);

  // Method 2: the first reflection matches spacing 1 (d 111 = 3.135), the
  // second spacing 2 (d 220 = 1.920); 111 and 220 are perpendicular or at 35.26.
  criteria.method = 2;
  criteria.angle = 90.0;
  criteria.spacing1 = 3.135;
  criteria.spacing2 = 1.92;
  criteria.angleTolerance = 0.5;
  const auto spacings = MatchReflectionAngles(*silicon, candidates, criteria);
  ASSERT_FALSE(spacings.empty());
  for (const AngleMatch& m : spacings) {
    EXPECT_NEAR(1.0f / candidates[size_t(m.first)].length, 3.135f, 0.01f);
    EXPECT_NEAR(1.0f / candidates[size_t(m.second)].length, 1.92f, 0.01f);
  }
  // Method 1: the ratio d1/d2 of the record is the searched one, whichever
  // order the pair was examined in.
  criteria.method = 1;
  criteria.ratio = 3.135 / 1.92;
  criteria.ratioTolerance = 1.0;
  const auto ratios = MatchReflectionAngles(*silicon, candidates, criteria);
  ASSERT_FALSE(ratios.empty());
  for (const AngleMatch& m : ratios)
    EXPECT_NEAR(candidates[size_t(m.second)].length / candidates[size_t(m.first)].length, criteria.ratio, 0.02);
  criteria.method = 5;
  EXPECT_TRUE(MatchReflectionAngles(*silicon, candidates, criteria).empty());
  criteria.method = 0;
  EXPECT_TRUE(MatchReflectionAngles(*silicon, {}, criteria).empty());
}

TEST(PlaneCalculator, SignVariantsAndPairs) {
  EXPECT_EQ(SignVariants({1, 0, 0}), (std::vector<TVector>{{1, 0, 0}, {-1, 0, 0}}));
  EXPECT_EQ(SignVariants({0, 2, 3}).size(), 4u);
  EXPECT_EQ(SignVariants({1, 1, 1}).size(), 8u);
  EXPECT_EQ(SignVariants({0, 0, 0}).size(), 1u);

  auto crystal = Cubic4();
  const auto orthogonal = PlanePairs(*crystal, {1, 0, 0}, {0, 1, 0});
  ASSERT_EQ(orthogonal.size(), 4u);
  std::multiset<double> zones;
  for (const PlanePair& p : orthogonal) {
    EXPECT_NEAR(p.angle, 90.0f, 1e-4);
    EXPECT_EQ(p.zone.x, 0.0);
    EXPECT_EQ(p.zone.y, 0.0);
    zones.insert(p.zone.z);
  }
  EXPECT_EQ(zones, (std::multiset<double>{-1, -1, 1, 1}));
  // 8 x 8 variants less the 16 parallel or antiparallel pairs.
  EXPECT_EQ(PlanePairs(*crystal, {1, 1, 1}, {1, 1, 1}).size(), 48u);
  // 0 0 0 has no angle to anything.
  EXPECT_TRUE(PlanePairs(*crystal, {0, 0, 0}, {1, 1, 0}).empty());
  EXPECT_TRUE(PlanePairs(*crystal, {1, 1, 0}, {0, 0, 0}).empty());
}

}  // namespace
