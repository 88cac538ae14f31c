#pragma once
// The weighted normal equations of a lattice fit: the origin and the two
// vectors that best give each accepted peak's position as
// origin + H·u + K·v from its indices (H, K), each peak weighted.

#include "core/numeric/Vectors.h"
#include "image/peaks/SmallSolvers.h"

struct LatticeNormalSums {
  double sw = 0, swh = 0, swk = 0, swhh = 0, swhk = 0, swkk = 0;
  double swx = 0, swhx = 0, swkx = 0, swy = 0, swhy = 0, swky = 0;

  void Add(double w, int H, int K, double x, double y) {
    sw += w;
    swh += w * H;
    swk += w * K;
    swhh += w * H * H;
    swhk += w * H * K;
    swkk += w * K * K;
    swx += w * x;
    swhx += w * H * x;
    swkx += w * K * x;
    swy += w * y;
    swhy += w * H * y;
    swky += w * K * y;
  }

  // The solution (the sums normalised by the total weight, which must not
  // be 0); false, after the solver's message, for a singular system.
  bool Solve(FPoint& origin, FPoint& u, FPoint& v) const {
    TMatrix a;
    a = 0.0;
    a(0, 0) = 1.0;
    a(0, 1) = a(1, 0) = swh / sw;
    a(0, 2) = a(2, 0) = swk / sw;
    a(1, 1) = swhh / sw;
    a(1, 2) = a(2, 1) = swhk / sw;
    a(2, 2) = swkk / sw;
    TVector bx, by, solutionX, solutionY;
    bx.x = swx / sw;
    bx.y = swhx / sw;
    bx.z = swkx / sw;
    by.x = swy / sw;
    by.y = swhy / sw;
    by.z = swky / sw;
    if (!Solve3LinearEquation(&a, &bx, &solutionX) || !Solve3LinearEquation(&a, &by, &solutionY)) return false;
    origin = FPoint{solutionX.x, solutionY.x};
    u = FPoint{solutionX.y, solutionY.y};
    v = FPoint{solutionX.z, solutionY.z};
    return true;
  }
};
