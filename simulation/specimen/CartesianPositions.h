#pragma once
// Cartesian positions (A) of a specimen's unit-cell atoms and back, through
// the specimen's cell, and the differences between them as the interatomic
// energies see them.

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/numeric/Vectors.h"

class TSpecimen;

std::vector<TVector> CartesianPositions(TSpecimen& specimen);
// Stores the positions as the atoms' fractional coordinates, each folded
// into [0, 1).
void StoreCartesianPositions(TSpecimen& specimen, const std::vector<TVector>& positions);

// The specimen of a multislice calculation repeats across its cell's side
// faces (the Fourier transforms make it periodic in a and b), not along the
// beam. A difference of two positions is folded to the nearest image along
// a and b by the minimum-image rule: an atom near one side face sees the
// atoms near the opposite one. For a cell wider than twice the cut-off of
// an energy this is the whole periodic sum.
class SideFaceImages {
public:
  explicit SideFaceImages(const TSpecimen& specimen);
  // d = p_j - p_i, replaced by the nearest periodic image of it.
  void fold(double& dx, double& dy, double& dz) const {
    const double fa = std::nearbyint(mToA[0] * dx + mToA[1] * dy + mToA[2] * dz);
    const double fb = std::nearbyint(mToB[0] * dx + mToB[1] * dy + mToB[2] * dz);
    if (fa == 0.0 && fb == 0.0) return;
    dx -= fa * mA[0] + fb * mB[0];
    dy -= fa * mA[1] + fb * mB[1];
    dz -= fa * mA[2] + fb * mB[2];
  }
  TVector difference(const TVector& from, const TVector& to) const {
    TVector d{to.x - from.x, to.y - from.y, to.z - from.z, 0.0};
    fold(d.x, d.y, d.z);
    return d;
  }
  double distance(const TVector& from, const TVector& to) const {
    const TVector d = difference(from, to);
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  }

private:
  double mA[3] = {0, 0, 0}, mB[3] = {0, 0, 0};      // the cell's a and b (A)
  double mToA[3] = {0, 0, 0}, mToB[3] = {0, 0, 0};  // a difference's fractions along a and b
};

// A neighbour list in compressed rows, read-only: the neighbours of atom i
// are list[start[i]] .. list[start[i] + count[i] - 1]. The specimen keeps
// one; a structure refinement keeps its own beside it.
struct NeighborTable {
  const int32_t* count = nullptr;
  const int32_t* start = nullptr;
  const int32_t* list = nullptr;
  int atoms = 0;  // rows

  const int32_t* begin(int i) const { return i < atoms ? list + start[i] : nullptr; }
  const int32_t* end(int i) const { return i < atoms ? list + start[i] + count[i] : nullptr; }
};

// A neighbour list of its own, built by the specimen's rule (strict cut-off,
// tag groups, periodic side faces).
struct NeighborRows {
  std::vector<int32_t> count, start, list;
  NeighborTable table() const {
    return NeighborTable{count.data(), start.data(), list.data(), int(count.size())};
  }
  bool empty() const { return count.empty(); }
  void clear() {
    count.clear();
    start.clear();
    list.clear();
  }
};
void BuildNeighborRows(const TSpecimen& specimen, const TVector* positions, double cutoff, NeighborRows& rows);

// The Tersoff energy of centre atom i on a neighbour list: its repulsion
// towards the neighbours j >= i and its attraction towards all of them with
// the bond order seen from i (every atom counts as carbon). With forces,
// adds minus the gradient of that energy to every atom it depends on.
double TersoffCentreEnergy(const NeighborTable& table, const SideFaceImages& images, const TVector* positions, int i,
                           TVector* forces);
