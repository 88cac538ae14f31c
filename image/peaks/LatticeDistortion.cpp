// Distorted and robust lattice fits for diffraction patterns whose spots
// deviate smoothly from a linear lattice: each coordinate of lattice point
// (h, k) a polynomial in h and k (quadratic: 1, h, k, h², k², hk; cubic:
// adding h³, h²k, hk², k³, h⁴, k⁴, h²k²), fitted with the peak values as
// weights; and the linear lattice fitted by iteratively reweighted least
// squares with Tukey biweights, so that stray spots lose their influence.
// The first three coefficients of a model are the linear lattice (origin,
// u, v). Single precision except the biweight fit.

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "core/numeric/NumericHelpers.h"
#include "core/numeric/Vectors.h"
#include "image/TPeakArray.h"
#include "image/peaks/DistortionCoefficients.h"
#include "image/peaks/PeakCriteria.h"
#include "image/peaks/LatticeNormalSums.h"
#include "image/peaks/SmallSolvers.h"
#include "image/peaks/TLattice.h"

float BX[16] = {};
float BY[16] = {};

namespace {

constexpr int kQuadTerms = 6;
constexpr int kCubicTerms = 13;

// The nearest-point search and the last distorted fit.
struct DistortionState {
  int hindex = 0, kindex = 0;
  float bxHold[16] = {};
  float byHold[16] = {};
  bool quadSet = false;
  bool cubeSet = false;
};

DistortionState& state() {
  static DistortionState s;
  return s;
}

void terms(int h, int k, int n, float* t) {
  const float H = float(h), K = float(k);
  const float all[kCubicTerms] = {1.0f,      H,         K,         H * H,     K * K,         H * K,       H * H * H,
                                  H * H * K, H * K * K, K * K * K, H * H * H * H, K * K * K * K, H * H * K * K};
  std::copy(all, all + n, t);
}

float modelValue(int h, int k, const float* c, int n) {
  float t[kCubicTerms];
  terms(h, k, n, t);
  float s = 0.0f;
  for (int i = 0; i < n; ++i) s += c[i] * t[i];
  return s;
}

// The linear estimate of the indices of (x, y); false for parallel vectors.
bool linearIndices(const float* cx, const float* cy, float x, float y, float& h0, float& k0) {
  const float d = cx[1] * cy[2] - cy[1] * cx[2];
  if (d == 0.0f) return false;
  h0 = ((x - cx[0]) * cy[2] - cx[2] * (y - cy[0])) / d;
  k0 = ((y - cy[0]) * cx[1] - (x - cx[0]) * cy[1]) / d;
  return std::isfinite(h0) && std::isfinite(k0) && std::fabs(h0) < 1e9f && std::fabs(k0) < 1e9f;
}

float nearestUnderModel(const float* cx, const float* cy, float x, float y, int n, float start) {
  DistortionState& s = state();
  float h0 = 0.0f, k0 = 0.0f;
  if (!linearIndices(cx, cy, x, y, h0, k0)) return start;
  const int H0 = inear(h0), K0 = inear(k0);
  s.hindex = H0;
  s.kindex = K0;
  float best = start;
  for (int h = H0 - 1; h <= H0 + 1; ++h)
    for (int k = K0 - 1; k <= K0 + 1; ++k) {
      const float dx = modelValue(h, k, cx, n) - x, dy = modelValue(h, k, cy, n) - y;
      const float d2 = dx * dx + dy * dy;
      if (d2 < best) {
        best = d2;
        s.hindex = h;
        s.kindex = k;
      }
    }
  return best;
}

// Three weighted passes of a distorted fit with n terms. False, with the
// lattice as the last good pass left it and cx, cy holding that model, when
// fewer than n distinct lattice points take part or the system is singular.
bool fitDistortion(TLattice& lattice, TPeakArray* peaks, float tolerance, float* cx, float* cy, int n) {
  if (peaks == nullptr) return false;
  float model[2][kCubicTerms] = {};
  for (int pass = 0; pass < 3; ++pass) {
    model[0][0] = float(lattice.origin.x);
    model[0][1] = float(lattice.u.x);
    model[0][2] = float(lattice.v.x);
    model[1][0] = float(lattice.origin.y);
    model[1][1] = float(lattice.u.y);
    model[1][2] = float(lattice.v.y);
    std::vector<float> matrix(size_t(n * n), 0.0f), rx(size_t(n), 0.0f), ry(size_t(n), 0.0f);
    std::set<std::pair<int, int>> points;
    for (int i = 0; i < peaks->count; ++i) {
      const float x = peaks->x[size_t(i)], y = peaks->y[size_t(i)];
      const float d2 = nearestUnderModel(model[0], model[1], x, y, n, 999999.0f);
      if (!(d2 < tolerance)) continue;
      const int H = state().hindex, K = state().kindex;
      const float w = peaks->value[size_t(i)];
      float t[kCubicTerms];
      terms(H, K, n, t);
      for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) matrix[size_t(r * n + c)] += w * t[r] * t[c];
        rx[size_t(r)] += w * x * t[r];
        ry[size_t(r)] += w * y * t[r];
      }
      if (w != 0.0f) points.insert({H, K});
    }
    const float total = matrix[0];
    bool solved = int(points.size()) >= n && total != 0.0f && std::isfinite(total);
    if (solved) {
      for (float& e : matrix) e /= total;
      for (int r = 0; r < n; ++r) {
        rx[size_t(r)] /= total;
        ry[size_t(r)] /= total;
      }
      std::vector<float> copyX(matrix), copyY(matrix);
      std::vector<float*> rowsX(static_cast<size_t>(n)), rowsY(static_cast<size_t>(n));
      for (int r = 0; r < n; ++r) {
        rowsX[size_t(r)] = copyX.data() + r * n;
        rowsY[size_t(r)] = copyY.data() + r * n;
      }
      solved = SolveLinearEquations(rowsX.data(), n, rx.data()) && SolveLinearEquations(rowsY.data(), n, ry.data());
      for (int r = 0; r < n && solved; ++r) solved = std::isfinite(rx[size_t(r)]) && std::isfinite(ry[size_t(r)]);
    }
    if (!solved) {
      std::copy(model[0], model[0] + n, cx);
      std::copy(model[1], model[1] + n, cy);
      return false;
    }
    std::copy(rx.begin(), rx.end(), cx);
    std::copy(ry.begin(), ry.end(), cy);
    std::copy(rx.begin() + 3, rx.end(), model[0] + 3);
    std::copy(ry.begin() + 3, ry.end(), model[1] + 3);
    lattice.origin = FPoint{cx[0], cy[0]};
    lattice.u = FPoint{cx[1], cy[1]};
    lattice.v = FPoint{cx[2], cy[2]};
  }
  DistortionState& s = state();
  std::fill(s.bxHold, s.bxHold + 16, 0.0f);
  std::fill(s.byHold, s.byHold + 16, 0.0f);
  std::copy(cx, cx + n, s.bxHold);
  std::copy(cy, cy + n, s.byHold);
  return true;
}

} // namespace

// ---- mapping ---------------------------------------------------------------------------------

float RealHKValueQ(const float* cx, const float* cy, float x, float y) {
  return nearestUnderModel(cx, cy, x, y, kQuadTerms, 999999.0f);
}

float RealHKValueC(const float* cx, const float* cy, float x, float y) {
  return nearestUnderModel(cx, cy, x, y, kCubicTerms, 999999.0f);
}

float RealXYValueQ(int h, int k, const float* coefficients) { return modelValue(h, k, coefficients, kQuadTerms); }

float RealXYValueC(int h, int k, const float* coefficients) { return modelValue(h, k, coefficients, kCubicTerms); }

float RealHKValueS(const float* cx, const float* cy, float x, float y) {
  float h0 = 0.0f, k0 = 0.0f;
  if (!linearIndices(cx, cy, x, y, h0, k0)) return 999999.0f;
  const int H0 = inear(h0), K0 = inear(k0);
  state().hindex = H0;
  state().kindex = K0;
  return (h0 - float(H0)) * (h0 - float(H0)) + (k0 - float(K0)) * (k0 - float(K0));
}

float RealHKValue(const float* cx, const float* cy, float x, float y) {
  const DistortionState& s = state();
  if (ReturnQuadFit() && s.quadSet) return nearestUnderModel(cx, cy, x, y, kQuadTerms, 9999.0f);
  if (ReturnCubicFit() && s.cubeSet) return nearestUnderModel(cx, cy, x, y, kCubicTerms, 9999.0f);
  return RealHKValueS(cx, cy, x, y);
}

void UnsetQuadPars() { state().quadSet = false; }
void UnsetCubePars() { state().cubeSet = false; }
int LatticeIndexH() { return state().hindex; }
int LatticeIndexK() { return state().kindex; }
const float* HeldDistortionX() { return state().bxHold; }
const float* HeldDistortionY() { return state().byHold; }
bool QuadraticDistortionHeld() { return state().quadSet; }
bool CubicDistortionHeld() { return state().cubeSet; }

// ---- distorted fits --------------------------------------------------------------------------

void TLattice::RefineQuad(TPeakArray* peaks, float tolerance, float* cx, float* cy) {
  if (!fitDistortion(*this, peaks, tolerance, cx, cy, kQuadTerms)) return;
  state().quadSet = true;
  state().cubeSet = false;
}

void TLattice::RefineCubic(TPeakArray* peaks, float tolerance, float* cx, float* cy, int& status) {
  status = -1;
  if (!fitDistortion(*this, peaks, tolerance, cx, cy, kCubicTerms)) return;
  state().cubeSet = true;
  state().quadSet = false;
  status = 1;
}

// ---- robust fit ------------------------------------------------------------------------------

float TLattice::RefineBiweight(TPeakArray* peaks, float tolerance) {
  lastRmsDeviation = 0.0;
  lastAcceptedPeaks = 0;
  if (peaks == nullptr || peaks->count <= 0) return 0.0f;
  const int n = peaks->count;
  std::vector<double> b(size_t(n), 1.0), r(size_t(n), 1000.0);
  // The fractional indices and the acceptance of one peak under the lattice.
  auto accepted = [&](int i, int& H, int& K) {
    const double det = u.x * v.y - u.y * v.x;
    if (det == 0.0) return false;
    const double x = peaks->x[size_t(i)], y = peaks->y[size_t(i)];
    const double h = (v.y * (x - origin.x) - v.x * (y - origin.y)) / det;
    const double k = (u.x * (y - origin.y) - u.y * (x - origin.x)) / det;
    if (!std::isfinite(h) || !std::isfinite(k) || std::fabs(h) > 2e9 || std::fabs(k) > 2e9) return false;
    H = inear(h);
    K = inear(k);
    return std::fabs(h - H) < tolerance && std::fabs(k - K) < tolerance;
  };
  double scale = 0.0;
  for (int iteration = 0; iteration < 10; ++iteration) {
    LatticeNormalSums sums;
    for (int i = 0; i < n; ++i) {
      int H = 0, K = 0;
      if (!accepted(i, H, K)) continue;
      sums.Add(b[size_t(i)] * peaks->value[size_t(i)], H, K, peaks->x[size_t(i)], peaks->y[size_t(i)]);
    }
    // No weight left: the last solve stands.
    if (sums.sw == 0.0) return float(scale);
    if (!sums.Solve(origin, u, v)) return 0.0f;
    double sumBR = 0.0, sumB = 0.0, sumD2 = 0.0;
    int m = 0;
    for (int i = 0; i < n; ++i) {
      int H = 0, K = 0;
      if (!accepted(i, H, K)) {
        r[size_t(i)] = 1000.0;
        continue;
      }
      const double dx = peaks->x[size_t(i)] - (origin.x + H * u.x + K * v.x);
      const double dy = peaks->y[size_t(i)] - (origin.y + H * u.y + K * v.y);
      r[size_t(i)] = (std::fabs(dx) + std::fabs(dy)) / 2.0;
      const double w = b[size_t(i)] * peaks->value[size_t(i)];
      sumBR += w * r[size_t(i)];
      sumB += w;
      sumD2 += dx * dx + dy * dy;
      ++m;
    }
    lastAcceptedPeaks = m;
    lastRmsDeviation = m > 0 ? std::sqrt(sumD2 / m) : 0.0;
    scale = sumB != 0.0 ? sumBR / sumB : 0.0;
    // Every weighted peak on the lattice: the relative residuals are
    // undefined, and the fit is as good as it gets.
    if (!(scale > 0.0)) return 0.0f;
    for (int i = 0; i < n; ++i) {
      const double q = r[size_t(i)] / scale;
      const double f = 1.0 - 0.04555969685 * q * q;
      b[size_t(i)] = q < 4.684999942779541 ? f * f : 0.0;
    }
  }
  return float(scale);
}
