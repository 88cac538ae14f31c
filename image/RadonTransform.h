#pragma once
// Discrete Radon transform (sinogram) of an array and plain back-projection.
//
// Angles: a transform over N angles uses theta_i = i * 180 / N degrees.
// A pixel at column k, row j of a w x h source sits at the offsets
// u = k - w/2 + 0.5, v = j - h/2 + 0.5 (integer halving) and projects to
// p = v cos(theta) - u sin(theta). The projection axis has
// P = 2 * (D / 2) + 1 bins with D = inear(sqrt(w^2 + h^2)); bin P/2 is p = 0.
// The multi-angle transform puts a sample in bin (P/2 + inear(p)) mod P, so
// bin P/2 + n is centred on p = n, where the filtered back-projection and
// sinogram files have it; the single-angle projection has the same bins, so
// that it is the sinogram's column at its angle. A sinogram with the
// angles along x is N wide and P high. Complex sources contribute their real
// parts.

class TArray;

// Number of projection bins P for a w x h source.
int RadonProjectionLength(int w, int h);

// Adds the projections of source into sinogram, which the caller makes zeroed,
// N wide (the number of angles is taken from it) and P high. With subSample
// each pixel is split into four quarter-weight samples at (u +- 0.25,
// v +- 0.25); otherwise one sample per pixel. The angles run in parallel on
// the engine's part threads; each angle fills its own column, so the result does
// not depend on the number of threads.
void drt(const TArray* source, TArray* sinogram, bool subSample);

// Adds the single projection at angleDegrees into projection (P x 1, zeroed).
// Four quarter samples per pixel, binned as the sinogram's; a sample within
// 1e-4 of a bin boundary (p half-way between two whole numbers) is shared
// equally between the two bins either side of it.
void drt(const TArray* source, TArray* projection, float angleDegrees);

// Plain (unfiltered, unnormalised) back-projection of a sinogram into a new
// real array of width x height, centred on (width/2, height/2): every pixel
// sums, over the angles, the sinogram bin its projection coordinate falls in
// (wrapping around the projection axis). anglesAlongX says whether the
// sinogram holds one column (true) or one row (false) per angle. A height of
// zero or less means the width. Null after a message when the sinogram is
// empty or the size is not positive.
TArray* reconstructImage(const TArray* sinogram, int width, int height, bool anglesAlongX);
