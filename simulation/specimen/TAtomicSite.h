#pragma once

#include "core/messaging/TListArray.h"
#include "core/numeric/Vectors.h"
#include "crystal/Atoms.h"

// One site of the specimen cell: a fully occupied atom, or the partially
// occupied atoms that share one position. Owns copies of its atoms.
class TAtomicSite {
public:
  TAtomicSite() = default;
  TAtomicSite(const TAtomicSite&) = delete;
  // Appends copies of the other site's atoms (this site's atoms stay) and
  // takes the position of the last one.
  TAtomicSite& operator=(TAtomicSite& other);

  // Adds a copy of the atom and moves the site to its position.
  void AddAtom(const TAtom& atom);
  int NumAtoms() { return int(mAtoms.count); }

  // The i-th atom for 0 <= i < NumAtoms(); any other index draws the atom of
  // one random configuration: atom k with probability equal to its
  // occupancy, and null (a vacancy) with probability 1 minus their sum. A
  // lone atom of occupancy 0.5 is thus present half the time.
  TAtom* getAtom(int i);

  TListArray<TAtom> mAtoms;
  FPoint3D mPosition;
};
