#pragma once
// The inverse (or forward) complex transform of a whole potential, run on
// the engine's part threads: a 2-D or 3-D transform is a pass of 1-D transforms along each
// axis, and the transforms of one pass are independent, so a pass is split
// into blocks of adjacent lines that workers take in turn (BlockFFT2D: rows
// where they lie, columns and lines along z gathered into each worker's
// scratch). The blocks of a pass share the FFTW plans made once per shape
// and process.
//
// The result does not depend on the thread count (each line is transformed
// by the same plan whichever worker takes it), so every route of a
// potential gives the same bits at any number of threads.

#include <fftw3.h>

// In-place unnormalised transform of nx x ny x nz interleaved complex values
// (x fastest; nz = 1 for a plane), FFTW_BACKWARD or FFTW_FORWARD, on up to
// `threads` of the engine's part threads (RunInParallel; arrays below 2^20
// values on the calling thread, where sharing costs more than it gains).
// False when no plan could be made.
bool ParallelTransform(float* data, int nx, int ny, int nz, int sign, int threads);
