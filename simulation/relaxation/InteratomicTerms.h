#pragma once
// The terms of the Tersoff bond-order potential and of the Lennard-Jones
// pair potential, as free functions of doubles (the structure refinement
// evaluates them with its own copy of the parameters), and the published
// carbon parameter set (Tersoff 1988; eV and A) the specimen uses.
//
// Tersoff energy of a set of atoms:
//   E = sum_{i<j} fc(r_ij) fR(r_ij) + 1/2 sum_i sum_{j!=i} fc(r_ij) b_ij fA(r_ij),
//   b_ij = (1 + (beta zeta_ij)^n)^(-1/(2n)),
//   zeta_ij = sum_{k!=i,j} fc(r_ik) g(cos theta_ijk).

namespace TersoffCarbon {
constexpr double A = 1393.6;        // eV, repulsive strength
constexpr double lambda1 = 3.4879;  // 1/A
constexpr double B = 346.7;         // eV, attractive strength
constexpr double lambda2 = 2.2119;  // 1/A
constexpr double beta = 1.5724e-7;
constexpr double n = 0.72751;
constexpr double c = 38049.0;
constexpr double d = 4.3484;
constexpr double cos_theta0 = -0.57058;  // h
constexpr double R = 1.95;  // A, centre of the cut-off band
constexpr double D = 0.15;  // A, half-width of the band (1.8 to 2.1 A)
}  // namespace TersoffCarbon

// Cut-off: 1 below R - D, 0 above R + D, 1/2 (1 - sin(pi/2 (r - R)/D)) between.
double cal_fc(double r, double R, double D);
// Its derivative: 0 outside the band, -pi/(4D) cos(pi/2 (r - R)/D) inside.
double cal_fcp(double r, double R, double D);
// Repulsion A e^(-lambda r) and its derivative.
double cal_fr(double r, double A, double lambda);
double cal_frp(double r, double A, double lambda);
// Attraction -B e^(-mu r) and its derivative.
double cal_fa(double r, double B, double mu);
double cal_fap(double r, double B, double mu);
// Angular term g = 1 + c^2/d^2 - c^2/(d^2 + (cos theta - h)^2) and dg/dcos.
double cal_g(double cosTheta, double h, double c, double d);
double cal_gp(double cosTheta, double h, double c, double d);
// Bond order (1 + (u v)^n)^(-1/(2n)) and its derivative with respect to v
// (callers pass beta as u and zeta as v).
double cal_bij(double u, double v, double n);
double cal_bijp(double u, double v, double n);
// Lennard-Jones pair energy A/x^6 - B/x^3 of x = r^2, and the factor
// 12A/r^14 - 6B/r^8 that times (r_j - r_i) is the force on atom j.
double cal_elj(double x, double A, double B);
double cal_flj(double x, double A, double B);
