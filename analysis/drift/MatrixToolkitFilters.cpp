// The matrix toolkit's kernels, convolutions, correlations, displacement
// estimates, distance transforms and dilation.

#include <algorithm>
#include <climits>
#include <cmath>
#include <deque>
#include <limits>

#include "analysis/drift/MatrixToolkit.h"
#include "analysis/drift/MatrixToolkitChecks.h"
#include "analysis/drift/ScanMergeKernels.h"

using namespace toolkit;

namespace {

void requireNonEmpty(const TArray& t, const char* function) {
  if (t.Width() < 1 || t.Height() < 1 || t.data == nullptr) refuse(function, "the array is empty");
}

void requireSameSize(const TArray& a, const TArray& b, const char* function) {
  requireNonEmpty(a, function);
  if (a.Width() != b.Width() || a.Height() != b.Height()) refuse(function, "the arrays differ in size");
}

void requireSameSize(const RealMatrix& a, const RealMatrix& b, const char* function) {
  requireRectangular(a, function);
  requireRectangular(b, function);
  if (a[0].empty()) refuse(function, "the matrix has no columns");
  if (a.size() != b.size() || a[0].size() != b[0].size()) refuse(function, "the matrices differ in size");
}

// Signed frequency index of position k of an n-point transform.
double signedIndex(int k, int n) { return k > n / 2 ? double(k - n) : double(k); }

// Every coefficient of the complex array t whose relative frequency lies
// beyond the radius is cleared.
void cutBeyond(TArray& t, double radius) {
  const int w = t.Width(), h = t.Height();
  const double r2 = radius * radius;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double fx = signedIndex(x, w) / w, fy = signedIndex(y, h) / h;
      if (r2 < fx * fx + fy * fy) t.data[2 * (int64_t(y) * w + x)] = t.data[2 * (int64_t(y) * w + x) + 1] = 0.0f;
    }
}

// Every coefficient to modulus 1 with its phase; an exact zero, whose phase
// is 0, becomes 1 (a quotient 0/0 there would turn the whole surface into
// NaN through the inverse transform).
void unitModuli(TArray& p) {
  for (int q = 0; q < p.Count(); ++q) {
    const float re = p.data[2 * q], im = p.data[2 * q + 1];
    const float m = std::hypot(re, im);
    p.data[2 * q] = m == 0.0f ? 1.0f : re / m;
    p.data[2 * q + 1] = m == 0.0f ? 0.0f : im / m;
  }
}

// P / (|P| + 0.01) element by element.
void divideBySoftModulus(TArray& p) {
  for (int q = 0; q < p.Count(); ++q) {
    const float re = p.data[2 * q], im = p.data[2 * q + 1];
    const float m = std::hypot(re, im) + 0.01f;
    p.data[2 * q] = re / m;
    p.data[2 * q + 1] = im / m;
  }
}

// The displacement read from a real correlation surface whose zero lies at
// [0][0]: the surface is centred (zero displacement at (w/2, h/2), rows
// reversed), its first strict maximum in row order taken, and the result
// measured from the integer centre.
std::pair<double, double> shiftFromSurface(const TArray& r) {
  const int w = r.Width(), h = r.Height(), hw = w / 2, hh = h / 2;
  const int step = r.IsComplex() ? 2 : 1;
  float best = -1e20f;
  int bx = 0, by = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int sx = ((x - hw) % w + w) % w, sy = ((hh - y) % h + h) % h;
      const float v = r.data[step * (int64_t(sy) * w + sx)];
      if (v > best) {
        best = v;
        bx = x;
        by = y;
      }
    }
  return {double(hw - bx), double(by - hh)};
}

TArray forwardCopy(const TArray& a) {
  TArray f(a);
  f.FFT();
  return f;
}

TArray asTArray(const RealMatrix& m) { return toTArray(toNArray(m)); }

}  // namespace

// ---- kernels ----

double fractionIsideDisk(double r, double x, double y) {
  int count = 0;
  for (int a = 0; a < 16; ++a)
    for (int b = 0; b < 16; ++b) {
      const double sx = x - 0.5 + (a + 0.5) / 16.0, sy = y - 0.5 + (b + 0.5) / 16.0;
      if (std::sqrt(sx * sx + sy * sy) <= r) ++count;
    }
  return count / 256.0;
}

RealMatrix fspecialDisk(int radius) {
  if (radius < 0) refuse("fspecialDisk", "the radius is negative");
  if (radius == 0) return {{1.0}};
  return toMatrix(fspecialDiskNArray(radius));
}

RealMatrix fspecial(const std::string& type, int n, double sigma) {
  if (n < 0) refuse("fspecial", "the size is negative");
  if (type == "disk") return fspecialDisk(n);
  if (n == 0) return {};
  return toMatrix(fspecialNArray(type, n, sigma));
}

RealMatrix fspecial(const std::string& type, int n) { return fspecial(type, n, 1.0); }

RealMatrix computeKernel(const std::vector<double>& a, const std::vector<double>& b, double sigma) {
  RealMatrix k(a.size(), std::vector<double>(b.size()));
  const double s2 = 2.0 * sigma * sigma;
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t j = 0; j < b.size(); ++j) k[i][j] = std::exp(-a[i] * a[i] / s2) * std::exp(-b[j] * b[j] / s2);
  return k;
}

// ---- convolution ----

namespace {

void requireConvolvable(const RealMatrix& a, const RealMatrix& b, const char* function) {
  requireRectangular(a, function);
  requireRectangular(b, function);
  if (a[0].empty() || b[0].empty()) refuse(function, "a matrix has no columns");
}

}  // namespace

RealMatrix conv2D(const RealMatrix& a, const RealMatrix& b) {
  requireConvolvable(a, b, "conv2D");
  return toMatrix(conv2D(toNArray(a), toNArray(b)));
}

TArray conv2D(const TArray& a, const TArray& b) {
  requireNonEmpty(a, "conv2D");
  requireNonEmpty(b, "conv2D");
  return toTArray(conv2D(toNArray(a), toNArray(b)));
}

RealMatrix conv2(const RealMatrix& a, const RealMatrix& b, const std::string& mode) {
  requireConvolvable(a, b, "conv2");
  const NArray2D<double> r = conv2(toNArray(a), toNArray(b), mode);
  return r.numel == 0 ? RealMatrix() : toMatrix(r);
}

TArray conv2(const TArray& a, const TArray& b, const std::string& mode) {
  requireNonEmpty(a, "conv2");
  requireNonEmpty(b, "conv2");
  const NArray2D<double> r = conv2(toNArray(a), toNArray(b), mode);
  if (r.numel == 0) return TArray(0, 0, RealArraySpace);
  return toTArray(r);
}

RealMatrix conv2FFT(const RealMatrix& a, const RealMatrix& b, const std::string& mode) {
  requireConvolvable(a, b, "conv2FFT");
  TArray r = conv2FFT(TArray(a), TArray(b), mode);
  return toStdVector(r);
}

TArray conv2FFT(const TArray& a, const TArray& b, const std::string& mode) {
  requireNonEmpty(a, "conv2FFT");
  requireNonEmpty(b, "conv2FFT");
  return conv2(a, b, ConvolutionModeFromName(mode.c_str()), true);
}

RealMatrix convn(const RealMatrix& a, const std::vector<double>& k, const std::string& mode) {
  requireRectangular(a, "convn");
  requireKernel(k, "convn");
  const size_t nc = a[0].size(), m = k.size();
  RealMatrix full(a.size(), std::vector<double>(nc + m - 1, 0.0));
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t j = 0; j < nc; ++j)
      for (size_t l = 0; l < m; ++l) full[i][j + l] += a[i][j] * k[l];
  auto cut = [&](size_t start, size_t width) {
    RealMatrix r(a.size());
    for (size_t i = 0; i < a.size(); ++i)
      r[i].assign(full[i].begin() + long(start), full[i].begin() + long(start + width));
    return r;
  };
  if (mode == "same") return cut(m / 2, nc);
  if (mode == "valid") return nc < m ? RealMatrix() : cut(m - 1, nc - m + 1);
  return full;
}

// ---- correlation ----

void lowPassFilter(RealMatrix& m, double x) {
  requireRectangular(m, "lowPassFilter");
  if (m[0].empty()) return;
  TArray t(m);
  t.FFT();
  const int w = t.Width(), h = t.Height();
  const float x2 = float(x * x);
  for (int i = 1 - h / 2; i <= h / 2; ++i)
    for (int j = 1 - w / 2; j <= w / 2; ++j) {
      const float fj = float(j) / float(w), fi = float(i) / float(h);
      if (x2 < fj * fj + fi * fi) {
        const int64_t p = int64_t((i + h) % h) * w + (j + w) % w;
        t.data[2 * p] = t.data[2 * p + 1] = 0.0f;
      }
    }
  t.IFFT(false, true);
  m = toStdVector(t);
}

RealMatrix phaseCorrelate(const RealMatrix& a, const RealMatrix& b) {
  requireSameSize(a, b, "phaseCorrelate");
  RealMatrix fa = a, fb = b;
  lowPassFilter(fa, 0.2);
  lowPassFilter(fb, 0.2);
  const ComplexMatrix p = elementWiseMultiply(fft2(fa), conjugate(fft2(fb)));
  return absMatrix(ifft2(expMatrix(angleMatrix(p))));
}

TArray phaseCorrelate(const TArray& a, const TArray& b) {
  requireSameSize(a, b, "phaseCorrelate");
  TArray p = forwardCopy(a), fb = forwardCopy(b);
  fb.ComplexConjugate();
  p *= fb;
  unitModuli(p);
  p.IFFT(true, false);
  p.abs();
  return p;
}

RealMatrix crossCorrelate(const RealMatrix& a, const RealMatrix& b) {
  requireSameSize(a, b, "crossCorrelate");
  return absMatrix(ifft2(elementWiseMultiply(fft2(a), conjugate(fft2(b)))));
}

TArray crossCorrelate(const TArray& a, const TArray& b) {
  requireSameSize(a, b, "crossCorrelate");
  TArray p = forwardCopy(a), fb = forwardCopy(b);
  fb.ComplexConjugate();
  p *= fb;
  p.IFFT(true, false);
  p.abs();
  return p;
}

// ---- displacement estimation ----

namespace {

// conj(FA)·FB cut beyond t (when t < 1); for the phase form without its zero
// frequency and at soft unit moduli; the displacement read from its inverse.
std::pair<double, double> correlationShift(const TArray& a, const TArray& b, double t, bool phase) {
  TArray p = forwardCopy(a), fb = forwardCopy(b);
  p.ComplexConjugate();
  p *= fb;
  if (t < 1) cutBeyond(p, t);
  if (phase) {
    p.data[0] = p.data[1] = 0.0f;
    divideBySoftModulus(p);
  }
  p.IFFT(false, true);
  return shiftFromSurface(p);
}

}  // namespace

std::pair<double, double> phaseCorrelationShift(const TArray& a, const TArray& b, double t) {
  requireSameSize(a, b, "phaseCorrelationShift");
  return correlationShift(a, b, t, true);
}

std::vector<double> phaseCorrelationShift(const RealMatrix& a, const RealMatrix& b) {
  requireSameSize(a, b, "phaseCorrelationShift");
  const auto s = phaseCorrelationShift(asTArray(a), asTArray(b), 1.0);
  return {s.first, s.second};
}

std::vector<double> phaseCorrelationShiftArray(const RealMatrix& a, const RealMatrix& b) {
  requireSameSize(a, b, "phaseCorrelationShiftArray");
  TArray p = forwardCopy(asTArray(a)), fb = forwardCopy(asTArray(b));
  p.data[0] = p.data[1] = fb.data[0] = fb.data[1] = 0.0f;
  p.ComplexConjugate();
  cutBeyond(p, 0.5);
  cutBeyond(fb, 0.5);
  p *= fb;
  divideBySoftModulus(p);
  p.IFFT(false, true);
  const auto s = shiftFromSurface(p);
  return {s.first, s.second};
}

std::pair<double, double> crossCorrelationShift(const TArray& a, const TArray& b, double t) {
  requireSameSize(a, b, "crossCorrelationShift");
  return correlationShift(a, b, t, false);
}

std::vector<double> crossCorrelationShift(const RealMatrix& a, const RealMatrix& b) {
  requireSameSize(a, b, "crossCorrelationShift");
  const RealMatrix r = crossCorrelate(a, b);
  const size_t h = r.size(), w = r[0].size();
  double best = -1e30;
  size_t bx = 0, by = 0;
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x)
      if (r[y][x] > best) {
        best = r[y][x];
        bx = x;
        by = y;
      }
  const int64_t hw = int64_t(w / 2), hh = int64_t(h / 2);
  return {double((int64_t(bx) + hw) % int64_t(w) - hw), double((int64_t(by) + hh) % int64_t(h) - hh)};
}

// ---- distance transforms and dilation ----

namespace {

bool anyTrue(const BoolMatrix& mask) {
  for (const auto& row : mask)
    if (std::find(row.begin(), row.end(), true) != row.end()) return true;
  return false;
}

// Breadth-first step counts to the nearest true element over the given
// neighbour offsets; 2147483647 where none is reached.
IntMatrix stepCounts(const BoolMatrix& mask, bool diagonals) {
  const int64_t rows = int64_t(mask.size()), cols = int64_t(mask[0].size());
  IntMatrix d(mask.size(), IntVector(mask[0].size(), INT_MAX));
  std::deque<std::pair<int64_t, int64_t>> queue;
  for (int64_t i = 0; i < rows; ++i)
    for (int64_t j = 0; j < cols; ++j)
      if (mask[size_t(i)][size_t(j)]) {
        d[size_t(i)][size_t(j)] = 0;
        queue.emplace_back(i, j);
      }
  static const int offsets[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, 1}, {-1, 1}, {1, -1}};
  const int neighbours = diagonals ? 8 : 4;
  while (!queue.empty()) {
    const auto [i, j] = queue.front();
    queue.pop_front();
    const int next = d[size_t(i)][size_t(j)] + 1;
    for (int n = 0; n < neighbours; ++n) {
      const int64_t y = i + offsets[n][0], x = j + offsets[n][1];
      if (y < 0 || y >= rows || x < 0 || x >= cols || d[size_t(y)][size_t(x)] <= next) continue;
      d[size_t(y)][size_t(x)] = next;
      queue.emplace_back(y, x);
    }
  }
  return d;
}

}  // namespace

TArray bwdist(const TArray& image) {
  const NArray2D<double> values = toNArray(image);
  NArray2D<bool> sources(values.nx, values.ny);
  for (uint64_t p = 0; p < values.numel; ++p) sources.data[p] = values.data[p] != 0.0;
  return toTArray(bwdist(sources));
}

RealMatrix bwdistQuasiEuclidean(const BoolMatrix& mask) {
  requireRectangular(mask, "bwdistQuasiEuclidean");
  if (!anyTrue(mask))
    return RealMatrix(mask.size(), std::vector<double>(mask[0].size(), std::numeric_limits<double>::max()));
  return toMatrix(bwdist(toNArray(mask)));
}

RealMatrix bwdistEuclidian(const BoolMatrix& mask) {
  requireRectangular(mask, "bwdistEuclidian");
  const IntMatrix steps = stepCounts(mask, false);
  RealMatrix r(mask.size(), std::vector<double>(mask[0].size()));
  for (size_t i = 0; i < r.size(); ++i)
    for (size_t j = 0; j < r[i].size(); ++j)
      r[i][j] = std::sqrt(steps[i][j] == INT_MAX ? std::numeric_limits<double>::max() : double(steps[i][j]));
  return r;
}

IntMatrix bwdistChessboard(const BoolMatrix& mask) {
  requireRectangular(mask, "bwdistChessboard");
  return stepCounts(mask, true);
}

IntMatrix bwdistCityblock(const BoolMatrix& mask) {
  requireRectangular(mask, "bwdistCityblock");
  return stepCounts(mask, false);
}

BoolMatrix bwmorphDilate(const BoolMatrix& mask) {
  requireRectangular(mask, "bwmorphDilate");
  const int64_t rows = int64_t(mask.size()), cols = int64_t(mask[0].size());
  BoolMatrix r(mask);
  for (int64_t i = 0; i < rows; ++i)
    for (int64_t j = 0; j < cols; ++j) {
      if (!mask[size_t(i)][size_t(j)]) continue;
      for (int64_t y = std::max<int64_t>(0, i - 1); y <= std::min(rows - 1, i + 1); ++y)
        for (int64_t x = std::max<int64_t>(0, j - 1); x <= std::min(cols - 1, j + 1); ++x) r[size_t(y)][size_t(x)] = true;
    }
  return r;
}

IntVector bwmorphDilate(const IntVector& v) {
  IntVector r(v);
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] != 1) continue;
    if (i > 0) r[i - 1] = 1;
    if (i + 1 < v.size()) r[i + 1] = 1;
  }
  return r;
}
