#pragma once
// Non-linear least squares by the Levenberg-Marquardt method, in double
// precision on one-based arrays (image/peaks/OneBasedArrays.h): element 1 is
// the first, element 0 is never touched.
//
// A fit holds its work state in a LevenbergMarquardtFit and drives it with
// mrqmin:
//   1. λ < 0 (the fits use -1): initialisation; λ becomes 0.001, chi-square,
//      curvature and gradient are evaluated at the start parameters and the
//      first step is taken in the same call.
//   2. Further calls with λ as left by the engine, while the caller's
//      convergence test asks for more. After every call test NR_ERROR and
//      abandon the fit when it is 1 (the object frees its state when it is
//      destroyed or the next fit starts).
//   3. λ = 0: covar receives the covariance of the fitted parameters, alpha
//      keeps the curvature matrix of the best parameters, a and chisq stay;
//      the work state is freed.
// An accepted step (chi-square strictly lower) divides λ by 10 and takes the
// trial parameters; any other step multiplies λ by 10 and keeps a, alpha,
// the gradient and the best chi-square.
//
// Failures set NR_ERROR (OneBasedArrays.h) and return: a singular damped
// curvature matrix (no message), a bad parameter list ("Bad LISTA
// permutation in MRQMIN-1"/"-2" to the log), a standard deviation that is
// zero, negative or not finite, or a data value that is not finite (no
// message; such data would make every chi-square non-finite), a model that
// reports a data index it cannot map, and memory (nrerror). Each object runs
// one fit at a time; separate objects never share state.

#include "image/peaks/OneBasedArrays.h"

// A model: the value at abscissa x for the parameters a[1..n] into *y, and
// its partial derivative with respect to a[k] into dyda[k] for k = 1..n.
using FitModelFunction = void (*)(double x, double a[], double* y, double dyda[], int n);

// Chi-square, curvature matrix alpha[1..m][1..m] and gradient beta[1..m] at
// a, over the parameters list[1..m] (list form) or the parameters whose flag
// is nonzero, in increasing number (flag form). Sets NR_ERROR on refused data
// or failed allocation and leaves the outputs unspecified then.
void mrqcof(double x[], double y[], double sig[], int ndata, double a[], int ma, int lista[], int mfit, double** alpha,
            double beta[], double* chisq, FitModelFunction funcs);
void mrqcof(double x[], double y[], double sig[], int ndata, double a[], int ia[], int ma, double** alpha,
            double beta[], double* chisq, FitModelFunction funcs);

// Gauss-Jordan elimination with full pivoting: a[1..n][1..n] becomes its
// inverse, b[1..n][1..m] the solutions. A singular (or non-finite) matrix
// sets NR_ERROR and leaves a and b partly reduced.
void gaussj(double** a, int n, double** b, int m);

// Spreads the mfit × mfit covariance block covar[1..mfit][1..mfit] over the
// rows and columns of the flagged parameters of covar[1..ma][1..ma]; the rows
// and columns of the other parameters become zero.
void covsrt(double** covar, int ma, int ia[], int mfit);

class LevenbergMarquardtFit {
public:
  LevenbergMarquardtFit() = default;
  ~LevenbergMarquardtFit();
  LevenbergMarquardtFit(const LevenbergMarquardtFit&) = delete;
  LevenbergMarquardtFit& operator=(const LevenbergMarquardtFit&) = delete;

  // Permutation-list form: list[1..mfit] are the numbers of the fitted
  // parameters (distinct, 1..ma); the initial call fills list[mfit+1..ma]
  // with the others in increasing order. After the final call covar[i][j] is
  // the covariance of parameters i and j (zero for parameters not fitted).
  void mrqmin(double x[], double y[], double sig[], int ndata, double a[], int ma, int lista[], int mfit,
              double** covar, double** alpha, double* chisq, FitModelFunction funcs, double* alamda);
  // Flag form: ia[k] nonzero marks a fitted parameter.
  void mrqmin(double x[], double y[], double sig[], int ndata, double a[], int ia[], int ma, double** covar,
              double** alpha, double* chisq, FitModelFunction funcs, double* alamda);

  // True between a successful initial call and the final call.
  bool InProgress() const { return mAtry != nullptr; }
  // The best chi-square so far and the gradient beta[1..mfit] there.
  double BestChiSquare() const { return mBestChiSquare; }
  const double* Beta() const { return mBeta; }
  // Frees the work state of an abandoned fit (also done by the destructor
  // and by the next initial call).
  void Release();

private:
  bool Start(double x[], double y[], double sig[], int ndata, double a[], int ma, int mfit, double** alpha,
             double* chisq, FitModelFunction funcs);
  void Iterate(double x[], double y[], double sig[], int ndata, double a[], int ma, double** covar, double** alpha,
               double* chisq, FitModelFunction funcs, double* alamda);

  int mParameters = 0;       // ma of the fit under way
  int mFitted = 0;           // mfit
  int32_t* mList = nullptr;  // the completed list [1..ma]
  bool mFlagForm = false;
  double mBestChiSquare = 0.0;
  double* mAtry = nullptr;    // [1..ma]
  double* mBeta = nullptr;    // [1..ma]
  double* mDa = nullptr;      // [1..ma]
  double** mOneda = nullptr;  // [1..mfit][1..1]
};
