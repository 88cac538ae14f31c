#include "core/numeric/BlockFFT2D.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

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

// howmany in-place transforms of n points `stride` apart, the transforms
// `dist` apart (complex units).
template <typename Real>
void* LinePlan(int n, int howmany, int stride, int dist, int sign) {
  using F = Fftw<Real>;
  const unsigned flags = FFTWPlannerFlags();
  const PlanKey key{sizeof(Real), uint64_t(n), uint64_t(howmany), uint64_t(stride), uint64_t(dist),
                    uint64_t(sign + 2), flags};
  const std::lock_guard<std::mutex> cacheLock(PlanCacheMutex());
  if (auto found = PlanCache().find(key); found != PlanCache().end()) return found->second;
  const size_t span = size_t(n - 1) * size_t(stride) + size_t(howmany - 1) * size_t(dist) + 1;
  typename F::Complex* buffer = F::allocComplex(span);
  if (buffer == nullptr) return nullptr;
  typename F::Plan plan = nullptr;
  {
    const FFTWPlannerLock planner;
    plan = F::many(n, howmany, buffer, stride, dist, sign, flags);
  }
  F::release(buffer);
  if (plan) PlanCache()[key] = plan;
  return plan;
}

// The calling thread's aligned scratch of at least n complex values; it
// only grows (the blocks of one shape are transformed again and again).
template <typename Real>
Real* ThreadScratch(size_t n) {
  using F = Fftw<Real>;
  struct Scratch {
    typename F::Complex* data = nullptr;
    size_t size = 0;
    ~Scratch() { F::release(data); }
  };
  thread_local Scratch scratch;
  if (scratch.size < n) {
    F::release(scratch.data);
    scratch.data = F::allocComplex(n);
    scratch.size = scratch.data ? n : 0;
    if (scratch.data == nullptr) throw std::bad_alloc();
  }
  return reinterpret_cast<Real*>(scratch.data);
}

BlockRunner gRunner = nullptr;

void RunBlocks(int count, const std::function<void(int)>& body) {
  if (gRunner) return gRunner(count, body);
  for (int i = 0; i < count; ++i) body(i);
}

template <typename Real>
typename Fftw<Real>::Plan AsPlan(void* p) {
  return static_cast<typename Fftw<Real>::Plan>(p);
}

} // namespace block_fft


template <typename Real>
BlockFFT2D<Real>::BlockFFT2D(int width, int height, int sign, int rowBlock, int columnBlock, BlockPasses passes)
    : mWidth(width), mHeight(height), mRowBlock(std::max(1, std::min(rowBlock, height))),
      mColumnBlock(std::max(1, std::min(columnBlock, width))) {
  if (width < 1 || height < 1) return;
  const int rowRest = height % mRowBlock, columnRest = width % mColumnBlock;
  // Rows: W points contiguous, W apart. Columns in the scratch: H points
  // `count` apart, the columns next to each other.
  const bool rows = passes != BlockPasses::Columns, columns = passes != BlockPasses::Rows;
  if (rows) {
    mRowsFull = block_fft::LinePlan<Real>(width, mRowBlock, 1, width, sign);
    mRowsLast = rowRest ? block_fft::LinePlan<Real>(width, rowRest, 1, width, sign) : mRowsFull;
  }
  if (columns) {
    mColumnsFull = block_fft::LinePlan<Real>(height, mColumnBlock, mColumnBlock, 1, sign);
    mColumnsLast = columnRest ? block_fft::LinePlan<Real>(height, columnRest, columnRest, 1, sign) : mColumnsFull;
  }
  mValid = (!rows || (mRowsFull && mRowsLast)) && (!columns || (mColumnsFull && mColumnsLast));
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
void BlockFFT2D<Real>::Run(Real* data, const std::function<void(int, int)>& beforeRows) const {
  block_fft::RunBlocks(RowBlocks(), [&](int b) {
    if (beforeRows) {
      const int first = b * mRowBlock;
      beforeRows(first, std::min(mRowBlock, mHeight - first));
    }
    RunRowBlock(data, b);
  });
  block_fft::RunBlocks(ColumnBlocks(), [&](int b) { RunColumnBlock(data, b); });
}

void SetBlockRunner(BlockRunner runner) { block_fft::gRunner = runner; }

template class BlockFFT2D<float>;
template class BlockFFT2D<double>;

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
