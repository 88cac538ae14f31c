#include "image/peaks/PeakFitLoop.h"

#include <cmath>
#include <vector>

void RunPeakModelFit(const double* values, int n, int nSigma, double* a, int params, FitModelFunction model,
                     short maxIter, double* chisq, const std::vector<bool>* held) {
  *chisq = 0.0;
  if (!values || !model || params < 1 || n < params + 1 || nSigma < 2 || nSigma > n) {
    NR_ERROR = 1;
    return;
  }
  NR_ERROR = 0;
  double* x = dvector(1, n);
  double* y = dvector(1, n);
  double* sig = dvector(1, n);
  double** covar = dmatrix(1, params, 1, params);
  double** alpha = dmatrix(1, params, 1, params);
  std::vector<int> list(size_t(params) + 1);
  auto release = [&] {
    free_dvector(x, 1, n);
    free_dvector(y, 1, n);
    free_dvector(sig, 1, n);
    free_dmatrix(covar, 1, params, 1, params);
    free_dmatrix(alpha, 1, params, 1, params);
  };
  if (NR_ERROR || !x || !y || !sig || !covar || !alpha) {
    NR_ERROR = 1;
    release();
    return;
  }
  // The deviation is summed and divided in single precision.
  float steps = 0.0f;
  for (int i = 1; i < nSigma; ++i) steps += float(std::fabs(values[i] - values[i - 1]));
  const float s = steps / float(nSigma - 1);
  for (int i = 1; i <= n; ++i) {
    x[i] = i - 1;
    y[i] = values[i - 1];
    sig[i] = s;
  }
  // The fitted parameters first, then those held at their start.
  const auto isHeld = [&](int k) { return held && size_t(k) < held->size() && (*held)[size_t(k)]; };
  int fitted = 0;
  for (int k = 1; k <= params; ++k)
    if (!isHeld(k)) list[size_t(++fitted)] = k;
  for (int k = 1, next = fitted; k <= params; ++k)
    if (isHeld(k)) list[size_t(++next)] = k;
  if (fitted == 0) {
    NR_ERROR = 1;
    release();
    return;
  }

  LevenbergMarquardtFit fit;
  double lambda = -1.0;
  double previous = 0.0;
  int quiet = 0;
  const int steps_ = maxIter < 1 ? 1 : maxIter;
  // A rejected step only raises λ and says nothing about convergence: only
  // accepted steps are counted.
  for (int k = 1; k <= steps_; ++k) {
    const double damping = k == 1 ? 0.001 : lambda;
    fit.mrqmin(x, y, sig, n, a, params, list.data(), fitted, covar, alpha, chisq, model, &lambda);
    if (NR_ERROR) {
      release();
      return;
    }
    const bool accepted = lambda < damping;
    if (accepted && std::fabs(*chisq - previous) < 0.1) ++quiet;
    if (quiet >= 2) break;
    previous = *chisq;
  }
  lambda = 0.0;
  fit.mrqmin(x, y, sig, n, a, params, list.data(), fitted, covar, alpha, chisq, model, &lambda);
  release();
}
