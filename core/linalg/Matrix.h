#pragma once
// The dense matrix of the program: rows × cols double-precision numbers,
// real or complex ({re, im} pairs), stored row by row or column by column.
// It is the value behind the script's matrices, the argument of the matrix
// builtins and the coefficient matrix of the least-squares solvers
// (Kaczmarz.h).
//
// Every operation reads element (i, j) through its own matrix's ordering,
// so matrices of different orderings combine element (i, j) with element
// (i, j). A matrix is "defined" when it has rows, columns and storage; the
// scalar and matrix operators refuse an undefined left matrix with the
// thrown text "Matrix is not Defined", and unequal sizes with a message
// (LinalgErrors.h). A real matrix that meets a complex operand becomes
// complex and stays so.

#include <cstdint>

#include "core/linalg/Vector.h"

class TArray;

enum MatrixOrdering : int32_t { RowMajor = 0, ColumnMajor = 1 };

class Matrix {
public:
  // rows × cols zeros. Zero sizes give a matrix without storage; negative
  // sizes, or storage that cannot be had, are refused with "Could not
  // allocate object Matrix. Terminating".
  Matrix(int rows, int cols, MatrixOrdering ordering, bool complex);
  // A real rows × cols matrix whose storage is not written: the caller sets
  // every value (threads that each write their own part map its pages in
  // parallel).
  struct UnsetValues {};
  Matrix(int rows, int cols, MatrixOrdering ordering, UnsetValues);
  Matrix(const Matrix& source);
  explicit Matrix(const Matrix* source);
  Matrix(Matrix&& source) noexcept;
  // From an array: rows = height, cols = width, row-major, complex when the
  // array is; the values widened to double.
  explicit Matrix(const TArray* array);
  ~Matrix();

  // Other sizes: a real matrix of zeros in the same ordering; the same sizes
  // keep the values (and the type).
  void create(int rows, int cols);
  void makeComplex();
  // Transposes in place; a non-square matrix takes the swapped shape.
  void Transpose();

  bool defined() const { return rows > 0 && cols > 0 && data; }
  int64_t elementCount() const { return int64_t(rows) * cols; }
  int64_t storedValues() const { return elementCount() * (complex ? 2 : 1); }
  // The element index of (i, j) in the storage (pairs count as one).
  int64_t index(int i, int j) const { return ordering == RowMajor ? int64_t(i) * cols + j : i + int64_t(j) * rows; }
  // Element (i, j) of a real matrix.
  double& at(int i, int j) { return data[index(i, j)]; }
  double at(int i, int j) const { return data[index(i, j)]; }
  // Element (i, j) as a complex number ((x, 0) for a real matrix).
  DCmplx element(int i, int j) const;
  // Stores z into element (i, j); a real matrix keeps only z.re.
  void setElement(int i, int j, DCmplx z);

  // The listing in the log window.
  void print() const;
  // The sizes must agree; equal when every element is within 1e-6 of its
  // partner (both parts).
  bool operator==(const Matrix& other) const;
  bool operator!=(const Matrix& other) const { return !(*this == other); }
  // The determinant by LU decomposition with partial pivoting (complex
  // arithmetic for a complex matrix); a non-square matrix shows "The Matrix
  // is not square" and gives 0.
  double determinant() const;
  DCmplx complexDeterminant() const;

  // Scalars: * and / scale every stored value, + and - shift the real
  // parts, = makes the matrix x times the identity.
  Matrix& operator*=(double x);
  Matrix& operator/=(double x);
  Matrix& operator+=(double x);
  Matrix& operator-=(double x);
  Matrix& operator=(double x);
  Matrix& operator*=(DCmplx z);
  Matrix& operator/=(DCmplx z);
  Matrix& operator+=(DCmplx z);
  Matrix& operator-=(DCmplx z);

  // Element-wise, equal sizes.
  Matrix& operator+=(const Matrix& other);
  Matrix& operator-=(const Matrix& other);
  Matrix& operator/=(const Matrix& other);
  // The matrix product this·other (rows × k times k × cols), stored here.
  Matrix& operator*=(const Matrix& other);

  // A target without storage takes the source's sizes; one with storage
  // needs them. A complex source makes the target complex.
  Matrix& operator=(const Matrix& source);
  Matrix& operator=(Matrix&& source) noexcept;
  // Column-major, the array's sizes (rows = height), type and values; a
  // target with storage needs the array's sizes.
  Matrix& operator=(const TArray& array);

  [[noreturn]] static void errorMatrixNotDefined();

  MatrixOrdering ordering = RowMajor;
  bool complex = false;
  int32_t rows = 0;
  int32_t cols = 0;
  double* data = nullptr;

private:
  void allocate(int newRows, int newCols, bool isComplex, bool zeroed = true);
  void requireDefined() const;
};

// A new matrix (owned by the caller) of cols × rows holding the transpose,
// with the source's ordering and type. createTransp is the same.
Matrix* createTranspose(const Matrix* source);
Matrix* createTransp(const Matrix* source);

// The product A·B of conformable matrices (A's cols = B's rows), with A's
// ordering; complex when either is. Other shapes: "Attempting to operate on
// Matricies of unequal Size" when the sizes differ, "Attempting to Multiply
// Non-Square Matricies" when both have one shape that is not square.
Matrix operator*(const Matrix& a, const Matrix& b);
Matrix operator+(const Matrix& a, const Matrix& b);
Matrix operator-(const Matrix& a, const Matrix& b);
// M·v: rows elements, complex when either is.
Vector operator*(const Matrix& m, const Vector& v);

// The second listing of a real matrix: "A[i,j] = value" row by row.
void printMatrix(const Matrix* m);
// The squared Euclidean norm of each column (cols values).
void computeColNorms(const Matrix* m, double* norms);

// Writes the inverse of a into inverse (by LU decomposition with partial
// pivoting). A non-square a ("The Input Matrix is not square"), an inverse
// of other sizes ("The two Input Matricies do not have the same
// dimensions") and a singular a ("The Matrix is singular") are shown as
// messages and leave inverse unchanged; returns whether it was written. The
// inverse takes a's type.
bool InvertMatrix(const Matrix& a, Matrix& inverse);
// The inverse as a new matrix (owned by the caller), null when refused.
Matrix* InvertMatrix(const Matrix& a);

// A real column-major matrix whose entries, drawn in row order, are uniform
// in [0, 100) from the program's random engine.
Matrix* fillRandomEntries(int rows, int cols);
