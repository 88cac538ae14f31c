#include "image/HRTEMImageAligner.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <stdexcept>

#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/Random.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/TStackImage.h"

namespace {

constexpr double kAlignerOffset = 1e-10;

// Rows and columns of a matrix, refusing one without rows or columns or
// with rows of unequal length.
template <class T>
std::pair<int, int> matrixSize(const std::vector<std::vector<T>>& m, const char* what) {
  if (m.empty() || m.front().empty())
    throw std::invalid_argument(std::string(what) + ": the image has no pixels (no rows or no columns)");
  const size_t w = m.front().size();
  for (const auto& row : m)
    if (row.size() != w) throw std::invalid_argument(std::string(what) + ": the rows of the image differ in length");
  return {int(m.size()), int(w)};
}

template <class A, class B>
std::pair<int, int> sameSize(const std::vector<std::vector<A>>& a, const std::vector<std::vector<B>>& b,
                             const char* what) {
  const auto sa = matrixSize(a, what), sb = matrixSize(b, what);
  if (sa != sb)
    throw std::invalid_argument(std::string(what) + ": the images differ in size (" + std::to_string(sa.second) + " x " +
                                std::to_string(sa.first) + " and " + std::to_string(sb.second) + " x " +
                                std::to_string(sb.first) + ")");
  return sa;
}

// The bilinear value at (y, x), positions beyond the border taking the
// nearest edge pixel.
template <class T>
double edgeSample(const std::vector<std::vector<T>>& m, int rows, int cols, double y, double x) {
  y = std::clamp(y, 0.0, double(rows - 1));
  x = std::clamp(x, 0.0, double(cols - 1));
  const int y0 = int(y), x0 = int(x);
  const int y1 = std::min(y0 + 1, rows - 1), x1 = std::min(x0 + 1, cols - 1);
  const double fy = y - y0, fx = x - x0;
  return (1.0 - fy) * (1.0 - fx) * double(m[y0][x0]) + fy * (1.0 - fx) * double(m[y1][x0]) +
         (1.0 - fy) * fx * double(m[y0][x1]) + fy * fx * double(m[y1][x1]);
}

// The calling thread's in-place complex plan pair of the size.
FFTWPlanContext<double>& planOfSize(int rows, int cols) {
  FFTWPlanContext<double>& context = fftwDoubleCtx();
  if (!context.prepare(uint64_t(cols), uint64_t(rows), 1, 1))
    throw std::runtime_error("The Fourier transforms of the image alignment could not be planned");
  return context;
}

AlignerMatrix toDouble(const AlignerIntMatrix& m) {
  AlignerMatrix d(m.size());
  for (size_t i = 0; i < m.size(); ++i) d[i].assign(m[i].begin(), m[i].end());
  return d;
}

} // namespace

AlignerMatrix HRTEMImageAligner::preprocess(const AlignerIntMatrix& m) const { return preprocess(toDouble(m)); }

AlignerMatrix HRTEMImageAligner::preprocess(const AlignerMatrix& m) const {
  matrixSize(m, "preprocess");
  AlignerMatrix converted = m;
  for (auto& row : converted)
    for (double& v : row) v += kAlignerOffset;
  if (preprocessing == 1) return gaussianBlur(converted, 1.0);
  if (preprocessing == 2) return waveletDenoise(converted);
  return converted;
}

AlignerMatrix HRTEMImageAligner::gaussianBlur(const AlignerMatrix& m, double sigma) const {
  const auto [rows, cols] = matrixSize(m, "gaussianBlur");
  const int k0 = 2 * int(std::ceil(3.0 * sigma)) + 1;
  const int k1 = k0 >= 4 ? k0 : 3;
  const int k = std::min(k1, std::min(rows, cols) - 1);
  const int length = std::max(k | 1, 1);
  const int h = length / 2;
  std::vector<double> kernel(size_t(length) * size_t(length));
  double sum = 0.0;
  for (int dy = -h; dy <= h; ++dy)
    for (int dx = -h; dx <= h; ++dx) {
      const double w = std::exp(-double(dx * dx + dy * dy) / (2.0 * sigma * sigma));
      kernel[size_t(dy + h) * size_t(length) + size_t(dx + h)] = w;
      sum += w;
    }
  for (double& w : kernel) w /= sum;
  AlignerMatrix out(size_t(rows), std::vector<double>(size_t(cols), 0.0));
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      double v = 0.0;
      for (int dy = -h; dy <= h; ++dy) {
        const int y = i + dy;
        if (y < 0 || y >= rows) continue;
        for (int dx = -h; dx <= h; ++dx) {
          const int x = j + dx;
          if (x < 0 || x >= cols) continue;
          v += m[y][x] * kernel[size_t(dy + h) * size_t(length) + size_t(dx + h)];
        }
      }
      out[i][j] = v;
    }
  return out;
}

AlignerMatrix HRTEMImageAligner::waveletDenoise(const AlignerMatrix& m) const {
  AlignerMatrix blurred = gaussianBlur(m, 1.0);
  const int rows = int(m.size()), cols = int(m.front().size());
  if (rows < 3 || cols < 3) return blurred;
  AlignerMatrix out = blurred;
  for (int i = 1; i <= rows - 2; ++i)
    for (int j = 1; j <= cols - 2; ++j) {
      const double mid = m[i][j];
      double s = 0.0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (dy != 0 || dx != 0) s += (m[i + dy][j + dx] - mid) * (m[i + dy][j + dx] - mid);
      const double q = std::exp(s / -9.0 / 0.2);
      out[i][j] = q * blurred[i][j] + (1.0 - q) * mid;
    }
  return out;
}

namespace {

// An interleaved complex buffer of the size, filled element by element by
// value(i, j) and transformed in place in the direction by the size's plan.
using FFTWDoubleBuffer = std::unique_ptr<double, decltype(&fftw_free)>;
template <class Value>
FFTWDoubleBuffer transformedBuffer(int rows, int cols, int direction, Value value) {
  FFTWPlanContext<double>& plan = planOfSize(rows, cols);
  FFTWDoubleBuffer buffer(fftw_alloc_real(2 * size_t(rows) * size_t(cols)), fftw_free);
  if (!buffer) throw std::bad_alloc();
  double* p = buffer.get();
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      const std::complex<double> v = value(i, j);
      p[2 * (size_t(i) * cols + j)] = v.real();
      p[2 * (size_t(i) * cols + j) + 1] = v.imag();
    }
  plan.execute(p, direction);
  return buffer;
}

} // namespace

AlignerComplexMatrix HRTEMImageAligner::fft2D(const AlignerMatrix& m) const {
  const auto [rows, cols] = matrixSize(m, "fft2D");
  const FFTWDoubleBuffer buffer =
      transformedBuffer(rows, cols, FFTW_FORWARD, [&m](int i, int j) { return std::complex<double>(m[i][j]); });
  const double* p = buffer.get();
  AlignerComplexMatrix out(static_cast<size_t>(rows), std::vector<std::complex<double>>(static_cast<size_t>(cols)));
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) out[i][j] = {p[2 * (size_t(i) * cols + j)], p[2 * (size_t(i) * cols + j) + 1]};
  return out;
}

AlignerMatrix HRTEMImageAligner::ifft2D(const AlignerComplexMatrix& f) const {
  const auto [rows, cols] = matrixSize(f, "ifft2D");
  const FFTWDoubleBuffer buffer = transformedBuffer(rows, cols, FFTW_BACKWARD, [&f](int i, int j) { return f[i][j]; });
  const double* p = buffer.get();
  const double scale = 1.0 / (double(rows) * double(cols));
  AlignerMatrix out(static_cast<size_t>(rows), std::vector<double>(static_cast<size_t>(cols)));
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) out[i][j] = p[2 * (size_t(i) * cols + j)] * scale;
  return out;
}

AlignerMatrix HRTEMImageAligner::correlation2D(const AlignerMatrix& a, const AlignerMatrix& b) const {
  sameSize(a, b, "correlation2D");
  AlignerComplexMatrix fa = fft2D(a);
  const AlignerComplexMatrix fb = fft2D(b);
  for (size_t i = 0; i < fa.size(); ++i)
    for (size_t j = 0; j < fa[i].size(); ++j) {
      const std::complex<double> q = fa[i][j] * std::conj(fb[i][j]);
      fa[i][j] = q / (std::hypot(q.real(), q.imag()) + 1e-10);
    }
  return ifft2D(fa);
}

AlignerShift HRTEMImageAligner::phaseCorrelationAlignment(const AlignerMatrix& reference,
                                                          const AlignerMatrix& moving) const {
  const auto [rows, cols] = sameSize(reference, moving, "phaseCorrelationAlignment");
  const AlignerMatrix x = correlation2D(reference, moving);
  int pi = 0, pj = 0;
  double best = x[0][0];
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j)
      if (x[i][j] > best) {
        best = x[i][j];
        pi = i;
        pj = j;
      }
  double dy = pi > rows / 2 ? pi - rows : pi;
  double dx = pj > cols / 2 ? pj - cols : pj;
  // The parabola through the peak and its neighbours, taken around the
  // edges of the surface (the correlation is circular), so that shifts
  // within a pixel of zero are refined too.
  auto step = [](double prev, double mid, double next) {
    const double d = (next - prev) / (2.0 * (2.0 * mid - prev - next));
    return std::isfinite(d) && std::fabs(d) < 1.0 ? d : 0.0;
  };
  if (rows > 2) dy += step(x[(pi + rows - 1) % rows][pj], x[pi][pj], x[(pi + 1) % rows][pj]);
  if (cols > 2) dx += step(x[pi][(pj + cols - 1) % cols], x[pi][pj], x[pi][(pj + 1) % cols]);
  return {dy, dx};
}

AlignerMatrix HRTEMImageAligner::shiftImage(const AlignerMatrix& m, const AlignerShift& s) const {
  const auto [rows, cols] = matrixSize(m, "shiftImage");
  AlignerMatrix out(static_cast<size_t>(rows), std::vector<double>(static_cast<size_t>(cols)));
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) out[i][j] = edgeSample(m, rows, cols, i - s.first, j - s.second);
  return out;
}

AlignerIntMatrix HRTEMImageAligner::shiftImage(const AlignerIntMatrix& m, const AlignerShift& s) const {
  const auto [rows, cols] = matrixSize(m, "shiftImage");
  AlignerIntMatrix out(static_cast<size_t>(rows), std::vector<int32_t>(static_cast<size_t>(cols)));
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) out[i][j] = int32_t(std::trunc(edgeSample(m, rows, cols, i - s.first, j - s.second)));
  return out;
}

double HRTEMImageAligner::negativeCorrelation(const AlignerShift& s, const AlignerMatrix& reference,
                                             const AlignerMatrix& moving) const {
  const auto [rows, cols] = sameSize(reference, moving, "negativeCorrelation");
  const AlignerMatrix shifted = shiftImage(moving, s);
  double sa = 0.0, sb = 0.0;
  size_t n = 0;
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j)
      if (reference[i][j] > 0.0 && shifted[i][j] > 0.0) {
        sa += reference[i][j];
        sb += shifted[i][j];
        ++n;
      }
  if (n < 10) return 0.0;
  const double ma = sa / double(n), mb = sb / double(n);
  double cov = 0.0, va = 0.0, vb = 0.0;
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      const double a = reference[i][j], b = shifted[i][j];
      if (!(a > 0.0 && b > 0.0)) continue;
      cov += (a - ma) * (b - mb);
      va += (a - ma) * (a - ma);
      vb += (b - mb) * (b - mb);
    }
  const double d = std::sqrt(va * vb);
  if (d < 1e-10) return 0.0;
  return -cov / d;
}

AlignerShift HRTEMImageAligner::bfgsOptimize(const std::function<double(const AlignerShift&)>& cost,
                                             AlignerShift start, double bound) const {
  constexpr double h = 1e-6;
  double hm[2][2] = {{1.0, 0.0}, {0.0, 1.0}};
  double x[2] = {start.first, start.second};
  auto f = [&](const double* p) { return cost({p[0], p[1]}); };
  auto gradient = [&](const double* p, double* g) {
    const double f0 = f(p);
    const double px[2] = {p[0] + h, p[1]}, py[2] = {p[0], p[1] + h};
    g[0] = (f(px) - f0) / h;
    g[1] = (f(py) - f0) / h;
  };
  for (int k = 0; k < 100; ++k) {
    double g[2];
    gradient(x, g);
    if (std::hypot(g[0], g[1]) < 1e-5) break;
    const double p[2] = {-(hm[0][0] * g[0] + hm[0][1] * g[1]), -(hm[1][0] * g[0] + hm[1][1] * g[1])};
    const double fx = f(x);
    double alpha = 1.0, t[2] = {x[0], x[1]};
    while (true) {
      for (int c = 0; c < 2; ++c) {
        t[c] = x[c] + alpha * p[c];
        if (std::fabs(t[c]) > bound) t[c] = std::copysign(bound, t[c]);
      }
      const double ft = f(t);
      alpha *= 0.5;
      if (ft <= fx || alpha <= 1e-4) break;
    }
    if (alpha <= 1e-4) break;
    const double sv[2] = {t[0] - x[0], t[1] - x[1]};
    double g2[2];
    gradient(t, g2);
    const double yv[2] = {g2[0] - g[0], g2[1] - g[1]};
    const double sy = sv[0] * yv[0] + sv[1] * yv[1];
    const double rho = 1.0 / sy;
    if (std::isfinite(rho) && sy > 1e-10) {
      // H <- (I - rho s y^T) H (I - rho y s^T) + rho s s^T
      double a[2][2], b[2][2], c[2][2];
      for (int r = 0; r < 2; ++r)
        for (int q = 0; q < 2; ++q) {
          a[r][q] = (r == q ? 1.0 : 0.0) - rho * sv[r] * yv[q];
          b[r][q] = (r == q ? 1.0 : 0.0) - rho * yv[r] * sv[q];
        }
      for (int r = 0; r < 2; ++r)
        for (int q = 0; q < 2; ++q) c[r][q] = a[r][0] * hm[0][q] + a[r][1] * hm[1][q];
      for (int r = 0; r < 2; ++r)
        for (int q = 0; q < 2; ++q) hm[r][q] = c[r][0] * b[0][q] + c[r][1] * b[1][q] + rho * sv[r] * sv[q];
    }
    x[0] = t[0];
    x[1] = t[1];
  }
  return {x[0], x[1]};
}

AlignerShift HRTEMImageAligner::mleAlignment(const AlignerMatrix& reference, const AlignerMatrix& moving,
                                             AlignerShift start) const {
  const auto [rows, cols] = sameSize(reference, moving, "mleAlignment");
  const double bound = 0.25 * std::min(rows, cols);
  return bfgsOptimize([&](const AlignerShift& s) { return negativeCorrelation(s, reference, moving); }, start, bound);
}

AlignerShift HRTEMImageAligner::hybridAlignment(const AlignerMatrix& reference, const AlignerMatrix& moving) const {
  return mleAlignment(reference, moving, phaseCorrelationAlignment(reference, moving));
}

AlignerShift HRTEMImageAligner::estimate(const AlignerMatrix& p, const AlignerMatrix& q) const {
  if (method == 0) return phaseCorrelationAlignment(p, q);
  if (method == 1) return mleAlignment(p, q, {0.0, 0.0});
  return hybridAlignment(p, q);
}

std::string HRTEMImageAligner::methodName() const { return method == 0 ? "phase" : method == 1 ? "mle" : "hybrid"; }

AlignmentResult HRTEMImageAligner::align(const AlignerIntMatrix& reference, const AlignerIntMatrix& moving) const {
  sameSize(reference, moving, "align");
  AlignmentResult r;
  r.shift = estimate(preprocess(reference), preprocess(moving));
  r.alignedImage = toDouble(shiftImage(moving, r.shift));
  for (auto& row : r.alignedImage)
    for (double& v : row) v += kAlignerOffset;
  r.methodName = methodName();
  return r;
}

AlignmentResult HRTEMImageAligner::align(const AlignerMatrix& reference, const AlignerMatrix& moving) const {
  sameSize(reference, moving, "align");
  AlignmentResult r;
  r.shift = estimate(preprocess(reference), preprocess(moving));
  r.alignedImage = shiftImage(moving, r.shift);
  for (auto& row : r.alignedImage)
    for (double& v : row) v += kAlignerOffset;
  r.methodName = methodName();
  return r;
}

namespace {

template <class M>
AlignAndAverageResult alignSeries(const HRTEMImageAligner& aligner, const std::vector<M>& images) {
  AlignAndAverageResult result;
  if (images.empty()) return result;
  for (const M& m : images) sameSize(images.front(), m, "alignAndAverage");
  AlignerMatrix first(images.front().size());
  for (size_t i = 0; i < first.size(); ++i) first[i].assign(images.front()[i].begin(), images.front()[i].end());
  result.alignedImages.push_back(first);
  result.shifts.push_back({0.0, 0.0});
  for (size_t k = 1; k < images.size(); ++k) {
    AlignmentResult r = aligner.align(images.front(), images[k]);
    result.alignedImages.push_back(std::move(r.alignedImage));
    result.shifts.push_back(r.shift);
  }
  result.averagedImage = AlignerMatrix(first.size(), std::vector<double>(first.front().size(), 0.0));
  for (const AlignerMatrix& m : result.alignedImages)
    for (size_t i = 0; i < m.size(); ++i)
      for (size_t j = 0; j < m[i].size(); ++j) result.averagedImage[i][j] += m[i][j];
  for (auto& row : result.averagedImage)
    for (double& v : row) v /= double(images.size());
  return result;
}

} // namespace

AlignAndAverageResult HRTEMImageAligner::alignAndAverage(const std::vector<AlignerIntMatrix>& images) const {
  return alignSeries(*this, images);
}

AlignAndAverageResult HRTEMImageAligner::alignAndAverage(const std::vector<AlignerMatrix>& images) const {
  return alignSeries(*this, images);
}

AlignerMatrix makeMatrix2D(TImage* image) {
  AlignerMatrix m;
  const TArray* a = image ? image->GetArray() : nullptr;
  if (a == nullptr || a->data == nullptr) return m;
  const int step = a->isComplex ? 2 : 1;
  m.assign(size_t(a->height), std::vector<double>(size_t(a->width)));
  for (int i = 0; i < a->height; ++i)
    for (int j = 0; j < a->width; ++j)
      m[i][j] = double(a->data[(size_t(i) * size_t(a->width) + size_t(j)) * step]) + kAlignerOffset;
  return m;
}

std::vector<AlignerMatrix> makeMatrix3D(TImageStack* stack) {
  std::vector<AlignerMatrix> images;
  if (stack == nullptr) return images;
  for (int k = 0; k < stack->NumberOfImages(); ++k) {
    TImage* image = stack->GetImage(k);
    const TArray* a = image ? image->GetArray() : nullptr;
    if (a == nullptr || a->data == nullptr) continue;
    const int step = a->isComplex ? 2 : 1;
    AlignerMatrix m(size_t(a->height), std::vector<double>(size_t(a->width)));
    for (int i = 0; i < a->height; ++i)
      for (int j = 0; j < a->width; ++j)
        m[i][j] = double(a->data[(size_t(i) * size_t(a->width) + size_t(j)) * step]);
    images.push_back(std::move(m));
  }
  return images;
}

TImageStack* alignImageStack(TImageStack* stack) {
  const std::vector<AlignerMatrix> images = makeMatrix3D(stack);
  if (images.empty()) return nullptr;
  HRTEMImageAligner aligner;
  aligner.preprocessing = 2;
  aligner.method = 2;
  const AlignAndAverageResult r = aligner.alignAndAverage(images);
  auto aligned = std::make_unique<TImageStack>();
  for (const AlignerMatrix& m : r.alignedImages) {
    const int rows = int(m.size()), cols = int(m.front().size());
    std::vector<float> pixels(size_t(rows) * size_t(cols));
    for (int i = 0; i < rows; ++i)
      for (int j = 0; j < cols; ++j) pixels[size_t(i) * size_t(cols) + size_t(j)] = float(m[i][j]);
    aligned->AddImage(new TStackImage(aligned.get(), cols, rows, pixels.data(), FloatData));
  }
  return aligned.release();
}

AlignerMatrix HRTEMDataGenerator::meanCounts(int n) {
  if (n < 2) throw std::invalid_argument("The synthetic images need a size of 2 or more: " + std::to_string(n));
  std::vector<double> t(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) t[size_t(k)] = k * 2.0 * M_PI / (n * 0.0625);
  AlignerMatrix p(static_cast<size_t>(n), std::vector<double>(static_cast<size_t>(n)));
  double lo = INFINITY, hi = -INFINITY;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const double v = std::sin(t[j]) * std::sin(t[i]) + std::sin(1.5 * t[j]) * std::sin(1.5 * t[i]);
      p[i][j] = v;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  // A constant pattern (possible only for the smallest sizes) is all zero.
  const double range = hi - lo;
  for (auto& row : p)
    for (double& v : row) v = range > 0.0 ? 10.0 * (v - lo) / range : 0.0;
  return p;
}

std::pair<AlignerIntMatrix, AlignerIntMatrix>
HRTEMDataGenerator::generateSyntheticHRTEMData(int n, double, const AlignerShift& shift) {
  const AlignerMatrix lambda = meanCounts(n);
  PCG32& engine = Random::engine();
  AlignerIntMatrix a(static_cast<size_t>(n), std::vector<int32_t>(static_cast<size_t>(n))), b = a;
  auto poisson = [&](double mean) {
    if (!(mean > 0.0)) return 0;
    std::poisson_distribution<int32_t> draw(mean);
    return draw(engine);
  };
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) a[i][j] = poisson(lambda[i][j]);
  HRTEMImageAligner aligner;
  const AlignerMatrix shifted = aligner.shiftImage(lambda, shift);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) b[i][j] = poisson(shifted[i][j]);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      if (Random::uniform(engine) < 0.05) a[i][j] = 0;
      if (Random::uniform(engine) < 0.05) b[i][j] = 0;
    }
  return {std::move(a), std::move(b)};
}

std::pair<AlignerMatrix, AlignerMatrix> HRTEMDataGenerator::generateSyntheticRealHRTEMData(int n, double unused,
                                                                                          const AlignerShift& shift) {
  const auto [a, b] = generateSyntheticHRTEMData(n, unused, shift);
  return {toDouble(a), toDouble(b)};
}

TImageStack* makeSyntheticImageStack(int count, int size) {
  if (size < 2) throw std::invalid_argument("The synthetic images need a size of 2 or more: " + std::to_string(size));
  if (count < 0) throw std::invalid_argument("The synthetic stack needs a count of 0 or more: " + std::to_string(count));
  if (count == 0) return nullptr;
  std::vector<std::vector<std::vector<double>>> images;
  images.reserve(size_t(count));
  for (int k = 0; k < count; ++k) {
    const double dy = 14.0 * Random::uniform() - 7.0;
    const double dx = 14.0 * Random::uniform() - 7.0;
    images.push_back(HRTEMDataGenerator::generateSyntheticRealHRTEMData(size, 0.0, {dy, dx}).second);
  }
  auto* stack = new TImageStack(images);
  stack->mName = QStringLiteral("generated-noisy-shifted-images");
  return stack;
}

void generateSynhteticImageStack(int count, int size) {
  TImageStack* stack = makeSyntheticImageStack(count, size);
  if (stack == nullptr) return;
  stack->Display();
  if (stack->mWindow == nullptr) delete stack;
}
