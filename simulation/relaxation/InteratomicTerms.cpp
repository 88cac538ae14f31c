#include "simulation/relaxation/InteratomicTerms.h"

#include <cmath>

namespace {
const double kPi = 2.0 * std::asin(1.0);
}

double cal_fc(double r, double R, double D) {
  if (r < R - D) return 1.0;
  if (r > R + D) return 0.0;
  return 0.5 * (1.0 - std::sin(kPi / 2.0 * (r - R) / D));
}

double cal_fcp(double r, double R, double D) {
  if (r < R - D || r > R + D) return 0.0;
  return -kPi / (4.0 * D) * std::cos(kPi / 2.0 * (r - R) / D);
}

double cal_fr(double r, double A, double lambda) { return A * std::exp(-lambda * r); }
double cal_frp(double r, double A, double lambda) { return -A * lambda * std::exp(-lambda * r); }
double cal_fa(double r, double B, double mu) { return -B * std::exp(-mu * r); }
double cal_fap(double r, double B, double mu) { return B * mu * std::exp(-mu * r); }

double cal_g(double cosTheta, double h, double c, double d) {
  const double t = cosTheta - h;
  return 1.0 + c * c / (d * d) - c * c / (d * d + t * t);
}

double cal_gp(double cosTheta, double h, double c, double d) {
  const double t = cosTheta - h;
  const double q = d * d + t * t;
  return 2.0 * c * c * t / (q * q);
}

double cal_bij(double u, double v, double n) { return std::pow(1.0 + std::pow(u * v, n), -1.0 / (2.0 * n)); }

double cal_bijp(double u, double v, double n) {
  const double x = std::pow(u * v, n);
  return -0.5 * x * std::pow(1.0 + x, -1.0 / (2.0 * n) - 1.0) / v;
}

double cal_elj(double x, double A, double B) { return A / std::pow(x, 6) - B / (x * x * x); }

double cal_flj(double x, double A, double B) { return -6.0 * (B / (x * x * x) - 2.0 * A / std::pow(x, 6)) / x; }
