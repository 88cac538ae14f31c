#include "analysis/drift/ParallelPasses.h"

#include <fftw3.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <tuple>
#include <vector>

#include "analysis/reconstruction/ParallelTasks.h"
#include "core/numeric/ArrayFFT.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/Messages.h"
#include "simulation/progress/EngineHooks.h"

namespace {

// Lines per block: rows of a grid of 2560 columns, or columns
// transformed in place 256 bytes wide (FFTW takes the strided columns
// through a buffer of its own).
constexpr uint64_t kLinesPerBlock = 16;

// Plans of `howmany` contiguous n-point transforms, made once per process
// on an aligned buffer and executed on any thread through the new-array
// interface; kept until the process ends.
class LinePlans {
public:
  ~LinePlans() {
    for (auto& entry : plans) fftw_destroy_plan(entry.second);
  }

  // `howmany` transforms of n points `stride` apart, the transforms one
  // element apart (columns of a grid of `stride` columns); stride 0: each
  // transform's points are contiguous and the transforms follow each other.
  fftw_plan get(uint64_t n, uint64_t howmany, uint64_t stride, int sign) {
    const unsigned flags = FFTWPlannerFlags();
    const auto key = std::make_tuple(n, howmany, stride, sign, flags);
    std::lock_guard<std::mutex> lock(mutex);
    if (const auto found = plans.find(key); found != plans.end()) return found->second;
    const uint64_t extent = stride ? (n - 1) * stride + howmany : n * howmany;
    fftw_complex* scratch = fftw_alloc_complex(extent);
    if (scratch == nullptr) return nullptr;
    fftw_plan plan = nullptr;
    {
      std::lock_guard<std::mutex> planner(FFTWPlannerMutex());
      const int size = int(n);
      const int step = stride ? int(stride) : 1, distance = stride ? 1 : size;
      plan = fftw_plan_many_dft(1, &size, int(howmany), scratch, nullptr, step, distance, scratch, nullptr, step,
                                distance, sign, flags);
    }
    fftw_free(scratch);
    if (plan) plans.emplace(key, plan);
    return plan;
  }

private:
  std::mutex mutex;
  std::map<std::tuple<uint64_t, uint64_t, uint64_t, int, unsigned>, fftw_plan> plans;
};

LinePlans& linePlans() {
  static LinePlans plans;
  return plans;
}

// The calling thread's aligned scratch of at least `count` complex values;
// it only grows.
fftw_complex* threadScratch(uint64_t count) {
  struct Scratch {
    fftw_complex* data = nullptr;
    uint64_t capacity = 0;
    ~Scratch() {
      if (data) fftw_free(data);
    }
  };
  thread_local Scratch scratch;
  if (scratch.capacity < count) {
    if (scratch.data) fftw_free(scratch.data);
    scratch.data = fftw_alloc_complex(count);
    scratch.capacity = scratch.data ? count : 0;
    if (scratch.data == nullptr) throw std::bad_alloc();
  }
  return scratch.data;
}

// The plans of full blocks and of the last, shorter one (the same when the
// lines divide evenly).
struct BlockPlans {
  fftw_plan full = nullptr, last = nullptr;
  uint64_t blocks = 0, lines = 0;
  bool valid() const { return full && last; }
  fftw_plan of(uint64_t block) const { return block + 1 == blocks ? last : full; }
  uint64_t first(uint64_t block) const { return block * kLinesPerBlock; }
  uint64_t count(uint64_t block) const { return std::min(kLinesPerBlock, lines - first(block)); }
};

BlockPlans blockPlans(uint64_t n, uint64_t lines, uint64_t stride, int sign) {
  BlockPlans p;
  p.lines = lines;
  p.blocks = (lines + kLinesPerBlock - 1) / kLinesPerBlock;
  p.full = linePlans().get(n, std::min(kLinesPerBlock, lines), stride, sign);
  const uint64_t rest = lines - (p.blocks - 1) * kLinesPerBlock;
  p.last = rest == std::min(kLinesPerBlock, lines) ? p.full : linePlans().get(n, rest, stride, sign);
  return p;
}

// Rows lie contiguous: a block aligned as the plan's buffer is transformed
// where it is, another through the scratch with the same plan.
void transformRows(double* data, uint64_t cols, const BlockPlans& plans, uint64_t block) {
  auto* p = reinterpret_cast<fftw_complex*>(data) + plans.first(block) * cols;
  const uint64_t count = plans.count(block) * cols;
  if (fftw_alignment_of(reinterpret_cast<double*>(p)) == 0) {
    fftw_execute_dft(plans.of(block), p, p);
    return;
  }
  fftw_complex* scratch = threadScratch(count);
  std::memcpy(scratch, p, count * sizeof(fftw_complex));
  fftw_execute_dft(plans.of(block), scratch, scratch);
  std::memcpy(p, scratch, count * sizeof(fftw_complex));
}

// A block of columns starts 256 bytes after the one before, so it is aligned
// as the plan's buffer whenever the grid is.
void transformColumns(double* data, const BlockPlans& plans, uint64_t block) {
  auto* p = reinterpret_cast<fftw_complex*>(data) + plans.first(block);
  fftw_execute_dft(plans.of(block), p, p);
}

}  // namespace

void* AllocateGridMemory(uint64_t bytes) {
  void* p = fftw_malloc(bytes);
#if defined(MADV_HUGEPAGE)
  constexpr uint64_t kHugePage = uint64_t(1) << 21;
  if (p != nullptr && bytes >= 4 * kHugePage) {
    const uint64_t start = (reinterpret_cast<uint64_t>(p) + kHugePage - 1) & ~(kHugePage - 1);
    const uint64_t end = (reinterpret_cast<uint64_t>(p) + bytes) & ~(kHugePage - 1);
    // Advice only: where the kernel has no huge pages the grid keeps small ones.
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
  }
#endif
  return p;
}

bool ParallelTransform2D(double* data, uint64_t cols, uint64_t rows, int sign) {
  if (cols == 0 || rows == 0) return true;
  if (cols == 1 || rows == 1)
    return sign == FFTW_FORWARD ? FFTW(data, int(cols), int(rows)) : IFFTW(data, int(cols), int(rows));
  if (fftw_alignment_of(data) != 0) {
    // Blocks of columns take the plan's alignment from the grid's.
    auto* copy = static_cast<fftw_complex*>(AllocateGridMemory(rows * cols * sizeof(fftw_complex)));
    if (copy == nullptr) throw std::bad_alloc();
    std::memcpy(copy, data, rows * cols * sizeof(fftw_complex));
    const bool done = ParallelTransform2D(reinterpret_cast<double*>(copy), cols, rows, sign);
    if (done) std::memcpy(data, copy, rows * cols * sizeof(fftw_complex));
    fftw_free(copy);
    return done;
  }
  const BlockPlans rowPlans = blockPlans(cols, rows, 0, sign), columnPlans = blockPlans(rows, cols, cols, sign);
  if (!rowPlans.valid() || !columnPlans.valid()) {
    PutMessage(QString("FFTW could not make a plan for a %1 x %2 Fourier transform").arg(cols).arg(rows));
    return false;
  }
  const int threads = EngineThreadCount();
  RunIndexedTasks(int(rowPlans.blocks), [&](int b) { transformRows(data, cols, rowPlans, uint64_t(b)); }, threads);
  RunIndexedTasks(int(columnPlans.blocks),
                  [&](int b) { transformColumns(data, columnPlans, uint64_t(b)); }, threads);
  return true;
}

namespace {

// data times spectrum, element by element, over cells first … last − 1 of
// one row.
inline void multiplyCells(double* data, const double* spectrum, uint64_t first, uint64_t last) {
  for (uint64_t p = first; p < last; ++p) {
    const double re = data[2 * p] * spectrum[2 * p] - data[2 * p + 1] * spectrum[2 * p + 1];
    const double im = data[2 * p] * spectrum[2 * p + 1] + data[2 * p + 1] * spectrum[2 * p];
    data[2 * p] = re;
    data[2 * p + 1] = im;
  }
}

}  // namespace

bool ParallelConvolve2D(double* data, const double* spectrum, uint64_t cols, uint64_t rows, double scale) {
  if (cols == 0 || rows == 0) return true;
  const uint64_t cells = cols * rows;
  if (cols == 1 || rows == 1 || fftw_alignment_of(data) != 0) {
    if (!ParallelTransform2D(data, cols, rows, FFTW_FORWARD)) return false;
    ForEachBlock(cells, [&](uint64_t first, uint64_t last) { multiplyCells(data, spectrum, first, last); });
    if (!ParallelTransform2D(data, cols, rows, FFTW_BACKWARD)) return false;
    ForEachBlock(2 * cells, [&](uint64_t first, uint64_t last) {
      for (uint64_t p = first; p < last; ++p) data[p] *= scale;
    });
    return true;
  }
  const BlockPlans rowsForward = blockPlans(cols, rows, 0, FFTW_FORWARD);
  const BlockPlans rowsBackward = blockPlans(cols, rows, 0, FFTW_BACKWARD);
  const BlockPlans columnsForward = blockPlans(rows, cols, cols, FFTW_FORWARD);
  const BlockPlans columnsBackward = blockPlans(rows, cols, cols, FFTW_BACKWARD);
  if (!rowsForward.valid() || !rowsBackward.valid() || !columnsForward.valid() || !columnsBackward.valid()) {
    PutMessage(QString("FFTW could not make a plan for a %1 x %2 Fourier transform").arg(cols).arg(rows));
    return false;
  }
  const int threads = EngineThreadCount();
  RunIndexedTasks(int(rowsForward.blocks), [&](int b) { transformRows(data, cols, rowsForward, uint64_t(b)); },
                  threads);
  RunIndexedTasks(int(columnsForward.blocks), [&](int b) {
    transformColumns(data, columnsForward, uint64_t(b));
    const uint64_t c0 = columnsForward.first(uint64_t(b)), c1 = c0 + columnsForward.count(uint64_t(b));
    for (uint64_t r = 0; r < rows; ++r) multiplyCells(data, spectrum, r * cols + c0, r * cols + c1);
    transformColumns(data, columnsBackward, uint64_t(b));
  }, threads);
  RunIndexedTasks(int(rowsBackward.blocks), [&](int b) {
    transformRows(data, cols, rowsBackward, uint64_t(b));
    const uint64_t r0 = rowsBackward.first(uint64_t(b)), r1 = r0 + rowsBackward.count(uint64_t(b));
    for (uint64_t p = 2 * r0 * cols; p < 2 * r1 * cols; ++p) data[p] *= scale;
  }, threads);
  return true;
}

void ForEachBlock(uint64_t count, const std::function<void(uint64_t first, uint64_t last)>& body, uint64_t block) {
  block = std::max<uint64_t>(block, 1);
  const uint64_t blocks = (count + block - 1) / block;
  if (blocks <= 1) {
    if (count > 0) body(0, count);
    return;
  }
  RunIndexedTasks(int(blocks), [&](int b) {
    const uint64_t first = uint64_t(b) * block;
    body(first, std::min(count, first + block));
  }, EngineThreadCount());
}

void CopyInBlocks(void* to, const void* from, uint64_t bytes) {
  auto* target = static_cast<unsigned char*>(to);
  const auto* source = static_cast<const unsigned char*>(from);
  ForEachBlock(bytes, [&](uint64_t first, uint64_t last) { std::memcpy(target + first, source + first, last - first); },
               8 * kElementsPerBlock);
}

void ForEachLineChunk(uint64_t lines, const std::function<CellBox(uint64_t first, uint64_t last)>& box,
                      const std::function<void(uint64_t first, uint64_t last)>& body) {
  const uint64_t chunks = (lines + kLinesPerChunk - 1) / kLinesPerChunk;
  const auto range = [&](uint64_t c, auto f) { f(c * kLinesPerChunk, std::min(lines, (c + 1) * kLinesPerChunk)); };
  std::vector<CellBox> boxes(chunks);
  for (uint64_t c = 0; c < chunks; ++c) range(c, [&](uint64_t first, uint64_t last) { boxes[c] = box(first, last); });
  bool apart = chunks > 2;
  for (uint64_t a = 0; a < chunks && apart; ++a)
    for (uint64_t b = a + 2; b < chunks && apart; b += 2) apart = !boxes[a].meets(boxes[b]);
  if (!apart) {
    for (uint64_t c = 0; c < chunks; ++c) range(c, body);
    return;
  }
  for (uint64_t parity = 0; parity < 2; ++parity) {
    const uint64_t count = (chunks - parity + 1) / 2;
    RunIndexedTasks(int(count), [&](int i) { range(2 * uint64_t(i) + parity, body); }, EngineThreadCount());
  }
}
