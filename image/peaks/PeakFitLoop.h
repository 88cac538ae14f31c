#pragma once
// The fitting loop shared by the single-peak, profile, elliptical and
// double-peak fits:
// one model, every parameter free but those *held marks (held[k] for
// a[k]), which keep their start, one standard deviation for all samples
// (the mean absolute step between successive values of the first nSigma
// samples), Levenberg-Marquardt steps until two accepted steps have each
// lowered chi-square by less than 0.1 or maxIter steps were made, then the
// covariance call. A maxIter below 1 still makes one step, so that a fit is
// never closed without having been started.
//
// Sample k has the abscissa k, which the model maps to its pixel. *chisq is
// the chi-square of the fitted a[1..params]. NR_ERROR set on return means
// the fit failed: the engine refused a step, the deviation is 0 or not
// finite, or there are fewer than params + 1 samples or fewer than 2 samples
// for the deviation. Its work state is the calling thread's own (NR_ERROR
// and, for the models of gSpiral's pixels, gSpiral), so such fits may run
// on several threads at once.

#include <vector>

#include "image/peaks/LevenbergMarquardt.h"

void RunPeakModelFit(const double* values, int n, int nSigma, double* a, int params, FitModelFunction model,
                     short maxIter, double* chisq, const std::vector<bool>* held = nullptr);
