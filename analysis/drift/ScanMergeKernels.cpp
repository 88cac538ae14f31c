#include "analysis/drift/ScanMergeKernels.h"

#include <cmath>
#include <cstring>
#include <algorithm>
#include <limits>
#include <vector>

#include "analysis/drift/ParallelPasses.h"
#include "core/numeric/ArrayFFT.h"
#include "core/progress/ParallelParts.h"

namespace {

constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kNoTarget = 1e9;

// Copies b into frame at the placement offsets.
void place(NArray2D<double>& frame, const NArray2D<double>& b) {
  const uint64_t ox = placementOffset(b.nx, frame.nx), oy = placementOffset(b.ny, frame.ny);
  for (uint64_t j = 0; j < b.ny && oy + j < frame.ny; ++j)
    for (uint64_t i = 0; i < b.nx && ox + i < frame.nx; ++i) frame(ox + i, oy + j) = b(i, j);
}

NArray2D<double> kernelFrame(uint64_t w, uint64_t h, const NArray2D<double>& b, bool centre) {
  NArray2D<double> k(w, h);
  place(k, b);
  if (centre) k.circShift(double(w / 2), double(h / 2));
  return k;
}

void forwardThrough(fftw_plan plan, NArray2D<double>& a) {
  a.makeComplex();
  if (plan && a.numel > 0) FFTW(a.data, plan);
  a.fourierSpace = 1;
}

NArray2D<double> cut(const NArray2D<double>& full, uint64_t x0, uint64_t y0, uint64_t w, uint64_t h) {
  NArray2D<double> r(w, h);
  for (uint64_t j = 0; j < h; ++j)
    for (uint64_t i = 0; i < w; ++i) r(i, j) = full(x0 + i, y0 + j);
  return r;
}

NArray2D<double> sameFromFull(const NArray2D<double>& full, const NArray2D<double>& a, const NArray2D<double>& b) {
  const uint64_t x0 = b.nx > 0 ? (b.nx - 1) / 2 : 0, y0 = b.ny > 0 ? (b.ny - 1) / 2 : 0;
  return cut(full, x0, y0, a.nx, a.ny);
}

convolutionMode modeOf(const std::string& shape) { return ConvolutionModeFromName(shape.c_str()); }

// Frequency index in FFT order as a signed index.
double signedFrequency(uint64_t k, uint64_t n) { return k > n / 2 ? double(k) - double(n) : double(k); }

void applyCutoff(NArray2D<double>& f, double cutoff) {
  const double c2 = cutoff * cutoff;
  ForEachBlock(f.ny, [&](uint64_t first, uint64_t last) {
    for (uint64_t l = first; l < last; ++l) {
      const double fy = signedFrequency(l, f.ny) / double(f.ny);
      for (uint64_t k = 0; k < f.nx; ++k) {
        const double fx = signedFrequency(k, f.nx) / double(f.nx);
        if (fx * fx + fy * fy > c2) {
          const uint64_t p = k + f.nx * l;
          f.data[2 * p] = f.data[2 * p + 1] = 0.0;
        }
      }
    }
  }, RowsPerBlock(f.nx));
}

void conjugate(NArray2D<double>& f) {
  ForEachBlock(f.numel, [&](uint64_t first, uint64_t last) {
    for (uint64_t p = first; p < last; ++p) f.data[2 * p + 1] = -f.data[2 * p + 1];
  });
}

// x[0] + i x[1] becomes re + i im brought to magnitude 1 keeping its phase
// (cos θ, sin θ); 0 has phase 0.
inline void setUnitMagnitude(double* x, double re, double im) {
  const double modulus = std::sqrt(re * re + im * im);
  if (modulus == 0.0) {
    x[0] = 1.0;
    x[1] = 0.0;
  } else {
    x[0] = re / modulus;
    x[1] = im / modulus;
  }
}

// Every element to magnitude 1 keeping its phase.
void unitMagnitudes(NArray2D<double>& f) {
  ForEachBlock(f.numel, [&](uint64_t first, uint64_t last) {
    for (uint64_t p = first; p < last; ++p) setUnitMagnitude(f.data + 2 * p, f.data[2 * p], f.data[2 * p + 1]);
  });
}

// conj(FB) for a copy of b, with FA = fft(a) multiplied by it.
NArray2D<double> correlationSpectrum(const NArray2D<double>& a, const NArray2D<double>& b) {
  NArray2D<double> fa(a), fb(b);
  fa.fft();
  fb.fft();
  conjugate(fb);
  fa *= fb;
  return fa;
}

uint64_t firstMaximum(const NArray2D<double>& s) {
  double best = -std::numeric_limits<double>::max();
  uint64_t at = 0;
  for (uint64_t p = 0; p < s.numel; ++p)
    if (s.data[p] > best) {
      best = s.data[p];
      at = p;
    }
  return at;
}

}  // namespace

uint64_t placementOffset(uint64_t n, uint64_t frame) {
  if (n > frame) return 0;
  const uint64_t offset = (frame - n) / 2 + n % 2;
  return offset + n > frame ? 0 : offset;
}

NArray2D<double> fspecialDiskNArray(int radius) {
  const int n = 2 * radius + 1;
  const double r = radius;
  NArray2D<double> k{uint64_t(n), uint64_t(n)};
  double total = 0.0;
  for (int row = 0; row < n; ++row)
    for (int col = 0; col < n; ++col) {
      const double dx = col - radius, dy = row - radius;
      const double o = std::sqrt(dx * dx + dy * dy);
      int inside = 0;
      double lo = std::numeric_limits<double>::max(), hi = 0.0;
      for (double cx : {dx - 0.5, dx + 0.5})
        for (double cy : {dy - 0.5, dy + 0.5}) {
          const double c = std::sqrt(cx * cx + cy * cy);
          if (c <= r) ++inside;
          lo = std::min(lo, c);
          hi = std::max(hi, c);
        }
      double w = 0.0;
      switch (inside) {
        case 0: w = 0.0; break;
        case 1: w = 0.5 * (r - lo) * (r - lo) / ((o - lo) * (o - lo)); break;
        case 2: w = r >= o ? 0.5 + 0.5 * (r - o) / (hi - o) : 0.5 * (r - lo) / (o - lo); break;
        case 3: w = 1.0 - 0.5 * (hi - r) * (hi - r) / ((hi - o) * (hi - o)); break;
        default: w = 1.0; break;
      }
      k(uint64_t(col), uint64_t(row)) = w;
      total += w;
    }
  for (uint64_t p = 0; p < k.numel; ++p) k.data[p] /= total;
  return k;
}

NArray2D<double> fspecialNArray(const std::string& type, int n, double sigma) {
  if (type == "disk") return fspecialDiskNArray(n);
  if (n <= 0) return NArray2D<double>();
  const uint64_t size = uint64_t(n);
  NArray2D<double> k(size, size);
  const int half = n / 2;
  if (type != "gaussian") {
    k(uint64_t(half), uint64_t(half)) = 1.0;
    return k;
  }
  double total = 0.0;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const double u = x - half, v = y - half;
      const double value = std::exp(-(u * u + v * v) / (2.0 * sigma * sigma));
      k(uint64_t(x), uint64_t(y)) = value;
      total += value;
    }
  for (uint64_t p = 0; p < k.numel; ++p) {
    k.data[p] /= total;
    if (k.data[p] < 1e-6) k.data[p] = 0.0;
  }
  return k;
}

NArray2D<double> fspecialNArray(const std::string& type, int n) { return fspecialNArray(type, n, 1.0); }

NArray2D<double> createGaussianMask(uint64_t nx, uint64_t ny, double sigma) {
  NArray2D<double> m(nx, ny);
  const double cx = double(nx / 2), cy = double(ny / 2);
  for (uint64_t y = 0; y < ny; ++y)
    for (uint64_t x = 0; x < nx; ++x) {
      const double u = double(x) - cx, v = double(y) - cy;
      m(x, y) = std::exp(-(u * u + v * v) / (sigma * sigma));
    }
  return m;
}

namespace {

// The passes below visit the elements of a mask in tiles of kTileColumns
// columns of one row; a band's tiles far from every target are passed over.
constexpr int64_t kTileColumns = 16;

// Which tiles of a w × h mask hold elements the chamfer passes visit:
// tile t of row y is visited when it holds an element that is no target
// and lies within `range` rows and `range` columns of a target of these
// rows (all tiles with such an element when range ≥ h and ≥ w).
struct VisitedTiles {
  int64_t w = 0, h = 0, tiles = 0;
  const uint8_t* visit = nullptr;  // h × tiles
  int64_t firstColumn(int64_t t) const { return t * kTileColumns; }
  int64_t endColumn(int64_t t) const { return std::min(w, (t + 1) * kTileColumns); }
};

// Whether the bytes of bools [first, last) hold a true and a false.
std::pair<bool, bool> trueAndFalseIn(const bool* first, const bool* last) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;  // eight bytes of true
  bool anyTrue = false, anyFalse = false;
  for (; first + 8 <= last && !(anyTrue && anyFalse); first += 8) {
    uint64_t word;
    std::memcpy(&word, first, 8);
    anyTrue = anyTrue || word != 0;
    anyFalse = anyFalse || word != kOnes;
  }
  for (; first < last; ++first) (*first ? anyTrue : anyFalse) = true;
  return {anyTrue, anyFalse};
}

VisitedTiles visitedTiles(const bool* m, int64_t w, int64_t h, int64_t range, std::vector<uint8_t>& visit) {
  const int64_t tiles = (w + kTileColumns - 1) / kTileColumns;
  const int64_t spread = std::min(tiles, (range + kTileColumns - 1) / kTileColumns);
  thread_local std::vector<uint8_t> targets, others;  // per row and tile
  targets.resize(size_t(h * tiles));
  others.resize(size_t(h * tiles));
  for (int64_t y = 0; y < h; ++y)
    for (int64_t t = 0; t < tiles; ++t) {
      const bool* row = m + y * w;
      const auto [anyTarget, anyOther] = trueAndFalseIn(row + t * kTileColumns,
                                                         row + std::min(w, (t + 1) * kTileColumns));
      targets[size_t(y * tiles + t)] = anyTarget;
      others[size_t(y * tiles + t)] = anyOther;
    }
  // Tiles of a row within `spread` tiles of one of the row's targets: every
  // element within range columns of a target of the row.
  thread_local std::vector<uint8_t> nearInRow;
  nearInRow.resize(size_t(h * tiles));
  for (int64_t y = 0; y < h; ++y) {
    const uint8_t* in = targets.data() + y * tiles;
    uint8_t* out = nearInRow.data() + y * tiles;
    for (int64_t t = 0, last = -spread - 1; t < tiles; ++t) {
      if (in[t]) last = t;
      out[t] = t - last <= spread;
    }
    for (int64_t t = tiles - 1, next = tiles + spread; t >= 0; --t) {
      if (in[t]) next = t;
      out[t] |= next - t <= spread;
    }
  }
  // Then within range rows, counted per tile column as the window moves.
  thread_local std::vector<int32_t> window;
  window.assign(size_t(tiles), 0);
  const auto addRow = [&](int64_t y, int32_t sign) {
    for (int64_t t = 0; t < tiles; ++t) window[size_t(t)] += sign * nearInRow[size_t(y * tiles + t)];
  };
  for (int64_t y = 0; y <= std::min(range, h - 1); ++y) addRow(y, 1);
  visit.resize(size_t(h * tiles));
  for (int64_t y = 0; y < h; ++y) {
    for (int64_t t = 0; t < tiles; ++t)
      visit[size_t(y * tiles + t)] = window[size_t(t)] > 0 && others[size_t(y * tiles + t)];
    if (y + range + 1 < h) addRow(y + range + 1, 1);
    if (y - range >= 0) addRow(y - range, -1);
  }
  return VisitedTiles{w, h, tiles, visit.data()};
}

// Two raster passes of the 3 × 3 chamfer (1, √2) over the w × h mask m,
// which give the exact 8-connected path length within its rows: every
// shortest path to a target can be ordered into moves the forward pass
// makes followed by moves the backward pass makes. Each element keeps its
// path as counts of straight and diagonal steps, and its distance is formed
// from those counts, so no rounding accumulates along long paths.
//
// The passes visit the elements that are no target in the visited tiles,
// and let paths pass on them only; targets start paths. The thread's count
// buffers hold "no path" (straight count −1) wherever no passes are under
// way, so an element the passes do not visit is never a path's step.
class ChamferPaths {
public:
  ChamferPaths(const bool* m, const VisitedTiles& tiles) : m(m), tiles(tiles), w(tiles.w), h(tiles.h) {
    thread_local std::vector<int32_t> straightCounts, diagonalCounts;
    straightCounts.resize(std::max(straightCounts.size(), size_t(w * h)), -1);
    diagonalCounts.resize(straightCounts.size());
    straight = straightCounts.data();
    diagonal = diagonalCounts.data();
    eachVisited(false, [&](int64_t p, int64_t x, int64_t y) {
      Path best;
      if (y > 0) {
        if (x > 0) best = shorter(best, p - w - 1, true);
        best = shorter(best, p - w, false);
        if (x + 1 < w) best = shorter(best, p - w + 1, true);
      }
      if (x > 0) best = shorter(best, p - 1, false);
      keep(p, best);
    });
    eachVisited(true, [&](int64_t p, int64_t x, int64_t y) {
      Path best = pathOf(p);
      if (y + 1 < h) {
        if (x + 1 < w) best = shorter(best, p + w + 1, true);
        best = shorter(best, p + w, false);
        if (x > 0) best = shorter(best, p + w - 1, true);
      }
      if (x + 1 < w) best = shorter(best, p + 1, false);
      keep(p, best);
    });
  }
  ~ChamferPaths() {
    eachVisited(false, [&](int64_t p, int64_t, int64_t) { straight[p] = -1; });
  }
  ChamferPaths(const ChamferPaths&) = delete;
  ChamferPaths& operator=(const ChamferPaths&) = delete;

  // The distances of row y into out[0 … w − 1]: 0 on a target, kNoTarget
  // where no path came.
  void writeRow(int64_t y, double* out) const {
    const bool* row = m + y * w;
    for (int64_t t = 0; t < tiles.tiles; ++t) {
      const int64_t x0 = tiles.firstColumn(t), x1 = tiles.endColumn(t);
      if (tiles.visit[y * tiles.tiles + t])
        for (int64_t x = x0; x < x1; ++x) out[x] = row[x] ? 0.0 : pathOf(y * w + x).length;
      else
        for (int64_t x = x0; x < x1; ++x) out[x] = row[x] ? 0.0 : kNoTarget;
    }
  }

private:
  // Counts of straight and diagonal steps and the length they make;
  // straight −1: no path.
  struct Path {
    int32_t straight = -1, diagonal = 0;
    double length = kNoTarget;
  };
  static double lengthOf(int32_t a, int32_t b) { return double(a) + double(b) * kSqrt2; }
  Path pathOf(int64_t p) const {
    return straight[p] < 0 ? Path{} : Path{straight[p], diagonal[p], lengthOf(straight[p], diagonal[p])};
  }
  void keep(int64_t p, const Path& path) {
    straight[p] = path.straight;
    diagonal[p] = path.diagonal;
  }

  // The shorter of `best` and the path through neighbour q and one more
  // step (`best` when as long).
  Path shorter(const Path& best, int64_t q, bool diag) const {
    int32_t a = 0, b = 0;
    if (!m[q]) {
      a = straight[q];
      if (a < 0) return best;
      b = diagonal[q];
    }
    a += diag ? 0 : 1;
    b += diag ? 1 : 0;
    const double length = lengthOf(a, b);
    return length < best.length ? Path{a, b, length} : best;
  }

  // f(p, x, y) for the visited elements, row after row and left to right
  // (or the reverse order when `backward`).
  template <class F>
  void eachVisited(bool backward, F f) const {
    for (int64_t r = 0; r < h; ++r) {
      const int64_t y = backward ? h - 1 - r : r;
      for (int64_t i = 0; i < tiles.tiles; ++i) {
        const int64_t t = backward ? tiles.tiles - 1 - i : i;
        if (!tiles.visit[y * tiles.tiles + t]) continue;
        const int64_t x0 = tiles.firstColumn(t), x1 = tiles.endColumn(t);
        for (int64_t k = 0; k < x1 - x0; ++k) {
          const int64_t x = backward ? x1 - 1 - k : x0 + k, p = y * w + x;
          if (!m[p]) f(p, x, y);
        }
      }
    }
  }

  const bool* m;
  VisitedTiles tiles;
  int64_t w, h;
  int32_t* straight = nullptr;
  int32_t* diagonal = nullptr;
};

}  // namespace

NArray2D<double> bwdist(const NArray2D<bool>& mask) {
  NArray2D<double> d = NArray2D<double>::unfilled(mask.nx, mask.ny);
  const int64_t w = int64_t(mask.nx), h = int64_t(mask.ny);
  if (d.numel == 0) return d;
  thread_local std::vector<uint8_t> visit;
  const VisitedTiles tiles = visitedTiles(mask.data, w, h, std::max(w, h), visit);
  const ChamferPaths paths(mask.data, tiles);
  for (int64_t y = 0; y < h; ++y) paths.writeRow(y, d.data + y * w);
  return d;
}

// A distance below `reach` comes from a target fewer than `reach` rows and
// columns away along a path within the box of the two, so bands of rows,
// each passed with `reach` rows more on either side and only where a target
// is that near, give it exactly; any other distance comes out at least
// `reach`.
NArray2D<double> bwdistWithin(const NArray2D<bool>& mask, double reach) {
  const int64_t w = int64_t(mask.nx), h = int64_t(mask.ny);
  const int64_t range = std::isfinite(reach) ? int64_t(std::ceil(std::max(reach, 0.0))) : h;
  const int64_t halo = range + 1;
  // At most eight bands (as many as the threads the merge is made for, and
  // evenly shared by 1, 2 or 4), of at least twice the halo, so that no
  // more than twice the passes' work is done: a band's work is its rows and
  // two halos, and more bands than threads add halos without adding speed.
  const int64_t band = std::max({int64_t(64), 2 * halo, (h + 7) / 8});
  if (w == 0 || band + 2 * halo >= h) return bwdist(mask);
  NArray2D<double> d = NArray2D<double>::unfilled(mask.nx, mask.ny);  // every band writes its rows
  const int64_t bands = (h + band - 1) / band;
  RunForEachIndex(int(bands), [&](int b) {
    const int64_t y0 = int64_t(b) * band, y1 = std::min(h, y0 + band);
    const int64_t lo = std::max<int64_t>(0, y0 - halo), hi = std::min(h, y1 + halo);
    const bool* m = mask.data + lo * w;
    thread_local std::vector<uint8_t> visit;
    const VisitedTiles tiles = visitedTiles(m, w, hi - lo, range, visit);
    const ChamferPaths paths(m, tiles);
    for (int64_t y = y0; y < y1; ++y) paths.writeRow(y - lo, d.data + y * w);
  });
  return d;
}

NArray2D<double> pad(const NArray2D<double>& a, int newNx, int newNy, float value) {
  NArray2D<double> r(uint64_t(std::max(newNx, 0)), uint64_t(std::max(newNy, 0)));
  for (uint64_t p = 0; p < r.numel; ++p) r.data[p] = double(value);
  place(r, a);
  return r;
}

NArray2D<bool> computeSub(const NArray3D<double>* stack) {
  if (stack == nullptr) return NArray2D<bool>();
  NArray2D<bool> r(stack->nx, stack->ny);
  for (uint64_t j = 0; j < stack->ny; ++j)
    for (uint64_t i = 0; i < stack->nx; ++i) {
      double low = std::numeric_limits<double>::max();
      for (uint64_t k = 0; k < stack->nz; ++k) low = std::min(low, (*stack)(i, j, k));
      r(i, j) = stack->nz > 0 && low == 1.0;
    }
  return r;
}

NArray2D<double> periodicKernelFrame(uint64_t nx, uint64_t ny, const NArray2D<double>& b, bool centre) {
  NArray2D<double> k;
  if (b.nx < nx || b.ny < ny) {
    k = NArray2D<double>(nx, ny);
    place(k, b);
  } else {
    k = b;
  }
  if (centre) k.circShift(double(k.nx / 2), double(k.ny / 2));
  return k;
}

NArray2D<double> conv2D(const NArray2D<double>& a, const NArray2D<double>& b, bool centre) {
  const uint64_t w = a.nx + b.nx - 1, h = a.ny + b.ny - 1;
  NArray2D<double> p = pad(a, int(w), int(h), 0.0f);
  NArray2D<double> k = kernelFrame(w, h, b, centre);
  p.fft();
  k.fft();
  p *= k;
  p.ifft(false, true);
  return p;
}

NArray2D<double> conv2D(fftw_plan forward, fftw_plan backward, const NArray2D<double>& a, const NArray2D<double>& b,
                        bool centre) {
  const uint64_t w = a.nx + b.nx - 1, h = a.ny + b.ny - 1;
  NArray2D<double> p = pad(a, int(w), int(h), 0.0f);
  NArray2D<double> k = kernelFrame(w, h, b, centre);
  forwardThrough(forward, p);
  forwardThrough(forward, k);
  p *= k;
  p.ifft(backward, false, true);
  return p;
}

NArray2D<double> conv2(const NArray2D<double>& a, const NArray2D<double>& b, convolutionMode mode, bool centre) {
  if (mode == fullConvolution) return conv2D(a, b, centre);
  if (mode == sameConvolution) return sameFromFull(conv2D(a, b, centre), a, b);
  NArray2D<double> r(a);
  NArray2D<double> k = periodicKernelFrame(a.nx, a.ny, b, centre);
  r.fft();
  k.fft();
  r *= k;
  r.ifft(false, true);
  return r;
}

NArray2D<double> conv2(fftw_plan forward, fftw_plan backward, const NArray2D<double>& a, const NArray2D<double>& b,
                       convolutionMode mode, bool centre) {
  if (mode == fullConvolution) return conv2D(forward, backward, a, b, centre);
  if (mode == sameConvolution) return sameFromFull(conv2D(forward, backward, a, b, centre), a, b);
  NArray2D<double> r(a);
  NArray2D<double> k = periodicKernelFrame(a.nx, a.ny, b, centre);
  forwardThrough(forward, r);
  forwardThrough(forward, k);
  r *= k;
  r.ifft(backward, false, true);
  return r;
}

NArray2D<double> conv2FFT(const NArray2D<double>& a, const NArray2D<double>& b, const std::string& shape) {
  return conv2(a, b, modeOf(shape), true);
}

NArray2D<double> conv2FFT(fftw_plan forward, fftw_plan backward, const NArray2D<double>& a, const NArray2D<double>& b,
                          const std::string& shape) {
  return conv2(forward, backward, a, b, modeOf(shape), true);
}

NArray2D<double> conv2D(const NArray2D<double>& a, const NArray2D<double>& b) {
  if (a.numel == 0 || b.numel == 0) return NArray2D<double>();
  NArray2D<double> r(a.nx + b.nx - 1, a.ny + b.ny - 1);
  for (uint64_t y = 0; y < a.ny; ++y)
    for (uint64_t x = 0; x < a.nx; ++x) {
      const double av = a(x, y);
      for (uint64_t v = 0; v < b.ny; ++v)
        for (uint64_t u = 0; u < b.nx; ++u) r(x + u, y + v) += av * b(u, v);
    }
  return r;
}

NArray2D<double> conv2(const NArray2D<double>& a, const NArray2D<double>& b, const std::string& shape) {
  NArray2D<double> full = conv2D(a, b);
  if (full.numel == 0) return full;
  if (shape == "same") return sameFromFull(full, a, b);
  if (shape == "valid") {
    if (b.nx > a.nx || b.ny > a.ny) return NArray2D<double>();
    return cut(full, b.nx - 1, b.ny - 1, a.nx - b.nx + 1, a.ny - b.ny + 1);
  }
  return full;
}

namespace {

// The transform of a grid, as a complex array (a real grid is made complex
// in the same pass that copies it).
NArray2D<double> spectrumOf(const NArray2D<double>& a) {
  if (a.complexMode) {
    NArray2D<double> f(a);
    f.fft();
    return f;
  }
  NArray2D<double> f = NArray2D<double>::unfilled(a.nx, a.ny, true);
  ForEachBlock(a.numel, [&](uint64_t first, uint64_t last) {
    for (uint64_t p = first; p < last; ++p) {
      f.data[2 * p] = a.data[p];
      f.data[2 * p + 1] = 0.0;
    }
  });
  f.fft();
  return f;
}

// fa becomes the phase correlation's spectrum: fa · conj(fb), each element
// brought to magnitude 1 (0 to 1 + 0i) within the cut-off radius and 0
// beyond, in one pass.
void unitCorrelationWithin(NArray2D<double>& fa, const NArray2D<double>& fb, double cutoff) {
  const double c2 = cutoff * cutoff;
  const uint64_t nx = fa.nx, ny = fa.ny;
  ForEachBlock(ny, [&](uint64_t first, uint64_t last) {
    for (uint64_t l = first; l < last; ++l) {
      const double fy = signedFrequency(l, ny) / double(ny);
      for (uint64_t k = 0; k < nx; ++k) {
        const uint64_t p = k + nx * l;
        double* x = fa.data + 2 * p;
        const double fx = signedFrequency(k, nx) / double(nx);
        if (fx * fx + fy * fy > c2) {
          x[0] = x[1] = 0.0;
          continue;
        }
        // The zero frequencies of both are taken as 0.1i, the second conjugated.
        const bool zero = p == 0;
        const double xr = zero ? 0.0 : x[0], xi = zero ? 0.1 : x[1];
        const double yr = zero ? 0.0 : fb.data[2 * p], yi = zero ? -0.1 : -fb.data[2 * p + 1];
        setUnitMagnitude(x, xr * yr - xi * yi, xr * yi + xi * yr);
      }
    }
  }, RowsPerBlock(nx));
}

// The index of the first largest of scale · (real parts of f), in the
// order of f centred by circShift(nx/2, ny/2): firstMaximum of what
// ifft(false, true) and the centring make of f, without making it.
uint64_t firstMaximumCentred(const NArray2D<double>& f, double scale) {
  const uint64_t nx = f.nx, ny = f.ny, ix = nx / 2, iy = ny / 2;
  using Best = std::pair<double, uint64_t>;
  const Best best = ReduceInBlocks(
      ny, Best{-std::numeric_limits<double>::max(), 0},
      [&](uint64_t first, uint64_t last) {
        Best part{-std::numeric_limits<double>::max(), first * nx};
        for (uint64_t j = first; j < last; ++j) {
          const double* row = f.data + 2 * nx * ((j + iy) % ny);
          for (uint64_t i = 0; i < nx; ++i) {
            const double v = row[2 * ((i + ix) % nx)] * scale;
            if (v > part.first) part = {v, i + nx * j};
          }
        }
        return part;
      },
      [](const Best& a, const Best& b) { return b.first > a.first ? b : a; }, RowsPerBlock(nx));
  return best.second;
}

// The spectrum of phaseCorrelate before its inverse transform.
NArray2D<double> phaseSpectrum(const NArray2D<double>& a, const NArray2D<double>& b, double cutoff) {
  if (a.numel != b.numel) throw std::runtime_error("Size mismatch in operator*=.");
  NArray2D<double> f = spectrumOf(a);
  if (f.numel > 0) unitCorrelationWithin(f, spectrumOf(b), cutoff);
  return f;
}

}  // namespace

NArray2D<double> phaseCorrelate(const NArray2D<double>& a, const NArray2D<double>& b, double cutoff) {
  NArray2D<double> f = phaseSpectrum(a, b, cutoff);
  f.ifft(false, true);
  f.circShift(double(f.nx / 2), double(f.ny / 2));
  return f;
}

NArray2D<double> crossCorrelate(const NArray2D<double>& a, const NArray2D<double>& b, double cutoff) {
  NArray2D<double> f = correlationSpectrum(a, b);
  applyCutoff(f, cutoff);
  f.ifft(false, true);
  return f;
}

std::pair<double, double> phaseCorrelationShift(const NArray2D<double>& a, const NArray2D<double>& b, double cutoff) {
  NArray2D<double> f = phaseSpectrum(a, b, cutoff);
  if (f.numel == 0) return {0.0, 0.0};
  ParallelTransform2D(f.data, f.nx, f.ny, FFTW_BACKWARD);
  const uint64_t p = firstMaximumCentred(f, 1.0 / double(f.nx * f.ny));
  const uint64_t x = p % f.nx, y = p / f.nx;
  // The centring moved zero displacement to n - floor(n/2) along each axis.
  const double zx = double(f.nx - f.nx / 2), zy = double(f.ny - f.ny / 2);
  return {double(x) - zx, double(y) - zy};
}

std::pair<double, double> crossCorrelationShift(const NArray2D<double>& a, const NArray2D<double>& b, double cutoff) {
  const NArray2D<double> s = crossCorrelate(a, b, cutoff);
  if (s.numel == 0) return {0.0, 0.0};
  const uint64_t p = firstMaximum(s);
  const double x = double(p % s.nx), y = double(p / s.nx);
  const double nx = double(s.nx), ny = double(s.ny);
  return {0.5 * nx - std::fmod(x + 0.5 * nx, nx), 0.5 * ny - std::fmod(y + 0.5 * ny, ny)};
}

std::pair<double, double> phaseCorrelationShift2(const NArray2D<double>& a, const NArray2D<double>& b) {
  NArray2D<double> f = correlationSpectrum(a, b);
  unitMagnitudes(f);
  f.ifft(false, false);
  for (uint64_t p = 0; p < f.numel; ++p) f.data[p] = std::fabs(f.data[p]);
  if (f.numel == 0) return {0.0, 0.0};
  const uint64_t p = firstMaximum(f);
  const int64_t nx = int64_t(f.nx), ny = int64_t(f.ny);
  const int64_t x = int64_t(p) % nx, y = int64_t(p) / nx;
  return {double((x + nx / 2) % nx - nx / 2), double((y + ny / 2) % ny - ny / 2)};
}

double calcScore(const NArray2D<double>& image, const NArray1D<int>& y, const NArray1D<int>& x,
                 const NArray1D<double>& fy, const NArray1D<double>& fx, const NArray1D<double>& measured) {
  double score = 0.0;
  for (uint64_t i = 0; i < measured.numel; ++i) {
    const uint64_t xi = uint64_t(x[i]), yi = uint64_t(y[i]);
    const double a = fy[i], b = fx[i];
    const double sample = (1 - a) * (1 - b) * image(xi, yi) + (1 - a) * b * image(xi + 1, yi) +
                          a * (1 - b) * image(xi, yi + 1) + a * b * image(xi + 1, yi + 1);
    score += std::fabs(sample - measured[i]);
  }
  return score;
}
