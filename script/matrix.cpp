#include "script/matrix.h"

#include <cmath>
#include <new>
#include <random>
#include <vector>

#include "core/numeric/Abort.h"
#include "core/numeric/Random.h"

Vector::Vector(int n, bool isComplex) {
  if (n < 1) return;
  data = new (std::nothrow) double[size_t(n) * (isComplex ? 2 : 1)]();
  if (!data) return;
  count = n;
  complex = isComplex;
}

Vector::~Vector() { delete[] data; }

Matrix::Matrix(int r, int c, MatrixOrdering order, bool isComplex) : ordering(order) {
  if (r < 1 || c < 1) return;
  const int64_t elements = int64_t(r) * c * (isComplex ? 2 : 1);
  data = new (std::nothrow) double[size_t(elements)]();
  if (!data) return;
  rows = r;
  cols = c;
  complex = isComplex;
}

Matrix::~Matrix() { delete[] data; }

namespace kaczmarzSolver {

constexpr int kBlockSize = 1000;
constexpr int64_t kMaxIterations = 10000000;
constexpr double kTolerance = 1e-7;

// ‖Aᵀ(b - A·x)‖ for the dense row-major copy a (m × n).
double NormalResidual(const std::vector<double>& a, int m, int n, const std::vector<double>& x, const double* b) {
  std::vector<double> g(size_t(n), 0.0);
  for (int i = 0; i < m; ++i) {
    const double* row = &a[size_t(i) * n];
    double ri = b[i];
    for (int j = 0; j < n; ++j) ri -= row[j] * x[size_t(j)];
    for (int j = 0; j < n; ++j) g[size_t(j)] += row[j] * ri;
  }
  double sum = 0.0;
  for (double v : g) sum += v * v;
  return std::sqrt(sum);
}

}  // namespace kaczmarzSolver

void solveAxEqualsBDense(Matrix* A, double* x, const double* b) {
  using namespace kaczmarzSolver;
  if (!A || !x) return;
  const int m = A->rows, n = A->cols;
  for (int j = 0; j < n; ++j) x[j] = 0.0;
  if (!A->data || A->complex || m < 1 || n < 1 || !b) return;

  // A row-major copy with unit-norm columns (zero columns stay zero and are
  // never drawn); y solves the scaled system and x = y / columnNorm.
  std::vector<double> a(size_t(m) * n);
  std::vector<double> columnNorm(size_t(n), 0.0);
  for (int j = 0; j < n; ++j) {
    double sum = 0.0;
    for (int i = 0; i < m; ++i) sum += A->at(i, j) * A->at(i, j);
    columnNorm[size_t(j)] = std::sqrt(sum);
    if (!std::isfinite(sum)) return;
  }
  std::vector<double> rowWeight(size_t(m), 0.0), columnWeight(size_t(n), 0.0);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) {
      const double norm = columnNorm[size_t(j)];
      const double v = norm > 0.0 ? A->at(i, j) / norm : 0.0;
      a[size_t(i) * n + j] = v;
      rowWeight[size_t(i)] += v * v;
      columnWeight[size_t(j)] += v * v;
    }
  double frobenius2 = 0.0, b2 = 0.0;
  for (double w : rowWeight) frobenius2 += w;
  for (int i = 0; i < m; ++i) b2 += b[i] * b[i];
  if (!(frobenius2 > 0.0) || !(b2 > 0.0) || !std::isfinite(b2)) return;
  const double scale = std::sqrt(frobenius2) * std::sqrt(b2);

  std::discrete_distribution<int> drawRow(rowWeight.begin(), rowWeight.end());
  std::discrete_distribution<int> drawColumn(columnWeight.begin(), columnWeight.end());
  PCG32& rng = Random::engine();
  std::vector<double> y(size_t(n), 0.0);
  std::vector<double> z(b, b + m);
  for (int64_t iteration = 0; iteration < kMaxIterations && !gAbort.load(); ++iteration) {
    // Column step: z loses its part along column j (z tends to the part of b
    // outside the range of A).
    const int j = drawColumn(rng);
    double dot = 0.0;
    for (int i = 0; i < m; ++i) dot += z[size_t(i)] * a[size_t(i) * n + j];
    const double cj = dot / columnWeight[size_t(j)];
    for (int i = 0; i < m; ++i) z[size_t(i)] -= cj * a[size_t(i) * n + j];
    // Row step: y moves onto the hyperplane of row r for b - z.
    const int r = drawRow(rng);
    const double* row = &a[size_t(r) * n];
    double rowDot = 0.0;
    for (int k = 0; k < n; ++k) rowDot += row[k] * y[size_t(k)];
    const double cr = (b[r] - z[size_t(r)] - rowDot) / rowWeight[size_t(r)];
    for (int k = 0; k < n; ++k) y[size_t(k)] += cr * row[k];
    if ((iteration + 1) % kBlockSize == 0 && NormalResidual(a, m, n, y, b) < kTolerance * scale) break;
  }
  for (int k = 0; k < n; ++k) x[k] = columnNorm[size_t(k)] > 0.0 ? y[size_t(k)] / columnNorm[size_t(k)] : 0.0;
}
