#include "image/peaks/LatticePointRule.h"

#include <cmath>

#include "image/peaks/TLattice.h"

namespace {

// |q - round(q)|, halves rounded away from zero.
float latticeFraction(float q) { return std::fabs(q - std::round(q)); }

// The band across a row of lattice points, in pixels.
constexpr float kRowBand = 3.0f;

// At when every fraction is below the tolerance and the band holds; away
// when some fraction is above it or the band does not.
LatticePlacement placementOf(const float* fractions, int n, float tolerance, bool inBand) {
  bool at = inBand, away = !inBand;
  for (int i = 0; i < n; ++i) {
    if (!(fractions[i] < tolerance)) at = false;
    if (fractions[i] > tolerance) away = true;
  }
  if (at) return LatticePlacement::kAtPoint;
  return away ? LatticePlacement::kAwayFromPoint : LatticePlacement::kUndecided;
}

} // namespace

LatticePointRule::LatticePointRule(const TLattice& lattice, bool onGraph) {
  mOx = float(lattice.origin.x);
  mOy = float(lattice.origin.y);
  mAx = float(lattice.u.x);
  mAy = float(lattice.u.y);
  mBx = float(lattice.v.x);
  mBy = float(lattice.v.y);
  const bool finite = std::isfinite(mOx) && std::isfinite(mOy) && std::isfinite(mAx) && std::isfinite(mAy) &&
                      std::isfinite(mBx) && std::isfinite(mBy);
  if (onGraph) {
    mKind = kGraphRow;
    mUsable = finite && mAx != 0.0f;
    return;
  }
  // A count of 0 or less: no extent along that vector.
  const bool alongA = lattice.numLatticeVectorsU > 0, alongB = lattice.numLatticeVectorsV > 0;
  if (alongA && alongB) {
    mKind = kPlane;
    mDet = mAx * mBy - mAy * mBx;
    const float la = std::hypot(mAx, mAy), lb = std::hypot(mBx, mBy);
    // Parallel (to single precision) or zero vectors span no cell.
    mUsable = finite && std::isfinite(mDet) && la > 0.0f && lb > 0.0f && std::fabs(mDet) > 1e-6f * la * lb;
  } else if (alongA) {
    mKind = kRowAlongA;
    mUsable = finite && (mAx != 0.0f || mAy != 0.0f);
  } else {
    mKind = kRowAlongB;
    mUsable = finite && (mBx != 0.0f || mBy != 0.0f);
  }
}

LatticePlacement LatticePointRule::Place(float x, float y, float tolerance) const {
  const float dx = x - mOx, dy = y - mOy;
  switch (mKind) {
  case kGraphRow: {
    const float f = latticeFraction(dx / mAx);
    return placementOf(&f, 1, tolerance, true);
  }
  case kPlane: {
    const float s = (dx * mBy - dy * mBx) / mDet;
    const float t = (dy * mAx - dx * mAy) / mDet;
    const float f[2] = {latticeFraction(s), latticeFraction(t)};
    return placementOf(f, 2, tolerance, true);
  }
  case kRowAlongA:
  case kRowAlongB: {
    const float ax = mKind == kRowAlongA ? mAx : mBx;
    const float ay = mKind == kRowAlongA ? mAy : mBy;
    float q = 0.0f, across = 0.0f;
    if (std::fabs(ax) > std::fabs(ay)) {
      q = dx / ax;
      across = std::fabs(q * ay - dy);
    } else {
      q = dy / ay;
      across = std::fabs(q * ax - dx);
    }
    const float f = latticeFraction(q);
    // Within the band: strictly below it keeps, strictly above it removes.
    if (across > kRowBand) return placementOf(&f, 1, tolerance, false);
    if (across < kRowBand) return placementOf(&f, 1, tolerance, true);
    return latticeFraction(q) > tolerance ? LatticePlacement::kAwayFromPoint : LatticePlacement::kUndecided;
  }
  }
  return LatticePlacement::kUndecided;
}

const char* LatticePointRule::RefusalMessage() {
  return "The lattice vectors are parallel or zero, so peaks cannot be placed on the lattice. The peaks were "
         "left as they were.";
}
