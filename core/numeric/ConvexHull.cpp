#include "core/numeric/ConvexHull.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Int128 = __int128;

constexpr int kInfinity = -1;     // the point at infinity as a vertex
constexpr int kNone = -1;         // no simplex
constexpr int kBlockSize = 10000;  // simplex records per pool block

// Coordinates up to 2^40 in magnitude keep every orientation determinant
// within 126 bits, so the tests are exact in 128-bit integers.
constexpr double kExactLimit = 1099511627776.0;

struct Simplex {
  std::array<int, 4> v;   // vertices; only rank + 1 of them are in use
  std::array<int, 4> nb;  // nb[i]: the neighbour sharing every vertex but v[i]
  unsigned visited;       // stamp of the last search that reached it
  unsigned visible;       // stamp of the last point that saw its facet
  int nextFree;
  bool alive;
};

// Simplex records in blocks with a free list: the construction makes no
// allocation per simplex.
class SimplexPool {
public:
  int take() {
    if (mFree == kNone) addBlock();
    const int id = mFree;
    Simplex& s = (*this)[id];
    mFree = s.nextFree;
    s = Simplex{};
    s.v.fill(kInfinity);
    s.nb.fill(kNone);
    s.alive = true;
    ++mAlive;
    return id;
  }
  void release(int id) {
    Simplex& s = (*this)[id];
    s.alive = false;
    s.nextFree = mFree;
    mFree = id;
    --mAlive;
  }
  Simplex& operator[](int id) { return mBlocks[id / kBlockSize][id % kBlockSize]; }
  int capacity() const { return int(mBlocks.size()) * kBlockSize; }
  int alive() const { return mAlive; }

private:
  void addBlock() {
    const int first = capacity();
    mBlocks.push_back(std::make_unique<Simplex[]>(kBlockSize));
    for (int i = kBlockSize - 1; i >= 0; --i) {
      mBlocks.back()[i].nextFree = mFree;
      mBlocks.back()[i].alive = false;
      mFree = first + i;
    }
  }

  std::vector<std::unique_ptr<Simplex[]>> mBlocks;
  int mFree = kNone;
  int mAlive = 0;
};

int signOf(Int128 v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// A sign from long double arithmetic is trusted only when the value clearly
// exceeds the rounding error of its terms; otherwise it counts as zero.
int trustedSign(long double value, long double magnitude) {
  if (std::fabs(value) <= magnitude * 1e-15L) return 0;
  return value > 0 ? 1 : -1;
}

class HullBuilder {
public:
  HullBuilder(std::vector<double> coordinates, int count, int dim)
      : mCoordinates(std::move(coordinates)), mCount(count), mDim(dim) {
    mExact = std::all_of(mCoordinates.begin(), mCoordinates.end(),
                         [](double c) { return std::fabs(c) <= kExactLimit; });
    mStack.reserve(2000);
    mVisible.reserve(4);
  }

  bool build(QString* error);
  std::vector<int> triangles(int orientation);
  int rank() const { return mRank; }

private:
  double c(int point, int axis) const { return mCoordinates[std::size_t(point) * mDim + axis]; }
  std::int64_t ic(int point, int axis) const { return std::int64_t(c(point, axis)); }

  int orient2(int a, int b, int x, int axis0, int axis1) const;
  int orient3(int a, int b, int cc, int x) const;
  int side(const int* facet, int x) const;
  bool outsideFlat(int p) const;
  void raiseRank(int p);
  bool insert(int p, QString* error);
  bool linkAll(const std::vector<int>& simplices, QString* error);
  bool checkLinks(QString* error);
  // Links the simplices of entries (key, simplex, slot) that share a key:
  // each key must come exactly twice.
  template <typename Entry>
  bool linkPairs(std::vector<Entry>& entries, QString* error, const char* failure) {
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    for (std::size_t i = 0; i < entries.size(); i += 2) {
      if (i + 1 >= entries.size() || entries[i].key != entries[i + 1].key ||
          (i + 2 < entries.size() && entries[i + 2].key == entries[i].key)) {
        if (error) *error = failure;
        return false;
      }
      mPool[entries[i].simplex].nb[entries[i].slot] = entries[i + 1].simplex;
      mPool[entries[i + 1].simplex].nb[entries[i + 1].slot] = entries[i].simplex;
    }
    return true;
  }
  int oppositeSlot(int from, int to) {
    const Simplex& s = mPool[from];
    for (int j = 0; j <= mRank; ++j)
      if (s.nb[j] == to) return j;
    return -1;
  }
  int infinitySlot(const Simplex& s) const {
    for (int j = 0; j <= mRank; ++j)
      if (s.v[j] == kInfinity) return j;
    return -1;
  }
  // The finite vertices of a facet simplex, in slot order.
  void facetOf(const Simplex& s, int* facet) const {
    int k = 0;
    for (int j = 0; j <= mRank; ++j)
      if (s.v[j] != kInfinity) facet[k++] = s.v[j];
  }
  // The vertex of the inside that a facet simplex faces.
  int insideVertex(int id) {
    const Simplex& s = mPool[id];
    const int inner = s.nb[infinitySlot(s)];
    return mPool[inner].v[oppositeSlot(inner, id)];
  }

  std::vector<double> mCoordinates;
  int mCount, mDim;
  bool mExact = true;

  SimplexPool mPool;
  int mRank = -1;
  int mBasis[4] = {};
  int mAxis = 0;                 // rank 1: the axis along which the points differ most
  int mPlaneAxes[2] = {0, 1};    // rank 2: the two axes of the projection
  int mLastFacet = kNone;        // a live facet simplex where searches start
  unsigned mStamp = 0;
  std::vector<int> mStack, mVisible;
};

int HullBuilder::orient2(int a, int b, int x, int axis0, int axis1) const {
  if (mExact) {
    const Int128 ux = ic(b, axis0) - ic(a, axis0), uy = ic(b, axis1) - ic(a, axis1);
    const Int128 wx = ic(x, axis0) - ic(a, axis0), wy = ic(x, axis1) - ic(a, axis1);
    return signOf(ux * wy - uy * wx);
  }
  const long double ux = (long double)c(b, axis0) - c(a, axis0), uy = (long double)c(b, axis1) - c(a, axis1);
  const long double wx = (long double)c(x, axis0) - c(a, axis0), wy = (long double)c(x, axis1) - c(a, axis1);
  return trustedSign(ux * wy - uy * wx, std::fabs(ux * wy) + std::fabs(uy * wx));
}

// Sign of (x - a) . ((b - a) x (cc - a)).
int HullBuilder::orient3(int a, int b, int cc, int x) const {
  if (mExact) {
    Int128 u[3], v[3], w[3];
    for (int k = 0; k < 3; ++k) {
      u[k] = ic(b, k) - ic(a, k);
      v[k] = ic(cc, k) - ic(a, k);
      w[k] = ic(x, k) - ic(a, k);
    }
    const Int128 n0 = u[1] * v[2] - u[2] * v[1], n1 = u[2] * v[0] - u[0] * v[2], n2 = u[0] * v[1] - u[1] * v[0];
    return signOf(w[0] * n0 + w[1] * n1 + w[2] * n2);
  }
  long double u[3], v[3], w[3];
  for (int k = 0; k < 3; ++k) {
    u[k] = (long double)c(b, k) - c(a, k);
    v[k] = (long double)c(cc, k) - c(a, k);
    w[k] = (long double)c(x, k) - c(a, k);
  }
  const long double n0 = u[1] * v[2] - u[2] * v[1], n1 = u[2] * v[0] - u[0] * v[2], n2 = u[0] * v[1] - u[1] * v[0];
  const long double m0 = std::fabs(u[1] * v[2]) + std::fabs(u[2] * v[1]);
  const long double m1 = std::fabs(u[2] * v[0]) + std::fabs(u[0] * v[2]);
  const long double m2 = std::fabs(u[0] * v[1]) + std::fabs(u[1] * v[0]);
  return trustedSign(w[0] * n0 + w[1] * n1 + w[2] * n2,
                     std::fabs(w[0]) * m0 + std::fabs(w[1]) * m1 + std::fabs(w[2]) * m2);
}

// On which side of the facet (rank vertices) the point x lies, within the
// flat spanned by the points so far. Only the comparison of two such signs
// for one facet is meaningful.
int HullBuilder::side(const int* facet, int x) const {
  switch (mRank) {
  case 1: {
    const double d = c(x, mAxis) - c(facet[0], mAxis);
    return d > 0 ? 1 : (d < 0 ? -1 : 0);
  }
  case 2:
    return orient2(facet[0], facet[1], x, mPlaneAxes[0], mPlaneAxes[1]);
  default:
    return orient3(facet[0], facet[1], facet[2], x);
  }
}

// Whether p lies outside the affine flat of the points inserted so far.
bool HullBuilder::outsideFlat(int p) const {
  if (mRank >= mDim) return false;
  switch (mRank) {
  case 0:
    for (int k = 0; k < mDim; ++k)
      if (c(p, k) != c(mBasis[0], k)) return true;
    return false;
  case 1:
    for (int k0 = 0; k0 < mDim; ++k0)
      for (int k1 = k0 + 1; k1 < mDim; ++k1)
        if (orient2(mBasis[0], mBasis[1], p, k0, k1) != 0) return true;
    return false;
  default:
    return orient3(mBasis[0], mBasis[1], mBasis[2], p) != 0;
  }
}

// p lies outside the flat: every simplex is coned to p, and every inner
// simplex also becomes a facet of the new hull (its copy with the point at
// infinity added).
void HullBuilder::raiseRank(int p) {
  std::vector<int> simplices;
  simplices.reserve(std::size_t(mPool.alive()) * 2);
  for (int id = 0; id < mPool.capacity(); ++id)
    if (mPool[id].alive) simplices.push_back(id);

  const int slot = mRank + 1;
  const std::size_t oldCount = simplices.size();
  for (std::size_t k = 0; k < oldCount; ++k) {
    const int id = simplices[k];
    const bool inner = infinitySlot(mPool[id]) < 0;
    mPool[id].v[slot] = p;
    if (inner) {
      const int copy = mPool.take();
      mPool[copy].v = mPool[id].v;
      mPool[copy].v[slot] = kInfinity;
      simplices.push_back(copy);
    }
  }
  mBasis[slot] = p;
  ++mRank;

  if (mRank == 1) {
    double largest = -1;
    for (int k = 0; k < mDim; ++k) {
      const double extent = std::fabs(c(mBasis[1], k) - c(mBasis[0], k));
      if (extent > largest) largest = extent, mAxis = k;
    }
  } else if (mRank == 2 && mDim == 3) {
    // Project onto the coordinate plane where the flat's normal has its
    // largest component: orientations keep their signs (up to one flip).
    long double n[3];
    for (int k = 0; k < 3; ++k) {
      const int k1 = (k + 1) % 3, k2 = (k + 2) % 3;
      const long double u1 = (long double)c(mBasis[1], k1) - c(mBasis[0], k1);
      const long double u2 = (long double)c(mBasis[1], k2) - c(mBasis[0], k2);
      const long double v1 = (long double)c(mBasis[2], k1) - c(mBasis[0], k1);
      const long double v2 = (long double)c(mBasis[2], k2) - c(mBasis[0], k2);
      n[k] = std::fabs(u1 * v2 - u2 * v1);
    }
    const int drop = int(std::max_element(n, n + 3) - n);
    mPlaneAxes[0] = (drop + 1) % 3;
    mPlaneAxes[1] = (drop + 2) % 3;
  }
}

// Connects the given simplices (all those alive) by their shared facets.
bool HullBuilder::linkAll(const std::vector<int>& simplices, QString* error) {
  struct Entry {
    std::array<int, 3> key;
    int simplex, slot;
  };
  std::vector<Entry> entries;
  entries.reserve(simplices.size() * std::size_t(mRank + 1));
  for (int id : simplices) {
    const Simplex& s = mPool[id];
    for (int i = 0; i <= mRank; ++i) {
      Entry e{{INT32_MAX, INT32_MAX, INT32_MAX}, id, i};
      int k = 0;
      for (int j = 0; j <= mRank; ++j)
        if (j != i) e.key[k++] = s.v[j];
      std::sort(e.key.begin(), e.key.begin() + k);
      entries.push_back(e);
    }
  }
  if (!linkPairs(entries, error, "Cannot build the convex hull: inconsistent simplices while adding a dimension."))
    return false;
  for (int id : simplices)
    if (infinitySlot(mPool[id]) >= 0) mLastFacet = id;
  return true;
}

// Inserts a point of the current flat: every facet it sees gets the point in
// place of the point at infinity, and every ridge between a seen and an
// unseen facet becomes a new facet with the point.
bool HullBuilder::insert(int p, QString* error) {
  if (mRank == 0) return true;  // the same point again
  ++mStamp;
  mVisible.clear();
  mStack.clear();
  mStack.push_back(mLastFacet);
  mPool[mLastFacet].visited = mStamp;
  int facet[3];
  while (!mStack.empty()) {
    const int id = mStack.back();
    mStack.pop_back();
    Simplex& s = mPool[id];
    const int infinity = infinitySlot(s);
    facetOf(s, facet);
    const int sp = side(facet, p);
    if (sp != 0 && sp == -side(facet, insideVertex(id))) {
      s.visible = mStamp;
      mVisible.push_back(id);
    }
    for (int j = 0; j <= mRank; ++j) {
      if (j == infinity) continue;
      const int next = s.nb[j];
      if (mPool[next].visited != mStamp) {
        mPool[next].visited = mStamp;
        mStack.push_back(next);
      }
    }
  }
  if (mVisible.empty()) return true;  // inside the hull: dropped

  // New facets around the horizon; their links to each other are matched
  // afterwards by the vertex they share besides p and infinity.
  struct Pending {
    int key, simplex, slot;
  };
  std::vector<Pending> pending;
  for (int id : mVisible) {
    const int infinity = infinitySlot(mPool[id]);
    for (int i = 0; i <= mRank; ++i) {
      if (i == infinity) continue;
      const int outside = mPool[id].nb[i];
      if (mPool[outside].visible == mStamp) continue;
      const int n = mPool.take();
      Simplex& ns = mPool[n];
      ns.v = mPool[id].v;
      ns.v[i] = p;
      ns.nb[i] = outside;
      ns.nb[infinity] = id;
      const int back = oppositeSlot(outside, id);
      if (back < 0) {
        if (error) *error = "Cannot build the convex hull: inconsistent neighbour links.";
        return false;
      }
      mPool[outside].nb[back] = n;
      mPool[id].nb[i] = n;
      for (int k = 0; k <= mRank; ++k) {
        if (k == i || k == infinity) continue;
        // The ridge without v[k]: for rank 3 one vertex, for rank 2 none.
        int key = -2;
        for (int m = 0; m <= mRank; ++m)
          if (m != i && m != infinity && m != k) key = ns.v[m];
        pending.push_back({key, n, k});
      }
      mLastFacet = n;
    }
  }
  for (int id : mVisible) mPool[id].v[infinitySlot(mPool[id])] = p;

  return linkPairs(pending, error, "Cannot build the convex hull: the horizon of a point is not closed.");
}

bool HullBuilder::build(QString* error) {
  if (mCount == 0) return true;
  // One point: itself and the point at infinity, each the other's neighbour.
  const int first = mPool.take(), infinity = mPool.take();
  mPool[first].v[0] = 0;
  mPool[first].nb[0] = infinity;
  mPool[infinity].nb[0] = first;
  mRank = 0;
  mBasis[0] = 0;
  mLastFacet = infinity;

  for (int p = 1; p < mCount; ++p) {
    if (outsideFlat(p)) {
      raiseRank(p);
      std::vector<int> simplices;
      for (int id = 0; id < mPool.capacity(); ++id)
        if (mPool[id].alive) simplices.push_back(id);
      if (!linkAll(simplices, error)) return false;
    } else if (!insert(p, error)) {
      return false;
    }
  }
  return checkLinks(error);
}

// Every link must be answered by a link back.
bool HullBuilder::checkLinks(QString* error) {
  for (int id = 0; id < mPool.capacity(); ++id) {
    if (!mPool[id].alive) continue;
    for (int j = 0; j <= mRank; ++j) {
      const int other = mPool[id].nb[j];
      if (other < 0 || !mPool[other].alive || oppositeSlot(other, id) < 0) {
        if (error) *error = "Cannot build the convex hull: inconsistent neighbour links.";
        return false;
      }
    }
  }
  return true;
}

std::vector<int> HullBuilder::triangles(int orientation) {
  std::vector<int> out;
  if (mRank < 2) return out;

  auto areaSign = [&](int i0, int i1, int i2) {
    // S = (x1 - x0)(y0 + y1) + (x2 - x1)(y1 + y2) + (x0 - x2)(y2 + y0)
    if (mExact) {
      const Int128 x0 = ic(i0, 0), y0 = ic(i0, 1), x1 = ic(i1, 0), y1 = ic(i1, 1), x2 = ic(i2, 0), y2 = ic(i2, 1);
      return signOf((x1 - x0) * (y0 + y1) + (x2 - x1) * (y1 + y2) + (x0 - x2) * (y2 + y0));
    }
    const long double x0 = c(i0, 0), y0 = c(i0, 1), x1 = c(i1, 0), y1 = c(i1, 1), x2 = c(i2, 0), y2 = c(i2, 1);
    const long double s = (x1 - x0) * (y0 + y1) + (x2 - x1) * (y1 + y2) + (x0 - x2) * (y2 + y0);
    return s > 0 ? 1 : (s < 0 ? -1 : 0);
  };
  auto append = [&](int i0, int i1, int i2) {
    if (orientation != 0 && mDim >= 2) {
      const int s = areaSign(i0, i1, i2);
      if ((orientation > 0 && s <= 0) || (orientation < 0 && s > 0)) std::swap(i0, i2);
    }
    out.insert(out.end(), {i0, i1, i2});
  };

  // Depth-first from a facet through the neighbour links, each simplex once.
  ++mStamp;
  mStack.clear();
  mStack.push_back(mLastFacet);
  mPool[mLastFacet].visited = mStamp;
  while (!mStack.empty()) {
    const int id = mStack.back();
    mStack.pop_back();
    const Simplex& s = mPool[id];
    const bool facet = infinitySlot(s) >= 0;
    if (mRank == 2 && !facet) {
      append(s.v[0], s.v[1], s.v[2]);
    } else if (mRank == 3 && facet) {
      int f[3];
      facetOf(s, f);
      // Counter-clockwise seen from outside: the inside lies below.
      if (orient3(f[0], f[1], f[2], insideVertex(id)) > 0) std::swap(f[1], f[2]);
      append(f[0], f[1], f[2]);
    }
    for (int j = 0; j <= mRank; ++j) {
      const int next = s.nb[j];
      if (mPool[next].visited != mStamp) {
        mPool[next].visited = mStamp;
        mStack.push_back(next);
      }
    }
  }
  return out;
}

bool fail(QString* error, const QString& text, int* outCount) {
  if (error) *error = text;
  if (outCount) *outCount = 0;
  return false;
}

} // namespace

int* BuildTriangleIndexList(void* points, float scale, int count, int dim, int orientation, int* outCount,
                            QString* error) {
  if (dim < 1 || dim > 3) {
    fail(error, QString("Cannot build the convex hull of %1-dimensional points: only 1 to 3 dimensions are supported.")
                    .arg(dim),
         outCount);
    return nullptr;
  }
  if (count < 0 || (count > 0 && points == nullptr)) {
    fail(error, "Cannot build the convex hull: no points were given.", outCount);
    return nullptr;
  }

  std::vector<double> coordinates(std::size_t(count) * dim);
  for (std::size_t i = 0; i < coordinates.size(); ++i) {
    double v;
    if (scale == 0.0f) {
      v = static_cast<const std::int32_t*>(points)[i];
    } else {
      v = std::floor(double(static_cast<const float*>(points)[i]) * double(scale) + 0.5);
      if (!std::isfinite(v)) {
        fail(error, QString("Cannot build the convex hull: point %1 has a coordinate that is not a finite number.")
                        .arg(i / dim),
             outCount);
        return nullptr;
      }
    }
    coordinates[i] = v;
  }

  HullBuilder builder(std::move(coordinates), count, dim);
  QString reason;
  if (!builder.build(&reason)) {
    fail(error, reason, outCount);
    return nullptr;
  }
  const std::vector<int> list = builder.triangles(orientation);
  // At least one element, so that an empty result is not mistaken for a
  // failure.
  int* result = static_cast<int*>(std::malloc(sizeof(int) * std::max<std::size_t>(list.size(), 1)));
  if (result == nullptr) {
    fail(error, "Cannot build the convex hull: out of memory.", outCount);
    return nullptr;
  }
  if (!list.empty()) std::memcpy(result, list.data(), sizeof(int) * list.size());
  if (outCount) *outCount = int(list.size());
  if (error) error->clear();
  return result;
}
