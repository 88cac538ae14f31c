// The operator lists made without a crystal equal the crystal's own, in
// both settings, for every group.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "crystal/SpaceGroupOperatorList.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

TEST(SpaceGroupOperatorList, EveryGroupEqualsTheCrystalsOperatorsInBothSettings) {
  EnsureCrystalResources();
  int secondSettings = 0;
  for (int group = 1; group <= 230; ++group)
    for (bool second : {false, true}) {
      SCOPED_TRACE(testing::Message() << "group " << group << (second ? " setting 2" : ""));
      auto crystal = std::make_unique<TCrystal>();
      crystal->SetSpacegroup(int16_t(group), second);
      if (second && !crystal->mHasAlternativeSetting) continue;
      secondSettings += second ? 1 : 0;
      const QList<SymmetryOperation> list = AssembleSpacegroup(group, second);
      ASSERT_EQ(list.size(), crystal->mNumSymops);
      for (int i = 0; i < crystal->mNumSymops; ++i) {
        const TMatrix& m = crystal->mSymops[i];
        for (int r = 0; r < 3; ++r) {
          for (int c = 0; c < 3; ++c) ASSERT_EQ(list[i].rotation[r][c], m(r, c)) << i;
          ASSERT_NEAR(list[i].translation[r], m(r, 3), 1e-6) << i;
        }
        EXPECT_EQ(list[i].operation, QString::fromLatin1(crystal->mSymopText[i]));
      }
    }
  EXPECT_EQ(secondSettings, 31);
}

TEST(SpaceGroupOperatorList, ParticularGroupsAndTheEndsOfTheTable) {
  EnsureCrystalResources();
  const QList<SymmetryOperation> one = AssembleSpacegroup(1);
  ASSERT_EQ(one.size(), 1);
  EXPECT_EQ(one[0].operation, "x,y,z");
  const QList<SymmetryOperation> two = AssembleSpacegroup(2);
  ASSERT_EQ(two.size(), 2);
  EXPECT_EQ(two[1].rotation[0][0], -1);
  EXPECT_EQ(AssembleSpacegroup(14).size(), 4);
  EXPECT_EQ(AssembleSpacegroup(225).size(), 192);
  EXPECT_TRUE(AssembleSpacegroup(0).isEmpty());
  EXPECT_TRUE(AssembleSpacegroup(231).isEmpty());
  // A group without a second setting is built in its only one.
  EXPECT_EQ(AssembleSpacegroup(14, true).size(), 4);
  EXPECT_TRUE(IsIdentity(TMatrix(1.0)));
  EXPECT_TRUE(NewSymop(TMatrix(1.0), {}));
  EXPECT_FALSE(NewSymop(TMatrix(1.0), {TMatrix(1.0)}));
}
