// Polygon planes (ordering of corners, normals, distances), the user's
// surface planes (hit test, opacity, painted and OpenGL drawing) and the
// drawing of coordination polyhedra (apex choice, faces, outward normals
// against a numpy/scipy reference, painted and OpenGL forms).

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTextStream>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "crystal/CoordinationShape.h"
#include "crystal/CrystalSurfacePlane.h"
#include "crystal/TCrystalObject.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/crystal/GLCanvasSupport.h"
#include "core/messaging/FourCharCode.h"

namespace {

using P3 = std::array<double, 3>;

std::vector<P3> PlaneCorners(TPlane& plane) {
  std::vector<P3> out;
  for (int i = 0; i < int(plane.mCorners.count); ++i) {
    const FPoint3D* c = plane.mCorners.GetObject(i);
    out.push_back({c->x, c->y, c->z});
  }
  return out;
}

void AddCorners(TPlane& plane, const std::vector<P3>& corners) {
  for (const P3& c : corners) plane.mCorners.AddObject(new FPoint3D(c[0], c[1], c[2]));
}

std::unique_ptr<TCoordinationShape> ShapeWith(const std::vector<P3>& corners, TCrystalObject* crystal = nullptr) {
  auto shape = std::make_unique<TCoordinationShape>(crystal);
  for (const P3& c : corners) {
    auto* vertex = new TVertex;
    vertex->position = TVector{c[0], c[1], c[2], 0.0};
    vertex->index = int(shape->mVertices.count);
    shape->mVertices.AddObject(vertex);
  }
  return shape;
}

// A crystal object whose view is the identity: view x = x, view y = 200 - y.
std::unique_ptr<TCrystalObject> IdentityView() {
  auto crystal = std::make_unique<TCrystalObject>();
  crystal->mScale = 1.0f;
  crystal->mDisplayHeight = 200;
  return crystal;
}

QImage Paint(const std::function<void(QPainter&)>& paint, int size, QColor background) {
  EnsureCrystalGuiApplication();
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(background);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  paint(painter);
  painter.end();
  return image;
}

}  // namespace

// ---- polygon planes ----

TEST(PolygonPlane, SortingOrdersTheOutlineAndSetsThePlane) {
  struct Case {
    const char* what;
    std::vector<P3> corners;
    TVector normal;    // the plane's normal before sort(), or n for sort(n)
    bool aboutOrigin;  // sort(n) rather than sort()
    std::vector<P3> order;
    P3 point;
    double distance;
    TVector normalAfter;
  };
  const Case cases[] = {
      {"square, counter-clockwise about +z",
       {{1, 1, 0}, {-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}},
       {0, 0, 1, 0},
       false,
       {{1, 1, 0}, {-1, 1, 0}, {-1, -1, 0}, {1, -1, 0}},
       {0, 0, 0},
       0.0,
       {0, 0, 1, 0}},
      {"the square shifted: sorted about its centre",
       {{6, 6, 2}, {4, 4, 2}, {6, 4, 2}, {4, 6, 2}},
       {0, 0, 1, 0},
       false,
       {{6, 6, 2}, {4, 6, 2}, {4, 4, 2}, {6, 4, 2}},
       {0, 0, 2},
       -2.0,
       {0, 0, 1, 0}},
      {"about the origin along n = (0, 0, -2): clockwise seen from +z",
       {{1, 1, 3}, {-1, -1, 3}, {1, -1, 3}, {-1, 1, 3}},
       {0, 0, -2, 0},
       true,
       {{1, 1, 3}, {1, -1, 3}, {-1, -1, 3}, {-1, 1, 3}},
       {0, 0, 3},
       -3.0,
       {0, 0, 1, 0}},
      {"equal keys keep their order",
       {{1, 0, 1}, {0, 2, 1}, {0, 1, 1}, {-1, 0, 1}},
       {0, 0, 1, 0},
       true,
       {{1, 0, 1}, {0, 2, 1}, {0, 1, 1}, {-1, 0, 1}},
       {0, 0, 1},
       -1.0,
       {0, 0, 1, 0}},
      {"equal keys the other way round",
       {{1, 0, 1}, {0, 1, 1}, {0, 2, 1}, {-1, 0, 1}},
       {0, 0, 1, 0},
       true,
       {{1, 0, 1}, {0, 1, 1}, {0, 2, 1}, {-1, 0, 1}},
       {0, 0, 1},
       -1.0,
       {0, 0, 1, 0}},
      {"one corner is kept, the plane still set", {{2, 3, 4}}, {0, 0, 1, 0}, false, {{2, 3, 4}}, {0, 0, 4}, -4.0,
       {0, 0, 1, 0}},
      {"a plane through the origin keeps n's direction, no NaN",
       {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}},
       {0, 0, 3, 0},
       true,
       {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}},
       {0, 0, 0},
       0.0,
       {0, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    TPlane plane;
    AddCorners(plane, c.corners);
    TVector n = c.normal;
    if (c.aboutOrigin) {
      plane.sort(n);
    } else {
      plane.mNormal = n;
      plane.sort();
    }
    EXPECT_EQ(PlaneCorners(plane), c.order) << c.what;
    EXPECT_NEAR(plane.mPoint.x, c.point[0], 1e-12) << c.what;
    EXPECT_NEAR(plane.mPoint.y, c.point[1], 1e-12) << c.what;
    EXPECT_NEAR(plane.mPoint.z, c.point[2], 1e-12) << c.what;
    EXPECT_NEAR(plane.mDistance, c.distance, 1e-12) << c.what;
    EXPECT_EQ(plane.mNormal, c.normalAfter) << c.what;
    EXPECT_EQ(plane.mNormal.t, c.normalAfter.t) << c.what;
  }
}

TEST(PolygonPlane, DistancesNormalsAndCopies) {
  TPlane plane;
  plane.mNormal = TVector{0, 0, 1, 0};
  plane.mPoint = FPoint3D(5, 5, 1);
  plane.mDistance = 123.0;  // not used by the point-to-plane distance
  FPoint3D above(0, 0, 3), below(7, -2, -1), a(1, 2, 2), b(4, 6, 2);
  EXPECT_DOUBLE_EQ(distance(above, plane), 2.0);
  EXPECT_DOUBLE_EQ(distance(below, &plane), -2.0);
  EXPECT_DOUBLE_EQ(distance(a, b), 5.0);
  EXPECT_EQ(distance(a, a), 0.0);
  FPoint3D p(3, 4, 100);
  QPoint origin(0, 0);
  EXPECT_DOUBLE_EQ(distance(p, origin), 5.0);  // z is ignored
  FPoint f{3, 4}, g{0, 0};
  EXPECT_DOUBLE_EQ(distance(f, g), 5.0);
  EXPECT_DOUBLE_EQ(distance(f, origin), 5.0);

  // Three corners give the normal pointing away from the origin; fewer set
  // nothing (no normal of NaNs).
  TPlane few;
  AddCorners(few, {{0, 0, 2}, {1, 0, 2}});
  few.calculateNormal();
  EXPECT_FALSE(few.mNormalKnown);
  EXPECT_EQ(few.mNormal, (TVector{0, 0, 0, 0}));
  TPlane empty;
  const FPoint3D centre = empty.center();
  EXPECT_EQ(centre, FPoint3D(0, 0, 0));
  AddCorners(few, {{0, 1, 2}});
  few.mDistance = 7.0;
  few.calculateNormal();
  EXPECT_TRUE(few.mNormalKnown);
  EXPECT_NEAR(few.mNormal.z, 1.0, 1e-12);
  EXPECT_NEAR(few.mPoint.z, 2.0, 1e-12);
  EXPECT_EQ(few.mDistance, 7.0);
  few.setDistanceFromOrigin(3.0f);
  EXPECT_NEAR(few.mPoint.z, 3.0, 1e-12);
  EXPECT_EQ(few.mDistance, -3.0);

  // A copy owns new corners.
  few.mColor = RGBgreen;
  few.mOpacity = 0.25f;
  TPlane copy(&few);
  copy.mCorners.GetObject(0)->x = 42.0;
  EXPECT_EQ(few.mCorners.GetObject(0)->x, 0.0);
  EXPECT_EQ(copy.mCorners.count, 3);
  EXPECT_EQ(copy.mOpacity, 0.25f);
  EXPECT_EQ(copy.mColor.green, RGBgreen.green);
  EXPECT_EQ(copy.mNormal, few.mNormal);
}

// ---- surface planes ----

TEST(SurfacePlane, HitsNearTheCentreAndTheEdgesOnly) {
  auto crystal = IdentityView();
  // A square from 50 to 150 in view x and y.
  FPoint3D first(50, 150, 0);
  TCrystalSurfacePlane plane(crystal.get(), first);
  AddCorners(plane, {{150, 150, 0}, {150, 50, 0}, {50, 50, 0}});
  EXPECT_EQ(plane.GetType(), FourCharCode("sPln"));
  struct Case {
    QPoint at;
    bool hit;
    const char* what;
  };
  const Case cases[] = {
      {{100, 100}, true, "the centre"},
      {{107, 100}, true, "7 px from the centre"},
      {{108, 100}, false, "8 px from the centre, far from the edges"},
      {{100, 54}, true, "4 px inside the first edge"},
      {{54, 100}, true, "4 px from the closing edge (last to first corner)"},
      {{56, 100}, false, "6 px from the closing edge"},
      {{146, 120}, true, "4 px from an edge"},
      {{200, 100}, false, "outside"},
  };
  for (const Case& c : cases) {
    QPoint at = c.at;
    EXPECT_EQ(plane.InObject(at), c.hit) << c.what;
  }
  FPoint3D only(20, 180, 0);  // view (20, 20)
  TCrystalSurfacePlane single(crystal.get(), only);
  QPoint near(27, 20), far(29, 20);
  EXPECT_TRUE(single.InObject(near));
  EXPECT_FALSE(single.InObject(far));
}

TEST(SurfacePlane, OpacityPercentRoundTripsAndCopies) {
  auto crystal = IdentityView();
  FPoint3D first(1, 2, 3);
  TCrystalSurfacePlane plane(crystal.get(), first);
  EXPECT_EQ(plane.OpacityPercent(), 50);
  EXPECT_FALSE(plane.mFinished);
  // Entering a percentage and opening the prompt again shows the same
  // number: 0.29 in single precision lies below 0.29, and truncating it
  // would show 28 and lower the opacity at every confirmation.
  for (int percent : {29, 53, 59, 25, 0, 100}) {
    plane.SetOpacityPercent(percent);
    EXPECT_FLOAT_EQ(plane.mOpacity, percent / 100.0f) << percent;
    EXPECT_EQ(plane.OpacityPercent(), percent) << percent;
  }
  plane.mFinished = true;
  plane.mColor = RGBgreen;
  TCrystalSurfacePlane copy(&plane);
  EXPECT_EQ(copy.mCrystal, crystal.get());
  EXPECT_TRUE(copy.mFinished);
  EXPECT_FLOAT_EQ(copy.mOpacity, 0.5f);  // a copy starts as a new plane does
  EXPECT_EQ(copy.mColor.green, RGBgreen.green);
  EXPECT_EQ(copy.GetType(), FourCharCode("sPln"));
}

TEST(SurfacePlane, PaintedTranslucentWithConstructionMarks) {
  auto crystal = IdentityView();
  FPoint3D first(40, 160, 1);
  TCrystalSurfacePlane plane(crystal.get(), first);
  AddCorners(plane, {{160, 160, 1}, {100, 40, 1}});
  plane.mColor = RGBblue;
  // Under construction: green crosses at the corners; the blue fill lies
  // translucent over the black background.
  const QImage building = Paint([&](QPainter& p) { plane.Draw(p); }, 200, Qt::black);
  SaveCrystalScreenshot(building, "surface_plane_building");
  const QColor cross = building.pixelColor(40, 37);  // the cross's upper arm, outside the fill
  EXPECT_GT(cross.green(), 100);
  EXPECT_LT(cross.red(), 100);
  const QColor inside = building.pixelColor(100, 100);
  EXPECT_GT(inside.blue(), 90);
  EXPECT_LT(inside.blue(), 170);  // half the blue over black

  plane.mFinished = true;
  plane.Select(true);
  plane.SetOpacityPercent(30);
  const QImage finished = Paint([&](QPainter& p) { plane.Draw(p); }, 200, Qt::white);
  SaveCrystalScreenshot(finished, "surface_plane_selected");
  EXPECT_EQ(finished.pixelColor(100, 80).red(), 255);  // the cross at the centre of the corners
  const QColor fill = finished.pixelColor(100, 130);
  EXPECT_LT(fill.red(), 200);
  EXPECT_GT(fill.red(), 150);  // 30 % blue over white
  EXPECT_GT(finished.pixelColor(40, 37).red(), 200);  // no construction cross
  EXPECT_GT(finished.pixelColor(40, 37).blue(), 200);

  // A plane behind the viewer (negative view z) paints nothing.
  for (int i = 0; i < int(plane.mCorners.count); ++i) plane.mCorners.GetObject(i)->z = -1;
  const QImage hidden = Paint([&](QPainter& p) { plane.Draw(p); }, 200, Qt::white);
  for (int y = 0; y < 200; y += 7)
    for (int x = 0; x < 200; x += 7) ASSERT_EQ(hidden.pixel(x, y), 0xffffffffu);
}

TEST(SurfacePlane, OpenGLFacesTheViewerWhateverTheWinding) {
  GLTestCanvas canvas;
  if (!canvas.Make(200, 200)) GTEST_SKIP() << "no OpenGL context (run under Xvfb: xvfb-run -a)";
  TCrystalObject crystal;  // identity conversion to OpenGL coordinates
  struct Case {
    const char* what;
    std::vector<P3> corners;
  };
  const Case cases[] = {{"counter-clockwise", {{-5, -5, 0}, {5, -5, 0}, {5, 5, 0}, {-5, 5, 0}}},
                        {"clockwise", {{-5, -5, 0}, {-5, 5, 0}, {5, 5, 0}, {5, -5, 0}}}};
  for (const Case& c : cases) {
    FPoint3D first(c.corners[0][0], c.corners[0][1], c.corners[0][2]);
    TCrystalSurfacePlane plane(&crystal, first);
    AddCorners(plane, {c.corners.begin() + 1, c.corners.end()});
    plane.mColor = RGBred;
    canvas.Begin(false);
    // Back faces culled: only a polygon sent counter-clockwise shows.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    plane.Draw(static_cast<QWidget*>(nullptr));
    glDisable(GL_CULL_FACE);
    const QImage image = canvas.Grab();
    const QRgb centre = GLTestCanvas::At(image, 0, 0);
    EXPECT_EQ(qRed(centre), 255) << c.what;
    EXPECT_NEAR(qGreen(centre), 127, 2) << c.what;  // half red over white
    EXPECT_EQ(GLTestCanvas::At(image, 8, 8), 0xffffffffu) << c.what;
    if (c.what[0] == 'c' && c.what[1] == 'o') SaveCrystalScreenshot(image, "surface_plane_gl");
  }
  // Two corners: nothing drawn, no error left behind.
  FPoint3D first(0, 0, 0);
  TCrystalSurfacePlane line(&crystal, first);
  AddCorners(line, {{5, 5, 0}});
  canvas.Begin(false);
  line.Draw(static_cast<QWidget*>(nullptr));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_EQ(GLTestCanvas::At(canvas.Grab(), 2, 2), 0xffffffffu);
}

// ---- coordination polyhedra ----

TEST(CoordinationPolyhedra, ApexOfOctahedraAndFacesOfTetrahedra) {
  struct Case {
    const char* what;
    std::vector<P3> corners;
    int apex;
  };
  const Case cases[] = {
      {"all bonds equal: corner 0", {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}, 0},
      {"two short, four long: the first short one",
       {{1, 0, 0}, {0, 1, 0}, {0, 0, 0.8}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -0.8}},
       2},
      {"two long, four short: the first long one",
       {{1, 0, 0}, {0, 0, 1.2}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1.2}},
       1},
      {"one shortest and a unique longest: the longest",
       {{0.9, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 1.3}, {0, 0, -1}},
       4},
  };
  for (const Case& c : cases) {
    auto shape = ShapeWith(c.corners);
    shape->createPlanesFromVerticies();
    ASSERT_EQ(shape->mPlanes.count, 8) << c.what;
    const P3 apex = c.corners[size_t(c.apex)];
    for (int f = 0; f < 4; ++f)
      EXPECT_EQ(PlaneCorners(*shape->mPlanes.GetObject(f))[0], apex) << c.what << " face " << f;
    // The opposite corner closes the four lower faces; each face's
    // equatorial pair are neighbours on the equator (90 degrees apart).
    const P3 opposite = PlaneCorners(*shape->mPlanes.GetObject(4))[0];
    EXPECT_NEAR(opposite[0] * apex[0] + opposite[1] * apex[1] + opposite[2] * apex[2], -std::sqrt(
        (opposite[0] * opposite[0] + opposite[1] * opposite[1] + opposite[2] * opposite[2]) *
        (apex[0] * apex[0] + apex[1] * apex[1] + apex[2] * apex[2])), 1e-12) << c.what;
    for (int f = 0; f < 8; ++f) {
      const auto face = PlaneCorners(*shape->mPlanes.GetObject(f));
      EXPECT_NEAR(face[1][0] * face[2][0] + face[1][1] * face[2][1] + face[1][2] * face[2][2], 0.0, 1e-12)
          << c.what << " face " << f;
    }
  }
  const std::vector<P3> tetra = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
  auto tetrahedron = ShapeWith(tetra);
  tetrahedron->createPlanesFromVerticies();
  ASSERT_EQ(tetrahedron->mPlanes.count, 4);
  const int faces[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 2, 3}};
  for (int f = 0; f < 4; ++f)
    EXPECT_EQ(PlaneCorners(*tetrahedron->mPlanes.GetObject(f)),
              (std::vector<P3>{tetra[size_t(faces[f][0])], tetra[size_t(faces[f][1])], tetra[size_t(faces[f][2])]}))
        << f;
}

// Rutile's TiO6 and alpha-quartz's SiO4 as the crystal builds them: their
// faces are the faces of the ligands' convex hull (scipy), and the normals
// the drawing orients point away from the central atom.
TEST(CoordinationPolyhedra, RutileAndQuartzFacesMatchTheHull) {
  struct Reference {
    std::string name;
    P3 centre;
    std::vector<P3> bonds, normals;  // normals as (n.a, n.b, n.c)
  };
  std::vector<Reference> references;
  for (const QString& line : FixtureLines("polyhedra_references.txt")) {
    const QStringList f = line.split(' ', Qt::SkipEmptyParts);
    if (f.size() < 4) continue;
    const P3 v{f[f.size() - 3].toDouble(), f[f.size() - 2].toDouble(), f[f.size() - 1].toDouble()};
    if (f[0] == "polyhedron") references.push_back({f[1].toStdString(), v, {}, {}});
    if (f[0] == "bond") references.back().bonds.push_back(v);
    if (f[0] == "face") references.back().normals.push_back(v);
  }
  ASSERT_EQ(references.size(), 2u);
  std::unique_ptr<TCrystal> rutile(
      MakeCrystal(4.594, 4.594, 2.959, 90, 90, 90, 136, false, {{"Ti", 0, 0, 0}, {"O", 0.3053, 0.3053, 0}}));
  std::unique_ptr<TCrystal> quartz(MakeCrystal(4.916, 4.916, 5.405, 90, 90, 120, 154, false,
                                               {{"Si", 0.4697, 0, 0.6667}, {"O", 0.4135, 0.2669, 0.7857}}));
  TCrystal* crystals[2] = {rutile.get(), quartz.get()};
  for (int r = 0; r < 2; ++r) {
    const Reference& ref = references[size_t(r)];
    TCrystal& crystal = *crystals[r];
    crystal.FindCoordinationSites();
    TCoordinationShape* shape = nullptr;
    for (int i = 0; i < crystal.mNumAtoms; ++i) {
      const TAtom& atom = crystal.mAtoms[i];
      if (std::fabs(atom.x - ref.centre[0]) < 1e-3 && std::fabs(atom.y - ref.centre[1]) < 1e-3 &&
          std::fabs(atom.z - ref.centre[2]) < 1e-3)
        shape = atom.coordinationShape;
    }
    ASSERT_NE(shape, nullptr) << ref.name;
    ASSERT_EQ(int(shape->mVertices.count), int(ref.bonds.size())) << ref.name;
    ASSERT_EQ(int(shape->mPlanes.count), int(ref.normals.size())) << ref.name;
    for (int i = 0; i < int(shape->mVertices.count); ++i) {
      const TVector& v = shape->mVertices.GetObject(i)->position;
      bool found = false;
      for (const P3& b : ref.bonds)
        found |= std::fabs(v.x - b[0]) < 2e-3 && std::fabs(v.y - b[1]) < 2e-3 && std::fabs(v.z - b[2]) < 2e-3;
      EXPECT_TRUE(found) << ref.name << " corner " << i;
    }
    // Cartesian cell axes of this crystal's frame.
    TVector axes[3] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    for (TVector& axis : axes) crystal.ConvertFromRelativeABCCoordinatesToXYZCoordinates(axis);
    auto cartesian = [&](const FPoint3D& p) {
      TVector v{p.x, p.y, p.z, 0};
      crystal.ConvertFromRelativeABCCoordinatesToXYZCoordinates(v);
      return v;
    };
    TVector centroid{0, 0, 0, 0};
    for (int i = 0; i < int(shape->mVertices.count); ++i)
      centroid = centroid + cartesian(FPoint3D(shape->mVertices.GetObject(i)->position));
    centroid = centroid / double(shape->mVertices.count);
    std::vector<bool> matched(ref.normals.size(), false);
    for (int f = 0; f < int(shape->mPlanes.count); ++f) {
      TPlane* face = shape->mPlanes.GetObject(f);
      FPoint3D points[3];
      for (int k = 0; k < 3; ++k) {
        const TVector v = cartesian(*face->mCorners.GetObject(k)) - centroid;
        points[k] = FPoint3D(v.x, v.y, v.z);
      }
      const Plane plane(points);  // the drawing's outward normal
      const TVector n{plane.normal.x, plane.normal.y, plane.normal.z, 0};
      // Away from the central atom (at the origin of the bond vectors).
      const TVector corner = cartesian(*face->mCorners.GetObject(0));
      EXPECT_GT(n ^ corner, 0.1) << ref.name << " face " << f;
      const P3 projected{n ^ axes[0], n ^ axes[1], n ^ axes[2]};
      for (size_t k = 0; k < ref.normals.size(); ++k)
        if (std::fabs(projected[0] - ref.normals[k][0]) < 5e-3 && std::fabs(projected[1] - ref.normals[k][1]) < 5e-3 &&
            std::fabs(projected[2] - ref.normals[k][2]) < 5e-3)
          matched[k] = true;
    }
    for (size_t k = 0; k < matched.size(); ++k) EXPECT_TRUE(matched[k]) << ref.name << " hull face " << k;
  }
}

TEST(CoordinationPolyhedra, EdgeOnFaceIsPaintedButNotDrawnInOpenGL) {
  // Face 0 (corners 0, 1, 2) lies in the plane x = 1, seen edge-on from +z.
  auto shape = ShapeWith({{1, -1, 0}, {1, 1, 0}, {1, 0, 1}, {-1, 0, 0}});
  QImage image = Paint([&](QPainter& p) { shape->Draw(p); }, 10, Qt::white);
  ASSERT_EQ(shape->mPlanes.count, 4);
  EXPECT_TRUE(shape->mPlanes.GetObject(0)->mFrontFacing);
  EXPECT_EQ(shape->mPlanes.GetObject(0)->mNormal.z, 0.0);
  GLTestCanvas canvas;
  if (!canvas.Make(64, 64)) GTEST_SKIP() << "no OpenGL context (run under Xvfb: xvfb-run -a)";
  canvas.Begin(true);
  shape->Draw(static_cast<QWidget*>(nullptr));
  EXPECT_FALSE(shape->mPlanes.GetObject(0)->mFrontFacing);
  EXPECT_TRUE(shape->mPlanes.GetObject(0)->mNormalKnown);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // A shape without corners draws nothing.
  auto empty = ShapeWith({});
  empty->Draw(static_cast<QWidget*>(nullptr));
  EXPECT_EQ(empty->mPlanes.count, 0);
}

// Rutile's octahedra in both forms, for the eye: painted over the painted
// crystal view, and in OpenGL with one light.
TEST(CoordinationPolyhedra, RutilePolyhedraPaintedAndInOpenGL) {
  std::unique_ptr<TCrystal> rutile(
      MakeCrystal(4.594, 4.594, 2.959, 90, 90, 90, 136, false, {{"Ti", 0, 0, 0}, {"O", 0.3053, 0.3053, 0}}));
  QRect rect(0, 0, 420, 420);
  rutile->CreateView(2, 2, 2);
  rutile->SetDisplayRect(rect);
  TVector direction{1, 2, 4, 0};
  rutile->SetViewingDirection(direction);
  rutile->FindCoordinationSites();
  rutile->mModelView = 1;
  rutile->mShowBonds = true;
  rutile->mShowPolyhedra = true;
  const QImage painted = Paint([&](QPainter& p) { rutile->Draw(p); }, 420, Qt::white);
  SaveCrystalScreenshot(painted, "rutile_polyhedra_painted");
  int shapes = 0;
  for (int s = 0; s < rutile->mNumScreenAtoms; ++s)
    if (rutile->mScreenAtoms[s].atom.coordinationShape && rutile->mScreenAtoms[s].atom.atomicNumber == 22) ++shapes;
  EXPECT_GT(shapes, 4);
  // The faces are red (the default style), shaded: many reddish pixels.
  int reddish = 0;
  for (int y = 0; y < painted.height(); y += 2)
    for (int x = 0; x < painted.width(); x += 2) {
      const QColor c = painted.pixelColor(x, y);
      if (c.red() > 150 && c.green() < 150 && c.blue() < 150) ++reddish;
    }
  EXPECT_GT(reddish, 500);

  GLTestCanvas canvas;
  if (!canvas.Make(400, 400)) GTEST_SKIP() << "no OpenGL context (run under Xvfb: xvfb-run -a)";
  canvas.Begin(true, 0xff000000);
  // Scale the view-oriented Cartesian block (about 9 A across, centred by
  // the translation below) into the orthographic box.
  glScalef(1.1f, 1.1f, 0.5f);
  int drawn = 0;
  for (int s = 0; s < rutile->mNumScreenAtoms; ++s) {
    SAtom& atom = rutile->mScreenAtoms[s];
    TCoordinationShape* shape = atom.atom.coordinationShape;
    if (!shape || !shape->mShow) continue;
    shape->mOpacity = 0.8f;
    glPushMatrix();
    TVector middle{rutile->mNumCellsA / 2.0, rutile->mNumCellsB / 2.0, rutile->mNumCellsC / 2.0, 0};
    rutile->ConvertFromCrystalObjectABCToXYZVector(middle);
    glTranslatef(float(-middle.x), float(-middle.y), float(-middle.z));
    shape->setCenter(float(atom.atom.x), float(atom.atom.y), float(atom.atom.z));
    shape->Draw(static_cast<QWidget*>(nullptr));
    glPopMatrix();
    ++drawn;
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  const QImage gl = canvas.Grab();
  SaveCrystalScreenshot(gl, "rutile_polyhedra_gl");
  EXPECT_GT(drawn, 4);
  int lit = 0;
  for (int y = 0; y < gl.height(); y += 2)
    for (int x = 0; x < gl.width(); x += 2)
      if (qRed(gl.pixel(x, y)) > 60) ++lit;
  EXPECT_GT(lit, 1000);
}

TEST(CoordinationPolyhedra, IconOfTetrahedronAndOctahedron) {
  EnsureCrystalResources();
  auto tetrahedron = ShapeWith({{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}});
  tetrahedron->setCentralAtom(14, nullptr);
  tetrahedron->mColor = RGBgreen;
  tetrahedron->mOpacity = 0.6f;  // the ball shows through the front faces
  auto octahedron = ShapeWith({{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}});
  octahedron->setCentralAtom(22, nullptr);
  auto five = ShapeWith({{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}});
  five->setCentralAtom(22, nullptr);
  QRect rect(0, 0, 221, 221);
  for (auto* shape : {tetrahedron.get(), octahedron.get()}) {
    const QImage icon = Paint([&](QPainter& p) { shape->DrawBasicShape(p, rect); }, 221, Qt::black);
    SaveCrystalScreenshot(icon, shape == tetrahedron.get() ? "icon_tetrahedron" : "icon_octahedron");
    const QColor face = icon.pixelColor(125, 70);  // inside an upper face, off the edges
    EXPECT_GT(shape == tetrahedron.get() ? face.green() : face.red(), 100);
    EXPECT_EQ(icon.pixelColor(2, 2), QColor(Qt::black));
  }
  const QImage nothing = Paint([&](QPainter& p) { five->DrawBasicShape(p, rect); }, 221, Qt::black);
  EXPECT_EQ(nothing.pixelColor(110, 110), QColor(Qt::black));
}
