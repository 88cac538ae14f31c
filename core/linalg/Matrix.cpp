#include "core/linalg/Matrix.h"

#include <cblas.h>

#include <cmath>
#include <cstdint>
#include <complex>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "core/Platform.h"
#include "core/numeric/Messages.h"
#include "core/numeric/Random.h"
#include "core/numeric/TArray.h"
#include "core/linalg/LinalgErrors.h"

namespace linalgMatrix {

using Complex = std::complex<double>;

constexpr double kMatrixEqualityTolerance = 1e-6;

Complex AsComplex(DCmplx z) { return {z.re, z.im}; }
DCmplx AsDCmplx(Complex z) { return {z.real(), z.imag()}; }

// The elements of a square matrix, row-major, in the arithmetic T.
template <typename T>
std::vector<T> Elements(const Matrix& m) {
  std::vector<T> a(size_t(m.elementCount()));
  for (int i = 0; i < m.rows; ++i)
    for (int j = 0; j < m.cols; ++j) {
      if constexpr (std::is_same_v<T, double>) a[size_t(i) * m.cols + j] = m.element(i, j).re;
      else a[size_t(i) * m.cols + j] = AsComplex(m.element(i, j));
    }
  return a;
}

// LU decomposition with partial pivoting of the n × n row-major a, in place
// (L below the diagonal with unit diagonal, U on and above it). Returns
// false when a pivot vanishes against the size of the entries; sign is the
// sign of the row permutation, pivots the row taken at each step.
template <typename T>
bool DecomposeLU(std::vector<T>& a, int n, std::vector<int>& pivots, int& sign) {
  double largest = 0.0;
  for (const T& v : a) largest = std::max(largest, std::abs(v));
  const double tiny = double(n) * std::numeric_limits<double>::epsilon() * largest;
  pivots.assign(size_t(n), 0);
  sign = 1;
  for (int k = 0; k < n; ++k) {
    int p = k;
    for (int i = k + 1; i < n; ++i)
      if (std::abs(a[size_t(i) * n + k]) > std::abs(a[size_t(p) * n + k])) p = i;
    pivots[size_t(k)] = p;
    if (!(std::abs(a[size_t(p) * n + k]) > tiny)) return false;
    if (p != k) {
      for (int j = 0; j < n; ++j) std::swap(a[size_t(k) * n + j], a[size_t(p) * n + j]);
      sign = -sign;
    }
    const T pivot = a[size_t(k) * n + k];
    for (int i = k + 1; i < n; ++i) {
      const T factor = a[size_t(i) * n + k] / pivot;
      a[size_t(i) * n + k] = factor;
      for (int j = k + 1; j < n; ++j) a[size_t(i) * n + j] -= factor * a[size_t(k) * n + j];
    }
  }
  return true;
}

template <typename T>
T DeterminantOf(const Matrix& m) {
  const int n = m.rows;
  std::vector<T> a = Elements<T>(m);
  std::vector<int> pivots;
  int sign = 1;
  if (!DecomposeLU(a, n, pivots, sign)) return T(0.0);
  T d = T(double(sign));
  for (int k = 0; k < n; ++k) d *= a[size_t(k) * n + k];
  return d;
}

// The inverse of the n × n row-major matrix from its LU decomposition:
// column by column, the solution of A x = e_j.
template <typename T>
std::vector<T> InverseFromLU(const std::vector<T>& lu, int n, const std::vector<int>& pivots) {
  std::vector<T> inverse(size_t(n) * n);
  std::vector<T> x(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) x[size_t(i)] = T(i == j ? 1.0 : 0.0);
    for (int k = 0; k < n; ++k) std::swap(x[size_t(k)], x[size_t(pivots[size_t(k)])]);
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < i; ++k) x[size_t(i)] -= lu[size_t(i) * n + k] * x[size_t(k)];
    for (int i = n - 1; i >= 0; --i) {
      for (int k = i + 1; k < n; ++k) x[size_t(i)] -= lu[size_t(i) * n + k] * x[size_t(k)];
      x[size_t(i)] /= lu[size_t(i) * n + i];
    }
    for (int i = 0; i < n; ++i) inverse[size_t(i) * n + j] = x[size_t(i)];
  }
  return inverse;
}

template <typename T>
bool InvertInto(const Matrix& a, Matrix& out) {
  const int n = a.rows;
  std::vector<T> lu = Elements<T>(a);
  std::vector<int> pivots;
  int sign = 1;
  if (!DecomposeLU(lu, n, pivots, sign)) return false;
  const std::vector<T> inverse = InverseFromLU(lu, n, pivots);
  if (a.complex) out.makeComplex();
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      if constexpr (std::is_same_v<T, double>) out.setElement(i, j, DCmplx{inverse[size_t(i) * n + j], 0.0});
      else out.setElement(i, j, AsDCmplx(inverse[size_t(i) * n + j]));
    }
  return true;
}

// The product's shape check: A's cols must equal B's rows.
void RequireConformable(const Matrix& a, const Matrix& b) {
  if (a.cols == b.rows) return;
  if (a.rows == b.rows && a.cols == b.cols) LinalgFail("Attempting to Multiply Non-Square Matricies");
  LinalgFail("Attempting to operate on Matricies of unequal Size");
}

Matrix Product(const Matrix& a, const Matrix& b) {
  RequireConformable(a, b);
  const bool isComplex = a.complex || b.complex;
  Matrix p(a.rows, b.cols, a.ordering, isComplex);
  if (!a.data || !b.data) return p;
  for (int i = 0; i < a.rows; ++i)
    for (int j = 0; j < b.cols; ++j) {
      if (!isComplex) {
        double sum = 0.0;
        for (int k = 0; k < a.cols; ++k) sum += a.at(i, k) * b.at(k, j);
        p.at(i, j) = sum;
      } else {
        Complex sum = 0.0;
        for (int k = 0; k < a.cols; ++k) sum += AsComplex(a.element(i, k)) * AsComplex(b.element(k, j));
        p.setElement(i, j, AsDCmplx(sum));
      }
    }
  return p;
}

enum class ElementOp { Add, Sub, Div };

void CombineElements(Matrix& m, const Matrix& other, ElementOp op) {
  if (other.complex) m.makeComplex();
  for (int i = 0; i < m.rows; ++i)
    for (int j = 0; j < m.cols; ++j) {
      if (!m.complex) {
        const double y = other.at(i, j);
        double& x = m.at(i, j);
        x = op == ElementOp::Add ? x + y : op == ElementOp::Sub ? x - y : x / y;
      } else {
        const Complex x = AsComplex(m.element(i, j)), y = AsComplex(other.element(i, j));
        m.setElement(i, j, AsDCmplx(op == ElementOp::Add ? x + y : op == ElementOp::Sub ? x - y : x / y));
      }
    }
}

}  // namespace linalgMatrix

using namespace linalgMatrix;

void Matrix::allocate(int newRows, int newCols, bool isComplex, bool zeroed) {
  if (newRows < 0 || newCols < 0) LinalgFail("Could not allocate object Matrix. Terminating");
  delete[] data;
  data = nullptr;
  rows = cols = 0;
  const int64_t elements = int64_t(newRows) * newCols;
  if (elements > 0) {
    const size_t values = size_t(elements) * (isComplex ? 2 : 1);
    data = zeroed ? new (std::nothrow) double[values]() : new (std::nothrow) double[values];
    if (!data) LinalgFail("Could not allocate object Matrix. Terminating");
    // Storage of many megabytes that its writers map page by page is mapped
    // in pages of 2 MiB where the system grants them: far fewer faults.
    if (!zeroed) AdviseHugePages(data, values * sizeof(double), 0);
    rows = newRows;
    cols = newCols;
  }
  complex = isComplex;
}

Matrix::Matrix(int r, int c, MatrixOrdering order, bool isComplex) : ordering(order) { allocate(r, c, isComplex); }

Matrix::Matrix(int r, int c, MatrixOrdering order, UnsetValues) : ordering(order) { allocate(r, c, false, false); }

Matrix::Matrix(const Matrix& source) : ordering(source.ordering) {
  allocate(source.data ? source.rows : 0, source.data ? source.cols : 0, source.complex);
  if (data) std::memcpy(data, source.data, sizeof(double) * size_t(storedValues()));
}

Matrix::Matrix(const Matrix* source) : Matrix(*source) {}

Matrix::Matrix(Matrix&& source) noexcept
    : ordering(source.ordering), complex(source.complex), rows(source.rows), cols(source.cols), data(source.data) {
  source.rows = source.cols = 0;
  source.complex = false;
  source.data = nullptr;
}

Matrix::Matrix(const TArray* array) : ordering(RowMajor) {
  allocate(array->Height(), array->Width(), array->IsComplex());
  for (int64_t k = 0; k < storedValues(); ++k) data[k] = array->data[k];
}

Matrix::~Matrix() { delete[] data; }

void Matrix::create(int newRows, int newCols) {
  if (newRows == rows && newCols == cols && (data || elementCount() == 0)) return;
  allocate(newRows, newCols, false);
}

void Matrix::makeComplex() {
  if (complex) return;
  if (!data) {
    complex = true;
    return;
  }
  auto* values = new double[2 * size_t(elementCount())];
  for (int64_t k = 0; k < elementCount(); ++k) {
    values[2 * k] = data[k];
    values[2 * k + 1] = 0.0;
  }
  delete[] data;
  data = values;
  complex = true;
}

DCmplx Matrix::element(int i, int j) const {
  const int64_t k = index(i, j);
  return complex ? DCmplx{data[2 * k], data[2 * k + 1]} : DCmplx{data[k], 0.0};
}

void Matrix::setElement(int i, int j, DCmplx z) {
  const int64_t k = index(i, j);
  if (complex) {
    data[2 * k] = z.re;
    data[2 * k + 1] = z.im;
  } else {
    data[k] = z.re;
  }
}

void Matrix::Transpose() {
  if (!data) {
    std::swap(rows, cols);
    return;
  }
  Matrix* t = createTranspose(this);
  std::swap(data, t->data);
  std::swap(rows, cols);
  delete t;
}

void Matrix::print() const {
  char line[256];
  if (!data) {
    Report("\nMatrix is not yet defined");
    return;
  }
  Report("\n------------\n");
  std::snprintf(line, sizeof line, "Matrix rows: %d , cols: %d\n", rows, cols);
  Report(line);
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) {
      const DCmplx z = element(i, j);
      if (complex) std::snprintf(line, sizeof line, "    (%.2f,%.2f)", z.re, z.im);
      else std::snprintf(line, sizeof line, "    %.2f", z.re);
      Report(line);
    }
    Report("\n");
  }
  Report("-----------\n");
}

void Matrix::requireDefined() const {
  if (!defined()) errorMatrixNotDefined();
}

bool Matrix::operator==(const Matrix& other) const {
  requireDefined();
  if (rows != other.rows || cols != other.cols || !other.data)
    LinalgFail("Attempting to operate on Matricies of unequal Size");
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      const DCmplx a = element(i, j), b = other.element(i, j);
      if (std::fabs(a.re - b.re) > kMatrixEqualityTolerance || std::fabs(a.im - b.im) > kMatrixEqualityTolerance) return false;
    }
  return true;
}

DCmplx Matrix::complexDeterminant() const {
  if (rows != cols) {
    PutMessage("The Matrix is not square");
    return {};
  }
  if (!data) return {};
  if (complex) return AsDCmplx(DeterminantOf<Complex>(*this));
  return {DeterminantOf<double>(*this), 0.0};
}

double Matrix::determinant() const { return complexDeterminant().re; }

Matrix& Matrix::operator*=(double x) {
  requireDefined();
  for (int64_t k = 0; k < storedValues(); ++k) data[k] *= x;
  return *this;
}

Matrix& Matrix::operator/=(double x) {
  requireDefined();
  for (int64_t k = 0; k < storedValues(); ++k) data[k] /= x;
  return *this;
}

Matrix& Matrix::operator+=(double x) {
  requireDefined();
  const int width = complex ? 2 : 1;
  for (int64_t k = 0; k < elementCount(); ++k) data[width * k] += x;
  return *this;
}

Matrix& Matrix::operator-=(double x) { return *this += -x; }

Matrix& Matrix::operator=(double x) {
  requireDefined();
  std::memset(data, 0, sizeof(double) * size_t(storedValues()));
  for (int i = 0; i < rows && i < cols; ++i) setElement(i, i, DCmplx{x, 0.0});
  return *this;
}

Matrix& Matrix::operator*=(DCmplx z) {
  requireDefined();
  makeComplex();
  for (int64_t k = 0; k < elementCount(); ++k) {
    const Complex v = Complex(data[2 * k], data[2 * k + 1]) * AsComplex(z);
    data[2 * k] = v.real();
    data[2 * k + 1] = v.imag();
  }
  return *this;
}

Matrix& Matrix::operator/=(DCmplx z) {
  requireDefined();
  makeComplex();
  const Complex w = AsComplex(z);
  const double d = std::norm(w);
  for (int64_t k = 0; k < elementCount(); ++k) {
    const double x = data[2 * k], y = data[2 * k + 1];
    data[2 * k] = (x * w.real() + y * w.imag()) / d;
    data[2 * k + 1] = (y * w.real() - x * w.imag()) / d;
  }
  return *this;
}

Matrix& Matrix::operator+=(DCmplx z) {
  requireDefined();
  makeComplex();
  for (int64_t k = 0; k < elementCount(); ++k) {
    data[2 * k] += z.re;
    data[2 * k + 1] += z.im;
  }
  return *this;
}

Matrix& Matrix::operator-=(DCmplx z) { return *this += DCmplx{-z.re, -z.im}; }

Matrix& Matrix::operator+=(const Matrix& other) {
  requireDefined();
  if (rows != other.rows || cols != other.cols || !other.data) LinalgFail("Attempting to Add Matrix of unequal Size");
  CombineElements(*this, other, ElementOp::Add);
  return *this;
}

Matrix& Matrix::operator-=(const Matrix& other) {
  requireDefined();
  if (rows != other.rows || cols != other.cols || !other.data)
    LinalgFail("Attempting to Subtract Matrix of unequal Size");
  CombineElements(*this, other, ElementOp::Sub);
  return *this;
}

Matrix& Matrix::operator/=(const Matrix& other) {
  requireDefined();
  if (rows != other.rows || cols != other.cols || !other.data)
    LinalgFail("Attempting to Divide Matrix of unequal Size");
  CombineElements(*this, other, ElementOp::Div);
  return *this;
}

Matrix& Matrix::operator*=(const Matrix& other) {
  requireDefined();
  if (!other.data) LinalgFail("Attempting to operate on Matricies of unequal Size");
  Matrix p = Product(*this, other);
  std::swap(data, p.data);
  rows = p.rows;
  cols = p.cols;
  complex = p.complex;
  return *this;
}

Matrix& Matrix::operator=(const Matrix& source) {
  if (this == &source) return *this;
  if (!data) {
    allocate(source.data ? source.rows : 0, source.data ? source.cols : 0, complex || source.complex);
  } else if (rows != source.rows || cols != source.cols || !source.data) {
    LinalgFail("Attempting to Equate Two Matricies of unequal Size");
  }
  if (!data) return *this;
  if (source.complex) makeComplex();
  if (ordering == source.ordering && complex == source.complex) {
    std::memcpy(data, source.data, sizeof(double) * size_t(storedValues()));
    return *this;
  }
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) setElement(i, j, source.element(i, j));
  return *this;
}

Matrix& Matrix::operator=(Matrix&& source) noexcept {
  if (this == &source) return *this;
  delete[] data;
  ordering = source.ordering;
  complex = source.complex;
  rows = source.rows;
  cols = source.cols;
  data = source.data;
  source.rows = source.cols = 0;
  source.complex = false;
  source.data = nullptr;
  return *this;
}

Matrix& Matrix::operator=(const TArray& array) {
  ordering = ColumnMajor;
  if (!data) allocate(array.Height(), array.Width(), array.IsComplex());
  else if (rows != array.Height() || cols != array.Width())
    LinalgFail("Attempting to Equate a Matrix with an Image of unequal Size");
  if (complex != array.IsComplex()) allocate(rows, cols, array.IsComplex());
  const int width = array.Width();
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      const int64_t pixel = int64_t(i) * width + j;
      if (complex) setElement(i, j, DCmplx{array.data[2 * pixel], array.data[2 * pixel + 1]});
      else at(i, j) = array.data[pixel];
    }
  return *this;
}

void Matrix::errorMatrixNotDefined() { LinalgFail("Matrix is not Defined", LinalgFailure::ThrownText); }

Matrix* createTranspose(const Matrix* source) {
  auto* t = new Matrix(source->cols, source->rows, source->ordering, source->complex);
  if (!source->data) return t;
  for (int i = 0; i < source->rows; ++i)
    for (int j = 0; j < source->cols; ++j) t->setElement(j, i, source->element(i, j));
  return t;
}

Matrix* createTransp(const Matrix* source) { return createTranspose(source); }

Matrix operator*(const Matrix& a, const Matrix& b) { return Product(a, b); }

Matrix operator+(const Matrix& a, const Matrix& b) {
  if (a.rows != b.rows || a.cols != b.cols) LinalgFail("Attempting to operate on Matricies of unequal Size");
  Matrix sum(a);
  return sum += b;
}

Matrix operator-(const Matrix& a, const Matrix& b) {
  if (a.rows != b.rows || a.cols != b.cols) LinalgFail("Attempting to operate on Matricies of unequal Size");
  Matrix difference(a);
  return difference -= b;
}

Vector operator*(const Matrix& m, const Vector& v) {
  if (m.cols != v.count) LinalgFail("Attempting to Multiply Matrix with Vector of unequal Size");
  const bool isComplex = m.complex || v.complex;
  Vector result(m.rows, isComplex);
  if (!m.data || !v.data) return result;
  for (int i = 0; i < m.rows; ++i) {
    Complex sum = 0.0;
    for (int j = 0; j < m.cols; ++j) sum += AsComplex(m.element(i, j)) * AsComplex(v.element(j));
    if (isComplex) {
      result.data[2 * i] = sum.real();
      result.data[2 * i + 1] = sum.imag();
    } else {
      result.data[i] = sum.real();
    }
  }
  return result;
}

void printMatrix(const Matrix* m) {
  char line[256];
  std::snprintf(line, sizeof line, "# of rows: %d\n", m->rows);
  Report(line);
  std::snprintf(line, sizeof line, "# of cols: %d\n", m->cols);
  Report(line);
  for (int i = 0; i < m->rows && m->data; ++i) {
    for (int j = 0; j < m->cols; ++j) {
      std::snprintf(line, sizeof line, "A[%d,%d] = %.3f  ", i, j, m->element(i, j).re);
      Report(line);
    }
    Report("\n");
  }
}

void computeColNorms(const Matrix* m, double* norms) {
  for (int j = 0; j < m->cols; ++j) norms[j] = 0.0;
  if (!m->data || m->complex) return;
  const bool columnMajor = m->ordering == ColumnMajor;
  for (int j = 0; j < m->cols; ++j) {
    const double* column = m->data + m->index(0, j);
    const double norm = cblas_dnrm2(m->rows, column, columnMajor ? 1 : m->cols);
    norms[j] = norm * norm;
  }
}

bool InvertMatrix(const Matrix& a, Matrix& inverse) {
  if (a.rows != a.cols) {
    PutMessage("The Input Matrix is not square");
    return false;
  }
  if (inverse.rows != a.rows || inverse.cols != a.cols) {
    PutMessage("The two Input Matricies do not have the same dimensions");
    return false;
  }
  if (!a.data || !inverse.data) return false;
  const bool written = a.complex ? InvertInto<Complex>(a, inverse) : InvertInto<double>(a, inverse);
  if (!written) PutMessage("The Matrix is singular");
  return written;
}

Matrix* InvertMatrix(const Matrix& a) {
  if (a.rows != a.cols) {
    PutMessage("The Input Matrix is not square");
    return nullptr;
  }
  auto* inverse = new Matrix(a.rows, a.cols, a.ordering, a.complex);
  if (InvertMatrix(a, *inverse)) return inverse;
  delete inverse;
  return nullptr;
}

Matrix* fillRandomEntries(int rows, int cols) {
  auto* m = new Matrix(rows, cols, ColumnMajor, false);
  for (int i = 0; i < m->rows; ++i)
    for (int j = 0; j < m->cols; ++j) m->at(i, j) = CreateRandomValue(100.0);
  return m;
}
