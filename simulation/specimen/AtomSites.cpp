#include "simulation/specimen/TSpecimen.h"

#include <cmath>

void TSpecimen::CreateAtomSites() {
  delete[] mAtomSites;
  mAtomSites = new TAtomicSite[std::max(mNumAtoms, 1)];
  mNumAtomSites = 0;
  for (int i = 0; i < mNumAtoms; ++i) {
    const TAtom& atom = mAtoms[i];
    TAtomicSite* site = nullptr;
    if (atom.occupancy != 1.0) {
      for (int s = 0; s < mNumAtomSites && !site; ++s) {
        const FPoint3D& p = mAtomSites[s].mPosition;
        if (std::fabs(p.x - float(atom.x)) <= 1e-5f && std::fabs(p.y - float(atom.y)) <= 1e-5f &&
            std::fabs(p.z - float(atom.z)) <= 1e-5f)
          site = &mAtomSites[s];
      }
    }
    if (!site) site = &mAtomSites[mNumAtomSites++];
    site->AddAtom(atom);
  }
}

bool TSpecimen::HasPartialOccupancy() const {
  for (int i = 0; i < mNumAtoms; ++i)
    if (mAtoms[i].occupancy != 1.0) return true;
  return false;
}
