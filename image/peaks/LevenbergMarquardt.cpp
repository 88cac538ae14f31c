#include "image/peaks/LevenbergMarquardt.h"

#include <cmath>
#include <utility>

#include "core/numeric/Messages.h"

namespace levenbergMarquardt {

// The parameter numbers of the flagged parameters in increasing order in
// list[1..mfit], then the others; mfit is returned. Null list: no memory.
int32_t* ListFromFlags(const int ia[], int ma, int* mfit) {
  int32_t* list = ivector(1, ma);
  if (!list) return nullptr;
  int next = 1;
  for (int j = 1; j <= ma; ++j)
    if (ia[j]) list[next++] = j;
  *mfit = next - 1;
  for (int j = 1; j <= ma; ++j)
    if (!ia[j]) list[next++] = j;
  return list;
}

// Every standard deviation positive and finite with a finite weight, and
// every value finite.
bool DataAcceptable(const double y[], const double sig[], int ndata) {
  for (int i = 1; i <= ndata; ++i) {
    if (!std::isfinite(y[i]) || !std::isfinite(sig[i]) || !(sig[i] > 0.0)) return false;
    if (!std::isfinite(1.0 / (sig[i] * sig[i]))) return false;
  }
  return true;
}

template <typename ListEntry>
void CurvatureAndGradient(double x[], double y[], double sig[], int ndata, double a[], int ma, const ListEntry list[],
                          int mfit, double** alpha, double beta[], double* chisq, FitModelFunction funcs) {
  for (int j = 1; j <= mfit; ++j)
    if (list[j] < 1 || list[j] > ma) {
      NR_ERROR = 1;
      return;
    }
  if (!DataAcceptable(y, sig, ndata)) {
    NR_ERROR = 1;
    return;
  }
  double* dyda = dvector(1, ma);
  if (!dyda) return;
  for (int j = 1; j <= mfit; ++j) {
    for (int k = 1; k <= j; ++k) alpha[j][k] = 0.0;
    beta[j] = 0.0;
  }
  // A model of many peaks has most derivatives 0 at each sample: for such
  // a model only the fitted parameters whose derivative is not are summed
  // (nonzero[1..count]).
  constexpr int kDenseParameters = 16;
  int32_t* nonzero = mfit > kDenseParameters ? ivector(1, mfit) : nullptr;
  if (mfit > kDenseParameters && !nonzero) {
    free_dvector(dyda, 1, ma);
    return;
  }
  double sum = 0.0;
  for (int i = 1; i <= ndata; ++i) {
    for (int k = 1; k <= ma; ++k) dyda[k] = 0.0;
    double ymod = 0.0;
    funcs(x[i], a, &ymod, dyda, ma);
    const double sig2i = 1.0 / (sig[i] * sig[i]);
    const double dy = y[i] - ymod;
    if (!nonzero) {
      for (int j = 1; j <= mfit; ++j) {
        const double wt = dyda[list[j]] * sig2i;
        for (int k = 1; k <= j; ++k) alpha[j][k] += wt * dyda[list[k]];
        beta[j] += dy * wt;
      }
    } else {
      int count = 0;
      for (int j = 1; j <= mfit; ++j)
        if (dyda[list[j]] != 0.0) nonzero[++count] = j;
      for (int n = 1; n <= count; ++n) {
        const int j = nonzero[n];
        const double wt = dyda[list[j]] * sig2i;
        for (int m = 1; m <= n; ++m) alpha[j][nonzero[m]] += wt * dyda[list[nonzero[m]]];
        beta[j] += dy * wt;
      }
    }
    sum += dy * dy * sig2i;
  }
  *chisq = sum;
  if (nonzero) free_ivector(nonzero, 1, mfit);
  for (int j = 2; j <= mfit; ++j)
    for (int k = 1; k < j; ++k) alpha[k][j] = alpha[j][k];
  free_dvector(dyda, 1, ma);
}

void ReportBadList(int which) {
  Report(which == 1 ? "Bad LISTA permutation in MRQMIN-1\n" : "Bad LISTA permutation in MRQMIN-2\n");
  NR_ERROR = 1;
}

}  // namespace levenbergMarquardt

void mrqcof(double x[], double y[], double sig[], int ndata, double a[], int ma, int lista[], int mfit, double** alpha,
            double beta[], double* chisq, FitModelFunction funcs) {
  levenbergMarquardt::CurvatureAndGradient(x, y, sig, ndata, a, ma, lista, mfit, alpha, beta, chisq, funcs);
}

void mrqcof(double x[], double y[], double sig[], int ndata, double a[], int ia[], int ma, double** alpha,
            double beta[], double* chisq, FitModelFunction funcs) {
  int mfit = 0;
  int32_t* list = levenbergMarquardt::ListFromFlags(ia, ma, &mfit);
  if (!list) return;
  levenbergMarquardt::CurvatureAndGradient(x, y, sig, ndata, a, ma, list, mfit, alpha, beta, chisq, funcs);
  free_ivector(list, 1, ma);
}

void gaussj(double** a, int n, double** b, int m) {
  if (n < 1) return;
  int32_t* indxc = ivector(1, n);
  int32_t* indxr = ivector(1, n);
  int32_t* ipiv = ivector(1, n);
  auto release = [&] {
    free_ivector(ipiv, 1, n);
    free_ivector(indxr, 1, n);
    free_ivector(indxc, 1, n);
  };
  if (!indxc || !indxr || !ipiv) {
    release();
    return;
  }
  for (int j = 1; j <= n; ++j) ipiv[j] = 0;
  for (int i = 1; i <= n; ++i) {
    double big = 0.0;
    int irow = 0;
    int icol = 0;
    bool singular = false;
    for (int j = 1; j <= n; ++j) {
      if (ipiv[j] == 1) continue;
      for (int k = 1; k <= n; ++k) {
        if (ipiv[k] == 0) {
          if (std::fabs(a[j][k]) >= big) {
            big = std::fabs(a[j][k]);
            irow = j;
            icol = k;
          }
        } else if (ipiv[k] > 1) {
          singular = true;
        }
      }
    }
    // A column chosen twice, or no candidate left (only non-finite entries).
    if (singular || irow == 0) {
      NR_ERROR = 1;
      release();
      return;
    }
    ++ipiv[icol];
    if (irow != icol) {
      for (int l = 1; l <= n; ++l) std::swap(a[irow][l], a[icol][l]);
      for (int l = 1; l <= m; ++l) std::swap(b[irow][l], b[icol][l]);
    }
    indxr[i] = irow;
    indxc[i] = icol;
    const double pivot = a[icol][icol];
    if (pivot == 0.0 || !std::isfinite(pivot)) {
      NR_ERROR = 1;
      release();
      return;
    }
    const double pivinv = 1.0 / pivot;
    a[icol][icol] = 1.0;
    for (int l = 1; l <= n; ++l) a[icol][l] *= pivinv;
    for (int l = 1; l <= m; ++l) b[icol][l] *= pivinv;
    for (int ll = 1; ll <= n; ++ll) {
      if (ll == icol) continue;
      const double dum = a[ll][icol];
      a[ll][icol] = 0.0;
      for (int l = 1; l <= n; ++l) a[ll][l] -= a[icol][l] * dum;
      for (int l = 1; l <= m; ++l) b[ll][l] -= b[icol][l] * dum;
    }
  }
  for (int l = n; l >= 1; --l) {
    if (indxr[l] != indxc[l])
      for (int k = 1; k <= n; ++k) std::swap(a[k][indxr[l]], a[k][indxc[l]]);
  }
  release();
}

void covsrt(double** covar, int ma, int ia[], int mfit) {
  for (int i = mfit + 1; i <= ma; ++i)
    for (int j = 1; j <= i; ++j) covar[i][j] = covar[j][i] = 0.0;
  int k = mfit;
  for (int j = ma; j >= 1; --j) {
    if (!ia[j]) continue;
    for (int i = 1; i <= ma; ++i) std::swap(covar[i][k], covar[i][j]);
    for (int i = 1; i <= ma; ++i) std::swap(covar[k][i], covar[j][i]);
    --k;
  }
}

LevenbergMarquardtFit::~LevenbergMarquardtFit() { Release(); }

void LevenbergMarquardtFit::Release() {
  free_dmatrix(mOneda, 1, mFitted, 1, 1);
  free_dvector(mDa, 1, mParameters);
  free_dvector(mBeta, 1, mParameters);
  free_dvector(mAtry, 1, mParameters);
  free_ivector(mList, 1, mParameters);
  mOneda = nullptr;
  mDa = mBeta = mAtry = nullptr;
  mList = nullptr;
  mParameters = mFitted = 0;
}

bool LevenbergMarquardtFit::Start(double x[], double y[], double sig[], int ndata, double a[], int ma, int mfit,
                                  double** alpha, double* chisq, FitModelFunction funcs) {
  mOneda = dmatrix(1, mfit, 1, 1);
  mAtry = dvector(1, ma);
  mBeta = dvector(1, ma);
  mDa = dvector(1, ma);
  if (NR_ERROR) return false;
  mrqcof(x, y, sig, ndata, a, ma, mList, mfit, alpha, mBeta, chisq, funcs);
  if (NR_ERROR) return false;
  mBestChiSquare = *chisq;
  return true;
}

void LevenbergMarquardtFit::mrqmin(double x[], double y[], double sig[], int ndata, double a[], int ma, int lista[],
                                   int mfit, double** covar, double** alpha, double* chisq, FitModelFunction funcs,
                                   double* alamda) {
  NR_ERROR = 0;
  if (*alamda < 0.0) {
    Release();
    if (ma < 1 || mfit < 1 || mfit > ma) {
      levenbergMarquardt::ReportBadList(2);
      return;
    }
    // The list is checked before it is completed, so that a list with a
    // number outside 1..ma is never written past its end.
    for (int j = 1; j <= mfit; ++j)
      if (lista[j] < 1 || lista[j] > ma) {
        levenbergMarquardt::ReportBadList(2);
        return;
      }
    for (int j = 1; j <= mfit; ++j)
      for (int k = 1; k < j; ++k)
        if (lista[k] == lista[j]) {
          levenbergMarquardt::ReportBadList(1);
          return;
        }
    mList = ivector(1, ma);
    if (!mList) return;
    mParameters = ma;
    mFitted = mfit;
    int next = mfit + 1;
    for (int j = 1; j <= ma; ++j) {
      bool listed = false;
      for (int k = 1; k <= mfit && !listed; ++k) listed = lista[k] == j;
      if (!listed) lista[next++] = j;
    }
    for (int j = 1; j <= ma; ++j) mList[j] = lista[j];
    mFlagForm = false;
    *alamda = 0.001;
    if (!Start(x, y, sig, ndata, a, ma, mfit, alpha, chisq, funcs)) {
      Release();
      return;
    }
  } else if (!InProgress() || mFlagForm || ma != mParameters || mfit != mFitted) {
    // A step or final call without a fit under way.
    NR_ERROR = 1;
    return;
  }
  Iterate(x, y, sig, ndata, a, ma, covar, alpha, chisq, funcs, alamda);
}

void LevenbergMarquardtFit::mrqmin(double x[], double y[], double sig[], int ndata, double a[], int ia[], int ma,
                                   double** covar, double** alpha, double* chisq, FitModelFunction funcs,
                                   double* alamda) {
  NR_ERROR = 0;
  if (*alamda < 0.0) {
    Release();
    int mfit = 0;
    if (ma < 1) {
      NR_ERROR = 1;
      return;
    }
    mList = levenbergMarquardt::ListFromFlags(ia, ma, &mfit);
    if (!mList) return;
    mParameters = ma;
    mFitted = mfit;
    mFlagForm = true;
    if (mfit < 1) {
      // Nothing to fit.
      NR_ERROR = 1;
      Release();
      return;
    }
    *alamda = 0.001;
    if (!Start(x, y, sig, ndata, a, ma, mfit, alpha, chisq, funcs)) {
      Release();
      return;
    }
  } else if (!InProgress() || !mFlagForm || ma != mParameters) {
    NR_ERROR = 1;
    return;
  }
  Iterate(x, y, sig, ndata, a, ma, covar, alpha, chisq, funcs, alamda);
}

void LevenbergMarquardtFit::Iterate(double x[], double y[], double sig[], int ndata, double a[], int ma, double** covar,
                                    double** alpha, double* chisq, FitModelFunction funcs, double* alamda) {
  const int mfit = mFitted;
  for (int j = 1; j <= mfit; ++j) {
    for (int k = 1; k <= mfit; ++k) covar[j][k] = alpha[j][k];
    covar[j][j] = alpha[j][j] * (1.0 + *alamda);
    mOneda[j][1] = mBeta[j];
  }
  gaussj(covar, mfit, mOneda, 1);
  if (NR_ERROR) {
    Release();
    return;
  }
  for (int j = 1; j <= mfit; ++j) mDa[j] = mOneda[j][1];

  if (*alamda == 0.0) {
    // covar[1..mfit][1..mfit] is the covariance in list order: move entry
    // (j, k) to the parameters list[j], list[k] and clear the rest.
    double** block = dmatrix(1, mfit, 1, mfit);
    if (block) {
      for (int j = 1; j <= mfit; ++j)
        for (int k = 1; k <= mfit; ++k) block[j][k] = covar[j][k];
      for (int j = 1; j <= ma; ++j)
        for (int k = 1; k <= ma; ++k) covar[j][k] = 0.0;
      for (int j = 1; j <= mfit; ++j)
        for (int k = 1; k <= mfit; ++k) covar[mList[j]][mList[k]] = block[j][k];
      free_dmatrix(block, 1, mfit, 1, mfit);
    }
    Release();
    return;
  }

  for (int l = 1; l <= ma; ++l) mAtry[l] = a[l];
  for (int j = 1; j <= mfit; ++j) mAtry[mList[j]] = a[mList[j]] + mDa[j];
  mrqcof(x, y, sig, ndata, mAtry, ma, mList, mfit, covar, mDa, chisq, funcs);
  if (NR_ERROR) {
    *chisq = mBestChiSquare;
    Release();
    return;
  }
  if (mBestChiSquare > *chisq) {
    *alamda *= 0.1;
    mBestChiSquare = *chisq;
    for (int j = 1; j <= mfit; ++j) {
      for (int k = 1; k <= mfit; ++k) alpha[j][k] = covar[j][k];
      mBeta[j] = mDa[j];
      a[mList[j]] = mAtry[mList[j]];
    }
  } else {
    *alamda *= 10.0;
    *chisq = mBestChiSquare;
  }
}
