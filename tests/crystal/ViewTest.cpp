// View atoms, extended cells, the view transform and the coordinate
// conversions of a crystal.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "crystal/CoordinationShape.h"
#include "tests/crystal/CrystalTestSupport.h"

namespace {

std::unique_ptr<TCrystal> OneAtom(double x, double y, double z) {
  return std::unique_ptr<TCrystal>(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false, {{"Cu", x, y, z}}));
}

}  // namespace

TEST(ViewAtoms, FaceEdgeAndCornerCopies) {
  struct Case {
    double x, y, z;
    int screenAtoms;
    int faceAtoms;
    bool corner;
  };
  const Case cases[] = {{0, 0, 0, 8, 7, true},           {0, 0.5, 0.5, 2, 1, false},   {0.5, 0.5, 0.5, 1, 0, false},
                        {0, 0, 0.5, 4, 3, false},        {0.000005, 0.5, 0.5, 2, 1, false},
                        {0.0005, 0.5, 0.5, 1, 1, false}};
  for (const Case& c : cases) {
    auto crystal = OneAtom(c.x, c.y, c.z);
    EXPECT_EQ(crystal->mNumScreenAtoms, c.screenAtoms) << c.x << " " << c.y << " " << c.z;
    EXPECT_EQ(crystal->CalculateNumFaceAtoms(), c.faceAtoms) << c.x;
    EXPECT_EQ(crystal->mCornerAtomAtOrigin, c.corner) << c.x;
  }
  // A block of 2 x 1 x 1 cells of a corner atom shows 12 atoms.
  auto crystal = OneAtom(0, 0, 0);
  crystal->CreateView(2, 1, 1);
  crystal->CreateUnitCellViewAtoms();
  EXPECT_EQ(crystal->mNumScreenAtoms, 12);
}

TEST(ViewAtoms, PerspectiveDrawsNearAtomsLarger) {
  auto crystal = OneAtom(0.5, 0.5, 0.5);
  crystal->CreateView(1, 1, 3);
  crystal->CreateUnitCellViewAtoms();
  ASSERT_EQ(crystal->mNumScreenAtoms, 3);
  const int flat = crystal->mScreenAtoms[0].screenRadius;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(crystal->mScreenAtoms[i].screenRadius, flat);
  crystal->mPerspective = 40.0f;
  crystal->CreateUnitCellViewAtoms();
  // Sorted by depth: the last atom is nearest the viewer.
  EXPECT_LT(crystal->mScreenAtoms[0].screenRadius, crystal->mScreenAtoms[2].screenRadius);
  for (int i = 1; i < 3; ++i) EXPECT_GE(crystal->mScreenAtoms[i].viewZ, crystal->mScreenAtoms[i - 1].viewZ);
}

TEST(ViewAtoms, ExtendMakesOneLargerCellInGroupOne) {
  auto crystal = OneAtom(0.5, 0, 0);
  crystal->Extend(2, 1, 1);
  EXPECT_DOUBLE_EQ(crystal->mA, 8.0);
  EXPECT_DOUBLE_EQ(crystal->mB, 4.0);
  EXPECT_DOUBLE_EQ(crystal->mVolume, 128.0);
  EXPECT_EQ(crystal->mSpaceGroup, 1);
  EXPECT_EQ(crystal->mNumSymops, 1);
  EXPECT_STREQ(crystal->mSymopText[0], "x,y,z");
  ASSERT_EQ(crystal->mNumBasisAtoms, 2);
  EXPECT_DOUBLE_EQ(crystal->mBasisAtoms[0].x, 0.25);
  EXPECT_DOUBLE_EQ(crystal->mBasisAtoms[1].x, 0.75);
  EXPECT_EQ(crystal->mNumCellAtoms, 2);
  EXPECT_DOUBLE_EQ(crystal->mAStar, 0.125);

  // A silicon cell extended keeps the density and its shortest distance.
  std::unique_ptr<TCrystal> si(MakeCrystal(5.431, 5.431, 5.431, 90, 90, 90, 227, false, {{"Si", 0, 0, 0}}));
  const float shortest = si->mShortestDistance;
  si->Extend(3, 2, 2);
  EXPECT_EQ(si->mNumCellAtoms, 8 * 12);
  EXPECT_NEAR(si->mShortestDistance, shortest, 1e-4);
  EXPECT_NEAR(si->mShortestDistance, 5.431 * std::sqrt(3.0) / 4 * 1.01, 1e-4);
  si->Extend(0, 1, 1);
  EXPECT_EQ(si->mNumCellAtoms, 96);  // refused
}

TEST(ViewTransform, ViewingDirectionsOrientTheCell) {
  auto crystal = OneAtom(0, 0, 0);
  crystal->SetTransformationMatrix(TVector{0, 0, 1, 0});
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(crystal->mDisplayRotation(r, c), r == c ? 1.0 : 0.0, 1e-12);

  crystal->SetTransformationMatrix(TVector{1, 0, 0, 0});
  const TMatrix& v = crystal->mViewMatrix;
  // a points at the viewer (+z of the view), b along +y.
  EXPECT_NEAR(v(2, 0), 4.0, 1e-9);
  EXPECT_NEAR(v(0, 0), 0.0, 1e-9);
  EXPECT_NEAR(v(1, 1), 4.0, 1e-9);

  // A triclinic cell: the zone axis [111] points along +z of the view.
  std::unique_ptr<TCrystal> triclinic(MakeCrystal(5, 6, 7, 80, 95, 105, 1, false, {{"Cu", 0, 0, 0}}));
  triclinic->SetTransformationMatrix(TVector{1, 1, 1, 0});
  TVector d = triclinic->mViewMatrix * TVector{1, 1, 1, 0};
  EXPECT_NEAR(d.x, 0.0, 1e-9);
  EXPECT_NEAR(d.y, 0.0, 1e-9);
  EXPECT_GT(d.z, 0.0);
  EXPECT_NEAR(triclinic->mViewMatrix(1, 0), 0.0, 1e-9);  // a projects onto +x
  EXPECT_GT(triclinic->mViewMatrix(0, 0), 0.0);
}

TEST(ViewTransform, DisplayRectanglesScaleAndPan) {
  auto crystal = OneAtom(0.5, 0.5, 0.5);
  QRect rect(QPoint(0, 0), QPoint(749, 619));
  crystal->SetDisplayRect(rect);
  EXPECT_EQ(crystal->mDisplayWidth, 750);
  EXPECT_EQ(crystal->mDisplayHeight, 620);

  QRect small(QPoint(0, 0), QPoint(400, 300));
  crystal->UpdateDisplayRect(small);
  EXPECT_EQ(crystal->mDisplayWidth, 401);
  EXPECT_EQ(crystal->mDisplayHeight, 301);
  // (4 + 2) A fill 85 % of the smaller side.
  EXPECT_NEAR(crystal->mScale, 0.85f * 301 / 6.0f, 1e-4);
  EXPECT_EQ(crystal->mScreenCenter[0], 200);
  EXPECT_EQ(crystal->mScreenCenter[1], 150);

  const float panY = crystal->mPanY;
  crystal->PanView(2.7f, -1.2f);
  EXPECT_EQ(crystal->mPanX, 2.0f);
  EXPECT_EQ(crystal->mPanY, panY + 1.0f);

  crystal->SetScale(0.0f, 300.0f);
  EXPECT_EQ(crystal->mDisplayWidth, 401);
}

TEST(ViewTransform, FindAtomTakesTheNearestHit) {
  auto crystal = OneAtom(0.5, 0.5, 0.5);
  crystal->CreateView(1, 1, 2);
  crystal->CreateUnitCellViewAtoms();
  crystal->UpdateViewAtoms();
  ASSERT_EQ(crystal->mNumScreenAtoms, 2);
  for (int i = 0; i < 2; ++i) {
    crystal->mScreenAtoms[i].screenX = 100;
    crystal->mScreenAtoms[i].screenY = 100;
    crystal->mScreenAtoms[i].screenRadius = 1;
  }
  SAtom found;
  QPoint p(102, 102);  // 8 squared pixels away: a hit although the atom is 1 pixel
  ASSERT_TRUE(crystal->findAtom(p, &found));
  EXPECT_EQ(found.link, &crystal->mScreenAtoms[1]);
  EXPECT_EQ(p, QPoint(100, 100));
  QPoint far(103, 102);
  EXPECT_FALSE(crystal->findAtom(far, &found));
  crystal->mScreenAtoms[1].drawingState = kDrawHidden;
  QPoint again(101, 101);
  ASSERT_TRUE(crystal->findAtom(again, &found));
  EXPECT_EQ(found.link, &crystal->mScreenAtoms[0]);
}

TEST(ViewTransform, SortingKeepsSelectionAndShapes) {
  auto crystal = OneAtom(0.5, 0.5, 0.5);
  crystal->AllocateScreenAtoms(5);
  crystal->mNumScreenAtoms = 5;
  const double depths[5] = {3, 1, 4, 0, 2};
  for (int i = 0; i < 5; ++i) crystal->mScreenAtoms[i].viewZ = depths[i];
  auto* shape = new TCoordinationShape(crystal.get());
  crystal->mScreenAtoms[2].atom.coordinationShape = shape;
  crystal->mSelectedAtom = &crystal->mScreenAtoms[0];
  crystal->SortScreenAtoms();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(crystal->mScreenAtoms[i].viewZ, i);
  EXPECT_EQ(crystal->mSelectedAtom->viewZ, 3);
  EXPECT_EQ(crystal->mScreenAtoms[4].atom.coordinationShape, shape);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(crystal->mScreenAtoms[i].atom.coordinationShape, nullptr);
}

TEST(Coordinates, RoundTripsBetweenFrames) {
  std::unique_ptr<TCrystal> crystal(MakeCrystal(5, 6, 7, 80, 95, 105, 1, false, {{"Cu", 0, 0, 0}}));
  crystal->SetDisRotMatrix(xAxis, 0.3f);
  crystal->SetDisRotMatrix(TVector{1, 2, 3, 0}, 0.7f);
  crystal->mViewOffset = TVector{120, 80, 5, 0};
  crystal->mPanX = 3;
  crystal->mPanY = -2;
  const TVector points[] = {{0.1, 0.2, 0.3, 0}, {1.5, -0.25, 2.0, 0}, {0, 0, 0, 0}};
  for (const TVector& p : points) {
    TVector v = p;
    crystal->ConvertFromRelativeABCCoordinatesToXYZCoordinates(v);
    // Cartesian: u a + v b + w c.
    const FPoint3D c = crystal->ConvertFromRelativeABCCoordinatesToXYZCoordinates(FPoint3D(p.x, p.y, p.z));
    EXPECT_NEAR(v.x, c.x, 1e-12);
    crystal->ConvertFromXYZCoordinatesToRelativeABCCoordinates(v);
    EXPECT_NEAR(v.x, p.x, 1e-9);
    EXPECT_NEAR(v.y, p.y, 1e-9);
    EXPECT_NEAR(v.z, p.z, 1e-9);

    TVector view = p;
    crystal->ConvertFromCrystalObjectXYZToViewVector(view);
    crystal->ConvertFromViewToCrystalObjectXYZVector(view);
    EXPECT_NEAR(view.x, p.x, 1e-9);
    EXPECT_NEAR(view.y, p.y, 1e-9);
    EXPECT_NEAR(view.z, p.z, 1e-9);

    TVector block = p;
    crystal->ConvertFromCrystalObjectABCToXYZVector(block);
    crystal->ConvertFromXYZToCrystalObjectABCVector(block);
    EXPECT_NEAR(block.x, p.x, 1e-9);
    EXPECT_NEAR(block.z, p.z, 1e-9);

    TVector abcView = p;
    crystal->ConvertFromCrystalObjectABCToViewVector(abcView);
    crystal->ConvertFromViewToCrystalObjectABCVector(abcView);
    EXPECT_NEAR(abcView.x, p.x, 1e-9);
    EXPECT_NEAR(abcView.y, p.y, 1e-9);
    EXPECT_NEAR(abcView.z, p.z, 1e-9);
  }
  // Cartesian position of (1, 1, 1): the sum of the cell vectors.
  const FPoint3D corner = crystal->ConvertFromRelativeABCCoordinatesToXYZCoordinates(FPoint3D(1, 1, 1));
  const TMatrix& t = crystal->mOrthoMatrix;
  EXPECT_NEAR(corner.x, t(0, 0) + t(1, 0) + t(2, 0), 1e-12);
  EXPECT_NEAR(corner.z, t(2, 2), 1e-12);
}

TEST(Coordinates, BlockCentreIsTheOriginOfTheViewFrame) {
  std::unique_ptr<TCrystal> crystal(MakeCrystal(5, 6, 7, 80, 95, 105, 1, false, {{"Cu", 0, 0, 0}}));
  for (float angle : {0.0f, 0.4f, 1.3f}) {
    crystal->SetDisRotMatrix(yAxis, angle);
    TMatrix v;
    TransposeMatrix(crystal->mOrthoMatrix * crystal->mDisplayRotation, v);
    crystal->mViewMatrix = v;
    crystal->SetCenter();
    TVector centre{0.5, 0.5, 0.5, 0};
    crystal->ConvertFromCrystalObjectABCToXYZVector(centre);
    EXPECT_NEAR(centre.x, 0.0, 1e-9);
    EXPECT_NEAR(centre.y, 0.0, 1e-9);
    EXPECT_NEAR(centre.z, 0.0, 1e-9);
  }
}

namespace {

std::vector<std::array<double, 3>> CrystalPlaneCorners(const TCrystal& crystal) {
  std::vector<std::array<double, 3>> corners;
  for (int i = 0; i < crystal.mNumPlaneCorners; ++i)
    corners.push_back({crystal.mPlaneCorners[i].x, crystal.mPlaneCorners[i].y, crystal.mPlaneCorners[i].z});
  return corners;
}

}  // namespace

TEST(LatticePlanes, PolygonsCutThroughTheBlockCentre) {
  using P = std::array<double, 3>;
  struct Case {
    TVector hkl;
    int cells[3];
    std::vector<P> corners;  // in outline order; empty: no polygon
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, {1, 1, 1}, {}},
      {{1, 0, 0, 0}, {1, 1, 1}, {{0.5, 0, 0}, {0.5, 1, 0}, {0.5, 1, 1}, {0.5, 0, 1}}},
      // x + y = 1 holds two edges along c: they add nothing, and each
      // corner met by two edges is taken once.
      {{1, 1, 0, 0}, {1, 1, 1}, {{1, 0, 0}, {0, 1, 0}, {0, 1, 1}, {1, 0, 1}}},
      {{0, 0, 1, 0}, {2, 1, 3}, {{0, 0, 1.5}, {2, 0, 1.5}, {2, 1, 1.5}, {0, 1, 1.5}}},
  };
  for (const Case& c : cases) {
    auto crystal = OneAtom(0.5, 0.5, 0.5);
    crystal->mPlaneIndices = c.hkl;
    crystal->mNumCellsA = c.cells[0];
    crystal->mNumCellsB = c.cells[1];
    crystal->mNumCellsC = c.cells[2];
    crystal->CreatePlane();
    const auto corners = CrystalPlaneCorners(*crystal);
    ASSERT_EQ(corners.size(), c.corners.size()) << c.hkl.x << c.hkl.y << c.hkl.z;
    for (size_t i = 0; i < corners.size(); ++i)
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(corners[i][size_t(k)], c.corners[i][size_t(k)], 1e-9) << i;
  }

  // (111) through the centre of one cell: a regular hexagon in the plane
  // x + y + z = 1.5, its corners in turn about the normal.
  auto crystal = OneAtom(0.5, 0.5, 0.5);
  crystal->mPlaneIndices = TVector{1, 1, 1, 0};
  crystal->mShowPlane = true;
  crystal->CreateUnitCellViewAtoms();
  const auto hexagon = CrystalPlaneCorners(*crystal);
  ASSERT_EQ(hexagon.size(), 6u);
  EXPECT_NEAR(crystal->mPlaneDistance, 1.5 / std::sqrt(3.0), 1e-6);
  for (size_t i = 0; i < 6; ++i) {
    const P& p = hexagon[i];
    const P& q = hexagon[(i + 1) % 6];
    EXPECT_NEAR(p[0] + p[1] + p[2], 1.5, 1e-9);
    EXPECT_NEAR(std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]), std::sqrt(0.5), 1e-9) << i;
    // Positive turn about (1, 1, 1) from one corner to the next.
    const double c[3] = {p[0] - 0.5, p[1] - 0.5, p[2] - 0.5}, d[3] = {q[0] - 0.5, q[1] - 0.5, q[2] - 0.5};
    EXPECT_GT((c[1] * d[2] - c[2] * d[1]) + (c[2] * d[0] - c[0] * d[2]) + (c[0] * d[1] - c[1] * d[0]), 0.0);
  }

  // A plane that misses the block keeps the previous polygon object.
  TPlane* previous = crystal->mPlane;
  crystal->mPlaneIndices = TVector{0, 0, 0, 0};
  crystal->CreatePlane();
  EXPECT_EQ(crystal->mNumPlaneCorners, 0);
  EXPECT_EQ(crystal->mPlane, previous);
}

TEST(LatticePlanes, CornersSortIntoOutlineOrder) {
  auto square = [](double dx, double dy, double dz) {
    auto plane = std::make_unique<TPlane>();
    for (const auto& p : {FPoint3D(1, 1, 0), FPoint3D(-1, -1, 0), FPoint3D(1, -1, 0), FPoint3D(-1, 1, 0)})
      plane->mCorners.AddObject(new FPoint3D(p.x + dx, p.y + dy, p.z + dz));
    return plane;
  };
  auto order = [](TPlane& plane) {
    std::vector<std::array<double, 3>> corners;
    for (int i = 0; i < int(plane.mCorners.count); ++i) {
      const FPoint3D* c = plane.mCorners.GetObject(i);
      corners.push_back({c->x, c->y, c->z});
    }
    return corners;
  };
  using P = std::array<double, 3>;
  // Counter-clockwise seen from +z, about the centre wherever it lies.
  auto centred = square(0, 0, 0);
  centred->mNormal = TVector{0, 0, 1, 0};
  centred->sort();
  EXPECT_EQ(order(*centred), (std::vector<P>{{1, 1, 0}, {-1, 1, 0}, {-1, -1, 0}, {1, -1, 0}}));
  auto shifted = square(5, 5, 2);
  shifted->mNormal = TVector{0, 0, 1, 0};
  shifted->sort();
  EXPECT_EQ(order(*shifted), (std::vector<P>{{6, 6, 2}, {4, 6, 2}, {4, 4, 2}, {6, 4, 2}}));
  EXPECT_EQ(shifted->mPoint, FPoint3D(0, 0, 2));
  EXPECT_DOUBLE_EQ(shifted->mDistance, -2.0);
  // About the line through the origin along (0, 0, -2): clockwise from +z,
  // and the normal turns towards the plane.
  auto raised = square(0, 0, 3);
  TVector down{0, 0, -2, 0};
  raised->sort(down);
  EXPECT_EQ(order(*raised), (std::vector<P>{{1, 1, 3}, {1, -1, 3}, {-1, -1, 3}, {-1, 1, 3}}));
  EXPECT_EQ(raised->mNormal, (TVector{0, 0, 1, 0}));
  EXPECT_EQ(raised->mPoint, FPoint3D(0, 0, 3));
  EXPECT_DOUBLE_EQ(raised->mDistance, -3.0);
}

// A view made without room reserved for it (it grows to its places at once)
// is the one made in the room its block reserves, atom for atom; sorting it
// again moves nothing. The cell's sites lie on a coarse grid, many on its
// faces, so that many depths are equal.
TEST(ViewAtoms, AViewGrownToItsPlacesIsTheOneMadeInItsRoom) {
  std::vector<BasisSite> sites;
  uint32_t seed = 777;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return double(seed >> 29) / 8.0;
  };
  const char* elements[] = {"Si", "O", "Al"};
  for (int i = 0; i < 3000; ++i) sites.push_back({elements[i % 3], next(), next(), next()});
  auto make = [&](bool reserved) {
    std::unique_ptr<TCrystal> crystal(MakeCrystal(11, 12, 13, 90, 90, 90, 1, false, sites));
    QRect rect(0, 0, 500, 400);
    crystal->CreateView(2, 1, 1);
    crystal->SetDisplayRect(rect);
    TVector zone{1, 1, 2, 0};
    crystal->SetTransformationMatrix(zone);
    if (!reserved) crystal->ReserveScreenAtoms(0);
    crystal->CreateUnitCellViewAtoms();
    return crystal;
  };
  auto reserved = make(true);
  auto grown = make(false);
  const std::span<SAtom> a = reserved->ScreenAtoms(), b = grown->ScreenAtoms();
  ASSERT_EQ(a.size(), b.size());
  ASSERT_GT(a.size(), 3000u);
  EXPECT_LE(int64_t(a.size()), reserved->mScreenAtomCapacity);
  EXPECT_EQ(int64_t(b.size()), grown->mScreenAtomCapacity);
  size_t ties = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].atomIndex, b[i].atomIndex) << i;
    ASSERT_EQ(a[i].atom.x, b[i].atom.x) << i;
    ASSERT_EQ(a[i].atom.y, b[i].atom.y) << i;
    ASSERT_EQ(a[i].atom.z, b[i].atom.z) << i;
    ASSERT_EQ(a[i].viewZ, b[i].viewZ) << i;
    ASSERT_EQ(a[i].screenX, b[i].screenX) << i;
    ASSERT_EQ(a[i].screenY, b[i].screenY) << i;
    ASSERT_EQ(a[i].screenRadius, b[i].screenRadius) << i;
    if (i > 0) {
      ASSERT_LE(a[i - 1].viewZ, a[i].viewZ) << i;
      ties += a[i - 1].viewZ == a[i].viewZ;
    }
  }
  EXPECT_GT(ties, a.size() / 4);
  std::vector<int> before;
  for (const SAtom& atom : a) before.push_back(atom.atomIndex);
  reserved->SortScreenAtoms();
  for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(reserved->ScreenAtoms()[i].atomIndex, before[i]) << i;
}
