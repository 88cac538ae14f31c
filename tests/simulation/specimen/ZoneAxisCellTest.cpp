#include "simulation/specimen/TSpecimen.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/simulation/specimen/SpecimenTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using specimen_test::kDeg;

bool IsIdentity(const TMatrix& m) { return m == TMatrix(1.0); }

struct Built {
  std::unique_ptr<TCrystal> crystal;
  std::unique_ptr<TSpecimen> specimen;
};

Built Build(TCrystal* crystal, TVector zone, int slices = 1, bool threeD = false) {
  Built b{std::unique_ptr<TCrystal>(crystal), std::make_unique<TSpecimen>(crystal)};
  b.specimen->mNumSlices = slices;
  b.specimen->mUse3DPotential = threeD;
  b.specimen->CreateSpecimenUnitCell(zone);
  return b;
}

TEST(ZoneAxisCell, CubicCellsAlongSeveralZones) {
  {
    SCOPED_TRACE("[001] keeps the crystal cell");
    Built b = Build(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false, {{"Cu", 0, 0, 0}, {"O", 0.5, 0.5, 0.25}}),
                    TVector{0, 0, 1, 0});
    EXPECT_TRUE(IsIdentity(b.specimen->mCellVectors));
    EXPECT_TRUE(IsIdentity(b.specimen->mCoordinateTransform));
    EXPECT_TRUE(IsIdentity(b.specimen->mLatticeTransform));
    EXPECT_EQ(b.specimen->mNumBasisAtoms, 2);
    EXPECT_EQ(b.specimen->mNumAtoms, 2);
  }
  {
    SCOPED_TRACE("[002] runs the search");
    Built b = Build(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false, {{"Cu", 0, 0, 0}}), TVector{0, 0, 2, 0});
    EXPECT_FALSE(IsIdentity(b.specimen->mCellVectors));
    EXPECT_NEAR(b.specimen->mA, 4.0, 1e-9);
    EXPECT_NEAR(b.specimen->mC, 4.0, 1e-9);
    EXPECT_EQ(b.specimen->mNumBasisAtoms, 1);
  }
  struct Case {
    int slices;
    bool threeD;
    double b;
  };
  for (const Case& c : {Case{1, false, 4 * M_SQRT2 / 2}, Case{2, true, 4 * M_SQRT2}}) {
    SCOPED_TRACE(testing::Message() << "[110] with " << c.slices << " slices");
    CapturingMessageSink sink;
    Built b = Build(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false, {{"Cu", 0, 0, 0}}), TVector{1, 1, 0, 0}, c.slices,
                    c.threeD);
    const TSpecimen& s = *b.specimen;
    EXPECT_NEAR(s.mA, 4.0, 1e-9);
    EXPECT_NEAR(s.mB, c.b, 1e-6);
    EXPECT_NEAR(s.mC, 4 * M_SQRT2, 1e-6);
    for (double angle : {s.mAlpha, s.mBeta, s.mGamma}) EXPECT_NEAR(angle, 90 * kDeg, 1e-9);
    // c' is [1 1 0] itself.
    EXPECT_NEAR(s.mCellVectors(2, 0), 1.0, 1e-12);
    EXPECT_NEAR(s.mCellVectors(2, 1), 1.0, 1e-12);
    EXPECT_NEAR(s.mCellVectors(2, 2), 0.0, 1e-12);
    EXPECT_EQ(s.mNumBasisAtoms, c.threeD ? 2 : 1);  // volume ratio 1 or 2
    EXPECT_TRUE(sink.log().isEmpty()) << sink.log().toStdString();
  }
}

TEST(ZoneAxisCell, MonoclinicAlong001SearchesAndTakesUnitAxes) {
  Built b = Build(MakeCrystal(7, 5, 6, 90, 110, 90, 1, false, {{"Si", 0.1, 0.2, 0.3}}), TVector{0, 0, 1, 0});
  const TSpecimen& s = *b.specimen;
  // The shortest reflection of the zone is (±1 0 0) (a sin(beta) > b); h
  // becomes (1 0 0) and g (0 1 0), right-handed about [0 0 1].
  EXPECT_NEAR(s.mLatticeTransform(0, 0), 1.0, 1e-12);
  EXPECT_NEAR(s.mLatticeTransform(1, 1), 1.0, 1e-12);
  EXPECT_NEAR(s.mLatticeTransform(0, 1), 0.0, 1e-12);
  EXPECT_NEAR(s.mCellVectors(2, 2), 1.0, 1e-12);
  EXPECT_EQ(s.mNumBasisAtoms, 1);
}

TEST(ZoneAxisCell, SearchFailsWithoutASecondReflection) {
  Built b = Build(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false, {{"Cu", 0, 0, 0}}), TVector{0, 0, 1, 0});
  TVector a, bb, c;
  int ra[2], rb[2], rc[2];
  TVector two[2] = {{0, 0, 0, 0}, {1, 1, 0, 0}};
  b.specimen->mZoneAxis = TVector{1, -1, 0, 0};
  EXPECT_FALSE(b.specimen->FindSpecimenUnitCell(a, bb, c, two, nullptr, 2, ra, rb, rc));
}

TEST(ZoneAxisCell, ZonesWithoutACellFallBackToTheCrystalCellWithAMessage) {
  struct Case {
    TVector zone;
    const char* message;
  };
  // A zero zone has no direction; along [16 17 0] the enumerated indices
  // (|h|, |l| up to 15) give only the row (0 0 l), no second reflection.
  const Case cases[] = {
      {{0, 0, 0, 0}, "Failed to find a suitable unit cell for the specified zoneaxis [0,0,0]!"},
      {{16, 17, 0, 0}, "Failed to find a suitable unit cell for the specified zoneaxis [16,17,0]!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    CapturingMessageSink sink;
    Built b = Build(MakeCrystal(4, 4, 5, 90, 90, 90, 1, false, {{"Cu", 0, 0, 0}}), c.zone);
    EXPECT_TRUE(sink.messages().join("\n").contains(c.message)) << sink.messages().join("\n").toStdString();
    EXPECT_TRUE(IsIdentity(b.specimen->mCellVectors));
    EXPECT_EQ(b.specimen->mZoneAxis, (TVector{0, 0, 1, 0}));
    EXPECT_EQ(b.specimen->mViewDirection, (TVector{0, 0, 1, 0}));
    EXPECT_NEAR(b.specimen->mC, 5.0, 1e-12);
    EXPECT_EQ(b.specimen->mNumBasisAtoms, 1);
  }
}

TEST(ZoneAxisCell, AtomsOnTheFarFacesAreImagesIn2DAndWrapIn3D) {
  struct Case {
    double x;
    bool threeD;
    int found;
    double placedAt;
  };
  const Case cases[] = {
      {1.0, false, 0, 0}, {1.0 - 5e-8, false, 0, 0}, {0.9999, false, 1, 0.9999}, {5e-8, false, 1, 0.0},
      {1.0, true, 1, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "x = " << c.x << (c.threeD ? " in 3-D" : " in 2-D"));
    Built b = Build(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false, {{"Cu", 0.3, 0.5, 0.5}}), TVector{0, 0, 1, 0});
    b.crystal->mAtoms[0].x = c.x;
    TSpecimen& s = *b.specimen;
    s.mUse3DPotential = c.threeD;
    s.mCoordinateTransform = 1.0;
    int only[2] = {0, 0};
    CapturingMessageSink sink;
    s.FindAtomsInNewUnitCell(only, only, only, 2);
    ASSERT_EQ(s.mNumBasisAtoms, c.found);
    if (c.found) {
      EXPECT_NEAR(s.mBasisAtoms[0].x, c.placedAt, 1e-12);
    }
  }
}

// Every specimen atom maps back through mCellVectors onto a crystal atom of
// its element modulo the lattice, each crystal atom appears volume-ratio
// times, c' is parallel to the zone and the Cartesian edges reproduce the
// specimen cell's metric.
void ExpectSameContent(const TSpecimen& s, TCrystal& crystal, TVector zone) {
  const double ratio = s.mVolume / crystal.mVolume;
  ASSERT_NEAR(ratio, std::round(ratio), 1e-6);
  std::vector<int> hits(crystal.mNumAtoms, 0);
  for (int i = 0; i < s.mNumBasisAtoms; ++i) {
    const TAtom& atom = s.mBasisAtoms[i];
    double p[3];
    for (int k = 0; k < 3; ++k)
      p[k] = atom.x * s.mCellVectors(0, k) + atom.y * s.mCellVectors(1, k) + atom.z * s.mCellVectors(2, k);
    int match = -1;
    for (int j = 0; j < crystal.mNumAtoms && match < 0; ++j) {
      const TAtom& c = crystal.mAtoms[j];
      const double d[3] = {p[0] - c.x, p[1] - c.y, p[2] - c.z};
      bool same = c.atomicNumber == atom.atomicNumber;
      for (double v : d) same = same && std::fabs(v - std::round(v)) < 1e-5;
      if (same) match = j;
    }
    ASSERT_GE(match, 0) << "specimen atom " << i;
    ++hits[match];
  }
  for (int n : hits) EXPECT_EQ(n, int(std::round(ratio)));
  TVector c{s.mCellVectors(2, 0), s.mCellVectors(2, 1), s.mCellVectors(2, 2), 0};
  EXPECT_NEAR((c * zone).length(), 0.0, 1e-9);
  EXPECT_GT(c.x * zone.x + c.y * zone.y + c.z * zone.z, 0.0);
  const TVector* edges[3] = {&s.mCellA, &s.mCellB, &s.mCellC};
  const double lengths[3] = {s.mA, s.mB, s.mC};
  for (int k = 0; k < 3; ++k) {
    TVector e{s.mCellVectors(k, 0), s.mCellVectors(k, 1), s.mCellVectors(k, 2), 0};
    EXPECT_NEAR(crystal.LengthOfRealVector(e), lengths[k], 1e-6);
    EXPECT_NEAR(edges[k]->length(), lengths[k], 1e-6);
  }
  const auto dot = [](const TVector* u, const TVector* v) { return u->x * v->x + u->y * v->y + u->z * v->z; };
  EXPECT_NEAR(dot(edges[0], edges[1]), s.mA * s.mB * s.mCosGamma, 1e-6);
  EXPECT_NEAR(dot(edges[0], edges[2]), s.mA * s.mC * s.mCosBeta, 1e-6);
  EXPECT_NEAR(dot(edges[1], edges[2]), s.mB * s.mC * s.mCosAlpha, 1e-6);
}

TEST(ZoneAxisCell, SpecimenHoldsTheCrystalsAtomsForEveryLatticeAndZone) {
  struct Case {
    const char* name;
    double a, b, c, alpha, beta, gamma;
    TVector zone;
  };
  const Case cases[] = {
      {"cubic [110]", 4, 4, 4, 90, 90, 90, {1, 1, 0, 0}},
      {"cubic [111]", 4, 4, 4, 90, 90, 90, {1, 1, 1, 0}},
      {"cubic [210]", 4, 4, 4, 90, 90, 90, {2, 1, 0, 0}},
      {"hexagonal [100]", 3.2, 3.2, 5.2, 90, 90, 120, {1, 0, 0, 0}},
      {"hexagonal [110]", 3.2, 3.2, 5.2, 90, 90, 120, {1, 1, 0, 0}},
      {"monoclinic [001]", 5, 6, 7, 90, 105, 90, {0, 0, 1, 0}},
      {"monoclinic [101]", 5, 6, 7, 90, 105, 90, {1, 0, 1, 0}},
      {"triclinic [011]", 5, 6, 7, 80, 95, 105, {0, 1, 1, 0}},
      {"triclinic [1-21]", 5, 6, 7, 80, 95, 105, {1, -2, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CapturingMessageSink sink;
    Built b = Build(MakeCrystal(c.a, c.b, c.c, c.alpha, c.beta, c.gamma, 1, false,
                                {{"Si", 0.1, 0.2, 0.3}, {"O", 0.6, 0.25, 0.75}, {"O", 0.0, 0.0, 0.0}}),
                    c.zone);
    ExpectSameContent(*b.specimen, *b.crystal, c.zone);
    EXPECT_TRUE(sink.log().isEmpty()) << sink.log().toStdString();
  }
}

}  // namespace

namespace {

// The atoms of silicon's cell along a zone: without a stoppable search and
// under one that runs to its end the same atoms; a search stopped leaves a
// specimen without atoms, said stopped. Silicon along [99 0 1] holds
// 2 (99² + 1) diamond cells of 8 atoms.
TEST(ZoneAxisCell, AStoppableSearchFindsTheSameAtomsOrEndsAtStop) {
  EnsureCrystalResources();
  std::unique_ptr<TCrystal> si(MakeCrystal(5.43, 5.43, 5.43, 90, 90, 90, 227, false, {{"Si", 0.125, 0.125, 0.125}}));
  TVector zone{99, 0, 1, 0};
  TSpecimen plain(si.get(), zone, false);
  EXPECT_EQ(plain.mNumAtoms, 8 * 2 * (99 * 99 + 1));
  {
    StoppableCellSearch search;
    TVector again = zone;
    TSpecimen counted(si.get(), again, false);
    EXPECT_FALSE(search.stopped());
    ASSERT_EQ(counted.mNumAtoms, plain.mNumAtoms);
    for (int i = 0; i < plain.mNumAtoms; i += 997) {
      EXPECT_EQ(counted.mAtoms[i].x, plain.mAtoms[i].x) << i;
      EXPECT_EQ(counted.mAtoms[i].z, plain.mAtoms[i].z) << i;
    }
  }
  StoppableCellSearch search;
  search.stop();
  TVector stoppedZone = zone;
  TSpecimen stopped(si.get(), stoppedZone, false);
  EXPECT_TRUE(search.stopped());
  EXPECT_EQ(stopped.mNumAtoms, 0);
}

}  // namespace
