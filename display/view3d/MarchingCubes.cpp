#include "display/view3d/MarchingCubes.h"

#include <algorithm>

namespace view3d {

const float kCornerOffsets[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                    {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
const int kCubeEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                               {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
const float kEdgeDirections[12][3] = {{1, 0, 0},  {0, 1, 0},  {-1, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0},
                                      {-1, 0, 0}, {0, -1, 0}, {0, 0, 1},  {0, 0, 1},  {0, 0, 1}, {0, 0, 1}};
const int kTetrahedraInCube[6][4] = {{0, 5, 1, 6}, {0, 1, 2, 6}, {0, 2, 3, 6},
                                     {0, 3, 7, 6}, {0, 7, 4, 6}, {0, 4, 5, 6}};
const int kTetrahedronEdges[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
const int kTetrahedronEdgeFlags[16] = {0x00, 0x0D, 0x13, 0x1E, 0x26, 0x2B, 0x35, 0x38,
                                       0x38, 0x35, 0x2B, 0x26, 0x1E, 0x13, 0x0D, 0x00};
const int kTetrahedronTriangles[16][7] = {
    {-1, -1, -1, -1, -1, -1, -1}, {0, 3, 2, -1, -1, -1, -1}, {0, 1, 4, -1, -1, -1, -1}, {1, 4, 2, 2, 4, 3, -1},
    {1, 2, 5, -1, -1, -1, -1},    {0, 3, 5, 0, 5, 1, -1},    {0, 2, 5, 0, 5, 4, -1},    {5, 4, 3, -1, -1, -1, -1},
    {3, 4, 5, -1, -1, -1, -1},    {4, 5, 0, 5, 2, 0, -1},    {1, 5, 0, 5, 3, 0, -1},    {5, 2, 1, -1, -1, -1, -1},
    {3, 4, 2, 2, 4, 1, -1},       {4, 1, 0, -1, -1, -1, -1}, {2, 3, 0, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1, -1}};

namespace {

// The six faces: their corners, edges and outward normals.
struct Face {
  int corners[4];
  int edges[4];
  float normal[3];
};
const Face kFaces[6] = {{{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 0, -1}},  {{4, 5, 6, 7}, {4, 5, 6, 7}, {0, 0, 1}},
                        {{0, 1, 5, 4}, {0, 9, 4, 8}, {0, -1, 0}},  {{3, 2, 6, 7}, {2, 10, 6, 11}, {0, 1, 0}},
                        {{0, 3, 7, 4}, {3, 11, 7, 8}, {-1, 0, 0}}, {{1, 2, 6, 5}, {1, 10, 5, 9}, {1, 0, 0}}};

std::array<float, 3> EdgeMiddle(int e) {
  const float* a = kCornerOffsets[kCubeEdges[e][0]];
  const float* b = kCornerOffsets[kCubeEdges[e][1]];
  return {0.5f * (a[0] + b[0]), 0.5f * (a[1] + b[1]), 0.5f * (a[2] + b[2])};
}

// The segment from edge `from` to edge `to` on a face, turned so that the
// inside lies on its left seen from outside the cell.
void OrientSegment(const Face& face, int pattern, int& from, int& to) {
  const auto p = EdgeMiddle(from), q = EdgeMiddle(to);
  const int c = kCubeEdges[from][0];
  const float d[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
  const float r[3] = {kCornerOffsets[c][0] - p[0], kCornerOffsets[c][1] - p[1], kCornerOffsets[c][2] - p[2]};
  const float cross[3] = {d[1] * r[2] - d[2] * r[1], d[2] * r[0] - d[0] * r[2], d[0] * r[1] - d[1] * r[0]};
  const float side = cross[0] * face.normal[0] + cross[1] * face.normal[1] + cross[2] * face.normal[2];
  const bool inside = pattern & (1 << c);
  if ((side > 0) != inside) std::swap(from, to);
}

std::array<std::array<int, 16>, 256> TraceTriangles() {
  std::array<std::array<int, 16>, 256> table{};
  for (int pattern = 0; pattern < 256; ++pattern) {
    std::array<int, 16>& row = table[size_t(pattern)];
    row.fill(-1);
    const auto in = [pattern](int corner) { return (pattern >> corner) & 1; };
    int next[12];
    std::fill(std::begin(next), std::end(next), -1);
    for (const Face& face : kFaces) {
      int cut[4], count = 0;
      for (int e : face.edges)
        if (in(kCubeEdges[e][0]) != in(kCubeEdges[e][1])) cut[count++] = e;
      if (count == 2) {
        int from = cut[0], to = cut[1];
        OrientSegment(face, pattern, from, to);
        next[from] = to;
      } else if (count == 4) {
        // Two inside corners on a diagonal: each is cut off on its own.
        for (int corner : face.corners) {
          if (!in(corner)) continue;
          int pair[2], found = 0;
          for (int e : face.edges)
            if (kCubeEdges[e][0] == corner || kCubeEdges[e][1] == corner) pair[found++] = e;
          int from = pair[0], to = pair[1];
          OrientSegment(face, pattern, from, to);
          next[from] = to;
        }
      }
    }
    // Each closed loop of cut edges is a polygon, fanned from its first edge.
    bool used[12] = {};
    int written = 0;
    for (int start = 0; start < 12; ++start) {
      if (next[start] < 0 || used[start]) continue;
      int loop[12], size = 0;
      for (int e = start; !used[e]; e = next[e]) {
        used[e] = true;
        loop[size++] = e;
      }
      for (int k = 1; k + 1 < size; ++k) {
        row[size_t(written++)] = loop[0];
        row[size_t(written++)] = loop[k];
        row[size_t(written++)] = loop[k + 1];
      }
    }
  }
  return table;
}

}  // namespace

const std::array<int, 256>& CubeEdgeFlags() {
  static const std::array<int, 256> flags = [] {
    std::array<int, 256> f{};
    for (int pattern = 0; pattern < 256; ++pattern)
      for (int e = 0; e < 12; ++e)
        if (((pattern >> kCubeEdges[e][0]) & 1) != ((pattern >> kCubeEdges[e][1]) & 1)) f[size_t(pattern)] |= 1 << e;
    return f;
  }();
  return flags;
}

const std::array<std::array<int, 16>, 256>& CubeTriangles() {
  static const std::array<std::array<int, 16>, 256> table = TraceTriangles();
  return table;
}

double ShadingFactor(const Vec3f& n, Shading shading) {
  if (n.x == 0 && n.y == 0 && n.z == 0) return 0.2;
  const double dot = double(n.x) + double(n.y) + double(n.z);  // n · (1, 1, 1)
  const double length = std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
  const double g = shading == Shading::CosineToDiagonal ? dot / (length * std::sqrt(3.0)) : dot / length;
  return 0.65 * (0.2 + 0.8 * std::abs(g));
}

Vec3f SurfaceColour(const Vec3f& n, const SurfaceStyle& style) {
  if (!style.spectrum) {
    const double f = ShadingFactor(n, style.shading);
    return {float(f * style.red), float(f * style.green), float(f * style.blue)};
  }
  const auto positive = [](double v) { return v > 0 ? v : 0.0; };
  const auto half = [](double v) { return v < 0 ? -0.5 * v : 0.0; };
  return {float(positive(n.x) + half(n.y) + half(n.z)), float(positive(n.y) + half(n.z) + half(n.x)),
          float(positive(n.z) + half(n.x) + half(n.y))};
}

}  // namespace view3d
