// The bonding energies of a structure refinement and their minimisation:
// the pair energy of the refinement's chemical bond table, the Tersoff
// energy (the specimen's terms, every atom as carbon) and their sum, over
// the whole structure, around one atom and as the change by a trial move.
// The neighbour lists are built by the specimen's rule (periodic across the
// side faces, tag groups) with a skin, and rebuilt once an atom has moved
// more than half of it, so an energy never works on a list that misses a
// pair in range.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "simulation/relaxation/TRefinementSpecimen.h"
#include "simulation/relaxation/TStructureRefinement.h"
#include "simulation/specimen/CartesianPositions.h"

namespace {

constexpr double kPairCutoff = 8.0;     // A
constexpr double kTersoffCutoff = 2.1;  // A, the end of the Tersoff cut-off band
constexpr double kSkin = 2.0;           // A beyond the cut-off

enum class Bonding { Pair, Tersoff };

bool SameTag(const TAtom& a, const TAtom& b) { return std::strncmp(a.tag, b.tag, sizeof(a.tag)) == 0; }

// Whether the list holds every pair within its cut-off at the positions.
bool Serves(const TSpecimen& s, const BondingNeighborList& list, double cutoff, const std::vector<TVector>& p,
            const SideFaceImages& images) {
  if (list.cutoff != cutoff || list.tagGroups != s.mUseTagGroups || list.rows.empty() ||
      list.builtAt.size() != p.size() ||
      list.rows.count.size() != p.size())
    return false;
  for (size_t i = 0; i < p.size(); ++i)
    if (images.distance(list.builtAt[i], p[i]) > kSkin / 2) return false;
  return true;
}

void Build(const TSpecimen& s, BondingNeighborList& list, double cutoff, const std::vector<TVector>& p) {
  BuildNeighborRows(s, p.data(), cutoff + kSkin, list.rows);
  list.builtAt = p;
  list.cutoff = cutoff;
  list.tagGroups = s.mUseTagGroups;
}

void Ensure(const TSpecimen& s, BondingNeighborList& list, double cutoff, const std::vector<TVector>& p,
            const SideFaceImages& images) {
  if (!Serves(s, list, cutoff, p, images)) Build(s, list, cutoff, p);
}

// The atoms whose energy terms a move of the group's atoms can change: the
// group and its neighbours in each list given, ascending.
std::vector<int> Neighbourhood(const std::vector<int>& group, std::initializer_list<const NeighborTable*> tables,
                               int atoms) {
  std::vector<char> in(size_t(std::max(atoms, 0)), 0);
  for (int a : group) in[size_t(a)] = 1;
  for (const NeighborTable* t : tables)
    for (int a : group)
      if (a < t->atoms)
        for (const int32_t* q = t->begin(a); q != t->end(a); ++q) in[size_t(*q)] = 1;
  std::vector<int> set;
  for (int i = 0; i < atoms; ++i)
    if (in[size_t(i)]) set.push_back(i);
  return set;
}

}  // namespace

// ---- pair energy of the chemical bond table ----

namespace {

double PairTerm(const ChemicalBondData& table, const TSpecimen& s, const SideFaceImages& images, int i, int j,
                const TVector* positions) {
  const int zi = s.mAtoms[i].atomicNumber, zj = s.mAtoms[j].atomicNumber;
  const int entries = std::min<int>(table.numberOfBonds, int(table.bonds.size()));
  for (int b = 0; b < entries; ++b) {
    const ChemicalBond& c = table.bonds[size_t(b)];
    if (!((c.typeAtom1 == zi && c.typeAtom2 == zj) || (c.typeAtom1 == zj && c.typeAtom2 == zi))) continue;
    TVector d = images.difference(positions[i], positions[j]);
    if (!c.use3Ddistance) d.z = 0.0;
    const double r = std::max(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 1e-6);
    const double q6 = std::pow(double(c.optimumDistance) / r, 6);
    return double(c.weight) * (q6 * q6 - 2.0 * q6);
  }
  return 0.0;
}

}  // namespace

double TStructureRefinement::ChemicalBondEnergy(int i, int j, const TVector* positions) {
  if (!mSpecimen || i < 0 || j < 0 || i >= mSpecimen->mNumAtoms || j >= mSpecimen->mNumAtoms) return 0.0;
  return PairTerm(mChemicalBondData, *mSpecimen, SideFaceImages(*mSpecimen), i, j, positions);
}

namespace {

// The pair energy of the atoms of the set with their neighbours (each pair
// once: with the higher index), pairs closer than the cut-off in 3-D.
double PairEnergyOf(TStructureRefinement& r, const NeighborTable& t, const SideFaceImages& images,
                    const std::vector<TVector>& p, const std::vector<int>& set) {
  double e = 0.0;
  for (int m : set) {
    if (m >= t.atoms) continue;
    for (const int32_t* q = t.begin(m); q != t.end(m); ++q)
      if (*q >= m && images.distance(p[size_t(m)], p[size_t(*q)]) < kPairCutoff)
        e += PairTerm(r.mChemicalBondData, *r.mSpecimen, images, m, *q, p.data());
  }
  return e;
}

double TersoffEnergyOf(const NeighborTable& t, const SideFaceImages& images, const std::vector<TVector>& p,
                       const std::vector<int>& set) {
  double e = 0.0;
  for (int m : set) e += TersoffCentreEnergy(t, images, p.data(), m, nullptr);
  return e;
}

std::vector<int> AllAtoms(int n) {
  std::vector<int> set(size_t(std::max(n, 0)));
  for (int i = 0; i < n; ++i) set[size_t(i)] = i;
  return set;
}

}  // namespace

double TStructureRefinement::LennardJonesPotential() {
  if (!mSpecimen) return 0.0;
  mSpecimen->mUseTagGroups = useRefineTagGroups;
  const std::vector<TVector> p = CartesianPositions(*mSpecimen);
  const SideFaceImages images(*mSpecimen);
  Ensure(*mSpecimen, mPairNeighbors, kPairCutoff, p, images);
  return PairEnergyOf(*this, mPairNeighbors.rows.table(), images, p, AllAtoms(mSpecimen->mNumAtoms));
}

double TStructureRefinement::TersoffPotential() {
  if (!mSpecimen) return 0.0;
  mSpecimen->mUseTagGroups = useRefineTagGroups;
  const std::vector<TVector> p = CartesianPositions(*mSpecimen);
  const SideFaceImages images(*mSpecimen);
  Ensure(*mSpecimen, mTersoffNeighbors, kTersoffCutoff, p, images);
  return TersoffEnergyOf(mTersoffNeighbors.rows.table(), images, p, AllAtoms(mSpecimen->mNumAtoms));
}

double TStructureRefinement::LennardJonesTersoffPotential() { return LennardJonesPotential() + TersoffPotential(); }

double TStructureRefinement::BondingPotential() {
  switch (mBondingPotentialType) {
    case 0: return LennardJonesPotential();
    case 1: return TersoffPotential();
    case 2: return LennardJonesTersoffPotential();
    default: return 0.0;
  }
}

// ---- around one atom ----

double TStructureRefinement::LennardJonesPotential(int atom) {
  if (!mSpecimen || atom < 0 || atom >= mSpecimen->mNumAtoms) return 0.0;
  mSpecimen->mUseTagGroups = useRefineTagGroups;
  const std::vector<TVector> p = CartesianPositions(*mSpecimen);
  const SideFaceImages images(*mSpecimen);
  Ensure(*mSpecimen, mPairNeighbors, kPairCutoff, p, images);
  const NeighborTable t = mPairNeighbors.rows.table();
  return PairEnergyOf(*this, t, images, p, Neighbourhood({atom}, {&t}, mSpecimen->mNumAtoms));
}

double TStructureRefinement::TersoffPotential(int atom) {
  if (!mSpecimen || atom < 0 || atom >= mSpecimen->mNumAtoms) return 0.0;
  mSpecimen->mUseTagGroups = useRefineTagGroups;
  const std::vector<TVector> p = CartesianPositions(*mSpecimen);
  const SideFaceImages images(*mSpecimen);
  Ensure(*mSpecimen, mTersoffNeighbors, kTersoffCutoff, p, images);
  const NeighborTable t = mTersoffNeighbors.rows.table();
  return TersoffEnergyOf(t, images, p, Neighbourhood({atom}, {&t}, mSpecimen->mNumAtoms));
}

double TStructureRefinement::LennardJonesTersoffPotential(int atom) {
  return TersoffPotential(atom) + LennardJonesPotential(atom);
}

double TStructureRefinement::allowedBondingChange() const {
  switch (mBondingPotentialType) {
    case 0: return mMaxAllowedChangeInLenardJonesPotential;
    case 1: return mMaxAllowedChangeInTershoffPotential;
    case 2: return mMaxAllowedChangeInPairPotential;
    default: return 0.0;
  }
}

double TStructureRefinement::BondingPotential(int atom) {
  double e = 0.0;
  switch (mBondingPotentialType) {
    case 0: e = LennardJonesPotential(atom); break;
    case 1: e = TersoffPotential(atom); break;
    case 2: e = LennardJonesTersoffPotential(atom); break;
    default: return 0.0;
  }
  if (keepAtLeastOneBond && actualNumNeighbors(atom) < numBondsToMaintain) e += 2.0 * allowedBondingChange();
  return e;
}

int TStructureRefinement::actualNumNeighbors(int atom) {
  if (!mSpecimen || atom < 0 || atom >= mSpecimen->mNumAtoms) return 0;
  // Every atom is looked at, so no list cut-off limits the bond distance.
  const std::vector<TVector> p = CartesianPositions(*mSpecimen);
  const SideFaceImages images(*mSpecimen);
  int n = 0;
  for (int j = 0; j < mSpecimen->mNumAtoms; ++j) {
    if (j == atom || (useRefineTagGroups && !SameTag(mSpecimen->mAtoms[atom], mSpecimen->mAtoms[j]))) continue;
    if (images.distance(p[size_t(atom)], p[size_t(j)]) < maxBondDistance) ++n;
  }
  return n;
}

double TStructureRefinement::ValenceSumPotential(int atom) {
  return mSpecimen ? mSpecimen->BondValenceEnergy(atom) : 0.0;
}

// ---- change by a trial ----

namespace {

// The change of the pair and Tersoff energies when the group's atoms move
// from `before` to the specimen's current positions.
struct TrialPositions {
  std::vector<int> group;
  std::vector<TVector> before, after;
};

double ChangeOf(TStructureRefinement& r, Bonding kind, const TrialPositions& t) {
  TSpecimen& s = *r.mSpecimen;
  const SideFaceImages images(s);
  const double cutoff = kind == Bonding::Pair ? kPairCutoff : kTersoffCutoff;
  BondingNeighborList& kept = kind == Bonding::Pair ? r.mPairNeighbors : r.mTersoffNeighbors;
  Ensure(s, kept, cutoff, t.after, images);
  // A move longer than half the skin needs a list of its own before it.
  BondingNeighborList other;
  const BondingNeighborList* old = &kept;
  if (!Serves(s, kept, cutoff, t.before, images)) {
    Build(s, other, cutoff, t.before);
    old = &other;
  }
  const NeighborTable now = kept.rows.table(), then = old->rows.table();
  const std::vector<int> set = Neighbourhood(t.group, {&now, &then}, s.mNumAtoms);
  if (kind == Bonding::Pair)
    return PairEnergyOf(r, now, images, t.after, set) - PairEnergyOf(r, then, images, t.before, set);
  return TersoffEnergyOf(now, images, t.after, set) - TersoffEnergyOf(then, images, t.before, set);
}

// The group's atoms now and before the pending trial: the atoms kept by the
// trial, or else the trial values taken off again under the atoms' flags.
bool PendingTrial(TStructureRefinement& r, TrialPositions& t) {
  TRefinementSpecimen* s = r.mSpecimen;
  const RefinementList& list = r.mRefinementList;
  if (!s || r.mTrialGroup < 0 || r.mTrialGroup >= list.numGroups || size_t(r.mTrialGroup) >= list.groups.size())
    return false;
  const RefinementGroup& g = list.groups[size_t(r.mTrialGroup)];
  const int members = std::min<int>({g.numInGroup, int(g.atomIndex.size()), int(g.refinementFlag.size())});
  const bool kept = r.mTrialOldGroup == r.mTrialGroup && r.mTrialOldAtoms.size() == size_t(members);
  t.after = CartesianPositions(*s);
  t.before = t.after;
  auto wrap = [](double v) { return v < 0.0 ? v + 1.0 : (v > 1.0 ? v - 1.0 : v); };
  for (int m = 0; m < members; ++m) {
    const int a = g.atomIndex[size_t(m)];
    if (a < 0 || a >= s->mNumAtoms) continue;
    TAtom old = kept ? r.mTrialOldAtoms[size_t(m)] : s->mAtoms[a];
    if (!kept) {
      const uint8_t f = g.refinementFlag[size_t(m)];
      if (f & kRefineX) old.x = wrap(old.x - double(r.mTrialValues[0]));
      if (f & kRefineY) old.y = wrap(old.y - double(r.mTrialValues[1]));
      if (f & kRefineZ) old.z = wrap(old.z - double(r.mTrialValues[2]));
    }
    const FPoint3D q = s->TCrystal::ConvertFromRelativeABCCoordinatesToXYZCoordinates(FPoint3D(old.x, old.y, old.z));
    t.before[size_t(a)] = TVector{q.x, q.y, q.z, 0.0};
    t.group.push_back(a);
  }
  return !t.group.empty();
}

}  // namespace

namespace {

double TrialChange(TStructureRefinement& r, bool pair, bool tersoff) {
  TrialPositions t;
  if (!PendingTrial(r, t)) return 0.0;
  r.mSpecimen->mUseTagGroups = r.useRefineTagGroups;
  return (pair ? ChangeOf(r, Bonding::Pair, t) : 0.0) + (tersoff ? ChangeOf(r, Bonding::Tersoff, t) : 0.0);
}

}  // namespace

double TStructureRefinement::deltaLennardJonesPotential() { return TrialChange(*this, true, false); }
double TStructureRefinement::deltaTersoffPotential() { return TrialChange(*this, false, true); }
double TStructureRefinement::deltaLennardJonesTersoffPotential() { return TrialChange(*this, true, true); }

double TStructureRefinement::changeInBondingPotential() {
  if (mBondingPotentialType < 0 || mBondingPotentialType > 2) return 0.0;
  // Under symmetry a move of one basis atom moves all its images: the
  // change is that of the whole structure against the accepted one.
  if (mUseSymmetryElements) return BondingPotential() - mPreviousBondEnergy;
  switch (mBondingPotentialType) {
    case 0: return deltaLennardJonesPotential();
    case 1: return deltaTersoffPotential();
    default: return deltaLennardJonesTersoffPotential();
  }
}

bool TStructureRefinement::acceptChangeInBondingPotential() const {
  if (mBondingPotentialType < 0 || mBondingPotentialType > 2) return false;
  return allowedBondingChange() > mDeltaBondEnergy;
}

bool TStructureRefinement::acceptChangeInBondValenceSum() const {
  return std::fabs(mDeltaValenceEnergy) <= mMaxAllowedChangeInBondValenceSum;
}

void TStructureRefinement::DiscardNeighborLists() {
  mPairNeighbors.clear();
  mTersoffNeighbors.clear();
}

// ---- minimisation ----

namespace {

// A relaxation of the specimen; its positions move, so the lists go.
template <class Relax>
bool Minimise(TStructureRefinement& r, Relax relax) {
  if (!r.mSpecimen) return false;
  r.mSpecimen->mUseTagGroups = r.useRefineTagGroups;
  const bool done = relax(*r.mSpecimen);
  r.DiscardNeighborLists();
  return done;
}

}  // namespace

bool TStructureRefinement::minimizeLennardJonesBondingEnergies() {
  return Minimise(*this, [](TRefinementSpecimen& s) { return s.minimizeLennardJonesBondingEnergies(); });
}

bool TStructureRefinement::minimizeTersoffBondingEnergies(double k) {
  return Minimise(*this, [k](TRefinementSpecimen& s) { return s.minimizeTersoffBondingEnergies(k); });
}

bool TStructureRefinement::minimizeLennardJonesTersoffBondingEnergies(double k) {
  return Minimise(*this, [k](TRefinementSpecimen& s) { return s.minimizeLennardJonesTersoffBondingEnergies(k); });
}

bool TStructureRefinement::minimizeBondingEnergy(double k) {
  switch (mBondingPotentialType) {
    case 0: return minimizeLennardJonesBondingEnergies();
    case 1: return minimizeTersoffBondingEnergies(k);
    case 2: return minimizeLennardJonesTersoffBondingEnergies(k);
    default: return false;
  }
}
