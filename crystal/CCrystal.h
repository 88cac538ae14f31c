#pragma once
// CCrystal: the projected view of a specimen's atoms used inside the STEM,
// specimen-bounds and refinement dialogs. It keeps its own copies of the
// specimen's cell and atoms so that those dialogs can change and reduce
// atoms without touching the specimen.
//
// So far this holds what a crystal is made from (TCrystal(CCrystal*)): the
// cell with its cosines and sines, its atoms and the unit-cell atoms they
// come from. Its drawing, picking and symmetry reduction belong to the
// crystal-editing windows. Interface thread only.

#include <cstdint>

#include "core/drawing/TObject.h"
#include "crystal/Atoms.h"

class TSpecimen;

class CCrystal : public TObject {
public:
  CCrystal() = default;
  ~CCrystal() override;
  CCrystal(const CCrystal&) = delete;
  CCrystal& operator=(const CCrystal&) = delete;

  // Replaces the atoms (mAtoms) by copies of n atoms.
  void SetAtoms(const TAtom* atoms, int32_t n);
  // Replaces the unit-cell atoms by copies of n atoms.
  void SetUnitCellAtoms(const TAtom* atoms, int32_t n);

  double mCosAngles[3] = {0.0, 0.0, 0.0};  // cos alpha, beta, gamma
  double mSinAngles[3] = {1.0, 1.0, 1.0};
  int32_t mNumUnitCellAtoms = 0;
  double mA = 0.0, mB = 0.0, mC = 0.0;              // A
  double mAlpha = 0.0, mBeta = 0.0, mGamma = 0.0;   // radians
  int32_t mUnitCellCapacity = 0;
  TSpecimen* mSpecimen = nullptr;  // not owned
  int32_t mNumAtoms = 0;
  TAtom* mUnitCellAtoms = nullptr;  // owned
  TAtom* mAtoms = nullptr;          // owned unless it is mUnitCellAtoms
};
