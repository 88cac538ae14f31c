// The peak models: analytic derivatives against central differences, the
// values at their centres, and the mapping of a data index to a pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/numeric/TArray.h"
#include "image/peaks/PeakModels.h"

namespace {

// The spirals and position table the models read, installed for one test.
class InstalledSpirals {
public:
  explicit InstalledSpirals(int dim) : mSpiral(25, 368, dim), mT2(20), mPositions(64, 2, RealArraySpace) {
    for (int i = 0; i < 64; ++i) {
      mPositions.data[i] = float(30 + i % 8);
      mPositions.data[64 + i] = float(40 + i / 8);
    }
    gSpiral = &mSpiral;
    mPrevious = gT2Spiral;
    gT2Spiral = &mT2;
    gPositionArray = &mPositions;
  }
  ~InstalledSpirals() {
    gSpiral = nullptr;
    gT2Spiral = mPrevious;
    gPositionArray = nullptr;
  }
  TSpiral& spiral() { return mSpiral; }

private:
  TSpiral mSpiral;
  T2Spiral mT2;
  TArray mPositions;
  T2Spiral* mPrevious = nullptr;
};

struct ModelCase {
  const char* name;
  FitModelFunction model;
  int dim;                // spiral kind the model reads
  std::vector<double> a;  // a[0] unused
};

// One-based value and derivatives of a model at abscissa x.
double Evaluate(FitModelFunction f, double x, std::vector<double> a, std::vector<double>& dyda) {
  dyda.assign(a.size(), NAN);
  double y = NAN;
  f(x, a.data(), &y, dyda.data(), int(a.size()) - 1);
  return y;
}

}  // namespace

TEST(PeakModels, AnalyticDerivativesMatchCentralDifferences) {
  const ModelCase cases[] = {
      {"fgauss2", fgauss2, 2, {0, 12.3, 11.6, 3.2, 10.0, 80.0}},
      {"fexp5", fexp5, 2, {0, 12.3, 11.6, 2.5, 10.0, 80.0}},
      {"fpara", fpara, 2, {0, 12.3, 11.6, 2.0, -50.0, 0.7, 1.3}},
      {"fcone6", fcone6, 2, {0, 12.3, 11.6, 1.5, 2.5, -20.0, 90.0}},
      {"fcos6", fcos6, 2, {0, 12.3, 11.6, -5.0, 40.0, 0.3, 0.25}},
      {"fdonut", fdonut, 2, {0, 12.3, 11.6, -0.4, 100.0, -0.3, -60.0, 3.5}},
      {"fgauss4", fgauss4, 1, {0, 12.3, 3.2, 10.0, 80.0}},
      {"fpara3", fpara3, 1, {0, 12.3, 1.7, -50.0}},
      {"fcone3", fcone3, 1, {0, 12.3, -20.0, 90.0}},
      {"fcos4", fcos4, 1, {0, 12.3, -5.0, 40.0, 0.3}},
      {"fEllipticalGauss2", fEllipticalGauss2, 2, {0, 0.3, -0.2, 70.0, 0.05, 0.01, 0.04, 5.0}},
      {"fEllipticalComplexGauss2",
       fEllipticalComplexGauss2,
       2,
       {0, 0.3, -0.2, 7.0, 0.05, 0.01, 0.04, 1.0, -4.0, 0.03, -0.005, 0.06, 0.5}},
      {"fDoubleEllipticalGauss2",
       fDoubleEllipticalGauss2,
       2,
       {0, 0.3, -0.2, 70.0, 0.05, 0.01, 0.04, 2.6, 1.8, 40.0, 0.08, -0.02, 0.05, 5.0}},
      {"f1DPolynomial3", f1DPolynomial3, 2, {0, 1.5, -0.25, 0.125, -0.01}},
      {"f2gauss2", f2gauss2, 2, {0, 33.2, 42.7, 2.1, 5.0, 60.0, 35.6, 44.1, 30.0}},
      {"f2gauss2s", f2gauss2s, 2, {0, 33.2, 42.7, 2.1, 5.0, 60.0, 35.6, 44.1, 1.6, 30.0}},
  };
  for (const ModelCase& c : cases) {
    InstalledSpirals spirals(c.dim);
    const int n = int(c.a.size()) - 1;
    for (int index = 0; index < 60; index += 1) {
      const double x = index;
      std::vector<double> dyda, ignored;
      NR_ERROR = 0;
      const double y = Evaluate(c.model, x, c.a, dyda);
      ASSERT_EQ(NR_ERROR, 0) << c.name << " index " << index;
      ASSERT_TRUE(std::isfinite(y)) << c.name << " index " << index;
      for (int k = 1; k <= n; ++k) {
        const double h = 1e-6 * std::max(1.0, std::fabs(c.a[size_t(k)]));
        std::vector<double> up = c.a, down = c.a;
        up[size_t(k)] += h;
        down[size_t(k)] -= h;
        const double numeric = (Evaluate(c.model, x, up, ignored) - Evaluate(c.model, x, down, ignored)) /
                               (up[size_t(k)] - down[size_t(k)]);
        const double tolerance = 2e-6 * std::max({1.0, std::fabs(y), std::fabs(dyda[size_t(k)])});
        EXPECT_NEAR(dyda[size_t(k)], numeric, tolerance) << c.name << " index " << index << " a" << k;
      }
    }
  }
}

TEST(PeakModels, ValuesAtTheCentre) {
  InstalledSpirals spirals(2);
  TSpiral& s = spirals.spiral();
  ASSERT_EQ(s.xOffsets[0], 12);
  ASSERT_EQ(s.yOffsets[0], 12);
  std::vector<double> d;

  // Gaussian and exponential: a4 + a5, derivatives 0, 0, 0, 1, 1.
  for (FitModelFunction f : {fgauss2, fexp5}) {
    const std::vector<double> a = {0, 12, 12, 2.5, 7.0, 30.0};
    EXPECT_DOUBLE_EQ(Evaluate(f, 0.0, a, d), 37.0);
    EXPECT_EQ(std::vector<double>(d.begin() + 1, d.end()), (std::vector<double>{0, 0, 0, 1, 1}));
  }
  // The exponential one pixel from its centre.
  int neighbour = -1;
  for (int k = 1; k < s.count && neighbour < 0; ++k)
    if (std::abs(s.xOffsets[k] - 12) + std::abs(s.yOffsets[k] - 12) == 1) neighbour = k;
  ASSERT_GT(neighbour, 0);
  EXPECT_DOUBLE_EQ(Evaluate(fexp5, neighbour, {0, 12, 12, 2.5, 7.0, 30.0}, d), 30.0 * std::exp(-1.0 / 2.5) + 7.0);

  // Cosine: a4 - a3, derivatives 0, 0, -1, 1, 0, 0.
  EXPECT_DOUBLE_EQ(Evaluate(fcos6, 0.0, {0, 12, 12, 4.0, 50.0, 0.2, 0.3}, d), 46.0);
  EXPECT_EQ(std::vector<double>(d.begin() + 1, d.end()), (std::vector<double>{0, 0, -1, 1, 0, 0}));
  // Parabola: -a4.
  EXPECT_DOUBLE_EQ(Evaluate(fpara, 0.0, {0, 12, 12, 200.0, -33.0, 1.0, 1.0}, d), 33.0);
  // Cones: the apex height, and derivative 0 where the slope is undefined.
  EXPECT_DOUBLE_EQ(Evaluate(fcone6, 0.0, {0, 12, 12, 1.0, 1.0, -20.0, 90.0}, d), 90.0);
  EXPECT_EQ(std::vector<double>(d.begin() + 1, d.end()), (std::vector<double>{0, 0, 0, 0, 0, 1}));

  // Donut without its bowl: a Gaussian of height a6 on a4.
  for (int k = 0; k < 40; ++k) {
    const double r2 = std::pow(s.xOffsets[k] - 12.4, 2) + std::pow(s.yOffsets[k] - 11.7, 2);
    EXPECT_NEAR(Evaluate(fdonut, k, {0, 12.4, 11.7, 0.0, 5.0, 0.0, 20.0, 3.0}, d), 20.0 * std::exp(-r2 / 9.0) + 5.0,
                1e-12);
  }
  // A data index of 3.7 is pixel 3.
  const std::vector<double> a = {0, 12.3, 11.6, 3.2, 10.0, 80.0};
  EXPECT_EQ(Evaluate(fgauss2, 3.7, a, d), Evaluate(fgauss2, 3.0, a, d));
}

TEST(PeakModels, OneDimensionalCentres) {
  InstalledSpirals spirals(1);
  ASSERT_EQ(spirals.spiral().xOffsets[0], 12);
  std::vector<double> d;
  EXPECT_DOUBLE_EQ(Evaluate(fcone3, 0.0, {0, 12.0, -20.0, 90.0}, d), 90.0);
  EXPECT_EQ(d[1], 0.0);
  EXPECT_DOUBLE_EQ(Evaluate(fgauss4, 0.0, {0, 12.0, 3.0, 4.0, 50.0}, d), 54.0);
  EXPECT_DOUBLE_EQ(Evaluate(fpara3, 0.0, {0, 12.0, 3.0, -8.0}, d), 8.0);
  EXPECT_DOUBLE_EQ(Evaluate(fcos4, 0.0, {0, 12.0, 3.0, 8.0, 0.4}, d), 5.0);
}

TEST(PeakModels, ComplexModelWithoutImaginaryPartIsTheRealIntensity) {
  InstalledSpirals spirals(2);
  std::vector<double> d;
  const std::vector<double> a = {0, 0.3, -0.2, 7.0, 0.05, 0.01, 0.04, 1.0, 0.0, 0.03, -0.005, 0.06, 0.0};
  for (int k = 0; k < 30; ++k) {
    const double dx = gT2Spiral->xOffsets[k] - 0.3, dy = gT2Spiral->yOffsets[k] + 0.2;
    const double R = 7.0 * std::exp(-(0.05 * dx * dx + 0.02 * dx * dy + 0.04 * dy * dy)) + 1.0;
    EXPECT_NEAR(Evaluate(fEllipticalComplexGauss2, k, a, d), R * R, 1e-12);
    for (int p = 8; p <= 12; ++p) EXPECT_EQ(d[size_t(p)], 0.0) << k << " a" << p;
  }
}

TEST(PeakModels, DataIndexWithoutPixelAbandonsTheFit) {
  std::vector<double> d;
  const std::vector<double> a = {0, 12.3, 11.6, 3.2, 10.0, 80.0};
  {
    InstalledSpirals spirals(2);
    const int count = spirals.spiral().count;
    for (double x : {-1.0, double(count), 1e12, double(NAN)}) {
      NR_ERROR = 0;
      EXPECT_EQ(Evaluate(fgauss2, x, a, d), 0.0) << x;
      EXPECT_EQ(NR_ERROR, 1) << x;
      for (int k = 1; k <= 5; ++k) EXPECT_EQ(d[size_t(k)], 0.0);
    }
    NR_ERROR = 0;
    Evaluate(fEllipticalGauss2, gT2Spiral->count, {0, 0, 0, 1, 1, 0, 1, 0}, d);
    EXPECT_EQ(NR_ERROR, 1);
    NR_ERROR = 0;
    Evaluate(f2gauss2, 64, {0, 30, 40, 2, 1, 1, 31, 41, 1}, d);
    EXPECT_EQ(NR_ERROR, 1);
  }
  // No spiral installed; a one-dimensional spiral for a two-dimensional model.
  NR_ERROR = 0;
  Evaluate(fgauss2, 0.0, a, d);
  EXPECT_EQ(NR_ERROR, 1);
  InstalledSpirals oneDimensional(1);
  NR_ERROR = 0;
  Evaluate(fgauss2, 0.0, a, d);
  EXPECT_EQ(NR_ERROR, 1);
  NR_ERROR = 0;
}

TEST(PeakModels, TablesByShape) {
  EXPECT_EQ(gPeakModels2D[GaussianPeakShape], &fgauss2);
  EXPECT_EQ(gPeakModels2D[ExponentialPeakShape], &fexp5);
  EXPECT_EQ(gPeakModels2D[ParabolaPeakShape], &fpara);
  EXPECT_EQ(gPeakModels2D[ConePeakShape], &fcone6);
  EXPECT_EQ(gPeakModels2D[CosinePeakShape], &fcos6);
  EXPECT_EQ(gPeakModels2D[DonutPeakShape], &fdonut);
  EXPECT_EQ(gPeakModels1D[GaussianPeakShape], &fgauss4);
  EXPECT_EQ(gPeakModels1D[ExponentialPeakShape], nullptr);
  EXPECT_EQ(gPeakModels1D[ParabolaPeakShape], &fpara3);
  EXPECT_EQ(gPeakModels1D[ConePeakShape], &fcone3);
  EXPECT_EQ(gPeakModels1D[CosinePeakShape], &fcos4);
}
