// Least-squares fits of a lattice to peak positions. Each peak is given the
// nearest lattice point by its fractional lattice coordinates; a peak whose
// fractions both lie within the tolerance (a fraction of the lattice
// constants, strict) takes part. Refine fits origin and both vectors (or
// origin and one vector of a single row) with equal weights; RefineUV
// weights by the peak values; Refine2UV keeps the origin.
//
// Each returns √Σd²/m, the measure its callers' loops stop on, and keeps
// the true rms deviation √(Σd²/m) and m in lastRmsDeviation and
// lastAcceptedPeaks.

#include <cmath>

#include "core/numeric/NumericHelpers.h"
#include "core/numeric/Vectors.h"
#include "image/TImage.h"
#include "image/TPeakArray.h"
#include "image/peaks/LatticeNormalSums.h"
#include "image/peaks/SmallSolvers.h"
#include "image/peaks/TLattice.h"

namespace {

// A lattice's parameters in the precision a fit assigns indices in.
template <typename T>
struct Parameters {
  T ox, oy, ux, uy, vx, vy;

  // The indices of the lattice point nearest (x, y); false when a fraction
  // reaches the tolerance or the vectors are parallel.
  bool index(float x, float y, float tolerance, int& H, int& K) const {
    const T det = ux * vy - uy * vx;
    if (det == T(0)) return false;
    const float h = float((vy * (T(x) - ox) - vx * (T(y) - oy)) / det);
    const float k = float((ux * (T(y) - oy) - uy * (T(x) - ox)) / det);
    if (!std::isfinite(h) || !std::isfinite(k) || std::fabs(h) > 2e9f || std::fabs(k) > 2e9f) return false;
    H = inear(h);
    K = inear(k);
    return std::fabs(h - float(H)) < tolerance && std::fabs(k - float(K)) < tolerance;
  }

  T distanceSquared(float x, float y, int H, int K) const {
    const T dx = T(x) - ox - T(H) * ux - T(K) * vx, dy = T(y) - oy - T(H) * uy - T(K) * vy;
    return dx * dx + dy * dy;
  }
};

template <typename T>
Parameters<T> parametersOf(const TLattice& l) {
  return {T(l.origin.x), T(l.origin.y), T(l.u.x), T(l.u.y), T(l.v.x), T(l.v.y)};
}

// Σd² and the count over the peaks the lattice accepts.
template <typename T>
void residualSums(const Parameters<T>& p, const TPeakArray& peaks, float tolerance, double& sum, int& m) {
  sum = 0.0;
  m = 0;
  for (int i = 0; i < peaks.count; ++i) {
    int H = 0, K = 0;
    if (!p.index(peaks.x[size_t(i)], peaks.y[size_t(i)], tolerance, H, K)) continue;
    sum += double(p.distanceSquared(peaks.x[size_t(i)], peaks.y[size_t(i)], H, K));
    ++m;
  }
}

} // namespace

float TLattice::recordResidual(double sumD2, int accepted) {
  if (accepted == 0) return 0.0f;
  lastAcceptedPeaks = accepted;
  lastRmsDeviation = std::sqrt(sumD2 / accepted);
  return float(std::sqrt(sumD2) / accepted);
}

float TLattice::Refine(TPeakArray* peaks, float tolerance) {
  lastRmsDeviation = 0.0;
  lastAcceptedPeaks = 0;
  handleOrigin = origin;
  if (peaks == nullptr || peaks->count <= 0) return 0.0f;
  const bool graph = OnGraph();
  if (graph) return refineRow(peaks, tolerance, true, true);
  if (numLatticeVectorsU > 0 && numLatticeVectorsV > 0) {
    const Parameters<double> old = parametersOf<double>(*this);
    LatticeNormalSums sums;
    double sumD2 = 0.0;
    for (int i = 0; i < peaks->count; ++i) {
      const float x = peaks->x[size_t(i)], y = peaks->y[size_t(i)];
      int H = 0, K = 0;
      if (!old.index(x, y, tolerance, H, K)) continue;
      sums.Add(1.0, H, K, x, y);
      sumD2 += old.distanceSquared(x, y, H, K);
    }
    const double m = sums.sw;
    if (m < 2) return 0.0f;
    if (!sums.Solve(origin, u, v)) return 0.0f;
    handleOrigin = origin;
    handleU.x = u.x * numLatticeVectorsU;
    handleU.y = u.y * numLatticeVectorsU;
    handleV.x = v.x * numLatticeVectorsV;
    handleV.y = v.y * numLatticeVectorsV;
    // Measured against the lattice the call started from.
    return recordResidual(sumD2, int(m));
  }
  return refineRow(peaks, tolerance, numLatticeVectorsU != 0, false);
}

float TLattice::refineRow(TPeakArray* peaks, float tolerance, bool alongU, bool graph) {
  // A graph's lattice lives in calibrated x units; the fit works in pixels.
  double scale = 1.0;
  if (graph) {
    if (TImage* data = OverlayImage(this)) scale = data->mCalibrationX;
    if (!(scale != 0.0) || !std::isfinite(scale)) scale = 1.0;
  }
  double ox = origin.x / scale, oy = graph ? 0.0 : origin.y;
  FPoint& w = alongU ? u : v;
  TVector& handle = alongU ? handleU : handleV;
  const int16_t count = alongU ? numLatticeVectorsU : numLatticeVectorsV;
  double wx = w.x / scale, wy = graph ? 0.0 : w.y;
  auto restore = [&] {
    if (!graph) return;
    origin.x *= scale;
    u.x *= scale;
    handleOrigin.x *= scale;
    handleU.x *= scale;
  };
  if (graph) {
    origin.x = ox;
    u.x = wx;
    handleOrigin.x = handleOrigin.x / scale;
    handleU.x = handleU.x / scale;
  }
  if (wx == 0.0 && wy == 0.0) {
    restore();
    return 0.0f;
  }
  // The index along the larger component, the band across it.
  auto accept = [&](float x, float y, double pox, double poy, double pwx, double pwy, int& Q) {
    float t;
    double across;
    if (std::fabs(pwy) >= std::fabs(pwx)) {
      t = float((y - poy) / pwy);
      across = t * pwx - (x - pox);
    } else {
      t = float((x - pox) / pwx);
      across = t * pwy - (y - poy);
    }
    if (!std::isfinite(t) || std::fabs(t) > 2e9f) return false;
    Q = inear(t);
    return std::fabs(t - float(Q)) < tolerance && std::fabs(across) < 3.0;
  };
  double m = 0, sq = 0, sqq = 0, sx = 0, sqx = 0, sy = 0, sqy = 0;
  for (int i = 0; i < peaks->count; ++i) {
    const float x = peaks->x[size_t(i)], y = peaks->y[size_t(i)];
    int Q = 0;
    if (!accept(x, y, ox, oy, wx, wy, Q)) continue;
    m += 1;
    sq += Q;
    sqq += double(Q) * Q;
    sx += x;
    sqx += double(Q) * x;
    sy += y;
    sqy += double(Q) * y;
  }
  if (m < 2) {
    restore();
    return 0.0f;
  }
  TMatrix a;
  a = 0.0;
  a(0, 0) = 1.0;
  a(0, 1) = a(1, 0) = sq / m;
  a(1, 1) = sqq / m;
  TVector bx, by, solutionX, solutionY;
  bx.x = sx / m;
  bx.y = sqx / m;
  by.x = sy / m;
  by.y = sqy / m;
  if (!Solve2LinearEquation(&a, &bx, &solutionX) || (!graph && !Solve2LinearEquation(&a, &by, &solutionY))) {
    restore();
    return 0.0f;
  }
  ox = solutionX.x;
  wx = solutionX.y;
  if (!graph) {
    oy = solutionY.x;
    wy = solutionY.y;
  }
  origin.x = ox;
  w.x = wx;
  handleOrigin.x = ox;
  handle.x = count > 0 ? wx * count : wx;
  if (!graph) {
    origin.y = oy;
    w.y = wy;
    handleOrigin.y = oy;
    handle.y = count > 0 ? wy * count : wy;
  }
  double sumD2 = 0.0;
  int n = 0;
  for (int i = 0; i < peaks->count; ++i) {
    const float x = peaks->x[size_t(i)], y = peaks->y[size_t(i)];
    int Q = 0;
    if (!accept(x, y, ox, oy, wx, wy, Q)) continue;
    const double dx = x - ox - Q * wx, dy = y - oy - Q * wy;
    sumD2 += dx * dx + dy * dy;
    ++n;
  }
  restore();
  return recordResidual(sumD2, n);
}

float TLattice::RefineUV(TPeakArray* peaks, float tolerance) {
  lastRmsDeviation = 0.0;
  lastAcceptedPeaks = 0;
  if (peaks == nullptr || peaks->count <= 0) return 0.0f;
  for (int pass = 0; pass < 2; ++pass) {
    const Parameters<float> p = parametersOf<float>(*this);
    LatticeNormalSums sums;
    for (int i = 0; i < peaks->count; ++i) {
      const float x = peaks->x[size_t(i)], y = peaks->y[size_t(i)];
      int H = 0, K = 0;
      if (!p.index(x, y, tolerance, H, K)) continue;
      sums.Add(peaks->value[size_t(i)], H, K, x, y);
    }
    if (sums.sw == 0.0 || !sums.Solve(origin, u, v)) return 0.0f;
  }
  double sumD2 = 0.0;
  int m = 0;
  residualSums(parametersOf<float>(*this), *peaks, tolerance, sumD2, m);
  return recordResidual(sumD2, m);
}

float TLattice::Refine2UV(TPeakArray* peaks, float tolerance) {
  lastRmsDeviation = 0.0;
  lastAcceptedPeaks = 0;
  if (peaks == nullptr || peaks->count <= 0) return 0.0f;
  for (int pass = 0; pass < 2; ++pass) {
    const Parameters<float> p = parametersOf<float>(*this);
    double shh = 0, shk = 0, skk = 0, sh = 0, sk = 0, shx = 0, shy = 0, skx = 0, sky = 0;
    for (int i = 0; i < peaks->count; ++i) {
      const float x = peaks->x[size_t(i)], y = peaks->y[size_t(i)];
      int H = 0, K = 0;
      if (!p.index(x, y, tolerance, H, K)) continue;
      shh += double(H * H);
      shk += double(H * K);
      skk += double(K * K);
      sh += H;
      sk += K;
      shx += double(H) * x;
      shy += double(H) * y;
      skx += double(K) * x;
      sky += double(K) * y;
    }
    const double ox = origin.x, oy = origin.y;
    TMatrix a;
    a = 0.0;
    a(0, 0) = shh;
    a(0, 1) = a(1, 0) = shk;
    a(1, 1) = skk;
    TVector bx, by, solutionX, solutionY;
    bx.x = shx - sh * ox;
    bx.y = skx - sk * ox;
    by.x = shy - sh * oy;
    by.y = sky - sk * oy;
    if (!Solve2LinearEquation(&a, &bx, &solutionX) || !Solve2LinearEquation(&a, &by, &solutionY)) return 0.0f;
    u = FPoint{solutionX.x, solutionY.x};
    v = FPoint{solutionX.y, solutionY.y};
  }
  double sumD2 = 0.0;
  int m = 0;
  residualSums(parametersOf<float>(*this), *peaks, tolerance, sumD2, m);
  return recordResidual(sumD2, m);
}
