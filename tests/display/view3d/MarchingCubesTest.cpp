// The iso-surface polygoniser: its tables against the corner patterns, the
// case rule, normals, colours and sampling, and a sphere's distance field
// polygonised into a collector: area and divergence-theorem volume against
// the sphere and against skimage's marching cubes (python3-skimage, skipped
// without it), and a closed, consistently wound mesh.

#include <gtest/gtest.h>

#include <QProcess>
#include <cmath>
#include <map>
#include <optional>
#include <numbers>
#include <set>
#include <tuple>

#include "display/view3d/MarchingCubes.h"
#include "tests/support/TestPaths.h"

using namespace view3d;

namespace {

// The edges a set of triangles (edge numbers) uses, as bits.
int UsedEdges(const int* row, int length) {
  int used = 0;
  for (int k = 0; k < length && row[k] >= 0; ++k) used |= 1 << row[k];
  return used;
}

struct SphereField {
  static constexpr int n = 64;
  static constexpr double cx = 31.3, cy = 32.7, cz = 30.9, radius = 20.0;
  std::vector<float> values = [] {
    std::vector<float> v(size_t(n) * n * n);
    for (int k = 0; k < n; ++k)
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
          v[(size_t(k) * n + size_t(j)) * n + size_t(i)] =
              float(std::sqrt((i - cx) * (i - cx) + (j - cy) * (j - cy) + (k - cz) * (k - cz)));
    return v;
  }();
  VolumeSampler sampler() const { return VolumeSampler{values.data(), n, n, n}; }
};

// Area and |volume| (divergence theorem) of collected triangles, in voxels.
std::pair<double, double> AreaAndVolume(const TriangleCollector& mesh, double scale) {
  double area = 0, volume = 0;
  for (size_t t = 0; t < mesh.triangles(); ++t) {
    const Vec3f& a = mesh.positions[3 * t];
    const Vec3f& b = mesh.positions[3 * t + 1];
    const Vec3f& c = mesh.positions[3 * t + 2];
    const double u[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, v[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
    const double cr[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    area += 0.5 * std::sqrt(cr[0] * cr[0] + cr[1] * cr[1] + cr[2] * cr[2]);
    const double bc[3] = {double(b.y) * c.z - double(b.z) * c.y, double(b.z) * c.x - double(b.x) * c.z,
                          double(b.x) * c.y - double(b.y) * c.x};
    volume += (a.x * bc[0] + a.y * bc[1] + a.z * bc[2]) / 6.0;
  }
  return {area * scale * scale, std::abs(volume) * scale * scale * scale};
}

// After welding corners closer than 1e-6, every edge must bound exactly two
// triangles; with `wound`, in opposite directions.
void ExpectClosed(const TriangleCollector& mesh, bool wound) {
  // Corners are binned by 1e-6; a corner joins one within 1e-6 in its own
  // bin or a neighbouring one.
  std::map<std::tuple<long, long, long>, std::vector<std::pair<Vec3f, int>>> bins;
  int count = 0;
  const auto id = [&](const Vec3f& p) {
    const long bx = std::lround(std::floor(p.x / 1e-6)), by = std::lround(std::floor(p.y / 1e-6)),
               bz = std::lround(std::floor(p.z / 1e-6));
    for (long dx = -1; dx <= 1; ++dx)
      for (long dy = -1; dy <= 1; ++dy)
        for (long dz = -1; dz <= 1; ++dz) {
          const auto found = bins.find({bx + dx, by + dy, bz + dz});
          if (found == bins.end()) continue;
          for (const auto& [q, index] : found->second)
            if (std::abs(q.x - p.x) <= 1e-6 && std::abs(q.y - p.y) <= 1e-6 && std::abs(q.z - p.z) <= 1e-6)
              return index;
        }
    bins[{bx, by, bz}].push_back({p, count});
    return count++;
  };
  std::map<std::pair<int, int>, int> directed;
  size_t degenerate = 0;
  for (size_t t = 0; t < mesh.triangles(); ++t) {
    const int v[3] = {id(mesh.positions[3 * t]), id(mesh.positions[3 * t + 1]), id(mesh.positions[3 * t + 2])};
    if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2]) {
      ++degenerate;  // a corner on the surface makes a zero-area sliver
      continue;
    }
    for (int k = 0; k < 3; ++k) ++directed[{v[k], v[(k + 1) % 3]}];
  }
  size_t open = 0, misWound = 0;
  for (const auto& [edge, uses] : directed) {
    const auto back = directed.find({edge.second, edge.first});
    const int reverse = back == directed.end() ? 0 : back->second;
    if (wound && (uses != 1 || reverse != 1)) ++misWound;
    if (uses + reverse != 2) ++open;
  }
  EXPECT_EQ(open, 0u) << "edges not shared by exactly two triangles";
  if (wound) {
    EXPECT_EQ(misWound, 0u) << "edges wound the same way by both triangles";
  }
  EXPECT_EQ(degenerate, 0u);
}

// skimage's area and volume of the same field at a step; none without it.
std::optional<std::pair<double, double>> SkimageSphere(int step) {
  QProcess python;
  python.start("/usr/bin/python3",
               {SourceTreePath("tests/display/view3d/sphere_marching_cubes.py"), QString::number(SphereField::n),
                QString::number(SphereField::cx), QString::number(SphereField::cy), QString::number(SphereField::cz),
                QString::number(SphereField::radius), QString::number(step)});
  if (!python.waitForFinished(60000) || python.exitCode() != 0) return std::nullopt;
  const QStringList f = QString::fromUtf8(python.readAllStandardOutput()).split(' ', Qt::SkipEmptyParts);
  if (f.size() != 2) return std::nullopt;
  return std::make_pair(f[0].toDouble(), f[1].toDouble());
}

}  // namespace

TEST(MarchingCubesTables, EveryRowUsesExactlyTheEdgesItsPatternCuts) {
  for (int pattern = 0; pattern < 256; ++pattern) {
    int flags = 0;
    for (int e = 0; e < 12; ++e)
      if (((pattern >> kCubeEdges[e][0]) & 1) != ((pattern >> kCubeEdges[e][1]) & 1)) flags |= 1 << e;
    EXPECT_EQ(CubeEdgeFlags()[size_t(pattern)], flags) << pattern;
    EXPECT_EQ(UsedEdges(CubeTriangles()[size_t(pattern)].data(), 15), flags) << pattern;
  }
  EXPECT_EQ(CubeEdgeFlags()[1], 0x109);
  EXPECT_EQ(CubeEdgeFlags()[255], 0);
  // Rows of the published table: the same triangles, wound the same way.
  const auto row = [](int pattern, int k) { return CubeTriangles()[size_t(pattern)][size_t(k)]; };
  EXPECT_EQ(std::vector<int>({row(1, 0), row(1, 1), row(1, 2), row(1, 3)}), std::vector<int>({0, 8, 3, -1}));
  EXPECT_EQ(std::vector<int>({row(2, 0), row(2, 1), row(2, 2), row(2, 3)}), std::vector<int>({0, 1, 9, -1}));
  EXPECT_EQ(std::vector<int>({row(254, 0), row(254, 1), row(254, 2), row(254, 3)}), std::vector<int>({0, 3, 8, -1}));

  for (int pattern = 0; pattern < 16; ++pattern) {
    int flags = 0;
    for (int e = 0; e < 6; ++e)
      if (((pattern >> kTetrahedronEdges[e][0]) & 1) != ((pattern >> kTetrahedronEdges[e][1]) & 1)) flags |= 1 << e;
    EXPECT_EQ(kTetrahedronEdgeFlags[pattern], flags) << pattern;
    EXPECT_EQ(UsedEdges(kTetrahedronTriangles[pattern], 6), flags) << pattern;
  }
}

TEST(MarchingCubesCells, CaseRuleNormalsAndSampling) {
  // A cell whose corners equal the iso value are all inside: nothing; one
  // corner above it cuts three edges.
  std::vector<float> flat(8, 2.0f);
  VolumeSampler sample{flat.data(), 2, 2, 2};
  TriangleCollector mesh;
  SurfaceStyle style;
  Polygoniser<VolumeSampler> cubes(sample, style, mesh);
  cubes.marchCube(0, 0, 0, 0.5f, 2.0f);
  EXPECT_EQ(mesh.triangles(), 0u);
  flat[7] = 3.0f;  // corner 6 (1, 1, 1) outside
  cubes.marchCube(0, 0, 0, 0.5f, 2.0f);
  EXPECT_EQ(mesh.triangles(), 1u);
  // A flat neighbourhood gives a zero normal: black spectrum, factor 0.2.
  EXPECT_EQ(mesh.normals[0].x, 0.0f);
  std::vector<float> constant(27, 1.0f);
  VolumeSampler still{constant.data(), 3, 3, 3};
  Polygoniser<VolumeSampler> flatField(still, style, mesh);
  const Vec3f zero = flatField.normal(0.5f, 0.5f, 0.5f);
  EXPECT_EQ(zero.x * zero.x + zero.y * zero.y + zero.z * zero.z, 0.0f);
  EXPECT_DOUBLE_EQ(ShadingFactor(zero, Shading::CosineToDiagonal), 0.2);

  // Sampling: the voxel at trunc(n·u), clamped; complex modes; log scale.
  std::vector<float> ramp = {-1, 1, 3, 7};
  VolumeSampler line{ramp.data(), 4, 1, 1};
  EXPECT_EQ(line(-0.3f, 0, 0), -1.0f);
  EXPECT_EQ(line(0.5f, 0, 0), 3.0f);
  EXPECT_EQ(line(1.0f, 0, 0), 7.0f);
  line.logScale = true;
  EXPECT_EQ(line(0.0f, 0, 0), 0.0f);
  EXPECT_FLOAT_EQ(line(0.99f, 0, 0), float(std::log(8.0)));
  std::vector<float> wave = {3, 4};
  VolumeSampler complex{wave.data(), 1, 1, 1, true};
  const float expected[] = {5.0f, float(std::atan2(4.0, 3.0)), 25.0f, 3.0f, 4.0f, 4.0f};
  for (int mode = 0; mode < 6; ++mode) {
    complex.complexMode = mode == 5 ? 7 : mode;
    EXPECT_FLOAT_EQ(complex(0, 0, 0), expected[mode]) << mode;
  }
}

TEST(MarchingCubesColours, SpectrumAndSingleColourShading) {
  struct Case {
    Vec3f normal;
    Vec3f spectrum;
    double cosine, unnormalised;
  };
  const double r3 = 1.0 / std::sqrt(3.0);
  const Case cases[] = {
      {{1, 0, 0}, {1, 0, 0}, 0.65 * (0.2 + 0.8 * r3), 0.65},
      {{0, -1, 0}, {0.5f, 0, 0.5f}, 0.65 * (0.2 + 0.8 * r3), 0.65},
      {{float(r3), float(r3), float(r3)}, {float(r3), float(r3), float(r3)}, 0.65, 0.65 * (0.2 + 0.8 * std::sqrt(3.0))},
      {{float(-r3), float(-r3), float(-r3)}, {float(r3), float(r3), float(r3)}, 0.65, 0.65 * (0.2 + 0.8 * std::sqrt(3.0))},
      {{float(std::sqrt(0.5)), float(-std::sqrt(0.5)), 0}, {float(std::sqrt(0.5) * 1.5), 0, float(std::sqrt(0.5) * 0.5)},
       0.13, 0.13},
  };
  for (const Case& c : cases) {
    const Vec3f s = SurfaceColour(c.normal, SurfaceStyle{});
    EXPECT_NEAR(s.x, c.spectrum.x, 1e-6);
    EXPECT_NEAR(s.y, c.spectrum.y, 1e-6);
    EXPECT_NEAR(s.z, c.spectrum.z, 1e-6);
    EXPECT_NEAR(ShadingFactor(c.normal, Shading::CosineToDiagonal), c.cosine, 1e-6);
    EXPECT_NEAR(ShadingFactor(c.normal, Shading::UnnormalisedLight), c.unnormalised, 1e-6);
  }
  SurfaceStyle single;
  single.spectrum = false;
  single.red = 1.0f;
  single.green = 0.5f;
  single.blue = 0.0f;
  const Vec3f shaded = SurfaceColour({1, 0, 0}, single);
  EXPECT_NEAR(shaded.y, 0.5 * 0.65 * (0.2 + 0.8 * r3), 1e-6);
  EXPECT_EQ(shaded.z, 0.0f);
}

TEST(MarchingCubesSphere, AreaVolumeAndAClosedMesh) {
  const SphereField field;
  const VolumeSampler sample = field.sampler();
  const double r = SphereField::radius;
  const double area = 4 * std::numbers::pi * r * r, volume = 4.0 / 3.0 * std::numbers::pi * r * r * r;
  struct Case {
    int step;
    double areaTolerance, volumeTolerance;
  };
  bool compared = true;
  for (const Case& c : {Case{1, 0.005, 0.005}, Case{4, 0.03, 0.04}}) {
    SCOPED_TRACE(c.step);
    TriangleCollector mesh;
    Polygoniser<VolumeSampler> polygoniser(sample, SurfaceStyle{}, mesh);
    polygoniser.march(SphereField::n / c.step, float(r), false);
    const auto [a, v] = AreaAndVolume(mesh, SphereField::n);
    EXPECT_NEAR(a / area, 1.0, c.areaTolerance);
    EXPECT_NEAR(v / volume, 1.0, c.volumeTolerance);
    ExpectClosed(mesh, true);
    // Normals point toward lower values: into the sphere.
    const Vec3f& p = mesh.positions[0];
    const Vec3f& nrm = mesh.normals[0];
    const double out[3] = {p.x * 64 - SphereField::cx, p.y * 64 - SphereField::cy, p.z * 64 - SphereField::cz};
    EXPECT_LT(out[0] * nrm.x + out[1] * nrm.y + out[2] * nrm.z, 0.0);
    if (const auto reference = SkimageSphere(c.step)) {
      EXPECT_NEAR(a / reference->first, 1.0, 0.005);
      EXPECT_NEAR(v / reference->second, 1.0, 0.005);
    } else {
      compared = false;
    }
  }
  TriangleCollector tetrahedra;
  Polygoniser<VolumeSampler> polygoniser(sample, SurfaceStyle{}, tetrahedra);
  polygoniser.march(SphereField::n, float(r), true);
  EXPECT_NEAR(AreaAndVolume(tetrahedra, SphereField::n).second / volume, 1.0, 0.01);
  ExpectClosed(tetrahedra, true);
  EXPECT_EQ(tetrahedra.alphas[0], 0.6f);
  if (!compared) GTEST_SKIP() << "python3-skimage missing: not compared with skimage";
}
