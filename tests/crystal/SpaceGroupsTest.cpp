// The operators built from the generator table against python3-spglib's
// operator sets, and the counts, orders and texts of particular groups.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>

#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

using OperatorSet = std::vector<ReferenceOperator>;

// group and setting (1 or 2) -> spglib's operators
std::map<std::pair<int, int>, OperatorSet> ReadReferenceOperators() {
  std::map<std::pair<int, int>, OperatorSet> sets;
  OperatorSet* current = nullptr;
  for (const QString& line : FixtureLines("spacegroup_operators.txt")) {
    const QStringList f = line.split(' ', Qt::SkipEmptyParts);
    if (f[0] == "group") {
      current = &sets[{f[1].toInt(), f[3].toInt()}];
      continue;
    }
    ReferenceOperator op;
    for (int i = 0; i < 9; ++i) op.rotation[size_t(i)] = f[i].toInt();
    for (int i = 0; i < 3; ++i) op.translation[size_t(i)] = f[9 + i].toDouble();
    current->push_back(op);
  }
  return sets;
}

bool SameOperator(const TMatrix& m, const ReferenceOperator& op) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c)
      if (std::fabs(m(r, c) - op.rotation[size_t(3 * r + c)]) > 1e-6) return false;
    double d = m(r, 3) - op.translation[size_t(r)];
    d -= std::nearbyint(d);
    if (std::fabs(d) > 1e-6) return false;
  }
  return true;
}

QString Describe(const TCrystal& crystal) {
  QStringList texts;
  for (int i = 0; i < crystal.mNumSymops; ++i) texts << crystal.mSymopText[i];
  return texts.join("; ");
}

TCrystal* GroupCrystal(int group, bool second) {
  EnsureCrystalResources();
  auto* crystal = new TCrystal;
  crystal->SetSpacegroup(int16_t(group), second);
  return crystal;
}

}  // namespace

TEST(SpaceGroups, EveryGroupEqualsSpglibInBothSettings) {
  const auto reference = ReadReferenceOperators();
  ASSERT_EQ(reference.size(), 230u + 31u);
  int secondSettings = 0;
  for (const auto& [key, expected] : reference) {
    const auto [group, setting] = key;
    std::unique_ptr<TCrystal> crystal(GroupCrystal(group, setting == 2));
    EXPECT_EQ(crystal->mHasAlternativeSetting, reference.count({group, 2}) == 1) << "group " << group;
    if (setting == 2) ++secondSettings;
    ASSERT_EQ(crystal->mNumSymops, int(expected.size()))
        << "group " << group << " setting " << setting << ": " << Describe(*crystal).toStdString();
    for (const ReferenceOperator& op : expected) {
      bool found = false;
      for (int i = 0; i < crystal->mNumSymops && !found; ++i) found = SameOperator(crystal->mSymops[i], op);
      EXPECT_TRUE(found) << "group " << group << " setting " << setting << " lacks an operator of spglib";
    }
    // Every text reads back as its matrix.
    for (int i = 0; i < crystal->mNumSymops; ++i) {
      TMatrix decoded;
      ASSERT_TRUE(DecodeGeneralSymop(crystal->mSymopText[i], &decoded)) << crystal->mSymopText[i];
      for (int e = 0; e < 16; ++e) ASSERT_NEAR(decoded.m[e], crystal->mSymops[i].m[e], 1e-9) << crystal->mSymopText[i];
    }
  }
  EXPECT_EQ(secondSettings, 31);
}

TEST(SpaceGroups, CountsAndOrdersOfParticularGroups) {
  struct Case {
    int group;
    bool second;
    int count;
    std::vector<const char*> leading;  // the first operators, in order
  };
  const Case cases[] = {
      {1, false, 1, {"x,y,z"}},
      {2, false, 2, {"x,y,z", "-x,-y,-z"}},
      {14, false, 4, {"x,y,z", "-x,y+1/2,-z+1/2", "-x,-y,-z", "x,-y+1/2,z+1/2"}},
      {225, false, 192, {"x,y,z", "x,y+1/2,z+1/2", "x+1/2,y,z+1/2", "x+1/2,y+1/2,z"}},
      {227, false, 192, {"x,y,z"}},
      {166, false, 36, {"x,y,z"}},
      {166, true, 12, {"x,y,z", "z,x,y", "y,z,x"}},
      {146, false, 9, {"x,y,z"}},
      {146, true, 3, {"x,y,z", "z,x,y", "y,z,x"}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TCrystal> crystal(GroupCrystal(c.group, c.second));
    ASSERT_EQ(crystal->mNumSymops, c.count) << c.group;
    for (size_t i = 0; i < c.leading.size(); ++i) EXPECT_STREQ(crystal->mSymopText[i], c.leading[i]) << c.group;
  }
  std::unique_ptr<TCrystal> diamond(GroupCrystal(227, true));
  ASSERT_EQ(diamond->mNumSymops, 192);
  EXPECT_STREQ(diamond->mSymopText[4], "-x+3/4,-y+1/4,z+1/2");
}

TEST(SpaceGroups, NumbersOutsideTheTableFallBackToGroupOne) {
  for (int group : {231, 0, -3}) {
    CapturingMessageSink sink;
    std::unique_ptr<TCrystal> crystal(GroupCrystal(group, false));
    EXPECT_EQ(sink.messages(), QStringList{"Unable to read file 'spacegroups.txt' Using Group # 1 !"}) << group;
    EXPECT_EQ(crystal->mNumSymops, 1);
    EXPECT_EQ(crystal->mSpaceGroup, group);  // the number asked for is kept
  }
}

TEST(SpaceGroups, MalformedLinesReadAsFarAsTheyParse) {
  EnsureCrystalResources();
  TCrystal crystal;
  // A generator index outside the table stands for the identity; missing
  // numbers read as 0.
  crystal.GenerateSpcgrp("7 1 2 99 0");
  EXPECT_EQ(crystal.mNumSymops, 2);
  EXPECT_STREQ(crystal.mSymopText[1], "-x,-y,-z");
  crystal.GenerateSpcgrp("");
  EXPECT_EQ(crystal.mNumSymops, 1);
}

TEST(SpaceGroups, GeneratorPowersStopAtNearIdentityAndTwoHundredOperators) {
  EnsureCrystalResources();
  TCrystal crystal;
  // A translation generator never returns to the identity within the
  // powers allowed; the generation still ends.
  crystal.GenerateSpcgrp("1 0 1 1 171717 0");
  EXPECT_LE(crystal.mNumSymops, 7);
  EXPECT_GE(crystal.mNumSymops, 2);
}

TEST(SpaceGroups, TransformGeneratorReexpressesAnOperatorInAnotherSetting) {
  EnsureCrystalResources();
  TCrystal crystal;
  // An origin shift by (1/4, 1/4, 1/4) turns the inversion through the old
  // origin into the inversion through (-1/4, -1/4, -1/4): t = -2 s.
  crystal.mOriginShift = TVector{0.25, 0.25, 0.25, 0.0};
  TMatrix inversion(-1.0);
  inversion(3, 3) = 1.0;
  crystal.TransformGenerator(&inversion);
  for (int r = 0; r < 3; ++r) EXPECT_NEAR(inversion(r, 3), 0.5, 1e-6);
  EXPECT_EQ(inversion(0, 0), -1.0);
}
