#pragma once
// Small index helpers shared by the array operations.

#include <cmath>

// a mod n in 0 .. n-1 for any sign of a (n > 0).
inline int positiveModulo(int a, int n) {
  const int r = a % n;
  return r < 0 ? r + n : r;
}

// Element (x, y) of a centred view of an array stored in FFT order:
// ((x - w/2) mod w, (y - h/2) mod h).
inline int centredColumn(int x, int w) { return positiveModulo(x - w / 2, w); }
inline int centredRow(int y, int h) { return positiveModulo(y - h / 2, h); }

// A shift split into a whole part and a fraction in 0 .. 1: the fraction
// weighs the following element, so negative shifts interpolate between their
// two neighbours as positive ones do.
struct SplitShift {
  int whole = 0;
  double fraction = 0.0;
};

inline SplitShift splitShift(double shift) {
  const double whole = std::floor(shift);
  return {int(whole), shift - whole};
}

// Bilinear value between four corners: v00 at (x0, y0), v10 at (x1, y0),
// v01 at (x0, y1), v11 at (x1, y1); fx, fy the fractions toward x1, y1.
inline double bilinearCorners(double v00, double v10, double v01, double v11, double fx, double fy) {
  return (v01 * (1.0 - fx) + v11 * fx) * fy + (v00 * (1.0 - fx) + v10 * fx) * (1.0 - fy);
}

class TArray;
struct TRect;

// Fills dst (of r's size and src's kind) with the part of src inside r,
// wrapping around src's edges; block copies when r lies inside src.
void CopyWrappedRect(const TArray& src, const TRect& r, TArray& dst);
