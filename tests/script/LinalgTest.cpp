// Vectors, matrices and the Kaczmarz solvers against hand-worked cases and
// numpy (make_linalg_references.py writes linalg_references.txt).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <QTimer>
#include <cmath>
#include <complex>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/numeric/Abort.h"
#include "core/numeric/Random.h"
#include "core/numeric/TArray.h"
#include "core/linalg/Kaczmarz.h"
#include "core/linalg/LinalgErrors.h"
#include "tests/script/ScriptHarness.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"
#include "tests/support/InterfaceEvents.h"

namespace {

// The sequence of the reference generator.
class Sequence {
public:
  explicit Sequence(uint64_t seed) : state(seed) {}
  double next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return double(state >> 11) * 0x1.0p-53 - 0.5;
  }

private:
  uint64_t state;
};

Matrix Filled(uint64_t seed, int rows, int cols, bool complex, MatrixOrdering ordering) {
  Sequence s(seed);
  Matrix m(rows, cols, ordering, complex);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      const double re = s.next();
      m.setElement(i, j, DCmplx{re, complex ? s.next() : 0.0});
    }
  return m;
}

const std::map<std::string, std::vector<double>>& References() {
  static const std::map<std::string, std::vector<double>> references =
      ReadReferenceFile("tests/script/linalg_references.txt");
  return references;
}

const std::vector<double>& Reference(const std::string& name) {
  static const std::vector<double> none;
  const auto it = References().find(name);
  EXPECT_NE(it, References().end()) << name;
  return it == References().end() ? none : it->second;
}

// ‖a − b‖ / ‖b‖ over the elements of rows first .. last of m (pairs when
// complex) against the reference values.
double RelativeDifference(const Matrix& m, const std::vector<double>& reference, int firstRow, int lastRow) {
  double difference = 0.0, size = 0.0;
  size_t k = 0;
  for (int i = firstRow; i <= lastRow; ++i)
    for (int j = 0; j < m.cols; ++j) {
      const DCmplx z = m.element(i, j);
      const double parts[2] = {z.re, z.im};
      for (int p = 0; p < (m.complex ? 2 : 1); ++p, ++k) {
        if (k >= reference.size()) return INFINITY;
        difference += (parts[p] - reference[k]) * (parts[p] - reference[k]);
        size += reference[k] * reference[k];
      }
    }
  if (k != reference.size()) return INFINITY;
  return std::sqrt(difference / size);
}

Vector Real(std::initializer_list<double> values) {
  Vector v(int(values.size()), false);
  int i = 0;
  for (double x : values) v.data[i++] = x;
  return v;
}

Vector Complex(std::initializer_list<DCmplx> values) {
  Vector v(int(values.size()), true);
  int i = 0;
  for (DCmplx z : values) {
    v.data[2 * i] = z.re;
    v.data[2 * i + 1] = z.im;
    ++i;
  }
  return v;
}

Matrix FromRows(std::initializer_list<std::initializer_list<double>> rows, MatrixOrdering ordering = RowMajor) {
  const int r = int(rows.size()), c = int(rows.begin()->size());
  Matrix m(r, c, ordering, false);
  int i = 0;
  for (const auto& row : rows) {
    int j = 0;
    for (double x : row) m.at(i, j++) = x;
    ++i;
  }
  return m;
}

std::vector<double> Stored(const Vector& v) { return std::vector<double>(v.data, v.data + v.storedValues()); }

}  // namespace

// ---- matrices against numpy ----

TEST(Linalg, DeterminantsAndInversesEqualNumpys) {
  CapturingMessageSink sink;
  for (bool complex : {false, true})
    for (int n : {1, 2, 5, 12, 50})
      for (MatrixOrdering ordering : {RowMajor, ColumnMajor}) {
        const std::string kind = complex ? "complex" : "real";
        SCOPED_TRACE(kind + " " + std::to_string(n) + (ordering == RowMajor ? " row-major" : " column-major"));
        const Matrix a = Filled((complex ? 2000 : 1000) + n, n, n, complex, ordering);
        const std::vector<double>& det = Reference("det_" + kind + "_" + std::to_string(n));
        ASSERT_EQ(det.size(), 2u);
        const DCmplx d = a.complexDeterminant();
        EXPECT_LE(std::abs(std::complex<double>(d.re - det[0], d.im - det[1])), 1e-9 * std::hypot(det[0], det[1]));
        EXPECT_EQ(a.determinant(), d.re);

        Matrix inverse(n, n, ColumnMajor, false);
        ASSERT_TRUE(InvertMatrix(a, inverse));
        EXPECT_EQ(inverse.complex, complex);
        if (n < 50) EXPECT_LT(RelativeDifference(inverse, Reference("inv_" + kind + "_" + std::to_string(n)), 0, n - 1), 1e-9);
        else {
          std::vector<double> first = Reference("invrows_" + kind + "_50");
          const size_t half = first.size() / 2;
          const std::vector<double> last(first.begin() + long(half), first.end());
          first.resize(half);
          EXPECT_LT(RelativeDifference(inverse, first, 0, 0), 1e-9);
          EXPECT_LT(RelativeDifference(inverse, last, n - 1, n - 1), 1e-9);
        }
      }
  EXPECT_TRUE(sink.messages().isEmpty());
}

TEST(Linalg, ProductsOfEveryKindAndOrderingEqualNumpys) {
  for (bool complexA : {false, true})
    for (bool complexB : {false, true}) {
      const std::string name = std::string("prod_") + (complexA ? "c" : "r") + (complexB ? "c" : "r");
      const std::vector<double>& reference = Reference(name);
      for (MatrixOrdering orderA : {RowMajor, ColumnMajor})
        for (MatrixOrdering orderB : {RowMajor, ColumnMajor}) {
          SCOPED_TRACE(name + " orderings " + std::to_string(orderA) + std::to_string(orderB));
          const Matrix a = Filled(3001, 3, 4, complexA, orderA);
          const Matrix b = Filled(3002, 4, 5, complexB, orderB);
          const Matrix p = a * b;
          EXPECT_EQ(p.ordering, orderA);
          EXPECT_EQ(p.complex, complexA || complexB);
          ASSERT_EQ(p.rows, 3);
          ASSERT_EQ(p.cols, 5);
          EXPECT_LT(RelativeDifference(p, reference, 0, 2), 1e-12);
          // In place, and transposed: (AB)ᵀ = BᵀAᵀ read through its own ordering.
          Matrix q(a);
          q *= b;
          EXPECT_LT(RelativeDifference(q, reference, 0, 2), 1e-12);
          std::unique_ptr<Matrix> at(createTranspose(&a)), bt(createTranspose(&b));
          Matrix pt = *bt * *at;
          pt.Transpose();
          EXPECT_LT(RelativeDifference(pt, reference, 0, 2), 1e-12);
        }
    }
}

TEST(Linalg, SmallMatricesByHand) {
  CapturingMessageSink sink;
  EXPECT_DOUBLE_EQ(FromRows({{1, 2}, {3, 4}}).determinant(), -2.0);
  EXPECT_DOUBLE_EQ(FromRows({{1, 2}, {3, 4}}, ColumnMajor).determinant(), -2.0);

  std::unique_ptr<Matrix> inverse(InvertMatrix(FromRows({{4, 7}, {2, 6}})));
  ASSERT_TRUE(inverse);
  const double expected[2][2] = {{0.6, -0.7}, {-0.2, 0.4}};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) EXPECT_NEAR(inverse->at(i, j), expected[i][j], 1e-15);

  // 1 × 1: 1/a.
  std::unique_ptr<Matrix> single(InvertMatrix(FromRows({{4}})));
  ASSERT_TRUE(single);
  EXPECT_DOUBLE_EQ(single->at(0, 0), 0.25);

  // Singular: refused, the target left as it was.
  Matrix target = FromRows({{9, 9}, {9, 9}});
  EXPECT_FALSE(InvertMatrix(FromRows({{1, 2}, {2, 4}}), target));
  EXPECT_EQ(target.at(0, 1), 9.0);
  EXPECT_EQ(FromRows({{1, 2}, {2, 4}}).determinant(), 0.0);

  // Rectangular: conformable products work, the rest keep their messages.
  const Matrix p = FromRows({{1, 2, 3}, {4, 5, 6}}) * FromRows({{7, 8}, {9, 10}, {11, 12}});
  EXPECT_EQ(p.rows, 2);
  EXPECT_EQ(p.cols, 2);
  EXPECT_EQ(p.at(0, 0), 58.0);
  EXPECT_EQ(p.at(1, 1), 154.0);
  EXPECT_EQ(FromRows({{1, 2, 3}, {4, 5, 6}}).determinant(), 0.0);
  try {
    (void)(FromRows({{1, 2, 3}, {4, 5, 6}}) * FromRows({{1, 2, 3}, {4, 5, 6}}));
    ADD_FAILURE();
  } catch (const LinalgError& e) {
    EXPECT_STREQ(e.what(), "Attempting to Multiply Non-Square Matricies");
  }
  EXPECT_EQ(sink.messages(),
            QStringList({"The Matrix is singular", "The Matrix is not square"}));
}

TEST(Linalg, MatrixIdentityAssignmentMixedOrderingsAndPrint) {
  Matrix m(2, 3, ColumnMajor, true);
  m = 2.0;
  EXPECT_EQ(m.element(0, 0).re, 2.0);
  EXPECT_EQ(m.element(1, 1).re, 2.0);
  EXPECT_EQ(m.element(0, 1).re, 0.0);
  EXPECT_EQ(m.element(1, 2).re, 0.0);

  // Element (i, j) meets element (i, j) whatever the orderings.
  Matrix rowMajor = FromRows({{1, 2, 3}, {4, 5, 6}});
  const Matrix columnMajor = FromRows({{10, 20, 30}, {40, 50, 60}}, ColumnMajor);
  rowMajor += columnMajor;
  EXPECT_EQ(rowMajor.at(0, 1), 22.0);
  EXPECT_EQ(rowMajor.at(1, 0), 44.0);
  Matrix assigned(2, 3, RowMajor, false);
  assigned = columnMajor;
  EXPECT_EQ(assigned.at(0, 2), 30.0);
  EXPECT_TRUE(assigned == columnMajor);

  // A complex source makes a real target complex.
  Matrix complexSource(2, 3, RowMajor, true);
  complexSource.setElement(1, 2, DCmplx{1, -1});
  assigned = complexSource;
  EXPECT_TRUE(assigned.complex);
  EXPECT_EQ(assigned.element(1, 2).im, -1.0);

  CapturingMessageSink sink;
  FromRows({{1, 2}, {3, 4.5}}).print();
  Matrix(0, 0, RowMajor, false).print();
  EXPECT_EQ(sink.log(),
            "\n------------\nMatrix rows: 2 , cols: 2\n    1.00    2.00\n    3.00    4.50\n-----------\n"
            "\nMatrix is not yet defined");

  EXPECT_THROW(Matrix(0, 0, RowMajor, false) *= 2.0, LinalgError);
  try {
    FromRows({{1, 2}}) += FromRows({{1}, {2}});
    ADD_FAILURE();
  } catch (const LinalgError& e) {
    EXPECT_STREQ(e.what(), "Attempting to Add Matrix of unequal Size");
  }
}

// ---- vectors ----

TEST(Linalg, VectorComplexPromotionAndElementWiseOperators) {
  Vector v = Real({1, 2});
  v += Complex({{1, 1}, {0, 2}});
  EXPECT_TRUE(v.complex);
  EXPECT_EQ(Stored(v), (std::vector<double>{2, 1, 2, 2}));

  Vector w = Complex({{1, 1}, {2, 2}});
  w += Real({10, 20});
  EXPECT_EQ(Stored(w), (std::vector<double>{11, 1, 22, 2}));

  Vector r = Real({3, 4});
  r *= DCmplx{0, 1};
  EXPECT_EQ(Stored(r), (std::vector<double>{0, 3, 0, 4}));

  EXPECT_EQ(Stored(Real({2, 4}) / 2.0), (std::vector<double>{1, 2}));
  EXPECT_EQ(Stored(-Complex({{1, -1}})), (std::vector<double>{-1, 1}));

  // A complex source assigned to a real vector makes it complex.
  Vector target = Real({0, 0});
  target = Complex({{1, 2}, {3, 4}});
  EXPECT_TRUE(target.complex);
  EXPECT_EQ(Stored(target), (std::vector<double>{1, 2, 3, 4}));

  // Unequal counts are refused by every operator, never read past the end.
  const Vector shorter = Real({1, 2});
  const Vector longer = Real({1, 2, 3});
  const struct {
    const char* message;
    void (*apply)(const Vector&, const Vector&);
  } refusals[] = {
      {"Attempting to add Two Vectors of unequal length", [](const Vector& a, const Vector& b) { Vector(a) += b; }},
      {"Attempting to subtract Two Vectors of unequal length", [](const Vector& a, const Vector& b) { Vector(a) -= b; }},
      {"Attempting to Multiply Two Vectors of unequal length", [](const Vector& a, const Vector& b) { Vector(a) *= b; }},
      {"Attempting to Divide Two Vectors of unequal length", [](const Vector& a, const Vector& b) { Vector(a) /= b; }},
      {"Attempting to add Two Vectors of unequal length", [](const Vector& a, const Vector& b) { (void)(a + b); }},
      {"Attempting to Multiply Two Vectors of unequal length", [](const Vector& a, const Vector& b) { (void)(a ^ b); }},
      {"Attempting to Equate Two Vectors of unequal Size", [](const Vector& a, const Vector& b) {
         Vector copy(a);
         copy = b;
       }},
  };
  for (const auto& refusal : refusals) {
    try {
      refusal.apply(longer, shorter);
      ADD_FAILURE() << refusal.message;
    } catch (const LinalgError& e) {
      EXPECT_STREQ(e.what(), refusal.message);
    }
  }
}

TEST(Linalg, VectorNormsEqualityPrintAndSort) {
  // Every element counts, both parts.
  EXPECT_DOUBLE_EQ(Complex({{3, 0}, {0, 4}}).length(), 5.0);
  EXPECT_DOUBLE_EQ(Complex({{1, 2}, {3, 4}}) ^ Complex({{1, 2}, {3, 4}}), 30.0);
  Vector n = Complex({{0, 3}, {4, 0}});
  NormalizeVector(n);
  const std::vector<double> unit = {0, 0.6, 0.8, 0};
  for (size_t k = 0; k < unit.size(); ++k) EXPECT_NEAR(n.data[k], unit[k], 1e-15);

  EXPECT_TRUE(Real({1, 2}) == Real({1 + 5e-7, 2 - 5e-7}));
  EXPECT_TRUE(Real({1, 2}) != Real({1, 2 + 2e-6}));
  EXPECT_TRUE(Complex({{1, 2}}) != Complex({{1, 2 + 2e-6}}));
  EXPECT_TRUE(Real({1, 2}) != Real({1, 2, 3}));
  EXPECT_TRUE(Vector(0, false) == Vector(0, true));

  CapturingMessageSink sink;
  Real({0, 1, 2, 3, 4, 5, 6, 7, 8, -19.25}).print();
  EXPECT_EQ(sink.log().toStdString(),
            "\n------------\nVector size: 10 \n\n      0.00      1.00      2.00      3.00      4.00      5.00      6.00"
            "      7.00\n      8.00    -19.25\n------------\n");

  Vector sorted = Complex({{3, 4}, {1, 0}, {0, 2}});
  sorted.sort(false);
  EXPECT_EQ(Stored(sorted), (std::vector<double>{3, 4, 0, 2, 1, 0}));
  Vector empty(0, true);
  EXPECT_FALSE(empty.complex);
  EXPECT_EQ(empty.data, nullptr);
}

TEST(Linalg, VectorsFromArraysAndMatrixTimesVector) {
  TArray complexArray(2, 1, ComplexArraySpace);
  complexArray.data[0] = 1.5f;
  complexArray.data[3] = -2.0f;
  Vector v = Real({7, 7});
  v = complexArray;
  EXPECT_TRUE(v.complex);
  EXPECT_EQ(Stored(v), (std::vector<double>{1.5, 0, 0, -2}));
  TArray realArray(2, 1, RealArraySpace);
  v = realArray;
  EXPECT_FALSE(v.complex);

  Matrix m(2, 2, RowMajor, true);
  m.setElement(0, 0, DCmplx{0, 1});
  m.setElement(1, 1, DCmplx{2, 0});
  const Vector product = m * Real({3, 4});
  EXPECT_TRUE(product.complex);
  EXPECT_EQ(Stored(product), (std::vector<double>{0, 3, 8, 0}));
  EXPECT_THROW((void)(m * Real({1, 2, 3})), LinalgError);
}

// ---- solvers ----

TEST(Linalg, InconsistentSystemEqualsNumpysLeastSquares) {
  Sequence s(4242);
  const int m = 2000, n = 200;
  Matrix A(m, n, RowMajor, false);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) A.at(i, j) = s.next();
  std::vector<double> v(n), b(m, 0.0);
  for (double& value : v) value = 4.0 * s.next();
  myDGEMV(&A, v.data(), b.data());
  for (double& value : b) value += 0.2 * s.next();
  const std::vector<double>& reference = Reference("lstsq");
  ASSERT_EQ(reference.size(), size_t(n));

  Random::seedThisThread(17);
  CapturingMessageSink sink;
  std::vector<double> x(n, 1.0);
  solveAxEqualsBDense(&A, x.data(), b.data());
  double difference = 0.0, size = 0.0;
  for (int j = 0; j < n; ++j) {
    difference += (x[size_t(j)] - reference[size_t(j)]) * (x[size_t(j)] - reference[size_t(j)]);
    size += reference[size_t(j)] * reference[size_t(j)];
  }
  EXPECT_LT(std::sqrt(difference / size), 1e-6);
  EXPECT_TRUE(sink.log().startsWith("-->REK_Dense stopped at ")) << sink.log().toStdString();
  EXPECT_TRUE(sink.log().endsWith("999 <--\n")) << sink.log().toStdString();
}

TEST(Linalg, ConsistentSystemsStopEarlyAndZeroRightSidesAtOnce) {
  Random::seedThisThread(3);
  CapturingMessageSink sink;
  const Matrix A = FromRows({{4, 1, 0}, {1, 3, 1}, {0, 1, 2}, {1, 1, 1}});
  const double v[3] = {1, -2, 3};
  std::vector<double> b(4, 0.0);
  myDGEMV(&A, v, b.data());
  double x[3] = {0, 0, 0};
  EXPECT_TRUE(denseREKBLAS(const_cast<Matrix*>(&A), x, b.data(), 1e-7));
  EXPECT_LT(lsError(&A, x, b.data()), 1e-6);
  EXPECT_TRUE(sink.log().contains("stopped at")) << sink.log().toStdString();

  // b = 0: x = 0 at once, whatever x held.
  const double zero[4] = {0, 0, 0, 0};
  double y[3] = {5, 5, 5};
  EXPECT_TRUE(denseREKBLAS(const_cast<Matrix*>(&A), y, zero, 1e-7));
  EXPECT_EQ(y[0], 0.0);
  EXPECT_EQ(y[2], 0.0);

  // The iteration limit is reported with the residual.
  const double inconsistent[4] = {1, 0, 0, 0};
  double z[3] = {0, 0, 0};
  EXPECT_FALSE(denseREKBLAS(const_cast<Matrix*>(&A), z, inconsistent, 0.0, 3000));
  EXPECT_TRUE(sink.log().contains("-->REK_Dense reached 3000 iterations without converging; residual")) << sink.log().toStdString();

  // No usable weights: refused with a message.
  Matrix nan(2, 2, RowMajor, false);
  nan.at(0, 0) = NAN;
  double w[2] = {1, 1};
  EXPECT_FALSE(denseREKBLAS(&nan, w, zero, 1e-7));
  EXPECT_EQ(w[0], 0.0);
  EXPECT_TRUE(sink.log().contains("REK_Dense: the matrix has no rows, no columns or no finite non-zero entries"));
}

TEST(Linalg, StopSetDuringTheRunEndsTheSolver) {
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name, nullptr};
  QCoreApplication application(argc, argv);
  Sequence s(99);
  Matrix A(300, 60, ColumnMajor, false);
  for (int64_t k = 0; k < A.storedValues(); ++k) A.data[k] = s.next();
  std::vector<double> b(300), x(60, 0.0);
  for (double& value : b) value = s.next();
  gAbort = false;
  QTimer::singleShot(30, [] { gAbort = true; });
  const InterfaceEvents events;
  CapturingMessageSink sink;
  // Tolerance 0 is never met: only the stop ends the run before its ten
  // million iterations (which would say "reached" in the log).
  EXPECT_FALSE(denseREKBLAS(&A, x.data(), b.data(), 0.0));
  EXPECT_TRUE(gAbort.load());  // honoured, not cleared
  gAbort = false;
  EXPECT_TRUE(std::isfinite(x[0]));
  EXPECT_FALSE(sink.log().contains("reached"));
  EXPECT_FALSE(sink.log().contains("stopped at"));

  // A stop already pending: nothing runs.
  gAbort = true;
  std::vector<double> untouched(60, 0.0);
  EXPECT_FALSE(denseREKBLAS(&A, untouched.data(), b.data(), 1e-7));
  gAbort = false;
  EXPECT_EQ(untouched[0], 0.0);
}

TEST(Linalg, AliasTablesDrawInProportionToTheWeights) {
  Random::seedThisThread(11);
  const double weights[3] = {1, 1, 2};
  std::unique_ptr<aliasStruct, void (*)(aliasStruct*)> sampler(createAliasSampler(weights, 3), freeSampler);
  ASSERT_TRUE(sampler);
  const unsigned draws = 40000;
  std::vector<unsigned> out(draws);
  mySampler(out.data(), draws, sampler.get());
  double counts[3] = {0, 0, 0};
  for (unsigned k : out) {
    ASSERT_LT(k, 3u);
    ++counts[k];
  }
  const double expected[3] = {0.25 * draws, 0.25 * draws, 0.5 * draws};
  double chi2 = 0.0;
  for (int k = 0; k < 3; ++k) chi2 += (counts[k] - expected[k]) * (counts[k] - expected[k]) / expected[k];
  EXPECT_LT(chi2, 13.8);  // χ² with 2 degrees of freedom, p = 0.001

  const double one[1] = {3};
  std::unique_ptr<aliasStruct, void (*)(aliasStruct*)> single(createAliasSampler(one, 1), freeSampler);
  mySampler(out.data(), 100, single.get());
  for (int k = 0; k < 100; ++k) EXPECT_EQ(out[size_t(k)], 0u);
  const double bad[2] = {0, NAN};
  EXPECT_EQ(createAliasSampler(bad, 2), nullptr);
}

TEST(Linalg, SparseMatricesAndTheSparseSolver) {
  // [[1, 2], [0, 3]] column-compressed.
  SparseMatrix A(2, 2);
  A.val = {1, 2, 3};
  A.row_ptr = {0, 0, 1};
  A.col_ind = {0, 1, 3};
  std::unique_ptr<SparseMatrix> byRow(createRowCompressed(&A));
  EXPECT_EQ(byRow->row_ptr, (std::vector<int32_t>{0, 2, 3}));
  EXPECT_EQ(byRow->col_ind, (std::vector<int32_t>{0, 1, 1}));
  EXPECT_EQ(byRow->val, (std::vector<double>{1, 2, 3}));
  double rowNorms[2], colNorms[2];
  computeRowNorms(&A, rowNorms);
  computeColNormsSparse(&A, colNorms);
  EXPECT_EQ(rowNorms[0], 5.0);
  EXPECT_EQ(rowNorms[1], 9.0);
  EXPECT_EQ(colNorms[0], 1.0);
  EXPECT_EQ(colNorms[1], 13.0);

  Random::seedThisThread(5);
  CapturingMessageSink sink;
  const double b[2] = {5, 6};  // x = (1, 2)
  double x[2] = {0, 0};
  solveAxEqualsBSparse(&A, x, b);
  EXPECT_NEAR(x[0], 1.0, 1e-6);
  EXPECT_NEAR(x[1], 2.0, 1e-6);
  EXPECT_TRUE(sink.log().startsWith("-->sparseREK stopped at "));
  EXPECT_LT(lsErrorSparse(&A, x, b), 1e-6);
}

TEST(Linalg, SelfTestSolvesItsSystem) {
  Random::seedThisThread(23);
  CapturingMessageSink sink;
  EXPECT_LT(testMatrixSolver(), 1e-6);
  EXPECT_TRUE(sink.log().contains("First Element x[0] is "));
  EXPECT_TRUE(sink.log().contains("Dense REK: LS error is : "));
  EXPECT_TRUE(sink.log().contains("-->REK_Dense stopped at "));
  EXPECT_GT(gaussianVector(3).size(), 2u);
}
