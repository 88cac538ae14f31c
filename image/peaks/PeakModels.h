#pragma once
// The analytic peak shapes that the Levenberg-Marquardt engine fits to image
// pixels, and the shared state through which a model learns which pixel a
// data point is.
//
// The fits hand a model the 0-based data index k as its abscissa. A model
// truncates it and reads the k-th offsets X, Y of gSpiral (window coordinates:
// the window centre is (F, F) with F = gPeakFitWindowSize / 2, so the centre
// parameters a1, a2 are window coordinates), the elliptical models those of
// gT2Spiral (relative to the peak pixel), the double-Gaussian models the
// image column and row of gPositionArray. An index the spiral (or position
// table) does not hold, or no spiral at all, sets NR_ERROR and gives value
// and derivatives 0, so the fit is abandoned rather than read past the
// spiral.
//
// With dx = X - a1, dy = Y - a2 and r² = dx² + dy²:
//   fgauss2 (5)  a5·exp(-r²/a3²) + a4
//   fexp5 (5)    a5·exp(-r/a3) + a4
//   fpara (6)    -a3·(a5·dx² + a6·dy²) - a4
//   fcone6 (6)   a5·√(dx²/a3² + dy²/a4²) + a6
//   fcos6 (6)    a4·cos(a5·dx)·cos(a6·dy) - a3
//   fdonut (7)   a6·exp(-r²/a7²) + a3·dx² + a5·dy² + a4
// One-dimensional, d = X - a1: fgauss4 (4) a4·exp(-d²/a2²) + a3, fpara3 (3)
// -a2·d² - a3, fcone3 (3) a2·|d| + a3, fcos4 (4) a3·cos(a4·d) - a2.
// Elliptical, Q(p, q, s) = p·dx² + 2q·dx·dy + s·dy² over gT2Spiral:
// fEllipticalGauss2 (7) a3·exp(-Q(a4, a5, a6)) + a7; fEllipticalComplexGauss2
// (12) R² + I² with R = a3·exp(-Q(a4, a5, a6)) + a7 and I = a8·exp(-Q(a9, a10,
// a11)) + a12; fDoubleEllipticalGauss2 (13) two elliptical Gaussians centred
// at (a1, a2) and (a7, a8) on the background a13. f1DPolynomial3 (4) is the
// cubic a1 + a2·x + a3·x² + a4·x³ in the abscissa itself. The double
// Gaussians f2gauss2 (8) and f2gauss2s (9) are two circular Gaussians on one
// baseline with a common width or one width each.
// Cones have derivative 0 at their apex, where the slope is undefined.

#include <cstdint>

#include "image/peaks/LevenbergMarquardt.h"
#include "image/peaks/T2Spiral.h"
#include "image/peaks/TSpiral.h"

class TArray;

enum PeakShapeType : int32_t {
  GaussianPeakShape = 0,
  ExponentialPeakShape = 1,
  ParabolaPeakShape = 2,
  ConePeakShape = 3,
  CosinePeakShape = 4,
  DonutPeakShape = 5
};

void fgauss2(double x, double a[], double* y, double dyda[], int n);
void fexp5(double x, double a[], double* y, double dyda[], int n);
void fpara(double x, double a[], double* y, double dyda[], int n);
void fcone6(double x, double a[], double* y, double dyda[], int n);
void fcos6(double x, double a[], double* y, double dyda[], int n);
void fdonut(double x, double a[], double* y, double dyda[], int n);
void fgauss4(double x, double a[], double* y, double dyda[], int n);
void fpara3(double x, double a[], double* y, double dyda[], int n);
void fcone3(double x, double a[], double* y, double dyda[], int n);
void fcos4(double x, double a[], double* y, double dyda[], int n);
void fEllipticalGauss2(double x, double a[], double* y, double dyda[], int n);
void fEllipticalComplexGauss2(double x, double a[], double* y, double dyda[], int n);
void fDoubleEllipticalGauss2(double x, double a[], double* y, double dyda[], int n);
void f1DPolynomial3(double x, double a[], double* y, double dyda[], int n);
void f2gauss2(double x, double a[], double* y, double dyda[], int n);
void f2gauss2s(double x, double a[], double* y, double dyda[], int n);
// Circular Gaussians on one background, at gSpiral's pixels: a1 the
// background, then per Gaussian m = 0, 1, ... its centre a(4m+2), a(4m+3),
// width a(4m+4) and amplitude a(4m+5), A·exp(−r²/w²); (n − 1) / 4 of them.
// A Gaussian contributes nothing beyond 6 widths of its centre.
void fgaussians(double x, double a[], double* y, double dyda[], int n);

// The models by PeakShapeType; the exponential has no one-dimensional model
// (null entry), the donut none at all in one dimension.
extern const FitModelFunction gPeakModels2D[6];
extern const FitModelFunction gPeakModels1D[5];

// Shared fitting state, set by the fits before each fit (main thread only;
// the pixels of the fit under way, gSpiral, are each thread's own).
extern thread_local TSpiral* gSpiral;
extern int32_t gPeakFitWindowSize;    // window side in pixels
extern int32_t gPeakFitSpiralPoints;  // spiral pixels prepared for a fit
extern int16_t gPeakFitMinPixels;     // least pixels a fit uses
extern int16_t gNumFitParameters;     // parameters of the fit under way
// Image column (row 0) and row (row 1) of each data sample of the
// double-peak fits.
extern TArray* gPositionArray;
