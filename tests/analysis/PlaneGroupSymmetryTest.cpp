// The symmetry classes of the plane groups: the listed classes of single
// reflections, and a sweep showing every setting's classes are closed.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "analysis/crystallography/PlaneGroupSymmetry.h"

namespace {

struct ClassMember {
  int h, k, code;
  bool operator==(const ClassMember&) const = default;
};

std::vector<ClassMember> classOf(const char* symbol, int h, int k) {
  int hs[kMaxClassMembers], ks[kMaxClassMembers], codes[kMaxClassMembers], n = -1;
  equiv2(hs, ks, codes, h, k, n, symbol);
  std::vector<ClassMember> out;
  for (int i = 0; i < n; ++i) out.push_back({hs[i], ks[i], codes[i]});
  return out;
}

struct ClassCase {
  const char* symbol;
  int h, k;
  std::vector<ClassMember> members;
};

class PlaneGroupClassTable : public ::testing::TestWithParam<ClassCase> {};

TEST_P(PlaneGroupClassTable, GivesTheMembersAndCodesInOrder) {
  const ClassCase& c = GetParam();
  EXPECT_EQ(classOf(c.symbol, c.h, c.k), c.members) << c.symbol << " (" << c.h << ", " << c.k << ")";
}

INSTANTIATE_TEST_SUITE_P(
    Relations, PlaneGroupClassTable,
    ::testing::Values(
        ClassCase{"p6mm", 0, 0, {{0, 0, 1}}}, ClassCase{"p1g1", 0, 0, {{0, 0, 1}}},
        ClassCase{"p1  ", 2, -1, {{2, -1, 1}, {-2, 1, -1}}},
        ClassCase{"p2  ", 2, -1, {{2, -1, 3}, {-2, 1, 3}}},
        ClassCase{"p1g1", 0, 3, {{0, 3, 0}, {0, -3, 0}}}, ClassCase{"p1g1", 0, -3, {{0, -3, 0}, {0, 3, 0}}},
        ClassCase{"p1g1", 0, 4, {{0, 4, 1}, {0, -4, -1}}},
        ClassCase{"pg  ", 2, 1, {{2, 1, 1}, {-2, -1, -1}, {-2, 1, 200}, {2, -1, 300}}},
        ClassCase{"p11g", 1, 2, {{1, 2, 1}, {-1, -2, -1}, {1, -2, 200}, {-1, 2, 300}}},
        ClassCase{"p11g", 3, 0, {{3, 0, 0}, {-3, 0, 0}}},
        ClassCase{"pm  ", 2, 0, {{2, 0, 3}, {-2, 0, 3}}},
        ClassCase{"pm  ", 2, 1, {{2, 1, 1}, {-2, -1, -1}, {-2, 1, 1}, {2, -1, -1}}},
        ClassCase{"c1m1", -3, 2, {{-3, 2, 0}, {3, -2, 0}, {3, 2, 0}, {-3, -2, 0}}},
        ClassCase{"c11m", 1, 2, {{1, 2, 0}, {-1, -2, 0}, {1, -2, 0}, {-1, 2, 0}}},
        ClassCase{"c11m", 2, 2, {{2, 2, 1}, {-2, -2, -1}, {2, -2, 1}, {-2, 2, -1}}},
        ClassCase{"p11m", 0, 2, {{0, 2, 3}, {0, -2, 3}}},
        ClassCase{"p2mm", 1, 2, {{1, 2, 3}, {-1, -2, 3}, {-1, 2, 3}, {1, -2, 3}}},
        ClassCase{"c2mm", 1, 2, {{1, 2, 0}, {-1, -2, 0}, {-1, 2, 0}, {1, -2, 0}}},
        ClassCase{"p2mg", 3, 0, {{3, 0, 0}, {-3, 0, 0}}}, ClassCase{"p2mg", 0, 3, {{0, 3, 3}, {0, -3, 3}}},
        ClassCase{"p2mg", 3, 1, {{3, 1, 3}, {-3, -1, 3}, {3, -1, 1000}, {-3, 1, 1000}}},
        ClassCase{"p2gm", 0, 3, {{0, 3, 0}, {0, -3, 0}}}, ClassCase{"p2gm", 3, 0, {{3, 0, 3}, {-3, 0, 3}}},
        ClassCase{"p2gm", 1, 3, {{1, 3, 3}, {-1, -3, 3}, {-1, 3, 1000}, {1, -3, 1000}}},
        ClassCase{"p2gg", 2, 1, {{2, 1, 3}, {-2, -1, 3}, {2, -1, 1000}, {-2, 1, 1000}}},
        ClassCase{"p2gg", 2, 2, {{2, 2, 3}, {-2, -2, 3}, {2, -2, 3}, {-2, 2, 3}}},
        ClassCase{"p2gg", 0, 1, {{0, 1, 0}, {0, -1, 0}}},
        ClassCase{"p4  ", 2, 1, {{2, 1, 3}, {-1, 2, 3}, {-2, -1, 3}, {1, -2, 3}}},
        ClassCase{"p4mm", 2, 0, {{-2, 0, 3}, {2, 0, 3}, {0, 2, 3}, {0, -2, 3}}},
        ClassCase{"p4mg", 0, 3, {{0, 3, 0}, {-3, 0, 0}, {3, 0, 0}, {0, -3, 0}}},
        ClassCase{"p4gm", 1, 2,
                  {{1, 2, 3}, {2, 1, 1000}, {-2, 1, 3}, {-1, 2, 1000}, {-1, -2, 3}, {-2, -1, 1000}, {2, -1, 3},
                   {1, -2, 1000}}},
        ClassCase{"p3  ", 2, 1, {{2, 1, 1}, {1, -3, 1}, {-3, 2, 1}, {-2, -1, -1}, {-1, 3, -1}, {3, -2, -1}}},
        ClassCase{"p3m1", 1, 1, {{1, 1, 3}, {1, -2, 3}, {-2, 1, 3}, {-1, -1, 3}, {-1, 2, 3}, {2, -1, 3}}},
        ClassCase{"p3m1", 2, 0, {{2, 0, 1}, {0, -2, 1}, {-2, 2, 1}, {-2, 0, -1}, {0, 2, -1}, {2, -2, -1}}},
        ClassCase{"p3m1", 2, 1,
                  {{2, 1, 1}, {1, -3, 1}, {-3, 2, 1}, {-2, -1, -1}, {-1, 3, -1}, {3, -2, -1}, {3, -1, 1},
                   {-2, 3, 1}, {-1, -2, 1}, {-3, 1, -1}, {2, -3, -1}, {1, 2, -1}}},
        ClassCase{"p31m", 2, 0, {{2, 0, 3}, {0, -2, 3}, {-2, 2, 3}, {-2, 0, 3}, {0, 2, 3}, {2, -2, 3}}},
        ClassCase{"p31m", 1, 1, {{1, 1, 1}, {1, -2, 1}, {-2, 1, 1}, {-1, -1, -1}, {-1, 2, -1}, {2, -1, -1}}},
        ClassCase{"p31m", 2, 1,
                  {{2, 1, 1}, {1, -3, 1}, {-3, 2, 1}, {-2, -1, -1}, {-1, 3, -1}, {3, -2, -1}, {1, 2, 1},
                   {-3, 1, 1}, {2, -3, 1}, {-1, -2, -1}, {3, -1, -1}, {-2, 3, -1}}},
        ClassCase{"p6  ", 1, 0, {{1, 0, 3}, {0, -1, 3}, {-1, 1, 3}, {-1, 0, 3}, {0, 1, 3}, {1, -1, 3}}},
        ClassCase{"p6mm", 1, 1, {{1, 1, 3}, {1, -2, 3}, {-2, 1, 3}, {-1, -1, 3}, {-1, 2, 3}, {2, -1, 3}}},
        // Only the first four characters count; an unknown symbol keeps the reflection alone.
        ClassCase{"p2  and more", 1, 1, {{1, 1, 3}, {-1, -1, 3}}}, ClassCase{"xyz ", 1, 1, {{1, 1, 1}}}));

std::set<std::pair<int, int>> indexSet(const std::vector<ClassMember>& members) {
  std::set<std::pair<int, int>> s;
  for (const ClassMember& m : members) s.insert({m.h, m.k});
  return s;
}

TEST(PlaneGroupClasses, EverySettingPartitionsTheReflections) {
  for (const char* symbol : gPlaneGroupSymbols)
    for (int h = -12; h <= 12; ++h)
      for (int k = -12; k <= 12; ++k) {
        const std::vector<ClassMember> base = classOf(symbol, h, k);
        ASSERT_GE(base.size(), 1u);
        ASSERT_LE(base.size(), size_t(kMaxClassMembers));
        const auto indices = indexSet(base);
        EXPECT_EQ(indices.size(), base.size()) << symbol << " repeats a member of (" << h << ", " << k << ")";
        EXPECT_TRUE(indices.count({h, k})) << symbol << " (" << h << ", " << k << ")";
        // Absent classes are absent throughout; a centric class is centric throughout.
        const bool absent = base[0].code == 0;
        for (const ClassMember& m : base) {
          EXPECT_EQ(m.code == 0, absent) << symbol << " (" << h << ", " << k << ")";
          const std::vector<ClassMember> other = classOf(symbol, m.h, m.k);
          EXPECT_EQ(indexSet(other), indices) << symbol << " (" << h << ", " << k << ") vs (" << m.h << ", " << m.k << ")";
          if (!other.empty()) EXPECT_EQ(other[0].code == 3 || other[0].code == 1000, base[0].code == 3 || base[0].code == 1000)
              << symbol << " (" << h << ", " << k << ") vs (" << m.h << ", " << m.k << ")";
        }
      }
}

TEST(PlaneGroupClasses, LatticeClassesFollowTheMetric) {
  EXPECT_TRUE(MetricFitsLatticeClass(kRectangularLattice, 1.0f, 1.5f, 94.9f));
  EXPECT_FALSE(MetricFitsLatticeClass(kRectangularLattice, 1.0f, 1.5f, 95.0f));
  EXPECT_TRUE(MetricFitsLatticeClass(kSquareLattice, 1.0f, 1.02f, 90.0f));
  EXPECT_FALSE(MetricFitsLatticeClass(kSquareLattice, 1.0f, 1.04f, 90.0f));
  EXPECT_TRUE(MetricFitsLatticeClass(kHexagonalLattice, 1.0f, 1.02f, 62.0f));
  EXPECT_FALSE(MetricFitsLatticeClass(kHexagonalLattice, 1.0f, 1.0f, 90.0f));
  EXPECT_EQ(PlaneGroupLatticeClass(13, 22), kRectangularLattice);
  EXPECT_EQ(PlaneGroupLatticeClass(13, 17), kHexagonalLattice);
  EXPECT_EQ(std::string(PlaneGroupSymbol(12, 17)), "p4mg");
  EXPECT_EQ(std::string(PlaneGroupSymbol(17, 22)), "p4gm");
}

}  // namespace
