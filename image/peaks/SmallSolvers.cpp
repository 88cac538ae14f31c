#include "image/peaks/SmallSolvers.h"

#include <cmath>
#include <vector>

#include "core/numeric/Messages.h"
#include "core/numeric/Vectors.h"

namespace {

// The relative size below which a determinant (against the product of the
// row norms) or an LU pivot (against its row's largest element) counts as 0.
constexpr double kSingularDeterminant = 1e-10;
constexpr float kSingularPivot = 1e-6f;

double rowNorm(const TMatrix* m, int row, int n) {
  double s = 0.0;
  for (int c = 0; c < n; ++c) s += (*m)(row, c) * (*m)(row, c);
  return std::sqrt(s);
}

double det3(double a00, double a01, double a02, double a10, double a11, double a12, double a20, double a21,
            double a22) {
  return a00 * (a11 * a22 - a12 * a21) - a01 * (a10 * a22 - a12 * a20) + a02 * (a10 * a21 - a11 * a20);
}

} // namespace

bool Solve3LinearEquation(const TMatrix* m, const TVector* b, TVector* s) {
  const TMatrix& a = *m;
  const double d = det3(a(0, 0), a(0, 1), a(0, 2), a(1, 0), a(1, 1), a(1, 2), a(2, 0), a(2, 1), a(2, 2));
  const double scale = rowNorm(m, 0, 3) * rowNorm(m, 1, 3) * rowNorm(m, 2, 3);
  if (!(std::fabs(d) > kSingularDeterminant * scale)) {
    PutMessage("\nDeterminant = 0 in Solve3LinearEquation");
    return false;
  }
  const double dx = det3(b->x, a(0, 1), a(0, 2), b->y, a(1, 1), a(1, 2), b->z, a(2, 1), a(2, 2));
  const double dy = det3(a(0, 0), b->x, a(0, 2), a(1, 0), b->y, a(1, 2), a(2, 0), b->z, a(2, 2));
  const double dz = det3(a(0, 0), a(0, 1), b->x, a(1, 0), a(1, 1), b->y, a(2, 0), a(2, 1), b->z);
  s->x = dx / d;
  s->y = dy / d;
  s->z = dz / d;
  return true;
}

bool Solve2LinearEquation(const TMatrix* m, const TVector* b, TVector* s) {
  const TMatrix& a = *m;
  const double d = a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0);
  const double scale = rowNorm(m, 0, 2) * rowNorm(m, 1, 2);
  if (!(std::fabs(d) > kSingularDeterminant * scale)) {
    PutMessage("\nDeteminant = 0 in Solve2LinearEquation");
    return false;
  }
  s->x = (a(1, 1) * b->x - a(0, 1) * b->y) / d;
  s->y = (a(0, 0) * b->y - a(1, 0) * b->x) / d;
  return true;
}

int LUDecompose(float** a, int n, int* permutation, float* parity) {
  std::vector<float> scale(size_t(n > 0 ? n : 0));
  *parity = 1.0f;
  for (int i = 0; i < n; ++i) {
    float big = 0.0f;
    for (int j = 0; j < n; ++j) big = std::max(big, std::fabs(a[i][j]));
    if (!(big > 0.0f) || !std::isfinite(big)) return 0;
    scale[size_t(i)] = 1.0f / big;
  }
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < j; ++i) {
      float sum = a[i][j];
      for (int k = 0; k < i; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
    }
    float big = 0.0f;
    int pivot = j;
    for (int i = j; i < n; ++i) {
      float sum = a[i][j];
      for (int k = 0; k < j; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
      const float merit = scale[size_t(i)] * std::fabs(sum);
      // Of equal candidates the later row wins.
      if (merit >= big) {
        big = merit;
        pivot = i;
      }
    }
    if (pivot != j) {
      std::swap(a[pivot], a[j]);
      *parity = -*parity;
      scale[size_t(pivot)] = scale[size_t(j)];
    }
    permutation[j] = pivot;
    // The merit is the pivot relative to its row's largest element.
    if (!(big > kSingularPivot)) return 0;
    const float inverse = 1.0f / a[j][j];
    for (int i = j + 1; i < n; ++i) a[i][j] *= inverse;
  }
  return 1;
}

void LUBackSubstitute(float** a, int n, const int* permutation, float* b) {
  int first = -1;
  for (int i = 0; i < n; ++i) {
    const int p = permutation[i];
    float sum = b[p];
    b[p] = b[i];
    if (first >= 0) {
      for (int j = first; j < i; ++j) sum -= a[i][j] * b[j];
    } else if (sum != 0.0f) {
      first = i;
    }
    b[i] = sum;
  }
  for (int i = n - 1; i >= 0; --i) {
    float sum = b[i];
    for (int j = i + 1; j < n; ++j) sum -= a[i][j] * b[j];
    b[i] = sum / a[i][i];
  }
}

int SolveLinearEquations(float** a, int n, float* b) {
  if (n <= 0) return 0;
  std::vector<int> permutation(size_t(n), 0);
  float parity = 1.0f;
  if (!LUDecompose(a, n, permutation.data(), &parity)) return 0;
  LUBackSubstitute(a, n, permutation.data(), b);
  return 1;
}
