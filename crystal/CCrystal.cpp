#include "crystal/CCrystal.h"

#include <algorithm>

namespace {

TAtom* CopyOf(const TAtom* atoms, int32_t n) {
  if (!atoms || n <= 0) return nullptr;
  auto* copy = new TAtom[size_t(n)];
  std::copy(atoms, atoms + n, copy);
  for (int32_t i = 0; i < n; ++i) copy[i].coordinationShape = nullptr;
  return copy;
}

}  // namespace

CCrystal::~CCrystal() {
  if (mAtoms != mUnitCellAtoms) delete[] mAtoms;
  delete[] mUnitCellAtoms;
}

void CCrystal::SetAtoms(const TAtom* atoms, int32_t n) {
  TAtom* copy = CopyOf(atoms, n);
  if (mAtoms != mUnitCellAtoms) delete[] mAtoms;
  mAtoms = copy;
  mNumAtoms = copy ? n : 0;
}

void CCrystal::SetUnitCellAtoms(const TAtom* atoms, int32_t n) {
  TAtom* copy = CopyOf(atoms, n);
  if (mAtoms == mUnitCellAtoms) mAtoms = nullptr, mNumAtoms = 0;
  delete[] mUnitCellAtoms;
  mUnitCellAtoms = copy;
  mNumUnitCellAtoms = mUnitCellCapacity = copy ? n : 0;
}
