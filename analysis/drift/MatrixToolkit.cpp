// The matrix toolkit's foundation, element-wise operations, reductions,
// scores, one-dimensional convolution, fits, density masks and stack
// statistics.

#include "analysis/drift/MatrixToolkit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "analysis/drift/MatrixToolkitChecks.h"
#include "analysis/drift/ScanMergeKernels.h"
#include "analysis/drift/ScanMergeRefinementFunctions.h"
#include "core/progress/EngineHooks.h"

using namespace toolkit;

namespace toolkit {

NArray2D<double> toNArray(const RealMatrix& m) {
  NArray2D<double> a(columnsOf(m), m.size());
  for (size_t i = 0; i < m.size(); ++i)
    for (size_t j = 0; j < a.nx; ++j) a(j, i) = m[i][j];
  return a;
}

NArray2D<double> toNArray(const ComplexMatrix& m) {
  NArray2D<double> a(columnsOf(m), m.size(), true);
  for (size_t i = 0; i < m.size(); ++i)
    for (size_t j = 0; j < a.nx; ++j) {
      const size_t p = j + a.nx * i;
      a.data[2 * p] = m[i][j].real();
      a.data[2 * p + 1] = m[i][j].imag();
    }
  return a;
}

NArray2D<bool> toNArray(const BoolMatrix& m) {
  NArray2D<bool> a(columnsOf(m), m.size());
  for (size_t i = 0; i < m.size(); ++i)
    for (size_t j = 0; j < a.nx; ++j) a(j, i) = m[i][j];
  return a;
}

RealMatrix toMatrix(const NArray2D<double>& a) {
  RealMatrix m(a.ny, std::vector<double>(a.nx));
  for (size_t i = 0; i < a.ny; ++i)
    for (size_t j = 0; j < a.nx; ++j) m[i][j] = a.complexMode ? a.data[2 * (j + a.nx * i)] : a(j, i);
  return m;
}

ComplexMatrix toComplexMatrix(const NArray2D<double>& a) {
  ComplexMatrix m(a.ny, std::vector<std::complex<double>>(a.nx));
  for (size_t i = 0; i < a.ny; ++i)
    for (size_t j = 0; j < a.nx; ++j) {
      const size_t p = j + a.nx * i;
      m[i][j] = a.complexMode ? std::complex<double>(a.data[2 * p], a.data[2 * p + 1]) : a.data[p];
    }
  return m;
}

NArray2D<double> toNArray(const TArray& t) {
  NArray2D<double> a(uint64_t(std::max(t.Width(), 0)), uint64_t(std::max(t.Height(), 0)));
  const int step = t.IsComplex() ? 2 : 1;
  if (t.data)
    for (uint64_t p = 0; p < a.numel; ++p) a.data[p] = t.data[step * p];
  return a;
}

TArray toTArray(const NArray2D<double>& a) {
  TArray t(int(a.nx), int(a.ny), RealArraySpace);
  for (uint64_t p = 0; p < a.numel; ++p) t.data[p] = float(a.complexMode ? a.data[2 * p] : a.data[p]);
  return t;
}

RealMatrix toMatrix(const TArray& t) { return toMatrix(toNArray(t)); }

}  // namespace toolkit

namespace {

template <typename F>
RealMatrix mapRect(const RealMatrix& a, const char* function, F f) {
  requireRectangular(a, function);
  RealMatrix r(a.size(), std::vector<double>(a[0].size()));
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t j = 0; j < a[0].size(); ++j) r[i][j] = f(a[i][j]);
  return r;
}

template <typename F>
RealMatrix mapRagged(const RealMatrix& a, F f) {
  RealMatrix r(a);
  for (auto& row : r)
    for (double& v : row) v = f(v);
  return r;
}

template <typename F>
RealMatrix combine(const RealMatrix& a, const RealMatrix& b, const char* function, F f) {
  requireRectangular(a, function);
  requireCovers(b, a.size(), a[0].size(), function);
  RealMatrix r(a.size(), std::vector<double>(a[0].size()));
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t j = 0; j < a[0].size(); ++j) r[i][j] = f(a[i][j], b[i][j]);
  return r;
}

template <typename T, typename F>
auto mapComplex(const ComplexMatrix& z, const char* function, F f) {
  requireRectangular(z, function);
  std::vector<std::vector<T>> r(z.size(), std::vector<T>(z[0].size()));
  for (size_t i = 0; i < z.size(); ++i)
    for (size_t j = 0; j < z[0].size(); ++j) r[i][j] = f(z[i][j]);
  return r;
}

void requireCount(int n, const char* function, const char* what) {
  if (n < 0) refuse(function, std::string(what) + " is negative");
}

// Every cell's minimum over the images, NaN values skipped, from the largest
// finite value.
RealMatrix stackMinimum(const RealMatrix3D& s, const char* function) {
  requireStack(s, function);
  RealMatrix low(s[0].size(), std::vector<double>(s[0][0].size(), std::numeric_limits<double>::max()));
  for (const RealMatrix& image : s)
    for (size_t i = 0; i < low.size(); ++i)
      for (size_t j = 0; j < low[i].size(); ++j)
        if (image[i][j] < low[i][j]) low[i][j] = image[i][j];
  return low;
}

std::vector<float> stackMinimum(const TArray3D& s) {
  const int64_t plane = int64_t(s.nx) * s.ny;
  std::vector<float> low(size_t(plane), std::numeric_limits<float>::max());
  for (int z = 0; z < s.nz; ++z)
    for (int64_t p = 0; p < plane; ++p) {
      const float v = s.data[p + plane * z];
      if (v < low[size_t(p)]) low[size_t(p)] = v;
    }
  return low;
}

int64_t voxel(const TArray3D& a, int x, int y, int z) { return x + int64_t(a.nx) * (y + int64_t(a.ny) * z); }

void requireRealVolume(const TArray3D& s, const char* function) {
  if (s.isComplex) refuse(function, "the volume is complex");
  if (s.nx < 0 || s.ny < 0 || s.nz < 0) refuse(function, "the volume has negative extents");
}

// A stack as the engine's volume: [image][row][column] is (column, row, image).
NArray3D<double> toNArray3D(const RealMatrix3D& s) {
  NArray3D<double> a(s[0][0].size(), s[0].size(), s.size());
  for (size_t z = 0; z < s.size(); ++z)
    for (size_t i = 0; i < s[z].size(); ++i)
      for (size_t j = 0; j < s[z][i].size(); ++j) a(j, i, z) = s[z][i][j];
  return a;
}

RealMatrix3D toStack(const NArray3D<double>& a) {
  RealMatrix3D s(a.nz, RealMatrix(a.ny, std::vector<double>(a.nx)));
  for (size_t z = 0; z < a.nz; ++z)
    for (size_t i = 0; i < a.ny; ++i)
      for (size_t j = 0; j < a.nx; ++j) s[z][i][j] = a(j, i, z);
  return s;
}

NArray1D<double> toNArray1D(const std::vector<double>& v) {
  NArray1D<double> a(v.size());
  for (size_t i = 0; i < v.size(); ++i) a[i] = v[i];
  return a;
}

// The sums of the straight-line fit of values against abscissae.
std::vector<double> lineThrough(const std::vector<double>& x, const std::vector<double>& y) {
  NArray2D<double> design(2, x.size());
  for (size_t k = 0; k < x.size(); ++k) {
    design(0, k) = 1.0;
    design(1, k) = x[k];
  }
  const NArray1D<double> fit = ::solveLinearFit(design, toNArray1D(y));
  return {fit[0], fit[1]};
}

}  // namespace

// ---- building and re-arranging ----

RealMatrix createMatrix(int rows, int columns, double value) {
  requireCount(rows, "createMatrix", "the row count");
  requireCount(columns, "createMatrix", "the column count");
  return RealMatrix(size_t(rows), std::vector<double>(size_t(columns), value));
}

RealMatrix reshape(const std::vector<double>& v, int rows, int columns) {
  requireCount(rows, "reshape", "the row count");
  requireCount(columns, "reshape", "the column count");
  if (v.size() < size_t(rows) * size_t(columns)) refuse("reshape", "too few values for the shape");
  RealMatrix r(size_t(rows), std::vector<double>(size_t(columns), 0.0));
  for (size_t i = 0; i < r.size(); ++i)
    for (size_t j = 0; j < size_t(columns); ++j) r[i][j] = v[i * size_t(columns) + j];
  return r;
}

RealMatrix padArray(const RealMatrix& a, int rows, int columns) {
  requireRectangular(a, "padArray");
  requireCount(rows, "padArray", "the row count");
  requireCount(columns, "padArray", "the column count");
  RealMatrix r = createMatrix(rows, columns, 0.0);
  const size_t nr = std::min(r.size(), a.size()), nc = std::min(size_t(columns), a[0].size());
  for (size_t i = 0; i < nr; ++i)
    for (size_t j = 0; j < nc; ++j) r[i][j] = a[i][j];
  return r;
}

RealMatrix padarray(const RealMatrix& a, const IntVector& p, double value, const std::string&) {
  requireRectangular(a, "padarray");
  if (p.size() < 2) refuse("padarray", "the padding needs two entries");
  if (p[0] < 0 || p[1] < 0) refuse("padarray", "the padding is negative");
  RealMatrix r(a.size() + size_t(p[0]), std::vector<double>(a[0].size() + size_t(p[1]), value));
  for (size_t i = 0; i < a.size(); ++i) std::copy(a[i].begin(), a[i].end(), r[i].begin());
  return r;
}

RealMatrix circshift(const RealMatrix& a, const IntVector& s) {
  requireRectangular(a, "circshift");
  if (s.size() < 2) refuse("circshift", "the shift needs two entries");
  const int64_t nr = int64_t(a.size()), nc = int64_t(a[0].size());
  RealMatrix r(a);
  if (nc == 0) return r;
  const int64_t sr = ((s[0] % nr) + nr) % nr, sc = ((s[1] % nc) + nc) % nc;
  for (int64_t i = 0; i < nr; ++i)
    for (int64_t j = 0; j < nc; ++j) r[size_t((i + sr) % nr)][size_t((j + sc) % nc)] = a[size_t(i)][size_t(j)];
  return r;
}

RealMatrix accumulateArray2(const IntVector& idx, const std::vector<double>& v, int n) {
  requireCount(n, "accumulateArray2", "the length");
  requireLength(v, idx.size(), "accumulateArray2", "the value vector");
  RealMatrix r(1, std::vector<double>(size_t(n), 0.0));
  for (size_t k = 0; k < idx.size(); ++k)
    if (idx[k] >= 0 && idx[k] < n) r[0][size_t(idx[k])] += v[k];
  return r;
}

// ---- element-wise arithmetic ----

RealMatrix sinElementWise(const RealMatrix& a) {
  return mapRect(a, "sinElementWise", [](double x) { return std::sin(x); });
}
RealMatrix minElementWise(const RealMatrix& a, double s) {
  return mapRect(a, "minElementWise", [s](double x) { return s < x ? s : x; });
}
RealMatrix maxElementWise(const RealMatrix& a, double s) {
  return mapRect(a, "maxElementWise", [s](double x) { return s > x ? s : x; });
}
RealMatrix powerElementWise(const RealMatrix& a, double s) {
  return mapRect(a, "powerElementWise", [s](double x) { return std::pow(x, s); });
}
RealMatrix addElementWise(const RealMatrix& a, const RealMatrix& b) {
  return combine(a, b, "addElementWise", [](double x, double y) { return x + y; });
}
RealMatrix subtractElementWise(const RealMatrix& a, const RealMatrix& b) {
  return combine(a, b, "subtractElementWise", [](double x, double y) { return x - y; });
}
RealMatrix multiplyElementWise(const RealMatrix& a, const RealMatrix& b) {
  return combine(a, b, "multiplyElementWise", [](double x, double y) { return x * y; });
}
RealMatrix divideElementWise(const RealMatrix& a, const RealMatrix& b) {
  return combine(a, b, "divideElementWise", [](double x, double y) { return x / y; });
}
RealMatrix multiplyScalar(const RealMatrix& a, double s) {
  return mapRect(a, "multiplyScalar", [s](double x) { return x * s; });
}
RealMatrix divideScalar(const RealMatrix& a, double s) {
  return mapRect(a, "divideScalar", [s](double x) { return x / s; });
}
RealMatrix subtractScalar(const RealMatrix& a, double s) {
  return mapRect(a, "subtractScalar", [s](double x) { return x - s; });
}
RealMatrix subtractScalar(double s, const RealMatrix& a) {
  return mapRect(a, "subtractScalar", [s](double x) { return s - x; });
}

// ---- complex matrices ----

ComplexMatrix expMatrix(const RealMatrix& a) {
  requireRectangular(a, "expMatrix");
  ComplexMatrix r(a.size(), std::vector<std::complex<double>>(a[0].size()));
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t j = 0; j < a[0].size(); ++j) r[i][j] = {std::cos(a[i][j]), std::sin(a[i][j])};
  return r;
}
ComplexMatrix conjugate(const ComplexMatrix& z) {
  return mapComplex<std::complex<double>>(z, "conjugate", [](std::complex<double> v) { return std::conj(v); });
}
ComplexMatrix elementWiseMultiply(const ComplexMatrix& a, const ComplexMatrix& b) {
  requireRectangular(a, "elementWiseMultiply");
  requireCovers(b, a.size(), a[0].size(), "elementWiseMultiply");
  ComplexMatrix r(a.size(), std::vector<std::complex<double>>(a[0].size()));
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t j = 0; j < a[0].size(); ++j) r[i][j] = a[i][j] * b[i][j];
  return r;
}
RealMatrix angleMatrix(const ComplexMatrix& z) {
  return mapComplex<double>(z, "angleMatrix", [](std::complex<double> v) { return std::atan2(v.imag(), v.real()); });
}
RealMatrix absMatrix(const ComplexMatrix& z) {
  return mapComplex<double>(z, "absMatrix", [](std::complex<double> v) { return std::hypot(v.real(), v.imag()); });
}
RealMatrix realPart(const ComplexMatrix& z) {
  return mapComplex<double>(z, "realPart", [](std::complex<double> v) { return v.real(); });
}

// ---- two-dimensional Fourier transforms ----

ComplexMatrix fft2(const RealMatrix& m) {
  requireRectangular(m, "fft2");
  if (m[0].empty()) return ComplexMatrix(m.size());
  NArray2D<double> a = toNArray(m);
  a.fft();
  return toComplexMatrix(a);
}
ComplexMatrix fft2D(const RealMatrix& m) { return fft2(m); }

ComplexMatrix ifft2(const ComplexMatrix& f) {
  requireRectangular(f, "ifft2");
  if (f[0].empty()) return ComplexMatrix(f.size());
  NArray2D<double> a = toNArray(f);
  a.ifft(true, true);
  return toComplexMatrix(a);
}
RealMatrix iRealfft2(const ComplexMatrix& f) { return realPart(ifft2(f)); }
RealMatrix ifft2D(const ComplexMatrix& f) { return realPart(ifft2(f)); }
ComplexMatrix icomplexfft2D(const ComplexMatrix& f) { return ifft2(f); }

void fftShift2D(RealMatrix& m) {
  requireRectangular(m, "fftShift2D");
  m = circshift(m, {int(m.size() / 2), int(m[0].size() / 2)});
}

// ---- element-wise operations on matrices and stacks ----

RealMatrix absMatrix(const RealMatrix& m) {
  return mapRect(m, "absMatrix", [](double x) { return std::fabs(x); });
}
RealMatrix3D absMatrix(const RealMatrix3D& s) {
  RealMatrix3D r;
  r.reserve(s.size());
  for (const RealMatrix& image : s) r.push_back(mapRagged(image, [](double x) { return std::fabs(x); }));
  return r;
}
RealMatrix elementWiseNegative(const RealMatrix& m) {
  return mapRagged(m, [](double x) { return -x; });
}
RealMatrix elementWiseDivide(const RealMatrix& a, const RealMatrix& b) {
  return combine(a, b, "elementWiseDivide", [](double x, double y) { return x / y; });
}
RealMatrix elementWiseDivide(const RealMatrix& m, double x) {
  return mapRagged(m, [x](double v) { return v / x; });
}
RealMatrix elementWiseAdd(const RealMatrix& a, const RealMatrix& b) {
  return combine(a, b, "elementWiseAdd", [](double x, double y) { return x + y; });
}
RealMatrix elementWiseSubtract(const RealMatrix& a, const RealMatrix& b) {
  return combine(a, b, "elementWiseSubtract", [](double x, double y) { return x - y; });
}
RealMatrix squareMatrix(const RealMatrix& m) {
  return mapRect(m, "squareMatrix", [](double x) { return x * x; });
}
RealMatrix minMatrix(const RealMatrix& m, double x) { return minElementWise(m, x); }
RealMatrix elementWiseMultiply(const RealMatrix& a, const RealMatrix& b) { return multiplyElementWise(a, b); }
RealMatrix greaterThan(const RealMatrix& m, double x) {
  return mapRect(m, "greaterThan", [x](double v) { return v > x ? 1.0 : 0.0; });
}
BoolMatrix lessThan(const RealMatrix& m, double x) {
  requireRectangular(m, "lessThan");
  BoolMatrix r(m.size(), std::vector<bool>(m[0].size()));
  for (size_t i = 0; i < m.size(); ++i)
    for (size_t j = 0; j < m[0].size(); ++j) r[i][j] = m[i][j] < x;
  return r;
}
RealMatrix3D elementWiseInverse(const RealMatrix3D& s) {
  RealMatrix3D r;
  r.reserve(s.size());
  for (const RealMatrix& image : s) r.push_back(mapRagged(image, [](double v) { return v == 0.0 ? 0.0 : 1.0 / v; }));
  return r;
}

// ---- products, reductions and reshaping ----

RealMatrix multiplyMatrices(const RealMatrix& a, const RealMatrix& b) {
  requireRectangular(a, "multiplyMatrices");
  requireRectangular(b, "multiplyMatrices");
  const size_t inner = a[0].size();
  if (inner != b.size()) return {};
  RealMatrix r(a.size(), std::vector<double>(b[0].size(), 0.0));
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t j = 0; j < b[0].size(); ++j)
      for (size_t k = 0; k < inner; ++k) r[i][j] += a[i][k] * b[k][j];
  return r;
}

namespace {

// Every cell folded over the images in order from start.
template <typename F>
RealMatrix foldImages(const RealMatrix3D& s, double start, const char* function, F f) {
  requireStack(s, function);
  RealMatrix r(s[0].size(), std::vector<double>(s[0][0].size(), start));
  for (const RealMatrix& image : s)
    for (size_t i = 0; i < r.size(); ++i)
      for (size_t j = 0; j < r[i].size(); ++j) r[i][j] = f(r[i][j], image[i][j]);
  return r;
}

}  // namespace

RealMatrix prodOverThirdDimension(const RealMatrix3D& s) {
  return foldImages(s, 1.0, "prodOverThirdDimension", [](double r, double v) { return r * v; });
}

RealMatrix meanOverThirdDimension(const RealMatrix3D& s) {
  RealMatrix r = foldImages(s, 0.0, "meanOverThirdDimension", [](double r, double v) { return r + v; });
  for (auto& row : r)
    for (double& v : row) v /= double(s.size());
  return r;
}
RealMatrix meanOverImageDimension(const RealMatrix3D& s) { return meanOverThirdDimension(s); }

double mean(const std::vector<double>& v) {
  double total = 0;
  for (double x : v) total += x;
  return total / double(v.size());
}

double mean(const RealMatrix& m) {
  double total = 0;
  size_t count = 0;
  for (const auto& row : m)
    for (double x : row) {
      total += x;
      ++count;
    }
  return count ? total / double(count) : 0.0;
}

double computeMedian(const RealMatrix3D& s) {
  std::vector<double> values;
  for (const RealMatrix& image : s)
    for (const auto& row : image) values.insert(values.end(), row.begin(), row.end());
  return median(values);
}

double computeMedian(const TArray3D& a) {
  requireRealVolume(a, "computeMedian");
  std::vector<double> values(a.data, a.data + a.count);
  return median(values);
}

std::vector<double> flatten(const RealMatrix& m) {
  requireRectangular(m, "flatten");
  std::vector<double> r;
  for (const auto& row : m) r.insert(r.end(), row.begin(), row.end());
  return r;
}

std::vector<double> flatten3D(const RealMatrix3D& s) {
  requireStack(s, "flatten3D");
  std::vector<double> r;
  for (const RealMatrix& image : s)
    for (const auto& row : image) r.insert(r.end(), row.begin(), row.end());
  return r;
}

RealMatrix repmat(const RealMatrix& m, int k) {
  requireRectangular(m, "repmat");
  requireCount(k, "repmat", "the count");
  const size_t rows = m.size(), cols = m[0].size(), n = size_t(k);
  RealMatrix r(n * rows, std::vector<double>(n * cols));
  for (size_t t = 0; t < n; ++t)
    for (size_t i = 0; i < rows; ++i)
      for (size_t s = 0; s < n; ++s) std::copy(m[i].begin(), m[i].end(), r[t * rows + i].begin() + long(s * cols));
  return r;
}

RealMatrix3D repmat3D(const RealMatrix& m, int k) {
  requireRectangular(m, "repmat3D");
  requireCount(k, "repmat3D", "the count");
  RealMatrix3D r(m.size(), RealMatrix(m[0].size()));
  for (size_t i = 0; i < m.size(); ++i)
    for (size_t j = 0; j < m[0].size(); ++j) r[i][j].assign(size_t(k), m[i][j]);
  return r;
}

RealMatrix3D create3DMatrix(int images, int rows, int columns, double value) {
  requireCount(images, "create3DMatrix", "the image count");
  requireCount(rows, "create3DMatrix", "the row count");
  requireCount(columns, "create3DMatrix", "the column count");
  return RealMatrix3D(size_t(images), createMatrix(rows, columns, value));
}

void ind2sub(int index, int n, int& first, int& second) {
  if (n == 0) refuse("ind2sub", "the divisor is 0");
  first = index % n;
  second = index / n;
}

// ---- bilinear interpolation scores ----

namespace {

struct Samples {
  const IntVector& u;
  const IntVector& w;
  const std::vector<double>& f;
  const std::vector<double>& g;
  const std::vector<double>& intensity;
};

void requireSamples(const Samples& s, size_t n, const char* function) {
  requireLength(s.u, n, function, "the row indices");
  requireLength(s.w, n, function, "the column indices");
  requireLength(s.f, n, function, "the row weights");
  requireLength(s.g, n, function, "the column weights");
  requireLength(s.intensity, n, function, "the intensities");
}

// Σ |v − I[i]| with v from value(i, y, x, y1, x1) or 0 where at(i) says the
// sample is outside.
template <typename Value, typename Place>
double scoreOf(const Samples& s, size_t n, Place place, Value value) {
  double score = 0.0;
  for (size_t i = 0; i < n; ++i) {
    int64_t y, x, y1, x1;
    double v = 0.0;
    if (place(i, y, x, y1, x1)) {
      const double f = s.f[i], g = s.g[i];
      v = value(y, x) * (1 - f) * (1 - g) + value(y1, x) * f * (1 - g) + value(y, x1) * (1 - f) * g +
          value(y1, x1) * f * g;
    }
    score += std::fabs(v - s.intensity[i]);
  }
  return score;
}

}  // namespace

double calcScore00(const RealMatrix& m, const IntVector& u, const IntVector& w, const std::vector<double>& f,
                   const std::vector<double>& g, const std::vector<double>& intensity) {
  requireRectangular(m, "calcScore00");
  const Samples s{u, w, f, g, intensity};
  const size_t n = u.size();
  requireSamples(s, n, "calcScore00");
  const int64_t rows = int64_t(m.size()), cols = int64_t(m[0].size());
  for (size_t i = 0; i < n; ++i)
    if (u[i] < 0 || w[i] < 0 || u[i] + 1 >= rows || w[i] + 1 >= cols)
      refuse("calcScore00", "a sample lies outside the matrix");
  return scoreOf(
      s, n,
      [&](size_t i, int64_t& y, int64_t& x, int64_t& y1, int64_t& x1) {
        y = u[i], x = w[i], y1 = y + 1, x1 = x + 1;
        return true;
      },
      [&](int64_t y, int64_t x) { return m[size_t(y)][size_t(x)]; });
}

double calcScore(const RealMatrix& m, const IntVector& u, const IntVector& w, const std::vector<double>& f,
                 const std::vector<double>& g, const std::vector<double>& intensity) {
  requireRectangular(m, "calcScore");
  const Samples s{u, w, f, g, intensity};
  const size_t n = intensity.size();
  requireSamples(s, n, "calcScore");
  const int64_t rows = int64_t(m.size()), cols = int64_t(m[0].size());
  return scoreOf(
      s, n,
      [&](size_t i, int64_t& y, int64_t& x, int64_t& y1, int64_t& x1) {
        y = w[i], x = u[i], y1 = y + 1, x1 = x + 1;
        return y >= 0 && y <= rows - 2 && x >= 0 && x <= cols - 2;
      },
      [&](int64_t y, int64_t x) { return m[size_t(y)][size_t(x)]; });
}

double calcScore(const TArray& t, const IntVector& u, const IntVector& w, const std::vector<double>& f,
                 const std::vector<double>& g, const std::vector<double>& intensity) {
  const Samples s{u, w, f, g, intensity};
  const size_t n = intensity.size();
  requireSamples(s, n, "calcScore");
  const int64_t rows = t.Height(), cols = t.Width();
  const int step = t.IsComplex() ? 2 : 1;
  return scoreOf(
      s, n,
      [&](size_t i, int64_t& y, int64_t& x, int64_t& y1, int64_t& x1) {
        y = u[i], x = w[i], y1 = y + 1, x1 = x + 1;
        return y >= 0 && y <= rows - 2 && x >= 0 && x <= cols - 2;
      },
      [&](int64_t y, int64_t x) { return double(t.data[step * (y * cols + x)]); });
}

double calcScoreCXX(const RealMatrix& m, const IntVector& u, const IntVector& w, const std::vector<double>& f,
                    const std::vector<double>& g, const std::vector<double>& intensity) {
  requireRectangular(m, "calcScoreCXX");
  const Samples s{u, w, f, g, intensity};
  const size_t n = u.size();
  requireSamples(s, n, "calcScoreCXX");
  const int64_t rows = int64_t(m.size()), cols = int64_t(m[0].size());
  for (size_t i = 0; i < n; ++i)
    if (u[i] < 0 || w[i] < 0 || u[i] >= rows || w[i] >= cols)
      refuse("calcScoreCXX", "a sample lies outside the matrix");
  return scoreOf(
      s, n,
      [&](size_t i, int64_t& y, int64_t& x, int64_t& y1, int64_t& x1) {
        y = u[i], x = w[i], y1 = std::min(y + 1, rows - 1), x1 = std::min(x + 1, cols - 1);
        return true;
      },
      [&](int64_t y, int64_t x) { return m[size_t(y)][size_t(x)]; });
}

// ---- dilation of boolean vectors ----

std::vector<bool> dilateVector(const std::vector<bool>& v) { return bwmorphDilate(v); }

std::vector<bool> dilateVector(const std::vector<bool>& v, int r) {
  requireCount(r, "dilateVector", "the radius");
  const int64_t n = int64_t(v.size());
  std::vector<bool> out(v.size(), false);
  for (int64_t p = 0; p < n; ++p)
    if (v[size_t(p)])
      for (int64_t q = std::max<int64_t>(0, p - r); q <= std::min<int64_t>(p + r, n - 1); ++q) out[size_t(q)] = true;
  return out;
}

// ---- one-dimensional convolution ----

namespace {

// The n values of the full convolution from position start.
std::vector<double> fullFrom(const std::vector<double>& a, const std::vector<double>& k, size_t start) {
  std::vector<double> full(a.size() + k.size() - 1, 0.0);
  for (size_t p = 0; p < a.size(); ++p)
    for (size_t q = 0; q < k.size(); ++q) full[p + q] += a[p] * k[q];
  return std::vector<double>(full.begin() + long(start), full.begin() + long(start + a.size()));
}

}  // namespace

std::vector<double> conv1(const std::vector<double>& a, const std::vector<double>& k) {
  requireKernel(k, "conv1");
  if (a.empty()) return {};
  const NArray1D<double> r = conv1(toNArray1D(a), toNArray1D(k));
  return std::vector<double>(r.data, r.data + r.numel);
}

std::vector<double> conv11(const std::vector<double>& a, const std::vector<double>& k) {
  requireKernel(k, "conv11");
  if (a.empty()) return {};
  return fullFrom(a, k, (k.size() - 1) / 2);
}

std::vector<double> convn1DPerRow(const std::vector<double>& a, const std::vector<double>& k) {
  requireKernel(k, "convn1DPerRow");
  const int64_t n = int64_t(a.size()), m = int64_t(k.size());
  std::vector<double> r(a.size(), 0.0);
  for (int64_t i = 0; i < n; ++i)
    for (int64_t q = 0; q < m; ++q) {
      const int64_t p = i - m / 2 + q;
      if (p >= 0 && p < n) r[size_t(i)] += a[size_t(p)] * k[size_t(q)];
    }
  return r;
}

RealMatrix3D convn1D(const RealMatrix3D& s, const std::vector<double>& k, const std::string&) {
  requireKernel(k, "convn1D");
  requireStack(s, "convn1D");
  return toStack(convn1D(toNArray3D(s), toNArray1D(k), "same"));
}

TArray3D convn1D(const TArray3D& v, const std::vector<double>& k, const std::string&) {
  requireKernel(k, "convn1D");
  requireRealVolume(v, "convn1D");
  NArray3D<double> a(uint64_t(v.nx), uint64_t(v.ny), uint64_t(v.nz));
  for (int64_t p = 0; p < v.count; ++p) a.data[p] = v.data[p];
  const NArray3D<double> c = convn1D(a, toNArray1D(k), "same");
  TArray3D r(v.nx, v.ny, v.nz, RealArraySpace);
  for (int64_t p = 0; p < r.count; ++p) r.data[p] = float(c.data[p]);
  return r;
}

void computeKDEnorm(const sMerge& s, const std::vector<double>& k, RealMatrix3D& out) {
  requireStack(s.scanOr, "computeKDEnorm");
  const RealMatrix3D& o = s.scanOr;
  out = elementWiseInverse(convn1D(create3DMatrix(int(o.size()), int(o[0].size()), int(o[0][0].size()), 1.0), k, "same"));
}

void computeKDEnorm(const aMerge& s, const std::vector<double>& k, TArray3D& out) {
  TArray3D ones(s.scanOr.nx, s.scanOr.ny, s.scanOr.nz, RealArraySpace);
  ones = 1.0f;
  out = Inverse(convn1D(ones, k, "same"));
}

// ---- linear fits ----

std::vector<double> solveLinearFit(const RealMatrix& x, const std::vector<double>& y) {
  if (x.empty() || y.empty() || x.size() != y.size()) throw std::invalid_argument("Matrix dimensions do not match.");
  for (const auto& row : x)
    if (row.size() < 2) refuse("solveLinearFit", "a design row has fewer than two columns");
  std::vector<double> abscissae(x.size());
  for (size_t k = 0; k < x.size(); ++k) abscissae[k] = x[k][1];
  return lineThrough(abscissae, y);
}

std::vector<double> solveLinearFit(const TArray& x, const std::vector<double>& y) {
  if (x.Width() < 2) refuse("solveLinearFit", "the design has fewer than two columns");
  requireLength(y, size_t(std::max(x.Height(), 0)), "solveLinearFit", "the value vector");
  const int step = x.IsComplex() ? 2 : 1;
  std::vector<double> abscissae(size_t(std::max(x.Height(), 0)));
  for (size_t k = 0; k < abscissae.size(); ++k) abscissae[k] = x.data[step * (int64_t(k) * x.Width() + 1)];
  return lineThrough(abscissae, std::vector<double>(y.begin(), y.begin() + long(abscissae.size())));
}

RealMatrix solveLinearFit(const RealMatrix& x, const RealMatrix& y) {
  for (const auto& row : x)
    if (row.size() < 2) refuse("solveLinearFit", "a row of the first matrix has fewer than two columns");
  requireCovers(y, x.size(), 2, "solveLinearFit");
  const double n = double(x.size());
  RealMatrix b(2, std::vector<double>(2));
  for (size_t q = 0; q < 2; ++q) {
    double st = 0, stt = 0, sxt = 0, sx = 0;
    for (size_t k = 0; k < x.size(); ++k) {
      const double t = y[k][1], v = x[k][q];
      st += t;
      stt += t * t;
      sxt += v * t;
      sx += v;
    }
    const double det = n * stt - st * st;
    if (det == 0.0) throw std::logic_error("Singular matrix encountered in solveLinearFit.");
    b[0][q] = (stt * sx - st * sxt) / det;
    b[1][q] = (n * sxt - st * sx) / det;
    if (q == 0) ProcessEngineEvents();
  }
  return b;
}

void computeLinearFit(RealMatrix3D& out, const RealMatrix3D& s, const RealMatrix& x) {
  const size_t n = x.size();
  for (const auto& row : x)
    if (row.size() < 2) refuse("computeLinearFit", "a design row has fewer than two columns");
  if (out.size() < s.size()) refuse("computeLinearFit", "the output holds fewer images than the stack");
  for (size_t i = 0; i < s.size(); ++i) {
    requireCovers(s[i], n, 2, "computeLinearFit");
    requireCovers(out[i], n, 2, "computeLinearFit");
    for (size_t q = 0; q < 2; ++q) {
      std::vector<double> values(n);
      for (size_t k = 0; k < n; ++k) values[k] = s[i][k][q];
      try {
        const std::vector<double> fit = solveLinearFit(x, values);
        for (size_t k = 0; k < n; ++k) out[i][k][q] = fit[0] + fit[1] * x[k][1];
      } catch (const std::logic_error&) {
        for (size_t k = 0; k < n; ++k) out[i][k][q] = 0.0;
      }
    }
  }
}

void computeLinearFit(TArray3D& out, const TArray3D& s, const TArray& x) {
  requireRealVolume(s, "computeLinearFit");
  if (s.nx < 2) refuse("computeLinearFit", "the stack holds fewer than two values per row");
  if (out.nx != s.nx || out.ny != s.ny || out.nz != s.nz || out.isComplex)
    refuse("computeLinearFit", "the output differs from the stack in size");
  if (x.Width() < 2 || x.Height() < s.ny) refuse("computeLinearFit", "the design is smaller than the stack");
  const int n = s.ny;
  for (int z = 0; z < s.nz; ++z)
    for (int q = 0; q < 2; ++q) {
      std::vector<double> values(size_t(n), 0.0);
      for (int k = 0; k < n; ++k) values[size_t(k)] = s.data[voxel(s, q, k, z)];
      try {
        const std::vector<double> fit = solveLinearFit(x, values);
        for (int k = 0; k < n; ++k)
          out.data[voxel(out, q, k, z)] = float(fit[0] + fit[1] * x.data[(x.IsComplex() ? 2 : 1) * (k * x.Width() + 1)]);
      } catch (const std::logic_error&) {
        for (int k = 0; k < n; ++k) out.data[voxel(out, q, k, z)] = 0.0f;
      }
    }
}

std::vector<double> solveLinearSystem(const RealMatrix& a, const std::vector<double>& b) {
  if (a.empty() || a[0].size() != 2) throw std::invalid_argument("Matrix A must have exactly 2 columns.");
  for (const auto& row : a)
    if (row.size() < 2) refuse("solveLinearSystem", "a row has fewer than two columns");
  requireLength(b, a.size(), "solveLinearSystem", "the right-hand side");
  if (a.size() < 2) return {0.0, 0.0};
  bool same0 = true, same1 = true;
  for (const auto& row : a) {
    same0 = same0 && row[0] == a[0][0];
    same1 = same1 && row[1] == a[0][1];
  }
  if (same0 && same1) return {0.0, 0.0};
  if (same0) return {1.0, 0.0};
  if (same1) return {0.0, b[0]};
  double suu = 0, suv = 0, svv = 0, sub = 0, svb = 0;
  for (size_t k = 0; k < a.size(); ++k) {
    const double u = a[k][0], v = a[k][1];
    suu += u * u;
    suv += u * v;
    svv += v * v;
    sub += b[k] * u;
    svb += b[k] * v;
  }
  const double det = suu * svv - suv * suv;
  if (std::fabs(det) < 1e-12) throw std::runtime_error("Matrix is singular or nearly singular.");
  return {(svv * sub - suv * svb) / det, (suu * svb - suv * sub) / det};
}

void calculateScanOrLinear(const RealMatrix& a, const RealMatrix3D& s, RealMatrix3D& out) {
  if (s.empty()) return;
  const size_t n = s[0].size();
  if (a.size() != n) refuse("calculateScanOrLinear", "the design has not one row per observation");
  if (out.size() < s.size()) refuse("calculateScanOrLinear", "the output holds fewer images than the stack");
  for (size_t i = 0; i < s.size(); ++i) {
    requireCovers(s[i], n, 2, "calculateScanOrLinear");
    std::vector<double> c0(n), c1(n);
    for (size_t k = 0; k < n; ++k) {
      c0[k] = s[i][k][0];
      c1[k] = s[i][k][1];
    }
    const std::vector<double> x = solveLinearSystem(a, c0), z = solveLinearSystem(a, c1);
    out[i].assign(n, std::vector<double>(2));
    for (size_t k = 0; k < n; ++k) {
      out[i][k][0] = a[k][0] * x[0] + a[k][1] * x[1];
      out[i][k][1] = a[k][0] * z[0] + a[k][1] * z[1];
    }
  }
}

// ---- density masks ----

RealMatrix computeDensityMask(const RealMatrix& m, double t, double d) {
  requireRectangular(m, "computeDensityMask");
  return toMatrix(computeDensityMask(toNArray(m), t, d));
}

TArray computeDensityMask(const TArray& m, double t, double d) {
  return toTArray(computeDensityMask(toNArray(m), t, d));
}

RealMatrix calculateDensityMask(const RealMatrix& m, double t, double d) {
  RealMatrix r = computeDensityMask(m, t, d);
  for (size_t i = 0; i < m.size(); ++i)
    for (size_t j = 0; j < m[i].size(); ++j)
      if (m[i][j] < t) r[i][j] = 0.0;
  return r;
}

TArray calculateDensityMask(const TArray& m, double t, double d) {
  TArray r = computeDensityMask(m, t, d);
  const int step = m.IsComplex() ? 2 : 1;
  for (int p = 0; p < r.Count(); ++p)
    if (double(m.data[step * p]) < t) r.data[p] = 0.0f;
  return r;
}

RealMatrix applyDensityMask(const RealMatrix& image, const RealMatrix& mask, double fill) {
  requireRectangular(image, "applyDensityMask");
  requireRectangular(mask, "applyDensityMask");
  return toMatrix(applyDensityMask(toNArray(image), toNArray(mask), fill));
}

TArray applyDensityMask(const TArray& image, const TArray& mask, double fill) {
  return toTArray(applyDensityMask(toNArray(image), toNArray(mask), fill));
}

// ---- stack statistics ----

RealMatrix calculateImageDifference(const RealMatrix3D& s) {
  if (s.empty() || s[0].empty() || s[0][0].empty())
    throw std::invalid_argument("imageTransform must be a non-empty 3D matrix.");
  requireStack(s, "calculateImageDifference");
  return toMatrix(calculateImageDifference(toNArray3D(s)));
}

TArray calculateImageDifference(const TArray3D& s) {
  requireRealVolume(s, "calculateImageDifference");
  const TArray m = s.Average(3);
  TArray r(s.nx, s.ny, RealArraySpace);
  const int64_t plane = int64_t(s.nx) * s.ny;
  for (int z = 0; z < s.nz; ++z)
    for (int64_t p = 0; p < plane; ++p) r.data[p] += std::fabs(s.data[p + plane * z] - m.data[p]);
  r /= float(s.nz);
  return r;
}

BoolMatrix minOverImageDimension(const RealMatrix3D& s, double t) {
  const RealMatrix low = stackMinimum(s, "minOverImageDimension");
  BoolMatrix r(low.size(), std::vector<bool>(low[0].size()));
  for (size_t i = 0; i < low.size(); ++i)
    for (size_t j = 0; j < low[i].size(); ++j) r[i][j] = t < low[i][j];
  return r;
}

BoolMatrix minOverImageDimension(const TArray3D& s, double t) {
  requireRealVolume(s, "minOverImageDimension");
  const std::vector<float> low = stackMinimum(s);
  BoolMatrix r(size_t(s.ny), std::vector<bool>(size_t(s.nx)));
  for (size_t i = 0; i < r.size(); ++i)
    for (size_t j = 0; j < r[i].size(); ++j) r[i][j] = double(low[i * size_t(s.nx) + j]) > t;
  return r;
}

double meanMasked(const RealMatrix& m, const BoolMatrix& b) {
  requireRectangular(m, "meanMasked");
  requireCovers(b, m.size(), m[0].size(), "meanMasked");
  return meanMasked(toNArray(m), toNArray(b));
}

double meanMasked(const TArray& m, const BoolMatrix& b) {
  requireCovers(b, size_t(std::max(m.Height(), 0)), size_t(std::max(m.Width(), 0)), "meanMasked");
  BoolMatrix cut(b.begin(), b.begin() + std::max(m.Height(), 0));
  for (auto& row : cut) row.resize(size_t(std::max(m.Width(), 0)));
  return meanMasked(toNArray(m), toNArray(cut));
}

double calculateMeanAbsoluteDifference(const RealMatrix3D& s, const RealMatrix& e, const RealMatrix3D& t,
                                       double threshold) {
  const double a = meanMasked(e, minOverImageDimension(s, threshold));
  double total = 0;
  size_t count = 0;
  for (const RealMatrix& image : t)
    for (const auto& row : image)
      for (double v : row) {
        total += std::fabs(v);
        ++count;
      }
  return a / (count ? total / double(count) : 0.0);
}

double calculateMeanAbsoluteDifference(const TArray3D& s, const TArray& e, const TArray3D& t, double threshold) {
  const double a = meanMasked(e, minOverImageDimension(s, threshold));
  TArray3D magnitudes(t);
  magnitudes.abs();
  return a / double(magnitudes.Mean());
}

BoolMatrix computeSub(const RealMatrix3D& s) {
  requireStack(s, "computeSub");
  const NArray3D<double> a = toNArray3D(s);
  const NArray2D<bool> sub = computeSub(&a);
  BoolMatrix r(sub.ny, std::vector<bool>(sub.nx));
  for (size_t i = 0; i < sub.ny; ++i)
    for (size_t j = 0; j < sub.nx; ++j) r[i][j] = sub(j, i);
  return r;
}

BoolMatrix computeSub(const TArray3D& s) {
  requireRealVolume(s, "computeSub");
  if (s.nz < 1) refuse("computeSub", "the volume has no images");
  const std::vector<float> low = stackMinimum(s);
  BoolMatrix r(size_t(s.ny), std::vector<bool>(size_t(s.nx)));
  for (size_t i = 0; i < r.size(); ++i)
    for (size_t j = 0; j < r[i].size(); ++j) r[i][j] = low[i * size_t(s.nx) + j] == 1.0f;
  return r;
}
