#include "core/linalg/Kaczmarz.h"

#include <cblas.h>

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>

#include "core/progress/EngineHooks.h"
#include "core/numeric/Abort.h"
#include "core/numeric/Messages.h"
#include "core/numeric/Random.h"

// Present only when the BLAS the program loads is OpenBLAS (Debian's
// alternatives can put it in place of the reference BLAS).
extern "C" void openblas_set_num_threads(int threads) __attribute__((weak));

namespace kaczmarzSolver {

// The solvers run on their caller's thread: a threaded BLAS is held to one
// thread per call.
void HoldBlasToOneThread() {
  static const bool held = [] {
    if (openblas_set_num_threads) openblas_set_num_threads(1);
    return true;
  }();
  (void)held;
}

// Lets the interface repaint and reach its stop buttons; only on the thread
// of the application object.
void ProcessPendingEvents() { ProcessEngineEvents(); }

double Norm(const std::vector<double>& v) { return v.empty() ? 0.0 : cblas_dnrm2(int(v.size()), v.data(), 1); }

bool UsableWeights(const std::vector<double>& w) {
  double sum = 0.0;
  for (double v : w) {
    if (!std::isfinite(v) || v < 0.0) return false;
    sum += v;
  }
  return sum > 0.0 && std::isfinite(sum);
}

// A dense real matrix read column by column: a column-major matrix is read
// where it lies (a row is then n values m apart, as in the row step's BLAS
// call), any other is copied once into column-major order.
class DenseSystem {
public:
  explicit DenseSystem(const Matrix& A) : m(A.rows), n(A.cols) {
    if (A.ordering == ColumnMajor) {
      values = A.data;
    } else {
      copy = std::make_unique<Matrix>(A.rows, A.cols, ColumnMajor, false);
      *copy = A;
      values = copy->data;
    }
  }

  int rows() const { return m; }
  int cols() const { return n; }
  const double* column(int j) const { return values + int64_t(j) * m; }
  // Squared column and row norms in one pass down the columns.
  void weights(std::vector<double>& columnWeight, std::vector<double>& rowWeight) const {
    columnWeight.assign(size_t(n), 0.0);
    rowWeight.assign(size_t(m), 0.0);
    for (int j = 0; j < n; ++j) {
      const double* c = column(j);
      // Eight partial sums keep the column's sum from waiting on each addition.
      double part[8] = {};
      int i = 0;
      for (; i + 8 <= m; i += 8)
        for (int k = 0; k < 8; ++k) {
          const double q = c[i + k] * c[i + k];
          rowWeight[size_t(i + k)] += q;
          part[k] += q;
        }
      for (; i < m; ++i) {
        const double q = c[i] * c[i];
        rowWeight[size_t(i)] += q;
        part[0] += q;
      }
      columnWeight[size_t(j)] = ((part[0] + part[1]) + (part[2] + part[3])) + ((part[4] + part[5]) + (part[6] + part[7]));
    }
  }
  double columnDot(int j, const double* z) const { return cblas_ddot(m, column(j), 1, z, 1); }
  void columnAxpy(int j, double alpha, double* z) const { cblas_daxpy(m, alpha, column(j), 1, z, 1); }
  double rowDot(int r, const double* x) const { return cblas_ddot(n, values + r, m, x, 1); }
  void rowAxpy(int r, double alpha, double* x) const { cblas_daxpy(n, alpha, values + r, m, x, 1); }
  // y ← A·x.
  void multiply(const double* x, double* y) const {
    std::fill(y, y + m, 0.0);
    for (int j = 0; j < n; ++j) cblas_daxpy(m, x[j], column(j), 1, y, 1);
  }
  // g ← Aᵀ·z.
  void multiplyTransposed(const double* z, double* g) const {
    for (int j = 0; j < n; ++j) g[j] = columnDot(j, z);
  }

private:
  int m, n;
  const double* values = nullptr;
  std::unique_ptr<Matrix> copy;
};

// A column-compressed matrix with its row-compressed copy.
class SparseSystem {
public:
  explicit SparseSystem(const SparseMatrix& A) : a(A), byRow(createRowCompressed(&A)) {}

  int rows() const { return a.m; }
  int cols() const { return a.n; }
  std::vector<double> columnWeights() const {
    std::vector<double> w(static_cast<size_t>(a.n));
    computeColNormsSparse(&a, w.data());
    return w;
  }
  std::vector<double> rowWeights() const {
    std::vector<double> w(static_cast<size_t>(a.m));
    computeRowNorms(&a, w.data());
    return w;
  }
  void weights(std::vector<double>& columnWeight, std::vector<double>& rowWeight) const {
    columnWeight = a.n > 0 ? columnWeights() : std::vector<double>();
    rowWeight = a.m > 0 ? rowWeights() : std::vector<double>();
  }
  double columnDot(int j, const double* z) const {
    double sum = 0.0;
    for (int k = a.col_ind[size_t(j)]; k < a.col_ind[size_t(j) + 1]; ++k) sum += a.val[size_t(k)] * z[a.row_ptr[size_t(k)]];
    return sum;
  }
  void columnAxpy(int j, double alpha, double* z) const {
    for (int k = a.col_ind[size_t(j)]; k < a.col_ind[size_t(j) + 1]; ++k) z[a.row_ptr[size_t(k)]] += alpha * a.val[size_t(k)];
  }
  double rowDot(int r, const double* x) const {
    double sum = 0.0;
    for (int k = byRow->row_ptr[size_t(r)]; k < byRow->row_ptr[size_t(r) + 1]; ++k)
      sum += byRow->val[size_t(k)] * x[byRow->col_ind[size_t(k)]];
    return sum;
  }
  void rowAxpy(int r, double alpha, double* x) const {
    for (int k = byRow->row_ptr[size_t(r)]; k < byRow->row_ptr[size_t(r) + 1]; ++k)
      x[byRow->col_ind[size_t(k)]] += alpha * byRow->val[size_t(k)];
  }
  void multiply(const double* x, double* y) const {
    std::fill(y, y + a.m, 0.0);
    myDGEMVSparse(&a, x, y);
  }
  void multiplyTransposed(const double* z, double* g) const {
    for (int j = 0; j < a.n; ++j) g[j] = columnDot(j, z);
  }

private:
  const SparseMatrix& a;
  std::unique_ptr<SparseMatrix> byRow;
};

// The stopping rule (see Kaczmarz.h).
template <typename System>
bool Solved(const System& s, const double* x, const double* b, const std::vector<double>& z, double bNorm,
            double tol, double* residual) {
  const int m = s.rows(), n = s.cols();
  std::vector<double> r(static_cast<size_t>(m));
  s.multiply(x, r.data());
  for (int i = 0; i < m; ++i) r[size_t(i)] -= b[i];
  *residual = Norm(r);
  if (*residual <= tol * bNorm) return true;
  for (int i = 0; i < m; ++i) r[size_t(i)] += z[size_t(i)];
  const double xNorm = cblas_dnrm2(n, x, 1);
  if (!(Norm(r) < tol * xNorm)) return false;
  std::vector<double> g(static_cast<size_t>(n));
  s.multiplyTransposed(z.data(), g.data());
  return Norm(g) < tol * Norm(z);
}

template <typename System>
bool RunREK(const System& s, double* x, const double* b, double tol, uint32_t maxIterations, const char* name) {
  HoldBlasToOneThread();
  const int m = s.rows(), n = s.cols();
  char line[256];
  std::vector<double> rowWeight, columnWeight;
  if (m > 0 && n > 0) s.weights(columnWeight, rowWeight);
  if (m < 1 || n < 1 || !UsableWeights(rowWeight) || !UsableWeights(columnWeight)) {
    std::snprintf(line, sizeof line, "%s: the matrix has no rows, no columns or no finite non-zero entries\n", name);
    Report(line);
    std::fill(x, x + std::max(n, 0), 0.0);
    return false;
  }
  double bSquares = 0.0;
  for (int i = 0; i < m; ++i) bSquares += b[i] * b[i];
  if (!std::isfinite(bSquares)) {
    std::snprintf(line, sizeof line, "%s: the right-hand side is not finite\n", name);
    Report(line);
    std::fill(x, x + n, 0.0);
    return false;
  }
  if (bSquares == 0.0) {
    std::fill(x, x + n, 0.0);
    return true;
  }
  const double bNorm = std::sqrt(bSquares);
  std::unique_ptr<aliasStruct, void (*)(aliasStruct*)> rowSampler(createAliasSampler(rowWeight.data(), unsigned(m)),
                                                                   freeSampler);
  std::unique_ptr<aliasStruct, void (*)(aliasStruct*)> columnSampler(
      createAliasSampler(columnWeight.data(), unsigned(n)), freeSampler);
  std::vector<unsigned> rowBlock(BLOCKSIZE), columnBlock(BLOCKSIZE);
  std::vector<double> z(b, b + m);
  double residual = 0.0;
  for (uint32_t i = 0; i < maxIterations; ++i) {
    const uint32_t slot = i % BLOCKSIZE;
    if (slot == 0) {
      ProcessPendingEvents();
      if (gAbort.load()) return false;
      mySampler(rowBlock.data(), BLOCKSIZE, rowSampler.get());
      mySampler(columnBlock.data(), BLOCKSIZE, columnSampler.get());
    }
    // Column step: z loses its part along column j.
    const int j = int(columnBlock[slot]);
    s.columnAxpy(j, -s.columnDot(j, z.data()) / columnWeight[size_t(j)], z.data());
    // Row step: x moves onto the hyperplane of row r for b − z.
    const int r = int(rowBlock[slot]);
    s.rowAxpy(r, (b[r] - z[size_t(r)] - s.rowDot(r, x)) / rowWeight[size_t(r)], x);
    if ((i + 1) % BLOCKSIZE == 0 && Solved(s, x, b, z, bNorm, tol, &residual)) {
      std::snprintf(line, sizeof line, "-->%s stopped at %u <--\n", name, i);
      Report(line);
      return true;
    }
  }
  if (maxIterations > 0) {
    // A limit on a block's end was checked there, with the residual of this x.
    if (maxIterations % BLOCKSIZE != 0) Solved(s, x, b, z, bNorm, tol, &residual);
    std::snprintf(line, sizeof line, "-->%s reached %u iterations without converging; residual |Ax - b| = %g <--\n",
                  name, maxIterations, residual);
    Report(line);
  }
  return false;
}

}  // namespace kaczmarzSolver

using namespace kaczmarzSolver;

SparseMatrix::SparseMatrix(int rows, int cols) : m(rows), n(cols), row_ptr(size_t(std::max(rows, 0)) + 1, 0) {}

// ---- alias tables ----

aliasStruct* createAliasSampler(const double* w, unsigned int N) {
  if (N < 1 || !w) return nullptr;
  double sum = 0.0;
  for (unsigned k = 0; k < N; ++k) {
    if (!(w[k] >= 0.0) || !std::isfinite(w[k])) return nullptr;
    sum += w[k];
  }
  if (!(sum > 0.0) || !std::isfinite(sum)) return nullptr;
  auto* sampler = new aliasStruct;
  sampler->N = N;
  sampler->A.assign(size_t(N) + 2, 0);
  sampler->B.assign(size_t(N) + 2, 0);
  sampler->X.assign(size_t(N) + 2, 0.0);
  for (unsigned k = 1; k <= N; ++k) sampler->X[k] = w[k - 1] / sum;
  BuildSampler(sampler->X.data(), N, sampler->A.data(), sampler->B.data());
  return sampler;
}

void BuildSampler(double* X, unsigned int N, unsigned int* A, unsigned int* B) {
  for (unsigned k = 1; k <= N; ++k) {
    A[k] = k;
    B[k] = k;
    X[k] *= N;
  }
  B[0] = 0;
  X[0] = 0.0;
  B[N + 1] = N + 1;
  X[N + 1] = 2.0;
  // Small outcomes (X < 1) to the front, large ones to the back.
  unsigned i = 0, j = N + 1;
  for (;;) {
    do ++i;
    while (X[B[i]] < 1.0);
    do --j;
    while (X[B[j]] >= 1.0);
    if (i >= j) break;
    std::swap(B[i], B[j]);
  }
  // Each small outcome takes the excess of a large one as its alias.
  i = j;
  j = j + 1;
  while (i > 0) {
    while (X[B[j]] <= 1.0) ++j;
    if (j > N) break;
    X[B[j]] -= 1.0 - X[B[i]];
    A[B[i]] = B[j];
    if (X[B[j]] < 1.0) {
      std::swap(B[i], B[j]);
      ++j;
    } else {
      --i;
    }
  }
}

void freeSampler(aliasStruct* sampler) { delete sampler; }

unsigned int WalkerSample(const double* X, unsigned int N, const unsigned int* A) {
  const double u1 = CreateRandomValue(1.0), u2 = CreateRandomValue(1.0);
  const unsigned k = std::min(unsigned(u1 * N), N - 1);
  return X[k + 1] >= u2 ? k : A[k + 1] - 1;
}

void mySampler(unsigned int* out, unsigned int count, const aliasStruct* sampler) {
  for (unsigned i = 0; i < count; ++i) out[i] = WalkerSample(sampler->X.data(), sampler->N, sampler->A.data());
}

// ---- sparse matrices ----

SparseMatrix* createRowCompressed(const SparseMatrix* A) {
  auto* r = new SparseMatrix(A->m, A->n);
  const int nnz = A->col_ind[size_t(A->n)];
  r->col_ind.assign(size_t(nnz), 0);
  r->val.assign(size_t(nnz), 0.0);
  for (int k = 0; k < nnz; ++k) ++r->row_ptr[size_t(A->row_ptr[size_t(k)]) + 1];
  for (int i = 0; i < A->m; ++i) r->row_ptr[size_t(i) + 1] += r->row_ptr[size_t(i)];
  std::vector<int> filled(size_t(A->m), 0);
  for (int j = 0; j < A->n; ++j)
    for (int k = A->col_ind[size_t(j)]; k < A->col_ind[size_t(j) + 1]; ++k) {
      const int row = A->row_ptr[size_t(k)];
      const int position = r->row_ptr[size_t(row)] + filled[size_t(row)]++;
      r->col_ind[size_t(position)] = j;
      r->val[size_t(position)] = A->val[size_t(k)];
    }
  return r;
}

void computeRowNorms(const SparseMatrix* A, double* norms) {
  std::fill(norms, norms + A->m, 0.0);
  const int nnz = A->col_ind[size_t(A->n)];
  for (int k = 0; k < nnz; ++k) norms[A->row_ptr[size_t(k)]] += A->val[size_t(k)] * A->val[size_t(k)];
}

void computeColNormsSparse(const SparseMatrix* A, double* norms) {
  for (int j = 0; j < A->n; ++j) {
    double sum = 0.0;
    for (int k = A->col_ind[size_t(j)]; k < A->col_ind[size_t(j) + 1]; ++k) sum += A->val[size_t(k)] * A->val[size_t(k)];
    norms[j] = sum;
  }
}

// ---- error measures and products ----

void myDGEMV(const Matrix* A, const double* x, double* y) {
  if (A->ordering == ColumnMajor) {
    for (int j = 0; j < A->cols; ++j) cblas_daxpy(A->rows, x[j], A->data + int64_t(j) * A->rows, 1, y, 1);
  } else {
    for (int i = 0; i < A->rows; ++i) y[i] += cblas_ddot(A->cols, A->data + int64_t(i) * A->cols, 1, x, 1);
  }
}

void myDGEMVSparse(const SparseMatrix* A, const double* x, double* y) {
  for (int j = 0; j < A->n; ++j)
    for (int k = A->col_ind[size_t(j)]; k < A->col_ind[size_t(j) + 1]; ++k)
      y[A->row_ptr[size_t(k)]] += A->val[size_t(k)] * x[j];
}

double residError(const Matrix* A, const double* x, const double* b, const double* z) {
  std::vector<double> r(z, z + A->rows);
  for (int i = 0; i < A->rows; ++i) r[size_t(i)] -= b[i];
  myDGEMV(A, x, r.data());
  return Norm(r) / cblas_dnrm2(A->cols, x, 1);
}

double residErrorSparse(const SparseMatrix* A, const double* x, const double* b, const double* z) {
  std::vector<double> r(z, z + A->m);
  for (int i = 0; i < A->m; ++i) r[size_t(i)] -= b[i];
  myDGEMVSparse(A, x, r.data());
  double r2 = 0.0, x2 = 0.0;
  for (double v : r) r2 += v * v;
  for (int j = 0; j < A->n; ++j) x2 += x[j] * x[j];
  return std::sqrt(r2 / x2);
}

double lsError(const Matrix* A, const double* x, const double* b) {
  std::vector<double> r(static_cast<size_t>(A->rows));
  for (int i = 0; i < A->rows; ++i) r[size_t(i)] = -b[i];
  myDGEMV(A, x, r.data());
  return Norm(r);
}

double lsErrorSparse(const SparseMatrix* A, const double* x, const double* b) {
  std::vector<double> r(static_cast<size_t>(A->m));
  for (int i = 0; i < A->m; ++i) r[size_t(i)] = -b[i];
  myDGEMVSparse(A, x, r.data());
  return Norm(r);
}

// ---- solvers ----

bool denseREKBLAS(Matrix* A, double* x, const double* b, double tol, uint32_t maxIterations) {
  if (!A || !x || !b) return false;
  if (A->complex || !A->data) {
    Report(A->complex ? "REK_Dense: a complex matrix cannot be solved\n"
                      : "REK_Dense: the matrix has no rows, no columns or no finite non-zero entries\n");
    std::fill(x, x + std::max(A->cols, 0), 0.0);
    return false;
  }
  return RunREK(DenseSystem(*A), x, b, tol, maxIterations, "REK_Dense");
}

bool sparseREK(SparseMatrix* A, double* x, const double* b, double tol, uint32_t maxIterations) {
  if (!A || !x || !b) return false;
  if (A->col_ind.size() != size_t(A->n) + 1 || A->m < 0 || A->n < 1) {
    Report("sparseREK: the matrix has no rows, no columns or no finite non-zero entries\n");
    std::fill(x, x + std::max(A->n, 0), 0.0);
    return false;
  }
  return RunREK(SparseSystem(*A), x, b, tol, maxIterations, "sparseREK");
}

void solveAxEqualsBDense(Matrix* A, double* x, const double* b) {
  if (!A || !x) return;
  std::fill(x, x + std::max(A->cols, 0), 0.0);
  if (!b) return;
  if (A->complex || !A->data) {
    denseREKBLAS(A, x, b, kKaczmarzTolerance);
    return;
  }
  // Unit-norm columns; y solves the scaled system and x = y / norm.
  Matrix scaled(A->rows, A->cols, ColumnMajor, false);
  scaled = *A;
  std::vector<double> norm(static_cast<size_t>(A->cols));
  computeColNorms(&scaled, norm.data());
  for (int j = 0; j < A->cols; ++j) {
    norm[size_t(j)] = std::sqrt(norm[size_t(j)]);
    const double s = norm[size_t(j)] > 0.0 && std::isfinite(norm[size_t(j)]) ? 1.0 / norm[size_t(j)] : 1.0;
    cblas_dscal(A->rows, s, scaled.data + int64_t(j) * A->rows, 1);
  }
  denseREKBLAS(&scaled, x, b, kKaczmarzTolerance);
  for (int j = 0; j < A->cols; ++j)
    if (norm[size_t(j)] > 0.0 && std::isfinite(norm[size_t(j)])) x[j] /= norm[size_t(j)];
}

void solveAxEqualsBSparse(SparseMatrix* A, double* x, const double* b) {
  if (!A || !x) return;
  std::fill(x, x + std::max(A->n, 0), 0.0);
  if (b) sparseREK(A, x, b, kKaczmarzTolerance);
}

// ---- helpers and the self-test ----

std::vector<double> gaussianVector(int n) {
  std::vector<double> v(size_t(std::max(n, 0)));
  for (double& value : v) value = gasdev();
  return v;
}

double wtime() {
  using namespace std::chrono;
  return double(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count()) / 1000.0;
}

double testMatrixSolver() {
  const int m = 5000, n = 500;
  const std::vector<double> v = gaussianVector(n);
  std::unique_ptr<Matrix> A(fillRandomEntries(m, n));
  std::vector<double> b(size_t(m), 0.0);
  myDGEMV(A.get(), v.data(), b.data());
  std::vector<double> x(size_t(n), 0.0);
  denseREKBLAS(A.get(), x.data(), b.data(), kKaczmarzTolerance);
  const double e = lsError(A.get(), x.data(), b.data());
  char line[256];
  std::snprintf(line, sizeof line, "First Element x[0] is %f; Correct Element = %f\n", x[0], v[0]);
  Report(line);
  std::snprintf(line, sizeof line, "Dense REK: LS error is : %e\n", e);
  Report(line);
  return e / Norm(b);
}
