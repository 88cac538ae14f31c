#pragma once
// Multislice steps through a propagator that vanishes outside a band of
// columns (a probe's band limit), with the 2-D transforms split into their
// row and column passes so that each pass does several things while a block
// of the wave is in the first-level cache:
//   row pass    (blocks of rows): inverse along x of the previous slice,
//               the grating window, forward along x;
//   column pass (blocks of columns): forward along y, the propagator,
//               inverse along y.
// Columns where the propagator is zero are not transformed along y at all
// (they are set to 0, which the propagator would make them), so a slice does
// about 5/6 of the one-dimensional transforms of two full 2-D transforms and
// reads the wave from memory twice instead of six times. Between slices the
// wave is left "mixed": transformed along x, real along y.
//
// The plans are made once for a size and shared by all the runs that use
// them (executed on each run's own wave, through a small block buffer of
// each thread); the propagator is copied once, packed by blocks. Results
// equal those of MultisliceRun::StepWindow to rounding.

#include <fftw3.h>

#include <cstddef>
#include <utility>
#include <vector>

class MultisliceRun;
class TArray;

class BandLimitedSlices {
public:
  // For waves of nx × ny (complex, from the array allocator) and a
  // propagator of that size in transform order.
  BandLimitedSlices(int nx, int ny, const TArray& propagator);
  ~BandLimitedSlices();
  BandLimitedSlices(const BandLimitedSlices&) = delete;
  BandLimitedSlices& operator=(const BandLimitedSlices&) = delete;
  bool isValid() const { return mValid; }

  // One slice through the nx × ny window of a larger periodic grating whose
  // pixel (x0, y0) meets the wave's pixel (0, 0), as StepWindow. The wave
  // comes in real space (fromMixed false, the first slice) or as the
  // previous slice left it. With keepReciprocal it is left in reciprocal
  // space after the propagator, in transform order (to be read, then
  // InverseColumns for a further slice); otherwise mixed.
  void Slice(MultisliceRun& run, const TArray& grating, int x0, int y0, bool fromMixed, bool keepReciprocal) const;
  // The same slice on several runs at once, run k at (x0[k], y0[k]): each
  // block of the grating and of the propagator is read once for all of
  // them while it is in the cache (the runs of neighbouring probe positions
  // share most of their grating rows), where runs one after the other would
  // each fetch the whole grating from memory.
  void Slice(const std::vector<MultisliceRun*>& runs, const TArray& grating, const int* x0, const int* y0,
             bool fromMixed, bool keepReciprocal) const;
  // From reciprocal space (a slice kept there) to the mixed state.
  void InverseColumns(MultisliceRun& run) const;
  // From the mixed state to real space (the wave after the last slice).
  void InverseRows(MultisliceRun& run) const;

  // The column blocks that are transformed along y, as first columns.
  const std::vector<int>& ActiveColumnBlocks() const { return mActiveBlocks; }

private:
  void sliceRuns(MultisliceRun* const* runs, size_t count, const TArray& grating, const int* x0, const int* y0,
                 bool fromMixed, bool keepReciprocal) const;
  size_t blockElements() const;
  fftwf_complex* threadBlock() const;
  void columnBlock(float* wave, size_t index, bool inverse, fftwf_complex* block) const;
  void rowBlock(float* wave, int r0, const TArray& grating, int x0, int y0, bool fromMixed,
                fftwf_complex* buffer) const;

  int mNx = 0, mNy = 0;
  int mRowBlock = 1, mColumnBlock = 1;
  std::vector<int> mActiveBlocks;
  std::vector<std::pair<int, int>> mIdleRuns;  // first column, count
  std::vector<float> mPackedPropagator;         // the active blocks' propagator, packed
  fftwf_plan mRowsBackward = nullptr, mColumnsBackward = nullptr;
  fftwf_plan mRowsToBlock = nullptr, mRowsFromBlock = nullptr;
  fftwf_plan mColumnsToBlock = nullptr, mColumnsFromBlock = nullptr;
  bool mValid = false;
};
