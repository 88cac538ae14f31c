#pragma once
// Small helpers several sources of the crystal libraries share: angle
// units, rows and transforms of 3x3 matrices, differences of fractional
// coordinates, the cell-parameter comparison, the tools that rotate a view,
// and the fallback line of the space-group generator table. For source
// files only: a source names what it uses with using-declarations in its
// own anonymous namespace.

#include <cmath>
#include <vector>

#include "core/drawing/CurrentTool.h"
#include "core/numeric/Vectors.h"

namespace crystal_support {

// ---- angle units ----

// Radians per degree, and degrees per radian.
inline constexpr double kDegree = M_PI / 180.0;
inline constexpr double kDegrees = 180.0 / M_PI;

// ---- matrices and vectors ----

// Row `row` of m applied to (x, y, z).
inline double Row(const TMatrix& m, int row, double x, double y, double z) {
  return m(row, 0) * x + m(row, 1) * y + m(row, 2) * z;
}

inline TMatrix Transposed(const TMatrix& m) {
  TMatrix t;
  TransposeMatrix(m, t);
  return t;
}

inline TMatrix Inverted(const TMatrix& m) {
  TMatrix inverse;
  InvertMatrix(m, inverse);
  return inverse;
}

inline TVector AsVector(const FPoint3D& p) { return TVector{p.x, p.y, p.z, 0.0}; }

// ---- fractional coordinates ----

// a - b taken across the cell faces, in [-0.5, 0.5].
inline double WrappedDifference(double a, double b) {
  const double d = a - b;
  return d - std::nearbyint(d);
}

// ---- cell parameters ----

// Two lengths (A) or angles (degrees) of a cell taken as equal.
inline bool Same(double a, double b) { return std::fabs(a - b) < 0.001; }

// ---- distances ----

// The shortest distance (Å) between two of the Cartesian points (x, y, z of
// each; no periodic images), through the expansion's distance grid, which
// sizes its cells by the space the points fill (tight clusters included);
// 10000 for fewer than two points or for points not all finite.
double ShortestPointDistance(const std::vector<double>& xyz);

// ---- mouse tools ----

// The tools that turn the view with the mouse.
inline bool IsRotateTool(int tool) { return tool == kRotateTool || tool == kLineTraceTool; }

// ---- space-group generator table ----

// The table line of group 1, used when the table cannot be read.
inline const char* const kGroupOneLine = "1 0 1 1 0 0";
// No generator of the table has a higher order.
inline constexpr int kMaxGeneratorPowers = 6;

}  // namespace crystal_support
