// Neighbour lists of the specimen's unit-cell atoms in compressed rows: all
// pairs closer than the cut-off (strictly), inside the one cell.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "simulation/specimen/CartesianPositions.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

double Distance(const TVector& a, const TVector& b) {
  const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Arrays of one entry per atom, cleared; the list emptied.
void ResetNeighborArrays(TSpecimen& s) {
  const size_t n = size_t(std::max(s.mNumAtoms, 0));
  s.mNeighborCount.assign(n, 0);
  s.mNeighborStart.assign(n, 0);
  s.mNeighborList.clear();
}

bool SameTagGroup(const TSpecimen& s, int i, int j) {
  if (!s.mUseTagGroups) return true;
  return std::strncmp(s.mAtoms[i].tag, s.mAtoms[j].tag, sizeof(s.mAtoms[i].tag)) == 0;
}

// Appends the candidates [jBegin, jEnd) of atom i that lie within the cut-off.
void AddNeighbors(TSpecimen& s, const TVector* p, int i, int jBegin, int jEnd, double cutoff) {
  for (int j = jBegin; j < jEnd; ++j) {
    if (j == i || !SameTagGroup(s, i, j)) continue;
    if (Distance(p[i], p[j]) < cutoff) {
      s.mNeighborList.push_back(j);
      ++s.mNeighborCount[size_t(i)];
    }
  }
}

void FillStarts(TSpecimen& s, int n) {
  int32_t start = 0;
  for (int i = 0; i < n; ++i) {
    s.mNeighborStart[size_t(i)] = start;
    start += s.mNeighborCount[size_t(i)];
  }
}

}  // namespace

void TSpecimen::buildNeighborList(double cutoff) {
  const std::vector<TVector> positions = CartesianPositions(*this);
  build_neighbors(positions.data(), cutoff);
}

void TSpecimen::build_neighbors(const TVector* positions, double cutoff) {
  ResetNeighborArrays(*this);
  for (int i = 0; i < mNumAtoms; ++i) AddNeighbors(*this, positions, i, 0, mNumAtoms, cutoff);
  FillStarts(*this, mNumAtoms);
}

void TSpecimen::build_neighbors(const TVector* positions, int count, double cutoff) {
  ResetNeighborArrays(*this);
  count = std::clamp(count, 0, mNumAtoms);
  for (int i = 0; i < count; ++i) AddNeighbors(*this, positions, i, 0, count, cutoff);
  FillStarts(*this, count);
}

void TSpecimen::build_neighbors(const TVector* positions, double cutoff, const int* groupSizes, int numGroups) {
  ResetNeighborArrays(*this);
  int first = 0;
  for (int g = 0; g + 1 < numGroups; ++g) {
    const int next = std::min(first + groupSizes[g], mNumAtoms);
    for (int i = first; i < next; ++i) AddNeighbors(*this, positions, i, next, mNumAtoms, cutoff);
    first = next;
  }
  FillStarts(*this, mNumAtoms);
}
