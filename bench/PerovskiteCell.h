#pragma once
// The crystal several benchmarks build their scenes from: cubic SrTiO3
// (a = 3.905 Å, five atoms a cell, B = 0.4 Å²) in P1. The atom data must be
// loaded first (LoadAtomData).

#include <cmath>
#include <memory>

#include "crystal/Atoms.h"
#include "crystal/TCrystal.h"

inline std::unique_ptr<TCrystal> MakePerovskiteCrystal() {
  auto crystal = std::make_unique<TCrystal>();
  TCrystal& x = *crystal;
  x.mA = x.mB = x.mC = 3.905;
  x.mAlpha = x.mBeta = x.mGamma = M_PI / 2;
  delete[] x.mBasisAtoms;
  const struct {
    const char* element;
    double x, y, z;
  } atoms[] = {{"Sr", 0, 0, 0}, {"Ti", 0.5, 0.5, 0.5}, {"O", 0.5, 0.5, 0}, {"O", 0.5, 0, 0.5}, {"O", 0, 0.5, 0.5}};
  x.mBasisAtoms = new TAtom[5];
  x.mNumBasisAtoms = 5;
  for (int i = 0; i < 5; ++i) {
    TAtom& a = x.mBasisAtoms[i];
    setChemicalSymbolAndTag(&a, atoms[i].element);
    a.x = atoms[i].x, a.y = atoms[i].y, a.z = atoms[i].z;
    a.occupancy = 1.0;
    a.debyeWaller = 0.4;
  }
  x.AssembleSpacegroup(1);
  x.Update();
  return crystal;
}
