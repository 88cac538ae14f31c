// The three relaxations of the specimen's unit-cell atoms: Lennard-Jones,
// Tersoff with an x-y restraint towards the start, and the combined layout
// of five carbon groups (Tersoff inside each, Lennard-Jones between them).
// Each minimises one objective, the potential energy plus the restraint
// energy, whose minus gradient is the force the minimiser follows.

#include <QString>

#include <algorithm>
#include <array>

#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "simulation/relaxation/Minimiser.h"
#include "simulation/specimen/CartesianPositions.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

// The group layout the combined relaxation is defined for.
constexpr std::array<int, 5> kGroupSizes = {748, 60, 60, 60, 60};
constexpr int kGroupAtoms = 988;

void AddForces(TVector* total, const std::vector<TVector>& part, int n) {
  for (int i = 0; i < n; ++i) {
    total[i].x += part[size_t(i)].x;
    total[i].y += part[size_t(i)].y;
    total[i].z += part[size_t(i)].z;
  }
}

void CopyForces(TVector* total, const std::vector<TVector>& part, int n) {
  for (int i = 0; i < n; ++i) {
    total[i].x = part[size_t(i)].x;
    total[i].y = part[size_t(i)].y;
    total[i].z = part[size_t(i)].z;
  }
}

// The work state of one relaxation: the force arrays exist only during it.
void BeginRelaxation(TSpecimen& s, bool restraint) {
  const size_t n = size_t(std::max(s.mNumAtoms, 0));
  s.mForces.assign(n, TVector{});
  if (restraint) s.mRestraintForces.assign(n, TVector{});
}

void EndRelaxation(TSpecimen& s, const std::vector<TVector>& positions) {
  s.mNeighborCount = {};
  s.mNeighborStart = {};
  s.mNeighborList = {};
  StoreCartesianPositions(s, positions);
  s.mForces = {};
  s.mRestraintForces = {};
}

bool Relax(TSpecimen& s, bool restraint, const RelaxationObjective& objective, const char* title) {
  BeginRelaxation(s, restraint);
  std::vector<TVector> positions = CartesianPositions(s);
  const MinimiserResult result = MinimiseObjective(positions, objective, title);
  EndRelaxation(s, positions);
  return !result.stopped;
}

}  // namespace

void StoreCartesianPositions(TSpecimen& specimen, const std::vector<TVector>& positions) {
  const int n = std::min<int>(specimen.mNumAtoms, int(positions.size()));
  // Cartesian = T^T fractional, T the orthogonalisation matrix.
  TMatrix transposed, toFractional;
  TransposeMatrix(specimen.mOrthoMatrix, transposed);
  InvertMatrix(transposed, toFractional);
  for (int i = 0; i < n; ++i) {
    const TVector& p = positions[size_t(i)];
    const TVector f = toFractional * TVector{p.x, p.y, p.z, 0.0};
    TAtom& atom = specimen.mAtoms[i];
    atom.x = one(f.x);
    atom.y = one(f.y);
    atom.z = one(f.z);
  }
}

double TSpecimen::LennardJonesObjective(const TVector* positions, TVector* forces) {
  build_neighbors(positions, 8.0);
  cal_lennardJones(const_cast<TVector*>(positions));
  CopyForces(forces, mForces, mNumAtoms);
  return mBondEnergy;
}

double TSpecimen::TersoffObjective(const TVector* positions, const TVector* start, double k, TVector* forces) {
  build_neighbors(positions, 2.1);
  cal_tersoff(const_cast<TVector*>(positions));
  cal_const(positions, start, k);
  CopyForces(forces, mForces, mNumAtoms);
  AddForces(forces, mRestraintForces, mNumAtoms);
  return mBondEnergy + mRestraintEnergy;
}

double TSpecimen::LennardJonesTersoffObjective(const TVector* positions, const TVector* start, double k,
                                               TVector* forces) {
  const int n = mNumAtoms;
  mForces.resize(size_t(n));
  mRestraintForces.resize(size_t(n));
  std::vector<TVector> scratch(std::max(n, 0)), scratchForces(std::max(n, 0));
  mTersoffEnergy = 0.0;
  int first = 0;
  for (int g : kGroupSizes) {
    g = std::min(g, n - first);
    std::copy(positions + first, positions + first + g, scratch.begin());
    build_neighbors(scratch.data(), g, 2.1);
    mTersoffEnergy += cal_tersoff(scratch.data(), g, scratchForces.data());
    std::copy(scratchForces.begin(), scratchForces.begin() + g, mForces.begin() + first);
    first += g;
  }
  build_neighbors(positions, 10.0, kGroupSizes.data(), int(kGroupSizes.size()));
  mLennardJonesEnergy = cal_lennardJones(positions, scratchForces.data());
  AddForces(mForces.data(), scratchForces, n);
  mRestraintEnergy = cal_const(positions, start, mRestraintForces.data(), k);
  CopyForces(forces, mForces, n);
  AddForces(forces, mRestraintForces, n);
  return mTersoffEnergy + mLennardJonesEnergy + mRestraintEnergy;
}

bool TSpecimen::minimizeLennardJonesBondingEnergies() {
  return Relax(*this, false,
               [this](const TVector* x, TVector* F) { return LennardJonesObjective(x, F); },
               "Lennard-Jones relaxation");
}

bool TSpecimen::minimizeTersoffBondingEnergies(double forceConstant) {
  const std::vector<TVector> start = CartesianPositions(*this);
  return Relax(*this, true,
               [&](const TVector* x, TVector* F) { return TersoffObjective(x, start.data(), forceConstant, F); },
               "Tersoff relaxation");
}

bool TSpecimen::minimizeLennardJonesTersoffBondingEnergies(double forceConstant) {
  if (mNumAtoms != kGroupAtoms) {
    PutMessage(QString::asprintf("The combined Tersoff and Lennard-Jones relaxation needs %d atoms in groups of "
                                 "748, 60, 60, 60 and 60; this specimen has %d",
                                 kGroupAtoms, int(mNumAtoms)));
    return false;
  }
  const std::vector<TVector> start = CartesianPositions(*this);
  return Relax(*this, true,
               [&](const TVector* x, TVector* F) {
                 return LennardJonesTersoffObjective(x, start.data(), forceConstant, F);
               },
               "Tersoff and Lennard-Jones relaxation");
}
