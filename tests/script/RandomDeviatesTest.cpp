// The Park-Miller deviates: the generator's sequence from its fixed start,
// the normal deviate against scipy's inverse normal distribution, the
// values a fresh program draws first, the distributions over many draws and
// Poisson's failures and large means.

#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "core/numeric/RandomDeviates.h"
#include "tests/support/TestPaths.h"

namespace randomDeviatesTest {

constexpr int64_t kStart = 123456789;

// Puts the generator where a fresh program has it, and back afterwards, so
// that the tests do not depend on one another.
class FreshGenerator : public ::testing::Test {
protected:
  void SetUp() override {
    mSaved = ParkMillerState();
    SetParkMillerState(kStart);
  }
  void TearDown() override { SetParkMillerState(mSaved); }

private:
  int64_t mSaved = 0;
};

struct Moments {
  double mean = 0.0;
  double variance = 0.0;
};

template <class Draw>
Moments Sample(int n, Draw draw) {
  double sum = 0.0, sumSq = 0.0;
  std::vector<double> values(n);
  for (double& v : values) {
    v = double(draw());
    sum += v;
  }
  const double mean = sum / n;
  for (double v : values) sumSq += (v - mean) * (v - mean);
  return {mean, sumSq / (n - 1)};
}

TEST_F(FreshGenerator, StepsAsTheMinimalStandardGenerator) {
  EXPECT_EQ(Random(), 115541394);
  EXPECT_EQ(Random(), 283598515);
  EXPECT_EQ(Random(), 1523151587);
  EXPECT_EQ(Random(), 652633738);
  // Schrage's step agrees with the plain product over a long run, also at
  // the ends of the state's range.
  std::minstd_rand reference(kStart);
  SetParkMillerState(kStart);
  for (int i = 0; i < 100000; ++i) ASSERT_EQ(Random(), int64_t(reference())) << i;
  for (int64_t s : {int64_t(1), int64_t(2147483646)}) {
    SetParkMillerState(s);
    EXPECT_EQ(Random(), s * 48271 % 2147483647) << s;
  }
  // States the generator never takes are refused.
  SetParkMillerState(kStart);
  for (int64_t s : {int64_t(0), int64_t(-5), int64_t(2147483647)}) SetParkMillerState(s);
  EXPECT_EQ(ParkMillerState(), kStart);
}

TEST_F(FreshGenerator, FirstValuesOfAFreshProgram) {
  EXPECT_NEAR(Normal(0.0, 1.0), -1.6090459, 5e-8);
  SetParkMillerState(kStart);
  EXPECT_NEAR(Exponential(1.0), 0.0553047, 1e-7);
  SetParkMillerState(kStart);
  EXPECT_EQ(Poisson(1.0), 2);
  EXPECT_EQ(ParkMillerState(), 1523151587) << "k + 1 steps for the result k";
}

TEST_F(FreshGenerator, NormalFollowsTheInverseNormalDistribution) {
  QFile file(SourceTreePath("tests/script/park_miller_normal.txt"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  QTextStream in(&file);
  int cases = 0;
  while (!in.atEnd()) {
    const QStringList f = in.readLine().split(' ', Qt::SkipEmptyParts);
    if (f.size() != 2) continue;
    SetParkMillerState(f[0].toLongLong());
    const double z = Normal(0.0, 1.0);
    // The approximation's own error peaks at 1.5008e-8 (near |z| = 1.85).
    EXPECT_NEAR(z, f[1].toDouble(), 1.51e-8) << "state after " << f[0].toStdString();
    ++cases;
  }
  EXPECT_GT(cases, 400);
  // Mean and spread scale the deviate; sigma 0 gives the mean and still steps.
  SetParkMillerState(kStart);
  const double z = Normal(0.0, 1.0);
  SetParkMillerState(kStart);
  EXPECT_DOUBLE_EQ(Normal(3.0, 2.0), 3.0 + 2.0 * z);
  EXPECT_EQ(Normal(5.0, 0.0), 5.0);
  EXPECT_EQ(ParkMillerState(), 283598515);
}

TEST_F(FreshGenerator, FailedPoissonCallsDoNotStep) {
  const double expected = [] {
    const double z = Normal(0.0, 1.0);
    SetParkMillerState(kStart);
    return z;
  }();
  for (double mean : {0.0, -2.0, std::nan(""), std::numeric_limits<double>::infinity(),
                      -std::numeric_limits<double>::infinity(), 1e30}) {
    EXPECT_EQ(Poisson(mean), -1) << mean;
    EXPECT_EQ(ParkMillerState(), kStart) << mean;
  }
  EXPECT_EQ(Normal(0.0, 1.0), expected);
  // Exponential of mean 0 is 0 and steps.
  SetParkMillerState(kStart);
  EXPECT_EQ(Exponential(0.0), 0.0);
  EXPECT_NE(ParkMillerState(), kStart);
}

// Means and spreads of 10^5 draws, within five standard errors.
TEST_F(FreshGenerator, DistributionsOverManyDraws) {
  constexpr int n = 100000;
  const Moments normal = Sample(n, [] { return Normal(2.0, 3.0); });
  EXPECT_NEAR(normal.mean, 2.0, 5 * 3.0 / std::sqrt(n));
  EXPECT_NEAR(normal.variance, 9.0, 5 * 9.0 * std::sqrt(2.0 / n));
  const Moments exponential = Sample(n, [] { return Exponential(0.5); });
  EXPECT_NEAR(exponential.mean, 0.5, 5 * 0.5 / std::sqrt(n));
  // The variance of the sample variance of an exponential is 8 s^4 / n.
  EXPECT_NEAR(exponential.variance, 0.25, 5 * 0.25 * std::sqrt(8.0 / n));
  for (double mean : {0.5, 3.0, 40.0, 9999.0, 10001.0, 2.5e5, 1e9}) {
    // The counting method costs a step per unit of the mean: fewer draws there.
    const int draws = mean <= kPoissonRejectionMean && mean > 100.0 ? 3000 : n;
    const Moments poisson = Sample(draws, [mean] { return Poisson(mean); });
    // Var(sample variance) of a Poisson law: (mu + 2 mu^2) / n.
    EXPECT_NEAR(poisson.mean, mean, 5 * std::sqrt(mean / draws)) << mean;
    EXPECT_NEAR(poisson.variance, mean, 5 * std::sqrt((mean + 2 * mean * mean) / draws)) << mean;
  }
  // P(0) of a mean of 0.5 is e^-0.5.
  int zeros = 0;
  for (int i = 0; i < n; ++i) zeros += Poisson(0.5) == 0;
  const double p = std::exp(-0.5);
  EXPECT_NEAR(zeros / double(n), p, 5 * std::sqrt(p * (1 - p) / n));
}

// Above 10^4 a draw costs a few steps whatever the mean, and an infinite
// mean is refused at once.
TEST_F(FreshGenerator, LargeMeansDrawInBoundedTime) {
  EXPECT_NEAR(double(Poisson(1e12)), 1e12, 10 * 1e6);
  EXPECT_NEAR(double(Poisson(4e18)), 4e18, 10 * 2e9);
  int64_t most = 0;
  for (int i = 0; i < 2000; ++i) {
    const int64_t start = ParkMillerState();
    (void)Poisson(1e6);
    std::minstd_rand replay(static_cast<std::minstd_rand::result_type>(start));
    int64_t steps = 1;
    while (int64_t(replay()) != ParkMillerState() && steps < 1000) ++steps;
    most = std::max(most, steps);
  }
  EXPECT_LT(most, 40);
}

}  // namespace randomDeviatesTest
