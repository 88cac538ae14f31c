#pragma once
// Fresnel propagator of one slice and the resolution cut of reciprocal-space
// arrays, on the grid of a simulation.
//
// Reciprocal-space arrays are in the unshifted transform order: frequency
// (h, k) at column h, row k, a negative index at index + dimension; h runs
// along a*, k along b*. With kx = h·a*, ky = k·b*, the metric length is
// g² = kx² + ky² + 2·kx·ky·cos γ*.

class TArray;

struct ReciprocalGrid {
  int nx = 0, ny = 0;
  double aStar = 0.0, bStar = 0.0;  // 1/Å per step of h and of k
  double cosGammaStar = 0.0;

  double GSquared(double kx, double ky) const { return kx * kx + ky * ky + 2.0 * kx * ky * cosGammaStar; }
};

struct PropagatorSettings {
  ReciprocalGrid grid;
  double wavelength = 0.0;      // Å
  double sliceThickness = 0.0;  // Å
  double gMax = 0.0;            // 1/Å
  // Centre of the Laue circle in reciprocal lattice units (along a* and b*);
  // (0, 0) is untilted.
  double tiltX = 0.0, tiltY = 0.0;
};

// The aperture radius squared: the smaller of gMax and the highest frequency
// each axis samples (nx/2·a*, ny/2·b*).
double PropagatorApertureSquared(const PropagatorSettings& s);

// Fills a complex nx × ny array (sized by the caller) with
//   P(g) = s·exp(-iπλΔz·(|g - t|² - |t|²))  where g² < aperture²,  0 elsewhere,
// t the Laue-circle centre in 1/Å. The aperture stays centred on g = 0, and a
// beam on the Laue circle (|g - t| = |t|) gets the phase of the central beam.
// s = 1/(nx·ny) when normalised, so that an unscaled forward transform, this
// product and an unscaled inverse transform are one exact convolution; else 1.
// A grid with fewer than two rows or columns gives an all-zero propagator.
void FillPropagator(TArray& target, const PropagatorSettings& s, bool normalised);

// The propagator of FillPropagator for the tilt of s, from `untilted`,
// FillPropagator's result for the same settings at t = 0. As
// |g − t|² − |t|² = |g|² − 2·g·t and g·t is linear in h and in k, the tilted
// propagator is the untilted one times one phase factor per column and one
// per row: nx + ny phases instead of nx·ny for runs over many tilts. Equal
// to FillPropagator's to single-precision rounding.
void TiltPropagator(TArray& target, const TArray& untilted, const PropagatorSettings& s);

// Sets to zero every element whose g² exceeds gMax² (in single precision);
// an element exactly on the circle stays.
void LimitResolution(TArray& reciprocal, float gMax, const ReciprocalGrid& grid);
