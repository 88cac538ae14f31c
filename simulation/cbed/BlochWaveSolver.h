#pragma once
// The Bloch-wave solution for one beam direction of the illumination disk.
//
// Conventions: z^ (the zone axis) and n^ (the surface normal) point against
// the beam, which travels along -z^; the tangential wave vector K_t of the
// direction and the excitation
//   xi_g = 2b (g . z^) - (2K_t + g) . G* . g,   b = sqrt(K^2 - |K_t|^2),
// give the strong-beam structure matrix (c_g = 1 / sqrt(1 - g . n^ / K_n),
// K_n = |K . n^| > 0)
//   A(i, i) = c_i^2 (xi_i + i U'0 - D(i, i)),
//   A(i, j) = c_i c_j (U(g_i - g_j) + i U'(g_i - g_j) - D(i, j)),
// D(i, j) = sum over the weak beams h of A(g_i - h) A(h - g_j) / xi_h (the
// second-order correction). The Bloch wave j of eigenvalue lambda_j carries
// exp(i pi lambda_j z / K_n) at depth z below the entrance surface: with an
// absorptive potential that is nowhere negative the imaginary part of the
// matrix is positive semi-definite, Im lambda_j >= 0 and every Bloch wave
// decays. The excitations satisfy sum_j alpha_j C_g^j = delta_g0 at z = 0.
//
// The linear algebra is LAPACK's zgeev and zgesv and the BLAS zgemm, on the
// calling thread; each thread owns a BlochWaveWorkspace.

#include <atomic>
#include <complex>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "simulation/cbed/CBEDGeometry.h"

using BlochComplex = std::complex<double>;

// What every direction reads.
struct BlochWaveProblem {
  std::vector<CBEDBeamDirection> directions;
  float T1[3] = {0, 0, 0};  // K_t at the disk centre (reciprocal components)
  float dx[3] = {0, 0, 0};  // change of K_t per direction step along x, y
  float dy[3] = {0, 0, 0};
  double K = 0.0;                            // wave number in the crystal, sqrt(1/lambda^2 + U0)
  double cosZN = 1.0;                        // cosine between z^ and n^ (direct metric)
  float zHat[3] = {0, 0, 1};                 // unit zone axis, direct components
  float nHat[3] = {0, 0, 1};                 // unit surface normal, direct components
  std::vector<int> beams;                    // n beams, (h, k, l) each; beam 0 = 000
  std::vector<int> outputBeams;              // indices into beams
  std::vector<std::pair<int, int>> centres;  // output pixel of each output beam's disk centre
  float strongBeamExcitation = 0.3f, maxExcitation = 2.0f, couplingFactor = 20.0f;
  // U + i U' of every beam pair (i, j) at i + ld j; the diagonal is not read.
  std::vector<float> Ure, Uim;
  int ld = 0;
  double absorption0 = 0.0;  // U'0, the mean absorptive potential
  int lwork = 0;             // work length of zgeev (at least 4 n)
  double thickness = 0.0;    // A
  int radius = 0;            // r; a block is (2r + 1)^2
  // One (2r+1)^2 block per output beam, row r - ty and column r - tx for
  // direction (tx, ty); zero at the start.
  float* intensity = nullptr;

  int NumBeams() const { return int(beams.size() / 3); }
  int BlockSide() const { return 2 * radius + 1; }
};

// The first failure of any direction.
struct BlochWaveFailure {
  std::atomic<bool> failed{false};
  std::string text;
  void Record(const char* message) {
    if (!failed.exchange(true)) text = message;
  }
};

// A thread's workspace, grown when a direction has more strong beams.
struct BlochWaveWorkspace {
  void Prepare(int n, int lwork);
  void GrowStrong(int nStrong);

  std::vector<double> c, xi;
  std::vector<float> xiWeak, xiList, work;
  std::vector<int> list, status, pivots;
  std::vector<BlochComplex> A1, A2;  // 192 x nS blocks of the weak-beam product
  std::vector<BlochComplex> D, A, E, Ecopy;
  std::vector<BlochComplex> eigen, rhs, phi, zwork;
  std::vector<double> rwork;
  int capacity = 0;
  // For the tests: the eigenvalues of the last direction (nStrong of them).
  int lastStrong = 0;
};

// The work length zgeev asks for an n x n matrix, at least 4 n.
int BlochWaveWorkLength(int n);

// Solves direction m and adds |Psi_g|^2 of its strong output beams into their
// blocks. False after a failure, recorded in `failure`.
bool SolveBlochWaveDirection(const BlochWaveProblem& problem, int m, BlochWaveWorkspace& workspace,
                             BlochWaveFailure& failure);
