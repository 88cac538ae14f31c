#pragma once
// Placing the origin of a crystal image. The image is one periodic cell of a
// two-dimensional crystal; its Fourier coefficients are the reflections
// (h, k). The search tries every pixel as origin and keeps the one where the
// reflection phases best obey the phase relations of a plane group (the
// smallest amplitude-weighted phase residual). The interactive operation
// with its dialog (SetMotifOrigin) lives with the dialogs.

#include <cstdint>
#include <vector>

#include "core/numeric/Vectors.h"

class TArray;
class TImage;

// The seventeen plane groups in the order of the plane-group name table;
// 0 and any other value mean no group.
enum PlaneGroup : int32_t {
  kNoPlaneGroup = 0,
  kPlaneGroupP1 = 1,
  kPlaneGroupP2,
  kPlaneGroupPm,
  kPlaneGroupPg,
  kPlaneGroupCm,
  kPlaneGroupPmm,
  kPlaneGroupPmg,
  kPlaneGroupPgg,
  kPlaneGroupCmm,
  kPlaneGroupP4,
  kPlaneGroupP4m,
  kPlaneGroupP4g,
  kPlaneGroupP3,
  kPlaneGroupP3m1,
  kPlaneGroupP31m,
  kPlaneGroupP6,
  kPlaneGroupP6m
};

// e^{2πik/n} for k = 0 ... n − 1: the phasor table of the origin searches,
// which turn the phase of (h, k) by 2πh·x/n through entry (h·x) mod n.
std::vector<Cmplx> UnitRoots(int n);

// The plane-group names; the index is the PlaneGroup number minus one.
extern const char* const gPlaneGroup[17];

// The best origin (column x, row y) of the Fourier transform held in the
// complex array (FFT order) for the group; gamma is the angle of the Fourier
// image in degrees. (0, 0) when no search is made: p1, a group outside 1 to
// 17, a lattice the group does not allow, or no reflection set.
void FindOrigin(const TArray& transform, float gamma, int64_t* x, int64_t* y, PlaneGroup group);
// The same on an image that holds the transform (its mArray and mGamma).
void FindOrigin(TImage* image, int64_t* x, int64_t* y, PlaneGroup group);

// Moves the real-space point (x, y) to the origin by changing the phases of
// the coefficients (FFT order, complex) in place, keeping Friedel pairs
// conjugate; the zero frequency and the coefficients on the edges h = ±nx/2,
// k = ±ny/2 are left as they are.
void ShiftPhaseOrigin(TArray& transform, int64_t x, int64_t y);
void ShiftPhaseOrigin(TImage* image, int64_t x, int64_t y);

// A new real image "Phase" (angle 90) of atan2(imaginary, real) of the
// complex image's pixels; the caller owns it.
TImage* CalculatePhaseImage(TImage* image);

// The automatic change of origin on an image in place: forward transform,
// search for the group, phase shift, inverse transform keeping no imaginary
// part. Returns the origin found through x and y. The image is not redrawn.
void RefineMotifOrigin(TImage* image, PlaneGroup group, int64_t* x = nullptr, int64_t* y = nullptr);
