#pragma once
// The 2-D complex transform of a W x H array (interleaved re, im; W values a
// row) as two passes of 1-D transforms in blocks, for the engine's parts:
//   rows    blocks of rowBlock rows, transformed where they lie;
//   columns blocks of columnBlock columns, gathered into the thread's
//           scratch (the rows of the block next to each other), transformed
//           there and put back.
// Columns are never transformed where they lie: rows a power of two apart
// fall into the same few sets of the cache, and FFTW's own in-place plan of
// 8192 x 8192 takes several times as long as the two passes.
//
// The block plans are made once per shape and process on an aligned buffer
// and shared by every thread. FFTW's new-array execute needs the alignment
// the plan was made with: a block of rows that does not start on it is
// copied into the scratch first, and the scratch is aligned as FFTW's own
// buffers, so no plan runs on data of another alignment. Unnormalised; the
// result does not depend on how the blocks are shared between threads.

#include <cstdint>
#include <functional>

// The passes a BlockFFT2D makes plans for: both, or the columns alone (a
// volume's lines along z are the columns of a plane-wide array whose rows
// nobody transforms).
enum class BlockPasses { Columns, Both };

template <typename Real>
class BlockFFT2D {
public:
  // sign: FFTW_FORWARD or FFTW_BACKWARD. The column pass transforms the
  // first `firstColumns` columns (0: all of them).
  BlockFFT2D(int width, int height, int sign, int rowBlock = 16, int columnBlock = 16,
             BlockPasses passes = BlockPasses::Both, int firstColumns = 0);
  // False when FFTW could not make a plan, its working memory cannot be
  // had (FFTWPlanRefusedForMemoryOnThisThread) or the sizes are not positive.
  // Only the passes planned for may be run (Run needs both).
  bool IsValid() const { return mValid; }

  int RowBlocks() const { return (mHeight + mRowBlock - 1) / mRowBlock; }
  int ColumnBlocks() const { return (mColumns + mColumnBlock - 1) / mColumnBlock; }

  // Transforms along x the rows of block b (b·rowBlock on, the last block
  // what is left), or along y the columns of block b; callable from a part.
  // Throws std::bad_alloc when the thread has no memory for its scratch.
  void RunRowBlock(Real* data, int b) const;
  void RunColumnBlock(Real* data, int b) const;

  // RunColumnBlock in its steps, for a pass that does more while a block of
  // columns is in the scratch (a product with a spectrum, the inverse by a
  // BlockFFT2D of the other sign and the same shape, which shares the
  // thread's scratch): GatherColumns copies block b's columns there, the
  // block's rows next to each other (ColumnCount(b) values a row), and
  // returns it; TransformGathered transforms what GatherColumns returned,
  // where it lies; ScatterColumns puts it back into the array times scale.
  int ColumnCount(int b) const { return b + 1 < ColumnBlocks() ? mColumnBlock : mColumns - b * mColumnBlock; }
  Real* GatherColumns(const Real* data, int b) const;
  // The thread's scratch that GatherColumns fills, for a gather of the
  // caller's own (ColumnCount(b) values a row, H rows).
  Real* ColumnScratch(int b) const;
  void TransformGathered(Real* gathered, int b) const;
  void ScatterColumns(const Real* gathered, Real* data, int b, Real scale = Real(1)) const;

  // Both passes, the blocks of each shared out by the block runner (the
  // engine's parts). Throws std::bad_alloc, the array left as it was, when
  // the caller has no memory for its scratch (a part thread without it
  // leaves its blocks to the caller).
  void Run(Real* data) const;

private:
  using PlanHandle = void*;
  int mWidth, mHeight, mRowBlock, mColumns, mColumnBlock;
  PlanHandle mRowsFull = nullptr, mRowsLast = nullptr;
  PlanHandle mColumnsFull = nullptr, mColumnsLast = nullptr;
  bool mValid = false;
};

// The forward transform of a W x H real array into its whole W x H complex
// spectrum, half the work of the complex transform: the rows by real-to-
// complex transforms into columns 0 … W/2 of the spectrum's rows, those
// columns by BlockFFT2D's column pass, and the other columns from the
// symmetry of a real array's spectrum, X(W - kx, H - ky) = conj X(kx, ky)
// (a pass of its own: written while a block of columns is in the scratch,
// the mirrored values land a row apart and take longer).
// The rows are transformed where they lie when they start on the plans'
// alignment, through the thread's scratch otherwise.
template <typename Real>
class RealBlockFFT2D {
public:
  RealBlockFFT2D(int width, int height, int rowBlock = 16, int columnBlock = 16);
  bool IsValid() const { return mValid; }
  // real: W x H values; spectrum: W x H complex values elsewhere. The
  // passes' blocks are shared out by the block runner; throws
  // std::bad_alloc when a thread has no memory for its scratch.
  void Run(const Real* real, Real* spectrum) const;

private:
  void RunRowBlock(const Real* real, Real* spectrum, int b) const;
  // Columns W/2 + 1 … W - 1 of block b's rows from their mirrors.
  void FillConjugateHalf(Real* spectrum, int b) const;
  int mWidth, mHeight, mRowBlock;
  void *mRowsFull = nullptr, *mRowsLast = nullptr;
  BlockFFT2D<Real> mColumnPass;
  bool mValid = false;
};

// Its counterpart: the real W x H array whose spectrum is the W x H complex
// array given, ifft2's real part (numpy's irfft2 of the spectrum's columns
// 0 … W/2 where the spectrum is a real array's, X(W - kx, H - ky) =
// conj X(kx, ky)), in half the work of the complex inverse. Columns
// 0 … W/2 are gathered as their Hermitian part, (X(k) + conj X(-k)) / 2,
// which is what the real part of the complex inverse keeps of any
// spectrum, transformed by BlockFFT2D's backward column pass (the same
// plans) and put times the scale into the real array, columns 0 … W/2 - 1
// filling its rows (W/2 complex values to W reals) and column W/2 a column
// of its own; then each block of rows' W/2 + 1 values, gathered in the
// thread's scratch, by a complex-to-real transform back into those rows.
// The spectrum is only read: a run that fails leaves it as it was.
template <typename Real>
class RealInverseBlockFFT2D {
public:
  RealInverseBlockFFT2D(int width, int height, int rowBlock = 16, int columnBlock = 16);
  bool IsValid() const { return mValid; }
  // spectrum: W x H complex values; real: W x H values elsewhere, times
  // scale. The passes' blocks are shared out by the block runner; throws
  // std::bad_alloc when a thread has no memory for its scratch.
  void Run(const Real* spectrum, Real* real, Real scale = Real(1)) const;

private:
  // A half row's place in the scratch (complex values, even).
  int HalfRowPlaces() const { return (mWidth / 2 + 2) & ~1; }
  void GatherHermitian(const Real* spectrum, Real* gathered, int b) const;
  void ScatterHalf(const Real* gathered, Real* real, Real* lastColumn, int b, Real scale) const;
  void RunRowBlock(const Real* lastColumn, Real* real, int b) const;
  int mWidth, mHeight, mRowBlock;
  void *mRowsFull = nullptr, *mRowsLast = nullptr;
  BlockFFT2D<Real> mColumnPass;
  bool mValid = false;
};

// How Run shares out the blocks of a pass: body(i) for each i of 0 …
// count - 1, returning when all have ended. The engine's parts install
// theirs (core/progress); without one the calling thread does every block.
using BlockRunner = void (*)(int count, const std::function<void(int)>& body);
void SetBlockRunner(BlockRunner runner);

// In-place 2-D transform of a W x H complex array through BlockFFT2D on the
// block runner; false when no plan could be made.
bool BlockTransform2D(float* data, int width, int height, int sign);
bool BlockTransform2D(double* data, int width, int height, int sign);
