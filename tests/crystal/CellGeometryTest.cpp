// Cell geometry (reciprocal cell, orthogonalisation and metric matrices)
// against numpy, the default crystal, copies and updates.

#include <gtest/gtest.h>

#include <cmath>

#include "core/messaging/FourCharCode.h"
#include "crystal/CoordinationShape.h"
#include "tests/crystal/CrystalTestSupport.h"

namespace {

double Degrees(double radians) { return radians * 180.0 / M_PI; }

}  // namespace

TEST(CellGeometry, ReciprocalCellAndMatricesEqualNumpys) {
  const QStringList lines = FixtureLines("cell_geometry.txt");
  ASSERT_EQ(lines.size(), 25);
  for (const QString& line : lines) {
    const QStringList parts = line.split('|');
    auto numbers = [&](int i) {
      std::vector<double> v;
      for (const QString& f : parts[i].split(' ', Qt::SkipEmptyParts)) v.push_back(f.toDouble());
      return v;
    };
    const auto cell = numbers(0), recip = numbers(1), t = numbers(2), g = numbers(3);
    std::unique_ptr<TCrystal> crystal(
        MakeCrystal(cell[0], cell[1], cell[2], cell[3], cell[4], cell[5], 1, false, {{"Cu", 0.1, 0.2, 0.3}}));
    const std::string what = line.left(60).toStdString();
    EXPECT_NEAR(crystal->mVolume, recip[0], 1e-6 * recip[0]) << what;
    EXPECT_NEAR(crystal->mAStar, recip[1], 1e-6) << what;
    EXPECT_NEAR(crystal->mBStar, recip[2], 1e-6) << what;
    EXPECT_NEAR(crystal->mCStar, recip[3], 1e-6) << what;
    EXPECT_NEAR(Degrees(crystal->mAlphaStar), recip[4], 1e-6) << what;
    EXPECT_NEAR(Degrees(crystal->mBetaStar), recip[5], 1e-6) << what;
    EXPECT_NEAR(Degrees(crystal->mGammaStar), recip[6], 1e-6) << what;
    EXPECT_NEAR(crystal->mRecipVolume, 1.0 / recip[0], 1e-9) << what;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(crystal->mOrthoMatrix(r, c), t[size_t(3 * r + c)], 1e-6) << what << " T" << r << c;
        EXPECT_NEAR(crystal->mMetric(r, c), g[size_t(3 * r + c)], 1e-6 * std::max(1.0, std::fabs(g[size_t(3 * r + c)])))
            << what << " G" << r << c;
      }
  }
}

TEST(CellGeometry, DefaultCrystal) {
  EnsureCrystalResources();
  TCrystal crystal;
  EXPECT_EQ(crystal.mA, 4.0);
  EXPECT_EQ(crystal.mNumBasisAtoms, 1);
  EXPECT_STREQ(crystal.mBasisAtoms[0].symbol, "Cu");
  EXPECT_FLOAT_EQ(float(crystal.mBasisAtoms[0].radius), 1.62f);
  EXPECT_EQ(crystal.mSpaceGroup, 1);
  EXPECT_EQ(crystal.mNumSymops, 1);
  EXPECT_EQ(crystal.mNumCellAtoms, 1);
  EXPECT_DOUBLE_EQ(crystal.mAStar, 0.25);
  EXPECT_DOUBLE_EQ(crystal.mVolume, 64.0);
  EXPECT_DOUBLE_EQ(crystal.mRecipVolume, 1.0 / 64);
  EXPECT_EQ(crystal.mZoneAxis, (TVector{0, 0, 1, 0}));
  EXPECT_EQ(crystal.mType, FourCharCode("crys"));
  EXPECT_EQ(crystal.mDisplayWidth, 750);
  EXPECT_EQ(crystal.mDisplayHeight, 620);
  ASSERT_NE(crystal.GetInfo(), nullptr);
  EXPECT_STREQ(crystal.GetInfo()->text, "Crystal  Zone = [0,0,1]");
  EXPECT_TRUE(crystal.mUpdatePending);
}

TEST(CellGeometry, MonoclinicAndHexagonalCells) {
  std::unique_ptr<TCrystal> mono(MakeCrystal(5, 6, 7, 90, 100, 90, 1, false, {{"Cu", 0, 0, 0}}));
  const double volume = 5 * 6 * 7 * std::sin(100 * M_PI / 180);
  EXPECT_NEAR(mono->mVolume, volume, 1e-9);
  EXPECT_NEAR(mono->mCStar, 5 * 6 / volume, 1e-12);
  EXPECT_NEAR(mono->mCosBetaStar, -std::cos(100 * M_PI / 180), 1e-12);

  std::unique_ptr<TCrystal> tilted(MakeCrystal(4, 5, 6, 100, 90, 90, 1, false, {{"Cu", 0, 0, 0}}));
  EXPECT_NEAR(tilted->mBStar, 1 / (5 * std::sin(100 * M_PI / 180)), 1e-12);

  // 89.5 and 90.4 degrees are kept as they are, not taken for right angles.
  for (double beta : {89.5, 90.4}) {
    std::unique_ptr<TCrystal> nearly(MakeCrystal(5, 6, 7, 90, beta, 90, 1, false, {{"Cu", 0, 0, 0}}));
    EXPECT_NEAR(nearly->mOrthoMatrix(2, 0), 7 * std::cos(beta * M_PI / 180), 1e-12) << beta;
  }

  std::unique_ptr<TCrystal> hexagonal(MakeCrystal(3, 3, 5, 90, 90, 120, 1, false, {{"Cu", 0, 0, 0}}));
  EXPECT_NEAR(hexagonal->mOrthoMatrix(1, 0), -1.5, 1e-12);
  EXPECT_NEAR(hexagonal->mOrthoMatrix(1, 1), 3 * std::sqrt(3.0) / 2, 1e-12);
  EXPECT_EQ(hexagonal->mOrthoMatrix(2, 0), 0.0);
}

TEST(CellGeometry, CopiesAreDeepAndUpdatesResetTheView) {
  std::unique_ptr<TCrystal> source(MakeCrystal(5.64, 5.64, 5.64, 90, 90, 90, 225, false,
                                               {{"Na", 0, 0, 0}, {"Cl", 0.5, 0.5, 0.5}}));
  source->mAtoms[0].coordinationShape = new TCoordinationShape(source.get());
  source->AddCoordinationShape(source->mAtoms[0].coordinationShape);
  source->mBondList.AddBond(new TBondData);
  QString name("rock salt");
  source->SetName(name);
  std::unique_ptr<TCrystal> copy(static_cast<TCrystal*>(source->Copy()));
  EXPECT_STREQ(copy->mName, "rock salt");
  EXPECT_EQ(copy->mNumSymops, 192);
  EXPECT_EQ(copy->mNumCellAtoms, 8);
  EXPECT_NE(copy->mBasisAtoms, source->mBasisAtoms);
  EXPECT_NE(copy->mAtoms[0].coordinationShape, nullptr);
  EXPECT_NE(copy->mAtoms[0].coordinationShape, source->mAtoms[0].coordinationShape);
  EXPECT_EQ(copy->mAtoms[0].coordinationShape->mCrystal, copy.get());
  EXPECT_EQ(copy->mBondList.GetNumberOfBonds(), 1);
  EXPECT_EQ(copy->mCoordinationShapes.count, 1);
  for (int i = 0; i < copy->mNumSymops; ++i)
    for (int e = 0; e < 16; ++e) ASSERT_NEAR(copy->mSymops[i].m[e], source->mSymops[i].m[e], 1e-12);
  copy.reset();
  EXPECT_NE(source->mAtoms[0].coordinationShape, nullptr);  // the source keeps its shapes

  source->mZoneAxis = TVector{1, 1, 0, 0};
  source->Update();
  EXPECT_EQ(source->mZoneAxis, (TVector{0, 0, 1, 0}));
  EXPECT_EQ(source->mCoordinationShapes.count, 0);
  EXPECT_FALSE(source->mUpdatePending);

  // update() takes over the other crystal's basis and operators.
  std::unique_ptr<TCrystal> other(MakeCrystal(5.431, 5.431, 5.431, 90, 90, 90, 227, false, {{"Si", 0, 0, 0}}));
  source->update(other.get());
  EXPECT_EQ(other->mBasisAtoms, nullptr);
  EXPECT_EQ(source->mNumCellAtoms, 8);
  EXPECT_EQ(source->mSpaceGroup, 227);

  // updateBasis takes the unit-cell atoms as a P 1 basis.
  std::unique_ptr<TCrystal> p1(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false, {{"Cu", 0, 0, 0}}));
  p1->updateBasis(source.get());
  EXPECT_EQ(p1->mNumBasisAtoms, 8);
  EXPECT_EQ(p1->mNumCellAtoms, 8);
  EXPECT_EQ(p1->mNumSymops, 1);

  double factor = source->mAtomSizeFactor;
  source->SizeAtoms(true);
  source->SizeAtoms(true);
  source->SizeAtoms(false);
  source->SizeAtoms(false);
  EXPECT_NEAR(source->mAtomSizeFactor, factor, 1e-6);
}

// The polyhedra style prototypes: a copy takes them only when the source
// built its polyhedra; an update empties them and keeps the flag; extending
// or rescaling the cell clears the flag.
TEST(CellGeometry, PolyhedraStylesFollowCopiesUpdatesAndExtensions) {
  std::unique_ptr<TCrystal> source(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false, {{"Ti", 0, 0, 0}}));
  source->mPolyhedraStyles.AddObject(new TCoordinationShape(source.get()));
  std::unique_ptr<TCrystal> unfound(static_cast<TCrystal*>(source->Copy()));
  EXPECT_FALSE(unfound->mCoordinationSitesFound);
  EXPECT_EQ(unfound->mPolyhedraStyles.count, 0);

  source->mCoordinationSitesFound = true;
  std::unique_ptr<TCrystal> found(static_cast<TCrystal*>(source->Copy()));
  EXPECT_TRUE(found->mCoordinationSitesFound);
  ASSERT_EQ(found->mPolyhedraStyles.count, 1);
  EXPECT_NE(found->mPolyhedraStyles.GetObject(0), source->mPolyhedraStyles.GetObject(0));

  found->Update();
  EXPECT_EQ(found->mPolyhedraStyles.count, 0);
  EXPECT_TRUE(found->mCoordinationSitesFound);

  source->Extend(2, 1, 1);
  EXPECT_FALSE(source->mCoordinationSitesFound);
  found->mCoordinationSitesFound = true;
  float factors[3] = {1.5f, 1.0f, 1.0f};
  found->ChangeBoundingVolume(factors);
  EXPECT_FALSE(found->mCoordinationSitesFound);
}
