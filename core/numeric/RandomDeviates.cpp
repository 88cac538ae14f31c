#include "core/numeric/RandomDeviates.h"

#include <cassert>
#include <cmath>
#include <thread>

namespace parkMiller {

constexpr int64_t kParkMillerModulus = 2147483647;  // 2^31 - 1
constexpr int64_t kParkMillerMultiplier = 48271;
constexpr int64_t kParkMillerQuotient = 44488;      // kParkMillerModulus / kParkMillerMultiplier
constexpr int64_t kParkMillerRemainder = 3399;      // kParkMillerModulus % kParkMillerMultiplier
constexpr int64_t kStartState = 123456789;

int64_t gState = kStartState;

// The deviates belong to the thread that first drew one (the interface
// thread, where scripts run).
void CheckThread() {
#ifndef NDEBUG
  static const std::thread::id owner = std::this_thread::get_id();
  assert(std::this_thread::get_id() == owner && "the Park-Miller deviates are drawn on one thread only");
#endif
}

double Uniform() { return double(Random()) / double(kParkMillerModulus); }

// Hoermann, "The transformed rejection method for generating Poisson random
// variables", Insurance: Mathematics and Economics 12 (1993), algorithm PTRS.
int64_t PoissonByRejection(double mean) {
  const double rootMean = std::sqrt(mean);
  const double logMean = std::log(mean);
  const double b = 0.931 + 2.53 * rootMean;
  const double a = -0.059 + 0.02483 * b;
  const double inverseAlpha = 1.1239 + 1.1328 / (b - 3.4);
  const double vr = 0.9277 - 3.6224 / (b - 2.0);
  for (;;) {
    const double u = Uniform() - 0.5;
    const double v = Uniform();
    const double us = 0.5 - std::fabs(u);
    const double k = std::floor((2.0 * a / us + b) * u + mean + 0.43);
    if (us >= 0.07 && v <= vr) return int64_t(k);
    if (k < 0.0 || (us < 0.013 && v > us)) continue;
    if (std::log(v) + std::log(inverseAlpha) - std::log(a / (us * us) + b) <=
        -mean + k * logMean - std::lgamma(k + 1.0))
      return int64_t(k);
  }
}

}  // namespace parkMiller

using namespace parkMiller;

int64_t Random() {
  CheckThread();
  int64_t s = kParkMillerMultiplier * (gState % kParkMillerQuotient) - kParkMillerRemainder * (gState / kParkMillerQuotient);
  if (s <= 0) s += kParkMillerModulus;
  gState = s;
  return s;
}

double Normal(double mean, double sd) {
  // Odeh and Evans (1974), algorithm AS 70.
  constexpr double p0 = -0.322232431088, p1 = -1.0, p2 = -0.342242088547, p3 = -0.0204231210245,
                   p4 = -0.453642210148e-4;
  constexpr double q0 = 0.099348462606, q1 = 0.588581570495, q2 = 0.531103462366, q3 = 0.10353775285,
                   q4 = 0.38560700634e-2;
  const double u = Uniform();
  const double p = u < 0.5 ? u : 1.0 - u;
  const double t = std::sqrt(-2.0 * std::log(p));
  const double num = p0 + t * (p1 + t * (p2 + t * (p3 + t * p4)));
  const double den = q0 + t * (q1 + t * (q2 + t * (q3 + t * q4)));
  // num/den is negative: z = t + num/den is the upper-tail deviate.
  const double z = t + num / den;
  return u < 0.5 ? mean - sd * z : mean + sd * z;
}

double Exponential(double mean) { return -mean * std::log(1.0 - Uniform()); }

int64_t Poisson(double mean) {
  if (!(mean > 0.0) || !(mean <= kPoissonLargestMean)) return -1;
  if (mean > kPoissonRejectionMean) return PoissonByRejection(mean);
  int64_t k = -1;
  double s = 0.0;
  do {
    s -= std::log(1.0 - Uniform());
    ++k;
  } while (mean > s);
  return k;
}

int64_t ParkMillerState() { return gState; }
void SetParkMillerState(int64_t state) {
  if (state >= 1 && state < kParkMillerModulus) gState = state;
}
