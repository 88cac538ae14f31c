#include "core/numeric/BlockFFT2D.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <vector>

#include "core/Platform.h"
#include "core/numeric/FFTWPlanContext.h"

namespace block_fft {

template <typename Real>
using Fftw = FFTWCalls<Real>;

// Plans by {precision, n, howmany, stride, dist, sign, flags}, kept for the
// life of the process (a few shapes per session); made under the planner
// lock on an aligned buffer of their own, executed without a lock.
using PlanKey = std::array<uint64_t, 7>;

std::mutex& PlanCacheMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<PlanKey, void*>& PlanCache() {
  static std::map<PlanKey, void*> cache;
  return cache;
}

// The cached plan of the key, else make()'s (null: none), cached. The cache
// is not held while a plan is made (measuring one may take the planner's
// time limit): a thread that made the same shape meanwhile keeps its plan,
// and ours goes.
template <typename Real, typename Make>
void* CachedPlan(const PlanKey& key, Make make) {
  {
    const std::lock_guard<std::mutex> cacheLock(PlanCacheMutex());
    if (auto found = PlanCache().find(key); found != PlanCache().end()) return found->second;
  }
  typename Fftw<Real>::Plan plan = make();
  if (plan == nullptr) return nullptr;
  const std::lock_guard<std::mutex> cacheLock(PlanCacheMutex());
  const auto [at, inserted] = PlanCache().emplace(key, plan);
  if (!inserted) {
    const FFTWPlannerLock planner;
    Fftw<Real>::destroy(plan);
  }
  return at->second;
}

// howmany in-place transforms of n points `stride` apart, the transforms
// `dist` apart (complex units).
template <typename Real>
void* LinePlan(int n, int howmany, int stride, int dist, int sign) {
  using F = Fftw<Real>;
  const unsigned flags = FFTWPlannerFlags();
  const PlanKey key{sizeof(Real), uint64_t(n), uint64_t(howmany), uint64_t(stride), uint64_t(dist),
                    uint64_t(sign + 2), flags};
  return CachedPlan<Real>(key, [&]() -> typename F::Plan {
    const size_t span = size_t(n - 1) * size_t(stride) + size_t(howmany - 1) * size_t(dist) + 1;
    typename F::Complex* buffer = F::allocComplex(span);
    if (buffer == nullptr) return nullptr;
    typename F::Plan plan = nullptr;
    {
      const FFTWPlannerLock planner;
      plan = MakeFFTWPlan(FFTWPlanUse::Repeated, 0,
                          [&](unsigned f) { return F::many(n, howmany, buffer, stride, dist, sign, f); });
    }
    F::release(buffer);
    return plan;
  });
}

// howmany real-to-complex transforms of n points, the inputs inDist reals
// apart and the outputs (n/2 + 1 values) outDist complex values apart.
template <typename Real>
void* RealRowPlan(int n, int howmany, int inDist, int outDist) {
  using F = Fftw<Real>;
  const unsigned flags = FFTWPlannerFlags();
  // The sign's place holds 0, which no complex plan's key has.
  const PlanKey key{sizeof(Real), uint64_t(n), uint64_t(howmany), uint64_t(inDist), uint64_t(outDist), 0, flags};
  return CachedPlan<Real>(key, [&]() -> typename F::Plan {
    Real* in = F::alloc(uint64_t(howmany - 1) * uint64_t(inDist) + uint64_t(n));
    typename F::Complex* out = F::allocComplex(size_t(howmany - 1) * size_t(outDist) + size_t(n / 2 + 1));
    typename F::Plan plan = nullptr;
    if (in && out) {
      const FFTWPlannerLock planner;
      // The input is the caller's array, which stays as it was.
      plan = MakeFFTWPlan(FFTWPlanUse::Repeated, FFTW_PRESERVE_INPUT,
                          [&](unsigned f) { return F::manyR2C(n, howmany, in, inDist, out, outDist, f); });
    }
    F::release(in);
    F::release(out);
    return plan;
  });
}

// howmany complex-to-real transforms of n points, the inputs (n/2 + 1
// values) inDist complex values apart and the outputs outDist reals apart.
template <typename Real>
void* RealInverseRowPlan(int n, int howmany, int inDist, int outDist) {
  using F = Fftw<Real>;
  const unsigned flags = FFTWPlannerFlags();
  // The sign's place holds 1, which no complex plan's key has.
  const PlanKey key{sizeof(Real), uint64_t(n), uint64_t(howmany), uint64_t(inDist), uint64_t(outDist), 1, flags};
  return CachedPlan<Real>(key, [&]() -> typename F::Plan {
    typename F::Complex* in = F::allocComplex(size_t(howmany - 1) * size_t(inDist) + size_t(n / 2 + 1));
    Real* out = F::alloc(uint64_t(howmany - 1) * uint64_t(outDist) + uint64_t(n));
    typename F::Plan plan = nullptr;
    if (in && out) {
      const FFTWPlannerLock planner;
      // The input is the thread's scratch, which the run has no more use for.
      plan = MakeFFTWPlan(FFTWPlanUse::Repeated, FFTW_DESTROY_INPUT,
                          [&](unsigned f) { return F::manyC2R(n, howmany, in, inDist, out, outDist, f); });
    }
    F::release(in);
    F::release(out);
    return plan;
  });
}

// The calling thread's scratch of the blocks, at least n complex values.
struct BlockScratch;
template <typename Real>
Real* ThreadScratch(size_t n) {
  Real* scratch = ::ThreadScratch<Real, BlockScratch>(n);
  if (scratch == nullptr) throw std::bad_alloc();
  return scratch;
}

BlockRunner gRunner = nullptr;

void RunBlocks(int count, const std::function<void(int)>& body) {
  if (gRunner) return gRunner(count, body);
  for (int i = 0; i < count; ++i) body(i);
}

// body(b) for each block, on the block runner where the thread can have
// its scratch of `scratch` complex values; the blocks not done there (a
// thread without its scratch, a runner that could not share them out) are
// done by the caller, whose scratch is had before any block runs (by the
// caller of a transform in place, for all its passes), as is `done` (at
// least count flags): a run that fails for want of memory does so before it
// changes anything.
template <typename Real, typename Body>
void RunBlocksOrLeaveThem(int count, size_t scratch, std::vector<char>& done, const Body& body) {
  std::fill_n(done.begin(), count, char(0));
  try {
    RunBlocks(count, [&](int b) {
      try {
        ThreadScratch<Real>(scratch);
      } catch (const std::bad_alloc&) {
        return;
      }
      body(b);
      done[size_t(b)] = 1;
    });
  } catch (const std::bad_alloc&) {
    // Not shared out: the caller does what is left.
  }
  for (int b = 0; b < count; ++b)
    if (!done[size_t(b)]) body(b);
}

template <typename Real>
typename Fftw<Real>::Plan AsPlan(void* p) {
  return static_cast<typename Fftw<Real>::Plan>(p);
}

} // namespace block_fft


template <typename Real>
BlockFFT2D<Real>::BlockFFT2D(int width, int height, int sign, int rowBlock, int columnBlock, BlockPasses passes,
                             int firstColumns)
    : mWidth(width), mHeight(height), mRowBlock(std::max(1, std::min(rowBlock, height))),
      mColumns(firstColumns > 0 ? std::min(firstColumns, width) : width),
      mColumnBlock(std::max(1, std::min(columnBlock, mColumns))) {
  // FFTW's working memory for the plans, and for a run of them (their
  // buffers): a block transform is refused near a memory limit, not begun.
  if (width < 1 || height < 1 || !FFTWWorkingMemoryAvailable()) return;
  const int rowRest = height % mRowBlock, columnRest = mColumns % mColumnBlock;
  // Rows: W points contiguous, W apart. Columns in the scratch: H points
  // `count` apart, the columns next to each other.
  const bool rows = passes == BlockPasses::Both;
  if (rows) {
    mRowsFull = block_fft::LinePlan<Real>(width, mRowBlock, 1, width, sign);
    mRowsLast = rowRest ? block_fft::LinePlan<Real>(width, rowRest, 1, width, sign) : mRowsFull;
  }
  mColumnsFull = block_fft::LinePlan<Real>(height, mColumnBlock, mColumnBlock, 1, sign);
  mColumnsLast = columnRest ? block_fft::LinePlan<Real>(height, columnRest, columnRest, 1, sign) : mColumnsFull;
  mValid = (!rows || (mRowsFull && mRowsLast)) && mColumnsFull && mColumnsLast;
}

template <typename Real>
void BlockFFT2D<Real>::RunRowBlock(Real* data, int b) const {
  const int first = b * mRowBlock, count = std::min(mRowBlock, mHeight - first);
  const auto plan = block_fft::AsPlan<Real>(count == mRowBlock ? mRowsFull : mRowsLast);
  Real* rows = data + 2 * size_t(first) * size_t(mWidth);
  if (block_fft::Fftw<Real>::alignment(rows) == 0) return block_fft::Fftw<Real>::executeDft(plan, rows);
  const size_t bytes = 2 * size_t(count) * size_t(mWidth) * sizeof(Real);
  Real* scratch = block_fft::ThreadScratch<Real>(size_t(count) * size_t(mWidth));
  std::memcpy(scratch, rows, bytes);
  block_fft::Fftw<Real>::executeDft(plan, scratch);
  std::memcpy(rows, scratch, bytes);
}

template <typename Real>
Real* BlockFFT2D<Real>::GatherColumns(const Real* data, int b) const {
  const size_t count = size_t(ColumnCount(b)), line = 2 * count, bytes = line * sizeof(Real);
  Real* gathered = block_fft::ThreadScratch<Real>(count * size_t(mHeight));
  const Real* from = data + 2 * size_t(b) * size_t(mColumnBlock);
  for (int r = 0; r < mHeight; ++r) std::memcpy(gathered + size_t(r) * line, from + 2 * size_t(r) * mWidth, bytes);
  return gathered;
}

template <typename Real>
Real* BlockFFT2D<Real>::ColumnScratch(int b) const {
  return block_fft::ThreadScratch<Real>(size_t(ColumnCount(b)) * size_t(mHeight));
}

template <typename Real>
void BlockFFT2D<Real>::TransformGathered(Real* gathered, int b) const {
  block_fft::Fftw<Real>::executeDft(block_fft::AsPlan<Real>(ColumnCount(b) == mColumnBlock ? mColumnsFull : mColumnsLast),
                                    gathered);
}

template <typename Real>
void BlockFFT2D<Real>::ScatterColumns(const Real* gathered, Real* data, int b, Real scale) const {
  const size_t line = 2 * size_t(ColumnCount(b));
  Real* to = data + 2 * size_t(b) * size_t(mColumnBlock);
  for (int r = 0; r < mHeight; ++r) {
    const Real* from = gathered + size_t(r) * line;
    Real* row = to + 2 * size_t(r) * mWidth;
    if (scale == Real(1)) std::memcpy(row, from, line * sizeof(Real));
    else
      for (size_t v = 0; v < line; ++v) row[v] = from[v] * scale;
  }
}

template <typename Real>
void BlockFFT2D<Real>::RunColumnBlock(Real* data, int b) const {
  Real* gathered = GatherColumns(data, b);
  TransformGathered(gathered, b);
  ScatterColumns(gathered, data, b);
}

template <typename Real>
void BlockFFT2D<Real>::Run(Real* data) const {
  // The transform is in place: every thread's scratch (a block of rows off
  // the alignment, a block of columns) is had before its blocks change the
  // array, the caller's before any.
  const size_t rows = size_t(mRowBlock) * size_t(mWidth), columns = size_t(mColumnBlock) * size_t(mHeight);
  block_fft::ThreadScratch<Real>(std::max(rows, columns));
  std::vector<char> done(size_t(std::max(RowBlocks(), ColumnBlocks())));
  block_fft::RunBlocksOrLeaveThem<Real>(RowBlocks(), rows, done, [&](int b) { RunRowBlock(data, b); });
  block_fft::RunBlocksOrLeaveThem<Real>(ColumnBlocks(), columns, done, [&](int b) { RunColumnBlock(data, b); });
}

template <typename Real>
RealBlockFFT2D<Real>::RealBlockFFT2D(int width, int height, int rowBlock, int columnBlock)
    : mWidth(width), mHeight(height), mRowBlock(std::max(1, std::min(rowBlock, height))),
      mColumnPass(width, height, FFTW_FORWARD, rowBlock, columnBlock, BlockPasses::Columns, width / 2 + 1) {
  if (width < 1 || height < 1 || !mColumnPass.IsValid()) return;
  const int rowRest = height % mRowBlock;
  mRowsFull = block_fft::RealRowPlan<Real>(width, mRowBlock, width, width);
  mRowsLast = rowRest ? block_fft::RealRowPlan<Real>(width, rowRest, width, width) : mRowsFull;
  mValid = mRowsFull && mRowsLast;
}

template <typename Real>
void RealBlockFFT2D<Real>::RunRowBlock(const Real* real, Real* spectrum, int b) const {
  using F = block_fft::Fftw<Real>;
  const int first = b * mRowBlock, count = std::min(mRowBlock, mHeight - first);
  const auto plan = block_fft::AsPlan<Real>(count == mRowBlock ? mRowsFull : mRowsLast);
  Real* in = const_cast<Real*>(real) + size_t(first) * size_t(mWidth);  // read only (FFTW_PRESERVE_INPUT)
  Real* out = spectrum + 2 * size_t(first) * size_t(mWidth);
  const bool inAligned = F::alignment(in) == 0, outAligned = F::alignment(out) == 0;
  if (inAligned && outAligned) return F::executeR2C(plan, in, out);
  // The scratch: the rows' values (an even number of complex places, so
  // that what follows keeps the alignment), then their transforms.
  const size_t values = size_t(count) * size_t(mWidth), inPlaces = ((values + 1) / 2 + 1) & ~size_t(1);
  const size_t outFloats = 2 * (size_t(count - 1) * size_t(mWidth) + size_t(mWidth / 2 + 1));
  Real* scratch = block_fft::ThreadScratch<Real>(inPlaces + values);
  Real* planIn = inAligned ? in : scratch;
  Real* planOut = outAligned ? out : scratch + 2 * inPlaces;
  if (!inAligned) std::memcpy(planIn, in, values * sizeof(Real));
  F::executeR2C(plan, planIn, planOut);
  if (!outAligned) std::memcpy(out, planOut, outFloats * sizeof(Real));
}

template <typename Real>
void RealBlockFFT2D<Real>::FillConjugateHalf(Real* spectrum, int b) const {
  const int first = b * mRowBlock, last = std::min(mHeight, first + mRowBlock);
  const size_t w = size_t(mWidth);
  for (int ky = first; ky < last; ++ky) {
    Real* row = spectrum + 2 * size_t(ky) * w;
    const Real* mirror = spectrum + 2 * size_t((mHeight - ky) % mHeight) * w;
    for (size_t kx = w / 2 + 1; kx < w; ++kx) {
      row[2 * kx] = mirror[2 * (w - kx)];
      row[2 * kx + 1] = -mirror[2 * (w - kx) + 1];
    }
  }
}

template <typename Real>
void RealBlockFFT2D<Real>::Run(const Real* real, Real* spectrum) const {
  // A fresh spectrum's pages: huge ones where they can be had, which the
  // column pass's steps of a row (and a later inverse's) cross far fewer of.
  AdviseHugePages(spectrum, 2 * size_t(mWidth) * size_t(mHeight) * sizeof(Real));
  const int rowBlocks = (mHeight + mRowBlock - 1) / mRowBlock;
  block_fft::RunBlocks(rowBlocks, [&](int b) { RunRowBlock(real, spectrum, b); });
  block_fft::RunBlocks(mColumnPass.ColumnBlocks(), [&](int b) { mColumnPass.RunColumnBlock(spectrum, b); });
  block_fft::RunBlocks(rowBlocks, [&](int b) { FillConjugateHalf(spectrum, b); });
}

template <typename Real>
RealInverseBlockFFT2D<Real>::RealInverseBlockFFT2D(int width, int height, int rowBlock, int columnBlock)
    : mWidth(width), mHeight(height), mRowBlock(std::max(1, std::min(rowBlock, height))),
      mColumnPass(width, height, FFTW_BACKWARD, rowBlock, columnBlock, BlockPasses::Columns, width / 2 + 1) {
  if (width < 1 || height < 1 || !mColumnPass.IsValid()) return;
  const int rowRest = height % mRowBlock;
  mRowsFull = block_fft::RealInverseRowPlan<Real>(width, mRowBlock, HalfRowPlaces(), width);
  mRowsLast = rowRest ? block_fft::RealInverseRowPlan<Real>(width, rowRest, HalfRowPlaces(), width) : mRowsFull;
  mValid = mRowsFull && mRowsLast;
}

template <typename Real>
void RealInverseBlockFFT2D<Real>::GatherHermitian(const Real* spectrum, Real* gathered, int b) const {
  const int first = b * mColumnPass.ColumnCount(0), count = mColumnPass.ColumnCount(b);
  const size_t w = size_t(mWidth), line = 2 * size_t(count);
  // Column kx's mirror is column W - kx, column 0's itself: from the
  // mirror row's end back for every column but 0.
  const int from = first == 0 ? 1 : 0;
  for (int ky = 0; ky < mHeight; ++ky) {
    const Real* row = spectrum + 2 * size_t(ky) * w + 2 * size_t(first);
    const Real* mirror = spectrum + 2 * size_t((mHeight - ky) % mHeight) * w;
    const Real* back = mirror + 2 * (w - size_t(first));
    Real* to = gathered + size_t(ky) * line;
    if (from == 1) {
      to[0] = Real(0.5) * (row[0] + mirror[0]);
      to[1] = Real(0.5) * (row[1] - mirror[1]);
    }
    for (int c = from; c < count; ++c) {
      to[2 * c] = Real(0.5) * (row[2 * c] + back[-2 * c]);
      to[2 * c + 1] = Real(0.5) * (row[2 * c + 1] - back[1 - 2 * c]);
    }
  }
}

template <typename Real>
void RealInverseBlockFFT2D<Real>::ScatterHalf(const Real* gathered, Real* real, Real* lastColumn, int b,
                                           Real scale) const {
  const int first = b * mColumnPass.ColumnCount(0), count = mColumnPass.ColumnCount(b);
  const int inRows = std::min(count, mWidth / 2 - first);  // the rest is column W/2
  const size_t line = 2 * size_t(count);
  for (int ky = 0; ky < mHeight; ++ky) {
    const Real* from = gathered + size_t(ky) * line;
    Real* row = real + size_t(ky) * size_t(mWidth) + 2 * size_t(first);
    for (int v = 0; v < 2 * inRows; ++v) row[v] = from[v] * scale;
    if (inRows < count) {
      lastColumn[2 * size_t(ky)] = from[2 * inRows] * scale;
      lastColumn[2 * size_t(ky) + 1] = from[2 * inRows + 1] * scale;
    }
  }
}

template <typename Real>
void RealInverseBlockFFT2D<Real>::RunRowBlock(const Real* lastColumn, Real* real, int b) const {
  using F = block_fft::Fftw<Real>;
  const int first = b * mRowBlock, count = std::min(mRowBlock, mHeight - first);
  const auto plan = block_fft::AsPlan<Real>(count == mRowBlock ? mRowsFull : mRowsLast);
  const size_t w = size_t(mWidth), half = w / 2, values = size_t(count) * w, dist = size_t(HalfRowPlaces());
  // The scratch: the rows' halves (HalfRowPlaces() apart, an even number of
  // complex places, so that what follows keeps the alignment), then their
  // real values when the rows are off the alignment.
  const size_t inPlaces = size_t(count) * dist;
  Real* out = real + size_t(first) * w;
  const bool outAligned = F::alignment(out) == 0;
  Real* scratch = block_fft::ThreadScratch<Real>(inPlaces + (outAligned ? 0 : (values + 1) / 2 + 1));
  for (int r = 0; r < count; ++r) {
    Real* to = scratch + 2 * size_t(r) * dist;
    std::memcpy(to, out + size_t(r) * w, 2 * half * sizeof(Real));
    to[2 * half] = lastColumn[2 * size_t(first + r)];
    to[2 * half + 1] = lastColumn[2 * size_t(first + r) + 1];
  }
  Real* planOut = outAligned ? out : scratch + 2 * inPlaces;
  F::executeC2R(plan, scratch, planOut);
  if (!outAligned) std::memcpy(out, planOut, values * sizeof(Real));
}

template <typename Real>
void RealInverseBlockFFT2D<Real>::Run(const Real* spectrum, Real* real, Real scale) const {
  std::vector<Real> lastColumn(2 * size_t(mHeight));
  // The column pass writes a few values of every row a block: the real
  // array's fresh pages (huge ones where they can be had, which the column
  // pass's steps of a row cross far fewer of) are first touched by row
  // blocks, each on its part, not all of them by the first column block.
  AdviseHugePages(real, size_t(mWidth) * size_t(mHeight) * sizeof(Real));
  const int rowBlocks = (mHeight + mRowBlock - 1) / mRowBlock;
  block_fft::RunBlocks(rowBlocks, [&](int b) {
    const size_t first = size_t(b) * size_t(mRowBlock) * size_t(mWidth);
    const size_t end = std::min(size_t(mHeight), size_t(b + 1) * size_t(mRowBlock)) * size_t(mWidth);
    constexpr size_t kPage = 4096 / sizeof(Real);
    for (size_t i = first; i < end; i += kPage) real[i] = Real(0);
  });
  block_fft::RunBlocks(mColumnPass.ColumnBlocks(), [&](int b) {
    Real* gathered = mColumnPass.ColumnScratch(b);
    GatherHermitian(spectrum, gathered, b);
    mColumnPass.TransformGathered(gathered, b);
    ScatterHalf(gathered, real, lastColumn.data(), b, scale);
  });
  block_fft::RunBlocks(rowBlocks, [&](int b) { RunRowBlock(lastColumn.data(), real, b); });
}

void SetBlockRunner(BlockRunner runner) { block_fft::gRunner = runner; }

template class BlockFFT2D<float>;
template class BlockFFT2D<double>;
template class RealBlockFFT2D<float>;
template class RealInverseBlockFFT2D<float>;

namespace block_fft {

template <typename Real>
bool Transform(Real* data, int width, int height, int sign) {
  const BlockFFT2D<Real> transform(width, height, sign);
  if (!transform.IsValid()) return false;
  transform.Run(data);
  return true;
}

} // namespace block_fft

bool BlockTransform2D(float* data, int width, int height, int sign) { return block_fft::Transform(data, width, height, sign); }
bool BlockTransform2D(double* data, int width, int height, int sign) { return block_fft::Transform(data, width, height, sign); }
