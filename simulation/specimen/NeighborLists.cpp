// Neighbour lists of the specimen's unit-cell atoms in compressed rows: all
// pairs closer than the cut-off (strictly), the differences folded across
// the cell's side faces.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "simulation/specimen/CartesianPositions.h"
#include "simulation/specimen/TSpecimen.h"

SideFaceImages::SideFaceImages(const TSpecimen& specimen) {
  // Cartesian = T^T fractional: the rows of T are the cell's edges.
  const TMatrix& t = specimen.mOrthoMatrix;
  double m[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[r][c] = t(c, r);  // m = T^T, columns a, b, c
  for (int k = 0; k < 3; ++k) {
    mA[k] = m[k][0];
    mB[k] = m[k][1];
  }
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  if (!(std::fabs(det) > 1e-12)) return;  // no cell: nothing to fold
  // Rows 0 and 1 of the inverse (cofactors over the determinant).
  mToA[0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
  mToA[1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
  mToA[2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
  mToB[0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
  mToB[1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
  mToB[2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
}

namespace {

void ResetRows(const TSpecimen& s, NeighborRows& rows) {
  const size_t n = size_t(std::max(s.mNumAtoms, 0));
  rows.count.assign(n, 0);
  rows.start.assign(n, 0);
  rows.list.clear();
}

bool SameTagGroup(const TSpecimen& s, int i, int j) {
  if (!s.mUseTagGroups) return true;
  return std::strncmp(s.mAtoms[i].tag, s.mAtoms[j].tag, sizeof(s.mAtoms[i].tag)) == 0;
}

// Appends the candidates [jBegin, jEnd) of atom i that lie within the cut-off.
void AddNeighbors(const TSpecimen& s, const SideFaceImages& images, const TVector* p, int i, int jBegin, int jEnd,
                  double cutoff, NeighborRows& rows) {
  for (int j = jBegin; j < jEnd; ++j) {
    if (j == i || !SameTagGroup(s, i, j)) continue;
    if (images.distance(p[i], p[j]) < cutoff) {
      rows.list.push_back(j);
      ++rows.count[size_t(i)];
    }
  }
}

void FillStarts(NeighborRows& rows, int n) {
  int32_t start = 0;
  for (int i = 0; i < n; ++i) {
    rows.start[size_t(i)] = start;
    start += rows.count[size_t(i)];
  }
}

// The specimen's own list is kept in three members of its own.
struct SpecimenRows {
  TSpecimen& s;
  NeighborRows rows;
  explicit SpecimenRows(TSpecimen& specimen) : s(specimen) { ResetRows(s, rows); }
  ~SpecimenRows() {
    s.mNeighborCount.swap(rows.count);
    s.mNeighborStart.swap(rows.start);
    s.mNeighborList.swap(rows.list);
  }
};

}  // namespace

void BuildNeighborRows(const TSpecimen& specimen, const TVector* positions, double cutoff, NeighborRows& rows) {
  ResetRows(specimen, rows);
  const SideFaceImages images(specimen);
  for (int i = 0; i < specimen.mNumAtoms; ++i)
    AddNeighbors(specimen, images, positions, i, 0, specimen.mNumAtoms, cutoff, rows);
  FillStarts(rows, specimen.mNumAtoms);
}

void TSpecimen::buildNeighborList(double cutoff) {
  const std::vector<TVector> positions = CartesianPositions(*this);
  build_neighbors(positions.data(), cutoff);
}

void TSpecimen::build_neighbors(const TVector* positions, double cutoff) {
  SpecimenRows out(*this);
  BuildNeighborRows(*this, positions, cutoff, out.rows);
}

void TSpecimen::build_neighbors(const TVector* positions, int count, double cutoff) {
  SpecimenRows out(*this);
  const SideFaceImages images(*this);
  count = std::clamp(count, 0, mNumAtoms);
  for (int i = 0; i < count; ++i) AddNeighbors(*this, images, positions, i, 0, count, cutoff, out.rows);
  FillStarts(out.rows, count);
}

void TSpecimen::build_neighbors(const TVector* positions, double cutoff, const int* groupSizes, int numGroups) {
  SpecimenRows out(*this);
  const SideFaceImages images(*this);
  int first = 0;
  for (int g = 0; g + 1 < numGroups; ++g) {
    const int next = std::min(first + groupSizes[g], mNumAtoms);
    for (int i = first; i < next; ++i) AddNeighbors(*this, images, positions, i, next, mNumAtoms, cutoff, out.rows);
    first = next;
  }
  FillStarts(out.rows, mNumAtoms);
}
