#pragma once
// Least-squares solutions of A·x = b by the randomized extended Kaczmarz
// method: an auxiliary z is projected off a random column of A (z tends to
// the part of b outside the range of A) and x onto the hyperplane of a
// random row for b − z (x tends to the least-squares solution). Rows and
// columns are drawn in proportion to their squared norms from Walker alias
// tables, in blocks of BLOCKSIZE draws from the program's random engine (so
// a thread seeded with Random::seedThisThread repeats its run).
//
// One stopping rule for both solvers, tested once per block: the system is
// solved when ‖A·x − b‖ ≤ tol·‖b‖ (a consistent system), or when
// ‖A·x − b + z‖ / ‖x‖ < tol and ‖Aᵀz‖ / ‖z‖ < tol (the least-squares
// solution of an inconsistent one); either writes "-->REK_Dense stopped at
// %d <--" (or "-->sparseREK ...") with the iteration to the log. A run that
// reaches the iteration limit says so in the log with its residual. The stop
// flag gAbort is read (never cleared) and pending events are processed once
// per block, the first included; a stopped run keeps its partial x. b = 0
// gives x = 0 at once. A matrix without rows or columns, a complex one, or
// one whose row or column weights are not finite or all zero is refused with
// a log message and leaves x = 0. The BLAS runs on the caller's thread (an
// OpenBLAS put in place of the reference BLAS is held to one thread).

#include <cstdint>
#include <vector>

#include "core/linalg/Matrix.h"

constexpr uint32_t BLOCKSIZE = 1000;
constexpr uint32_t MAXITERS = 10000000;
constexpr double kKaczmarzTolerance = 1e-7;

// A compressed sparse matrix. Row-compressed: row_ptr has m + 1 entries
// (row r's values at row_ptr[r] .. row_ptr[r + 1] − 1), col_ind gives each
// value's column. Column-compressed, the form the sparse solver takes:
// col_ind has n + 1 entries (column j's values at col_ind[j] ..
// col_ind[j + 1] − 1), row_ptr gives each value's row.
class SparseMatrix {
public:
  // m rows, n columns, a row_ptr of m + 1 entries; the other arrays empty.
  SparseMatrix(int m, int n);

  int32_t m = 0;
  int32_t n = 0;
  std::vector<int32_t> row_ptr;
  std::vector<int32_t> col_ind;
  std::vector<double> val;
};

// A Walker alias table over N outcomes, 1-based inside (entries 0 and N + 1
// are sentinels of the construction): X[k] is the probability of keeping
// outcome k when k is drawn, A[k] the outcome taken instead.
struct aliasStruct {
  uint32_t N = 0;
  std::vector<uint32_t> A;
  std::vector<uint32_t> B;
  std::vector<double> X;
};

// The table for the distribution w / sum(w) (N ≥ 1 non-negative weights
// with a finite positive sum; null otherwise). Free it with freeSampler.
aliasStruct* createAliasSampler(const double* w, unsigned int N);
// Builds the tables in place from X[1..N] (probabilities summing to 1).
void BuildSampler(double* X, unsigned int N, unsigned int* A, unsigned int* B);
void freeSampler(aliasStruct* sampler);
// count draws (0-based outcomes) into out.
void mySampler(unsigned int* out, unsigned int count, const aliasStruct* sampler);
// One draw (0-based) from tables X, N and A.
unsigned int WalkerSample(const double* X, unsigned int N, const unsigned int* A);

// A (m × n, real), x (n values: start value and result), b (m values).
// maxIterations bounds the run (MAXITERS by default). Returns whether the
// stopping rule was met.
bool denseREKBLAS(Matrix* A, double* x, const double* b, double tol, uint32_t maxIterations = MAXITERS);
// The same for a column-compressed A.
bool sparseREK(SparseMatrix* A, double* x, const double* b, double tol, uint32_t maxIterations = MAXITERS);

// x ← the least-squares solution of A·x = b (x starts at 0, tolerance
// 1e-7). The dense form works on a copy of A whose columns are scaled to
// unit norm (which leaves the solution as it is and evens out the
// conditioning of fits with columns of different scales).
void solveAxEqualsBDense(Matrix* A, double* x, const double* b);
void solveAxEqualsBSparse(SparseMatrix* A, double* x, const double* b);

// A row-compressed copy (owned by the caller) of a column-compressed matrix;
// column indices ascend within each row.
SparseMatrix* createRowCompressed(const SparseMatrix* A);
// Squared Euclidean norms of the rows (m values) and columns (n values) of
// a column-compressed matrix.
void computeRowNorms(const SparseMatrix* A, double* norms);
void computeColNormsSparse(const SparseMatrix* A, double* norms);

// ‖A·x − b + z‖ / ‖x‖.
double residError(const Matrix* A, const double* x, const double* b, const double* z);
double residErrorSparse(const SparseMatrix* A, const double* x, const double* b, const double* z);
// ‖A·x − b‖.
double lsError(const Matrix* A, const double* x, const double* b);
double lsErrorSparse(const SparseMatrix* A, const double* x, const double* b);
// y ← y + A·x.
void myDGEMV(const Matrix* A, const double* x, double* y);
void myDGEMVSparse(const SparseMatrix* A, const double* x, double* y);

// n standard normal deviates from the program's random engine.
std::vector<double> gaussianVector(int n);
// Wall-clock time in seconds.
double wtime();

// The self-test: a consistent 5000 × 500 system with uniform entries in
// [0, 100) and a normal solution v, solved by the dense solver; writes
// x[0] beside v[0] and the least-squares error to the log. Returns that
// error relative to ‖b‖.
double testMatrixSolver();
