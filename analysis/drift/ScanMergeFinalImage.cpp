#include "analysis/drift/ScanMergeFinalImage.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <stdexcept>

#include "analysis/drift/ParallelPasses.h"
#include "analysis/drift/ScanMergeKernels.h"
#include "analysis/drift/ScanMergeRefinementFunctions.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/Messages.h"
#include "core/progress/EngineHooks.h"

namespace final_stage {

constexpr double kHalfPi = 1.5707963267948966;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kNoTrueCell = 2147483647.0;

// ---- flat complex buffers on the working grid ---------------------------------

// Values on the working grid, in the engine's grid memory.
struct GridValues {
  double* data = nullptr;
  GridValues() = default;
  // Zeroed unless the caller writes every value before reading any.
  explicit GridValues(uint64_t n, bool zeroed = false)
      : data(static_cast<double*>(TakeGridMemory(n * sizeof(double), zeroed))) {}
  ~GridValues() { FreeGridMemory(data); }
  GridValues(const GridValues&) = delete;
  GridValues& operator=(const GridValues&) = delete;
  GridValues(GridValues&& o) noexcept : data(std::exchange(o.data, nullptr)) {}
  GridValues& operator=(GridValues&& o) noexcept {
    std::swap(data, o.data);
    return *this;
  }
  double& operator[](uint64_t p) { return data[p]; }
  double operator[](uint64_t p) const { return data[p]; }
  const double* get() const { return data; }
};

// Complex values, real and imaginary parts side by side.
struct ComplexBuffer : GridValues {
  uint64_t count = 0;  // complex elements
  // Zeroed unless the caller writes every value before reading any.
  explicit ComplexBuffer(uint64_t n, bool zeroed = true) : GridValues(2 * n, zeroed), count(n) {}
  ComplexBuffer(ComplexBuffer&& o) noexcept : GridValues(std::move(o)), count(o.count) {}
  ComplexBuffer& operator=(ComplexBuffer&& o) noexcept {
    GridValues::operator=(std::move(o));
    std::swap(count, o.count);
    return *this;
  }
};

// In-place transform of rows × cols complex values through the calling
// thread's plan context; the inverse is divided by rows·cols.
void transform(ComplexBuffer& b, uint64_t rows, uint64_t cols, int sign) {
  if (!ParallelTransform2D(b.data, cols, rows, sign))
    throw std::runtime_error("The transform of the final image could not be planned.");
  if (sign == FFTW_BACKWARD) {
    const double scale = 1.0 / double(rows * cols);
    ForEachBlock(2 * b.count, [&](uint64_t first, uint64_t last) {
      for (uint64_t p = first; p < last; ++p) b.data[p] *= scale;
    });
  }
}

// The spectrum of the separable wrapped Gaussian exp(−(qr² + qc²)/(2σ²))·scale
// as its two factors: the transform of exp(−qc²/(2σ²)) along the rows and
// that of exp(−qr²/(2σ²))·scale along the columns, whose products are the
// transform of the whole kernel.
struct SeparableSpectrum {
  std::vector<double> alongRows, alongColumns;  // complex values
};

std::vector<double> gaussianFactorSpectrum(const std::vector<double>& q, double sigma, double scale) {
  std::vector<double> f(2 * q.size(), 0.0);
  for (size_t i = 0; i < q.size(); ++i) f[2 * i] = std::exp(-q[i] * q[i] / (2 * sigma * sigma)) * scale;
  if (!f.empty() && !ParallelTransform2D(f.data(), q.size(), 1, FFTW_FORWARD))
    throw std::runtime_error("The transform of the final image could not be planned.");
  return f;
}

SeparableSpectrum gaussianSpectrum(const std::vector<double>& qr, const std::vector<double>& qc, double sigma,
                                   double scale) {
  return {gaussianFactorSpectrum(qc, sigma, 1.0), gaussianFactorSpectrum(qr, sigma, scale)};
}

// b convolved periodically with the kernel whose spectrum is k.
void convolve(ComplexBuffer& b, const SeparableSpectrum& k, uint64_t rows, uint64_t cols) {
  if (!ParallelSeparableConvolve2D(b.data, k.alongRows.data(), k.alongColumns.data(), cols, rows,
                                   1.0 / double(rows * cols)))
    throw std::runtime_error("The transform of the final image could not be planned.");
}

// The element at index n/2 of the sorted samples (the upper middle value for
// an even count).
double upperMedian(const NArray3D<double>& lines) {
  return NthSmallestInBlocks(lines.data, lines.numel, lines.numel / 2);
}

void checkFinalStageInput(const NSMergeStruct& m) {
  if (m.upsamplefactor < 1) throw std::invalid_argument("The final image needs an upsamplefactor of at least 1.");
  if (!m.scanLines || m.scanLines->numel == 0 || !m.scanOrigins || !m.scanDirections || m.numImages < 1)
    throw std::invalid_argument("The final image needs at least one scan sample.");
  if (m.imageSize[0] < 1 || m.imageSize[1] < 1) throw std::invalid_argument("The final image needs a grid.");
}

struct WorkingGrid {
  uint64_t Ro, Co, Rw, Cw, u;
  uint64_t cells() const { return Rw * Cw; }
};

WorkingGrid workingGrid(const NSMergeStruct& m) {
  const uint64_t u = uint64_t(m.upsamplefactor);
  return {uint64_t(m.imageSize[0]), uint64_t(m.imageSize[1]), u * uint64_t(m.imageSize[0]),
          u * uint64_t(m.imageSize[1]), u};
}

// One image after the edge weights: its plane (real, or its spectrum when
// the images are combined by Fourier weights) and its weights.
struct FinalPlane {
  ComplexBuffer values;
  GridValues weights;  // every cell written: not zeroed first
};

// Splat, kernel density estimate, edge weights and fade to the median of
// image k; the plane and the weight sum are smoothed in one transform as the
// real and imaginary parts of one array (the kernel is real).
FinalPlane finalPlane(const NSMergeStruct& m, const WorkingGrid& g, const SeparableSpectrum& k1,
                      const SeparableSpectrum& k2, double median, int k) {
  const auto& lines = *m.scanLines;
  const auto& origins = *m.scanOrigins;
  const auto& dirs = *m.scanDirections;
  const uint64_t P = lines.nx, L = lines.ny;
  const double u = double(g.u), shift = (u - 1) / 2;
  ComplexBuffer b(g.cells());
  const double d0 = dirs(0, k), d1 = dirs(1, k);
  // A line's positions run straight between its two ends, which bound its cells.
  const auto box = [&](uint64_t first, uint64_t last) {
    CellBox c;
    bool any = false;
    for (uint64_t l = first; l < last && P > 0; ++l) {
      const double end = double(P - 1);
      const double a0 = u * origins(0, l, k) - shift, a1 = u * (origins(0, l, k) + end * d0) - shift;
      const double b0 = u * origins(1, l, k) - shift, b1 = u * (origins(1, l, k) + end * d1) - shift;
      if (!std::isfinite(a0 + a1 + b0 + b1)) return CellBox{INT64_MIN / 2, INT64_MAX / 2, INT64_MIN / 2, INT64_MAX / 2};
      const CellBox line{int64_t(std::floor(std::min(a0, a1))) - 1, int64_t(std::floor(std::max(a0, a1))) + 2,
                         int64_t(std::floor(std::min(b0, b1))) - 1, int64_t(std::floor(std::max(b0, b1))) + 2};
      c = any ? CellBox{std::min(c.firstRow, line.firstRow), std::max(c.lastRow, line.lastRow),
                        std::min(c.firstColumn, line.firstColumn), std::max(c.lastColumn, line.lastColumn)}
              : line;
      any = true;
    }
    return c;
  };
  ForEachLineChunk(L, box, [&](uint64_t firstLine, uint64_t lastLine) {
    for (uint64_t l = firstLine; l < lastLine; ++l)
      for (uint64_t t = 0; t < P; ++t) {
        const double p0 = u * (origins(0, l, k) + double(t) * d0) - shift;
        const double p1 = u * (origins(1, l, k) + double(t) * d1) - shift;
        const double f0 = std::floor(p0), f1 = std::floor(p1);
        const int64_t i0 = int64_t(f0), j0 = int64_t(f1);
        const double fi = p0 - f0, fj = p1 - f1, v = lines(t, l, k);
        const double w[4] = {(1 - fi) * (1 - fj), fi * (1 - fj), (1 - fi) * fj, fi * fj};
        const int64_t ci[4] = {i0, i0 + 1, i0, i0 + 1}, cj[4] = {j0, j0, j0 + 1, j0 + 1};
        for (int c = 0; c < 4; ++c) {
          if (ci[c] < 0 || cj[c] < 0 || ci[c] >= int64_t(g.Rw) || cj[c] >= int64_t(g.Cw)) continue;
          const uint64_t p = uint64_t(ci[c]) * g.Cw + uint64_t(cj[c]);
          b.data[2 * p] += w[c] * v;
          b.data[2 * p + 1] += w[c];
        }
      }
  });
  convolve(b, k1, g.Rw, g.Cw);

  FinalPlane out{ComplexBuffer(g.cells(), false), GridValues(g.cells())};
  ComplexBuffer& d = out.values;  // the smoothed density first
  ForEachBlock(g.cells(), [&](uint64_t first, uint64_t last) {
    for (uint64_t p = first; p < last; ++p) {
      const double weight = b.data[2 * p + 1];
      if (weight > 1e-8) b.data[2 * p] /= weight;
      d.data[2 * p] = std::min(weight, 2.0);
      d.data[2 * p + 1] = 0.0;
    }
  });
  convolve(d, k2, g.Rw, g.Cw);
  NArray2D<bool> low = NArray2D<bool>::unfilled(g.Cw, g.Rw);
  ForEachBlock(g.cells(), [&](uint64_t first, uint64_t last) {
    for (uint64_t p = first; p < last; ++p) low.data[p] = d.data[2 * p] < 0.5;
  });
  const NArray2D<double> dist = bwdistWithin(low, 8 * u);
  const bool spectrum = m.flagFourierWeighting;
  ForEachBlock(g.cells(), [&](uint64_t first, uint64_t last) {
    for (uint64_t p = first; p < last; ++p) {
      const double s = std::sin(kHalfPi * std::min(1.0, dist.data[p] / (8 * u)));
      const double w = s * s;
      out.weights[p] = w;
      d.data[2 * p] = w * b.data[2 * p] + (1 - w) * median;
      d.data[2 * p + 1] = 0.0;
    }
  });
  if (spectrum) transform(d, g.Rw, g.Cw, FFTW_FORWARD);
  return out;
}

// The lowest Ro × Co frequencies of a Rw × Cw spectrum, transformed back and
// divided by u² (so a constant keeps its value).
void cropSpectrum(ComplexBuffer& spectrum, const WorkingGrid& g, std::vector<double>& out) {
  ComplexBuffer c(g.Ro * g.Co);
  ForEachBlock(g.Ro, [&](uint64_t first, uint64_t last) {
    for (uint64_t a = first; a < last; ++a) {
      const uint64_t ra = a < g.Ro / 2 ? a : g.Rw - g.Ro + a;
      for (uint64_t bcol = 0; bcol < g.Co; ++bcol) {
        const uint64_t cb = bcol < g.Co / 2 ? bcol : g.Cw - g.Co + bcol;
        const uint64_t from = ra * g.Cw + cb, to = a * g.Co + bcol;
        c.data[2 * to] = spectrum.data[2 * from];
        c.data[2 * to + 1] = spectrum.data[2 * from + 1];
      }
    }
  }, RowsPerBlock(g.Co));
  transform(c, g.Ro, g.Co, FFTW_BACKWARD);
  out.resize(g.Ro * g.Co);
  const double scale = 1.0 / double(g.u * g.u);
  ForEachBlock(out.size(), [&](uint64_t first, uint64_t last) {
    for (uint64_t p = first; p < last; ++p) out[p] = c.data[2 * p] * scale;
  });
}

void cropReal(const double* values, const WorkingGrid& g, std::vector<double>& out) {
  ComplexBuffer b(g.cells(), false);
  ForEachBlock(g.cells(), [&](uint64_t first, uint64_t last) {
    for (uint64_t p = first; p < last; ++p) {
      b.data[2 * p] = values[p];
      b.data[2 * p + 1] = 0.0;
    }
  });
  transform(b, g.Rw, g.Cw, FFTW_FORWARD);
  cropSpectrum(b, g, out);
}

// Rows first .. last of the Fourier-weighted combination.
void combineRows(const NSMergeStruct& m, const WorkingGrid& g, const std::vector<FinalPlane>& planes,
                 const std::vector<double>& fqr, const std::vector<double>& fqc, ComplexBuffer& f, uint64_t first,
                 uint64_t last) {
  const auto& dirs = *m.scanDirections;
  std::vector<double> theta(planes.size());
  for (size_t k = 0; k < planes.size(); ++k) theta[k] = std::atan2(dirs(1, k), dirs(0, k));
  for (uint64_t i = first; i < last; ++i)
    for (uint64_t j = 0; j < g.Cw; ++j) {
      const uint64_t p = i * g.Cw + j;
      const double phi = std::atan2(fqc[j], fqr[i]);
      double re = 0, im = 0, sum = 0;
      for (size_t k = 0; k < planes.size(); ++k) {
        double a = 1.0;
        if (p != 0) {
          const double c = std::cos(phi - theta[k]);
          a = c * c;
        }
        re += a * planes[k].values.data[2 * p];
        im += a * planes[k].values.data[2 * p + 1];
        sum += a;
      }
      if (sum > 0) {
        re /= sum;
        im /= sum;
      }
      f.data[2 * p] = re;
      f.data[2 * p + 1] = im;
    }
}

}  // namespace final_stage

std::vector<double> makeFourierCoords(int n, double d) {
  std::vector<double> q(size_t(std::max(n, 0)));
  if (n <= 0) return q;
  const int h = n / 2;
  for (int i = 0; i < n; ++i)
    q[size_t(i)] = n % 2 == 0 ? (i - h) / (d * n) : (i - h + 0.5) / (d * (n - 1));
  std::rotate(q.begin(), q.begin() + h, q.end());
  return q;
}

void fft2d(const RealMatrix& in, ComplexMatrix& out) {
  using namespace final_stage;
  out.clear();
  if (in.empty() || in[0].empty()) return;
  const uint64_t rows = in.size(), cols = in[0].size();
  ComplexBuffer b(rows * cols);
  for (uint64_t i = 0; i < rows; ++i)
    for (uint64_t j = 0; j < cols; ++j) b.data[2 * (i * cols + j)] = in[i][j];
  transform(b, rows, cols, FFTW_FORWARD);
  out.assign(rows, std::vector<std::complex<double>>(cols));
  for (uint64_t i = 0; i < rows; ++i)
    for (uint64_t j = 0; j < cols; ++j) {
      const uint64_t p = i * cols + j;
      out[i][j] = {b.data[2 * p], b.data[2 * p + 1]};
    }
}

void ifft2d(const ComplexMatrix& in, RealMatrix& out) {
  using namespace final_stage;
  out.clear();
  if (in.empty() || in[0].empty()) return;
  const uint64_t rows = in.size(), cols = in[0].size();
  ComplexBuffer b(rows * cols);
  for (uint64_t i = 0; i < rows; ++i)
    for (uint64_t j = 0; j < cols; ++j) {
      const uint64_t p = i * cols + j;
      b.data[2 * p] = in[i][j].real();
      b.data[2 * p + 1] = in[i][j].imag();
    }
  transform(b, rows, cols, FFTW_BACKWARD);
  out.assign(rows, std::vector<double>(cols));
  for (uint64_t i = 0; i < rows; ++i)
    for (uint64_t j = 0; j < cols; ++j) out[i][j] = b.data[2 * (i * cols + j)];
}

RealMatrix bwdist(const BoolMatrix& mask) {
  using namespace final_stage;
  if (mask.empty()) return {};
  const uint64_t rows = mask.size(), cols = mask[0].size();
  NArray2D<bool> flat(cols, rows);
  bool any = false;
  for (uint64_t i = 0; i < rows; ++i)
    for (uint64_t j = 0; j < cols; ++j) any |= flat(j, i) = mask[i][j];
  RealMatrix out(rows, std::vector<double>(cols, kNoTrueCell));
  if (!any) return out;
  const NArray2D<double> d = bwdist(flat);
  for (uint64_t i = 0; i < rows; ++i)
    for (uint64_t j = 0; j < cols; ++j) out[i][j] = d(j, i);
  return out;
}

std::unique_ptr<NArray2D<double>> merge003(NSMergeStruct& m) {
  using namespace final_stage;
  checkFinalStageInput(m);
  const WorkingGrid g = workingGrid(m);
  const int n = m.numImages;
  const std::vector<double> qr = makeFourierCoords(int(g.Rw), 1.0 / double(g.Ro));
  const std::vector<double> qc = makeFourierCoords(int(g.Cw), 1.0 / double(g.Co));
  const double s = m.sigmaDensity, u = double(g.u);
  const double median = upperMedian(*m.scanLines);
  const SeparableSpectrum k1 = gaussianSpectrum(qr, qc, m.KDEsigma, 1.0);
  const SeparableSpectrum k2 = gaussianSpectrum(qr, qc, s, 1.0 / (kTwoPi * s * s * u * u));
  std::vector<FinalPlane> planes;
  planes.reserve(size_t(n));
  for (int k = 0; k < n; ++k) planes.push_back({ComplexBuffer(0), {}});
  // Image after image, each on all the threads: images made at once would
  // split the threads unevenly (the first to ask for helpers takes every
  // free one).
  for (int k = 0; k < n; ++k) {
    ProcessEngineEvents();
    planes[size_t(k)] = finalPlane(m, g, k1, k2, median, k);
  }

  // Combined image on the working grid, as real parts of one buffer.
  // Every value is written by the combination and the blend below before
  // any is read.
  ComplexBuffer final(g.cells(), false);
  if (m.flagFourierWeighting) {
    const std::vector<double> fqr = makeFourierCoords(int(g.Rw), 1.0);
    const std::vector<double> fqc = makeFourierCoords(int(g.Cw), 1.0);
    const int blocks = int(std::min<uint64_t>(g.Rw, 64));
    ForEachTaskProcessingEvents(blocks, [&](int b) {
      combineRows(m, g, planes, fqr, fqc, final, g.Rw * uint64_t(b) / uint64_t(blocks),
                  g.Rw * uint64_t(b + 1) / uint64_t(blocks));
    });
    transform(final, g.Rw, g.Cw, FFTW_BACKWARD);
  } else {
    ForEachBlock(g.cells(), [&](uint64_t first, uint64_t last) {
      for (uint64_t p = first; p < last; ++p) {
        double sum = 0;
        for (const FinalPlane& plane : planes) sum += plane.values.data[2 * p];
        final.data[2 * p] = sum / n;
      }
    });
  }
  ForEachBlock(g.cells(), [&](uint64_t first, uint64_t last) {
    for (uint64_t p = first; p < last; ++p) {
      double q = 1.0;
      for (const FinalPlane& plane : planes) q *= plane.weights[p];
      final.data[2 * p] = q * final.data[2 * p] + (1 - q) * median;
      final.data[2 * p + 1] = 0.0;
    }
  });

  if (g.u >= 2 && m.flagDownsampleOutput) {
    auto crops = std::vector<std::vector<double>>(size_t(n));
    for (int k = 0; k < n; ++k) cropReal(planes[size_t(k)].weights.get(), g, crops[size_t(k)]);
    auto& density = m.imageDensity;
    if (!density || density->nx < g.Co || density->ny < g.Ro || density->nz < uint64_t(n))
      density = std::make_unique<NArray3D<double>>(g.Co, g.Ro, uint64_t(n));
    for (int k = 0; k < n; ++k)
      ForEachBlock(g.Ro, [&](uint64_t first, uint64_t last) {
        for (uint64_t a = first; a < last; ++a)
          for (uint64_t b = 0; b < g.Co; ++b) (*density)(b, a, uint64_t(k)) = crops[size_t(k)][a * g.Co + b];
      }, RowsPerBlock(g.Co));
    transform(final, g.Rw, g.Cw, FFTW_FORWARD);
    std::vector<double> small;
    cropSpectrum(final, g, small);
    auto result = std::make_unique<NArray2D<double>>(g.Co, g.Ro);
    std::copy(small.begin(), small.end(), result->data);
    return result;
  }
  auto density = std::make_unique<NArray3D<double>>(g.Cw, g.Rw, uint64_t(n));
  for (int k = 0; k < n; ++k)
    CopyInBlocks(density->data + uint64_t(k) * g.cells(), planes[size_t(k)].weights.get(), g.cells() * sizeof(double));
  m.imageDensity = std::move(density);
  auto result = std::make_unique<NArray2D<double>>(g.Cw, g.Rw);
  ForEachBlock(g.cells(), [&](uint64_t first, uint64_t last) {
    for (uint64_t p = first; p < last; ++p) result->data[p] = final.data[2 * p];
  });
  return result;
}

// ---- the alternative stage on the engine's arrays ------------------------------

void computeKernelAndDensityEstimate(int u, double sK, double sD, NArray2D<double>& K, NArray2D<double>& KD) {
  using namespace final_stage;
  K.setZero();
  KD.setZero();
  const int64_t nx = int64_t(K.nx), ny = int64_t(K.ny), hx = nx / 2, hy = ny / 2;
  const double r = double(std::min(hx, hy));
  const double rK = std::min(r, 4 * sK), rD = std::min(r, 4 * sD);
  for (int64_t i = 0; i < ny; ++i)
    for (int64_t j = 0; j < nx; ++j) {
      const double w = double((i - hy) * (i - hy) + (j - hx) * (j - hx));
      if (w < rK * rK) K(uint64_t(j), uint64_t(i)) = std::exp(-w / (2 * sK * sK));
      if (w < rD * rD) KD(uint64_t(j), uint64_t(i)) = std::exp(-w / (2 * sD * sD)) / (kTwoPi * sD * sD * u * u);
    }
  K.circShift(double(hx), double(hy));
  KD.circShift(double(hx), double(hy));
  K.fft();
  KD.fft();
}

NArray2D<double> processDensityArray(const NArray2D<double>& density, double a, double b) {
  using namespace final_stage;
  NArray2D<bool> low(density.nx, density.ny);
  for (uint64_t p = 0; p < density.numel; ++p)
    low.data[p] = (density.complexMode ? density.data[2 * p] : density.data[p]) < 0.05;
  NArray2D<double> d = bwdistWithin(low, a * b);
  for (uint64_t p = 0; p < d.numel; ++p) {
    const double s = std::sin(kHalfPi * std::min(1.0, d.data[p] / (a * b)));
    d.data[p] = s * s;
  }
  return d;
}

namespace final_stage {

void setPlane(NArray3D<double>& stack, uint64_t k, const NArray2D<double>& plane) {
  const uint64_t n = stack.nx * stack.ny;
  for (uint64_t p = 0; p < n; ++p) stack.data[k * n + p] = plane.complexMode ? plane.data[2 * p] : plane.data[p];
}

}  // namespace final_stage

void merge03(const NSMergeStruct& m, NSmergeReturnData& result) {
  using namespace final_stage;
  checkFinalStageInput(m);
  const WorkingGrid g = workingGrid(m);
  const uint64_t n = uint64_t(m.numImages), cells = g.cells();
  const int u = m.upsamplefactor;
  result.finalImage = std::make_unique<NArray2D<double>>(g.Cw, g.Rw);
  result.images = std::make_unique<NArray3D<double>>(g.Cw, g.Rw, n);
  result.densities = std::make_unique<NArray3D<double>>(g.Cw, g.Rw, n);
  NArray3D<double>& images = *result.images;
  NArray3D<double>& densities = *result.densities;
  NArray2D<double> K(g.Cw, g.Rw), KD(g.Cw, g.Rw);
  computeKernelAndDensityEstimate(u, m.KDEsigma, m.sigmaDensity, K, KD);

  const auto& lines = *m.scanLines;
  const auto& origins = *m.scanOrigins;
  const auto& dirs = *m.scanDirections;
  const uint64_t P = lines.nx, L = lines.ny;
  const double xMax = std::max(0.0, double(g.Rw) - 2), yMax = std::max(0.0, double(g.Cw) - 2);
  for (uint64_t k = 0; k < n; ++k) {
    ProcessEngineEvents();
    NArray2D<double> s(g.Cw, g.Rw), w(g.Cw, g.Rw);
    for (uint64_t l = 0; l < L; ++l)
      for (uint64_t t = 0; t < P; ++t) {
        const double tu = double(t) * u;
        const double x = std::clamp(u * origins(0, l, k) + tu * dirs(0, k), 0.0, xMax);
        const double y = std::clamp(u * origins(1, l, k) + tu * dirs(1, k), 0.0, yMax);
        const uint64_t i0 = uint64_t(x), j0 = uint64_t(y);
        const double fi = x - double(i0), fj = y - double(j0), v = lines(t, l, k);
        const double wt[4] = {(1 - fi) * (1 - fj), fi * (1 - fj), (1 - fi) * fj, fi * fj};
        const uint64_t ci[4] = {i0, i0 + 1, i0, i0 + 1}, cj[4] = {j0, j0, j0 + 1, j0 + 1};
        for (int c = 0; c < 4; ++c) {
          if (ci[c] >= g.Rw || cj[c] >= g.Cw) continue;  // a grid of one row or column
          s(cj[c], ci[c]) += wt[c] * v;
          w(cj[c], ci[c]) += wt[c];
        }
      }
    setPlane(images, k, s);
    setPlane(densities, k, w);
  }
  for (uint64_t k = 0; k < n; ++k) {
    ProcessEngineEvents();
    for (NArray3D<double>* stack : {&images, &densities}) {
      NArray2D<double> f = fft2(stack->plane(k));
      f *= K;
      setPlane(*stack, k, ifft2(f));
    }
  }
  for (uint64_t p = 0; p < images.numel; ++p)
    if (densities.data[p] > 1e-8) images.data[p] /= densities.data[p];
  ProcessEngineEvents();
  const double median = computeMedian(lines);
  for (uint64_t k = 0; k < n; ++k) {
    ProcessEngineEvents();
    NArray2D<double> d = densities.plane(k);
    for (uint64_t p = 0; p < d.numel; ++p) d.data[p] = std::min(d.data[p], 2.0);
    NArray2D<double> f = fft2(d);
    f *= KD;
    NArray2D<double> smoothed = ifft2(f);
    // The truncated kernel leaves cells beyond its reach without any
    // estimate (weight sum 0): they count as empty, so they take the median
    // rather than a sample sum of 0.
    for (uint64_t p = 0; p < cells; ++p)
      if (d.data[p] <= 1e-8) smoothed.data[p] = 0.0;
    const NArray2D<double> weights = processDensityArray(smoothed, 8.0, double(u));
    setPlane(densities, k, weights);
    for (uint64_t p = 0; p < cells; ++p) {
      double& v = images.data[k * cells + p];
      v = weights.data[p] * v + (1 - weights.data[p]) * median;
    }
  }
  ProcessEngineEvents();
  NArray2D<double> q(g.Cw, g.Rw);
  for (uint64_t p = 0; p < cells; ++p) q.data[p] = 1.0;
  for (uint64_t k = 0; k < n; ++k) {
    NArray2D<double> plane = densities.plane(k);
    q *= plane;
  }
  NArray2D<double>& final = *result.finalImage;
  if (m.flagFourierWeighting) {
    NArray2D<double> phi(g.Cw, g.Rw);
    for (uint64_t i = 0; i < g.Rw; ++i)
      for (uint64_t j = 0; j < g.Cw; ++j)
        phi(j, i) = std::atan2(double(i) - double(g.Rw / 2), double(j) - double(g.Cw / 2));
    phi.circShift(double(g.Cw / 2), double(g.Rw / 2));
    NArray2D<double> F(g.Cw, g.Rw, true), A(g.Cw, g.Rw);
    for (uint64_t k = 0; k < n; ++k) {
      ProcessEngineEvents();
      const double theta = std::atan2(dirs(1, k), dirs(0, k));
      NArray2D<double> a(g.Cw, g.Rw);
      for (uint64_t p = 0; p < cells; ++p) {
        const double c = std::cos(phi.data[p] - theta);
        a.data[p] = c * c;
      }
      a.data[0] = 1.0;
      NArray2D<double> G = fft2(images.plane(k));
      G *= a;
      F += G;
      A += a;
    }
    F /= A;
    final = ifft2(F);
    for (uint64_t p = 0; p < cells; ++p) final.data[p] = q.data[p] * final.data[p] + (1 - q.data[p]) * median;
  } else {
    ProcessEngineEvents();
    for (uint64_t p = 0; p < cells; ++p) {
      double sum = 0;
      for (uint64_t k = 0; k < n; ++k) sum += images.data[k * cells + p];
      final.data[p] = sum / double(n) * q.data[p] + (1 - q.data[p]) * median;
    }
  }
  Report("\nFinished!");
  ProcessEngineEvents();
  final.resample(g.Cw / g.u, g.Rw / g.u);
}
