#include "analysis/drift/ScanMergeState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "analysis/drift/ParallelPasses.h"
#include "analysis/drift/ScanMergeKernels.h"
#include "core/numeric/FFTWPlanContext.h"

namespace {

// The transform of the smoothing kernel's periodic frame for one grid size
// and width, kept per thread: the stages build every image of a run on the
// same grid with the same kernel.
struct KernelSpectrum {
  uint64_t nx = 0, ny = 0;
  double sigma = -1.0;
  NArray2D<double> spectrum;
};

// The smoothing kernel: a normalised Gaussian of radius max(⌈3σ⌉, 5).
NArray2D<double> smoothingKernel(double sigma) {
  const int r = std::max(int(std::ceil(3.0 * sigma)), 5);
  return fspecialNArray("gaussian", 2 * r + 1, sigma);
}

// The smoothed signal where the smoothed weight w allows dividing by it,
// and whether an element has no data.
double normalisedSignal(double s, double w) { return w > 0.0001 ? s / w : s; }
bool withoutData(double w) { return std::fabs(w) < 1e-6; }

const NArray2D<double>& kernelSpectrum(uint64_t nx, uint64_t ny, double sigma) {
  thread_local KernelSpectrum cache;
  if (cache.nx != nx || cache.ny != ny || cache.sigma != sigma || cache.spectrum.empty()) {
    NArray2D<double> frame = periodicKernelFrame(nx, ny, smoothingKernel(sigma), true);
    frame.fft();
    cache.spectrum = std::move(frame);
    cache.nx = nx;
    cache.ny = ny;
    cache.sigma = sigma;
  }
  return cache.spectrum;
}

// The nonzero elements of the smoothing kernel's periodic frame as signed
// offsets (di along the columns, dj along the rows), in the frame's order,
// for one grid size and width, kept per thread. Empty when the periodic
// convolution is better made through the transform: a frame not of the
// grid's size (a kernel wider than the grid), or one of many elements.
struct KernelTap {
  int64_t di, dj;
  double weight;
};
struct KernelTaps {
  uint64_t nx = 0, ny = 0;
  double sigma = -1.0;
  std::vector<KernelTap> taps;
};
// Up to this many taps the direct sum costs less than the transforms (the
// default width 0.5 has 21).
constexpr size_t kMostDirectTaps = 64;

const std::vector<KernelTap>& kernelTaps(uint64_t nx, uint64_t ny, double sigma) {
  thread_local KernelTaps cache;
  if (cache.nx == nx && cache.ny == ny && cache.sigma == sigma) return cache.taps;
  cache.taps.clear();
  const NArray2D<double> kernel = smoothingKernel(sigma);
  if (kernel.nx < nx && kernel.ny < ny) {
    const NArray2D<double> frame = periodicKernelFrame(nx, ny, kernel, true);
    for (uint64_t j = 0; j < ny && cache.taps.size() <= kMostDirectTaps; ++j)
      for (uint64_t i = 0; i < nx; ++i)
        if (const double w = frame(i, j); w != 0.0) {
          const int64_t di = i <= nx / 2 ? int64_t(i) : int64_t(i) - int64_t(nx);
          const int64_t dj = j <= ny / 2 ? int64_t(j) : int64_t(j) - int64_t(ny);
          cache.taps.push_back({di, dj, w});
        }
    if (cache.taps.size() > kMostDirectTaps) cache.taps.clear();
  }
  cache.nx = nx;
  cache.ny = ny;
  cache.sigma = sigma;
  return cache.taps;
}

// Row j of the periodic convolution of the nx × ny grid `in` with the taps:
// out[i] = Σ w · in((i − di) mod nx, (j − dj) mod ny), the taps added in
// their order to 0, so every element's sum is the same on any thread. Away
// from the row's ends, where no tap wraps, blocks of elements are summed in
// registers.
void convolveRow(const double* in, double* out, uint64_t nx, uint64_t ny, const std::vector<KernelTap>& taps,
                 uint64_t j) {
  const int64_t n = int64_t(nx), rows = int64_t(ny);
  thread_local std::vector<const double*> sources;
  sources.resize(taps.size());
  int64_t lo = 0, hi = n;
  for (size_t t = 0; t < taps.size(); ++t) {
    const int64_t row = ((int64_t(j) - taps[t].dj) % rows + rows) % rows;
    sources[t] = in + row * n;
    lo = std::max(lo, taps[t].di);
    hi = std::min(hi, n + taps[t].di);
  }
  const auto element = [&](int64_t i) {
    double sum = 0.0;
    for (size_t t = 0; t < taps.size(); ++t) {
      int64_t from = i - taps[t].di;
      if (from < 0) from += n;
      if (from >= n) from -= n;
      sum += taps[t].weight * sources[t][from];
    }
    out[i] = sum;
  };
  constexpr int64_t kBlock = 8;
  int64_t i = 0;
  for (; i < std::min(lo, n); ++i) element(i);
  for (; i + kBlock <= hi; i += kBlock) {
    double sum[kBlock] = {};
    for (size_t t = 0; t < taps.size(); ++t) {
      const double w = taps[t].weight;
      const double* from = sources[t] + (i - taps[t].di);
      for (int64_t k = 0; k < kBlock; ++k) sum[k] += w * from[k];
    }
    for (int64_t k = 0; k < kBlock; ++k) out[i + k] = sum[k];
  }
  for (; i < n; ++i) element(i);
}

struct SmoothedPlanes {
  NArray2D<double> signal;     // normalised where the weight allows
  NArray2D<bool> uncovered;    // no data, border excluded
};

}  // namespace

namespace {

// Splats the selected lines' samples: signal into s and weight into w, the
// grid element (x, y) at position stride·(y + columns·x). Chunks of lines
// that add to cells apart go to the engine's threads.
void splatInto(const NSMergeStruct& m, int image, const NArray1D<bool>* activeLines, double* s, double* w,
               uint64_t stride) {
  const uint64_t cols = uint64_t(m.imageSize[1]);
  const NArray3D<double>& lines = *m.scanLines;
  const NArray3D<double>& origins = *m.scanOrigins;
  const uint64_t pixels = lines.nx, numLines = lines.ny, k = uint64_t(image);
  const double dx = (*m.scanDirections)(0, k), dy = (*m.scanDirections)(1, k);
  const double xMax = std::max(double(m.imageSize[0]) - 2.0, 0.0), yMax = std::max(double(m.imageSize[1]) - 2.0, 0.0);
  auto clamp = [](double v, double top) {
    if (!(v <= top)) v = top;  // also a value that is not a number
    return v < 0 ? 0.0 : v;
  };
  auto add = [&](uint64_t x, uint64_t y, double weight, double v) {
    const uint64_t p = stride * (y + cols * x);
    s[p] += weight * v;
    w[p] += weight;
  };
  const uint64_t lineCount = activeLines ? activeLines->numel : numLines;
  auto active = [&](uint64_t l) { return !activeLines || (*activeLines)[l]; };
  // A line's positions run straight between its two ends, which bound its cells.
  const auto box = [&](uint64_t first, uint64_t last) {
    CellBox b;
    bool any = false;
    for (uint64_t l = first; l < last; ++l) {
      if (!active(l) || pixels == 0) continue;
      const double ox = origins(0, l, k), oy = origins(1, l, k), end = double(pixels - 1);
      const double x0 = clamp(ox, xMax), x1 = clamp(ox + end * dx, xMax);
      const double y0 = clamp(oy, yMax), y1 = clamp(oy + end * dy, yMax);
      const int64_t r0 = int64_t(std::floor(std::min(x0, x1))), r1 = int64_t(std::floor(std::max(x0, x1))) + 1;
      const int64_t c0 = int64_t(std::floor(std::min(y0, y1))), c1 = int64_t(std::floor(std::max(y0, y1))) + 1;
      if (!any) b = CellBox{r0, r1, c0, c1};
      b = CellBox{std::min(b.firstRow, r0), std::max(b.lastRow, r1), std::min(b.firstColumn, c0),
                  std::max(b.lastColumn, c1)};
      any = true;
    }
    return any ? b : CellBox{};
  };
  ForEachLineChunk(lineCount, box, [&](uint64_t first, uint64_t last) {
    for (uint64_t l = first; l < last; ++l) {
      if (!active(l)) continue;
      const double ox = origins(0, l, k), oy = origins(1, l, k);
      const double* values = &lines(0, l, k);
      for (uint64_t t = 0; t < pixels; ++t) {
        const double x = clamp(ox + double(t) * dx, xMax), y = clamp(oy + double(t) * dy, yMax);
        const double xf = std::floor(x), yf = std::floor(y);
        const double fx = x - xf, fy = y - yf;
        const uint64_t xi = uint64_t(xf), yi = uint64_t(yf);
        const double v = values[t];
        add(xi, yi, (1 - fx) * (1 - fy), v);
        add(xi + 1, yi, fx * (1 - fy), v);
        add(xi, yi + 1, (1 - fx) * fy, v);
        add(xi + 1, yi + 1, fx * fy, v);
      }
    }
  });
}

}  // namespace

NArray2D<double> splatScanLines(const NSMergeStruct& m, int image, const NArray1D<bool>* activeLines) {
  NArray2D<double> grid(uint64_t(m.imageSize[1]), uint64_t(m.imageSize[0]), true);
  splatInto(m, image, activeLines, grid.data, grid.data + 1, 2);
  return grid;
}

namespace {

void clearBorder(NArray2D<bool>& uncovered) {
  const uint64_t cols = uncovered.nx, rows = uncovered.ny;
  if (cols == 0 || rows == 0) return;
  for (uint64_t c = 0; c < cols; ++c) uncovered(c, 0) = uncovered(c, rows - 1) = false;
  for (uint64_t r = 0; r < rows; ++r) uncovered(0, r) = uncovered(cols - 1, r) = false;
}

// The periodic convolutions summed over the kernel's few taps, row by row
// on the engine's threads, each row normalised as it is made.
SmoothedPlanes smoothLinesDirectly(const NSMergeStruct& m, int image, const NArray1D<bool>* activeLines,
                                   const std::vector<KernelTap>& taps) {
  const uint64_t rows = uint64_t(m.imageSize[0]), cols = uint64_t(m.imageSize[1]);
  NArray2D<double> signal(cols, rows), weight(cols, rows);
  splatInto(m, image, activeLines, signal.data, weight.data, 1);
  SmoothedPlanes out{NArray2D<double>::unfilled(cols, rows), NArray2D<bool>::unfilled(cols, rows)};
  ForEachBlock(rows, [&](uint64_t first, uint64_t last) {
    thread_local std::vector<double> s, w;
    s.resize(cols);
    w.resize(cols);
    for (uint64_t j = first; j < last; ++j) {
      convolveRow(signal.data, s.data(), cols, rows, taps, j);
      convolveRow(weight.data, w.data(), cols, rows, taps, j);
      double* to = out.signal.data + j * cols;
      bool* empty = out.uncovered.data + j * cols;
      for (uint64_t i = 0; i < cols; ++i) {
        to[i] = normalisedSignal(s[i], w[i]);
        empty[i] = withoutData(w[i]);
      }
    }
  }, std::max<uint64_t>(1, RowsPerBlock(cols) / 4));
  clearBorder(out.uncovered);
  return out;
}

SmoothedPlanes smoothLines(const NSMergeStruct& m, int image, const NArray1D<bool>* activeLines) {
  if (m.imageSize[0] < 2 || m.imageSize[1] < 2)
    throw std::invalid_argument("The merge grid needs at least 2 rows and 2 columns.");
  const uint64_t rows = uint64_t(m.imageSize[0]), cols = uint64_t(m.imageSize[1]);
  const std::vector<KernelTap>& taps = kernelTaps(cols, rows, m.KDEsigma);
  if (!taps.empty()) return smoothLinesDirectly(m, image, activeLines, taps);
  // Signal and weight are transformed apart: in one complex transform the
  // rounding of each would depend on the size of the other, and results
  // would change (in their last bits) with the units of the scans. Both are
  // complex from the start, so the transforms allocate nothing.
  NArray2D<double> signal(cols, rows, true), weight(cols, rows, true);
  splatInto(m, image, activeLines, signal.data, weight.data, 2);
  const NArray2D<double>& kernel = kernelSpectrum(cols, rows, m.KDEsigma);
  for (NArray2D<double>* plane : {&signal, &weight})
    ParallelConvolve2D(plane->data, kernel.data, cols, rows, 1.0 / double(cols * rows));

  SmoothedPlanes out{NArray2D<double>::unfilled(cols, rows), NArray2D<bool>::unfilled(cols, rows)};
  ForEachBlock(out.signal.numel, [&](uint64_t first, uint64_t last) {
    for (uint64_t p = first; p < last; ++p) {
      const double s = signal.data[2 * p], w = weight.data[2 * p];
      out.signal.data[p] = normalisedSignal(s, w);
      out.uncovered.data[p] = withoutData(w);
    }
  });
  clearBorder(out.uncovered);
  return out;
}

void writeSignal(NSMergeStruct& m, int image, const NArray2D<double>& signal) {
  CopyInBlocks(&(*m.imageTransform)(0, 0, uint64_t(image)), signal.data, signal.numel * sizeof(double));
}

void writeDensity(NSMergeStruct& m, int image, const NArray2D<double>& distance) {
  double* plane = &(*m.imageDensity)(0, 0, uint64_t(image));
  const double edge = double(m.edgeWidth);
  ForEachBlock(distance.numel, [&](uint64_t first, uint64_t last) {
    for (uint64_t p = first; p < last; ++p) {
      const double d = distance.data[p];
      if (d >= edge) {
        plane[p] = 1.0;
      } else {
        const double s = std::sin(std::min(d / edge, 1.0) * 1.5707963267948966);
        plane[p] = s * s;
      }
    }
  });
}

}  // namespace

void makeImage(NSMergeStruct& merge, int image, const NArray1D<bool>* activeLines) {
  const SmoothedPlanes planes = smoothLines(merge, image, activeLines);
  writeSignal(merge, image, planes.signal);
  writeDensity(merge, image, bwdistWithin(planes.uncovered, double(merge.edgeWidth)));
}

void makeImageConcurrent(NSMergeStruct& merge, int image, const NArray1D<bool>* activeLines) {
  const SmoothedPlanes planes = smoothLines(merge, image, activeLines);
  const NArray2D<double> distance = bwdistWithin(planes.uncovered, double(merge.edgeWidth));
  std::lock_guard<std::mutex> lock(merge.planesMutex);
  writeSignal(merge, image, planes.signal);
  writeDensity(merge, image, distance);
}

void destroyMergeState(NSMergeStruct& merge) {
  merge.scanAngles.reset();
  merge.scanLines.reset();
  merge.scanOrigins.reset();
  merge.scanDirections.reset();
  merge.imageTransform.reset();
  merge.imageDensity.reset();
  merge.startingScanLines.reset();
  merge.refinementStats.reset();
  merge.referenceImage.reset();
  ReleaseKeptGridMemory();
}
