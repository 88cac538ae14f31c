#pragma once
// Normal, exponential and Poisson deviates on one Park-Miller generator.
//
// The generator is the minimal standard multiplicative congruential
// generator, state <- 48271 state mod (2^31 - 1), stepped by Schrage's
// method (no intermediate product leaves the 32-bit range). Its state starts at
// 123456789 when the program starts and is never reseeded: the same calls
// give the same numbers in every run, and a second script continues the
// sequence of the first. A step gives the uniform u = state / (2^31 - 1),
// 0 < u < 1.
//
// This is not the program's per-thread engine (core/numeric/Random.h): it
// exists for the script language's random-number builtins and is used from
// the interface thread only (a debug build checks it); it takes no lock.

#include <cstdint>

// One generator step; returns the new state (1 .. 2^31 - 2).
int64_t Random();
// mean + sd z, z a standard normal deviate by the rational approximation of
// Odeh and Evans (1974) of the inverse normal distribution. One step.
double Normal(double mean, double sd);
// -mean ln(1 - u): an exponential deviate of the given mean. One step.
double Exponential(double mean);
// A Poisson deviate of the given mean. -1, without a step, for a mean that
// is not greater than 0, NaN, infinite or above 2^62 (whose counts would not
// fit 64 bits). Up to a mean of 10^4 it counts unit exponential waiting
// times (k + 1 steps for the result k); above, it draws by Hoermann's
// transformed rejection with squeeze (PTRS), two steps per trial and about
// 1.1 trials on average, so a large mean costs no more than a small one.
int64_t Poisson(double mean);
// The mean above which Poisson draws by rejection.
inline constexpr double kPoissonRejectionMean = 1.0e4;
inline constexpr double kPoissonLargestMean = 4611686018427387904.0;  // 2^62

// The generator's state, and a way to put it back where it was (tests
// restart the sequence from the start value 123456789 with it); a state
// outside 1 .. 2^31 - 2 is refused and the state stays.
int64_t ParkMillerState();
void SetParkMillerState(int64_t state);
