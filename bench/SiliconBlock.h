#pragma once
// A block of na x nb x nc silicon cells made with Extend (8 atoms a cell, one
// operator), for the benchmarks of large structures.

#include <memory>

#include "core/numeric/NumericHelpers.h"
#include "crystal/TCrystal.h"

int InitQuorinResources();

inline std::unique_ptr<TCrystal> SiliconBlock(int na, int nb, int nc) {
  InitQuorinResources();
  auto crystal = std::make_unique<TCrystal>();
  crystal->mA = crystal->mB = crystal->mC = 5.431;
  setChemicalSymbolAndTag(&crystal->mBasisAtoms[0], "Si");
  crystal->mBasisAtoms[0].x = crystal->mBasisAtoms[0].y = crystal->mBasisAtoms[0].z = 0.0;
  crystal->AssembleSpacegroup(227);
  crystal->Update();
  crystal->Extend(na, nb, nc);
  return crystal;
}
