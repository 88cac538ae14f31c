// Coordination polyhedra of crystals: which sites get a tetrahedron or an
// octahedron, their faces, and the style prototypes.

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/Platform.h"
#include "core/numeric/Abort.h"
#include "core/progress/RunningCalculations.h"
#include "core/numeric/Planes.h"
#include "crystal/CoordinationShape.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/PageCacheCgroup.h"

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


// The polyhedra as the search over every pair of atoms finds them: for each
// merged rule and centre, every atom of the partner element and its images
// in the cells a centre looks into (all 27 along an edge of 10 Å or less;
// along a longer one the centre's own cell, and the cell beyond a face the
// centre lies near once a partner met so far lies beyond the margin
// there), the corners within 1.05 times the rule's longest bond, four not
// in one plane or six. Each atom's corners (fractional offsets) in order,
// and the partner element; a later rule's polyhedron replaces an earlier's.
struct Expected {
  std::vector<std::array<double, 3>> corners;
  int ligand = 0;
};

std::vector<Expected> PairByPairPolyhedra(TCrystal& crystal) {
  std::vector<Expected> expected(size_t(crystal.mNumAtoms));
  std::vector<TBondData> rules;
  int previous1 = -1, previous2 = -1;
  for (int r = 0; r < crystal.mBondList.GetNumberOfBonds(); ++r) {
    const TBondData* rule = crystal.mBondList.GetBond(r);
    if (!rule->mDraw) continue;
    if (rule->mAtomicNumber1 == previous1 && rule->mAtomicNumber2 == previous2 && !rules.empty()) {
      rules.back().mMaxLength = std::max(rules.back().mMaxLength, rule->mMaxLength);
    } else {
      rules.push_back(*rule);
      previous1 = rule->mAtomicNumber1;
      previous2 = rule->mAtomicNumber2;
    }
  }
  const double edges[3] = {crystal.mA, crystal.mB, crystal.mC};
  for (const TBondData& rule : rules) {
    const double cutoff = 1.05 * rule.mMaxLength;
    float margin[3];
    for (int axis = 0; axis < 3; ++axis) margin[axis] = float(1.25 * cutoff / edges[axis]);
    for (int i = 0; i < crystal.mNumAtoms; ++i) {
      const TAtom& centre = crystal.mAtoms[i];
      if (centre.occupancy <= 0.0) continue;
      const double u[3] = {centre.x, centre.y, centre.z};
      TVector centreFraction{centre.x, centre.y, centre.z, 0.0};
      const TVector P = crystal.xyzVector(centreFraction);
      std::vector<std::array<double, 3>> corners;
      int low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
      for (int j = 0; j < crystal.mNumAtoms; ++j) {
        const TAtom& other = crystal.mAtoms[j];
        if (j == i || other.occupancy <= 0.0 || other.atomicNumber == centre.atomicNumber) continue;
        if (!((centre.atomicNumber == rule.mAtomicNumber1 && other.atomicNumber == rule.mAtomicNumber2) ||
              (centre.atomicNumber == rule.mAtomicNumber2 && other.atomicNumber == rule.mAtomicNumber1)))
          continue;
        const double v[3] = {other.x, other.y, other.z};
        for (int axis = 0; axis < 3; ++axis) {
          if (edges[axis] <= 10.0) {
            low[axis] = -1, high[axis] = 1;
          } else if (!(margin[axis] < u[axis] && u[axis] < 1.0f - margin[axis])) {
            if (u[axis] < margin[axis]) {
              if (v[axis] > 1.0f - margin[axis]) low[axis] = -1;
            } else if (u[axis] > 1.0f - margin[axis] && v[axis] < margin[axis]) {
              high[axis] = 1;
            }
          }
        }
        for (int tz = low[2]; tz <= high[2]; ++tz)
          for (int ty = low[1]; ty <= high[1]; ++ty)
            for (int tx = low[0]; tx <= high[0]; ++tx) {
              TVector image{other.x + tx, other.y + ty, other.z + tz, 0.0};
              const TVector d = crystal.xyzVector(image) - P;
              if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) < cutoff)
                corners.push_back({image.x - centre.x, image.y - centre.y, image.z - centre.z});
            }
      }
      if (corners.size() == 4) {
        TVector points[4];
        for (int k = 0; k < 4; ++k) {
          TVector offset{corners[k][0], corners[k][1], corners[k][2], 0.0};
          points[k] = crystal.xyzVector(offset);
        }
        Plane plane(points);
        if (inPlane(points[3], plane)) continue;
      } else if (corners.size() != 6) {
        continue;
      }
      expected[size_t(i)] = {corners,
                             centre.atomicNumber == rule.mAtomicNumber1 ? rule.mAtomicNumber2 : rule.mAtomicNumber1};
    }
  }
  return expected;
}

// The perovskite cell repeated n times along each edge, as one P 1 cell.
std::vector<BasisSite> PerovskiteBlock(int n) {
  const std::vector<BasisSite> cell = {
      {"Sr", 0, 0, 0}, {"Ti", 0.5, 0.5, 0.5}, {"O", 0.5, 0.5, 0}, {"O", 0.5, 0, 0.5}, {"O", 0, 0.5, 0.5}};
  std::vector<BasisSite> sites;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k)
        for (const BasisSite& s : cell) sites.push_back({s.element, (i + s.x) / n, (j + s.y) / n, (k + s.z) / n});
  return sites;
}

// Sites of the elements in turn at random places, the same for a seed.
std::vector<BasisSite> RandomSites(const std::vector<const char*>& elements, int count, uint32_t seed) {
  std::mt19937 draw(seed);
  auto unit = [&] { return double(draw()) / 4294967296.0; };
  std::vector<BasisSite> sites;
  for (int i = 0; i < count; ++i) {
    const double x = unit(), y = unit(), z = unit();
    sites.push_back({elements[size_t(i) % elements.size()], x, y, z});
  }
  return sites;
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

// The polyhedra found through cubes of the atoms are those of the search
// over every pair, corner for corner in the same order: small cells (every
// neighbouring cell looked into), cells longer than 10 Å (only the cells
// beyond a near face), an oblique cell of random sites (where that rule
// misses some images), and more sites than a search runs at once with.
TEST(Polyhedra, SameAsThePairByPairSearch) {
  struct Case {
    const char* what;
    TCrystal* crystal;
    int least;  // polyhedra at least
  };
  const Case cases[] = {
      {"rutile", MakeCrystal(4.594, 4.594, 2.959, 90, 90, 90, 136, false, {{"Ti", 0, 0, 0}, {"O", 0.3053, 0.3053, 0}}),
       2},
      {"alpha-quartz",
       MakeCrystal(4.916, 4.916, 5.405, 90, 90, 120, 154, false, {{"Si", 0.4697, 0, 0.6667}, {"O", 0.4135, 0.2669, 0.7857}}),
       3},
      {"rock salt", MakeCrystal(4.21, 4.21, 4.21, 90, 90, 90, 225, false, {{"Mg", 0, 0, 0}, {"O", 0.5, 0.5, 0.5}}), 8},
      {"perovskite block 3 x 3 x 3 (edges of 11.7 Å)",
       MakeCrystal(3 * 3.905, 3 * 3.905, 3 * 3.905, 90, 90, 90, 1, false, PerovskiteBlock(3)), 27},
      {"random Si and O, oblique cell of 14 Å",
       MakeCrystal(14, 15, 13, 70, 100, 110, 1, false, RandomSites({"Si", "O", "O"}, 180, 3)), 1},
      {"random Ti and O, monoclinic cell of 12 Å",
       MakeCrystal(12, 12.5, 11, 90, 105, 90, 1, false, RandomSites({"Ti", "O", "O"}, 150, 8)), 1},
      {"random Si and O, rhombohedral cell of 40 degrees and 12 Å",
       MakeCrystal(12, 12, 12, 40, 40, 40, 1, false, RandomSites({"Si", "O", "O"}, 60, 5)), 1},
      {"random Ti and O, rhombohedral cell of 40 degrees and 16 Å",
       MakeCrystal(16, 16, 16, 40, 40, 40, 1, false, RandomSites({"Ti", "O", "O"}, 120, 6)), 1},
      {"perovskite block 8 x 8 x 8 (2,560 sites)",
       MakeCrystal(8 * 3.905, 8 * 3.905, 8 * 3.905, 90, 90, 90, 1, false, PerovskiteBlock(8)), 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<TCrystal> crystal(c.crystal);
    ASSERT_TRUE(crystal->MakeBondRules());
    const std::vector<Expected> expected = PairByPairPolyhedra(*crystal);
    ASSERT_TRUE(crystal->FindCoordinationSites());
    int polyhedra = 0;
    for (int i = 0; i < crystal->mNumAtoms; ++i) {
      TCoordinationShape* shape = crystal->mAtoms[i].coordinationShape;
      const Expected& e = expected[size_t(i)];
      ASSERT_EQ(shape != nullptr, !e.corners.empty()) << "atom " << i;
      if (!shape) continue;
      ++polyhedra;
      EXPECT_EQ(shape->mLigandAtom, e.ligand) << "atom " << i;
      ASSERT_EQ(int(shape->mVertices.count), int(e.corners.size())) << "atom " << i;
      for (int k = 0; k < int(e.corners.size()); ++k) {
        const TVector& p = shape->mVertices.GetObject(k)->position;
        EXPECT_EQ((std::array<double, 3>{p.x, p.y, p.z}), e.corners[size_t(k)]) << "atom " << i << " corner " << k;
      }
    }
    EXPECT_GE(polyhedra, c.least);
  }
}

// Stopped by the run it is part of, the search says so in the log and
// leaves the crystal without polyhedra and Show Polyhedra off; the next
// command finds them.
TEST(Polyhedra, StoppedSearchLeavesNoneUntilAskedAgain) {
  std::unique_ptr<TCrystal> crystal(
      MakeCrystal(8 * 3.905, 8 * 3.905, 8 * 3.905, 90, 90, 90, 1, false, PerovskiteBlock(8)));
  ASSERT_TRUE(crystal->MakeBondRules());
  CapturingMessageSink sink;
  {
    const CalculationScope run(crystal.get());
    gAbort = true;
    crystal->ToggleShowPolyhedra();
  }
  gAbort = false;
  EXPECT_TRUE(sink.log().contains("Stopped: Finding Polyhedra of the 2560 sites")) << sink.log().toStdString();
  EXPECT_FALSE(crystal->mShowPolyhedra);
  EXPECT_FALSE(crystal->mCoordinationSitesFound);
  for (int i = 0; i < crystal->mNumAtoms; ++i) ASSERT_EQ(crystal->mAtoms[i].coordinationShape, nullptr);
  EXPECT_EQ(crystal->mPolyhedraStyles.count, 0);
  crystal->ToggleShowPolyhedra();
  EXPECT_TRUE(crystal->mShowPolyhedra);
  int octahedra = 0;
  for (int i = 0; i < crystal->mNumAtoms; ++i)
    if (const TCoordinationShape* shape = crystal->mAtoms[i].coordinationShape) octahedra += shape->mVertices.count == 6;
  EXPECT_EQ(octahedra, 512);
  crystal->ToggleShowPolyhedra();
  EXPECT_FALSE(crystal->mShowPolyhedra);
}

// A stop made before Show Polyhedra (Control+Period in a dialog while
// nothing ran) is none of its search's: the polyhedra are found, small
// structure or large.
TEST(Polyhedra, AStopFromBeforeTheSearchIsNotItsStop) {
  for (int cells : {3, 8}) {
    SCOPED_TRACE(cells);
    std::unique_ptr<TCrystal> crystal(
        MakeCrystal(cells * 3.905, cells * 3.905, cells * 3.905, 90, 90, 90, 1, false, PerovskiteBlock(cells)));
    gAbort = true;
    crystal->ToggleShowPolyhedra();
    EXPECT_FALSE(gAbort.load());
    gAbort = false;
    EXPECT_TRUE(crystal->mShowPolyhedra);
    int octahedra = 0;
    for (int i = 0; i < crystal->mNumAtoms; ++i)
      if (const TCoordinationShape* shape = crystal->mAtoms[i].coordinationShape) octahedra += shape->mVertices.count == 6;
    EXPECT_EQ(octahedra, cells * cells * cells);
  }
}

// The bytes the view counts before it makes its polyhedra are the bytes
// the polyhedra take (the heap's growth over the crystal's and the view's
// shapes, 512 octahedra each here): a count well below lets a view past the
// memory through to fail half made, one well above refuses views that fit.
TEST(Polyhedra, TheBytesCountedAreTheBytesTaken) {
#if defined(QUORIN_ADDRESS_SANITIZER) || defined(QUORIN_THREAD_SANITIZER)
  GTEST_SKIP() << "the sanitizers' allocators keep their own accounts";
#else
  std::unique_ptr<TCrystal> crystal(
      MakeCrystal(8 * 3.905, 8 * 3.905, 8 * 3.905, 90, 90, 90, 1, false, PerovskiteBlock(8)));
  ASSERT_TRUE(crystal->MakeBondRules());
  (void)crystal->ScreenAtoms();
  const size_t before = mallinfo2().uordblks;
  crystal->ToggleShowPolyhedra();
  const size_t after = mallinfo2().uordblks;
  ASSERT_TRUE(crystal->mShowPolyhedra);
  int64_t counted = 0;
  for (int i = 0; i < crystal->mNumAtoms; ++i)
    if (const TCoordinationShape* shape = crystal->mAtoms[i].coordinationShape)
      counted += PolyhedronBytes(int(shape->mVertices.count));
  for (const SAtom& screen : crystal->ScreenAtoms())
    if (const TCoordinationShape* shape = screen.atom.coordinationShape)
      counted += PolyhedronBytes(int(shape->mVertices.count));
  const double taken = double(after) - double(before);
  EXPECT_GT(counted, 0.9 * taken) << counted << " counted, " << taken << " taken";
  RecordProperty("counted_over_taken", std::to_string(double(counted) / taken));
  EXPECT_LT(counted, 1.5 * taken) << counted << " counted, " << taken << " taken";
#endif
}

// Under an address-space limit that cannot hold the polyhedra, Show
// Polyhedra is refused in words naming the view and its size before any is
// made: the crystal and its view stay as they were drawn, and with the
// memory back the next command makes them.
TEST(Polyhedra, AViewTheMemoryCannotHoldIsRefusedInWords) {
  // Room for the search (16 MB beyond the 32 MB kept for FFTW) but not for
  // the view.
  std::unique_ptr<TCrystal> crystal(
      MakeCrystal(12 * 3.905, 12 * 3.905, 12 * 3.905, 90, 90, 90, 1, false, PerovskiteBlock(12)));
  ASSERT_TRUE(crystal->MakeBondRules());
  (void)crystal->ScreenAtoms();
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  const int64_t inUse = AddressSpaceInUseBytes();
  ASSERT_GT(inUse, 0);
  rlimit tight = saved;
  tight.rlim_cur = rlim_t(inUse + (48 << 20));
  if (saved.rlim_max != RLIM_INFINITY && tight.rlim_cur > saved.rlim_max) GTEST_SKIP() << "a hard limit below the test's";
  CapturingMessageSink sink;
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  crystal->ToggleShowPolyhedra();
  setrlimit(RLIMIT_AS, &saved);
  EXPECT_FALSE(crystal->mShowPolyhedra);
  for (int i = 0; i < crystal->mNumAtoms; ++i) ASSERT_EQ(crystal->mAtoms[i].coordinationShape, nullptr);
  for (const SAtom& screen : crystal->ScreenAtoms()) ASSERT_EQ(screen.atom.coordinationShape, nullptr);
  EXPECT_EQ(crystal->mPolyhedraStyles.count, 0);
  ASSERT_EQ(sink.messages().size(), 1) << sink.messages().join("|").toStdString();
  EXPECT_TRUE(sink.messages()[0].startsWith(
      "Unable to allocate sufficient memory: the polyhedra view of the 8640 sites needs "))
      << sink.messages()[0].toStdString();
  EXPECT_TRUE(sink.messages()[0].endsWith(" can be had")) << sink.messages()[0].toStdString();
  crystal->ToggleShowPolyhedra();
  EXPECT_TRUE(crystal->mShowPolyhedra);
}

// Show Polyhedra in a memory cgroup whose usage is mostly clean page cache
// makes the view; the same usage held by the program's own pages refuses
// it in words, with the view's size and what can be had, before any
// polyhedron is made.
TEST(Polyhedra, AViewIsMadeOrRefusedAsTheGroupsRoomSays) {
  std::unique_ptr<TCrystal> crystal(
      MakeCrystal(12 * 3.905, 12 * 3.905, 12 * 3.905, 90, 90, 90, 1, false, PerovskiteBlock(12)));
  ASSERT_TRUE(crystal->MakeBondRules());
  (void)crystal->ScreenAtoms();
  constexpr int64_t kMB = int64_t(1) << 20, kGroup = 2048 * kMB, kUsed = 2046 * kMB;
  for (const int64_t cache : {int64_t(0), 1900 * kMB}) {
    SCOPED_TRACE(cache ? "usage mostly page cache" : "usage the program's own");
    CapturingMessageSink sink;
    {
      const PageCacheCgroup group(kGroup, kUsed, cache);
      crystal->ToggleShowPolyhedra();
    }
    if (cache) {
      EXPECT_TRUE(crystal->mShowPolyhedra);
      EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join('|').toStdString();
      continue;
    }
    EXPECT_FALSE(crystal->mShowPolyhedra);
    for (int i = 0; i < crystal->mNumAtoms; ++i) ASSERT_EQ(crystal->mAtoms[i].coordinationShape, nullptr);
    ASSERT_EQ(sink.messages().size(), 1) << sink.messages().join("|").toStdString();
    EXPECT_TRUE(sink.messages()[0].startsWith("Unable to allocate sufficient memory: the polyhedra "))
        << sink.messages()[0].toStdString();
    EXPECT_TRUE(sink.messages()[0].endsWith(", 0.0 KB can be had")) << sink.messages()[0].toStdString();
  }
}
