#include "simulation/specimen/TAtomicSite.h"

#include "core/numeric/Random.h"

TAtomicSite& TAtomicSite::operator=(TAtomicSite& other) {
  const int n = other.NumAtoms();
  for (int i = 0; i < n; ++i) AddAtom(*other.mAtoms.GetObject(i));
  return *this;
}

void TAtomicSite::AddAtom(const TAtom& atom) {
  mAtoms.AddObject(new TAtom(atom));
  mPosition = FPoint3D(atom.x, atom.y, atom.z);
}

TAtom* TAtomicSite::getAtom(int i) {
  const int n = NumAtoms();
  if (i >= 0 && i < n) return mAtoms.GetObject(i);
  double r = CreateRandomValue(1.0);
  for (int k = 0; k < n; ++k) {
    TAtom* atom = mAtoms.GetObject(k);
    if (atom->occupancy >= r) return atom;
    r -= atom->occupancy;
  }
  return nullptr;
}
