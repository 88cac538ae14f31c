#pragma once
// The structure refinement's state that its refinement specimen reads and
// writes: options, the bond-valence weight and last penalty, the chemical
// bonds (pair parameters of its Lennard-Jones energy), the groups of atoms
// it refines with their flags, and the refined basis atoms with the symmetry
// operators that regenerate the unit cell from them. The refinement engine
// builds on these records.

#include <cstdint>
#include <vector>

#include "analysis/refinement/BondStrengthRecord.h"
#include "core/numeric/Vectors.h"
#include "crystal/Atoms.h"

// What a refinement varies for one atom of a group.
enum RefinementFlag : uint8_t {
  kRefineX = 0x01,
  kRefineY = 0x02,
  kRefineZ = 0x04,
  kRefineDebyeWaller = 0x08,
  kRefineOccupancy = 0x10,
};

// Equilibrium distance and well depth of the pair energy of two elements.
struct ChemicalBond {
  int16_t typeAtom1 = 0;  // atomic numbers; the pair matches in either order
  int16_t typeAtom2 = 0;
  float optimumDistance = 0.0f;  // A
  float weight = 0.0f;           // well depth (eV)
};

struct ChemicalBondData {
  int32_t numberOfBonds = 0;  // entries of bonds in use
  std::vector<ChemicalBond> bonds;
};

// Atoms moved together: indices into the specimen's unit-cell atoms and,
// per atom, the RefinementFlag bits of what is refined.
struct RefinementGroup {
  int32_t numInGroup = 0;
  std::vector<int32_t> atomIndex;
  std::vector<uint8_t> refinementFlag;
};

class TStructureRefinement {
public:
  bool mCalculateBondStrengths = false;
  bool mUseSymmetryElements = false;
  bool useRefineTagGroups = false;
  double mBondValenceWeight = 1.0;
  // The weighted bond-valence deviation of the last evaluation (before the
  // bond-valence weight).
  double mBondValenceEnergy = 0.0;
  ChemicalBondData mChemicalBondData;
  std::vector<RefinementGroup> mRefinementList;
  uint8_t mCurrentGroupFlag = 0;  // flags of the group being changed
  // The refined basis and the operators (4 x 4, fractional) that expand it.
  std::vector<TAtom> mRefinedBasisAtoms;
  std::vector<TMatrix> mSymmetryOperators;
};
