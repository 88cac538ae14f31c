#pragma once
// The multislice step shared by every loop of the engine (exit waves, frozen
// phonons, tilt series, integrated patterns, layered runs, live control).
//
// A run owns its wave and its propagator (complex nx × ny, FFTW-aligned) and
// reads phase gratings that several runs may share. One slice is
//   ψ ← ψ·grating, forward FFT, ψ ← ψ·propagator, [record beams], inverse FFT,
// both transforms unscaled through a plan pair made once for the size and
// executed on the run's own buffer; the propagator carries the 1/(nx·ny).
// Nothing is allocated after construction, so a run of any length allocates
// nothing per slice.

#include <functional>
#include <memory>
#include <vector>

#include "core/numeric/TArray.h"

class FFTWFloatPlanPair;

// Sees the wave in reciprocal space (after the propagator, before the inverse
// transform) once per slice, for example to store beam amplitudes.
class ReciprocalWaveObserver {
public:
  virtual ~ReciprocalWaveObserver() = default;
  virtual void ObserveSlice(int slice, const TArray& reciprocalWave) = 0;
};

class MultisliceRun {
public:
  // The plans must be made for nx × ny complex data in place. Throws
  // std::bad_alloc when the two arrays cannot be had.
  MultisliceRun(const FFTWFloatPlanPair& plans, int nx, int ny);
  // Over a wave and a propagator that the caller owns and keeps alive
  // (complex, of the plans' size, from the array allocator).
  MultisliceRun(const FFTWFloatPlanPair& plans, TArray& wave, TArray& propagator);
  MultisliceRun(const MultisliceRun&) = delete;
  MultisliceRun& operator=(const MultisliceRun&) = delete;

  int Width() const { return mWave->Width(); }
  int Height() const { return mWave->Height(); }
  TArray& Wave() { return *mWave; }
  const TArray& Wave() const { return *mWave; }
  TArray& Propagator() { return *mPropagator; }

  // The unit plane wave (1, 0) everywhere.
  void SetPlaneWave();

  // One slice through the grating (complex, nx × ny, real space).
  void Step(const TArray& grating, ReciprocalWaveObserver* observer = nullptr, int slice = 0);

  // One slice through the nx × ny window of a larger periodic grating whose
  // pixel (x0, y0) meets the wave's pixel (0, 0): columns and rows beyond the
  // grating's edges wrap, however often (a window wider than the grating
  // reads it repeatedly). Without inverse the wave stays in reciprocal space
  // (after the propagator), as for the last slice of a run.
  void StepWindow(const TArray& grating, int x0, int y0, bool inverse = true);

  // Slices 0 … count-1, slice m through gratings[m mod n]. After each slice
  // afterSlice(m) is called (when given); returning false stops the run.
  // The run also stops when gAbort is set before a slice. True when all
  // slices were applied.
  bool Run(const std::vector<const TArray*>& gratings, int count,
           const std::function<bool(int slice)>& afterSlice = {}, ReciprocalWaveObserver* observer = nullptr);

  // Forward transform of the wave alone (unscaled), e.g. to leave a result
  // in reciprocal space.
  void TransformWaveForward();
  // Backward transform of the wave alone (unscaled), back to real space.
  void TransformWaveBackward();

private:
  const FFTWFloatPlanPair& mPlans;
  std::unique_ptr<TArray> mOwnedWave, mOwnedPropagator;
  TArray* mWave;
  TArray* mPropagator;
};

// ψ ← ψ·factor element by element on interleaved complex floats; one pass,
// vectorised, for buffers that do not overlap.
void MultiplyComplexInPlace(float* __restrict wave, const float* __restrict factor, int64_t complexCount);
// The same on `rows` rows of `width` elements, `stride` elements apart in
// both buffers (a block of columns of an array).
void MultiplyComplexRowsInPlace(float* __restrict wave, const float* __restrict factor, int64_t stride, int rows,
                                int width);
