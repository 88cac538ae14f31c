#pragma once
// The inverse (or forward) complex transform of a whole potential, run on
// the engine's part threads: a 2-D or 3-D transform is a pass of 1-D transforms along each
// axis, and the transforms of one pass are independent, so a pass is split
// into chunks of adjacent lines that workers take in turn. The chunks of a
// pass share one FFTW plan, made once per size and process and executed on
// each chunk through the new-array interface; no work array is allocated.
//
// The result does not depend on the thread count (each line is transformed
// by the same plan whichever worker takes it), so every route of a
// potential gives the same bits at any number of threads.

#include <fftw3.h>

// In-place unnormalised transform of nx x ny x nz interleaved complex values
// (x fastest; nz = 1 for a plane), FFTW_BACKWARD or FFTW_FORWARD, on up to
// `threads` of the engine's part threads (RunInParallel; arrays below 2^20
// values on the calling thread, where sharing costs more than it gains).
// Sizes whose lines do not keep FFTW's alignment go through one plan for the
// whole array on the calling thread. False when no plan could be made.
bool ParallelTransform(float* data, int nx, int ny, int nz, int sign, int threads);
