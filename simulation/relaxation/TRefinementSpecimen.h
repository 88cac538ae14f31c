#pragma once
// The specimen of a structure refinement: a copy of a specimen bound to the
// refinement it serves, with what a refinement step needs of it: bond-valence
// sums and the bond-valence penalty, a Lennard-Jones energy with the
// refinement's own pair parameters, fast updates of the projected or 3-D
// potential after one group of atoms changed, and the unit-cell atoms
// regenerated from the refined basis by the symmetry operators.

#include <cstdint>
#include <memory>
#include <vector>

#include "simulation/specimen/TSpecimen.h"

class FFTWFloatPlanPair;
class FloatVolumePlan;
class GroupSlabUpdate;
class TArray;
class TArray3D;
class TStructureRefinement;

class TRefinementSpecimen : public TSpecimen {
public:
  // A copy of the source with the refinement's tag-group option.
  TRefinementSpecimen(TSpecimen* source, TStructureRefinement* refinement);
  ~TRefinementSpecimen() override;

  // Sum of exp((R0 - r)/b) over the atom's bonded neighbours with the
  // parameters of mBondStrengths[entry]; the expected valence V when the
  // atom has no neighbour (it counts as on target).
  float BondValenceSum(int16_t atom, int16_t entry);
  // The weighted penalty of all atoms: w (s - (V +- t))^2 outside V +- t,
  // summed, stored as the refinement's last bond-valence energy and
  // returned times the refinement's bond-valence weight. 0 when the option
  // is off or no parameters are set.
  double BondValenceEnergy();
  // The bond-valence sums of the atom and of its bonded neighbours that have
  // parameters of their own element.
  double BondValenceEnergy(int atom);

  // With a refinement: the pair energy of the refinement's chemical bonds
  // into mBondEnergy and its forces into mForces; pairs of elements without
  // a chemical bond add nothing. Without one, the specimen's own.
  using TSpecimen::cal_lennardJones;
  void cal_lennardJones(TVector* positions) override;

  // The projected potential after the atoms of the group took their new
  // parameters: the old potential plus the potential of the group's change
  // (shifts dx, dy fractional, dB, dOcc of the flagged quantities), or, when
  // the refinement applies symmetry elements, the potential of all atoms.
  // False, with a message, for a grid below 2 x 2 or a cell without a* or
  // b*, or when stopped; the old potential is never changed.
  // plans (of the grid, made by the caller) spare a plan per call.
  bool CalculateNewPotential(TArray* oldPotential, TArray* work, int group, float dx, float dy, float dz, float dB,
                             float dOcc, const FFTWFloatPlanPair* plans = nullptr);
  // The same for a 3-D potential (dz used too); false without messages.
  bool CalculateNew3DPotential(TArray3D* oldPotential, TArray3D* work, int group, float dx, float dy, float dz,
                               float dB, float dOcc, const FloatVolumePlan* plan = nullptr);

  // The slab means of a 3-D potential cut into `count` slabs (real space,
  // nx x ny each) after the group took its new parameters: each old slab
  // plus the slab means of the group's change, from the scattering-factor
  // tables of its atom types kept between trials (GroupSlabUpdate.h), with
  // no volume formed; with symmetry elements the slab means of all atoms,
  // from their coefficients in `coefficients` (nx x ny x planes, whose
  // plane count also sets the orders of the slab means). False,
  // with a message, as CalculateNewPotential; the old slabs are never
  // changed.
  bool CalculateNewSlabPotentials(TArray* const* oldSlabs, TArray* const* work, int count, TArray3D* coefficients,
                                  int group, float dx, float dy, float dz, float dB, float dOcc,
                                  const FFTWFloatPlanPair* plans = nullptr);

  // The unit-cell atoms from the refined basis atoms by the symmetry
  // operators, one copy per distinct position.
  void ApplySymopsToRefinementBasis();

  TStructureRefinement* mRefinement = nullptr;  // not owned

private:
  std::unique_ptr<GroupSlabUpdate> mSlabUpdate;  // made by the first 3-D update

  // The group's atoms with their new parameters followed by the same atoms
  // with their old parameters and negated occupancy.
  bool groupChange(int group, float dx, float dy, float dz, float dB, float dOcc, std::vector<TAtom>& change);
  int bondStrengthEntry(int atom) const;
};
