// Space groups of a crystal: building the operators from the generator table
// of the resources, and expanding the basis atoms into the unit cell.

#include <QFile>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TextLines.h"
#include "core/progress/ParallelParts.h"
#include "crystal/CrystalSupport.h"
#include "crystal/TCrystal.h"

namespace {

constexpr double kSameSiteTolerance = 0.01;   // A per axis: a symmetry image on an atom made before
constexpr double kBasisOverlapTolerance = 0.1;  // A per axis: a basis atom on an atom made before
constexpr int kMaxGenerators = 20;
// A large cell's atoms are made in parts of at least this many.
constexpr size_t kAtomsPerPart = 32768;
using crystal_support::kGroupOneLine;
using crystal_support::kMaxGeneratorPowers;
using crystal_support::WrappedDifference;

// Work arrays of the expansion. They are kept per thread from one expansion
// to the next: a large cell would otherwise get fresh pages from the system
// on every call, and touching them costs more than the search itself.
struct ExpansionScratch {
  std::vector<int> heads, next;          // site grid: first atom of a bin, next atom of the bin
  std::vector<uint8_t> octants;          // site grid: the octants of each bin holding an atom
  std::vector<double> candidates;        // x, y, z of every image of every basis atom
  std::vector<int64_t> kept;             // the candidates that become atoms, in order
  std::vector<double> sites;             // x, y, z of each atom made, beside the grid
  std::vector<int> sourceOf;             // the basis atom each atom made comes from
  std::vector<double> xyz;               // Cartesian positions
  std::vector<float> sorted;             // the same from the lowest corner, sorted by distance-grid cell
  std::vector<int> cellIndex;            // distance-grid cell of each position
  std::vector<int32_t> start, fill;      // first position of each distance-grid cell
  std::vector<double> values;            // one coordinate of every position, for the distance grid's range
};

ExpansionScratch& Scratch() {
  thread_local ExpansionScratch scratch;
  return scratch;
}

// The unit-cell atoms made so far, binned by fractional position in a grid
// that wraps at the cell faces, so that an atom's neighbours within a small
// distance along each axis are found without looking at every atom. Each
// grid cell also keeps one bit per octant telling whether an atom lies in
// it: the searches of the expansion mostly land where no atom is, and the
// octant byte (small enough to stay in the processor's cache) answers them
// without reading the lists of atoms. Positions are binned as 32-bit fixed
// point fractions, whose overflow wraps them across the cell faces.
class PeriodicSiteGrid {
public:
  // Where a search box lies in the grid: the one or two bins it touches
  // along each axis with the halves of them it touches (bit 0 the lower,
  // bit 1 the upper), and the bin and octant of its centre.
  struct Probe {
    int bins[3][2];
    unsigned halves[3][2];
    int numBins[3];
    int64_t home;
    unsigned homeOctant;
  };

  // Bins are at least minimumCell (A) wide, which must exceed twice the
  // widest search tolerance.
  PeriodicSiteGrid(double a, double b, double c, int64_t capacity, double minimumCell, ExpansionScratch& scratch)
      : mHeads(scratch.heads), mNext(scratch.next), mOctants(scratch.octants) {
    const double perAtom = std::cbrt(std::max(a * b * c, 1e-9) / double(std::max<int64_t>(capacity, 1)));
    const double cell = std::max(minimumCell, perAtom);
    const double lengths[3] = {a, b, c};
    int64_t total = 1;
    for (int i = 0; i < 3; ++i) {
      mLengths[i] = lengths[i];
      // A length or bin that is not a finite positive number gets one bin
      // (the quotient would be NaN, which no integer holds).
      const double bins = lengths[i] / cell;
      mCounts[i] = std::isfinite(bins) ? int(std::clamp(std::floor(bins), 1.0, 1024.0)) : 1;
      total *= mCounts[i];
    }
    mHeads.assign(size_t(total), -1);
    mOctants.assign(size_t(total), 0);
    mNext.assign(size_t(std::max<int64_t>(capacity, 1)), -1);
  }

  // The probe of the box of the given half-width (A per axis) around the
  // fractional position (x, y, z).
  Probe Locate(double x, double y, double z, double tolerance) const {
    const double f[3] = {x, y, z};
    Probe probe;
    unsigned octant = 0;
    int home[3];
    for (int axis = 0; axis < 3; ++axis) {
      const uint32_t reach = Reach(tolerance, mLengths[axis]);
      const uint32_t u = FixedPoint(f[axis]);
      const uint32_t halfBin = HalfBin(u, axis), lowHalf = HalfBin(u - reach, axis),
                     highHalf = HalfBin(u + reach, axis);
      home[axis] = int(halfBin >> 1);
      octant = 2 * octant + (halfBin & 1u);
      probe.bins[axis][0] = int(lowHalf >> 1);
      if (lowHalf == highHalf) {
        probe.numBins[axis] = 1;
        probe.halves[axis][0] = 1u << (lowHalf & 1u);
      } else if ((lowHalf >> 1) == (highHalf >> 1)) {  // both halves of one bin
        probe.numBins[axis] = 1;
        probe.halves[axis][0] = 3u;
      } else {  // the upper half of one bin and the lower half of the next
        probe.numBins[axis] = 2;
        probe.halves[axis][0] = 2u;
        probe.bins[axis][1] = int(highHalf >> 1);
        probe.halves[axis][1] = 1u;
      }
    }
    probe.home = CellOf(home[0], home[1], home[2]);
    probe.homeOctant = octant;
    return probe;
  }

  // Asks the processor to fetch the list head and octants of the bin of a
  // fractional position, which a search and insertion will need a little
  // later; the bins are visited in no order, so it cannot foresee them.
  void Prefetch(double x, double y, double z) const {
    const int64_t cell = CellOf(int(HalfBin(FixedPoint(x), 0) >> 1), int(HalfBin(FixedPoint(y), 1) >> 1),
                                int(HalfBin(FixedPoint(z), 2) >> 1));
    __builtin_prefetch(&mHeads[size_t(cell)], 1);
    __builtin_prefetch(&mOctants[size_t(cell)], 1);
  }

  // Adds atom index at the centre of the probe.
  void Insert(int index, const Probe& probe) {
    if (size_t(index) >= mNext.size()) mNext.resize(size_t(index) + 1, -1);
    mNext[size_t(index)] = mHeads[size_t(probe.home)];
    mHeads[size_t(probe.home)] = index;
    mOctants[size_t(probe.home)] |= uint8_t(1u << probe.homeOctant);
  }

  // Calls visit(index) for every atom in the octants the probe's box
  // touches, until visit returns true; true when it did.
  template <class Visit>
  bool Search(const Probe& probe, Visit visit) const {
    for (int i = 0; i < probe.numBins[0]; ++i)
      for (int j = 0; j < probe.numBins[1]; ++j)
        for (int k = 0; k < probe.numBins[2]; ++k) {
          const int64_t cell = CellOf(probe.bins[0][i], probe.bins[1][j], probe.bins[2][k]);
          const uint8_t octants = kOctantMasks[probe.halves[0][i]][probe.halves[1][j]][probe.halves[2][k]];
          if (!(mOctants[size_t(cell)] & octants)) continue;
          for (int index = mHeads[size_t(cell)]; index >= 0; index = mNext[size_t(index)])
            if (visit(index)) return true;
        }
    return false;
  }

private:
  static constexpr double kFixedOne = 4294967296.0;  // 2^32: one cell length

  // The fraction modulo 1 in units of 2^-32 (truncated, so off by at most
  // one unit).
  // The tolerance in fixed-point units, two wider than the tolerance, so that
  // the rounding to fixed point never hides an atom the caller's own test
  // would accept. A length that is not a finite positive number gives no
  // quotient an integer holds: it reaches no further than those two units.
  static uint32_t Reach(double tolerance, double length) {
    constexpr double kLargest = 4294967293.0;  // 2^32 - 3, so that adding two stays in range
    const double units = tolerance / length * kFixedOne;
    return (units >= 0.0 ? uint32_t(std::min(units, kLargest)) : 0u) + 2u;
  }
  static uint32_t FixedPoint(double f) { return uint32_t(uint64_t(int64_t(f * kFixedOne))); }
  // Index of the half bin (twice the bin, plus 1 in its upper half).
  uint32_t HalfBin(uint32_t u, int axis) const { return uint32_t((uint64_t(u) * uint64_t(2 * mCounts[axis])) >> 32); }
  int64_t CellOf(int i, int j, int k) const { return (int64_t(i) * mCounts[1] + j) * mCounts[2] + k; }

  // Octant bits (octant number 4 hx + 2 hy + hz) of the halves touched
  // along each axis.
  static constexpr auto kOctantMasks = [] {
    std::array<std::array<std::array<uint8_t, 4>, 4>, 4> masks{};
    for (unsigned x = 0; x < 4; ++x)
      for (unsigned y = 0; y < 4; ++y)
        for (unsigned z = 0; z < 4; ++z)
          for (unsigned octant = 0; octant < 8; ++octant)
            if ((x >> (octant >> 2) & 1u) && (y >> (octant >> 1 & 1u) & 1u) && (z >> (octant & 1u) & 1u))
              masks[x][y][z] = uint8_t(masks[x][y][z] | 1u << octant);
    return masks;
  }();

  double mLengths[3];
  int mCounts[3];
  std::vector<int>& mHeads;
  std::vector<int>& mNext;
  std::vector<uint8_t>& mOctants;
};

bool WithinTolerance(const TAtom& atom, double x, double y, double z, const double lengths[3], double tolerance) {
  return std::fabs(WrappedDifference(atom.x, x)) * lengths[0] < tolerance &&
         std::fabs(WrappedDifference(atom.y, y)) * lengths[1] < tolerance &&
         std::fabs(WrappedDifference(atom.z, z)) * lengths[2] < tolerance;
}

// Position of p under an operator, each coordinate folded into [0, 1).
void ApplyOperator(const TMatrix& op, double x, double y, double z, double out[3]) {
  for (int row = 0; row < 3; ++row) out[row] = one(op(row, 0) * x + op(row, 1) * y + op(row, 2) * z + op(row, 3));
}

// Whether the operator is x, y, z (that of P 1): its image of a finite
// position p is p folded, as ApplyOperator gives it (1 x + 0 y + 0 z + 0 is
// x, but for the sign of a zero, which folding makes 0).
bool IsIdentityOperator(const TMatrix& op) {
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 4; ++column)
      if (op(row, column) != (row == column ? 1.0 : 0.0)) return false;
  return true;
}

// Picks the candidates that become atoms of the cell, in order, into
// scratch.kept: a basis atom within 0.1 A per axis of an atom of its element
// made before is left out (and logged), and an image within 0.01 A per axis
// of an atom made before with the same element and B is the same atom.
void SelectDistinctImages(const TCrystal& crystal, const std::vector<double>& candidates, ExpansionScratch& scratch) {
  const int numSymops = crystal.mNumSymops;
  const int64_t needed = int64_t(crystal.mNumBasisAtoms) * numSymops;
  const double lengths[3] = {crystal.mA, crystal.mB, crystal.mC};
  std::vector<int64_t>& kept = scratch.kept;
  // Positions of the atoms made so far, beside the grid, and the basis atom
  // each came from (its element, B and occupancy are the atom's).
  std::vector<double>& sites = scratch.sites;
  std::vector<int>& sourceOf = scratch.sourceOf;
  sites.clear();
  sourceOf.clear();
  PeriodicSiteGrid grid(crystal.mA, crystal.mB, crystal.mC, needed, 3 * kBasisOverlapTolerance, scratch);
  auto withinTolerance = [&](int j, const double* p, double tolerance) {
    const double* site = &sites[size_t(3 * j)];
    return std::fabs(WrappedDifference(site[0], p[0])) * lengths[0] < tolerance &&
           std::fabs(WrappedDifference(site[1], p[1])) * lengths[1] < tolerance &&
           std::fabs(WrappedDifference(site[2], p[2])) * lengths[2] < tolerance;
  };
  constexpr int64_t kPrefetchDistance = 32;
  for (int i = 0; i < crystal.mNumBasisAtoms; ++i) {
    const TAtom& basis = crystal.mBasisAtoms[i];
    const int64_t firstCandidate = int64_t(i) * numSymops;
    // The basis atom (its image under the first operator) must not fall on
    // an atom of its element made before.
    const double* p = &candidates[size_t(3 * firstCandidate)];
    double occupancy = basis.occupancy;
    const bool clash = grid.Search(grid.Locate(p[0], p[1], p[2], kBasisOverlapTolerance), [&](int j) {
      if (!withinTolerance(j, p, kBasisOverlapTolerance)) return false;
      const TAtom& other = crystal.mBasisAtoms[sourceOf[size_t(j)]];
      if (other.atomicNumber == basis.atomicNumber) return true;
      occupancy += other.occupancy;
      return false;
    });
    if (clash) {
      Report(QString::asprintf("Atom %s%s at (%.4f,%.4f,%.4f) lies on another %s atom and is left out\n",
                               basis.symbol ? basis.symbol : "?", basis.tag, basis.x, basis.y, basis.z,
                               basis.symbol ? basis.symbol : "?"));
      continue;
    }
    if (occupancy > 1.0 + 1e-3)
      Report(QString::asprintf("Occupancy at (%.4f,%.4f,%.4f) is %.2f ( greater than 1)\n", p[0], p[1], p[2],
                               occupancy));
    for (int s = 0; s < numSymops; ++s) {
      const int64_t candidate = firstCandidate + s;
      const double* q = &candidates[size_t(3 * candidate)];
      if (candidate + kPrefetchDistance < needed) {
        const double* ahead = &candidates[size_t(3 * (candidate + kPrefetchDistance))];
        grid.Prefetch(ahead[0], ahead[1], ahead[2]);
      }
      const PeriodicSiteGrid::Probe probe = grid.Locate(q[0], q[1], q[2], kSameSiteTolerance);
      const bool present = grid.Search(probe, [&](int j) {
        if (!withinTolerance(j, q, kSameSiteTolerance)) return false;
        const TAtom& other = crystal.mBasisAtoms[sourceOf[size_t(j)]];
        return other.symbol == basis.symbol && other.debyeWaller == basis.debyeWaller;
      });
      if (present) continue;
      const int made = int(kept.size());
      grid.Insert(made, probe);
      sites.insert(sites.end(), q, q + 3);
      sourceOf.push_back(i);
      kept.push_back(candidate);
    }
  }
}

// The range along each axis that the distance grid covers: that of the
// points between the first and the 99th percentile, so that a few far
// points (an outlier of a file) do not make the cells so large that every
// other point shares one. The percentiles are exactly the values
// std::nth_element of all the coordinates gives. For many points a sample
// of them first gives bounds of a window round each percentile, and one
// pass over the points collects the values in the windows, which are then
// selected from; a window that turns out to miss its rank is replaced by
// all the values of its axis.
void GridRanges(const std::vector<double>& xyz, double low[3], double high[3], std::vector<double>& values) {
  const size_t n = xyz.size() / 3;
  const size_t rank[2] = {n / 100, n - 1 - n / 100};
  double* result[2] = {low, high};
  auto selectFromAll = [&](int axis, int r) {
    values.resize(n);
    for (size_t i = 0; i < n; ++i) values[i] = xyz[3 * i + size_t(axis)];
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(rank[r]), values.end());
    result[r][axis] = values[rank[r]];
  };
  constexpr size_t kSample = 1024;
  // Sample ranks each side of a rank's expected one: some ten standard
  // deviations of a rank of 1 % in the sample.
  constexpr size_t kWindow = 32;
  if (n < 32 * kSample) {
    for (int axis = 0; axis < 3; ++axis)
      for (int r = 0; r < 2; ++r) selectFromAll(axis, r);
    return;
  }
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  double lower[3][2], upper[3][2];
  for (int axis = 0; axis < 3; ++axis) {
    std::array<double, kSample> sample;
    for (size_t s = 0; s < kSample; ++s) sample[s] = xyz[3 * (s * n / kSample + n / (2 * kSample)) + size_t(axis)];
    std::sort(sample.begin(), sample.end());
    for (int r = 0; r < 2; ++r) {
      const size_t expected = size_t(double(rank[r]) / double(n) * double(kSample));
      lower[axis][r] = expected >= kWindow ? sample[expected - kWindow] : -kInfinity;
      upper[axis][r] = expected + kWindow < kSample ? sample[expected + kWindow] : kInfinity;
    }
  }
  // The values below and in each window, counted and collected by parts of
  // the points on the part threads and joined in the parts' order (what is
  // selected from a window does not depend on the order of its values).
  struct Windows {
    std::vector<double> inside[3][2];
    size_t below[3][2] = {};
  };
  const size_t parts = std::clamp<size_t>(n / kAtomsPerPart, 1, size_t(std::clamp(EngineThreadCount(), 1, 8)));
  std::vector<Windows> ofPart(parts);
  RunParts(int(parts), [&](int part) {
    Windows& own = ofPart[size_t(part)];
    const size_t first = n * size_t(part) / parts, end = n * size_t(part + 1) / parts;
    for (auto& axis : own.inside)
      for (auto& window : axis) window.reserve((end - first) / 8 + 16);
    for (size_t i = first; i < end; ++i)
      for (int axis = 0; axis < 3; ++axis) {
        const double v = xyz[3 * i + size_t(axis)];
        for (int r = 0; r < 2; ++r) {
          if (v < lower[axis][r])
            ++own.below[axis][r];
          else if (v <= upper[axis][r])
            own.inside[axis][r].push_back(v);
        }
      }
  });
  std::vector<double> inside[3][2];
  size_t below[3][2] = {};
  for (int axis = 0; axis < 3; ++axis)
    for (int r = 0; r < 2; ++r) {
      if (parts == 1) {
        inside[axis][r].swap(ofPart[0].inside[axis][r]);
        below[axis][r] = ofPart[0].below[axis][r];
        continue;
      }
      size_t total = 0;
      for (const Windows& part : ofPart) total += part.inside[axis][r].size();
      inside[axis][r].reserve(total);
      for (Windows& part : ofPart) {
        inside[axis][r].insert(inside[axis][r].end(), part.inside[axis][r].begin(), part.inside[axis][r].end());
        std::vector<double>().swap(part.inside[axis][r]);
        below[axis][r] += part.below[axis][r];
      }
    }
  for (int axis = 0; axis < 3; ++axis)
    for (int r = 0; r < 2; ++r) {
      // Every value below the window is less than every value in it, and
      // every value above greater.
      std::vector<double>& window = inside[axis][r];
      if (rank[r] < below[axis][r] || rank[r] - below[axis][r] >= window.size()) {
        selectFromAll(axis, r);
        continue;
      }
      const size_t within = rank[r] - below[axis][r];
      std::nth_element(window.begin(), window.begin() + std::ptrdiff_t(within), window.end());
      result[r][axis] = window[within];
    }
}

// A cell of the distance grid holding more points than this (a tight
// cluster of sites in a cell sized for the whole box) is searched through
// a grid over the space its points fill, not pair by pair.
constexpr int64_t kCrowdedCell = 256;
// Clusters within clusters are searched so far down; below, and for few
// points, every pair is compared.
constexpr int kMostClusterDepth = 4;
// The most cells along an axis of a distance grid: points on a line would
// otherwise crowd past the last cell of their axis into that one.
constexpr double kMostCells = 2048.0;

// The cells' counts along each axis of a grid of cells of edge `cell` over
// `span`, the edge grown until the grid holds at most 4 n + 64 cells; their
// number.
int64_t FitGridCells(const double span[3], int64_t n, double& cell, int counts[3]) {
  for (;;) {
    int64_t total = 1;
    for (int a = 0; a < 3; ++a) {
      counts[a] = int(std::clamp(std::floor(span[a] / cell) + 1.0, 1.0, kMostCells));
      total *= counts[a];
    }
    if (total <= 4 * n + 64) return total;
    cell *= 1.3;
  }
}

// The squared distance of two stored positions, as the distance grid
// computes it (single-precision differences).
inline double SquaredDistance(const float* p, const float* q) {
  const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
  return dx * dx + dy * dy + dz * dz;
}

// The ranges of points in the 13 cells that come after cell (ci, cj, ck)
// of a grid of counts cells whose points are sorted by cell (start[c] is
// the first point of cell c): cells along the last axis are stored one
// after the other, so they form five ranges, the next cell of this row
// (ranges[0]) and the three cells around ck in the rows (ci, cj+1) and
// (ci+1, cj-1..cj+1). A range outside the grid is empty.
void ForwardRanges(const std::vector<int32_t>& start, const int counts[3], int ci, int cj, int ck,
                   int64_t ranges[5][2]) {
  const int64_t c = (int64_t(ci) * counts[1] + cj) * counts[2] + ck;
  ranges[0][0] = start[size_t(c + 1)];
  ranges[0][1] = ck + 1 < counts[2] ? start[size_t(c + 2)] : ranges[0][0];
  const int k0 = std::max(ck - 1, 0), k1 = std::min(ck + 1, counts[2] - 1);
  const int neighbours[4][2] = {{ci, cj + 1}, {ci + 1, cj - 1}, {ci + 1, cj}, {ci + 1, cj + 1}};
  for (int r = 0; r < 4; ++r) {
    const int ni = neighbours[r][0], nj = neighbours[r][1];
    ranges[r + 1][0] = ranges[r + 1][1] = 0;
    if (ni >= counts[0] || nj < 0 || nj >= counts[1]) continue;
    const int64_t row = (int64_t(ni) * counts[1] + nj) * counts[2];
    ranges[r + 1][0] = start[size_t(row + k0)];
    ranges[r + 1][1] = start[size_t(row + k1 + 1)];
  }
}

// The least of limit and the squared distances between two of n stored
// positions (x, y, z of each). The points are sorted into a grid over
// their own box, of about one point per cell, each cell compared with
// itself and the cells after it, the cell's edge doubled until the closest
// pair is closer than an edge; a cell that still holds many points (a
// cluster within the cluster) is searched in the same way together with
// the cells after it.
double ClosestSquared(const float* points, int64_t n, double limit, int depth) {
  double best = limit;
  if (n <= kCrowdedCell || depth >= kMostClusterDepth) {
    for (int64_t i = 0; i + 1 < n && best > 0.0; ++i)
      for (int64_t j = i + 1; j < n; ++j) best = std::min(best, SquaredDistance(&points[3 * i], &points[3 * j]));
    return best;
  }
  double low[3] = {points[0], points[1], points[2]}, high[3] = {points[0], points[1], points[2]};
  for (int64_t i = 1; i < n; ++i)
    for (int a = 0; a < 3; ++a) {
      low[a] = std::min(low[a], double(points[3 * i + a]));
      high[a] = std::max(high[a], double(points[3 * i + a]));
    }
  const double widest = std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]});
  if (!(widest > 0.0)) return 0.0;  // all at one place
  double span[3];
  for (int a = 0; a < 3; ++a) span[a] = std::max(high[a] - low[a], 1e-6 * widest);
  double cell = std::max(std::cbrt(span[0]) * std::cbrt(span[1]) * std::cbrt(span[2]) / std::cbrt(double(n)),
                         widest / (kMostCells - 2.0));
  std::vector<int32_t> start, cellOf(static_cast<size_t>(n));
  std::vector<float> sorted(size_t(3 * n)), gathered;
  for (;;) {
    int counts[3];
    const int64_t total = FitGridCells(span, n, cell, counts);
    start.assign(size_t(total + 1), 0);
    for (int64_t i = 0; i < n; ++i) {
      int b[3];
      for (int a = 0; a < 3; ++a) b[a] = std::min(int((points[3 * i + a] - low[a]) / cell), counts[a] - 1);
      cellOf[size_t(i)] = int32_t((int64_t(b[0]) * counts[1] + b[1]) * counts[2] + b[2]);
      ++start[size_t(cellOf[size_t(i)] + 1)];
    }
    for (int64_t c = 0; c < total; ++c) start[size_t(c + 1)] += start[size_t(c)];
    std::vector<int32_t> fill(start.begin(), start.end() - 1);
    for (int64_t i = 0; i < n; ++i)
      std::copy_n(&points[3 * i], 3, &sorted[size_t(3 * fill[size_t(cellOf[size_t(i)])]++)]);
    for (int ci = 0; ci < counts[0]; ++ci)
      for (int cj = 0; cj < counts[1]; ++cj)
        for (int ck = 0; ck < counts[2]; ++ck) {
          const int64_t c = (int64_t(ci) * counts[1] + cj) * counts[2] + ck;
          const int64_t first = start[size_t(c)], last = start[size_t(c + 1)];
          if (first == last) continue;
          int64_t ranges[5][2];
          ForwardRanges(start, counts, ci, cj, ck, ranges);
          if (last - first > kCrowdedCell) {
            gathered.assign(&sorted[size_t(3 * first)], &sorted[size_t(3 * last)]);
            for (const auto& range : ranges)
              gathered.insert(gathered.end(), &sorted[size_t(3 * range[0])], &sorted[size_t(3 * range[1])]);
            best = ClosestSquared(gathered.data(), int64_t(gathered.size() / 3), best, depth + 1);
          } else {
            for (int64_t i = first; i < last; ++i) {
              const float* p = &sorted[size_t(3 * i)];
              for (int64_t j = i + 1; j < last; ++j) best = std::min(best, SquaredDistance(p, &sorted[size_t(3 * j)]));
              for (const auto& range : ranges)
                for (int64_t j = range[0]; j < range[1]; ++j)
                  best = std::min(best, SquaredDistance(p, &sorted[size_t(3 * j)]));
            }
          }
          if (best == 0.0) return 0.0;
        }
    // A pair closer than a cell lies in neighbouring cells (the bins of its
    // points differ by at most one along each axis, rounding included).
    if (best < (1.0 - 1e-6) * cell * cell || cell >= widest) return best;
    cell *= 2.0;
  }
}

// Shortest distance between two of the Cartesian points (no periodic
// images), found through a grid of cells around the points: the points are
// sorted by cell, and each cell is compared with itself and the 13 cells of
// its forward half shell. Points outside the grid's range are put into its
// outermost cells, which keeps every pair closer than a cell in
// neighbouring cells. A distance of 0 ends the search. 10000 for fewer than
// two points, and for points of a cell whose edges are not finite (no grid
// bins them).
double ShortestDistance(const std::vector<double>& xyz, ExpansionScratch& scratch) {
  const int64_t n = int64_t(xyz.size() / 3);
  double best = 10000.0;
  if (n < 2) return best;
  // Whether every coordinate is finite, and the least and greatest of each
  // axis, by parts of the points on the part threads.
  struct Bounds {
    bool finite = true;
    double least[3], most[3];
  };
  const size_t parts = std::clamp<size_t>(size_t(n) / kAtomsPerPart, 1, size_t(std::clamp(EngineThreadCount(), 1, 8)));
  std::vector<Bounds> ofPart(parts);
  RunParts(int(parts), [&](int part) {
    Bounds& own = ofPart[size_t(part)];
    const size_t first = size_t(n) * size_t(part) / parts, end = size_t(n) * size_t(part + 1) / parts;
    for (int a = 0; a < 3; ++a) own.least[a] = own.most[a] = xyz[3 * first + size_t(a)];
    for (size_t i = first; i < end; ++i) {
      const double* p = &xyz[3 * i];
      own.finite &= std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
      for (int a = 0; a < 3; ++a) {
        own.least[a] = std::min(own.least[a], p[a]);
        own.most[a] = std::max(own.most[a], p[a]);
      }
    }
  });
  bool finite = true;
  double least[3] = {xyz[0], xyz[1], xyz[2]}, most[3] = {xyz[0], xyz[1], xyz[2]};
  for (const Bounds& part : ofPart) {
    finite &= part.finite;
    for (int a = 0; a < 3; ++a) {
      least[a] = std::min(least[a], part.least[a]);
      most[a] = std::max(most[a], part.most[a]);
    }
  }
  if (!finite) return best;
  double low[3], high[3], span[3];
  GridRanges(xyz, low, high, scratch.values);
  for (int a = 0; a < 3; ++a) span[a] = std::max(high[a] - low[a], 1e-6);
  // The largest distance of a coordinate from the grid's corner: a
  // difference from one value grows with the other, so the least and the
  // greatest coordinate along each axis give it.
  double extent = 0.0;
  for (int a = 0; a < 3; ++a) extent = std::max({extent, std::abs(least[a] - low[a]), std::abs(most[a] - low[a])});
  // The cube root of each span apart, so that the product cannot overflow;
  // no axis needs more than kMostCells cells.
  double cell = std::max(1e-3, std::cbrt(span[0]) * std::cbrt(span[1]) * std::cbrt(span[2]) / std::cbrt(double(n)));
  cell = std::max(cell, std::max({span[0], span[1], span[2]}) / (kMostCells - 2.0));
  std::vector<int>& cellIndex = scratch.cellIndex;
  std::vector<float>& sorted = scratch.sorted;
  cellIndex.resize(size_t(n));
  sorted.resize(size_t(3 * n));
  for (;;) {
    int counts[3];
    const int64_t total = FitGridCells(span, n, cell, counts);
    std::vector<int32_t>& start = scratch.start;
    start.assign(size_t(total + 1), 0);
    const double perCell = 1.0 / cell;
    const double lastBin[3] = {double(counts[0] - 1), double(counts[1] - 1), double(counts[2] - 1)};
    // Each position's cell by parts on the part threads, then the cells'
    // counts.
    RunInParts(size_t(n), kAtomsPerPart, [&](size_t first, size_t end) {
      for (size_t i = first; i < end; ++i) {
        int b[3];
        // The bin below the position, clamped to the grid (of a position
        // not below the corner, the integer part is the floor).
        for (int a = 0; a < 3; ++a) {
          const double v = (xyz[3 * i + size_t(a)] - low[a]) * perCell;
          b[a] = v >= lastBin[a] ? counts[a] - 1 : v > 0.0 ? int(v) : 0;
        }
        cellIndex[i] = int((int64_t(b[0]) * counts[1] + b[1]) * counts[2] + b[2]);
      }
    });
    std::vector<int32_t>& fill = scratch.fill;
    for (int64_t i = 0; i < n; ++i) ++start[size_t(cellIndex[size_t(i)] + 1)];
    for (int64_t c = 0; c < total; ++c) start[size_t(c + 1)] += start[size_t(c)];
    fill.assign(start.begin(), start.end() - 1);
    for (int64_t i = 0; i < n; ++i) {
      const int64_t slot = fill[size_t(cellIndex[size_t(i)])]++;
      for (int a = 0; a < 3; ++a) sorted[size_t(3 * slot + a)] = float(xyz[size_t(3 * i + a)] - low[a]);
    }
    // Rounding of the stored positions: a point of a neighbouring cell lies
    // at least this much less than the gap to that cell away.
    const double margin = 4e-6 * extent + 1e-12;
    // Slabs of cells along the first axis are searched on several threads.
    auto searchSlab = [&](int firstSlab, int lastSlab) {
      double slabBest = best * best;
      auto comparePoint = [&](const float* p, int64_t otherFirst, int64_t otherLast) {
        for (int64_t j = otherFirst; j < otherLast && slabBest > 0.0; ++j) {
          const float* q = &sorted[size_t(3 * j)];
          const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
          slabBest = std::min(slabBest, dx * dx + dy * dy + dz * dz);
        }
      };
      const int64_t firstCell = int64_t(firstSlab) * counts[1] * counts[2];
      const int64_t lastCell = int64_t(lastSlab) * counts[1] * counts[2];
      // The pairs within each cell first: they make the best distance small
      // early, so that the neighbours below are mostly passed over. A
      // crowded cell (a tight cluster) is searched with the cells after it
      // through a grid of its own (ClosestSquared), and passed over below.
      std::vector<float> gathered;
      for (int64_t c = firstCell; c < lastCell; ++c) {
        const int64_t first = start[size_t(c)], last = start[size_t(c + 1)];
        if (last - first > kCrowdedCell) {
          const int ci = int(c / (int64_t(counts[1]) * counts[2])), cj = int(c / counts[2] % counts[1]),
                    ck = int(c % counts[2]);
          int64_t ranges[5][2];
          ForwardRanges(start, counts, ci, cj, ck, ranges);
          gathered.assign(&sorted[size_t(3 * first)], &sorted[size_t(3 * last)]);
          for (const auto& range : ranges)
            gathered.insert(gathered.end(), &sorted[size_t(3 * range[0])], &sorted[size_t(3 * range[1])]);
          slabBest = ClosestSquared(gathered.data(), int64_t(gathered.size() / 3), slabBest, 1);
        } else {
          for (int64_t i = first; i + 1 < last; ++i) comparePoint(&sorted[size_t(3 * i)], i + 1, last);
        }
        if (slabBest == 0.0) return 0.0;
      }
      // The forward half shell, the 13 neighbours that come after a cell
      // (ForwardRanges). A range is passed over for a point whose gap to it
      // exceeds the best distance.
      auto beyondBest = [&](double gapA, double gapB) {
        const double a = std::max(gapA - margin, 0.0), b = std::max(gapB - margin, 0.0);
        return a * a + b * b > slabBest;
      };
      for (int ci = firstSlab; ci < lastSlab; ++ci)
        for (int cj = 0; cj < counts[1]; ++cj)
          for (int ck = 0; ck < counts[2]; ++ck) {
            const int64_t c = (int64_t(ci) * counts[1] + cj) * counts[2] + ck;
            const int64_t first = start[size_t(c)], last = start[size_t(c + 1)];
            if (first == last || last - first > kCrowdedCell) continue;
            if (slabBest == 0.0) return 0.0;
            int64_t ranges[5][2];
            ForwardRanges(start, counts, ci, cj, ck, ranges);
            const double lowX = ci * cell, lowY = cj * cell, lowZ = ck * cell;
            for (int64_t i = first; i < last; ++i) {
              const float* p = &sorted[size_t(3 * i)];
              const double gapX = lowX + cell - p[0], gapUp = lowY + cell - p[1], gapDown = p[1] - lowY;
              const double gaps[5][2] = {{lowZ + cell - p[2], 0.0}, {0.0, gapUp}, {gapX, gapDown}, {gapX, 0.0},
                                         {gapX, gapUp}};
              for (int r = 0; r < 5; ++r)
                if (ranges[r][1] > ranges[r][0] && !beyondBest(gaps[r][0], gaps[r][1]))
                  comparePoint(p, ranges[r][0], ranges[r][1]);
            }
          }
      return slabBest;
    };
    const int numThreads = n < 400000 ? 1 : std::clamp(EngineThreadCount(), 1, std::min(8, counts[0]));
    std::vector<double> slabBests(size_t(numThreads), best * best);
    RunParts(numThreads, [&](int t) {
      slabBests[size_t(t)] = searchSlab(counts[0] * t / numThreads, counts[0] * (t + 1) / numThreads);
    });
    const double bestSquared = *std::min_element(slabBests.begin(), slabBests.end());
    // Every pair closer than a cell lies in neighbouring cells; a farther
    // best pair may hide a closer one two cells apart, so look again.
    if (bestSquared <= cell * cell || cell >= std::max({span[0], span[1], span[2]})) return std::sqrt(bestSquared);
    cell *= 2.0;
  }
}

}  // namespace

double crystal_support::ShortestPointDistance(const std::vector<double>& xyz) {
  return ShortestDistance(xyz, Scratch());
}

// ---- building the operators ----

void TCrystal::SetSpacegroup(int16_t number, bool secondSetting) {
  mSecondSetting = secondSetting;
  mSpaceGroup = number;
  AssembleSpacegroup(number);
  if (mNumBasisAtoms > 0) ReallocateCellAtoms();
  ApplySymmops();
  CreateView(1, 1, 1);
  CreateUnitCellViewAtoms();
  mDisplayRotation = 1.0;
}

void TCrystal::AssembleSpacegroup(int16_t number) {
  QFile file(":/Datafiles/spacegroups.txt");
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    PutMessage("Unable to find resource file 'spacegroups.txt' Using Group # 1 !");
    GenerateSpcgrp(kGroupOneLine);
    return;
  }
  QByteArray text = QString::fromUtf8(file.readAll()).toLatin1();
  char* cursor = text.data();
  char line[256];
  bool found = number >= 1;
  for (int i = 0; found && i < number; ++i) found = ReadLine(line, sizeof(line), &cursor);
  if (!found) {
    PutMessage("Unable to read file 'spacegroups.txt' Using Group # 1 !");
    GenerateSpcgrp(kGroupOneLine);
    return;
  }
  GenerateSpcgrp(line);
}

int TCrystal::DecodeSpcgrp(const char* line, TMatrix* generatorsOut, int* centrosymmetric) {
  const QList<QByteArray> fields = QByteArray(line).simplified().split(' ');
  int position = 1;
  auto next = [&](int base) -> int {
    if (position >= fields.size()) return 0;
    bool ok = false;
    const int value = fields[position++].toInt(&ok, base);
    return ok ? value : 0;
  };
  *centrosymmetric = next(10);
  const int count = std::clamp(next(10), 0, kMaxGenerators);
  int indices[kMaxGenerators], translations[kMaxGenerators];
  for (int i = 0; i < count; ++i) {
    indices[i] = next(10);
    translations[i] = next(16);
  }
  mHasAlternativeSetting = next(10) != 0;
  mPMatrix = 1.0;
  mQMatrix = 1.0;
  if (mHasAlternativeSetting) {
    const int rotation = next(8);
    const int translation = next(16);
    DecodeGenerator(rotation, translation, &mPMatrix);
    GetInverse(&mPMatrix, &mQMatrix);
  }
  for (int i = 0; i < count; ++i) {
    // An index outside the table stands for the identity.
    const int code = indices[i] >= 1 && indices[i] <= 64 ? ::generators[indices[i] - 1] : 040201;
    DecodeGenerator(code, translations[i], &generatorsOut[i]);
  }
  return count;
}

void TCrystal::DecodeGenerator(int rotationCode, int translationCode, TMatrix* out) {
  DecodeGeneratorCodes(rotationCode, translationCode, out);
  if (out != &mPMatrix && mSecondSetting && mHasAlternativeSetting) {
    TMatrix product;
    ApplyGenerator(out, &mQMatrix, &product);
    ApplyGenerator(&mPMatrix, &product, out);
  }
}

bool TCrystal::NewSymop(const TMatrix* m, int n) const {
  for (int i = 0; i < n; ++i) {
    bool same = true;
    for (int e = 0; e < 16 && same; ++e) same = std::fabs(mSymops[i].m[e] - m->m[e]) < 0.001;
    if (same) return false;
  }
  return true;
}

bool TCrystal::IsIdentity(const TMatrix* m) const {
  const TMatrix identity(1.0);
  for (int e = 0; e < 16; ++e)
    if (std::fabs(identity.m[e] - m->m[e]) > 1e-6) return false;
  return true;
}

void TCrystal::GenerateSpcgrp(const char* line) {
  // The work matrices live in this call, so crystals may be built on
  // several threads at once.
  TMatrix generatorMatrices[kMaxGenerators];
  TMatrix inversion(-1.0);
  inversion(3, 3) = 1.0;

  mSymops[0] = 1.0;
  mNumSymops = 1;
  int centrosymmetric = 0;
  const int count = DecodeSpcgrp(line, generatorMatrices, &centrosymmetric);

  bool truncated = false;
  for (int g = 0; g < count; ++g) {
    const TMatrix& generator = generatorMatrices[g];
    const int existing = mNumSymops;
    TMatrix power = generator;
    for (int step = 0; step < kMaxGeneratorPowers; ++step) {
      for (int s = 0; s < existing; ++s) {
        TMatrix product;
        ApplyGenerator(&power, &mSymops[s], &product);
        if (!NewSymop(&product, mNumSymops)) continue;
        if (mNumSymops >= kMaxSymops) {
          truncated = true;
          continue;
        }
        mSymops[mNumSymops++] = product;
      }
      TMatrix nextPower;
      ApplyGenerator(&generator, &power, &nextPower);
      if (IsIdentity(&nextPower)) break;
      power = nextPower;
    }
  }
  mCentrosymmetric = centrosymmetric != 0;
  if (mCentrosymmetric) {
    const int existing = mNumSymops;
    for (int s = 0; s < existing; ++s) {
      if (mNumSymops >= kMaxSymops) {
        truncated = true;
        break;
      }
      ApplyGenerator(&inversion, &mSymops[s], &mSymops[mNumSymops++]);
    }
  }
  if (truncated) Report(QString("Space group %1: more than %2 operators; the rest are left out\n").arg(mSpaceGroup).arg(kMaxSymops));
  EncodeSymopTexts();
}

void TCrystal::EncodeSymopTexts() {
  for (int i = 0; i < mNumSymops; ++i) EncodeGeneralSymop(mSymopText[i], &mSymops[i]);
}

bool TCrystal::DecodeSymopTexts() {
  bool ok = true;
  for (int i = 0; i < mNumSymops; ++i) ok = DecodeGeneralSymop(mSymopText[i], &mSymops[i]) && ok;
  return ok;
}

void TCrystal::TransformGenerator(TMatrix* m) {
  const TMatrix& c = mSettingMatrix;
  TMatrix cInverse;
  InvertMatrix(c, cInverse);
  TMatrix rotation(*m);
  for (int i = 0; i < 3; ++i) rotation(i, 3) = 0.0;
  TMatrix result = c * rotation * cInverse;
  const double s[3] = {mOriginShift.x, mOriginShift.y, mOriginShift.z};
  for (int i = 0; i < 3; ++i) {
    // (R - I) s + t, then C times it.
    double v = 0.0;
    for (int k = 0; k < 3; ++k) {
      double inner = (*m)(k, 3);
      for (int l = 0; l < 3; ++l) inner += ((*m)(k, l) - (k == l ? 1.0 : 0.0)) * s[l];
      v += c(i, k) * inner;
    }
    result(i, 3) = one(v);
  }
  for (int i = 0; i < 3; ++i) result(3, i) = 0.0;
  result(3, 3) = 1.0;
  for (double& e : result.m) {
    e = double(float(e));
    if (std::fabs(e) < 1e-5) e = 0.0;
  }
  *m = result;
}

// ---- the expansion ----

bool TCrystal::NotInAtomList(int basisIndex, int count) {
  const TAtom& basis = mBasisAtoms[basisIndex];
  double p[3];
  ApplyOperator(mSymops[0], basis.x, basis.y, basis.z, p);
  const double lengths[3] = {mA, mB, mC};
  double occupancy = basis.occupancy;
  for (int i = 0; i < count; ++i) {
    if (!WithinTolerance(mAtoms[i], p[0], p[1], p[2], lengths, kBasisOverlapTolerance)) continue;
    if (mAtoms[i].atomicNumber == basis.atomicNumber) return false;
    occupancy += mAtoms[i].occupancy;
  }
  if (occupancy > 1.0 + 1e-3)
    Report(QString::asprintf("Occupancy at (%.4f,%.4f,%.4f) is %.2f ( greater than 1)\n", p[0], p[1], p[2], occupancy));
  return true;
}

bool TCrystal::Equivalent(const TAtom* atoms, const char* symbol, double x, double y, double z, double B,
                          int n) const {
  for (int i = 0; i < n; ++i) {
    const TAtom& atom = atoms[i];
    if (atom.symbol == symbol && atom.debyeWaller == B && std::fabs(atom.x - x) * mA < 0.001 &&
        std::fabs(atom.y - y) * mB < 0.001 && std::fabs(atom.z - z) * mC < 0.001)
      return true;
  }
  return false;
}

void TCrystal::ApplySymmops() {
  mShortestDistance = 10000.0f;
  if (!mBasisAtoms || mNumBasisAtoms <= 0) {
    mNumCellAtoms = mNumCellAtoms2 = mNumAtoms = mNumFaceAtoms = 0;
    return;
  }
  const int64_t needed = int64_t(mNumBasisAtoms) * mNumSymops;
  if (!mAtoms || needed > mCellAtomCapacity) ReallocateCellAtoms();
  else if (needed > mAtomRecords) GrowAtomRecords(needed);
  ExpansionScratch& scratch = Scratch();
  const int numSymops = mNumSymops;

  // The candidates that become atoms of the cell, in order. In a large
  // cell in P 1 every basis atom is an atom of the cell, at its image
  // under the one operator, made as the atom is.
  std::vector<double>& candidates = scratch.candidates;
  std::vector<int64_t>& kept = scratch.kept;
  kept.clear();
  const bool keepAll = numSymops == 1 && mNumBasisAtoms > 1000;
  if (!keepAll) {
    // Every symmetry image of every basis atom, folded into the cell; the
    // image of basis atom i under operator s is candidate i * numSymops + s.
    candidates.resize(size_t(3 * needed));
    RunInParts(size_t(mNumBasisAtoms), kAtomsPerPart, [&](size_t first, size_t end) {
      for (size_t i = first; i < end; ++i) {
        const TAtom& basis = mBasisAtoms[i];
        for (int s = 0; s < numSymops; ++s)
          ApplyOperator(mSymops[s], basis.x, basis.y, basis.z, &candidates[3 * (i * size_t(numSymops) + size_t(s))]);
      }
    });
    SelectDistinctImages(*this, candidates, scratch);
  }
  const int made = keepAll ? mNumBasisAtoms : int(kept.size());

  // The atom records, copies of their basis atoms at the kept positions,
  // their Cartesian positions (with the orthogonalisation matrix of this
  // cell) and the count of their images on the cell's faces.
  SetTMatrix();
  std::vector<double>& xyz = scratch.xyz;
  xyz.resize(size_t(3 * made));
  std::atomic<int> faceAtoms{0};
  const bool identity = keepAll && IsIdentityOperator(mSymops[0]);
  RunInParts(size_t(made), kAtomsPerPart, [&](size_t first, size_t end) {
    int faces = 0;
    for (size_t m = first; m < end; ++m) {
      const int64_t candidate = keepAll ? int64_t(m) : kept[m];
      const int i = int(candidate / numSymops);
      TAtom& atom = mAtoms[m];
      atom = mBasisAtoms[i];
      double image[3];
      if (identity && std::isfinite(atom.x) && std::isfinite(atom.y) && std::isfinite(atom.z)) {
        image[0] = one(atom.x);
        image[1] = one(atom.y);
        image[2] = one(atom.z);
      } else if (keepAll) {
        ApplyOperator(mSymops[0], atom.x, atom.y, atom.z, image);
      }
      const double* p = keepAll ? image : &candidates[size_t(3 * candidate)];
      atom.x = p[0];
      atom.y = p[1];
      atom.z = p[2];
      atom.basisIndex = i;
      const FPoint3D c = ConvertFromRelativeABCCoordinatesToXYZCoordinates(FPoint3D(atom.x, atom.y, atom.z));
      xyz[3 * m] = c.x;
      xyz[3 * m + 1] = c.y;
      xyz[3 * m + 2] = c.z;
      faces += FaceImagesOf(atom);
    }
    faceAtoms += faces;
  });
  mNumFaceAtoms = faceAtoms.load();
  mNumCellAtoms = mNumCellAtoms2 = mNumAtoms = made;
  mShortestDistance = float(ShortestDistance(xyz, scratch) * 1.01);
}

void TCrystal::ConvertToMonoclinic() {
  TAtom* basis = mNumAtoms > 0 ? new TAtom[size_t(mNumAtoms)] : nullptr;
  for (int i = 0; i < mNumAtoms; ++i) {
    basis[i] = mAtoms[i];
    mAtoms[i].basisIndex = i;
    basis[i].basisIndex = i;
  }
  delete[] mBasisAtoms;
  mBasisAtoms = basis;
  mNumBasisAtoms = mNumAtoms;
  SetIdentitySymmetry();
  mCellAtomCapacity = std::max(mCellAtomCapacity, mNumAtoms);
}
