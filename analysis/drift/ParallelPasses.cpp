#include "analysis/drift/ParallelPasses.h"

#include <fftw3.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "core/Platform.h"
#include "core/numeric/ArrayFFT.h"
#include "core/numeric/BlockFFT2D.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/Messages.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/ParallelParts.h"

namespace {

// Lines per block: rows of a grid of 2560 columns, or columns gathered 256
// bytes wide.
constexpr int kLinesPerBlock = 16;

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

// The transforms of a convolution of a cols × rows grid, in blocks of
// kLinesPerBlock lines. A block of columns is gathered once into the
// thread's scratch, the rows of the block next to each other: the block is
// transformed, multiplied and transformed back there, in a core's cache,
// and scattered back, so the grid's strided columns are read and written
// once.
struct ConvolutionTransforms {
  BlockFFT2D<double> forward, backward;
  ConvolutionTransforms(uint64_t cols, uint64_t rows)
      : forward(int(cols), int(rows), FFTW_FORWARD, kLinesPerBlock, kLinesPerBlock),
        backward(int(cols), int(rows), FFTW_BACKWARD, kLinesPerBlock, kLinesPerBlock) {
    if (!valid())
      PutMessage(QString("FFTW could not make a plan for a %1 x %2 Fourier transform").arg(cols).arg(rows));
  }
  bool valid() const { return forward.IsValid() && backward.IsValid(); }
  // Column block b forward, work(cells, width) on its gathered cells, back
  // and scattered times scale.
  template <class Work>
  void columnBlock(double* data, int b, double scale, Work work) const {
    double* cells = forward.GatherColumns(data, b);
    forward.TransformGathered(cells, b);
    work(cells, uint64_t(forward.ColumnCount(b)));
    backward.TransformGathered(cells, b);
    backward.ScatterColumns(cells, data, b, scale);
  }
};

}  // namespace

void* AllocateGridMemory(uint64_t bytes) { return gridMemory().take(bytes); }

void FreeGridMemory(void* block) { gridMemory().give(block); }

void ReleaseKeptGridMemory() { gridMemory().releaseKept(); }

bool ParallelTransform2D(double* data, uint64_t cols, uint64_t rows, int sign) {
  if (cols == 0 || rows == 0) return true;
  if (cols == 1 || rows == 1)
    return sign == FFTW_FORWARD ? FFTW(data, int(cols), int(rows)) : IFFTW(data, int(cols), int(rows));
  const BlockFFT2D<double> transform(int(cols), int(rows), sign, kLinesPerBlock, kLinesPerBlock);
  if (!transform.IsValid()) {
    PutMessage(QString("FFTW could not make a plan for a %1 x %2 Fourier transform").arg(cols).arg(rows));
    return false;
  }
  transform.Run(data);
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
  if (cols == 1 || rows == 1) {
    if (!ParallelTransform2D(data, cols, rows, FFTW_FORWARD)) return false;
    ForEachBlock(cells, [&](uint64_t first, uint64_t last) { multiplyCells(data, spectrum, first, last); });
    if (!ParallelTransform2D(data, cols, rows, FFTW_BACKWARD)) return false;
    ForEachBlock(2 * cells, [&](uint64_t first, uint64_t last) {
      for (uint64_t p = first; p < last; ++p) data[p] *= scale;
    });
    return true;
  }
  const ConvolutionTransforms t(cols, rows);
  if (!t.valid()) return false;
  RunForEachIndex(t.forward.RowBlocks(), [&](int b) { t.forward.RunRowBlock(data, b); });
  RunForEachIndex(t.forward.ColumnBlocks(), [&](int b) {
    const uint64_t c0 = uint64_t(b) * kLinesPerBlock;
    t.columnBlock(data, b, 1.0, [&](double* cells, uint64_t width) {
      for (uint64_t r = 0; r < rows; ++r)
        for (uint64_t c = 0; c < width; ++c) multiplyCell(cells, r * width + c, spectrum + 2 * (r * cols + c0 + c));
    });
  });
  RunForEachIndex(t.backward.RowBlocks(), [&](int b) {
    t.backward.RunRowBlock(data, b);
    const uint64_t r0 = uint64_t(b) * kLinesPerBlock, r1 = std::min(rows, r0 + kLinesPerBlock);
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
  if (cols == 1 || rows == 1)
    return ParallelConvolve2D(data, outerProduct(rowSpectrum, columnSpectrum, cols, rows).data(), cols, rows, scale);
  const ConvolutionTransforms t(cols, rows);
  if (!t.valid()) return false;
  RunForEachIndex(t.forward.RowBlocks(), [&](int b) {
    t.forward.RunRowBlock(data, b);
    const uint64_t r0 = uint64_t(b) * kLinesPerBlock, r1 = std::min(rows, r0 + kLinesPerBlock);
    for (uint64_t r = r0; r < r1; ++r)
      for (uint64_t c = 0; c < cols; ++c) multiplyCell(data, r * cols + c, rowSpectrum + 2 * c);
    t.backward.RunRowBlock(data, b);
  });
  RunForEachIndex(t.forward.ColumnBlocks(), [&](int b) {
    t.columnBlock(data, b, scale, [&](double* cells, uint64_t width) {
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
