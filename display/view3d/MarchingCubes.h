#pragma once
// The iso-surface polygoniser of the 3-D views: marching cubes over a
// regular grid of cells covering the unit cube (the whole volume, whatever
// its proportions), or marching tetrahedra (six per cell, all sharing the
// diagonal from corner 0 to corner 6). Crossing points are interpolated
// linearly along the cut edges, normals are central differences of the
// sampled field (pointing toward lower values), and every triangle corner
// gets a colour: direction-coded, or the surface colour shaded against the
// light from (1, 1, 1). A corner whose value equals the iso value counts as
// inside. Each triangle corner goes to an IsoSurfaceSink in emission order:
// the views record into an OpenGL display list, tests and benchmarks collect.

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace view3d {

struct Vec3f {
  float x = 0, y = 0, z = 0;
};

// Receives the corners of the triangles, three per triangle.
class IsoSurfaceSink {
public:
  virtual ~IsoSurfaceSink() = default;
  virtual void corner(const Vec3f& colour, float alpha, const Vec3f& normal, const Vec3f& position) = 0;
};

// Keeps every corner, for tests and benchmarks.
class TriangleCollector final : public IsoSurfaceSink {
public:
  void corner(const Vec3f& colour, float alpha, const Vec3f& normal, const Vec3f& position) override {
    colours.push_back(colour);
    alphas.push_back(alpha);
    normals.push_back(normal);
    positions.push_back(position);
  }
  size_t triangles() const { return positions.size() / 3; }
  std::vector<Vec3f> colours, normals, positions;
  std::vector<float> alphas;
};

// ---- tables (corner m at kCornerOffsets[m]; edge e joins kCubeEdges[e]) ----
extern const float kCornerOffsets[8][3];
extern const int kCubeEdges[12][2];
extern const float kEdgeDirections[12][3];
extern const int kTetrahedraInCube[6][4];
extern const int kTetrahedronEdges[6][2];
extern const int kTetrahedronEdgeFlags[16];
extern const int kTetrahedronTriangles[16][7];
// Bit e of entry c is set when edge e joins corners on both sides in the
// corner pattern c (bit m: corner m inside).
const std::array<int, 256>& CubeEdgeFlags();
// Up to five triangles per corner pattern, triples of edge numbers ended by
// -1, wound so that their normals point toward the inside corners. Derived
// by tracing the cut edges around the six faces; a face with two inside
// corners on a diagonal keeps them apart, so neighbouring cells always agree
// and the surface is closed.
const std::array<std::array<int, 16>, 256>& CubeTriangles();

// ---- colours ----
// How the single surface colour is shaded: against the diagonal as a
// cosine (factor 0.13 to 0.65), or against the unnormalised light vector
// (factor up to about 1.03, left to OpenGL's clamping).
enum class Shading { CosineToDiagonal, UnnormalisedLight };
struct SurfaceStyle {
  bool spectrum = true;  // direction-coded colours, else the surface colour
  float red = 1, green = 1, blue = 1;
  Shading shading = Shading::CosineToDiagonal;
  float cubeAlpha = 1.0f;         // alpha of the marching-cubes corners
  float tetrahedronAlpha = 0.6f;  // alpha of the marching-tetrahedra corners
};
Vec3f SurfaceColour(const Vec3f& normal, const SurfaceStyle& style);
// The shading factor of the single colour for a normal.
double ShadingFactor(const Vec3f& normal, Shading shading);

// The fraction along an edge where the field reaches the target (0.5 for
// an edge with equal ends).
inline float EdgeOffset(float a, float b, float target) {
  const float d = b - a;
  return d == 0.0f ? 0.5f : (target - a) / d;
}

// Samples a volume at a unit-cube position: the voxel at trunc(n·u) on
// each axis, clamped to the volume (no interpolation). Complex voxels
// (interleaved) give the modulus (mode 0), phase (1), intensity (2), real
// (3) or imaginary part (other modes); with logScale, ln(v + 1) and 0 for
// negative values.
struct VolumeSampler {
  const float* data = nullptr;
  int nx = 0, ny = 0, nz = 0;
  bool complex = false;
  int complexMode = 0;
  bool logScale = false;
  float operator()(float u, float v, float w) const {
    const auto index = [](float c, int n) {
      const int i = int(float(n) * c);  // truncation toward zero
      return i <= 0 ? 0 : i > n - 1 ? n - 1 : i;
    };
    const size_t at = (size_t(index(w, nz)) * size_t(ny) + size_t(index(v, ny))) * size_t(nx) + size_t(index(u, nx));
    float value;
    if (!complex) {
      value = data[at];
    } else {
      const float re = data[2 * at], im = data[2 * at + 1];
      switch (complexMode) {
      case 0: value = std::sqrt(re * re + im * im); break;
      case 1: value = std::atan2(im, re); break;
      case 2: value = re * re + im * im; break;
      case 3: value = re; break;
      default: value = im; break;
      }
    }
    if (logScale) value = value < 0 ? 0.0f : float(std::log(double(value) + 1.0));
    return value;
  }
};

// The polygoniser over a sampler (any callable taking u, v, w).
template <class Sampler> class Polygoniser {
public:
  Polygoniser(const Sampler& sample, const SurfaceStyle& style, IsoSurfaceSink& sink)
      : mSample(sample), mStyle(style), mSink(sink) {}

  // Marching cubes on the cell with corner 0 at (x, y, z) and edge s.
  void marchCube(float x, float y, float z, float s, float target) {
    float value[8];
    for (int m = 0; m < 8; ++m)
      value[m] = mSample(x + kCornerOffsets[m][0] * s, y + kCornerOffsets[m][1] * s, z + kCornerOffsets[m][2] * s);
    int pattern = 0;
    for (int m = 0; m < 8; ++m)
      if (value[m] <= target) pattern |= 1 << m;  // a NaN stays outside
    const int flags = CubeEdgeFlags()[size_t(pattern)];
    if (flags == 0) return;
    Vec3f vertex[12], normal[12];
    for (int e = 0; e < 12; ++e) {
      if (!(flags & (1 << e))) continue;
      const int a = kCubeEdges[e][0], b = kCubeEdges[e][1];
      const float r = EdgeOffset(value[a], value[b], target);
      vertex[e] = {x + (kCornerOffsets[a][0] + r * kEdgeDirections[e][0]) * s,
                   y + (kCornerOffsets[a][1] + r * kEdgeDirections[e][1]) * s,
                   z + (kCornerOffsets[a][2] + r * kEdgeDirections[e][2]) * s};
      normal[e] = this->normal(vertex[e].x, vertex[e].y, vertex[e].z);
    }
    const auto& row = CubeTriangles()[size_t(pattern)];
    for (int t = 0; t < 5 && row[size_t(3 * t)] >= 0; ++t)
      for (int k = 0; k < 3; ++k) {
        const int e = row[size_t(3 * t + k)];
        mSink.corner(SurfaceColour(normal[e], mStyle), mStyle.cubeAlpha, normal[e], vertex[e]);
      }
  }

  // Marching tetrahedra on the same cell: its six tetrahedra in order.
  void marchCubeTetrahedra(float x, float y, float z, float s, float target) {
    Vec3f corner[8];
    float value[8];
    for (int m = 0; m < 8; ++m) {
      corner[m] = {x + kCornerOffsets[m][0] * s, y + kCornerOffsets[m][1] * s, z + kCornerOffsets[m][2] * s};
      value[m] = mSample(corner[m].x, corner[m].y, corner[m].z);
    }
    for (const auto& tetrahedron : kTetrahedraInCube) {
      Vec3f p[4];
      float v[4];
      for (int k = 0; k < 4; ++k) {
        p[k] = corner[tetrahedron[k]];
        v[k] = value[tetrahedron[k]];
      }
      marchTetrahedron(p, v, target);
    }
  }

  void marchTetrahedron(const Vec3f* p, const float* v, float target) {
    int pattern = 0;
    for (int m = 0; m < 4; ++m)
      if (v[m] <= target) pattern |= 1 << m;
    const int flags = kTetrahedronEdgeFlags[pattern];
    if (flags == 0) return;
    Vec3f vertex[6], normal[6];
    for (int e = 0; e < 6; ++e) {
      if (!(flags & (1 << e))) continue;
      const int a = kTetrahedronEdges[e][0], b = kTetrahedronEdges[e][1];
      const float r = EdgeOffset(v[a], v[b], target), q = 1.0f - r;
      vertex[e] = {q * p[a].x + r * p[b].x, q * p[a].y + r * p[b].y, q * p[a].z + r * p[b].z};
      normal[e] = this->normal(vertex[e].x, vertex[e].y, vertex[e].z);
    }
    const int* row = kTetrahedronTriangles[pattern];
    for (int t = 0; t < 2 && row[3 * t] >= 0; ++t)
      for (int k = 0; k < 3; ++k) {
        const int e = row[3 * t + k];
        mSink.corner(SurfaceColour(normal[e], mStyle), mStyle.tetrahedronAlpha, normal[e], vertex[e]);
      }
  }

  // The unit normal by central differences of 0.01 (toward lower values); a
  // flat neighbourhood gives (0, 0, 0).
  Vec3f normal(float u, float v, float w) const {
    const auto shifted = [](float c, double d) { return float(double(c) + d); };
    Vec3f n{mSample(shifted(u, -0.01), v, w) - mSample(shifted(u, 0.01), v, w),
            mSample(u, shifted(v, -0.01), w) - mSample(u, shifted(v, 0.01), w),
            mSample(u, v, shifted(w, -0.01)) - mSample(u, v, shifted(w, 0.01))};
    const float length2 = n.x * n.x + n.y * n.y + n.z * n.z;
    if (length2 == 0.0f) return n;
    const float scale = 1.0f / std::sqrt(length2);
    return {n.x * scale, n.y * scale, n.z * scale};
  }

  // The whole grid of n cells per axis at the iso value, x outermost.
  void march(int n, float target, bool tetrahedra) {
    if (n <= 0) return;
    const float s = 1.0f / float(n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k) {
          if (tetrahedra)
            marchCubeTetrahedra(float(i) * s, float(j) * s, float(k) * s, s, target);
          else
            marchCube(float(i) * s, float(j) * s, float(k) * s, s, target);
        }
  }

private:
  const Sampler& mSample;
  SurfaceStyle mStyle;
  IsoSurfaceSink& mSink;
};

}  // namespace view3d
