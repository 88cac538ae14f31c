#include "analysis/drift/ParallelPasses.h"

#include <fftw3.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "core/Platform.h"
#include "core/numeric/ArrayFFT.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/Messages.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/ParallelParts.h"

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
      const FFTWPlannerLock planner;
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

// Blocks of kLinesPerBlock lines (rows or columns) of a grid, the last
// perhaps shorter.
struct LineBlocks {
  uint64_t blocks = 0, lines = 0;
  LineBlocks() = default;
  explicit LineBlocks(uint64_t lines) : blocks((lines + kLinesPerBlock - 1) / kLinesPerBlock), lines(lines) {}
  uint64_t first(uint64_t block) const { return block * kLinesPerBlock; }
  uint64_t count(uint64_t block) const { return std::min(kLinesPerBlock, lines - first(block)); }
};

// The plans of full blocks and of the last, shorter one (the same when the
// lines divide evenly).
struct BlockPlans : LineBlocks {
  fftw_plan full = nullptr, last = nullptr;
  bool valid() const { return full && last; }
  fftw_plan of(uint64_t block) const { return block + 1 == blocks ? last : full; }
};

BlockPlans blockPlans(uint64_t n, uint64_t lines, uint64_t stride, int sign) {
  BlockPlans p;
  static_cast<LineBlocks&>(p) = LineBlocks(lines);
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

namespace {

// Blocks of at least this size are kept when freed, up to kMostKeptBytes in
// all (more than the final stage's grids of two scans of 1024 lines).
constexpr uint64_t kKeptBlockBytes = 4 * kHugePageBytes;
constexpr uint64_t kMostKeptBytes = uint64_t(2) << 30;

class GridMemory {
public:
  void* take(uint64_t bytes) {
    if (bytes >= kKeptBlockBytes) {
      std::lock_guard<std::mutex> lock(mutex);
      if (const auto found = kept.find(bytes); found != kept.end()) {
        void* block = found->second;
        kept.erase(found);
        keptBytes -= bytes;
        return block;
      }
    }
    void* block = fftw_malloc(bytes);
    if (block == nullptr || bytes < kKeptBlockBytes) return block;
    // Advice only: where the kernel has no huge pages the grid keeps small ones.
    AdviseHugePages(block, bytes, 0);
    std::lock_guard<std::mutex> lock(mutex);
    sizes.emplace(block, bytes);
    return block;
  }

  void give(void* block) {
    if (block == nullptr) return;
    {
      std::lock_guard<std::mutex> lock(mutex);
      const auto size = sizes.find(block);
      if (size != sizes.end()) {
        if (keptBytes + size->second <= kMostKeptBytes) {
          kept.emplace(size->second, block);
          keptBytes += size->second;
          return;
        }
        sizes.erase(size);
      }
    }
    fftw_free(block);
  }

  void releaseKept() {
    std::multimap<uint64_t, void*> blocks;
    {
      std::lock_guard<std::mutex> lock(mutex);
      blocks.swap(kept);
      keptBytes = 0;
      for (const auto& entry : blocks) sizes.erase(entry.second);
    }
    for (const auto& entry : blocks) fftw_free(entry.second);
  }

  ~GridMemory() { releaseKept(); }

private:
  std::mutex mutex;
  std::unordered_map<void*, uint64_t> sizes;  // blocks of kept size, in use or kept
  std::multimap<uint64_t, void*> kept;
  uint64_t keptBytes = 0;
};

GridMemory& gridMemory() {
  static GridMemory memory;
  return memory;
}

// A block of columns gathered once into the thread's scratch, the rows of
// the block next to each other: the block is transformed, passed to `work`
// and transformed back there, in a core's cache, and scattered back scaled,
// so the grid's strided columns are read and written once.
class ColumnBlock {
public:
  ColumnBlock(uint64_t rows, uint64_t width)
      : rows(rows), width(width), forward(linePlans().get(rows, width, width, FFTW_FORWARD)),
        backward(linePlans().get(rows, width, width, FFTW_BACKWARD)) {}
  bool valid() const { return forward && backward; }

  template <class Work>
  void run(double* data, uint64_t cols, uint64_t c0, double scale, Work work) const {
    auto* grid = reinterpret_cast<fftw_complex*>(data);
    fftw_complex* block = threadScratch(rows * width);
    const size_t bytes = width * sizeof(fftw_complex);
    for (uint64_t r = 0; r < rows; ++r) std::memcpy(block + r * width, grid + r * cols + c0, bytes);
    fftw_execute_dft(forward, block, block);
    work(reinterpret_cast<double*>(block));
    fftw_execute_dft(backward, block, block);
    for (uint64_t r = 0; r < rows; ++r) {
      double* to = reinterpret_cast<double*>(grid + r * cols + c0);
      const double* from = reinterpret_cast<const double*>(block + r * width);
      for (uint64_t v = 0; v < 2 * width; ++v) to[v] = from[v] * scale;
    }
  }

private:
  uint64_t rows, width;
  fftw_plan forward, backward;
};

// The plans of a convolution of a cols × rows grid: blocks of rows forward
// and back, and the blocks of columns (all as wide, but perhaps the last).
struct ConvolutionPlans {
  BlockPlans rowsForward, rowsBackward;
  LineBlocks columns;
  ColumnBlock fullBlock, lastBlock;
  ConvolutionPlans(uint64_t cols, uint64_t rows)
      : rowsForward(blockPlans(cols, rows, 0, FFTW_FORWARD)), rowsBackward(blockPlans(cols, rows, 0, FFTW_BACKWARD)),
        columns(cols), fullBlock(rows, std::min(kLinesPerBlock, cols)),
        lastBlock(rows, columns.count(columns.blocks - 1)) {
    if (!valid())
      PutMessage(QString("FFTW could not make a plan for a %1 x %2 Fourier transform").arg(cols).arg(rows));
  }
  bool valid() const { return rowsForward.valid() && rowsBackward.valid() && fullBlock.valid() && lastBlock.valid(); }
  const ColumnBlock& of(uint64_t width) const { return width == kLinesPerBlock ? fullBlock : lastBlock; }
};

}  // namespace

void* AllocateGridMemory(uint64_t bytes) { return gridMemory().take(bytes); }

void FreeGridMemory(void* block) { gridMemory().give(block); }

void ReleaseKeptGridMemory() { gridMemory().releaseKept(); }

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
    FreeGridMemory(copy);
    return done;
  }
  const BlockPlans rowPlans = blockPlans(cols, rows, 0, sign), columnPlans = blockPlans(rows, cols, cols, sign);
  if (!rowPlans.valid() || !columnPlans.valid()) {
    PutMessage(QString("FFTW could not make a plan for a %1 x %2 Fourier transform").arg(cols).arg(rows));
    return false;
  }
  RunForEachIndex(int(rowPlans.blocks), [&](int b) { transformRows(data, cols, rowPlans, uint64_t(b)); });
  RunForEachIndex(int(columnPlans.blocks), [&](int b) { transformColumns(data, columnPlans, uint64_t(b)); });
  return true;
}

namespace {

// data[p] times the complex factor f.
inline void multiplyCell(double* data, uint64_t p, const double* f) {
  const double re = data[2 * p] * f[0] - data[2 * p + 1] * f[1];
  const double im = data[2 * p] * f[1] + data[2 * p + 1] * f[0];
  data[2 * p] = re;
  data[2 * p + 1] = im;
}

// data times spectrum, element by element, over cells first … last − 1.
inline void multiplyCells(double* data, const double* spectrum, uint64_t first, uint64_t last) {
  for (uint64_t p = first; p < last; ++p) multiplyCell(data, p, spectrum + 2 * p);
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
  const ConvolutionPlans plans(cols, rows);
  if (!plans.valid()) return false;
  const BlockPlans &rowsForward = plans.rowsForward, &rowsBackward = plans.rowsBackward;
  const LineBlocks& columns = plans.columns;
  RunForEachIndex(int(rowsForward.blocks), [&](int b) { transformRows(data, cols, rowsForward, uint64_t(b)); });
  RunForEachIndex(int(columns.blocks), [&](int b) {
    const uint64_t c0 = columns.first(uint64_t(b)), width = columns.count(uint64_t(b));
    const ColumnBlock& block = plans.of(width);
    block.run(data, cols, c0, 1.0, [&](double* cells) {
      for (uint64_t r = 0; r < rows; ++r)
        for (uint64_t c = 0; c < width; ++c) multiplyCell(cells, r * width + c, spectrum + 2 * (r * cols + c0 + c));
    });
  });
  RunForEachIndex(int(rowsBackward.blocks), [&](int b) {
    transformRows(data, cols, rowsBackward, uint64_t(b));
    const uint64_t r0 = rowsBackward.first(uint64_t(b)), r1 = r0 + rowsBackward.count(uint64_t(b));
    for (uint64_t p = 2 * r0 * cols; p < 2 * r1 * cols; ++p) data[p] *= scale;
  });
  return true;
}

namespace {

// The full spectrum of a separable kernel, for the grids the line blocks do
// not take.
std::vector<double> outerProduct(const double* rowSpectrum, const double* columnSpectrum, uint64_t cols,
                                 uint64_t rows) {
  std::vector<double> full(2 * cols * rows);
  for (uint64_t r = 0; r < rows; ++r)
    for (uint64_t c = 0; c < cols; ++c) {
      const double* a = columnSpectrum + 2 * r;
      const double* b = rowSpectrum + 2 * c;
      full[2 * (r * cols + c)] = a[0] * b[0] - a[1] * b[1];
      full[2 * (r * cols + c) + 1] = a[0] * b[1] + a[1] * b[0];
    }
  return full;
}

}  // namespace

bool ParallelSeparableConvolve2D(double* data, const double* rowSpectrum, const double* columnSpectrum, uint64_t cols,
                                 uint64_t rows, double scale) {
  if (cols == 0 || rows == 0) return true;
  if (cols == 1 || rows == 1 || fftw_alignment_of(data) != 0)
    return ParallelConvolve2D(data, outerProduct(rowSpectrum, columnSpectrum, cols, rows).data(), cols, rows, scale);
  const ConvolutionPlans plans(cols, rows);
  if (!plans.valid()) return false;
  const BlockPlans &rowsForward = plans.rowsForward, &rowsBackward = plans.rowsBackward;
  const LineBlocks& columns = plans.columns;
  RunForEachIndex(int(rowsForward.blocks), [&](int b) {
    transformRows(data, cols, rowsForward, uint64_t(b));
    const uint64_t r0 = rowsForward.first(uint64_t(b)), r1 = r0 + rowsForward.count(uint64_t(b));
    for (uint64_t r = r0; r < r1; ++r)
      for (uint64_t c = 0; c < cols; ++c) multiplyCell(data, r * cols + c, rowSpectrum + 2 * c);
    transformRows(data, cols, rowsBackward, uint64_t(b));
  });
  RunForEachIndex(int(columns.blocks), [&](int b) {
    const uint64_t c0 = columns.first(uint64_t(b)), width = columns.count(uint64_t(b));
    const ColumnBlock& block = plans.of(width);
    block.run(data, cols, c0, scale, [&](double* cells) {
      for (uint64_t r = 0; r < rows; ++r)
        for (uint64_t c = 0; c < width; ++c) multiplyCell(cells, r * width + c, columnSpectrum + 2 * r);
    });
  });
  return true;
}

void ForEachTaskProcessingEvents(int count, const std::function<void(int)>& body) {
  const int parts = std::min(count, EngineThreadCount());
  if (parts <= 1) {
    for (int i = 0; i < count; ++i) body(i);
    return;
  }
  std::atomic<int> next{0};
  RunPartsProcessingEvents(parts, [&](int) {
    for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) body(i);
  });
}

void ForEachBlock(uint64_t count, const std::function<void(uint64_t first, uint64_t last)>& body, uint64_t block) {
  block = std::max<uint64_t>(block, 1);
  const uint64_t blocks = (count + block - 1) / block;
  if (blocks <= 1) {
    if (count > 0) body(0, count);
    return;
  }
  RunForEachIndex(int(blocks), [&](int b) {
    const uint64_t first = uint64_t(b) * block;
    body(first, std::min(count, first + block));
  });
}

void* TakeGridMemory(uint64_t bytes, bool zeroed) {
  if (bytes == 0) return nullptr;
  void* block = AllocateGridMemory(bytes);
  if (block == nullptr) throw std::bad_alloc();
  if (zeroed) {
    auto* start = static_cast<unsigned char*>(block);
    ForEachBlock(bytes, [start](uint64_t first, uint64_t last) { std::memset(start + first, 0, last - first); });
  }
  return block;
}

double SumInBlocks(const double* values, uint64_t count) {
  return ReduceInBlocks(
      count, 0.0,
      [values](uint64_t first, uint64_t last) {
        double sum = 0.0;
        for (uint64_t p = first; p < last; ++p) sum += values[p];
        return sum;
      },
      [](double a, double b) { return a + b; });
}

namespace {

// A double's bits as an unsigned key of the same order: negative values
// have every bit turned (the larger magnitude the smaller key), the others
// only the sign bit.
inline uint64_t orderKey(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return (bits >> 63) ? ~bits : bits | (uint64_t(1) << 63);
}

inline double fromOrderKey(uint64_t key) {
  const uint64_t bits = (key >> 63) ? key & ~(uint64_t(1) << 63) : ~key;
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// The keys whose top `fixed` bits are those of `prefix`.
struct KeyPrefix {
  uint64_t prefix = 0;
  int fixed = 0;
  bool holds(uint64_t key) const { return fixed == 0 || (key >> (64 - fixed)) == (prefix >> (64 - fixed)); }
};

constexpr int kDigitBits = 11;                 // a histogram fits in a core's first cache
constexpr uint64_t kGatheredKeys = 1 << 16;   // few enough to select among on one thread

// Blocks of the selection's passes: few, so that each has its own histogram.
uint64_t selectionBlock(uint64_t count) { return std::max<uint64_t>(uint64_t(1) << 18, (count + 31) / 32); }

}  // namespace

double NthSmallestInBlocks(const double* values, uint64_t count, uint64_t k) {
  if (k >= count) throw std::out_of_range("NthSmallestInBlocks: index beyond the values");
  const uint64_t block = selectionBlock(count);
  KeyPrefix known;
  uint64_t rank = k, candidates = count;
  // Each pass fixes the next digit of the wanted key: the histogram of that
  // digit over the keys that share the known ones tells which digit holds
  // the rank-th of them.
  while (known.fixed < 64 && candidates > kGatheredKeys) {
    const int shift = std::max(0, 64 - known.fixed - kDigitBits);
    const uint64_t digits = uint64_t(1) << (64 - known.fixed - shift);
    using Histogram = std::vector<uint64_t>;
    const Histogram counts = ReduceInBlocks(
        count, Histogram(digits, 0),
        [&](uint64_t first, uint64_t last) {
          Histogram part(digits, 0);
          for (uint64_t p = first; p < last; ++p) {
            const uint64_t key = orderKey(values[p]);
            if (known.holds(key)) ++part[(key >> shift) & (digits - 1)];
          }
          return part;
        },
        [](Histogram total, const Histogram& part) {
          for (size_t d = 0; d < total.size(); ++d) total[d] += part[d];
          return total;
        },
        block);
    uint64_t digit = 0;
    while (rank >= counts[digit]) rank -= counts[digit++];
    candidates = counts[digit];
    known.prefix |= digit << shift;
    known.fixed = 64 - shift;
  }
  if (known.fixed == 64) return fromOrderKey(known.prefix);
  using Keys = std::vector<uint64_t>;
  Keys keys = ReduceInBlocks(
      count, Keys(),
      [&](uint64_t first, uint64_t last) {
        Keys part;
        for (uint64_t p = first; p < last; ++p)
          if (const uint64_t key = orderKey(values[p]); known.holds(key)) part.push_back(key);
        return part;
      },
      [](Keys total, const Keys& part) {
        total.insert(total.end(), part.begin(), part.end());
        return total;
      },
      block);
  std::nth_element(keys.begin(), keys.begin() + std::ptrdiff_t(rank), keys.end());
  return fromOrderKey(keys[size_t(rank)]);
}

double MedianInBlocks(const double* values, uint64_t count) {
  if (count == 0) return 0.0;
  const double upper = NthSmallestInBlocks(values, count, count / 2);
  if (count % 2) return upper;
  // The lower middle element is the largest below the upper one when half
  // the values lie below it, and equals it otherwise.
  using Below = std::pair<uint64_t, uint64_t>;  // how many keys are below, their largest
  const uint64_t upperKey = orderKey(upper);
  const Below below = ReduceInBlocks(
      count, Below{0, 0},
      [&](uint64_t first, uint64_t last) {
        Below part{0, 0};
        for (uint64_t p = first; p < last; ++p)
          if (const uint64_t key = orderKey(values[p]); key < upperKey) {
            ++part.first;
            part.second = std::max(part.second, key);
          }
        return part;
      },
      [](const Below& a, const Below& b) { return Below{a.first + b.first, std::max(a.second, b.second)}; },
      selectionBlock(count));
  const double lower = below.first >= count / 2 ? fromOrderKey(below.second) : upper;
  return 0.5 * (lower + upper);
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
    RunForEachIndex(int(count), [&](int i) { range(2 * uint64_t(i) + parity, body); });
  }
}
