#include "simulation/relaxation/TRefinementSpecimen.h"

#include <algorithm>
#include <cmath>

#include "core/numeric/NumericHelpers.h"
#include "simulation/relaxation/GroupSlabUpdate.h"
#include "simulation/relaxation/InteratomicTerms.h"
#include "simulation/relaxation/TStructureRefinement.h"
#include "simulation/specimen/CartesianPositions.h"

TRefinementSpecimen::TRefinementSpecimen(TSpecimen* source, TStructureRefinement* refinement)
    : TSpecimen(source), mRefinement(refinement) {
  mUseTagGroups = refinement ? refinement->useRefineTagGroups : false;
  mBondStrengths = source->mBondStrengths;
  // The bond valences go over each atom's neighbours.
  setNeighbors();
}

TRefinementSpecimen::~TRefinementSpecimen() = default;

// ---- bond valences ----

float TRefinementSpecimen::BondValenceSum(int16_t atom, int16_t entry) {
  if (atom < 0 || atom >= mNumAtoms || entry < 0 || size_t(entry) >= mBondStrengths.size()) return 0.0f;
  const BondStrengthRecord& e = mBondStrengths[size_t(entry)];
  const TAtom& a = mAtoms[atom];
  const FPoint3D pa = TCrystal::ConvertFromRelativeABCCoordinatesToXYZCoordinates(FPoint3D(a.x, a.y, a.z));
  const SideFaceImages images(*this);
  float s = 0.0f;
  for (int32_t n : a.neighbors) {
    if (n < 0) break;
    if (n >= mNumAtoms) continue;
    const TAtom& b = mAtoms[n];
    const FPoint3D pb = TCrystal::ConvertFromRelativeABCCoordinatesToXYZCoordinates(FPoint3D(b.x, b.y, b.z));
    const double r = images.distance(TVector{pa.x, pa.y, pa.z, 0.0}, TVector{pb.x, pb.y, pb.z, 0.0});
    s += float(std::exp((double(e.bondConstant) - r) / double(e.bondValenceBParameter)));
  }
  return s == 0.0f ? e.valenceSum : s;
}

int TRefinementSpecimen::bondStrengthEntry(int atom) const {
  for (size_t i = 0; i < mBondStrengths.size(); ++i) {
    const BondStrengthRecord& e = mBondStrengths[i];
    if (e.set && e.active && e.firstAtomNdx == mAtoms[atom].atomicNumber) return int(i);
  }
  return -1;
}

double TRefinementSpecimen::BondValenceEnergy() {
  if (!mRefinement || !mRefinement->mCalculateBondStrengths || mBondStrengths.empty()) return 0.0;
  double sum = 0.0;
  for (int a = 0; a < mNumAtoms; ++a) {
    const int entry = bondStrengthEntry(a);
    if (entry < 0) continue;
    const BondStrengthRecord& e = mBondStrengths[size_t(entry)];
    const double s = BondValenceSum(int16_t(a), int16_t(entry));
    const double high = double(e.valenceSum) + double(e.valenceTolerance);
    const double low = double(e.valenceSum) - double(e.valenceTolerance);
    const double deviation = s > high ? (s - high) * (s - high) : (s < low ? (s - low) * (s - low) : 0.0);
    sum += double(e.weight) * deviation;
  }
  mRefinement->mBondValenceEnergy = sum;
  return sum * mRefinement->mBondValenceWeight;
}

double TRefinementSpecimen::BondValenceEnergy(int atom) {
  if (!mRefinement || !mRefinement->mCalculateBondStrengths || mBondStrengths.empty()) return 0.0;
  if (atom < 0 || atom >= mNumAtoms) return 0.0;
  const int entry = bondStrengthEntry(atom);
  if (entry < 0) return 0.0;
  double result = BondValenceSum(int16_t(atom), int16_t(entry));
  for (int32_t n : mAtoms[atom].neighbors) {
    if (n < 0) break;
    if (n >= mNumAtoms) continue;
    const int own = bondStrengthEntry(n);
    if (own >= 0) result += BondValenceSum(int16_t(n), int16_t(own));
  }
  return result;
}

// ---- the refinement's Lennard-Jones energy ----

void TRefinementSpecimen::cal_lennardJones(TVector* positions) {
  if (!mRefinement) {
    TSpecimen::cal_lennardJones(positions);
    return;
  }
  const int n = mNumAtoms;
  mForces.assign(size_t(std::max(n, 0)), TVector{});
  mBondEnergy = 0.0;
  if (mNeighborCount.size() != size_t(n) || mNeighborStart.size() != size_t(n)) return;
  const ChemicalBondData& table = mRefinement->mChemicalBondData;
  const int entries = std::min<int>(table.numberOfBonds, int(table.bonds.size()));
  const double sixthRootOfTwo = std::pow(2.0, 1.0 / 6.0);
  const SideFaceImages images(*this);
  for (int i = 0; i < n; ++i) {
    const int first = mNeighborStart[size_t(i)];
    for (int m = 0; m < mNeighborCount[size_t(i)]; ++m) {
      const int j = mNeighborList[size_t(first + m)];
      if (j < i) continue;
      const int zi = mAtoms[i].atomicNumber, zj = mAtoms[j].atomicNumber;
      const ChemicalBond* bond = nullptr;
      for (int b = 0; b < entries && !bond; ++b) {
        const ChemicalBond& c = table.bonds[size_t(b)];
        if ((c.typeAtom1 == zi && c.typeAtom2 == zj) || (c.typeAtom1 == zj && c.typeAtom2 == zi)) bond = &c;
      }
      if (!bond) continue;  // no pair parameters: no energy
      const double sigma6 = std::pow(double(bond->optimumDistance) / sixthRootOfTwo, 6);
      const double A = 4.0 * double(bond->weight) * sigma6 * sigma6, B = 4.0 * double(bond->weight) * sigma6;
      double dx = positions[j].x - positions[i].x, dy = positions[j].y - positions[i].y,
             dz = positions[j].z - positions[i].z;
      images.fold(dx, dy, dz);
      const double q = dx * dx + dy * dy + dz * dz;
      mBondEnergy += cal_elj(q, A, B);
      const double f = cal_flj(q, A, B);
      mForces[size_t(i)].x -= f * dx;
      mForces[size_t(i)].y -= f * dy;
      mForces[size_t(i)].z -= f * dz;
      mForces[size_t(j)].x += f * dx;
      mForces[size_t(j)].y += f * dy;
      mForces[size_t(j)].z += f * dz;
    }
  }
}

// ---- regeneration from the refined basis ----

void TRefinementSpecimen::ApplySymopsToRefinementBasis() {
  if (!mRefinement) return;
  const std::vector<TAtom>& basis = mRefinement->mRefinedBasisAtoms;
  const std::vector<TMatrix>& operators = mRefinement->mSymmetryOperators;
  const int N = int(basis.size() * operators.size());
  // The array holds at least mNumAtoms atoms; a larger set needs a new one.
  if (mCellAtomCapacity < N || mNumAtoms < N) {
    AllocateAtoms(N);
    mCellAtomCapacity = N;
  }
  auto apply = [](const TMatrix& M, int row, float x, float y, float z) {
    const float sum = float(M(row, 0) * x + M(row, 1) * y + M(row, 2) * z + M(row, 3));
    return float(one(double(sum)));
  };
  int count = 0;
  for (const TAtom& b : basis) {
    const float x = float(b.x), y = float(b.y), z = float(b.z);
    for (const TMatrix& M : operators) {
      const float xn = apply(M, 0, x, y, z), yn = apply(M, 1, x, y, z), zn = apply(M, 2, x, y, z);
      if (Equivalent(mAtoms, b.symbol, xn, yn, zn, b.debyeWaller, count)) continue;
      mAtoms[count] = b;
      mAtoms[count].x = xn;
      mAtoms[count].y = yn;
      mAtoms[count].z = zn;
      ++count;
    }
  }
  mNumAtoms = mNumCellAtoms = mNumCellAtoms2 = count;
  // The sites follow the new atom list (grouped when asked for).
  DeferAtomSites();
}
