#pragma once
// Helpers of the Bloch-wave calculation in the oblique crystal frame, and the
// tabulated elastic and absorptive electron scattering amplitudes of atoms.
//
// Metric: G is the direct metric tensor (G11 = a^2, G12 = a b cos gamma, ...),
// G* the reciprocal one (G^-1), both row-major 3 x 3, process-wide, written by
// metrim only (before any worker starts) and read by the other functions.

#include "core/numeric/Vectors.h"

extern double gDirectMetric[9];      // G
extern double gReciprocalMetric[9];  // G*

// Fills G and G* from a, b, c (A) and cos alpha, cos beta, cos gamma; returns
// the status of invert (G* keeps its contents when G is singular).
int metrim(float* cell);
// Inverse of a 3 x 3 table by cofactors: -1 (out untouched) when |det| < 1e-7.
int invert(double* m, double* out);
// sum_ij u_i m(j, i) v_j.
double sum(double* m, float* u, float* v);
// Length of u in the reciprocal (1: G*) or direct (0: G) metric.
double scale(int reciprocal, float* u);
// Cosine of the angle between u and v in the chosen metric.
double angle(int reciprocal, float* u, float* v);
// out_i = sum_j u_j m(j, i): with G, direct components to reciprocal ones.
void trans(double* m, float* u, float* out);
// Bi-quadratic Lagrange interpolation at (x, y) of a 3 x 3 block f (row = y,
// column = x, row stride four floats) on the grid values xg[3], yg[3].
double biqint(double x, double y, double* xg, double* yg, float* f);
// Integer-index forms.
double anglei(int reciprocal, int* u, int* v);
double sumi(double* m, int* u, int* v);
double scalei(int reciprocal, int* u);
// |u| |v| sin(theta) in the chosen metric.
double cross(int reciprocal, float* u, float* v);
// Four-point (cubic) and three-point (quadratic) Lagrange interpolation.
double cint(double* xg, double x, float* f);
double qqint(double* xg, double x, float* f);
// Inverts the n x n complex matrix a (row stride `stride`) in place by
// Gauss-Jordan elimination with largest-modulus pivots; b is scratch of n
// entries (or null). Returns 0 when a pivot's modulus falls below 1e-8, 1 otherwise.
int inv2(int stride, int n, DCmplx* a, DCmplx* b);

// Elastic amplitude f (A, with exp(-B s^2)) and absorptive amplitude fAbs
// (A, thermal diffuse scattering in the Einstein model) of the element at
// s = sin(theta)/lambda (1/A) for B (A^2) and kV kilovolts. Status: 4 kV
// outside 0..10000, 3 s < 0, 2 B outside 0..2, 1 unknown element, else 0 (f
// and fAbs are 0 unless the status is 0; s or B s^2 above 6 give zeros). The
// tables come from ":/Datafiles/ElectronElasticFactors27.txt" and
// ":/Datafiles/ElectronAbsorptiveFactors.txt", read once; any thread.
int atomScatteringFactor(const char* symbol, double B, double s, double kV, double& f, double& fAbs);

// The grids of the tables (for tests and listings).
extern const double kElasticTableS[27];
extern const double kAbsorptiveTableBS2[10];
extern const double kAbsorptiveTableB[6];
// Stored table values of element Z (1..98): the elastic one at grid point k
// (0.001 A) and the decoded absorptive ratio R(i, j); 0 when not loaded.
int ElasticTableValue(int Z, int k);
double AbsorptiveTableRatio(int Z, int i, int j);
