// Convex shapes (faces from corners, dual, corner cuts, hull construction,
// the inside test against scipy's Delaunay triangulation, mouse rotation)
// and crystal surfaces (the voxel shell of the screen atoms).

#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "core/numeric/NumericHelpers.h"
#include "crystal/TCrystal.h"
#include "crystal/TShape.h"
#include "crystal/TSurface.h"
#include "image/TArray3D.h"
#include "image/TImage3D.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/crystal/GLCanvasSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

std::unique_ptr<TShape> ShapeWithCorners(const std::vector<TVector>& corners) {
  auto shape = std::make_unique<TShape>(static_cast<TCrystalObject*>(nullptr));
  for (const TVector& c : corners) {
    auto* vertex = new TVertex;
    vertex->position = c;
    vertex->index = int(shape->mVertices.count);
    shape->mVertices.AddObject(vertex);
  }
  return shape;
}

std::vector<TVector> CubeCorners() {
  std::vector<TVector> corners;
  for (int i = 0; i < 8; ++i) corners.push_back(TVector{i & 1 ? -1.0 : 1.0, i & 2 ? -1.0 : 1.0, i & 4 ? -1.0 : 1.0, 0});
  return corners;
}

bool SameColor(const TRGBColor& a, const TRGBColor& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

}  // namespace

// ---- convex shapes ----

TEST(ConvexShape, CubeFacesAndItsOctahedralDual) {
  auto cube = ShapeWithCorners(CubeCorners());
  cube->createPlanesFromVerticies();
  ASSERT_EQ(cube->mPlanes.count, 6);
  for (int f = 0; f < 6; ++f) {
    TPlane* face = cube->mPlanes.GetObject(f);
    EXPECT_EQ(face->mCorners.count, 4) << f;
    EXPECT_TRUE(SameColor(face->mColor, RGBgreen)) << f;
    // Every corner of a face lies on the face's plane, one unit out.
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(distance(*face->mCorners.GetObject(k), face), 0.0, 1e-9) << f;
    EXPECT_NEAR(std::fabs(face->mDistance), 1.0, 1e-9) << f;
  }

  std::unique_ptr<TShape> octahedron(cube->dual());
  ASSERT_NE(octahedron, nullptr);
  ASSERT_EQ(octahedron->mVertices.count, 6);
  int onAxes = 0;
  for (int i = 0; i < 6; ++i) {
    const TVector& p = octahedron->mVertices.GetObject(i)->position;
    EXPECT_NEAR(p.length(), std::sqrt(3.0), 1e-6) << i;  // the cube's first corner's distance
    const double big = std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    if (std::fabs(big - std::sqrt(3.0)) < 1e-6) ++onAxes;
  }
  EXPECT_EQ(onAxes, 6);
  ASSERT_EQ(octahedron->mPlanes.count, 8);
  for (int f = 0; f < 8; ++f) {
    EXPECT_EQ(octahedron->mPlanes.GetObject(f)->mCorners.count, 3);
    EXPECT_TRUE(SameColor(octahedron->mPlanes.GetObject(f)->mColor, RGBred));
  }
  // A copy keeps corners (renumbered) and faces but not the crystal.
  TShape copy(octahedron.get());
  EXPECT_EQ(copy.mVertices.count, 6);
  EXPECT_EQ(copy.mPlanes.count, 8);
  EXPECT_EQ(copy.mVertices.GetObject(5)->index, 5);
}

TEST(ConvexShape, CuttingOffACorner) {
  struct Case {
    const char* what;
    int cardinality;  // of every corner
    int index;        // corner to cut
    int cut;
    int newFaces;
    double along;  // of the way from a neighbour towards the corner
  };
  const Case cases[] = {
      {"cut = cardinality: the new corners are the neighbours", 1, 0, 1, 1, 0.0},
      {"half the cardinality: half way along the edges", 2, 0, 1, 1, 0.5},
      {"a corner whose cardinality is below the cut is kept", 1, 0, 2, 0, 0.0},
      {"an index no corner carries changes nothing", 1, 42, 1, 0, 0.0},
  };
  for (const Case& c : cases) {
    auto cube = ShapeWithCorners(CubeCorners());
    cube->createPlanesFromVerticies();
    cube->SetCardinality(c.cardinality);
    cube->shrinkVertex(c.index, c.cut);
    ASSERT_EQ(int(cube->mPlanes.count), 6 + c.newFaces) << c.what;
    ASSERT_EQ(int(cube->mVertices.count), 8 + 3 * c.newFaces) << c.what;
    if (c.newFaces == 0) continue;
    TPlane* cutFace = cube->mPlanes.GetObject(6);
    EXPECT_EQ(cutFace->mCorners.count, 3) << c.what;
    EXPECT_TRUE(SameColor(cutFace->mColor, RGBred)) << c.what;
    // Corner 0 is (1, 1, 1); its neighbours differ in one coordinate, so a
    // new corner has two coordinates 1 and one at -1 + 2 along.
    for (int k = 0; k < 3; ++k) {
      const FPoint3D p = *cutFace->mCorners.GetObject(k);
      const double sum = p.x + p.y + p.z;
      EXPECT_NEAR(sum, 2.0 + (-1.0 + 2.0 * c.along), 1e-6) << c.what;
    }
  }
}

TEST(ConvexShape, FromPointsThroughTheHull) {
  // A cube with negative coordinates and a point inside it.
  std::vector<FPoint3D> points;
  for (const TVector& c : CubeCorners()) points.push_back(FPoint3D(c.x * 2.5 - 1.0, c.y * 2.5, c.z * 2.5));
  points.push_back(FPoint3D(-1.0, 0.2, 0.1));
  TShape shape(points.data(), int(points.size()), 3, nullptr);
  EXPECT_EQ(shape.mCardinality, 3);
  ASSERT_EQ(shape.mPlanes.count, 12);  // two triangles per cube face
  EXPECT_EQ(shape.mVertices.count, 36);  // each triangle's corners, shared ones repeated
  double lowest = 0.0;
  for (int i = 0; i < int(shape.mVertices.count); ++i) {
    const TVector& p = shape.mVertices.GetObject(i)->position;
    EXPECT_NEAR(std::fabs(p.y), 2.5, 1e-12);
    lowest = std::min(lowest, p.x);
  }
  EXPECT_EQ(lowest, -3.5);
  FPoint3D inside(-1.0, 0.0, 0.0), outside(1.6, 0.0, 0.0), centre = shape.center();
  EXPECT_TRUE(shape.isInside(inside));
  EXPECT_TRUE(shape.isInside(centre));
  EXPECT_FALSE(shape.isInside(outside));

  // Coordinates the hull's integers cannot hold are refused; the empty
  // shape then neither divides by zero nor makes a dual.
  CapturingMessageSink sink;
  std::vector<FPoint3D> huge = points;
  huge[3].z = 3.0e6;
  TShape refused(huge.data(), int(huge.size()), 1, nullptr);
  EXPECT_EQ(refused.mPlanes.count, 0);
  ASSERT_EQ(sink.messages().size(), 1u);
  EXPECT_TRUE(sink.messages()[0].contains("Cannot build the convex hull: point 3")) << sink.messages()[0].toStdString();
  const FPoint3D none = refused.center();
  EXPECT_EQ(none, FPoint3D(0, 0, 0));
  FPoint3D any(0, 0, 0);
  EXPECT_FALSE(refused.isInside(any));
  EXPECT_EQ(refused.dual(), nullptr);
  EXPECT_EQ(sink.messages().size(), 2u);
}

TEST(ConvexShape, InsideAgreesWithScipyDelaunay) {
  std::vector<FPoint3D> hull;
  struct Query {
    FPoint3D p;
    bool inside;
  };
  std::vector<Query> queries;
  for (const QString& line : FixtureLines("shape_inside_references.txt")) {
    const QStringList f = line.split(' ', Qt::SkipEmptyParts);
    if (f[0] == "hull") hull.push_back(FPoint3D(f[1].toDouble(), f[2].toDouble(), f[3].toDouble()));
    if (f[0] == "query") queries.push_back({FPoint3D(f[1].toDouble(), f[2].toDouble(), f[3].toDouble()), f[4] == "1"});
  }
  ASSERT_EQ(hull.size(), 50u);
  ASSERT_GT(queries.size(), 900u);
  TShape shape(hull.data(), int(hull.size()), 1, nullptr);
  ASSERT_GT(shape.mPlanes.count, 10);
  int insideCount = 0;
  for (size_t i = 0; i < queries.size(); ++i) {
    EXPECT_EQ(shape.isInside(queries[i].p), queries[i].inside)
        << "query " << i << " at " << queries[i].p.x << ", " << queries[i].p.y << ", " << queries[i].p.z;
    insideCount += queries[i].inside;
  }
  EXPECT_GT(insideCount, 100);  // both answers are well represented
  EXPECT_LT(insideCount, int(queries.size()) - 100);
}

TEST(ConvexShape, MouseTurnsAndShifts) {
  auto shape = ShapeWithCorners(CubeCorners());
  shape->Rotate(10, 0, false);  // 1 degree about y only
  const double c = std::cos(radians(1.0)), s = std::sin(radians(1.0));
  EXPECT_NEAR(shape->mRotationMatrix(0, 0), c, 1e-7);
  EXPECT_NEAR(shape->mRotationMatrix(0, 2), -s, 1e-7);
  EXPECT_NEAR(shape->mRotationMatrix(2, 0), s, 1e-7);
  EXPECT_EQ(shape->mRotationMatrix(1, 1), 1.0);
  EXPECT_NEAR(shape->mDisplayMatrix(0, 2), s, 1e-7);  // the transpose
  const TMatrix turned = shape->mRotationMatrix;
  shape->setCenter(5, 6, 7);
  shape->Rotate(10, 10, true);  // in the plane: (dx - dy) = 0, no turn
  EXPECT_EQ(shape->mRotationMatrix, turned);
  EXPECT_EQ(shape->mDisplayMatrix(0, 3), 5.0);  // the translation is kept
  EXPECT_EQ(shape->mDisplayMatrix(2, 3), 7.0);

  EnsureCrystalGuiApplication();
  QMouseEvent move(QEvent::MouseMove, QPointF(3.4, 2.6), QPointF(3.4, 2.6), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  EXPECT_FALSE(shape->mouseMoveEvent(&move, 5));
  EXPECT_EQ(shape->mDisplayMatrix(0, 3), 5.0);
  EXPECT_TRUE(shape->mouseMoveEvent(&move, 19));
  EXPECT_EQ(shape->mDisplayMatrix(0, 3), 8.0);
  EXPECT_EQ(shape->mDisplayMatrix(1, 3), 3.0);
}

TEST(ConvexShape, PaintsFrontFacesWithCornerCounts) {
  auto cube = ShapeWithCorners(CubeCorners());
  cube->createPlanesFromVerticies();
  cube->SetMagnification(40.0f);
  cube->setCenter(100, 100, 0);
  cube->Rotate(300, 250, false);
  cube->mOpacity = 0.8f;
  EnsureCrystalGuiApplication();
  QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  QPainter painter(&image);
  cube->Draw(painter);
  painter.end();
  SaveCrystalScreenshot(image, "convex_shape_cube");
  int front = 0;
  for (int f = 0; f < 6; ++f) front += cube->mPlanes.GetObject(f)->mFrontFacing;
  EXPECT_EQ(front, 3);  // a turned cube shows three faces
  EXPECT_GT(image.pixelColor(100, 100).green(), 100);
}

// ---- crystal surfaces ----

namespace {

struct ViewAtom {
  float x, y, z, r;
};

void SetScreenAtoms(TCrystal& crystal, const std::vector<ViewAtom>& atoms) {
  crystal.AllocateScreenAtoms(int64_t(atoms.size()));
  crystal.mNumScreenAtoms = int(atoms.size());
  for (size_t i = 0; i < atoms.size(); ++i) {
    SAtom& s = crystal.mScreenAtoms[i];
    s.viewX = atoms[i].x;
    s.viewY = atoms[i].y;
    s.viewZ = atoms[i].z;
    s.atom.radius = atoms[i].r;
  }
}

}  // namespace

TEST(CrystalSurface, ShellOfOneAtom) {
  EnsureCrystalResources();
  TCrystal crystal;
  SetScreenAtoms(crystal, {{0, 0, 0, 1}});
  TImage3D* shown = nullptr;
  SetCrystalSurfaceDisplay([&](TImage3D* image) { shown = image; });
  TSurface surface(&crystal);
  SetCrystalSurfaceDisplay(nullptr);
  ASSERT_NE(surface.mVolume, nullptr);
  EXPECT_EQ(surface.mVolume->nx, 16);
  EXPECT_EQ(surface.mVolume->ny, 16);
  EXPECT_EQ(surface.mVolume->nz, 16);
  EXPECT_EQ(surface.mMinimum[0], -2.0f);
  EXPECT_EQ(surface.mMaximum[2], 2.0f);
  int shell = 0;
  for (int k = 0; k < 16; ++k)
    for (int j = 0; j < 16; ++j)
      for (int i = 0; i < 16; ++i) {
        const double x = -2 + 0.25 * i, y = -2 + 0.25 * j, z = -2 + 0.25 * k;
        const double d2 = x * x + y * y + z * z;
        const float expected = (d2 >= 1.0 && d2 < 1.5) ? 1.0f : 0.0f;
        ASSERT_EQ(surface.mVolume->data[i + 16 * (j + 16 * k)], expected) << i << " " << j << " " << k;
        shell += expected > 0;
      }
  EXPECT_GT(shell, 100);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->name, "Crystal Surface");
  EXPECT_EQ(shown->depth, 16);
  delete shown;
}

// The fill through the atom grid gives exactly the plain loop's volume:
// every voxel against every atom in view order, the first claim kept.
TEST(CrystalSurface, GridFillEqualsThePlainLoop) {
  EnsureCrystalResources();
  std::mt19937 random(48);
  std::uniform_real_distribution<float> position(-6.0f, 6.0f), radius(0.3f, 1.8f);
  std::vector<ViewAtom> atoms;
  for (int i = 0; i < 200; ++i) atoms.push_back({position(random), position(random), position(random), radius(random)});
  atoms.push_back(atoms[7]);  // an atom twice: the first keeps its voxels
  atoms.back().r = atoms[7].r * 1.01f;
  TCrystal crystal;
  SetScreenAtoms(crystal, atoms);
  CapturingMessageSink sink;
  TSurface surface(&crystal);  // no display installed: described in the log
  ASSERT_NE(surface.mVolume, nullptr);
  const int nx = surface.mVolume->nx, ny = surface.mVolume->ny, nz = surface.mVolume->nz;
  int64_t claimed = 0, mismatches = 0;
  float pz = surface.mMinimum[2];
  for (int k = 0; k < nz; ++k, pz += 0.25f) {
    float py = surface.mMinimum[1];
    for (int j = 0; j < ny; ++j, py += 0.25f) {
      float px = surface.mMinimum[0];
      for (int i = 0; i < nx; ++i, px += 0.25f) {
        float value = 0.0f;
        for (const ViewAtom& a : atoms) {
          const float dx = px - a.x, dy = py - a.y, dz = pz - a.z;
          const float q = dx * dx + dy * dy + dz * dz - a.r * a.r;
          if (q >= 0.0f && q < 2.0f * a.r * 0.25f) {
            value = a.r;
            break;
          }
        }
        claimed += value > 0;
        mismatches += surface.mVolume->data[i + int64_t(nx) * (j + int64_t(ny) * k)] != value;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(claimed, 10000);
  EXPECT_TRUE(sink.messages().empty());
}

TEST(CrystalSurface, ViewWithoutAtomsMakesNoVolume) {
  EnsureCrystalResources();
  TCrystal crystal;
  crystal.mNumScreenAtoms = 0;
  CapturingMessageSink sink;
  bool shown = false;
  SetCrystalSurfaceDisplay([&](TImage3D* image) {
    shown = true;
    delete image;
  });
  TSurface surface(&crystal);
  SetCrystalSurfaceDisplay(nullptr);
  EXPECT_EQ(surface.mVolume, nullptr);
  EXPECT_FALSE(shown);
  ASSERT_EQ(sink.messages().size(), 1u);
  EXPECT_TRUE(sink.messages()[0].contains("no atoms"));
}
