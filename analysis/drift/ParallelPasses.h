#pragma once
// The drift correction's passes over whole grids, shared out to the engine's
// threads in pieces that do not depend on the number of threads.
//
// ParallelTransform2D: in-place 2-D Fourier transform of interleaved complex doubles (cols values
// per row, rows rows), unscaled, shared out to the engine's threads: 1-D
// transforms of fixed blocks of rows, then of fixed blocks of columns. The
// blocks and their plans do not depend on the number of threads, so neither
// do the values. A part thread may call it: it then takes the free threads
// only. A grid of one row or one column goes through the calling
// thread's plan context. False, with the data untouched, when FFTW could not
// make a plan.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

bool ParallelTransform2D(double* data, uint64_t cols, uint64_t rows, int sign);

// Memory for the engine's grids, aligned as fftw_malloc's (null when out of
// memory), freed with FreeGridMemory; its contents are undefined. A block of
// several megabytes freed is kept for the next grid of the same size: the
// stages make and drop grids of a few sizes over and over, and a fresh grid
// costs the kernel a page fault and a cleared page for every page first
// touched, work that the threads touching it queue for on the process's
// page tables. A fresh block of that size is asked to be backed by huge
// pages (one fault per 2 MB instead of one per 4 kB).
void* AllocateGridMemory(uint64_t bytes);
// AllocateGridMemory(bytes), cleared first when `zeroed` (in blocks on the
// engine's threads, which also takes the first touch of a fresh block's
// pages off one thread); null for 0 bytes, std::bad_alloc when out of memory.
void* TakeGridMemory(uint64_t bytes, bool zeroed);
void FreeGridMemory(void* block);
// Returns the kept blocks to the system (at the end of a run).
void ReleaseKeptGridMemory();

// data ← scale · inverse(forward(data) · spectrum), spectrum being cols × rows
// complex values of the same layout: the periodic convolution. Each block of
// columns is transformed, multiplied and transformed back while it is in a
// core's cache, and the scale is taken with the last pass over the rows.
// False, after a message, when FFTW could not make a plan.
bool ParallelConvolve2D(double* data, const double* spectrum, uint64_t cols, uint64_t rows, double scale);

// The same periodic convolution with a separable kernel, whose spectrum is
// columnSpectrum[r] · rowSpectrum[c] at row r, column c (rowSpectrum: cols
// complex values, the spectrum along each row; columnSpectrum: rows complex
// values): every block of rows is transformed, multiplied and transformed
// back while it is in a core's cache, then every block of columns, so the
// grid is passed twice and no spectrum of its size is read. False, after a
// message, when FFTW could not make a plan.
bool ParallelSeparableConvolve2D(double* data, const double* rowSpectrum, const double* columnSpectrum, uint64_t cols,
                                 uint64_t rows, double scale);

// body(0) … body(count − 1) on up to EngineThreadCount() part threads,
// each taking the next index, while the calling thread handles the
// interface's events (RunPartsProcessingEvents); on one thread the caller
// runs them in order.
void ForEachTaskProcessingEvents(int count, const std::function<void(int)>& body);
// body(first, last) over [0, count) in fixed blocks of `block` elements
// (or rows), on the engine's threads: for element-by-element work, whose
// values are then the same on any number of threads. One block runs on the
// calling thread.
constexpr uint64_t kElementsPerBlock = uint64_t(1) << 16;
void ForEachBlock(uint64_t count, const std::function<void(uint64_t first, uint64_t last)>& body,
                  uint64_t block = kElementsPerBlock);
// partial(first, last) of every fixed block of [0, count), on the engine's
// threads, combined in block order from `zero`: a sum or an extreme that is
// the same on any number of threads.
template <class T, class Partial, class Combine>
T ReduceInBlocks(uint64_t count, T zero, Partial partial, Combine combine, uint64_t block = kElementsPerBlock) {
  block = block ? block : 1;
  std::vector<T> parts(size_t((count + block - 1) / block), zero);
  ForEachBlock(count, [&](uint64_t first, uint64_t last) { parts[size_t(first / block)] = partial(first, last); },
               block);
  T total = zero;
  for (const T& part : parts) total = combine(total, part);
  return total;
}
// The sum of values[0 .. count − 1] by ReduceInBlocks.
double SumInBlocks(const double* values, uint64_t count);
// The sum of values[p] over the p < count where selected(p), and how many
// those are, by ReduceInBlocks.
template <class Selected>
std::pair<double, uint64_t> SumWhere(const double* values, uint64_t count, Selected selected) {
  using Part = std::pair<double, uint64_t>;
  return ReduceInBlocks(
      count, Part{0.0, 0},
      [&](uint64_t first, uint64_t last) {
        Part part{0.0, 0};
        for (uint64_t p = first; p < last; ++p)
          if (selected(p)) {
            part.first += values[p];
            ++part.second;
          }
        return part;
      },
      [](const Part& a, const Part& b) { return Part{a.first + b.first, a.second + b.second}; });
}

// The element that would stand at index k (0-based, k < count) were
// values[0 .. count − 1] sorted (−0 before +0), found by passes over the
// digits of the values' bits, on the engine's threads: the value
// std::nth_element gives, without a copy of the values or a pass that runs
// on one thread.
double NthSmallestInBlocks(const double* values, uint64_t count, uint64_t k);
// The median of values[0 .. count − 1] (the mean of the two middle elements
// for an even count), by NthSmallestInBlocks; 0 when count is 0.
double MedianInBlocks(const double* values, uint64_t count);

// memcpy(to, from, bytes) in fixed blocks on the engine's threads.
void CopyInBlocks(void* to, const void* from, uint64_t bytes);

// The block of rows of `cols` elements that holds about kElementsPerBlock.
inline uint64_t RowsPerBlock(uint64_t cols) { return cols >= kElementsPerBlock ? 1 : kElementsPerBlock / cols; }

// The grid cells (inclusive rows and columns) a chunk of scan lines adds
// to; first row above last for a chunk that adds to none.
struct CellBox {
  int64_t firstRow = 1, lastRow = 0, firstColumn = 1, lastColumn = 0;
  bool empty() const { return firstRow > lastRow || firstColumn > lastColumn; }
  bool meets(const CellBox& o) const {
    return !empty() && !o.empty() && firstRow <= o.lastRow && o.firstRow <= lastRow &&
           firstColumn <= o.lastColumn && o.firstColumn <= lastColumn;
  }
};
constexpr uint64_t kLinesPerChunk = 16;

// Adds scan lines to a grid in chunks of kLinesPerChunk lines, body(first,
// last) adding lines first … last − 1 in order. When no two chunks of even
// number meet (box(first, last) gives their cells) and no two of odd
// number, the even chunks run at once on the engine's threads, then the odd
// ones: a cell that two chunks add to gets the even one's samples first.
// Otherwise the chunks run one after the other on the calling thread. Either
// way the sums do not depend on the number of threads.
void ForEachLineChunk(uint64_t lines, const std::function<CellBox(uint64_t first, uint64_t last)>& box,
                      const std::function<void(uint64_t first, uint64_t last)>& body);
