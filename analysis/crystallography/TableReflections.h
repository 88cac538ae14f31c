#pragma once
// The rows of the reflection tables: one entry per reflection with its
// indices, d*, amplitude, phase and the number of the symmetry group it
// belongs to, and the order the tables show them in: by d*, and within a
// shell of equal d* (0.0001) the stronger group first, the members of one
// group kept in their d* order.

#include <cstdint>
#include <utility>
#include <vector>

#include "analysis/crystallography/PlaneGroupSymmetry.h"

struct TableReflection {
  float dStar = 0.0f;
  float amplitude = 0.0f;
  float phase = 0.0f;  // degrees
  int16_t h = 0, k = 0, l = 0;
  int16_t symmetryGroup = 0;
  bool include = true;
  bool usePhase = false;
};

using TableReflections = std::vector<TableReflection>;

// A reciprocal cell for the d* of a reflection: sqrt(h²a*² + k²b*² +
// 2hk a*b* cos γ*), in single precision.
struct PlaneReciprocalMetric {
  float aStar = 0.0f;
  float bStar = 0.0f;
  float cosGammaStar = 0.0f;
  float DStar(int h, int k) const;
};

// The metric of a plane-group lattice class over a measured cell: oblique
// keeps a*, b* and γ* (degrees), rectangular takes γ* 90°, square and
// hexagonal take the mean of a* and b* with 90° and 60°.
PlaneReciprocalMetric MetricOfClass(LatticeClass lattice, float aStar, float bStar, float gammaStarDegrees);

// Group numbers by position (h, k) over a source of the given size, the
// indices wrapping around its edges; 0 where no number was given.
class SymmetryGroupMap {
public:
  SymmetryGroupMap(int width, int height);
  int16_t At(int h, int k) const;
  void Set(int h, int k, int16_t number);
  int16_t NewNumber() { return ++mLast; }
  // The number of (h, k) under a group of the seventeen-group numbering: the
  // one it holds, else a new one given to it and to its partners.
  int16_t NumberOf(int h, int k, int group);

private:
  int mWidth, mHeight;
  std::vector<int16_t> mCells;
  int16_t mLast = 0;
};

// The positions of the seventeen-group numbering (1 to 17) that share a new
// group number with (h, k), besides (h, k) itself.
std::vector<std::pair<int, int>> GroupPartnersOfGroup(int group, int h, int k);

// Sorts by d* (equal d* never exchanged), then groups the shells.
void SortOnG(TableReflections& list);
// Within each shell of d* differing by at most 0.0001 the stronger of two
// neighbouring entries of different groups goes first; then each run of
// equal group numbers is renumbered from 1.
void GroupSymmetryRelatedReflections(TableReflections& list);
