#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "core/numeric/ConvexHull.h"

namespace {

struct Result {
  std::vector<int> indices;
  bool ok = false;
  QString error;
};

Result hull(std::vector<std::int32_t> points, int dim, int orientation = 0) {
  Result r;
  int n = -5;
  int* list = BuildTriangleIndexList(points.data(), 0.0f, int(points.size()) / dim, dim, orientation, &n, &r.error);
  r.ok = list != nullptr;
  if (list) {
    r.indices.assign(list, list + n);
    std::free(list);
  } else {
    EXPECT_EQ(n, 0);
  }
  return r;
}

std::set<std::set<int>> triangleSet(const std::vector<int>& indices) {
  std::set<std::set<int>> out;
  for (std::size_t i = 0; i + 2 < indices.size(); i += 3) out.insert({indices[i], indices[i + 1], indices[i + 2]});
  return out;
}

using P2 = std::pair<std::int64_t, std::int64_t>;
// Twice the areas of triangles of 32-bit coordinates exceed 64 bits.
using Wide = __int128;

Wide cross(const P2& o, const P2& a, const P2& b) {
  return Wide(a.first - o.first) * (b.second - o.second) - Wide(a.second - o.second) * (b.first - o.first);
}

// Twice the area of the convex hull, by the monotone chain.
Wide twiceHullArea(std::vector<P2> p) {
  std::sort(p.begin(), p.end());
  p.erase(std::unique(p.begin(), p.end()), p.end());
  if (p.size() < 3) return 0;
  std::vector<P2> h(2 * p.size());
  std::size_t k = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  for (std::size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && cross(h[k - 2], h[k - 1], p[i - 1]) <= 0) --k;
    h[k++] = p[i - 1];
  }
  h.resize(k - 1);
  Wide area = 0;
  for (std::size_t i = 0; i < h.size(); ++i) {
    const P2& a = h[i];
    const P2& b = h[(i + 1) % h.size()];
    area += Wide(a.first) * b.second - Wide(a.second) * b.first;
  }
  return area < 0 ? -area : area;
}

// S of the triangle as the orientation rule defines it (minus twice the
// signed area in a y-up frame).
Wide orientationSum(const std::vector<std::int32_t>& pts, int dim, int i0, int i1, int i2) {
  auto x = [&](int i) { return Wide(pts[i * dim]); };
  auto y = [&](int i) { return Wide(pts[i * dim + 1]); };
  return (x(i1) - x(i0)) * (y(i0) + y(i1)) + (x(i2) - x(i1)) * (y(i1) + y(i2)) + (x(i0) - x(i2)) * (y(i2) + y(i0));
}

// Checks a 2-D triangulation of the hull: consistently oriented, no
// degenerate triangle, no directed edge twice (so triangles do not fold over
// each other), and areas adding up to the hull's area.
void expectTriangulatesHull(const std::vector<std::int32_t>& pts) {
  const Result r = hull(pts, 2, 1);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  std::vector<P2> p2;
  for (std::size_t i = 0; i < pts.size(); i += 2) p2.push_back({pts[i], pts[i + 1]});
  Wide sum = 0;
  std::set<std::pair<int, int>> edges;
  for (std::size_t t = 0; t < r.indices.size(); t += 3) {
    const int a = r.indices[t], b = r.indices[t + 1], c = r.indices[t + 2];
    const Wide s = orientationSum(pts, 2, a, b, c);
    ASSERT_TRUE(s > 0) << "degenerate or misoriented triangle";
    sum += s;
    for (auto e : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}}) ASSERT_TRUE(edges.insert(e).second);
  }
  EXPECT_TRUE(sum == twiceHullArea(p2)) << double(sum) << " != " << double(twiceHullArea(p2));
}

} // namespace

TEST(ConvexHull, SmallPlanarSets) {
  const Result one = hull({0, 0, 10, 0, 0, 10}, 2);
  ASSERT_TRUE(one.ok);
  EXPECT_EQ(one.indices.size(), 3u);
  EXPECT_EQ(triangleSet(one.indices), (std::set<std::set<int>>{{0, 1, 2}}));
  const Result up = hull({0, 0, 10, 0, 0, 10}, 2, 1), down = hull({0, 0, 10, 0, 0, 10}, 2, -1);
  ASSERT_EQ(up.indices.size(), 3u);
  ASSERT_EQ(down.indices.size(), 3u);
  EXPECT_EQ(up.indices, (std::vector<int>{down.indices[2], down.indices[1], down.indices[0]}));
  EXPECT_TRUE(orientationSum({0, 0, 10, 0, 0, 10}, 2, up.indices[0], up.indices[1], up.indices[2]) >= 0);

  // A square gives two triangles sharing a diagonal; an inner point given
  // after the corners changes nothing.
  const std::vector<std::int32_t> square = {0, 0, 10, 0, 10, 10, 0, 10};
  std::vector<std::int32_t> withInner = square;
  withInner.insert(withInner.end(), {4, 6});
  const Result s = hull(square, 2), si = hull(withInner, 2);
  ASSERT_EQ(s.indices.size(), 6u);
  EXPECT_EQ(triangleSet(s.indices), triangleSet(si.indices));
  std::set<int> shared;
  const auto tris = triangleSet(s.indices);
  std::set_intersection(tris.begin()->begin(), tris.begin()->end(), tris.rbegin()->begin(), tris.rbegin()->end(),
                        std::inserter(shared, shared.begin()));
  EXPECT_EQ(shared.size(), 2u);

  // The inner point given first is a vertex: four triangles around it.
  const Result centreFirst = hull({5, 5, 0, 0, 10, 0, 10, 10, 0, 10}, 2);
  EXPECT_EQ(centreFirst.indices.size(), 12u);

  // A repeated point is a vertex through one copy at most.
  const Result twice = hull({0, 0, 10, 0, 10, 0, 0, 10, 0, 0}, 2);
  ASSERT_EQ(twice.indices.size(), 3u);
  const std::set<int> used(twice.indices.begin(), twice.indices.end());
  EXPECT_FALSE(used.count(1) && used.count(2));
  EXPECT_FALSE(used.count(0) && used.count(4));

  // Collinear and single points span no triangle.
  for (const auto& pts : {std::vector<std::int32_t>{0, 0, 1, 1, 5, 5, -3, -3}, std::vector<std::int32_t>{7, 7}}) {
    const Result flat = hull(pts, 2);
    EXPECT_TRUE(flat.ok);
    EXPECT_TRUE(flat.indices.empty());
  }
  EXPECT_TRUE(hull({0, 3, -2, 8}, 1).indices.empty());
}

TEST(ConvexHull, EmptyAndInvalidInput) {
  int n = -1;
  int* list = BuildTriangleIndexList(nullptr, 0.0f, 0, 2, 0, &n);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(n, 0);
  std::free(list);

  const Result four = hull({0, 0, 0, 0, 1, 0, 0, 0}, 4);
  EXPECT_FALSE(four.ok);
  EXPECT_TRUE(four.error.contains("4-dimensional")) << four.error.toStdString();
  QString error;
  std::int32_t pts[4] = {};
  EXPECT_EQ(BuildTriangleIndexList(pts, 0.0f, 1, 0, 0, &n, &error), nullptr);
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(BuildTriangleIndexList(nullptr, 0.0f, 3, 2, 0, &n, &error), nullptr);

  const float bad[6] = {0, 0, 1, 0, std::nanf(""), 1};
  error.clear();
  EXPECT_EQ(BuildTriangleIndexList(const_cast<float*>(bad), 1.0f, 3, 2, 0, &n, &error), nullptr);
  EXPECT_TRUE(error.contains("point 2")) << error.toStdString();
  EXPECT_EQ(n, 0);
}

TEST(ConvexHull, FloatPointsAreScaledAndRounded) {
  // 0.14 * 10 rounds to 1, so the fourth point coincides with the third.
  float pts[8] = {0, 0, 1, 0, 0.1f, 0.1f, 0.14f, 0.06f};
  int n = 0;
  int* list = BuildTriangleIndexList(pts, 10.0f, 4, 2, 0, &n);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(n, 3);
  std::free(list);
  // Unscaled (scale 1) the small points round to the origin: no triangle.
  list = BuildTriangleIndexList(pts, 1.0f, 4, 2, 0, &n);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(n, 0);
  std::free(list);
}

TEST(ConvexHull, RandomPlanarSetsTileTheHull) {
  std::mt19937 rng(4242);
  for (int trial = 0; trial < 40; ++trial) {
    // Small grids give many repeated and collinear points; wide ranges test
    // the exact orientation tests with large coordinates.
    const int range = trial % 3 == 0 ? 6 : (trial % 3 == 1 ? 1000 : 2000000000);
    const int count = 3 + trial * 7;
    std::uniform_int_distribution<std::int32_t> coordinate(-range, range);
    std::vector<std::int32_t> pts;
    for (int i = 0; i < 2 * count; ++i) pts.push_back(coordinate(rng));
    SCOPED_TRACE(trial);
    expectTriangulatesHull(pts);
  }
  // Points on a circle's lattice ring plus its centre: all on the hull.
  std::vector<std::int32_t> ring;
  for (int i = 0; i < 72; ++i) {
    const double a = i * 5.0 * 3.14159265358979 / 180;
    ring.push_back(std::int32_t(std::lround(1e6 * std::cos(a))));
    ring.push_back(std::int32_t(std::lround(1e6 * std::sin(a))));
  }
  ring.insert(ring.end(), {0, 0});
  expectTriangulatesHull(ring);
}

namespace {

// The surface of a 3-D hull: every triangle has all points on or below its
// plane (seen from outside), every edge is crossed once in each direction,
// and the extreme points of the set are all corners.
void expectHullSurface(const std::vector<std::int32_t>& pts, std::size_t expectedTriangles = 0) {
  const Result r = hull(pts, 3);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  if (expectedTriangles) EXPECT_EQ(r.indices.size(), 3 * expectedTriangles);
  auto coord = [&](int i, int k) { return std::int64_t(pts[3 * i + k]); };
  const int count = int(pts.size() / 3);
  std::map<std::pair<int, int>, int> edges;
  for (std::size_t t = 0; t < r.indices.size(); t += 3) {
    const int a = r.indices[t], b = r.indices[t + 1], c = r.indices[t + 2];
    __int128 u[3], v[3];
    for (int k = 0; k < 3; ++k) {
      u[k] = coord(b, k) - coord(a, k);
      v[k] = coord(c, k) - coord(a, k);
    }
    const __int128 n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    ASSERT_TRUE(n[0] != 0 || n[1] != 0 || n[2] != 0) << "degenerate triangle";
    for (int i = 0; i < count; ++i) {
      __int128 d = 0;
      for (int k = 0; k < 3; ++k) d += n[k] * (coord(i, k) - coord(a, k));
      ASSERT_LE(d, 0) << "point " << i << " outside the face " << a << " " << b << " " << c;
    }
    ++edges[{a, b}];
    ++edges[{b, c}];
    ++edges[{c, a}];
  }
  for (const auto& [edge, n] : edges) {
    EXPECT_EQ(n, 1);
    EXPECT_EQ(edges.count({edge.second, edge.first}), 1u);
  }
}

} // namespace

TEST(ConvexHull, SpaceHullSurface) {
  // A cube with points inside and on its faces: twelve triangles.
  std::vector<std::int32_t> cube;
  for (int i = 0; i < 8; ++i) cube.insert(cube.end(), {(i & 1) * 1000, (i >> 1 & 1) * 1000, (i >> 2) * 1000});
  cube.insert(cube.end(), {500, 500, 500, 500, 500, 0, 1000, 300, 200, 0, 0, 0});
  expectHullSurface(cube, 12);

  // The same with the inner points first: they are corners of the inside
  // only, the surface is still the cube's.
  std::vector<std::int32_t> innerFirst = {500, 500, 500, 400, 450, 520};
  for (int i = 0; i < 8; ++i)
    innerFirst.insert(innerFirst.end(), {(i & 1) * 1000, (i >> 1 & 1) * 1000, (i >> 2) * 1000});
  expectHullSurface(innerFirst, 12);

  std::mt19937 rng(77);
  for (int trial = 0; trial < 20; ++trial) {
    const int range = trial % 2 ? 4 : 1000000;
    std::uniform_int_distribution<std::int32_t> coordinate(-range, range);
    std::vector<std::int32_t> pts;
    for (int i = 0; i < 3 * (4 + trial * 9); ++i) pts.push_back(coordinate(rng));
    SCOPED_TRACE(trial);
    expectHullSurface(pts);
  }

  // Points that start coplanar and leave the plane only late.
  std::vector<std::int32_t> late = {0, 0, 0, 5, 0, 0, 5, 5, 0, 0, 5, 0, 2, 2, 0, 2, 2, 7};
  expectHullSurface(late, 6);
}

TEST(ConvexHull, CoplanarSpacePointsGiveAFlatTriangulation) {
  // A hexagon in the tilted plane x + y + z = 30: it is tiled like a planar
  // set (four triangles), not given a surface.
  std::vector<std::int32_t> pts = {10, 10, 10, 20, 5, 5, 25, 0, 5, 20, 0, 10, 10, 20, 0, 5, 15, 10, 12, 9, 9};
  const Result r = hull(pts, 3);
  ASSERT_TRUE(r.ok);
  // Seen along z (the plane is not vertical) the triangles tile the hull of
  // the points' x, y without folding.
  std::vector<P2> projected;
  for (std::size_t i = 0; i < pts.size(); i += 3) projected.push_back({pts[i], pts[i + 1]});
  Wide sum = 0;
  std::set<std::pair<int, int>> edges;
  for (std::size_t t = 0; t < r.indices.size(); t += 3) {
    int a = r.indices[t], b = r.indices[t + 1], c = r.indices[t + 2];
    Wide twice = cross(projected[a], projected[b], projected[c]);
    ASSERT_TRUE(twice != 0);
    if (twice < 0) std::swap(b, c), twice = -twice;
    sum += twice;
    for (auto e : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}}) ASSERT_TRUE(edges.insert(e).second);
  }
  EXPECT_TRUE(sum == twiceHullArea(projected));
  // Collinear points in space: no triangle.
  EXPECT_TRUE(hull({0, 0, 0, 1, 2, 3, 2, 4, 6, -1, -2, -3}, 3).indices.empty());
}

TEST(ConvexHull, CoordinatesBeyondExactRange) {
  // Float points scaled far beyond 2^40: the orientation tests fall back to
  // extended precision. The triangles still tile the hull.
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f);
  std::vector<float> pts;
  for (int i = 0; i < 2 * 300; ++i) pts.push_back(coordinate(rng));
  const double scale = 1e14;
  int n = 0;
  int* list = BuildTriangleIndexList(pts.data(), float(scale), 300, 2, 1, &n);
  ASSERT_NE(list, nullptr);
  std::vector<long double> x, y;
  for (std::size_t i = 0; i < pts.size(); i += 2) {
    x.push_back(std::floor(double(pts[i]) * float(scale) + 0.5));
    y.push_back(std::floor(double(pts[i + 1]) * float(scale) + 0.5));
  }
  long double sum = 0;
  for (int t = 0; t < n; t += 3) {
    const int a = list[t], b = list[t + 1], c = list[t + 2];
    const long double s = (x[b] - x[a]) * (y[a] + y[b]) + (x[c] - x[b]) * (y[b] + y[c]) + (x[a] - x[c]) * (y[c] + y[a]);
    EXPECT_GT(s, 0);
    sum += s;
  }
  std::free(list);
  // The same points at a scale within the exact range give the same hull
  // area up to the scale factor.
  std::vector<std::int32_t> small;
  for (float v : pts) small.push_back(std::int32_t(std::floor(double(v) * 1e9 + 0.5)));
  std::vector<P2> p2;
  for (std::size_t i = 0; i < small.size(); i += 2) p2.push_back({small[i], small[i + 1]});
  const long double expected = (long double)twiceHullArea(p2) * (scale / 1e9) * (scale / 1e9);
  EXPECT_NEAR(double(sum / expected), 1.0, 1e-6);
}
