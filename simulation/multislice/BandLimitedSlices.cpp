#include "simulation/multislice/BandLimitedSlices.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/TArray.h"
#include "simulation/multislice/MultisliceRun.h"

namespace {

// The largest block of at most 16 lines that divides n.
int blockOf(int n) {
  for (int b : {16, 8, 4, 2})
    if (n % b == 0) return b;
  return 1;
}

inline fftwf_complex* complexAt(float* data, int64_t element) {
  return reinterpret_cast<fftwf_complex*>(data + 2 * element);
}

int wrap(int i, int n) { return ((i % n) + n) % n; }

} // namespace

BandLimitedSlices::BandLimitedSlices(int nx, int ny, const TArray& propagator)
    : mNx(nx), mNy(ny), mRowBlock(blockOf(ny)), mColumnBlock(blockOf(nx)) {
  if (nx < 1 || ny < 1 || propagator.Width() != nx || propagator.Height() != ny || !propagator.IsComplex()) return;
  // A block of columns is transformed along y when the propagator is not 0
  // anywhere in it.
  for (int c0 = 0; c0 < nx; c0 += mColumnBlock) {
    bool active = false;
    for (int r = 0; r < ny && !active; ++r)
      for (int c = c0; c < c0 + mColumnBlock && !active; ++c) {
        const float* p = propagator.data + 2 * (int64_t(r) * nx + c);
        active = p[0] != 0.0f || p[1] != 0.0f;
      }
    if (active)
      mActiveBlocks.push_back(c0);
    else if (!mIdleRuns.empty() && mIdleRuns.back().first + mIdleRuns.back().second == c0)
      mIdleRuns.back().second += mColumnBlock;
    else
      mIdleRuns.emplace_back(c0, mColumnBlock);
  }
  float* scratch = reinterpret_cast<float*>(fftwf_alloc_complex(size_t(nx) * ny));
  auto* block = fftwf_alloc_complex(blockElements());
  if (scratch == nullptr || block == nullptr) {
    fftwf_free(scratch);
    fftwf_free(block);
    return;
  }
  // Blocks start at whole multiples of 64 bytes when the sizes allow; the
  // plans then keep their aligned vector code for every block.
  const unsigned rowFlags = (int64_t(8) * nx * mRowBlock) % 64 == 0 ? 0u : unsigned(FFTW_UNALIGNED);
  const unsigned columnFlags = (8 * mColumnBlock) % 64 == 0 ? 0u : unsigned(FFTW_UNALIGNED);
  auto* data = reinterpret_cast<fftwf_complex*>(scratch);
  // The planner is taken for one plan at a time and given first to the
  // threads that wait for it, so that threads planning something small
  // meanwhile (a first run measures these beside its potentials) wait for
  // one plan at most. Every slice of every run goes through the block
  // plans, which are measured; the in-place ones finish a run's wave (or an
  // output's) and are planned as few transforms are.
  const auto planned = [](FFTWPlanUse use, unsigned extra, auto make) {
    LetWaitingPlannersGoFirst();
    const FFTWPlannerLock lock;
    return MakeFFTWPlan(use, extra, make);
  };
  constexpr FFTWPlanUse kFew = FFTWPlanUse::Few, kMany = FFTWPlanUse::Repeated;
  // In place on the wave, for the passes that finish a slice's wave.
  mRowsBackward = planned(kFew, rowFlags, [&](unsigned f) {
    return fftwf_plan_many_dft(1, &mNx, mRowBlock, data, nullptr, 1, nx, data, nullptr, 1, nx, FFTW_BACKWARD, f);
  });
  mColumnsBackward = planned(kFew, columnFlags, [&](unsigned f) {
    return fftwf_plan_many_dft(1, &mNy, mColumnBlock, data, nullptr, nx, 1, data, nullptr, nx, 1, FFTW_BACKWARD, f);
  });
  // Between a block of the wave and a worker's block buffer (rows as in
  // the wave, columns packed mColumnBlock wide), which spares the
  // transforms the copying they do in place.
  mRowsToBlock = planned(kMany, rowFlags, [&](unsigned f) {
    return fftwf_plan_many_dft(1, &mNx, mRowBlock, data, nullptr, 1, nx, block, nullptr, 1, nx, FFTW_BACKWARD, f);
  });
  mRowsFromBlock = planned(kMany, rowFlags, [&](unsigned f) {
    return fftwf_plan_many_dft(1, &mNx, mRowBlock, block, nullptr, 1, nx, data, nullptr, 1, nx, FFTW_FORWARD, f);
  });
  mColumnsToBlock = planned(kMany, columnFlags, [&](unsigned f) {
    return fftwf_plan_many_dft(1, &mNy, mColumnBlock, data, nullptr, nx, 1, block, nullptr, mColumnBlock, 1,
                               FFTW_FORWARD, f);
  });
  mColumnsFromBlock = planned(kMany, columnFlags, [&](unsigned f) {
    return fftwf_plan_many_dft(1, &mNy, mColumnBlock, block, nullptr, mColumnBlock, 1, data, nullptr, nx, 1,
                               FFTW_BACKWARD, f);
  });
  fftwf_free(scratch);
  fftwf_free(block);
  mValid = mRowsBackward && mColumnsBackward && mRowsToBlock && mRowsFromBlock && mColumnsToBlock &&
           mColumnsFromBlock;
  // The propagator of every active block, packed as the block buffer holds
  // the block.
  mPackedPropagator.resize(mActiveBlocks.size() * size_t(2) * mColumnBlock * ny);
  for (size_t b = 0; b < mActiveBlocks.size(); ++b)
    for (int r = 0; r < ny; ++r)
      std::memcpy(mPackedPropagator.data() + 2 * (b * size_t(mColumnBlock) * ny + size_t(r) * mColumnBlock),
                  propagator.data + 2 * (int64_t(r) * nx + mActiveBlocks[b]), size_t(mColumnBlock) * 2 * sizeof(float));
}

BandLimitedSlices::~BandLimitedSlices() {
  const FFTWPlannerLock lock;
  for (fftwf_plan plan :
       {mRowsBackward, mColumnsBackward, mRowsToBlock, mRowsFromBlock, mColumnsToBlock, mColumnsFromBlock})
    if (plan) fftwf_destroy_plan(plan);
}

size_t BandLimitedSlices::blockElements() const {
  return std::max(size_t(mNx) * mRowBlock, size_t(mNy) * mColumnBlock);
}

// The block buffer of the calling thread, at least `elements` complex
// values, kept for the thread's later slices.
fftwf_complex* BandLimitedSlices::threadBlock() const {
  struct Buffer {
    fftwf_complex* data = nullptr;
    size_t size = 0;
    ~Buffer() { fftwf_free(data); }
  };
  thread_local Buffer buffer;
  const size_t elements = blockElements();
  if (buffer.size < elements) {
    fftwf_free(buffer.data);
    buffer.data = fftwf_alloc_complex(elements);
    buffer.size = buffer.data ? elements : 0;
    if (!buffer.data) throw std::bad_alloc();
  }
  return buffer.data;
}

void BandLimitedSlices::columnBlock(float* wave, size_t index, bool inverse, fftwf_complex* block) const {
  const int c0 = mActiveBlocks[index];
  // Forward along y into the buffer, the propagator, back along y.
  fftwf_execute_dft(mColumnsToBlock, complexAt(wave, c0), block);
  const int64_t elements = int64_t(mColumnBlock) * mNy;
  MultiplyComplexInPlace(reinterpret_cast<float*>(block), mPackedPropagator.data() + 2 * index * size_t(elements),
                         elements);
  if (inverse) {
    fftwf_execute_dft(mColumnsFromBlock, block, complexAt(wave, c0));
    return;
  }
  for (int r = 0; r < mNy; ++r)
    std::memcpy(wave + 2 * (int64_t(r) * mNx + c0), reinterpret_cast<float*>(block) + 2 * int64_t(r) * mColumnBlock,
                size_t(mColumnBlock) * 2 * sizeof(float));
}

void BandLimitedSlices::rowBlock(float* wave, int r0, const TArray& grating, int x0, int y0, bool fromMixed,
                                 fftwf_complex* buffer) const {
  const int w = grating.Width(), h = grating.Height();
  fftwf_complex* rows = complexAt(wave, int64_t(r0) * mNx);
  // Back along x into the buffer, through the window of the grating,
  // forward along x into the wave.
  if (fromMixed)
    fftwf_execute_dft(mRowsToBlock, rows, buffer);
  else
    std::memcpy(buffer, rows, size_t(mNx) * mRowBlock * 2 * sizeof(float));
  for (int r = 0; r < mRowBlock; ++r) {
    const float* row = grating.data + 2 * int64_t(wrap(y0 + r0 + r, h)) * w;
    float* line = reinterpret_cast<float*>(buffer) + 2 * int64_t(r) * mNx;
    for (int c = 0; c < mNx;) {
      const int g = wrap(x0 + c, w);
      const int length = std::min(mNx - c, w - g);
      MultiplyComplexInPlace(line + 2 * c, row + 2 * g, length);
      c += length;
    }
  }
  fftwf_execute_dft(mRowsFromBlock, buffer, rows);
  // Columns the propagator removes are 0 from here on.
  for (int r = r0; r < r0 + mRowBlock; ++r)
    for (const auto& [c0, length] : mIdleRuns)
      std::memset(wave + 2 * (int64_t(r) * mNx + c0), 0, size_t(length) * 2 * sizeof(float));
}

void BandLimitedSlices::Slice(MultisliceRun& run, const TArray& grating, int x0, int y0, bool fromMixed,
                              bool keepReciprocal) const {
  MultisliceRun* const runs[] = {&run};
  sliceRuns(runs, 1, grating, &x0, &y0, fromMixed, keepReciprocal);
}

void BandLimitedSlices::Slice(const std::vector<MultisliceRun*>& runs, const TArray& grating, const int* x0,
                              const int* y0, bool fromMixed, bool keepReciprocal) const {
  sliceRuns(runs.data(), runs.size(), grating, x0, y0, fromMixed, keepReciprocal);
}

void BandLimitedSlices::sliceRuns(MultisliceRun* const* runs, size_t count, const TArray& grating, const int* x0,
                                  const int* y0, bool fromMixed, bool keepReciprocal) const {
  fftwf_complex* block = threadBlock();
  for (int r0 = 0; r0 < mNy; r0 += mRowBlock)
    for (size_t k = 0; k < count; ++k)
      rowBlock(runs[k]->Wave().data, r0, grating, x0[k], y0[k], fromMixed, block);
  for (size_t b = 0; b < mActiveBlocks.size(); ++b)
    for (size_t k = 0; k < count; ++k) columnBlock(runs[k]->Wave().data, b, !keepReciprocal, block);
  for (size_t k = 0; k < count; ++k) {
    runs[k]->Wave().storageMode = keepReciprocal ? ReciprocalSpaceStorage : RealSpaceStorage;
    runs[k]->Wave().InvalidateStatistics();
  }
}

void BandLimitedSlices::InverseColumns(MultisliceRun& run) const {
  for (int c0 : mActiveBlocks)
    fftwf_execute_dft(mColumnsBackward, complexAt(run.Wave().data, c0), complexAt(run.Wave().data, c0));
  run.Wave().storageMode = RealSpaceStorage;
}

void BandLimitedSlices::InverseRows(MultisliceRun& run) const {
  float* wave = run.Wave().data;
  for (int r0 = 0; r0 < mNy; r0 += mRowBlock) {
    fftwf_complex* block = complexAt(wave, int64_t(r0) * mNx);
    fftwf_execute_dft(mRowsBackward, block, block);
  }
  run.Wave().storageMode = RealSpaceStorage;
  run.Wave().InvalidateStatistics();
}
