// The Bloch-wave solution of one beam direction (BlochWaveSolver.h).

#include "simulation/cbed/BlochWaveSolver.h"

#include <algorithm>
#include <cmath>

#define lapack_complex_float std::complex<float>
#define lapack_complex_double std::complex<double>
#include <cblas.h>
#include <lapacke.h>

#include "simulation/cbed/AtomScatteringFactor.h"
#include "simulation/cbed/BlochWaveBeams.h"

namespace {

// The weak beams enter the correction in blocks of this many.
constexpr int kWeakBlock = 192;

double PlainDot(const float* a, const float* b) {
  return double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2];
}

BlochComplex Coupling(const BlochWaveProblem& p, int i, int j) {
  const size_t at = size_t(i) + size_t(p.ld) * size_t(j);
  return {double(p.Ure[at]), double(p.Uim[at])};
}

// D = sum over the weak beams h of M(g_i, h) M(h, g_j) / xi_h, in blocks.
void BetheCorrection(const BlochWaveProblem& p, BlochWaveWorkspace& w, int nS, int nW) {
  std::fill(w.D.begin(), w.D.begin() + size_t(nS) * nS, BlochComplex(0.0));
  const BlochComplex one(1.0), alsoOne(1.0);
  for (int first = 0; first < nW; first += kWeakBlock) {
    const int m = std::min(kWeakBlock, nW - first);
    for (int k = 0; k < m; ++k) {
      const int h = w.list[size_t(nS + first + k)];
      const double inverse = double(w.xiWeak[size_t(h)]);
      for (int i = 0; i < nS; ++i) {
        const int g = w.list[size_t(i)];
        w.A1[size_t(i) + size_t(nS) * k] = Coupling(p, g, h);
        w.A2[size_t(k) + size_t(kWeakBlock) * i] = Coupling(p, h, g) * inverse;
      }
    }
    cblas_zgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, nS, nS, m, &one, w.A1.data(), nS, w.A2.data(), kWeakBlock,
                &alsoOne, w.D.data(), nS);
  }
}

}  // namespace

void BlochWaveWorkspace::Prepare(int n, int lwork) {
  c.assign(size_t(n), 0.0);
  xi.assign(size_t(n), 0.0);
  xiWeak.assign(size_t(n), 0.0f);
  xiList.assign(size_t(n), 0.0f);
  work.assign(size_t(n), 0.0f);
  list.assign(size_t(n), 0);
  status.assign(size_t(n), 0);
  pivots.assign(size_t(n), 0);
  eigen.assign(size_t(n), 0.0);
  rhs.assign(size_t(n), 0.0);
  phi.assign(size_t(n), 0.0);
  zwork.assign(size_t(std::max(lwork, 4 * n)), 0.0);
  rwork.assign(size_t(2 * n), 0.0);
  capacity = 0;
}

void BlochWaveWorkspace::GrowStrong(int nStrong) {
  if (nStrong <= capacity) return;
  const size_t square = size_t(nStrong) * size_t(nStrong);
  D.resize(square);
  A.resize(square);
  E.resize(square);
  Ecopy.resize(square);
  A1.resize(size_t(kWeakBlock) * size_t(nStrong));
  A2.resize(size_t(kWeakBlock) * size_t(nStrong));
  capacity = nStrong;
}

int BlochWaveWorkLength(int n) {
  n = std::max(n, 1);
  std::vector<BlochComplex> a(size_t(n) * n), w(static_cast<size_t>(n)), vr(size_t(n) * n);
  std::vector<double> rwork(static_cast<size_t>(2 * n));
  BlochComplex optimum(0.0);
  const lapack_int status = LAPACKE_zgeev_work(LAPACK_COL_MAJOR, 'N', 'V', n, a.data(), n, w.data(), nullptr, 1,
                                               vr.data(), n, &optimum, -1, rwork.data());
  if (status != 0) return 4 * n;
  return std::max(4 * n, int(optimum.real()));
}

bool SolveBlochWaveDirection(const BlochWaveProblem& p, int m, BlochWaveWorkspace& w, BlochWaveFailure& failure) {
  const int n = p.NumBeams();
  const CBEDBeamDirection d = p.directions[size_t(m)];
  // 1. The direction's tangential wave vector and the normal component.
  float Kt[3];
  for (int i = 0; i < 3; ++i) Kt[i] = p.T1[i] + float(d.kx) * p.dx[i] + float(d.ky) * p.dy[i];
  const double Kt2 = sum(gReciprocalMetric, Kt, Kt);
  const double b = std::sqrt(p.K * p.K - Kt2);
  const double Kn = p.cosZN * b - PlainDot(Kt, p.nHat);
  // 2. The excitations and normal factors.
  w.c[0] = 1.0;
  w.xi[0] = 0.0;
  w.xiList[0] = 0.0f;
  for (int g = 1; g < n; ++g) {
    float hkl[3] = {float(p.beams[size_t(3 * g)]), float(p.beams[size_t(3 * g + 1)]),
                    float(p.beams[size_t(3 * g + 2)])};
    w.c[size_t(g)] = 1.0 / std::sqrt(1.0 - PlainDot(hkl, p.nHat) / Kn);
    float zHat[3] = {p.zHat[0], p.zHat[1], p.zHat[2]};
    w.xi[size_t(g)] = excit(hkl, Kt, zHat, float(b));
    w.xiList[size_t(g)] = float(w.xi[size_t(g)]);
  }
  // 3. Strong and weak beams.
  int nS = 0, nW = 0;
  std::vector<int>& forced = const_cast<std::vector<int>&>(p.outputBeams);
  bmchk(w.list.data(), nS, nW, w.xiList.data(), forced.data(), int(forced.size()), p.strongBeamExcitation,
        p.maxExcitation, p.couplingFactor, const_cast<float*>(p.Ure.data()), const_cast<float*>(p.Uim.data()), p.ld, n,
        w.work.data(), w.status.data());
  w.lastStrong = 0;
  if (nS < 1) return true;
  w.GrowStrong(nS);
  // 4., 5. The weak beams' second-order correction.
  for (int k = nS; k < n; ++k) {
    const int h = w.list[size_t(k)];
    w.xiWeak[size_t(h)] = float(1.0 / w.xi[size_t(h)]);
  }
  BetheCorrection(p, w, nS, nW);
  // 6. The structure matrix, by columns.
  for (int j = 0; j < nS; ++j) {
    const int gj = w.list[size_t(j)];
    for (int i = 0; i < nS; ++i) {
      const int gi = w.list[size_t(i)];
      const size_t at = size_t(i) + size_t(nS) * j;
      const double cc = w.c[size_t(gi)] * w.c[size_t(gj)];
      if (i == j)
        w.A[at] = cc * (BlochComplex(w.xi[size_t(gi)], p.absorption0) - w.D[at]);
      else
        w.A[at] = cc * (Coupling(p, gi, gj) - w.D[at]);
    }
  }
  // 7. Eigenvalues and right eigenvectors; the rows scaled by c.
  lapack_int status = LAPACKE_zgeev_work(LAPACK_COL_MAJOR, 'N', 'V', nS, w.A.data(), nS, w.eigen.data(), nullptr, 1,
                                         w.E.data(), nS, w.zwork.data(), lapack_int(w.zwork.size()), w.rwork.data());
  if (status != 0) {
    failure.Record("Matrix Diagonalization Failed");
    return false;
  }
  for (int j = 0; j < nS; ++j)
    for (int i = 0; i < nS; ++i) w.E[size_t(i) + size_t(nS) * j] *= w.c[size_t(w.list[size_t(i)])];
  // 8. The excitations from the entrance surface: E alpha = e0.
  std::copy(w.E.begin(), w.E.begin() + size_t(nS) * nS, w.Ecopy.begin());
  std::fill(w.rhs.begin(), w.rhs.begin() + nS, BlochComplex(0.0));
  w.rhs[0] = 1.0;
  status = LAPACKE_zgesv(LAPACK_COL_MAJOR, nS, 1, w.Ecopy.data(), nS, w.pivots.data(), w.rhs.data(), nS);
  if (status != 0) {
    failure.Record("Matrix Inversion Failed");
    return false;
  }
  w.lastStrong = nS;
  // 9. Through the thickness.
  const BlochComplex phase(0.0, M_PI * p.thickness / Kn);
  for (int j = 0; j < nS; ++j) w.phi[size_t(j)] = w.rhs[size_t(j)] * std::exp(phase * w.eigen[size_t(j)]);
  // 10. The output beams that are strong for this direction.
  const int Y = p.BlockSide();
  const int64_t cells = int64_t(p.outputBeams.size()) * Y * Y;
  for (size_t k = 0; k < p.outputBeams.size(); ++k) {
    const int beam = p.outputBeams[k];
    int M = -1;
    for (int i = 0; i < nS && M < 0; ++i)
      if (w.list[size_t(i)] == beam) M = i;
    if (M < 0) continue;
    BlochComplex psi(0.0);
    for (int j = 0; j < nS; ++j) psi += w.E[size_t(M) + size_t(nS) * j] * w.phi[size_t(j)];
    const int64_t idx = (int64_t(Y) * int64_t(k) + p.radius - d.ky) * Y + (p.radius - d.kx);
    if (idx >= 0 && idx < cells) p.intensity[idx] += float(std::norm(psi));
  }
  return true;
}
