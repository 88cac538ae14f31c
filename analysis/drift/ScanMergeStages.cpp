#include "analysis/drift/ScanMergeStages.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <exception>
#include <iostream>
#include <limits>
#include <mutex>
#include <numeric>
#include <sstream>
#include <utility>

#include "analysis/drift/ParallelPasses.h"
#include "analysis/drift/STEMdriftCorrectionRecord.h"
#include "analysis/drift/ScanMergeKernels.h"
#include "analysis/drift/ScanMergeRefinementFunctions.h"
#include "core/numeric/Abort.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/Messages.h"
#include "core/numeric/PiConstants.h"
#include "core/progress/EngineHooks.h"


void ScanMergeObserver::log(const std::string& text) { Report(text.c_str()); }

void ScanMergeObserver::print(const std::string& text) { std::cout << text << std::flush; }

namespace {

constexpr double kHalfPi = 1.5707963267948966;
// The five probe offsets (Δx, Δy); the first, staying, wins ties.
constexpr int kProbes[5][2] = {{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}};

bool aborted() { return gAbort.load(std::memory_order_relaxed); }

template <typename... Args>
std::string format(const char* pattern, Args... args) {
  char text[512];
  std::snprintf(text, sizeof text, pattern, args...);
  return text;
}

// ---- work on the part threads ----------------------------------------------

// body(0) … body(count − 1) one after the other, for work on whole images
// that shares itself out to the engine's threads. Images handed to the part
// threads at once would split them unevenly: the first to ask for helpers
// takes every free thread and the others run on their own one.
void eachImage(int count, const std::function<void(int)>& body) {
  for (int i = 0; i < count; ++i) {
    ProcessEngineEvents();
    body(i);
  }
}

void buildImagesConcurrently(NSMergeStruct& m, const std::vector<int>& images) {
  eachImage(int(images.size()), [&](int i) { makeImageConcurrent(m, images[size_t(i)], nullptr); });
}

std::vector<int> allImages(const NSMergeStruct& m) {
  std::vector<int> v(size_t(std::max(m.numImages, 0)));
  std::iota(v.begin(), v.end(), 0);
  return v;
}

// ---- geometry -----------------------------------------------------------------

double fractionalPart(double v) { return v - std::trunc(v); }

double snapDirection(double c) {
  if (std::fabs(std::fabs(c) - 1.0) < 0.001) return c < 0 ? -1.0 : 1.0;
  if (std::fabs(c) < 0.001) return 0.0;
  return c;
}

// Ideal origins of a drift-free scan at the image's angle, centred on the
// grid, with line 0 on whole grid units; and the image's direction.
void placeIdealRaster(NSMergeStruct& m, int image) {
  const uint64_t k = uint64_t(image), lines = m.numLines(), pixels = m.pixelsPerLine();
  const double theta = (*m.scanAngles)[k] * kPi / 180.0;
  const double c = std::cos(theta), s = std::sin(theta);
  const double rows = m.imageSize[0], cols = m.imageSize[1];
  const double b = -double(pixels) / 2.0;
  double fx = 0, fy = 0;
  NArray3D<double>& o = *m.scanOrigins;
  for (uint64_t l = 0; l < lines; ++l) {
    const double a = double(l) - double(lines) / 2.0;
    const double x = a * c - b * s + rows / 2.0, y = a * s + b * c + cols / 2.0;
    if (l == 0) {
      fx = fractionalPart(x);
      fy = fractionalPart(y);
    }
    o(0, l, k) = x - fx;
    o(1, l, k) = y - fy;
  }
  (*m.scanDirections)(0, k) = snapDirection(std::cos(theta + kHalfPi));
  (*m.scanDirections)(1, k) = snapDirection(std::sin(theta + kHalfPi));
}

int partnerImage(const NSMergeStruct& m, int image) {
  const NArray2D<double>& d = *m.scanDirections;
  const double dx = d(0, uint64_t(image)), dy = d(1, uint64_t(image));
  int best = 0;
  double bestDot = std::numeric_limits<double>::max();
  for (int k = 0; k < m.numImages; ++k) {
    const double dot = std::fabs(d(0, uint64_t(k)) * dx + d(1, uint64_t(k)) * dy);
    if (dot < bestDot) {
      bestDot = dot;
      best = k;
    }
  }
  return best;
}

double planeValue(const NArray3D<double>& stack, uint64_t p, int image) {
  return stack[p + stack.nx * stack.ny * uint64_t(image)];
}

// ---- whole-image alignment and the point of best agreement ---------------------

NArray2D<double> hanningWindow(const NSMergeStruct& m) {
  const int rows = m.imageSize[0], cols = m.imageSize[1];
  const int lines = int(m.numLines()), pixels = int(m.pixelsPerLine());
  NArray2D<double> w{uint64_t(cols), uint64_t(rows)};
  const std::vector<double> hl = hanningLocal(lines), hp = hanningLocal(pixels);
  const int r0 = (rows - lines) / 2, c0 = (cols - pixels) / 2;
  ForEachBlock(uint64_t(std::max(lines, 0)), [&](uint64_t first, uint64_t last) {
    for (int l = int(first); l < int(last); ++l)
      for (int t = 0; t < pixels; ++t) {
        const int r = r0 + l, c = c0 + t;
        if (r >= 0 && r < rows && c >= 0 && c < cols) w(uint64_t(c), uint64_t(r)) = hl[size_t(l)] * hp[size_t(t)];
      }
  }, RowsPerBlock(uint64_t(std::max(pixels, 1))));
  return w;
}

// The image less its mean under the window, times the window. Without the
// mean taken off, the window's own spectrum, scaled by the mean and the same
// in every image, pulls the phase correlation towards zero shift: with all
// frequencies weighted alike, it outweighs the detail of images whose detail
// does not reach the cut-off.
NArray2D<double> windowedAboutMean(NArray2D<double> image, const NArray2D<double>& window) {
  using Part = std::pair<double, double>;  // Σ window · image, Σ window
  const Part sums = ReduceInBlocks(
      image.numel, Part{0.0, 0.0},
      [&](uint64_t first, uint64_t last) {
        Part part{0.0, 0.0};
        for (uint64_t p = first; p < last; ++p) {
          part.first += window[p] * image[p];
          part.second += window[p];
        }
        return part;
      },
      [](const Part& a, const Part& b) { return Part{a.first + b.first, a.second + b.second}; });
  const double mean = sums.second > 0 ? sums.first / sums.second : 0.0;
  ForEachBlock(image.numel, [&](uint64_t first, uint64_t last) {
    for (uint64_t p = first; p < last; ++p) image[p] = (image[p] - mean) * window[p];
  });
  return image;
}

void alignImagesToTheFirst(NSMergeStruct& m, ScanMergeObserver& observer) {
  const int n = m.numImages;
  if (n < 2) return;
  const NArray2D<double> window = hanningWindow(m);
  const NArray2D<double> reference = windowedAboutMean(m.imageTransform->plane(0), window);
  std::vector<std::pair<double, double>> shifts(static_cast<size_t>(n));
  eachImage(n - 1, [&](int i) {
    const int a = i + 1;
    const NArray2D<double> q = windowedAboutMean(m.imageTransform->plane(uint64_t(a)), window);
    shifts[size_t(a)] = m.alignPhaseCorrelation ? phaseCorrelationShift(reference, q, m.phaseCorrelationCutoff)
                                                : crossCorrelationShift(reference, q, 0.2);
  });
  for (int a = 1; a < n; ++a) {
    const auto [s0, s1] = shifts[size_t(a)];
    double dx = s1, dy = s0;
    if (m.alignPhaseCorrelation) {
      if (m.reportProgress)
        observer.log(format("\nImage Alignment Shifts between images (phaseCorrelation):  row = %.2f, col = %.2f\n",
                            s1, s0));
    } else {
      if (m.reportProgress)
        observer.log(format("\nImage Alignment Shifts between images (crossCorrelation):  row = %.2f, col = %.2f\n",
                            s1, s0));
      std::ostringstream line;
      line << "\nImage Alignment Shifts between images (crossCorrelationShift): " << "x = " << s1 << ", y = " << s0
           << "\n";
      observer.print(line.str());
      dx = -s1;
      dy = -s0;
    }
    for (uint64_t l = 0; l < m.numLines(); ++l) {
      (*m.scanOrigins)(0, l, uint64_t(a)) += dx;
      (*m.scanOrigins)(1, l, uint64_t(a)) += dy;
    }
  }
  std::vector<int> moved(size_t(n - 1));
  std::iota(moved.begin(), moved.end(), 1);
  buildImagesConcurrently(m, moved);
}

void findReferencePoint(NSMergeStruct& m, ScanMergeObserver& observer) {
  ProcessEngineEvents();
  const uint64_t rows = uint64_t(m.imageSize[0]), cols = uint64_t(m.imageSize[1]);
  const int n = m.numImages;
  const NArray3D<double>& t = *m.imageTransform;
  NArray2D<double> mean = t.sum(3);
  ForEachBlock(mean.numel, [&](uint64_t first, uint64_t last) {
    for (uint64_t p = first; p < last; ++p) mean[p] /= double(t.nz);
  });
  NArray2D<double> e(cols, rows);
  std::vector<char> full(e.numel);  // written by the workers: no bit packing
  ForEachBlock(rows, [&](uint64_t first, uint64_t last) {
    for (uint64_t x = first; x < last; ++x)
      for (uint64_t y = 0; y < cols; ++y) {
        const uint64_t p = y + cols * x;
        const double u = double(x) - double(rows) / 2, v = double(y) - double(cols) / 2;
        const double weight = 1 + u * u / (double(rows * rows) / 8) + v * v / (double(cols * cols) / 8);
        double total = 0, lowest = std::numeric_limits<double>::max();
        for (int k = 0; k < n; ++k) {
          total += std::fabs(planeValue(t, p, k) - mean[p]);
          lowest = std::min(lowest, planeValue(*m.imageDensity, p, k));
        }
        e[p] = total / double(n) * weight;
        full[p] = lowest == 1.0;
      }
  }, RowsPerBlock(cols));
  const double highest = ReduceInBlocks(
      e.numel, -std::numeric_limits<double>::max(),
      [&](uint64_t first, uint64_t last) {
        double part = -std::numeric_limits<double>::max();
        for (uint64_t p = first; p < last; ++p) part = std::max(part, e[p]);
        return part;
      },
      [](double a, double b) { return std::max(a, b); });
  ForEachBlock(e.numel, [&](uint64_t first, uint64_t last) {
    for (uint64_t p = first; p < last; ++p)
      if (!full[p]) e[p] = highest;
  });
  const NArray2D<double> disk = fspecialDiskNArray(31);
  NArray2D<double> ones(cols, rows);
  ForEachBlock(ones.numel, [&](uint64_t first, uint64_t last) { std::fill(ones.data + first, ones.data + last, 1.0); });
  NArray2D<double> smoothed = conv2FFT(e, disk, "same");
  smoothed /= conv2FFT(ones, disk, "same");
  // The first element of the lowest value.
  using Lowest = std::pair<double, uint64_t>;
  const Lowest least = ReduceInBlocks(
      smoothed.numel, Lowest{std::numeric_limits<double>::max(), 0},
      [&](uint64_t first, uint64_t last) {
        Lowest part{std::numeric_limits<double>::max(), first};
        for (uint64_t p = first; p < last; ++p)
          if (smoothed[p] < part.first) part = {smoothed[p], p};
        return part;
      },
      [](const Lowest& a, const Lowest& b) { return b.first < a.first ? b : a; });
  const uint64_t at = least.second;
  m.referencePoint[0] = int32_t(at / cols);
  m.referencePoint[1] = int32_t(at % cols);
  if (m.reportProgress)
    observer.log(format("\nMinimum of difference image at: row = %d, col = %d\n", m.referencePoint[0],
                        m.referencePoint[1]));
}

// ---- scoring lines --------------------------------------------------------------

// The reference one image's lines are scored against: the mean of the other
// images where their density exceeds the threshold, their overall mean
// where none does.
NArray2D<double> meanOfOtherImages(const NSMergeStruct& m, int image, double threshold) {
  const NArray3D<double>& t = *m.imageTransform;
  const NArray3D<double>& d = *m.imageDensity;
  NArray2D<double> g(t.nx, t.ny);
  std::vector<int> count(g.numel, 0);
  ForEachBlock(g.numel, [&](uint64_t first, uint64_t last) {
    for (uint64_t p = first; p < last; ++p) {
      double sum = 0;
      for (int k = 0; k < m.numImages; ++k)
        if (k != image && planeValue(d, p, k) > threshold) {
          sum += planeValue(t, p, k);
          ++count[p];
        }
      if (count[p] > 0) g[p] = sum / count[p];
    }
  });
  const auto covered = SumWhere(g.data, g.numel, [&](uint64_t p) { return count[p] > 0; });
  const double mu = covered.second ? covered.first / double(covered.second) : 0.0;
  ForEachBlock(g.numel, [&](uint64_t first, uint64_t last) {
    for (uint64_t p = first; p < last; ++p)
      if (count[p] == 0) g[p] = mu;
  });
  return g;
}

struct LineOutcome {
  bool visited = false;
  bool moved = false;
  double x = 0, y = 0;  // the new origin when moved
  double distance = 0;
};

// The five trials of one line against a fixed reference: positions clamped
// to the grid and sampled bilinearly. With bounds, every trial is first
// confined between the neighbours' projections on the line normal.
LineOutcome probeLine(const NSMergeStruct& m, const NArray2D<double>& g, int image, uint64_t line, double step,
                      const std::vector<double>* projections) {
  const uint64_t k = uint64_t(image), pixels = m.pixelsPerLine(), lines = m.numLines();
  const double dx = (*m.scanDirections)(0, k), dy = (*m.scanDirections)(1, k);
  const double nx = dy, ny = -dx;
  const double ox = (*m.scanOrigins)(0, line, k), oy = (*m.scanOrigins)(1, line, k);
  const double xMax = double(m.imageSize[0]) - 2, yMax = double(m.imageSize[1]) - 2;
  const uint64_t cols = uint64_t(m.imageSize[1]);
  const double* values = &(*m.scanLines)(0, line, k);
  double scores[5];
  double trials[5][2];
  for (int q = 0; q < 5; ++q) {
    double tx = ox + step * kProbes[q][0], ty = oy + step * kProbes[q][1];
    if (projections) {
      const double v = nx * tx + ny * ty;
      if (line > 0 && v < (*projections)[line - 1]) {
        const double shift = (*projections)[line - 1] - v;
        tx += shift * nx;
        ty += shift * ny;
      } else if (line + 1 < lines && v > (*projections)[line + 1]) {
        const double shift = (*projections)[line + 1] - v;
        tx += shift * nx;
        ty += shift * ny;
      }
    }
    trials[q][0] = tx;
    trials[q][1] = ty;
    double score = 0;
    for (uint64_t t = 0; t < pixels; ++t) {
      double x = tx + double(t) * dx, y = ty + double(t) * dy;
      if (!(x <= xMax)) x = xMax;
      if (x < 0) x = 0;
      if (!(y <= yMax)) y = yMax;
      if (y < 0) y = 0;
      const double r0 = std::floor(x), c0 = std::floor(y);
      const double fx = x - r0, fy = y - c0;
      const double* row0 = g.data + uint64_t(r0) * cols + uint64_t(c0);
      const double* row1 = row0 + cols;
      const double v = fx * fy * row1[1] + (1 - fx) * fy * row0[1] + (1 - fx) * (1 - fy) * row0[0] +
                       fx * (1 - fy) * row1[0];
      score += std::fabs(v - values[t]);
    }
    scores[q] = score;
  }
  int best = 0;
  for (int q = 1; q < 5; ++q)
    if (scores[q] < scores[best]) best = q;
  LineOutcome out;
  out.visited = true;
  if (best != 0) {
    out.moved = true;
    out.x = trials[best][0];
    out.y = trials[best][1];
    out.distance = std::hypot(out.x - ox, out.y - oy);
  }
  return out;
}

std::vector<double> projectionsOnNormal(const NSMergeStruct& m, int image) {
  const uint64_t k = uint64_t(image);
  const double dx = (*m.scanDirections)(0, k), dy = (*m.scanDirections)(1, k);
  std::vector<double> p(m.numLines());
  for (uint64_t l = 0; l < p.size(); ++l) p[l] = dy * (*m.scanOrigins)(0, l, k) - dx * (*m.scanOrigins)(1, l, k);
  return p;
}

// Applies a line's outcome: a move keeps the step, a stay reduces it.
void applyOutcome(NSMergeStruct& m, NArray2D<double>& steps, int image, uint64_t line, const LineOutcome& o,
                  double reduce) {
  if (o.moved) {
    (*m.scanOrigins)(0, line, uint64_t(image)) = o.x;
    (*m.scanOrigins)(1, line, uint64_t(image)) = o.y;
  } else {
    steps(line, uint64_t(image)) *= reduce;
  }
}

// ---- growing lines from the seed ------------------------------------------------

NArray1D<bool> startingColumn(const NSMergeStruct& m, int image) {
  NArray1D<bool> column(m.numLines());
  for (uint64_t l = 0; l < column.numel; ++l) column[l] = (*m.startingScanLines)(l, uint64_t(image));
  return column;
}

// The partner's image from its trusted lines, zero where its density is at
// or below the threshold.
NArray2D<double> partnerReference(NSMergeStruct& m, int partner, double threshold) {
  const NArray1D<bool> trusted = startingColumn(m, partner);
  makeImageConcurrent(m, partner, &trusted);
  NArray2D<double> g{uint64_t(m.imageSize[1]), uint64_t(m.imageSize[0])};
  ForEachBlock(g.numel, [&](uint64_t first, uint64_t last) {
    for (uint64_t p = first; p < last; ++p)
      if (planeValue(*m.imageDensity, p, partner) > threshold) g[p] = planeValue(*m.imageTransform, p, partner);
  });
  return g;
}

double nearestHalfAway(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

// The best of the five whole-pixel probes of a line placed at a predicted
// origin; probe pixels are clamped to the grid.
int bestProbe(const NSMergeStruct& m, const NArray2D<double>& g, int image, uint64_t line, double ox, double oy) {
  const uint64_t k = uint64_t(image);
  const double dx = (*m.scanDirections)(0, k), dy = (*m.scanDirections)(1, k);
  const int64_t rows = m.imageSize[0], cols = m.imageSize[1];
  const double* values = &(*m.scanLines)(0, line, k);
  double scores[5] = {0, 0, 0, 0, 0};
  const double lastRow = double(rows - 1), lastColumn = double(cols - 1);
  for (uint64_t t = 0; t < m.pixelsPerLine(); ++t) {
    const double u = nearestHalfAway(ox + double(t) * dx), w = nearestHalfAway(oy + double(t) * dy);
    if (u >= 1 && u < lastRow && w >= 1 && w < lastColumn) {
      // Inside the border no probe is clamped.
      const double* at = g.data + uint64_t(w) + uint64_t(cols) * uint64_t(u);
      const double v = values[t];
      scores[0] += std::fabs(at[0] - v);
      scores[1] += std::fabs(at[cols] - v);
      scores[2] += std::fabs(at[-cols] - v);
      scores[3] += std::fabs(at[1] - v);
      scores[4] += std::fabs(at[-1] - v);
      continue;
    }
    for (int q = 0; q < 5; ++q) {
      const double r = std::clamp(u + kProbes[q][0], 0.0, double(rows - 1));
      const double c = std::clamp(w + kProbes[q][1], 0.0, double(cols - 1));
      scores[q] += std::fabs(g[uint64_t(c) + uint64_t(cols) * uint64_t(r)] - values[t]);
    }
  }
  int best = 0;
  for (int q = 1; q < 5; ++q)
    if (scores[q] < scores[best]) best = q;
  return best;
}

// Aligns the image's lines ring by ring outwards from its seed against g.
// The aligned lines are always the run seed − r … seed + r, so every ring
// adds the line beyond each end, placed by extrapolation from its aligned
// neighbour: the lines below the seed and those above form two chains that
// do not meet, placed at once after the first ring. Calls firstRing after
// the first ring. False when stopped through gAbort.
bool growFromSeed(NSMergeStruct& m, const NArray2D<double>& g, int image, int seed, double shiftFactor,
                  const std::function<void()>& firstRing) {
  const int64_t lines = int64_t(m.numLines());
  const uint64_t k = uint64_t(image);
  NArray3D<double>& o = *m.scanOrigins;
  if (lines == 0) return true;
  double sx = 0, sy = 0;
  if (lines >= 2) {
    for (int64_t l = 0; l + 1 < lines; ++l) {
      sx += o(0, uint64_t(l + 1), k) - o(0, uint64_t(l), k);
      sy += o(1, uint64_t(l + 1), k) - o(1, uint64_t(l), k);
    }
    sx /= double(lines - 1);
    sy /= double(lines - 1);
  }
  // Places line l from its aligned neighbour `from`.
  const auto place = [&](int64_t l, int64_t from) {
    const double px = o(0, uint64_t(from), k) + sx * double(l - from);
    const double py = o(1, uint64_t(from), k) + sy * double(l - from);
    const int best = bestProbe(m, g, image, uint64_t(l), px, py);
    o(0, uint64_t(l), k) = px + kProbes[best][0] * shiftFactor;
    o(1, uint64_t(l), k) = py + kProbes[best][1] * shiftFactor;
  };
  if (seed <= 0 && seed >= lines - 1) return true;  // one line: nothing to grow
  if (aborted()) return false;
  ProcessEngineEvents();
  if (seed > 0) place(seed - 1, seed);
  if (seed + 1 < lines) place(seed + 1, seed);
  if (firstRing) firstRing();
  std::atomic<bool> stopped{false};
  ForEachTaskProcessingEvents(2, [&](int chain) {
    const int64_t step = chain == 0 ? -1 : 1;
    for (int64_t l = seed + 2 * step; l >= 0 && l < lines; l += step) {
      if (aborted()) {
        stopped = true;
        return;
      }
      place(l, l - step);
    }
  });
  return !stopped;
}

// ---- smoothing of origin tracks --------------------------------------------------

NArray1D<double> gaussianTrackKernel(double sigma) {
  const int r = int(std::ceil(3 * sigma));
  NArray1D<double> k(uint64_t(2 * r + 1));
  for (int d = -r; d <= r; ++d) k[uint64_t(d + r)] = std::exp(-double(d * d) / (2 * sigma * sigma));
  return k;
}

struct TrackSmoothing {
  NArray1D<double> kernel;
  NArray3D<double> normalisation;
};

TrackSmoothing trackSmoothing(const NSMergeStruct& m, double sigma) {
  TrackSmoothing s{gaussianTrackKernel(sigma), NArray3D<double>()};
  computeKDEnorm(m, s.kernel, s.normalisation);
  return s;
}

// Smooths each track's deviations from its straight line.
void smoothOrigins(NSMergeStruct& m, const TrackSmoothing& s, const NArray2D<double>& design, NArray3D<double>& fit) {
  computeLinearFit(fit, *m.scanOrigins, design);
  *m.scanOrigins -= fit;
  convolveScanOr(*m.scanOrigins, s.kernel, s.normalisation);
  *m.scanOrigins += fit;
}

// ---- the refinement ---------------------------------------------------------------

// An image's planes as they were before a trial.
struct KeptImage {
  int image;
  NArray2D<double> transform, density;
};

KeptImage keepImage(const NSMergeStruct& m, int image) {
  return {image, m.imageTransform->plane(uint64_t(image)), m.imageDensity->plane(uint64_t(image))};
}

void restoreImage(NSMergeStruct& m, const KeptImage& kept) {
  const uint64_t k = uint64_t(kept.image);
  CopyInBlocks(&(*m.imageTransform)(0, 0, k), kept.transform.data, kept.transform.numel * sizeof(double));
  CopyInBlocks(&(*m.imageDensity)(0, 0, k), kept.density.data, kept.density.numel * sizeof(double));
}

class Refinement {
public:
  Refinement(NSMergeStruct& m, ScanMergeObserver& observer) : m(m), observer(observer) {}
  void run();

private:
  bool initialIteration(int iteration, const TrackSmoothing* smoothing);
  void globalAlignmentCheck(uint64_t q, double mad);
  void refineAllLines(uint64_t q, double mad);
  double meanAbsoluteDifference() const;
  void end(bool cancelled) { observer.refinementEnded(cancelled); }
  void log(const std::string& text) {
    if (m.reportProgress) observer.log(text);
  }

  NSMergeStruct& m;
  ScanMergeObserver& observer;
  int n = 0;
  uint64_t lines = 0, pixels = 0;
  NArray2D<double> design;
  NArray3D<double> fit;
  NArray2D<double> steps;
  NArray2D<double> window;
  NArray1D<int> startLines;
  double sigma0 = 0;
  double pixelsMoved = 0;
  double scanMedian = 0;
  bool scanMedianKnown = false;
};

void Refinement::run() {
  n = m.numImages;
  lines = m.numLines();
  pixels = m.pixelsPerLine();
  const uint64_t rows = uint64_t(m.imageSize[0]), cols = uint64_t(m.imageSize[1]);
  design = NArray2D<double>(2, lines);
  for (uint64_t l = 0; l < lines; ++l) design(1, l) = double(l);
  fit = NArray3D<double>(2, lines, uint64_t(n));
  sigma0 = double(pixels + lines) * 0.5 * 0.03125;
  std::unique_ptr<TrackSmoothing> initialSmoothing;
  if (sigma0 > 0) initialSmoothing = std::make_unique<TrackSmoothing>(trackSmoothing(m, sigma0));
  ProcessEngineEvents();
  observer.refinementStarted();
  m.startingScanLines = std::make_unique<NArray2D<bool>>(lines, uint64_t(n));
  startLines = NArray1D<int>(uint64_t(n));

  for (int it = 0; it < m.numInitialGlobalIterations; ++it)
    if (!initialIteration(it, initialSmoothing.get())) return end(true);

  ProcessEngineEvents();
  std::unique_ptr<TrackSmoothing> primarySmoothing;
  if (m.originWindowAverage > 0) {
    primarySmoothing = std::make_unique<TrackSmoothing>(trackSmoothing(m, m.originWindowAverage));
    fit.setZero();
  }
  log("\nBeginning primary refinement ...");
  ProcessEngineEvents();
  steps = NArray2D<double>(lines, uint64_t(n));
  for (uint64_t p = 0; p < steps.numel; ++p) steps[p] = m.refineInitialStep;
  m.refinementStats = std::make_unique<NArray2D<double>>(2, uint64_t(std::max(m.numRefinementCycles, 0) + 2));
  window = NArray2D<double>(cols, rows);
  const int64_t s = (int64_t(rows) + int64_t(cols)) / 6;
  ForEachBlock(rows, [&](uint64_t first, uint64_t last) {
    for (uint64_t r = first; r < last; ++r)
      for (uint64_t c = 0; c < cols; ++c) {
        const double u = double(c) - double(cols / 2), v = double(r) - double(rows / 2);
        window(c, r) = std::exp(-(u * u + v * v) / double(s * s));
      }
  }, RowsPerBlock(cols));
  observer.primaryRefinementStarted(m.graphProgress);

  const uint64_t cycles = uint64_t(std::max(m.numRefinementCycles, 0));
  for (uint64_t q = 0;;) {
    if (aborted()) return end(true);
    if (q >= cycles) {
      end(false);
      log("\nFinished refinement\nGenerating final image...");
      return;
    }
    ProcessEngineEvents();
    buildImagesConcurrently(m, allImages(m));
    const double mad = meanAbsoluteDifference();
    observer.refinementPoint(int(q), mad);
    (*m.refinementStats)(0, q) = double(q);
    (*m.refinementStats)(1, q) = mad;
    if (m.flagGlobalShift) {
      globalAlignmentCheck(q, mad);
      if (aborted()) return end(true);
    }
    ProcessEngineEvents();
    if (n > 0 && !aborted()) refineAllLines(q, mad);
    if (!aborted() && primarySmoothing) smoothOrigins(m, *primarySmoothing, design, fit);
    ProcessEngineEvents();
    ++q;
    if (pixelsMoved / double(n) < m.pixelsMovedThreshold) q = cycles;
    if (aborted()) return end(true);
  }
}

bool Refinement::initialIteration(int it, const TrackSmoothing* smoothing) {
  ProcessEngineEvents();
  for (uint64_t p = 0; p < m.startingScanLines->numel; ++p) (*m.startingScanLines)[p] = false;
  startLines.setZero();
  ForEachTaskProcessingEvents(n, [&](int a) { setStartingScanLines(m, startLines, a); });
  for (int a = 0; a < n; ++a) {
    if (aborted()) return false;
    ProcessEngineEvents();
    const int partner = partnerImage(m, a);
    ProcessEngineEvents();
    NArray2D<double> reference;
    if (m.referenceImage) {
      reference = *m.referenceImage;
    } else {
      ProcessEngineEvents();
      reference = partnerReference(m, partner, m.densityCutoff);
    }
    const bool done = growFromSeed(m, reference, a, startLines[uint64_t(a)], m.initialShiftMaximum, [&] {
      log(format("\nInitial refinement %d/%d of image %zu/%zu ....", it + 1, m.numInitialGlobalIterations,
                 size_t(a + 1), size_t(n)));
    });
    if (!done) return false;
  }
  if (aborted()) return false;
  ProcessEngineEvents();
  if (smoothing) smoothOrigins(m, *smoothing, design, fit);
  return true;
}

double Refinement::meanAbsoluteDifference() const {
  const NArray2D<double> d = calculateImageDifference(*m.imageTransform);
  return calculateMeanAbsoluteDifference(*m.imageDensity, d, *m.scanLines, m.densityCutoff);
}

void Refinement::globalAlignmentCheck(uint64_t q, double mad) {
  ProcessEngineEvents();
  log(format("\nChecking global alignment for refinement step %zu ...", size_t(q + 1)));
  const NArray3D<double> savedOrigins(*m.scanOrigins);
  const NArray2D<double> savedSteps(steps);
  // The scans do not change during the run: their median is taken once.
  if (!scanMedianKnown) {
    scanMedian = computeMedian(*m.scanLines);
    scanMedianKnown = true;
  }
  const double m0 = scanMedian;
  // Each image is masked by its own density, so the check does not depend
  // on the units of the scans.
  auto masked = [&](int image, double ramp) {
    const NArray2D<double> plane = m.imageTransform->plane(uint64_t(image));
    const NArray2D<double> mask = computeDensityMask(m.imageDensity->plane(uint64_t(image)), m.densityCutoff, ramp);
    // Blended into the median, then less the median: what lies outside the
    // image's data is 0, so the window's spectrum is no common part of the
    // images (see windowedAboutMean).
    NArray2D<double> out = applyDensityMask(plane, mask, m0);
    ForEachBlock(out.numel, [&](uint64_t first, uint64_t last) {
      for (uint64_t p = first; p < last; ++p) out[p] = (out[p] - m0) * window[p];
    });
    return out;
  };
  std::vector<NArray2D<double>> planes(static_cast<size_t>(n));
  eachImage(n, [&](int i) {
    if (!aborted()) planes[size_t(i)] = masked(i, i == 0 ? sigma0 : 64);
  });
  std::vector<std::pair<double, double>> shifts(static_cast<size_t>(n));
  std::vector<char> measured(size_t(n), 0);
  eachImage(std::max(n - 1, 0), [&](int i) {
    if (aborted()) return;
    shifts[size_t(i + 1)] = phaseCorrelationShift(planes[0], planes[size_t(i + 1)], 1.0);
    measured[size_t(i + 1)] = 1;
  });
  const double xMax = double(m.imageSize[0]) - 2, yMax = double(m.imageSize[1]) - 2;
  std::vector<int> shifted;
  for (int a = 1; a < n; ++a) {
    if (!measured[size_t(a)]) break;
    ProcessEngineEvents();
    const auto [ec, er] = shifts[size_t(a)];
    if (!(std::fabs(ec) + std::fabs(er) > m.minGlobalShift) || lines == 0) continue;
    bool inside = true;
    for (uint64_t l = 0; l < lines && inside; ++l) {
      const double x = (*m.scanOrigins)(0, l, uint64_t(a)) + er, y = (*m.scanOrigins)(1, l, uint64_t(a)) + ec;
      inside = x >= 0 && x < xMax && y >= 0 && y < yMax;
    }
    if (!inside) continue;
    for (uint64_t l = 0; l < lines; ++l) {
      (*m.scanOrigins)(0, l, uint64_t(a)) += er;
      (*m.scanOrigins)(1, l, uint64_t(a)) += ec;
      steps(l, uint64_t(a)) = m.refineInitialStep;
    }
    shifted.push_back(a);
  }
  // The images to be shifted were built from the saved origins at the top
  // of this cycle: kept, they are what building them again from those
  // origins would give.
  std::vector<KeptImage> kept;
  if (!m.flagGlobalShiftIncrease)
    for (int a : shifted) kept.push_back(keepImage(m, a));
  buildImagesConcurrently(m, shifted);
  if (aborted() || m.flagGlobalShiftIncrease) return;
  const double after = meanAbsoluteDifference();
  if (mad > after) {
    (*m.refinementStats)(0, q) = double(q);
    (*m.refinementStats)(1, q) = after;
    return;
  }
  *m.scanOrigins = savedOrigins;
  steps = savedSteps;
  // The images of the undone shifts go back to those of the restored
  // origins, so that the line refinement scores against what they hold.
  for (const KeptImage& image : kept) restoreImage(m, image);
  for (int a : shifted) observer.imageRebuiltAfterRestore(a);
}

void Refinement::refineAllLines(uint64_t q, double mad) {
  pixelsMoved = 0;
  // Every line of every image is scored against references and neighbour
  // bounds fixed for the pass, so all lines are probed at once; the moves
  // are then taken, and the progress written, in the order of a pass that
  // visits image after image and line after line.
  std::vector<NArray2D<double>> references(static_cast<size_t>(n));
  std::vector<std::vector<double>> projections(static_cast<size_t>(n));
  eachImage(n, [&](int a) {
    references[size_t(a)] = m.referenceImage ? *m.referenceImage : meanOfOtherImages(m, a, m.densityCutoff);
    if (m.flagPointOrder) projections[size_t(a)] = projectionsOnNormal(m, a);
  });
  std::vector<LineOutcome> outcomes(size_t(n) * lines);
  constexpr uint64_t kLinesPerTask = 16;
  const uint64_t tasksPerImage = (lines + kLinesPerTask - 1) / kLinesPerTask;
  ForEachTaskProcessingEvents(int(tasksPerImage * uint64_t(n)), [&](int task) {
    const int a = int(uint64_t(task) / tasksPerImage);
    const uint64_t first = (uint64_t(task) % tasksPerImage) * kLinesPerTask;
    for (uint64_t l = first; l < std::min(lines, first + kLinesPerTask); ++l) {
      if (aborted()) return;
      outcomes[size_t(a) * lines + l] = probeLine(m, references[size_t(a)], a, l, steps(l, uint64_t(a)),
                                                  m.flagPointOrder ? &projections[size_t(a)] : nullptr);
    }
  });
  for (int a = 0; a < n; ++a)
    for (uint64_t l = 0; l < lines; ++l) {
      const LineOutcome& o = outcomes[size_t(a) * lines + l];
      if (!o.visited) return;  // stopped here
      applyOutcome(m, steps, a, l, o, m.stepSizeReduce);
      pixelsMoved += o.distance;
      if (m.reportProgress && (l == 0 || l % 128 == 0 || l == lines - 1)) {
        const int percent = int(((double(l + 1) / double(lines)) + a) / double(n) * 100);
        log(format("\nMean Abs. Diff. = %f percent, iter. %zu,/%d, %d percent complete, %d px moved", mad * 100,
                   size_t(q + 1), m.numRefinementCycles, percent, int(nearestHalfAway(pixelsMoved))));
      }
    }
}

}  // namespace

std::vector<double> hanningLocal(int n) {
  std::vector<double> h(size_t(std::max(n, 0)));
  for (int i = 0; i < n; ++i) {
    const double s = std::sin(kPi * double(i + 1) / double(n + 1));
    h[size_t(i)] = s * s;
  }
  return h;
}

void merge01(const NArray1D<double>& scanAngles, const NArray3D<double>& scanImages, NSMergeStruct& m,
             ScanMergeObserver* observer) {
  ScanMergeObserver fallback;
  ScanMergeObserver& out = observer ? *observer : fallback;
  m.referenceImage.reset();
  m.scanAngles = std::make_unique<NArray1D<double>>(scanAngles);
  m.numImages = int32_t(scanAngles.numel);
  m.scanLines = std::make_unique<NArray3D<double>>(scanImages);
  const uint64_t pixels = scanImages.nx, lines = scanImages.ny, n = uint64_t(m.numImages);
  m.imageSize[0] = MergeGridExtent(m.paddingScale, int32_t(lines));
  m.imageSize[1] = MergeGridExtent(m.paddingScale, int32_t(pixels));
  const uint64_t rows = uint64_t(std::max(m.imageSize[0], 0)), cols = uint64_t(std::max(m.imageSize[1], 0));
  m.scanOrigins = std::make_unique<NArray3D<double>>(2, lines, n);
  m.scanDirections = std::make_unique<NArray2D<double>>(2, n);
  m.imageTransform = std::make_unique<NArray3D<double>>(cols, rows, n);
  m.imageDensity = std::make_unique<NArray3D<double>>(cols, rows, n);
  for (int k = 0; k < m.numImages; ++k) {
    ProcessEngineEvents();
    placeIdealRaster(m, k);
  }
  buildImagesConcurrently(m, allImages(m));
  alignImagesToTheFirst(m, out);
  findReferencePoint(m, out);
}

void merge02(NSMergeStruct& m, ScanMergeObserver* observer) {
  ScanMergeObserver fallback;
  Refinement(m, observer ? *observer : fallback).run();
}

void setStartingScanLines(NSMergeStruct& m, NArray1D<int>& startLines, int image) {
  const uint64_t k = uint64_t(image), lines = m.numLines(), pixels = m.pixelsPerLine();
  if (lines == 0) {
    startLines[k] = 0;
    return;
  }
  const double dx = (*m.scanDirections)(0, k), dy = (*m.scanDirections)(1, k);
  const double xr = m.referencePoint[0], yr = m.referencePoint[1];
  const double g = xr * (-dy) + yr * dx, norm = std::sqrt(dx * dx + dy * dy);
  std::vector<double> dist(lines);
  for (uint64_t l = 0; l < lines; ++l)
    dist[l] = std::fabs((*m.scanOrigins)(0, l, k) * (-dy) + (*m.scanOrigins)(1, l, k) * dx - g) / norm;
  startLines[k] = minIndex(dist);
  const double tau = double(pixels + lines) * 0.5 * 0.0625;
  for (uint64_t l = 0; l < lines; ++l)
    if (dist[l] < tau) (*m.startingScanLines)(l, k) = true;
}

void setInitialOrigins(NSMergeStruct& m, int image) {
  placeIdealRaster(m, image);
  ProcessEngineEvents();
  makeImageConcurrent(m, image, nullptr);
}

void performInitialAlignment(NSMergeStruct& m, NArray1D<int>& startLines, double densityThreshold, int image) {
  const int partner = partnerImage(m, image);
  const NArray2D<double> reference = partnerReference(m, partner, densityThreshold);
  growFromSeed(m, reference, image, startLines[uint64_t(image)], 0.25, {});
}

void refineScanLines(NSMergeStruct& m, NArray2D<double>& stepSizes, double densityThreshold, int image) {
  const NArray2D<double> reference = meanOfOtherImages(m, image, densityThreshold);
  const std::vector<double> projections = projectionsOnNormal(m, image);
  const uint64_t lines = m.numLines();
  std::vector<LineOutcome> outcomes(lines);
  ForEachTaskProcessingEvents(int(lines), [&](int l) {
    if (aborted()) return;
    outcomes[size_t(l)] = probeLine(m, reference, image, uint64_t(l), stepSizes(uint64_t(l), uint64_t(image)),
                                    &projections);
  });
  for (uint64_t l = 0; l < lines; ++l) {
    if (!outcomes[l].visited) return;
    applyOutcome(m, stepSizes, image, l, outcomes[l], 0.5);
  }
}
