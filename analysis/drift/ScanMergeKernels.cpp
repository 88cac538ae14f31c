#include "analysis/drift/ScanMergeKernels.h"

#include <cmath>
#include <algorithm>
#include <limits>
#include <vector>

#include "analysis/drift/ParallelPasses.h"
#include "analysis/reconstruction/ParallelTasks.h"
#include "core/numeric/ArrayFFT.h"
#include "simulation/progress/EngineHooks.h"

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

// Every element to magnitude 1 keeping its phase (cos θ, sin θ); an element
// 0 has phase 0.
void unitMagnitudes(NArray2D<double>& f) {
  ForEachBlock(f.numel, [&](uint64_t first, uint64_t last) {
    for (uint64_t p = first; p < last; ++p) {
      const double re = f.data[2 * p], im = f.data[2 * p + 1];
      const double modulus = std::sqrt(re * re + im * im);
      if (modulus == 0.0) {
        f.data[2 * p] = 1.0;
        f.data[2 * p + 1] = 0.0;
      } else {
        f.data[2 * p] = re / modulus;
        f.data[2 * p + 1] = im / modulus;
      }
    }
  });
}

// conj(FB) for a copy of b, with FA = fft(a) multiplied by it.
NArray2D<double> correlationSpectrum(const NArray2D<double>& a, const NArray2D<double>& b, bool phase) {
  NArray2D<double> fa(a), fb(b);
  fa.fft();
  fb.fft();
  if (phase) {
    if (fa.numel) { fa.data[0] = 0.0; fa.data[1] = 0.1; }
    if (fb.numel) { fb.data[0] = 0.0; fb.data[1] = 0.1; }
  }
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

// Two raster passes of the 3 × 3 chamfer (1, √2) over rows y0 … y1 − 1 of
// the mask, which give the exact 8-connected path length within those rows:
// every shortest path to a target can be ordered into moves the forward pass
// makes followed by moves the backward pass makes. Each element keeps its
// path as counts of straight and diagonal steps, and its distance is formed
// from those counts, so no rounding accumulates along long paths. Targets
// have 0 and are not visited.
//
// The mask m has w × h elements. `visited(p)` says which other elements the
// passes visit and let pass paths on; d(p) is a visited element's distance,
// started at kNoTarget here. A visited element takes paths only from
// targets and other visited elements.
template <class Visited, class Distance>
void chamferPasses(const bool* m, int64_t w, int64_t h, Visited visited, Distance d) {
  thread_local std::vector<int32_t> straight, diagonal;
  straight.resize(size_t(w * h));
  diagonal.resize(size_t(w * h));
  for (int64_t p = 0; p < w * h; ++p)
    if (visited(p)) {
      straight[size_t(p)] = -1;
      d(p) = kNoTarget;
    }
  auto relax = [&](int64_t p, int64_t q, bool diag) {
    int32_t a = 0, b = 0;
    if (!m[q]) {
      if (!visited(q) || straight[size_t(q)] < 0) return;
      a = straight[size_t(q)];
      b = diagonal[size_t(q)];
    }
    a += diag ? 0 : 1;
    b += diag ? 1 : 0;
    const double value = double(a) + double(b) * kSqrt2;
    if (value < d(p)) {
      d(p) = value;
      straight[size_t(p)] = a;
      diagonal[size_t(p)] = b;
    }
  };
  for (int64_t y = 0; y < h; ++y)
    for (int64_t x = 0; x < w; ++x) {
      const int64_t p = x + w * y;
      if (!visited(p)) continue;
      if (y > 0) {
        if (x > 0) relax(p, p - w - 1, true);
        relax(p, p - w, false);
        if (x + 1 < w) relax(p, p - w + 1, true);
      }
      if (x > 0) relax(p, p - 1, false);
    }
  for (int64_t y = h - 1; y >= 0; --y)
    for (int64_t x = w - 1; x >= 0; --x) {
      const int64_t p = x + w * y;
      if (!visited(p)) continue;
      if (y + 1 < h) {
        if (x + 1 < w) relax(p, p + w + 1, true);
        relax(p, p + w, false);
        if (x > 0) relax(p, p + w - 1, true);
      }
      if (x + 1 < w) relax(p, p + 1, false);
    }
}

// near[p] for rows y0 … y1 − 1 of the mask (row y0 first): whether a target
// of those rows lies within `range` rows and `range` columns of element p.
void nearTargets(const NArray2D<bool>& mask, int64_t y0, int64_t y1, int64_t range, std::vector<uint8_t>& near) {
  const int64_t w = int64_t(mask.nx), h = y1 - y0;
  const bool* m = mask.data + uint64_t(y0 * w);
  thread_local std::vector<uint8_t> inRow;  // a target of the row within range columns
  inRow.assign(size_t(w * h), 0);
  for (int64_t y = 0; y < h; ++y) {
    const bool* row = m + y * w;
    uint8_t* out = inRow.data() + y * w;
    for (int64_t x = 0, last = -range - 1; x < w; ++x) {
      if (row[x]) last = x;
      out[x] = x - last <= range;
    }
    for (int64_t x = w - 1, next = w + range; x >= 0; --x) {
      if (row[x]) next = x;
      out[x] |= next - x <= range;
    }
  }
  // The rows within range of row y, counted per column as the window moves.
  thread_local std::vector<int32_t> window;
  window.assign(size_t(w), 0);
  const auto addRow = [&](int64_t y, int32_t sign) {
    const uint8_t* row = inRow.data() + y * w;
    for (int64_t x = 0; x < w; ++x) window[size_t(x)] += sign * row[x];
  };
  for (int64_t y = 0; y <= std::min(range, h - 1); ++y) addRow(y, 1);
  near.resize(size_t(w * h));
  for (int64_t y = 0; y < h; ++y) {
    uint8_t* out = near.data() + y * w;
    for (int64_t x = 0; x < w; ++x) out[x] = window[size_t(x)] > 0;
    if (y + range + 1 < h) addRow(y + range + 1, 1);
    if (y - range >= 0) addRow(y - range, -1);
  }
}

}  // namespace

NArray2D<double> bwdist(const NArray2D<bool>& mask) {
  NArray2D<double> d(mask.nx, mask.ny);
  const bool* m = mask.data;
  double* out = d.data;
  if (d.numel > 0)
    chamferPasses(m, int64_t(mask.nx), int64_t(mask.ny), [m](int64_t p) { return !m[p]; },
                  [out](int64_t p) -> double& { return out[p]; });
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
  RunIndexedTasks(int(bands), [&](int b) {
    const int64_t y0 = int64_t(b) * band, y1 = std::min(h, y0 + band);
    const int64_t lo = std::max<int64_t>(0, y0 - halo), hi = std::min(h, y1 + halo);
    thread_local std::vector<double> rows;
    thread_local std::vector<uint8_t> near;
    rows.resize(size_t((hi - lo) * w));
    // A distance below reach is at most `range` rows and columns from its
    // target: only elements that near a target need the passes, and only
    // they are set up.
    nearTargets(mask, lo, hi, range, near);
    const bool* m = mask.data + lo * w;
    const uint8_t* flags = near.data();
    double* distances = rows.data();
    chamferPasses(m, w, hi - lo, [m, flags](int64_t p) { return flags[p] && !m[p]; },
                  [distances](int64_t p) -> double& { return distances[p]; });
    for (int64_t p = (y0 - lo) * w; p < (y1 - lo) * w; ++p)
      d.data[lo * w + p] = m[p] ? 0.0 : flags[p] ? distances[p] : kNoTarget;
  }, EngineThreadCount());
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

NArray2D<double> phaseCorrelate(const NArray2D<double>& a, const NArray2D<double>& b, double cutoff) {
  NArray2D<double> f = correlationSpectrum(a, b, true);
  unitMagnitudes(f);
  applyCutoff(f, cutoff);
  f.ifft(false, true);
  f.circShift(double(f.nx / 2), double(f.ny / 2));
  return f;
}

NArray2D<double> crossCorrelate(const NArray2D<double>& a, const NArray2D<double>& b, double cutoff) {
  NArray2D<double> f = correlationSpectrum(a, b, false);
  applyCutoff(f, cutoff);
  f.ifft(false, true);
  return f;
}

std::pair<double, double> phaseCorrelationShift(const NArray2D<double>& a, const NArray2D<double>& b, double cutoff) {
  const NArray2D<double> s = phaseCorrelate(a, b, cutoff);
  if (s.numel == 0) return {0.0, 0.0};
  const uint64_t p = firstMaximum(s);
  const uint64_t x = p % s.nx, y = p / s.nx;
  // The centring moved zero displacement to n - floor(n/2) along each axis.
  const double zx = double(s.nx - s.nx / 2), zy = double(s.ny - s.ny / 2);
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
  NArray2D<double> f = correlationSpectrum(a, b, false);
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
