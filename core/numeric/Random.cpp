#include "core/numeric/Random.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

#include <unistd.h>

#include "core/numeric/PiConstants.h"

namespace {

constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ULL;
// Stream constant of the per-thread seeding: keeps initstate and initseq of
// one thread apart.
constexpr std::uint64_t kStreamConstant = 0x01635F5558FF5C2EULL;

constexpr double kSqrtLn2 = 0.8325546111576977;
constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kSqrt3 = 1.7320508075688772;

// Angles are drawn in degrees and converted as deg * (pi/2) / 90.
inline double degreesToRadians(double degrees) { return degrees * kPiHalf / 90.0; }

std::once_flag gSeedOnce;
std::uint64_t gSeed = 0;

std::atomic<std::uint64_t> gThreadCounter{0};

// The entropy source could not be read (no /dev/urandom in a sandbox, say):
// fall back to what differs between runs and threads anyway, so that a run
// still gets a fresh seed instead of failing.
std::uint64_t fallbackEntropy() {
  const auto ticks = std::uint64_t(std::chrono::high_resolution_clock::now().time_since_epoch().count());
  const auto wall = std::uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
  const auto pid = std::uint64_t(::getpid());
  const auto thread = std::uint64_t(std::hash<std::thread::id>{}(std::this_thread::get_id()));
  int local = 0;
  const auto address = std::uint64_t(reinterpret_cast<std::uintptr_t>(&local));
  std::uint64_t x = Random::splitmix64(ticks);
  x = Random::splitmix64(x ^ wall);
  x = Random::splitmix64(x ^ (pid << 32));
  x = Random::splitmix64(x ^ thread);
  return x ^ address;
}

void checkDeviation(double stddev) {
  // Written so that a NaN deviation fails too.
  if (!(stddev > 0.0)) throw std::invalid_argument("Random::normal(): stddev must be > 0.");
}

// Polar method of Marsaglia: the first deviate of a fresh pair.
double polarDeviate(PCG32& rng) {
  double p, q, s;
  do {
    p = 2.0 * Random::uniform(rng) - 1.0;
    q = 2.0 * Random::uniform(rng) - 1.0;
    s = p * p + q * q;
  } while (s > 1.0 || s == 0.0);
  return p * std::sqrt(-2.0 * std::log(s) / s);
}

std::uint64_t lowBitsMask(unsigned bits) { return bits >= 64 ? ~0ULL : (1ULL << bits) - 1ULL; }

unsigned bitWidth(std::uint64_t v) {
  unsigned w = 0;
  while (v != 0) {
    ++w;
    v >>= 1;
  }
  return w;
}

} // namespace

// ---- engine and seeding ---------------------------------------------------

std::uint64_t Random::mix64(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

std::uint64_t Random::splitmix64(std::uint64_t z) { return mix64(z + kGolden); }

std::uint64_t Random::randomDeviceSeed() {
  std::uint64_t r[4];
  try {
    std::random_device device("/dev/urandom");
    for (std::uint64_t& value : r) value = std::uint64_t(device());
  } catch (const std::exception&) {
    return splitmix64(fallbackEntropy());
  }
  const std::uint64_t x = r[0] ^ (r[1] << 16) ^ (r[2] << 32) ^ (r[3] << 48);
  return splitmix64(x);
}

std::uint64_t Random::startupSeed() {
  std::call_once(gSeedOnce, [] { gSeed = randomDeviceSeed(); });
  return gSeed;
}

bool Random::setStartupSeed(std::uint64_t seed) {
  bool taken = false;
  std::call_once(gSeedOnce, [&] {
    gSeed = seed;
    taken = true;
  });
  return taken;
}

std::uint64_t Random::nextThreadIndex() { return gThreadCounter.fetch_add(1); }

PCG32 Random::engineFor(std::uint64_t seed, std::uint64_t index) {
  const std::uint64_t z1 = splitmix64(seed ^ (index + kGolden));
  const std::uint64_t initState = splitmix64(z1);
  const std::uint64_t initSequence = mix64(z1 + kStreamConstant);
  return PCG32::seeded(initState, initSequence);
}

PCG32 Random::seededEngine() {
  const std::uint64_t index = nextThreadIndex();
  return engineFor(startupSeed(), index);
}

void Random::seedThisThread(std::uint64_t seed, std::uint64_t stream) { engine() = engineFor(seed, stream); }

void InitializeRandomNumberGenerator() { (void)Random::startupSeed(); }

// ---- basic draws ----------------------------------------------------------

double Random::normal(double mean, double stddev) {
  checkDeviation(stddev);
  return mean + stddev * polarDeviate(engine());
}

int Random::integer(int minValue, int maxValue) {
  if (maxValue < minValue) throw std::invalid_argument("Random::integer(): minValue must be <= maxValue.");
  if (maxValue == minValue) return minValue;
  PCG32& rng = engine();
  const std::uint32_t range = std::uint32_t(maxValue) - std::uint32_t(minValue) + 1u;
  if (range == 0) return int(rng());  // the whole int range: every output is a valid value
  const std::uint32_t mask = std::uint32_t(lowBitsMask(bitWidth(range - 1u)));
  std::uint32_t candidate;
  do candidate = rng() & mask;
  while (candidate >= range);
  return int(std::uint32_t(minValue) + candidate);
}

unsigned long long Random::integer(PCG32& rng, unsigned long long minValue, unsigned long long maxValue) {
  if (maxValue < minValue) throw std::invalid_argument("Random::integer(): minValue must be <= maxValue.");
  if (maxValue == minValue) return minValue;
  const std::uint64_t range = maxValue - minValue + 1u;
  if (range == 0) {
    const std::uint64_t high = rng();
    return (high << 32) | rng();
  }
  const unsigned w = bitWidth(range - 1u);
  std::uint64_t candidate;
  if (w <= 32) {
    const std::uint64_t mask = lowBitsMask(w);
    do candidate = rng() & mask;
    while (candidate >= range);
  } else {
    // Two outputs: the first gives the high floor(w/2) bits, the second the
    // low ceil(w/2) bits.
    const unsigned highBits = w / 2, lowBits = w - highBits;
    const std::uint64_t highMask = lowBitsMask(highBits), lowMask = lowBitsMask(lowBits);
    do {
      const std::uint64_t high = rng() & highMask;
      candidate = (high << lowBits) | (rng() & lowMask);
    } while (candidate >= range);
  }
  return minValue + candidate;
}

unsigned long long Random::integer(unsigned long long minValue, unsigned long long maxValue) {
  if (maxValue < minValue) throw std::invalid_argument("Random::integer(): minValue must be <= maxValue.");
  if (maxValue == minValue) return minValue;
  return integer(engine(), minValue, maxValue);
}

// ---- free functions -------------------------------------------------------

double ran1() { return Random::uniform(); }
double CreateRandomValue(double x) { return x * Random::uniform(); }
double CreateRandomDisplacement(double x) { return x * (2.0 * Random::uniform() - 1.0); }
double ExponentialRandomNumber(double x) { return -std::log(Random::uniform()) * x; }
double randomNumberAccordingToDistribution(double (*f)(double)) { return f(Random::uniform()); }
double gasdev() { return polarDeviate(Random::engine()); }
double randn(double mean, double stddev) { return Random::normal(mean, stddev); }
double GaussianRandomNumber(double x) { return Random::normal(0.0, x / kSqrtLn2); }

double ran0(int* idum) {
  // Process-wide shuffle table: one thread at a time, by contract.
  static double table[98];
  static double last = 0.0;
  static bool initialised = false;
  constexpr double kMaxOutput = 4294967295.0;

  PCG32& rng = Random::engine();
  if (*idum < 0 || !initialised) {
    initialised = true;
    *idum = 1;
    for (int i = 0; i < 98; ++i) (void)rng();
    for (double& entry : table) entry = rng();
    last = rng();
  }
  const int j = int(last * 97.0 / kMaxOutput);
  last = table[j];
  table[j] = rng();
  return last / kMaxOutput;
}

// ---- random points and displacements --------------------------------------

namespace {

struct Direction {
  double x, y, z;
};

// Azimuth 360 u1 and polar angle 180 u2, in that order.
Direction drawDirection() {
  const double phi = degreesToRadians(360.0 * Random::uniform());
  const double theta = degreesToRadians(180.0 * Random::uniform());
  return {std::cos(phi) * std::sin(theta), std::sin(phi) * std::sin(theta), std::cos(theta)};
}

double gaussianLength(double x) {
  checkDeviation(x / kSqrtLn2);
  return std::fabs(Random::normal(0.0, x / kSqrtLn2));
}

} // namespace

void CreateRandomDisplacement(double x, double* dx, double* dy, double* dz) {
  const Direction d = drawDirection();
  *dx = x * d.x;
  *dy = x * d.y;
  *dz = x * d.z;
}

void CreateRandomDisplacement(float x, float* dx, float* dy, float* dz) {
  double a, b, c;
  CreateRandomDisplacement(double(x), &a, &b, &c);
  *dx = float(a);
  *dy = float(b);
  *dz = float(c);
}

void CreateRandom2D(double x, double* dx, double* dy) {
  const double phi = degreesToRadians(360.0 * Random::uniform());
  const double r = x * Random::uniform();
  *dx = r * std::cos(phi);
  *dy = r * std::sin(phi);
}

void CreateRandom2D(float x, float* dx, float* dy) {
  double a, b;
  CreateRandom2D(double(x), &a, &b);
  *dx = float(a);
  *dy = float(b);
}

void CreateRandom3D(double x, double* dx, double* dy, double* dz) {
  const Direction d = drawDirection();
  const double r = x * Random::uniform();
  *dx = r * d.x;
  *dy = r * d.y;
  *dz = r * d.z;
}

void CreateRandom3D(float x, float* dx, float* dy, float* dz) {
  double a, b, c;
  CreateRandom3D(double(x), &a, &b, &c);
  *dx = float(a);
  *dy = float(b);
  *dz = float(c);
}

void Create2DGaussianMeanDisplacement(double x, double* dx, double* dy) {
  const double g1 = gasdev();
  const double g2 = gasdev();
  *dx = g1 * x / kSqrt2;
  *dy = g2 * x / kSqrt2;
}

void Create2DGaussianMeanDisplacement(float x, float* dx, float* dy) {
  double a, b;
  Create2DGaussianMeanDisplacement(double(x), &a, &b);
  *dx = float(a);
  *dy = float(b);
}

void Create3DGaussianMeanDisplacement(double x, double* dx, double* dy, double* dz) {
  const double s = x / kSqrt3;
  const double g1 = gasdev();
  const double g2 = gasdev();
  const double g3 = gasdev();
  *dx = g1 * s;
  *dy = g2 * s;
  *dz = g3 * s;
}

void Create3DGaussianMeanDisplacement(float x, float* dx, float* dy, float* dz) {
  const double s = float(double(x) / kSqrt3);
  const double g1 = gasdev();
  const double g2 = gasdev();
  const double g3 = gasdev();
  *dx = float(g1 * s);
  *dy = float(g2 * s);
  *dz = float(g3 * s);
}

void Create2DGaussianDisplacement(double x, double* dx, double* dy) {
  checkDeviation(x / kSqrtLn2);
  const double phi = degreesToRadians(360.0 * Random::uniform());
  const double r = gaussianLength(x);
  *dx = r * std::cos(phi);
  *dy = r * std::sin(phi);
}

void Create2DGaussianDisplacement(float x, float* dx, float* dy) {
  checkDeviation(double(x) / kSqrtLn2);
  const float phi = float(360.0 * Random::uniform()) * float(kPiHalf) / 90.0f;
  const float c = std::cos(phi), s = std::sin(phi);
  const double r = gaussianLength(double(x));
  *dx = float(r * c);
  *dy = float(r * s);
}

void Create3DGaussianDisplacement(double x, double* dx, double* dy, double* dz) {
  checkDeviation(x / kSqrtLn2);
  const Direction d = drawDirection();
  const double r = gaussianLength(x);
  *dx = r * d.x;
  *dy = r * d.y;
  *dz = r * d.z;
}

void Create3DGaussianDisplacement(float x, float* dx, float* dy, float* dz) {
  double a, b, c;
  Create3DGaussianDisplacement(double(x), &a, &b, &c);
  *dx = float(a);
  *dy = float(b);
  *dz = float(c);
}
