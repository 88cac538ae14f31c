// The tabulated elastic and absorptive amplitudes and the metric and
// interpolation helpers of the Bloch-wave calculation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "simulation/cbed/AtomScatteringFactor.h"
#include "tests/crystal/CrystalTestSupport.h"

namespace {

double Beta(double kV) { return std::sqrt(1.0 - 261127.0 / ((1022.0 + kV) * kV + 261127.0)); }

// Five-Gaussian electron factors (International Tables C 4.3.2.2, Peng et
// al.), a1..a5 then b1..b5, copied from the source table for this check.
struct Fit {
  const char* symbol;
  double a[5], b[5];
};
const Fit kFits[] = {
    {"Si", {0.2519, 0.6372, 1.3795, 2.5082, 1.0500}, {0.3075, 2.0174, 9.6746, 29.3744, 80.4732}},
    {"Cu", {0.4314, 1.3208, 1.5236, 1.4671, 0.8562}, {0.2694, 1.9223, 7.3474, 28.9892, 90.6246}},
    {"Au", {0.9674, 1.8916, 3.3993, 3.0524, 1.2607}, {0.2358, 1.4712, 5.6758, 18.7119, 61.5286}},
};

}  // namespace

TEST(AtomScatteringFactor, StatusCodesAndLimits) {
  EnsureCrystalResources();
  double f = -1, fa = -1;
  struct Case {
    const char* symbol;
    double B, s, kV;
    int status;
    bool zero;
  } cases[] = {
      {"Cu", 0.5, 0.3, 200, 0, false},  {"Cu", 2.0, 0.3, 200, 0, false},  // B = 2.0 accepted
      {"Cu", 2.01, 0.3, 200, 2, true},  {"Cu", -0.1, 0.3, 200, 2, true},
      {"Cu", 0.5, -0.1, 200, 3, true},  {"Cu", 0.5, 0.3, -1, 4, true},   {"Cu", 0.5, 0.3, 10001, 4, true},
      {"Xx", 0.5, 0.3, 200, 1, true},   {"Cu", 0.1, 6.0, 200, 0, false},  // s = 6.0 accepted
      {"Cu", 0.1, 6.01, 200, 0, true},  {"Cu", 2.0, 1.8, 200, 0, true},    // B s^2 above 6
      {"Xx", 3.0, -1, -1, 4, true},  // the highest code wins
  };
  for (const Case& c : cases) {
    EXPECT_EQ(atomScatteringFactor(c.symbol, c.B, c.s, c.kV, f, fa), c.status) << c.symbol << " " << c.B << " " << c.s;
    if (c.zero) {
      EXPECT_EQ(f, 0.0);
      EXPECT_EQ(fa, 0.0);
    } else {
      EXPECT_GT(f, 0.0) << c.B << " " << c.s;
    }
  }
  // kV = 0: status 0 and no velocity factor.
  double f0, fa0, f200, fa200;
  ASSERT_EQ(atomScatteringFactor("Cu", 0.5, 0.3, 0, f0, fa0), 0);
  ASSERT_EQ(atomScatteringFactor("Cu", 0.5, 0.3, 200, f200, fa200), 0);
  EXPECT_DOUBLE_EQ(f0, f200);
  EXPECT_NEAR(fa200 * Beta(200), fa0, 1e-12);
  // B below 0.05: elastic only.
  ASSERT_EQ(atomScatteringFactor("Cu", 0.0, 0.3, 200, f, fa), 0);
  EXPECT_GT(f, 0.0);
  EXPECT_EQ(fa, 0.0);
}

TEST(AtomScatteringFactor, ElasticAmplitudeFollowsTheTable) {
  EnsureCrystalResources();
  // On grid points the interpolation returns the stored value.
  for (int k : {0, 3, 10, 15, 20, 26}) {
    double f, fa;
    const double s = kElasticTableS[k], B = 0.1;
    ASSERT_EQ(atomScatteringFactor("Cu", B, s, 200, f, fa), 0);
    EXPECT_NEAR(f, ElasticTableValue(29, k) * std::exp(-B * s * s) / 1000.0, 1e-12) << k;
  }
  EXPECT_EQ(ElasticTableValue(6, 0), 2509);
  EXPECT_EQ(ElasticTableValue(79, 0), 10571);
  EXPECT_EQ(ElasticTableValue(1, 26), 1);
  // Between grid points, within 1 % of the five-Gaussian factors for s <= 1.
  for (const Fit& fit : kFits)
    for (double s = 0.0; s <= 1.0; s += 0.037) {
      const double B = 0.7;
      double f, fa, expected = 0;
      for (int i = 0; i < 5; ++i) expected += fit.a[i] * std::exp(-fit.b[i] * s * s);
      expected *= std::exp(-B * s * s);
      ASSERT_EQ(atomScatteringFactor(fit.symbol, B, s, 200, f, fa), 0);
      EXPECT_NEAR(f, expected, 0.01 * expected) << fit.symbol << " s = " << s;
    }
}

TEST(AtomScatteringFactor, AbsorptiveRatiosDecodeAndInterpolate) {
  EnsureCrystalResources();
  // Hydrogen's first row as the table file decodes it.
  const double hydrogen[6] = {8.77e-5, 2.09e-4, 3.52e-4, 6.37e-4, 9.46e-4, 1.217e-3};
  for (int j = 0; j < 6; ++j) EXPECT_NEAR(AbsorptiveTableRatio(1, 0, j), hydrogen[j], 0.006 * hydrogen[j]) << j;
  // On the grid nodes the interpolation gives R f / beta exactly.
  for (int i : {0, 2, 4, 5}) {
    for (int j : {1, 2, 3, 5}) {
      const double B = kAbsorptiveTableB[j], s = std::sqrt(kAbsorptiveTableBS2[i] / B);
      double f, fa;
      ASSERT_EQ(atomScatteringFactor("Si", B, s, 100, f, fa), 0);
      EXPECT_NEAR(fa, AbsorptiveTableRatio(14, i, j) * f / Beta(100), 1e-6 * std::fabs(fa) + 1e-12) << i << " " << j;
    }
  }
  // Magnitudes of the ratio fAbs / f against the table's notes.
  struct Case {
    const char* symbol;
    double B, s, kV, ratio;
  } cases[] = {{"Si", 0.5, 0.0, 100, 0.0084}, {"Si", 0.5, 0.0, 300, 0.0059}, {"Si", 0.5, 0.26, 100, 0.024},
               {"Cu", 0.55, 0.0, 100, 0.033},  {"Au", 0.6, 0.0, 100, 0.097}};
  for (const Case& c : cases) {
    double f, fa;
    ASSERT_EQ(atomScatteringFactor(c.symbol, c.B, c.s, c.kV, f, fa), 0);
    EXPECT_NEAR(fa / f, c.ratio, 0.05 * c.ratio) << c.symbol << " " << c.s << " " << c.kV;
  }
  // Large B s^2 (from 2 to 6) uses the outer rows and stays continuous at 2.
  double below, above, f, fa;
  ASSERT_EQ(atomScatteringFactor("Fe", 1.0, std::sqrt(1.999), 200, f, below), 0);
  below /= f;
  ASSERT_EQ(atomScatteringFactor("Fe", 1.0, std::sqrt(2.001), 200, f, above), 0);
  above /= f;
  EXPECT_NEAR(below, above, 0.02 * std::fabs(below) + 1e-4);
}

TEST(CrystalMetric, TensorsLengthsAnglesAndConversions) {
  // Hexagonal cell: a* and b* make 60 degrees, a and b 120.
  float cell[6] = {3.0f, 3.0f, 5.0f, 0.0f, 0.0f, float(std::cos(2 * M_PI / 3))};
  ASSERT_EQ(metrim(cell), 0);
  float a[3] = {1, 0, 0}, b[3] = {0, 1, 0}, c[3] = {0, 0, 1};
  EXPECT_NEAR(scale(0, a), 3.0, 1e-6);
  EXPECT_NEAR(angle(0, a, b), -0.5, 1e-6);
  EXPECT_NEAR(angle(1, a, b), 0.5, 1e-6);
  EXPECT_NEAR(scale(1, c), 0.2, 1e-7);
  EXPECT_NEAR(scale(1, a), 2.0 / (3.0 * std::sqrt(3.0)), 1e-6);
  EXPECT_NEAR(cross(0, a, b), 9.0 * std::sqrt(3.0) / 2.0, 1e-5);
  int ia[3] = {1, 1, 0}, ib[3] = {1, 0, 0};
  EXPECT_NEAR(scalei(0, ia), 3.0, 1e-6);  // a + b of a hexagonal cell
  EXPECT_NEAR(sumi(gDirectMetric, ia, ib), 4.5, 1e-5);
  EXPECT_NEAR(anglei(0, ia, ib), 0.5, 1e-6);
  // Direct components to reciprocal ones and back.
  float u[3] = {1, 2, 3}, covariant[3], back[3];
  trans(gDirectMetric, u, covariant);
  trans(gReciprocalMetric, covariant, back);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], u[i], 1e-5);
  // A singular table is refused and the output kept.
  double singular[9] = {1, 2, 3, 2, 4, 6, 0, 0, 1}, out[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
  EXPECT_EQ(invert(singular, out), -1);
  EXPECT_EQ(out[0], 7.0);
}

TEST(CrystalMetric, InterpolationAndComplexInverse) {
  // Lagrange forms reproduce polynomials of their order.
  double xg3[3] = {0.0, 0.5, 2.0}, xg4[4] = {0.0, 0.5, 1.0, 3.0}, yg[3] = {1.0, 2.0, 4.0};
  auto p = [](double x) { return 2 - x + 0.5 * x * x; };
  float f3[3], f4[4], block[12];
  for (int i = 0; i < 3; ++i) f3[i] = float(p(xg3[i]));
  for (int i = 0; i < 4; ++i) f4[i] = float(p(xg4[i]) + xg4[i] * xg4[i] * xg4[i]);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) block[4 * r + c] = float(p(xg3[c]) * yg[r] * yg[r]);
  EXPECT_NEAR(qqint(xg3, 1.3, f3), p(1.3), 1e-5);
  EXPECT_NEAR(cint(xg4, 1.7, f4), p(1.7) + 1.7 * 1.7 * 1.7, 1e-4);
  EXPECT_NEAR(biqint(1.3, 2.5, xg3, yg, block), p(1.3) * 6.25, 1e-4);
  // A complex 3 x 3 inverse (row stride 4) times the matrix is the identity.
  DCmplx m[12] = {{2, 1}, {0, 1}, {1, 0}, {}, {1, 0}, {3, -1}, {0, 2}, {}, {0, 0}, {1, 1}, {4, 0}, {}};
  DCmplx inverse[12];
  std::copy(m, m + 12, inverse);
  ASSERT_EQ(inv2(4, 3, inverse, nullptr), 1);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      double re = 0, im = 0;
      for (int k = 0; k < 3; ++k) {
        const DCmplx a = m[4 * r + k], b = inverse[4 * k + c];
        re += a.re * b.re - a.im * b.im;
        im += a.re * b.im + a.im * b.re;
      }
      EXPECT_NEAR(re, r == c ? 1.0 : 0.0, 1e-12);
      EXPECT_NEAR(im, 0.0, 1e-12);
    }
  DCmplx zero[4] = {{1, 0}, {2, 0}, {2, 0}, {4, 0}};
  EXPECT_EQ(inv2(2, 2, zero, nullptr), 0);
}
