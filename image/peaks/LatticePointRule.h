#pragma once
// Whether a position lies at a point of a lattice (the rule of the peak
// filters, see TPeakArray.h). All arithmetic is in single precision; the
// fraction of a lattice coordinate q is |q - round(q)|, rounding halves away
// from zero.

class TLattice;

enum class LatticePlacement {
  kAtPoint,        // every fraction below the tolerance (and within the row's band)
  kAwayFromPoint,  // some fraction above the tolerance (or outside the band)
  kUndecided,      // a fraction equal to the tolerance and no other reason
};

class LatticePointRule {
public:
  // onGraph: the positions are graph abscissae (a one-dimensional lattice
  // along x).
  LatticePointRule(const TLattice& lattice, bool onGraph);

  // False for a degenerate lattice: parallel or zero vectors, or values that
  // are not finite. Place must not be asked then.
  bool IsUsable() const { return mUsable; }
  LatticePlacement Place(float x, float y, float tolerance) const;

  // "The lattice vectors are parallel or zero: ..." for the user.
  static const char* RefusalMessage();

private:
  enum Kind { kGraphRow, kPlane, kRowAlongA, kRowAlongB };
  Kind mKind = kPlane;
  float mOx = 0.0f, mOy = 0.0f, mAx = 0.0f, mAy = 0.0f, mBx = 0.0f, mBy = 0.0f, mDet = 0.0f;
  bool mUsable = false;
};
