#pragma once
// The grid of a STEM run: the probe window on the pixels of the specimen's
// potential grid. Probe, propagator, detectors and point spread all come
// from one description, so they share the pixels (dx along a, dy along b,
// the axes at the cell angle γ) and the reciprocal metric of that grid:
//   du = 1/(nx·dx·sin γ), dv = 1/(ny·dy·sin γ), cos γ* = −cos γ,
//   |k|² = (h·du)² + (l·dv)² + 2·h·l·du·dv·cos γ*,
// for the signed frequency indices h (columns) and l (rows). Cartesian
// components put a* along x: kx = h·du + l·dv·cos γ*, ky = l·dv·sin γ*;
// azimuths are taken from them. The band limit is two thirds of the radius
// of the largest circle inside the frequency cell, (2/3)·min(1/(2dx), 1/(2dy)),
// whatever the angle.

#include "simulation/multislice/Propagator.h"

struct STEMGrid {
  // nx, ny, a* = du, b* = dv and cos γ* of the window.
  ReciprocalGrid reciprocal;
  double gMax = 0.0;                 // band limit (1/Å)
  double dx = 0.0, dy = 0.0;         // Å per pixel along a and b
  double cosGamma = 0.0, sinGamma = 1.0;

  int Width() const { return reciprocal.nx; }
  int Height() const { return reciprocal.ny; }
  bool IsValid() const { return reciprocal.nx > 1 && reciprocal.ny > 1 && dx > 0.0 && dy > 0.0 && sinGamma > 0.0; }
  // Cartesian frequency (1/Å) of the signed indices (h, l).
  void Cartesian(int h, int l, double* kx, double* ky) const {
    *kx = h * reciprocal.aStar + l * reciprocal.bStar * reciprocal.cosGammaStar;
    *ky = l * reciprocal.bStar * sinGamma;
  }
  double KSquared(int h, int l) const { return reciprocal.GSquared(h * reciprocal.aStar, l * reciprocal.bStar); }
  // Cartesian position (Å) of the pixel offset (i, j) from an origin pixel.
  void Position(double i, double j, double* x, double* y) const {
    *x = i * dx + j * dy * cosGamma;
    *y = j * dy * sinGamma;
  }
};

// The grid of nx × ny pixels of dx × dy Å with axes at gamma (radians). A
// size below 2, a non-positive pixel or an angle not strictly between 0 and
// π gives a grid that is not IsValid().
STEMGrid MakeSTEMGrid(int nx, int ny, double dx, double dy, double gammaRadians);

// The signed frequency index of array index i on an axis of n points.
inline int STEMSignedIndex(int i, int n) { return i > n / 2 ? i - n : i; }

// Spatial frequency (1/Å) of a scattering angle (mrad), tan θ / λ: the
// probe aperture and the detector radii.
double STEMAngleToFrequency(double milliradians, double wavelength);
// The angle (mrad) of a spatial frequency, the inverse of the above.
double STEMFrequencyToAngle(double frequency, double wavelength);
// The largest detector angle (mrad) the grid carries: the band limit.
double STEMLargestAngle(const STEMGrid& grid, double wavelength);
