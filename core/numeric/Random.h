#pragma once
// Random numbers for the whole program.
//
// Every thread draws from its own PCG32 engine (the XSH-RR 64/32 member of
// the PCG family), so a draw takes no lock and no atomic operation. The
// engines are seeded from one process seed: by default it comes from the
// operating system's entropy source on first use, so every run differs. For
// a reproducible run the process seed can be fixed before the first draw
// (Random::setStartupSeed), or a thread's engine can be reseeded at any time
// (Random::seedThisThread); parallel code that must reproduce its results
// reseeds each task with the task's index as stream.
//
// On top of the engine sit the uniform, normal, exponential and integer
// draws and the random displacements used by frozen-phonon and randomised
// structure code.

#include <cstdint>
#include <limits>

// One PCG32 engine: the increment (always odd, it selects the stream), then
// the state. Satisfies the standard's uniform random bit generator concept.
struct PCG32 {
  using result_type = std::uint32_t;
  static constexpr std::uint64_t multiplier = 6364136223846793005ULL;

  std::uint64_t increment = 1;
  std::uint64_t state = 0;

  // The PCG seeding of (initstate, initseq): state 0, one step, add
  // initstate, one step.
  static PCG32 seeded(std::uint64_t initState, std::uint64_t initSequence) {
    PCG32 rng;
    rng.increment = (initSequence << 1) | 1u;
    rng.state = (initState + rng.increment) * multiplier + rng.increment;
    return rng;
  }

  // Output of the state before the step, then the step.
  result_type operator()() {
    const std::uint64_t old = state;
    state = old * multiplier + increment;
    const auto xorshifted = std::uint32_t(((old >> 18) ^ old) >> 27);
    const auto rot = unsigned(old >> 59);
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
  }

  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }
};

class Random {
public:
  // SplitMix64: its finaliser and the generator step (finaliser of z + the
  // golden-ratio increment).
  static std::uint64_t mix64(std::uint64_t z);
  static std::uint64_t splitmix64(std::uint64_t z);

  // Four 32-bit values from "/dev/urandom" mixed into one 64-bit seed.
  static std::uint64_t randomDeviceSeed();
  // The process seed: fixed on the first call (from the random device unless
  // setStartupSeed came first), the same value afterwards from every thread.
  static std::uint64_t startupSeed();
  // Fixes the process seed; only possible before the seed was first used.
  // Returns false (and changes nothing) when the seed is already fixed.
  static bool setStartupSeed(std::uint64_t seed);
  // 0 for the first engine made in the process, then 1, 2, ...
  static std::uint64_t nextThreadIndex();

  // The engine of stream `index` under process seed `seed`: a pure function.
  static PCG32 engineFor(std::uint64_t seed, std::uint64_t index);
  // A new engine for the calling thread: the next thread index under the
  // process seed.
  static PCG32 seededEngine();
  // The calling thread's engine, made on the thread's first draw. Inline, so
  // that a draw costs the engine step and no call.
  static PCG32& engine() {
    thread_local PCG32 rng = seededEngine();
    return rng;
  }
  // Restarts the calling thread's engine as engineFor(seed, stream), so that
  // the draws that follow on this thread repeat from run to run.
  static void seedThisThread(std::uint64_t seed, std::uint64_t stream = 0);

  // Uniform double in [0, 1] from two outputs, the first as the low half:
  // (g1 + g2 * 2^32) * 2^-64. It is 1 only when rounding carries it up.
  static double uniform() { return uniform(engine()); }
  static double uniform(PCG32& rng) {
    const double g1 = rng();
    const double g2 = rng();
    return (g1 + g2 * 4294967296.0) * (1.0 / 18446744073709551616.0);
  }

  // Normal deviate by Marsaglia's polar method, a fresh pair on every call.
  // Throws std::invalid_argument when stddev is not above 0.
  static double normal(double mean, double stddev);

  // Uniform integer in [minValue, maxValue], unbiased by rejection. Throws
  // std::invalid_argument when maxValue < minValue; equal bounds draw nothing.
  static int integer(int minValue, int maxValue);
  static unsigned long long integer(unsigned long long minValue, unsigned long long maxValue);
  static unsigned long long integer(PCG32& rng, unsigned long long minValue, unsigned long long maxValue);
};

// Forces the process seed to be fixed now; later calls do nothing.
void InitializeRandomNumberGenerator();

double ran1();                               // Random::uniform()
double CreateRandomValue(double x);          // x * u
double CreateRandomDisplacement(double x);   // x * (2u - 1), uniform in [-x, x]
double ExponentialRandomNumber(double x);    // -ln(u) * x, mean x
// f(u): f maps the unit interval, typically an inverse cumulative distribution.
double randomNumberAccordingToDistribution(double (*f)(double));
double gasdev();                             // standard normal deviate
double randn(double mean, double stddev);    // Random::normal(mean, stddev)
// Normal deviate of mean 0 and standard deviation x / sqrt(ln 2), x being the
// Gaussian width parameter used by the displacement code.
double GaussianRandomNumber(double x);
// Shuffled uniform in [0, 1] over a process-wide table of 98 engine outputs;
// *idum < 0 rebuilds the table and sets *idum to 1. One thread at a time.
double ran0(int* idum);

// Random points and displacements. Each exists for float and double outputs;
// both compute the same values, the float form stores them rounded.
// A vector of length x, azimuth uniform in [0, 2pi), polar angle uniform in
// [0, pi] (so not uniform over the sphere's area).
void CreateRandomDisplacement(float x, float* dx, float* dy, float* dz);
void CreateRandomDisplacement(double x, double* dx, double* dy, double* dz);
// A point at azimuth uniform in [0, 2pi) and radius uniform in [0, x].
void CreateRandom2D(float x, float* dx, float* dy);
void CreateRandom2D(double x, double* dx, double* dy);
// Azimuth, polar angle as above, radius uniform in [0, x].
void CreateRandom3D(float x, float* dx, float* dy, float* dz);
void CreateRandom3D(double x, double* dx, double* dy, double* dz);
// Independent normal components whose summed mean square is x^2.
void Create2DGaussianMeanDisplacement(float x, float* dx, float* dy);
void Create2DGaussianMeanDisplacement(double x, double* dx, double* dy);
void Create3DGaussianMeanDisplacement(float x, float* dx, float* dy, float* dz);
void Create3DGaussianMeanDisplacement(double x, double* dx, double* dy, double* dz);
// Length |N(0, x / sqrt(ln 2))| in a random direction (uniform azimuth; in
// 3-D a polar angle uniform in [0, pi]). Throw std::invalid_argument for
// x <= 0.
void Create2DGaussianDisplacement(float x, float* dx, float* dy);
void Create2DGaussianDisplacement(double x, double* dx, double* dy);
void Create3DGaussianDisplacement(float x, float* dx, float* dy, float* dz);
void Create3DGaussianDisplacement(double x, double* dx, double* dy, double* dz);
