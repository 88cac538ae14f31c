#include <gtest/gtest.h>

#include <cmath>

#include "core/numeric/Planes.h"

namespace {

void expectPoint(const FPoint3D& p, double x, double y, double z, double tolerance = 1e-6) {
  EXPECT_NEAR(p.x, x, tolerance);
  EXPECT_NEAR(p.y, y, tolerance);
  EXPECT_NEAR(p.z, z, tolerance);
}

Segment segment2D(double x0, double y0, double x1, double y1) { return {{x0, y0, 0}, {x1, y1, 0}}; }

} // namespace

TEST(Planes, Construction) {
  Plane lattice(0, 0, 2);
  expectPoint(FPoint3D(lattice.normal), 0, 0, 1);
  expectPoint(lattice.point, 0, 0, 0.5);
  EXPECT_DOUBLE_EQ(lattice.d, -0.5);
  lattice.setDistanceFromOrigin(3);
  expectPoint(lattice.point, 0, 0, 3);
  EXPECT_DOUBLE_EQ(lattice.d, -3);

  // Either order of the three points gives the normal pointing away from the
  // origin.
  FPoint3D abc[3] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
  FPoint3D acb[3] = {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}};
  for (FPoint3D* points : {abc, acb}) {
    Plane p(points);
    expectPoint(FPoint3D(p.normal), 0, 0, 1);
    EXPECT_DOUBLE_EQ(p.d, -1);
    expectPoint(p.point, 0, 0, 1);
  }
  TVector vectors[3] = {{2, 0, 0, 7}, {0, 2, 0, 7}, {0, 0, 2, 7}};
  Plane tilted(vectors);
  const double c = 1 / std::sqrt(3.0);
  expectPoint(FPoint3D(tilted.normal), c, c, c);
  EXPECT_NEAR(tilted.d, -2 * c, 1e-12);
  expectPoint(tilted.point, 2.0 / 3, 2.0 / 3, 2.0 / 3);

  FPoint3D n(3, 0, 4);
  Plane through(n);
  expectPoint(FPoint3D(through.normal), 0.6, 0, 0.8);
  EXPECT_DOUBLE_EQ(through.d, -5);

  FPoint3D on(1, 5, 3), off(1, 5, 3.001);
  Plane z3(0, 0, 1.0 / 3);
  EXPECT_TRUE(inPlane(on, z3));
  EXPECT_FALSE(inPlane(off, z3));
  EXPECT_NEAR(distance(off, z3), 0.001, 1e-9);
  TVector below{0, 0, 2, 0};
  EXPECT_FALSE(inPlane(below, z3));
}

TEST(Planes, TwoDimensionalSegmentIntersections) {
  struct Case {
    Segment s1, s2;
    int code;
    FPoint3D i0, i1;
  } cases[] = {
      {segment2D(0, 0, 2, 2), segment2D(0, 2, 2, 0), 1, {1, 1, 0}, {}},
      {segment2D(0, 0, 2, 0), segment2D(1, 0, 3, 0), 2, {1, 0, 0}, {2, 0, 0}},
      {segment2D(2, 0, 0, 0), segment2D(1, 0, 3, 0), 2, {1, 0, 0}, {2, 0, 0}},
      {segment2D(0, 0, 1, 0), segment2D(0, 1, 1, 1), 0, {}, {}},
      {segment2D(0, 0, 1, 0), segment2D(2, 0, 3, 0), 0, {}, {}},      // collinear, apart
      {segment2D(0, 0, 1, 0), segment2D(1, 0, 3, 0), 1, {1, 0, 0}, {}},  // collinear, touching
      {segment2D(0, 0, 1, 1), segment2D(3, 0, 2, 1), 0, {}, {}},      // lines cross outside
      {segment2D(1, 1, 1, 1), segment2D(0, 0, 2, 2), 1, {1, 1, 0}, {}},  // first is a point on the second
      {segment2D(0, 0, 0, 4), segment2D(0, 2, 0, 2), 1, {0, 2, 0}, {}},  // second is a point on the first
      {segment2D(1, 1, 1, 1), segment2D(1, 1, 1, 1), 1, {1, 1, 0}, {}},
      {segment2D(1, 1, 1, 1), segment2D(1, 2, 1, 2), 0, {}, {}},
  };
  for (const Case& c : cases) {
    FPoint3D i0{-7, -7, -7}, i1{-7, -7, -7};
    ASSERT_EQ(intersect2D_2Segments(c.s1, c.s2, &i0, &i1), c.code)
        << c.s1.p0.x << "," << c.s1.p0.y << " " << c.s2.p0.x << "," << c.s2.p0.y;
    if (c.code >= 1) expectPoint(i0, c.i0.x, c.i0.y, c.i0.z);
    if (c.code == 2) expectPoint(i1, c.i1.x, c.i1.y, c.i1.z);
  }

  FPoint crossing{-1, -1};
  EXPECT_TRUE(segment_Intersects_Segment(Segment2D{{0, 0}, {2, 2}}, Segment2D{{0, 2}, {2, 0}}, &crossing));
  EXPECT_DOUBLE_EQ(crossing.x, 1);
  EXPECT_DOUBLE_EQ(crossing.y, 1);
  FPoint untouched{-1, -1};
  EXPECT_FALSE(segment_Intersects_Segment(Segment2D{{0, 0}, {2, 0}}, Segment2D{{1, 0}, {3, 0}}, &untouched));
  EXPECT_EQ(untouched.x, -1);
  EXPECT_TRUE(inSegment(FPoint{1, 0.0005}, Segment2D{{0, 0}, {2, 0}}));
  EXPECT_FALSE(inSegment(FPoint{1, 0.002}, Segment2D{{0, 0}, {2, 0}}));
  EXPECT_FALSE(inSegment(FPoint{2.01, 0}, Segment2D{{0, 0}, {2, 0}}));
}

TEST(Planes, ThreeDimensionalSegments) {
  double s, t;
  EXPECT_TRUE(segment_Intersects_Segment(Segment{{0, 0, 1}, {4, 0, 1}}, Segment{{1, -1, 1}, {1, 3, 1}}, s, t));
  EXPECT_NEAR(s, 0.25, 1e-12);
  EXPECT_NEAR(t, 0.25, 1e-12);
  EXPECT_FALSE(segment_Intersects_Segment(Segment{{0, 0, 0}, {1, 0, 0}}, Segment{{2, -1, 0}, {2, 1, 0}}, s, t));
  EXPECT_NEAR(s, 2.0, 1e-12);
  EXPECT_FALSE(segment_Intersects_Segment(Segment{{0, 0, 0}, {1, 0, 0}}, Segment{{0, 1, 0}, {-3, 1, 0}}, s, t));
  EXPECT_EQ(s, -99999.0);
  EXPECT_EQ(t, -99999.0);

  const Segment S{{0, 0, 0}, {2, 0, 0}};
  EXPECT_DOUBLE_EQ(dist_Point_to_Segment(FPoint3D(1, 3, 4), S), 5);
  EXPECT_DOUBLE_EQ(dist_Point_to_Segment(FPoint3D(-3, 4, 0), S), 5);
  EXPECT_DOUBLE_EQ(dist_Point_to_Segment(FPoint3D(5, 0, 4), S), 5);
  EXPECT_DOUBLE_EQ(dist_Point_to_Line(FPoint3D(-3, 4, 0), Line{S.p0, S.p1}), 4);
  expectPoint(closestPointInSegment(FPoint3D(-3, 4, 0), S), 0, 0, 0);
  expectPoint(closestPointInSegment(FPoint3D(0.5, 4, 9), S), 0.5, 0, 0);
  expectPoint(closestPointInLine(FPoint3D(-3, 4, 0), Line{S.p0, S.p1}), -3, 0, 0);
  EXPECT_TRUE(inSegment(FPoint3D(1, 0, 0.0009), S));
  EXPECT_FALSE(inSegment(FPoint3D(1, 0, 0.0011), S));

  // A zero-length segment: the distance to its single point.
  EXPECT_DOUBLE_EQ(dist_Point_to_Segment(FPoint{3, 4}, Segment2D{{0, 0}, {0, 0}}), 5);
}

TEST(Planes, PlaneIntersections) {
  FPoint3D top(0, 0, 1);
  const Plane z1(top);
  FPoint3D I{-7, -7, -7};
  EXPECT_EQ(intersect3D_SegmentPlane(Segment{{0, 0, -1}, {0, 0, 1}}, z1, &I), 1);
  expectPoint(I, 0, 0, 1);
  EXPECT_EQ(intersect3D_SegmentPlane(Segment{{0, 0, 2}, {0, 0, 3}}, z1, &I), 0);
  EXPECT_EQ(intersect3D_SegmentPlane(Segment{{0, 0, 1}, {1, 0, 1}}, z1, &I), 2);
  EXPECT_EQ(intersect3D_SegmentPlane(Segment{{0, 0, 2}, {1, 0, 2}}, z1, &I), 0);
  EXPECT_EQ(intersect3D_SegmentPlane(Segment{{0, 0, 0}, {2, 2, 4}}, z1, &I), 1);
  expectPoint(I, 0.5, 0.5, 1);

  Line L;
  EXPECT_EQ(intersect3D_2Planes(Plane(0, 0, 1), Plane(0.5, 0, 0), &L), 2);
  expectPoint(L.p0, 2, 0, 1);
  expectPoint(L.p1, 2, 1, 1);
  EXPECT_EQ(intersect3D_2Planes(Plane(0, 0, 1), Plane(0, 0, 1), &L), 1);
  EXPECT_EQ(intersect3D_2Planes(Plane(0, 0, 1), Plane(0, 0, 0.5), &L), 0);
  // A line along x: both points lie in both planes.
  Plane a(0, 0.5, 0), b(0, 0, 0.25);
  ASSERT_EQ(intersect3D_2Planes(a, b, &L), 2);
  for (FPoint3D* p : {&L.p0, &L.p1}) {
    EXPECT_TRUE(inPlane(*p, a));
    EXPECT_TRUE(inPlane(*p, b));
  }

  FPoint3D corner;
  EXPECT_EQ(intersect3D_3Planes(Plane(1, 0, 0), Plane(0, 0.5, 0), Plane(0, 0, 1.0 / 3), &corner), 1);
  expectPoint(corner, 1, 2, 3, 1e-6);
  EXPECT_EQ(intersect3D_3Planes(Plane(1, 0, 0), Plane(0.5, 0, 0), Plane(0, 0, 1), &corner), 0);
  EXPECT_EQ(intersect3D_3Planes(Plane(1, 0, 0), Plane(0, 1, 0), Plane(1, 1, 0), &corner), 0);

  FPoint3D foot;
  Plane tilted(1, 1, 0);
  EXPECT_NEAR(dist_Point_to_Plane(FPoint3D(0, 0, 5), tilted, &foot), std::sqrt(0.5), 1e-7);
  expectPoint(foot, 0.5, 0.5, 5, 1e-7);
  EXPECT_NEAR(dist_Point_to_Plane(FPoint3D(2, 2, 0), tilted, &foot), 1.5 * std::sqrt(2.0), 1e-7);
}
