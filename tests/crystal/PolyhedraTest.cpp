// Coordination polyhedra of crystals: which sites get a tetrahedron or an
// octahedron, their faces, and the style prototypes.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "crystal/CoordinationShape.h"
#include "tests/crystal/CrystalTestSupport.h"

namespace {

struct Count {
  int tetrahedra = 0, octahedra = 0, hidden = 0;
};

Count Polyhedra(TCrystal& crystal, int centreZ) {
  Count count;
  for (int i = 0; i < crystal.mNumAtoms; ++i) {
    TCoordinationShape* shape = crystal.mAtoms[i].coordinationShape;
    if (!shape) continue;
    EXPECT_EQ(crystal.mAtoms[i].atomicNumber, centreZ);
    const int n = int(shape->mVertices.count);
    if (n == 4) ++count.tetrahedra;
    if (n == 6) ++count.octahedra;
    if (!shape->mShow) ++count.hidden;
    EXPECT_EQ(int(shape->mPlanes.count), n == 4 ? 4 : 8);
  }
  return count;
}

}  // namespace

TEST(Polyhedra, SitesWithFourOrSixNeighbours) {
  struct Case {
    const char* what;
    TCrystal* crystal;
    int centreZ, tetrahedra, octahedra, hidden;
  };
  const Case cases[] = {
      {"rutile: TiO6", MakeCrystal(4.594, 4.594, 2.959, 90, 90, 90, 136, false, {{"Ti", 0, 0, 0}, {"O", 0.3053, 0.3053, 0}}),
       22, 0, 2, 0},
      {"alpha-quartz: SiO4",
       MakeCrystal(4.916, 4.916, 5.405, 90, 90, 120, 154, false, {{"Si", 0.4697, 0, 0.6667}, {"O", 0.4135, 0.2669, 0.7857}}),
       14, 3, 0, 0},
      {"square-planar PtCl4: none",
       MakeCrystal(7, 7, 12, 90, 90, 90, 123, false, {{"Pt", 0, 0, 0}, {"Cl", 0.3286, 0, 0}}), 0, 0, 0, 0},
      {"square-pyramidal PtCl5: none",
       MakeCrystal(7, 7, 12, 90, 90, 90, 99, false, {{"Pt", 0, 0, 0}, {"Cl", 0.3286, 0, 0}, {"Cl", 0, 0, 0.1917}}), 0, 0,
       0, 0},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TCrystal> crystal(c.crystal);
    crystal->FindCoordinationSites();
    const Count count = Polyhedra(*crystal, c.centreZ);
    EXPECT_EQ(count.tetrahedra, c.tetrahedra) << c.what;
    EXPECT_EQ(count.octahedra, c.octahedra) << c.what;
    EXPECT_EQ(count.hidden, c.hidden) << c.what;
    EXPECT_TRUE(crystal->mCoordinationSitesFound) << c.what;
  }
}

TEST(Polyhedra, OxygenCentredOnesStartHiddenAndStylesFollowPrototypes) {
  // Rock-salt MgO: both sites are octahedral; the oxygen ones are hidden.
  std::unique_ptr<TCrystal> mgo(MakeCrystal(4.21, 4.21, 4.21, 90, 90, 90, 225, false,
                                            {{"Mg", 0, 0, 0}, {"O", 0.5, 0.5, 0.5}}));
  mgo->FindCoordinationSites();
  int shown = 0, hidden = 0;
  for (int i = 0; i < mgo->mNumAtoms; ++i) {
    TCoordinationShape* shape = mgo->mAtoms[i].coordinationShape;
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->mVertices.count, 6);
    EXPECT_EQ(shape->mShow, mgo->mAtoms[i].atomicNumber != 8);
    EXPECT_FLOAT_EQ(shape->mOpacity, 0.6f);
    (shape->mShow ? shown : hidden)++;
  }
  EXPECT_EQ(shown, 4);
  EXPECT_EQ(hidden, 4);
  ASSERT_EQ(mgo->mPolyhedraStyles.count, 2);
  // Screen atoms carry copies of their atom's polyhedron.
  int screenShapes = 0;
  for (int s = 0; s < mgo->mNumScreenAtoms; ++s)
    if (mgo->mScreenAtoms[s].atom.coordinationShape) ++screenShapes;
  EXPECT_EQ(screenShapes, mgo->mNumScreenAtoms);

  // A second call changes nothing; an edited prototype reaches every copy.
  TCoordinationShape* first = mgo->mAtoms[0].coordinationShape;
  mgo->FindCoordinationSites();
  EXPECT_EQ(mgo->mAtoms[0].coordinationShape, first);
  for (int s = 0; s < int(mgo->mPolyhedraStyles.count); ++s) {
    TCoordinationShape* style = mgo->mPolyhedraStyles.GetObject(s);
    style->mOpacity = 0.25f;
    style->mShow = true;
  }
  mgo->UpdatePolyhedraStyles();
  for (int i = 0; i < mgo->mNumAtoms; ++i) {
    EXPECT_FLOAT_EQ(mgo->mAtoms[i].coordinationShape->mOpacity, 0.25f);
    EXPECT_TRUE(mgo->mAtoms[i].coordinationShape->mShow);
  }
  for (int s = 0; s < mgo->mNumScreenAtoms; ++s)
    EXPECT_FLOAT_EQ(mgo->mScreenAtoms[s].atom.coordinationShape->mOpacity, 0.25f);
}

TEST(Polyhedra, FacesOfTetrahedraAndOctahedra) {
  auto shapeWith = [](std::vector<TVector> corners) {
    auto shape = std::make_unique<TCoordinationShape>(static_cast<TCrystalObject*>(nullptr));
    for (const TVector& c : corners) {
      auto* vertex = new TVertex;
      vertex->position = c;
      shape->mVertices.AddObject(vertex);
    }
    return shape;
  };
  auto faceCorners = [](TCoordinationShape& shape, int face) {
    std::vector<std::array<double, 3>> corners;
    TPlane* plane = shape.mPlanes.GetObject(face);
    for (int k = 0; k < int(plane->mCorners.count); ++k) {
      const FPoint3D* p = plane->mCorners.GetObject(k);
      corners.push_back({p->x, p->y, p->z});
    }
    return corners;
  };
  auto tetrahedron = shapeWith({{1, 1, 1, 0}, {1, -1, -1, 0}, {-1, 1, -1, 0}, {-1, -1, 1, 0}});
  tetrahedron->createPlanesFromVerticies();
  ASSERT_EQ(tetrahedron->mPlanes.count, 4);
  using P = std::array<double, 3>;
  EXPECT_EQ(faceCorners(*tetrahedron, 2), (std::vector<P>{{1, 1, 1}, {-1, -1, 1}, {1, -1, -1}}));  // (0, 3, 1)

  // Two short bonds along z: the apex is the first short corner, the
  // equator runs in turn, the opposite corner closes the lower faces.
  auto octahedron = shapeWith({{1, 0, 0, 0}, {0, 0, 0.8, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, -0.8, 0}, {0, -1, 0, 0}});
  octahedron->createPlanesFromVerticies();
  ASSERT_EQ(octahedron->mPlanes.count, 8);
  for (int f = 0; f < 8; ++f) {
    const auto corners = faceCorners(*octahedron, f);
    EXPECT_EQ(corners[0][2], f < 4 ? 0.8 : -0.8) << f;
    // Neighbouring equatorial corners are 90 degrees apart.
    EXPECT_EQ(corners[1][0] * corners[2][0] + corners[1][1] * corners[2][1], 0.0) << f;
  }
  // Five corners: no faces, and the construction runs once.
  auto five = shapeWith({{1, 0, 0, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}});
  five->createPlanesFromVerticies();
  EXPECT_EQ(five->mPlanes.count, 0);
  EXPECT_TRUE(five->mPlanesCreated);
  // A copy of a shape without faces builds its own.
  auto copyOf = std::make_unique<TCoordinationShape>(shapeWith({{1, 1, 1, 0}, {1, -1, -1, 0}, {-1, 1, -1, 0}, {-1, -1, 1, 0}}).get());
  EXPECT_EQ(copyOf->mPlanes.count, 4);
  copyOf->setCentralAtom(14, "Si1234567890");
  EXPECT_STREQ(copyOf->mCentralAtomLabel, "Si12345");
  copyOf->setCentralAtom(8, nullptr);
  EXPECT_STREQ(copyOf->mCentralAtomLabel, "Si12345");
  EXPECT_EQ(copyOf->mCentralAtom, 8);
}
