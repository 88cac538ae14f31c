#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <numbers>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/numeric/Random.h"

namespace {

// Number of engine steps between two engine states (up to a bound).
int stepsBetween(PCG32 from, const PCG32& to, int bound = 1000) {
  for (int n = 0; n <= bound; ++n) {
    if (from.state == to.state && from.increment == to.increment) return n;
    from();
  }
  return -1;
}

std::string invalidArgumentText(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "no exception";
}

// Sample mean and variance against the expected ones, with tolerances of six
// standard errors; the draws come from a fixed seed, so the result does not
// vary between runs either.
struct Moments {
  double sum = 0, sumSq = 0;
  long n = 0;
  void add(double v) {
    sum += v;
    sumSq += v * v;
    ++n;
  }
  double mean() const { return sum / n; }
  double variance() const { return (sumSq - sum * sum / n) / (n - 1); }
};

void expectMoments(const Moments& m, double mean, double variance, double fourthCentral, const char* what) {
  const double meanError = std::sqrt(variance / m.n);
  const double varianceError = std::sqrt((fourthCentral - variance * variance) / m.n);
  EXPECT_NEAR(m.mean(), mean, 6 * meanError) << what;
  EXPECT_NEAR(m.variance(), variance, 6 * varianceError) << what;
}

constexpr long kDraws = 1000000;

} // namespace

TEST(RandomEngine, PcgKnownAnswers) {
  // The reference outputs of PCG32 seeded with initstate 42, initseq 54.
  PCG32 rng = PCG32::seeded(42u, 54u);
  const std::uint32_t expected[] = {0xa15c02b7u, 0x7b47f409u, 0xba1d3330u, 0x83d2f293u, 0xbfa4784bu, 0xcbed606eu};
  for (std::uint32_t value : expected) EXPECT_EQ(rng(), value);
}

TEST(RandomEngine, SplitMix64KnownAnswers) {
  // The reference outputs of SplitMix64 started from 1234567: the k-th output
  // is the finaliser of 1234567 + k * golden ratio constant.
  const std::uint64_t expected[] = {6457827717110365317ULL, 3203168211198807973ULL, 9817491932198370423ULL,
                                    4593380528125082431ULL, 16408922859458223821ULL};
  std::uint64_t state = 1234567;
  for (std::uint64_t value : expected) {
    EXPECT_EQ(Random::splitmix64(state), value);
    state += 0x9E3779B97F4A7C15ULL;
  }
}

TEST(RandomEngine, StreamsFromSeedAndIndex) {
  const PCG32 a = Random::engineFor(77, 0), b = Random::engineFor(77, 0), c = Random::engineFor(77, 1),
              d = Random::engineFor(78, 0);
  EXPECT_EQ(a.state, b.state);
  EXPECT_EQ(a.increment, b.increment);
  EXPECT_NE(a.increment, c.increment);
  EXPECT_NE(a.state, d.state);
  for (std::uint64_t i = 0; i < 64; ++i) EXPECT_EQ(Random::engineFor(5, i).increment & 1u, 1u);

  // The seeding follows the PCG recipe: state 0, step, add initstate, step.
  PCG32 manual;
  manual.increment = (54u << 1) | 1u;
  manual.state = 0;
  manual();
  manual.state += 42u;
  manual();
  EXPECT_EQ(manual.state, PCG32::seeded(42u, 54u).state);
}

TEST(RandomEngine, ThreadSeedingRepeatsAndThreadsDiffer) {
  Random::seedThisThread(2024);
  std::vector<double> first;
  for (int i = 0; i < 10; ++i) first.push_back(Random::uniform());
  Random::seedThisThread(2024);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Random::uniform(), first[i]);
  Random::seedThisThread(2024, 1);
  EXPECT_NE(Random::uniform(), first[0]);

  // The process seed is fixed once and seen alike by every thread; it can no
  // longer be chosen once it was used.
  const std::uint64_t seed = Random::startupSeed();
  EXPECT_FALSE(Random::setStartupSeed(seed + 1));
  EXPECT_EQ(Random::startupSeed(), seed);

  // Two new threads get their own engines, with different streams, and
  // their draws are uncorrelated.
  constexpr int n = 200000;
  std::uint64_t increments[2], seeds[2];
  std::vector<double> draws[2];
  auto work = [&](int k) {
    seeds[k] = Random::startupSeed();
    increments[k] = Random::engine().increment;
    draws[k].resize(n);
    for (double& v : draws[k]) v = Random::uniform();
  };
  std::thread t0(work, 0), t1(work, 1);
  t0.join();
  t1.join();
  EXPECT_EQ(seeds[0], seed);
  EXPECT_EQ(seeds[1], seed);
  EXPECT_NE(increments[0], increments[1]);
  double sab = 0, sa = 0, sb = 0, saa = 0, sbb = 0;
  for (int i = 0; i < n; ++i) {
    const double a = draws[0][i], b = draws[1][i];
    sa += a, sb += b, sab += a * b, saa += a * a, sbb += b * b;
  }
  const double correlation = (sab / n - sa / n * sb / n) /
                             std::sqrt((saa / n - sa / n * sa / n) * (sbb / n - sb / n * sb / n));
  EXPECT_LT(std::fabs(correlation), 6.0 / std::sqrt(double(n)));
}

TEST(RandomDraws, UniformTakesTwoOutputsLowHalfFirst) {
  Random::seedThisThread(9);
  PCG32 copy = Random::engine();
  const double g1 = copy(), g2 = copy();
  EXPECT_EQ(Random::uniform(), (g1 + g2 * 4294967296.0) / 18446744073709551616.0);
  EXPECT_EQ(stepsBetween(copy, Random::engine()), 0);
}

TEST(RandomDraws, IntegerBoundsAndErrors) {
  Random::seedThisThread(11);
  const PCG32 before = Random::engine();
  EXPECT_EQ(Random::integer(5, 5), 5);
  EXPECT_EQ(Random::integer(5ULL, 5ULL), 5ULL);
  EXPECT_EQ(stepsBetween(before, Random::engine()), 0);

  EXPECT_EQ(invalidArgumentText([] { Random::integer(6, 5); }), "Random::integer(): minValue must be <= maxValue.");
  EXPECT_EQ(invalidArgumentText([] { Random::integer(6ULL, 5ULL); }),
            "Random::integer(): minValue must be <= maxValue.");

  // The full int range takes raw outputs, no rejection.
  PCG32 copy = Random::engine();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Random::integer(INT_MIN, INT_MAX), int(copy()));
  // The full 64-bit range: two outputs, the first as the high word.
  const std::uint64_t high = copy(), low = copy();
  EXPECT_EQ(Random::integer(0ULL, ~0ULL), (high << 32) | low);

  for (int i = 0; i < 10000; ++i) {
    const int v = Random::integer(-3, 7);
    ASSERT_GE(v, -3);
    ASSERT_LE(v, 7);
    const unsigned long long w = Random::integer(1ULL << 40, (1ULL << 40) + 5);
    ASSERT_GE(w, 1ULL << 40);
    ASSERT_LE(w, (1ULL << 40) + 5);
  }
}

TEST(RandomDraws, NormalRejectsNonPositiveWidths) {
  const char* text = "Random::normal(): stddev must be > 0.";
  Random::seedThisThread(12);
  const PCG32 before = Random::engine();
  EXPECT_EQ(invalidArgumentText([] { Random::normal(0, 0); }), text);
  EXPECT_EQ(invalidArgumentText([] { Random::normal(1, -1); }), text);
  EXPECT_EQ(invalidArgumentText([] { Random::normal(0, std::nan("")); }), text);
  EXPECT_EQ(invalidArgumentText([] { randn(0, 0); }), text);
  EXPECT_EQ(invalidArgumentText([] { GaussianRandomNumber(0); }), text);
  EXPECT_EQ(invalidArgumentText([] { double a, b; Create2DGaussianDisplacement(0.0, &a, &b); }), text);
  EXPECT_EQ(invalidArgumentText([] { float a, b, c; Create3DGaussianDisplacement(-1.0f, &a, &b, &c); }), text);
  EXPECT_EQ(stepsBetween(before, Random::engine()), 0);
}

TEST(RandomDraws, GasdevDrawsAFreshPairEveryCall) {
  Random::seedThisThread(13);
  for (int i = 0; i < 100; ++i) {
    const PCG32 before = Random::engine();
    gasdev();
    const int steps = stepsBetween(before, Random::engine());
    EXPECT_GE(steps, 4);
    EXPECT_EQ(steps % 4, 0);
  }
}

TEST(RandomDraws, DistributionMoments) {
  Random::seedThisThread(20261216);
  Moments uniform, normal, standard, exponential, integer, wideInteger, gaussian, ranZero;
  for (long i = 0; i < kDraws; ++i) {
    uniform.add(ran1());
    normal.add(Random::normal(3.0, 2.0));
    standard.add(gasdev());
    exponential.add(ExponentialRandomNumber(2.0));
    integer.add(Random::integer(-3, 7));
    wideInteger.add(double(Random::integer(0ULL, (3ULL << 40) - 1)) / double(1ULL << 40));
    gaussian.add(GaussianRandomNumber(1.5));
  }
  int idum = -1;
  ranZero.add(ran0(&idum));
  EXPECT_EQ(idum, 1);
  for (long i = 1; i < kDraws; ++i) ranZero.add(ran0(&idum));

  expectMoments(uniform, 0.5, 1.0 / 12, 1.0 / 80, "uniform");
  expectMoments(ranZero, 0.5, 1.0 / 12, 1.0 / 80, "ran0");
  expectMoments(normal, 3.0, 4.0, 3 * 16.0, "normal");
  expectMoments(standard, 0.0, 1.0, 3.0, "gasdev");
  expectMoments(exponential, 2.0, 4.0, 9 * 16.0, "exponential");
  // Discrete uniform over 11 values; fourth central moment of -5..5 is 2 * 979 / 11 = 178.
  expectMoments(integer, 2.0, 10.0, 178.0, "integer");
  // Nearly continuous uniform over [0, 3).
  expectMoments(wideInteger, 1.5, 9.0 / 12, 81.0 / 80, "64-bit integer");
  const double s2 = 1.5 * 1.5 / std::log(2.0);
  expectMoments(gaussian, 0.0, s2, 3 * s2 * s2, "GaussianRandomNumber");
}

TEST(RandomDraws, IntegerIsUnbiased) {
  // Chi-square over six values (a range that needs rejection); 5 degrees of
  // freedom, 30 is far beyond the 0.9999 quantile (25.7).
  Random::seedThisThread(21);
  long counts[6] = {};
  constexpr long n = 600000;
  for (long i = 0; i < n; ++i) ++counts[Random::integer(0, 5)];
  double chi2 = 0;
  for (long c : counts) chi2 += (c - n / 6.0) * (c - n / 6.0) / (n / 6.0);
  EXPECT_LT(chi2, 30.0);
}

TEST(RandomDisplacements, SizesAndMoments) {
  Random::seedThisThread(31);
  for (int i = 0; i < 1000; ++i) {
    const double one = CreateRandomDisplacement(2.0);
    ASSERT_GE(one, -2.0);
    ASSERT_LE(one, 2.0);
    const double value = CreateRandomValue(3.0);
    ASSERT_GE(value, 0.0);
    ASSERT_LE(value, 3.0);

    double x, y, z;
    CreateRandomDisplacement(1.7, &x, &y, &z);
    ASSERT_NEAR(std::sqrt(x * x + y * y + z * z), 1.7, 1e-12);
    float fx, fy, fz;
    CreateRandomDisplacement(1.7f, &fx, &fy, &fz);
    ASSERT_NEAR(std::sqrt(fx * fx + fy * fy + fz * fz), 1.7, 1e-5);

    CreateRandom2D(2.5, &x, &y);
    ASSERT_LE(std::hypot(x, y), 2.5 + 1e-12);
    CreateRandom3D(2.5, &x, &y, &z);
    ASSERT_LE(std::sqrt(x * x + y * y + z * z), 2.5 + 1e-12);
  }

  // The float and double forms give the same values from the same draws.
  Random::seedThisThread(32);
  double dx, dy, dz;
  Create3DGaussianDisplacement(0.8, &dx, &dy, &dz);
  Random::seedThisThread(32);
  float fx, fy, fz;
  Create3DGaussianDisplacement(0.8f, &fx, &fy, &fz);
  EXPECT_NEAR(fx, dx, 1e-6);
  EXPECT_NEAR(fy, dy, 1e-6);
  EXPECT_NEAR(fz, dz, 1e-6);

  // Second moments over many draws. Mean-displacement forms: the mean squared
  // length is x^2. Gaussian displacements: the length is |N(0, s)| with
  // s = x / sqrt(ln 2), so the mean squared length is s^2. Uniform 2-D
  // radius: mean squared radius x^2 / 3.
  Random::seedThisThread(33);
  const double x = 0.6, s2 = x * x / std::log(2.0);
  Moments mean2, mean3, gauss2, gauss3, exponentialByInverse;
  Moments radius2;
  for (long i = 0; i < kDraws; ++i) {
    float a, b, c;
    Create2DGaussianMeanDisplacement(float(x), &a, &b);
    mean2.add(double(a) * a + double(b) * b);
    double p, q, r;
    Create3DGaussianMeanDisplacement(x, &p, &q, &r);
    mean3.add(p * p + q * q + r * r);
    Create2DGaussianDisplacement(float(x), &a, &b);
    gauss2.add(double(a) * a + double(b) * b);
    Create3DGaussianDisplacement(x, &p, &q, &r);
    gauss3.add(p * p + q * q + r * r);
    CreateRandom2D(x, &p, &q);
    radius2.add(p * p + q * q);
    (void)c;
    exponentialByInverse.add(randomNumberAccordingToDistribution([](double u) { return -std::log(1.0 - u); }));
  }
  // Sums of k squared normals of variance v: mean k v, variance 2 k v^2,
  // fourth central moment 12 k v^4 (k + 4).
  auto chiSquare = [](double k, double v) {
    return std::tuple{k * v, 2 * k * v * v, 12 * k * (k + 4) * v * v * v * v};
  };
  auto [m2, v2, f2] = chiSquare(2, x * x / 2);
  expectMoments(mean2, m2, v2, f2, "2-D mean displacement");
  auto [m3, v3, f3] = chiSquare(3, x * x / 3);
  expectMoments(mean3, m3, v3, f3, "3-D mean displacement");
  auto [g1, gv1, gf1] = chiSquare(1, s2);
  expectMoments(gauss2, g1, gv1, gf1, "2-D Gaussian displacement");
  expectMoments(gauss3, g1, gv1, gf1, "3-D Gaussian displacement");
  // r^2 with r = x u: moments of x^2 u^2.
  const double x4 = x * x * x * x;
  const double rm = x * x / 3, rv = x4 * (1.0 / 5 - 1.0 / 9);
  const double rf = x4 * x4 * (1.0 / 9 - 4 * (1.0 / 3) * (1.0 / 7) + 6 * (1.0 / 9) * (1.0 / 5) - 3 / 81.0);
  expectMoments(radius2, rm, rv, rf, "2-D uniform radius");
  expectMoments(exponentialByInverse, 1.0, 1.0, 9.0, "inverse distribution");
}
