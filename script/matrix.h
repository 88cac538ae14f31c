#pragma once
// The vector and matrix of the script language and the dense least-squares
// solver that fits elsewhere in the program call. For now the least they
// need: storage, and A·x = b solved by the randomized extended Kaczmarz
// method.

#include <cstdint>

enum MatrixOrdering : int32_t { RowMajor = 0, ColumnMajor = 1 };

class Vector {
public:
  // n zero elements (2n doubles when complex). A count below 1, or storage
  // that cannot be had, gives a vector without storage (count 0, real).
  Vector(int n, bool complex);
  ~Vector();
  Vector(const Vector&) = delete;
  Vector& operator=(const Vector&) = delete;

  int32_t count = 0;
  bool complex = false;
  double* data = nullptr;
};

class Matrix {
public:
  // rows × cols zero elements in the given ordering (element (i, j) at
  // i·cols + j row-major, i + j·rows column-major), pairs of doubles when
  // complex. Sizes below 1, or storage that cannot be had, give a matrix
  // without storage (0 × 0).
  Matrix(int rows, int cols, MatrixOrdering ordering, bool complex);
  ~Matrix();
  Matrix(const Matrix&) = delete;
  Matrix& operator=(const Matrix&) = delete;

  // Element (i, j) of a real matrix.
  double& at(int i, int j) { return data[ordering == RowMajor ? int64_t(i) * cols + j : i + int64_t(j) * rows]; }
  double at(int i, int j) const { return data[ordering == RowMajor ? int64_t(i) * cols + j : i + int64_t(j) * rows]; }

  MatrixOrdering ordering = RowMajor;
  bool complex = false;
  int32_t rows = 0;
  int32_t cols = 0;
  double* data = nullptr;
};

// The least-squares solution of A·x = b for a real A (rows values of b, cols
// values of x) by the randomized extended Kaczmarz method: x starts at 0;
// rows and columns are drawn in proportion to their squared norms (after the
// columns are scaled to unit norm, which leaves the solution as it is). Every
// 1000 iterations the normal-equation residual ‖Aᵀ(b - A·x)‖, relative to
// ‖A‖·‖b‖, is tested against 1e-7, so that consistent and inconsistent
// systems alike end as soon as they are solved; at most 10,000,000
// iterations, and the stop flag gAbort ends it early with the partial
// solution. A matrix without storage, a complex one, zero or non-finite
// entries throughout, or b = 0 leave x = 0.
void solveAxEqualsBDense(Matrix* A, double* x, const double* b);
