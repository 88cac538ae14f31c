#pragma once
// The structure refinement's state that its refinement specimen reads and
// writes: options, the bond-valence weight and last penalty, the chemical
// bonds (pair parameters of its Lennard-Jones energy), the groups of atoms
// it refines with their flags, and the refined basis atoms with the symmetry
// operators that regenerate the unit cell from them. The refinement engine
// builds on these records.

#include <cstdint>
#include <vector>

#include "core/numeric/Vectors.h"
#include "crystal/Atoms.h"
#include "simulation/specimen/BondStrengthRecord.h"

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

// Atoms moved together: indices into the specimen's unit-cell atoms
// (ascending) and, per atom, the RefinementFlag bits of what is refined.
struct RefinementGroup {
  int32_t numInGroup = 0;
  std::vector<int32_t> atomIndex;
  std::vector<uint8_t> refinementFlag;
};

// The groups of a refinement, in the order the refinement takes them.
struct RefinementList {
  int32_t numGroups = 0;
  std::vector<RefinementGroup> groups;  // numGroups entries
};

// Frees every group's arrays and the groups; numGroups becomes 0.
void DeleteRefinementList(RefinementList* list);

// The smallest numeric atom tag of the structure last asked (the refinement
// dialog offers it as the next tag to enter); 1 until one is found.
extern int gTagID;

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
  RefinementList mRefinementList;
  uint8_t mCurrentGroupFlag = 0;  // flags of the group being changed
  // The refined basis and the operators (4 x 4, fractional) that expand it.
  // The projected crystal view replaces both when it reduces a structure by
  // its symmetry (the operators then in the specimen's basis).
  std::vector<TAtom> mRefinedBasisAtoms;
  std::vector<TMatrix> mSymmetryOperators;
  // The atomic numbers that may move, one entry per run of equal numbers of
  // the view's atoms; entries from mNumActiveElements on are unused.
  int32_t mNumActiveElements = 0;
  std::vector<int32_t> mActiveElementNumber;
  // An atom chosen alone pulls the atoms within groupAtomsWithin (A, in the
  // a-b projection) into its group.
  bool groupCloseAtoms = false;
  float groupAtomsWithin = 0.5f;
};
