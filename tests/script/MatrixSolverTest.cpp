// The vector and matrix storage and the dense least-squares solver.
#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>
#include <cmath>
#include <vector>

#include "core/numeric/Abort.h"
#include "core/linalg/Kaczmarz.h"
#include "core/linalg/LinalgErrors.h"
#include "tests/support/TestPaths.h"

TEST(MatrixSolver, StorageIsZeroFilledInItsOrdering) {
  Vector v(4, false);
  ASSERT_NE(v.data, nullptr);
  EXPECT_EQ(v.count, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(v.data[i], 0.0);
  Vector complexVector(3, true);
  EXPECT_TRUE(complexVector.complex);
  complexVector.data[5] = 1.0;  // 2n doubles
  Vector empty(0, true);
  EXPECT_EQ(empty.count, 0);
  EXPECT_FALSE(empty.complex);
  EXPECT_EQ(empty.data, nullptr);

  Matrix rowMajor(2, 3, RowMajor, false);
  Matrix columnMajor(2, 3, ColumnMajor, false);
  rowMajor.at(1, 2) = 5.0;
  columnMajor.at(1, 2) = 5.0;
  EXPECT_EQ(rowMajor.data[5], 5.0);
  EXPECT_EQ(columnMajor.data[5], 5.0);
  rowMajor.at(0, 1) = 2.0;
  columnMajor.at(0, 1) = 2.0;
  EXPECT_EQ(rowMajor.data[1], 2.0);
  EXPECT_EQ(columnMajor.data[2], 2.0);
  Matrix none(0, 3, RowMajor, false);
  EXPECT_EQ(none.data, nullptr);
  EXPECT_EQ(none.rows, 0);
  EXPECT_THROW(Matrix(-1, 3, RowMajor, false), LinalgError);
  EXPECT_THROW(Vector(-2, false), LinalgError);
}

TEST(MatrixSolver, ConsistentSystemIsSolved) {
  // [[4, 1, 0], [1, 3, 1], [0, 1, 2]]·(1, -2, 3) = (2, -2, 4)
  for (MatrixOrdering ordering : {RowMajor, ColumnMajor}) {
    Matrix A(3, 3, ordering, false);
    const double values[3][3] = {{4, 1, 0}, {1, 3, 1}, {0, 1, 2}};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) A.at(i, j) = values[i][j];
    const double b[3] = {2, -2, 4};
    double x[3] = {9, 9, 9};
    solveAxEqualsBDense(&A, x, b);
    EXPECT_NEAR(x[0], 1.0, 1e-6);
    EXPECT_NEAR(x[1], -2.0, 1e-6);
    EXPECT_NEAR(x[2], 3.0, 1e-6);
  }
}

TEST(MatrixSolver, PlaneThroughNoisyPointsEqualsNumpysLeastSquares) {
  QFile file(SourceTreePath("tests/script/solver_plane.txt"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  QTextStream in(&file);
  std::vector<double> solution, xs, ys, zs;
  while (!in.atEnd()) {
    const QStringList parts = in.readLine().split(' ', Qt::SkipEmptyParts);
    if (parts.size() == 4 && parts[0] == "solution") {
      for (int k = 1; k < 4; ++k) solution.push_back(parts[k].toDouble());
    } else if (parts.size() == 3) {
      xs.push_back(parts[0].toDouble());
      ys.push_back(parts[1].toDouble());
      zs.push_back(parts[2].toDouble());
    }
  }
  ASSERT_EQ(solution.size(), 3u);
  const int n = int(xs.size());
  Matrix A(n, 3, ColumnMajor, false);
  for (int i = 0; i < n; ++i) {
    A.at(i, 0) = xs[size_t(i)];
    A.at(i, 1) = ys[size_t(i)];
    A.at(i, 2) = 1.0;
  }
  double x[3];
  solveAxEqualsBDense(&A, x, zs.data());
  EXPECT_NEAR(x[0], solution[0], 1e-6 * std::fabs(solution[0]));
  EXPECT_NEAR(x[1], solution[1], 1e-6 * std::fabs(solution[1]));
  EXPECT_NEAR(x[2], solution[2], 1e-6 * std::fabs(solution[2]));
}

TEST(MatrixSolver, DegenerateInputLeavesZero) {
  Matrix zero(3, 2, RowMajor, false);
  const double b[3] = {1, 2, 3};
  double x[2] = {5, 5};
  solveAxEqualsBDense(&zero, x, b);
  EXPECT_EQ(x[0], 0.0);
  EXPECT_EQ(x[1], 0.0);

  Matrix A(2, 2, RowMajor, false);
  A.at(0, 0) = A.at(1, 1) = 1.0;
  const double noRightSide[2] = {0, 0};
  x[0] = x[1] = 5;
  solveAxEqualsBDense(&A, x, noRightSide);
  EXPECT_EQ(x[0], 0.0);
  EXPECT_EQ(x[1], 0.0);

  // Stopped before it starts.
  gAbort = true;
  const double rhs[2] = {1, 2};
  solveAxEqualsBDense(&A, x, rhs);
  gAbort = false;
  EXPECT_EQ(x[0], 0.0);
  EXPECT_EQ(x[1], 0.0);
}
