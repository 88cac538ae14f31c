#pragma once
// Points in cubes of a given edge, for the searches of near pairs among a
// crystal's atoms (the bond rules, the neighbour lists, the polyhedra, the
// bonds a view draws).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/numeric/Vectors.h"

namespace crystal_grid {

// The box of the points; false when one is not finite.
inline bool BoundsOf(const std::vector<TVector>& points, double low[3], double high[3]) {
  for (int a = 0; a < 3; ++a) low[a] = 1e300, high[a] = -1e300;
  for (const TVector& p : points) {
    const double v[3] = {p.x, p.y, p.z};
    for (int a = 0; a < 3; ++a) {
      if (!std::isfinite(v[a])) return false;
      low[a] = std::min(low[a], v[a]), high[a] = std::max(high[a], v[a]);
    }
  }
  return !points.empty();
}

// Points in cubes of a given edge: the cubes that meet the box of one edge
// round a point (at most 27) hold every point within one edge of it.
class PointGrid {
public:
  bool Build(const std::vector<TVector>& points, double edge, const double low[3], const double high[3]) {
    mEdge = edge;
    int64_t cells = 1;
    for (int a = 0; a < 3; ++a) {
      mLow[a] = low[a];
      const double extent = (high[a] - low[a]) / edge;
      if (!(extent < 1e7)) return false;
      mSize[a] = int64_t(extent) + 1;
      cells *= mSize[a];
      if (cells > 8 * int64_t(points.size()) + 64) return false;
    }
    mStart.assign(size_t(cells) + 1, 0);
    std::vector<int64_t> cube(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
      cube[i] = CubeOf(points[i]);
      ++mStart[size_t(cube[i]) + 1];
    }
    for (size_t c = 0; c + 1 < mStart.size(); ++c) mStart[c + 1] += mStart[c];
    mPoints.resize(points.size());
    mPositions.resize(points.size());
    std::vector<int64_t> fill(mStart.begin(), mStart.end() - 1);
    for (size_t i = 0; i < points.size(); ++i) {
      const size_t at = size_t(fill[size_t(cube[i])]++);
      mPoints[at] = int(i);
      mPositions[at] = points[i];
    }
    return true;
  }
  // visit(j, position of j) for the points of the cubes round p (none when
  // p lies farther than one edge from the box of the points).
  template <class Visit>
  void ForEachNear(const TVector& p, Visit visit) const {
    ForEachNearCube(p, [&](int64_t first, int64_t last) {
      for (int64_t m = first; m < last; ++m) visit(mPoints[size_t(m)], mPositions[size_t(m)]);
    });
  }
  // The number of points in the cubes round p.
  int64_t CountNear(const TVector& p) const {
    int64_t count = 0;
    ForEachNearCube(p, [&](int64_t first, int64_t last) { count += last - first; });
    return count;
  }
  // Points of a periodic crystal: visit(j, position of j, k) for the points
  // whose image shifted by shift[k] lies in the cubes round p, for each of
  // the 27 neighbouring cells k.
  template <class Visit>
  void ForEachNearImage(const TVector& p, const TVector (&shift)[27], Visit visit) const {
    for (int k = 0; k < 27; ++k)
      ForEachNear(p - shift[k], [&](int j, const TVector& pj) { visit(j, pj, k); });
  }
  // The number of points ForEachNearImage visits.
  int64_t CountNearImages(const TVector& p, const TVector (&shift)[27]) const {
    int64_t count = 0;
    for (int k = 0; k < 27; ++k) count += CountNear(p - shift[k]);
    return count;
  }
  // The same points in increasing j, until visit returns false: each cube
  // holds its points in increasing j (Build fills them in order), and the
  // cubes are merged by their next point.
  template <class Visit>
  void ForEachNearInOrder(const TVector& p, Visit visit) const {
    struct Head {
      int j;
      int64_t m, last;
    };
    std::vector<Head> heads;
    ForEachNearCube(p, [&](int64_t first, int64_t last) {
      if (first < last) heads.push_back({mPoints[size_t(first)], first, last});
    });
    const auto later = [](const Head& a, const Head& b) { return a.j > b.j; };
    std::make_heap(heads.begin(), heads.end(), later);
    while (!heads.empty()) {
      std::pop_heap(heads.begin(), heads.end(), later);
      Head& head = heads.back();
      if (!visit(head.j, mPositions[size_t(head.m)])) return;
      if (++head.m < head.last) {
        head.j = mPoints[size_t(head.m)];
        std::push_heap(heads.begin(), heads.end(), later);
      } else {
        heads.pop_back();
      }
    }
  }

  // The number of points in the cubes.
  size_t Size() const { return mPoints.size(); }

private:
  // visit(first, last) for the range of points of each cube of the grid
  // that meets the box of one edge round p.
  template <class Visit>
  void ForEachNearCube(const TVector& p, Visit visit) const {
    const double v[3] = {p.x, p.y, p.z};
    int64_t from[3], to[3];
    for (int a = 0; a < 3; ++a) {
      if (!std::isfinite(v[a])) return;
      // Cube numbers clamped to just beyond the grid before they are made
      // integers (a far point), so that the range is empty there.
      auto cube = [&](double at) {
        return int64_t(std::clamp(std::floor((at - mLow[a]) / mEdge), -1.0, double(mSize[a])));
      };
      from[a] = std::max<int64_t>(0, cube(v[a] - mEdge));
      to[a] = std::min(mSize[a] - 1, cube(v[a] + mEdge));
      if (!(from[a] <= to[a])) return;
    }
    for (int64_t z = from[2]; z <= to[2]; ++z)
      for (int64_t y = from[1]; y <= to[1]; ++y)
        for (int64_t x = from[0]; x <= to[0]; ++x) {
          const size_t c = size_t((z * mSize[1] + y) * mSize[0] + x);
          visit(mStart[c], mStart[c + 1]);
        }
  }
  // The cube of a point of the box.
  int64_t CubeOf(const TVector& p) const {
    const double v[3] = {p.x, p.y, p.z};
    int64_t index[3];
    for (int a = 0; a < 3; ++a) index[a] = std::clamp<int64_t>(int64_t((v[a] - mLow[a]) / mEdge), 0, mSize[a] - 1);
    return (index[2] * mSize[1] + index[1]) * mSize[0] + index[0];
  }
  double mEdge = 1.0;
  double mLow[3] = {0, 0, 0};
  int64_t mSize[3] = {1, 1, 1};
  std::vector<int64_t> mStart;
  std::vector<int> mPoints;
  std::vector<TVector> mPositions;  // in the order of mPoints
};

}  // namespace crystal_grid
