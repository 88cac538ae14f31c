// The Levenberg-Marquardt engine: its steps, damping, failures and
// covariance, and its optimum against scipy's.
#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>
#include <cmath>
#include <vector>

#include "image/peaks/LevenbergMarquardt.h"
#include "image/peaks/PeakModels.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

// y = a1 + a2·x.
void LineModel(double x, double a[], double* y, double dyda[], int) {
  *y = a[1] + a[2] * x;
  dyda[1] = 1.0;
  dyda[2] = x;
}

// The same line with derivatives of the wrong sign: every step goes uphill.
void UphillLineModel(double x, double a[], double* y, double dyda[], int) {
  *y = a[1] + a[2] * x;
  dyda[1] = -1.0;
  dyda[2] = -x;
}

// a1 for x < 2, a2 from there on: a diagonal curvature matrix.
void TwoLevelModel(double x, double a[], double* y, double dyda[], int) {
  const bool first = x < 2.0;
  *y = first ? a[1] : a[2];
  dyda[1] = first ? 1.0 : 0.0;
  dyda[2] = first ? 0.0 : 1.0;
}

// One-based data of a fit and its matrices, freed at the end of the test.
struct FitData {
  int n;
  int parameters;
  double* x;
  double* y;
  double* sig;
  double* a;
  int* list;
  double** covar;
  double** alpha;

  FitData(int points, int ma) : n(points), parameters(ma) {
    x = dvector(1, n);
    y = dvector(1, n);
    sig = dvector(1, n);
    a = dvector(1, ma);
    list = new int[size_t(ma) + 1];
    covar = dmatrix(1, ma, 1, ma);
    alpha = dmatrix(1, ma, 1, ma);
    for (int i = 1; i <= n; ++i) sig[i] = 1.0;
    for (int k = 1; k <= ma; ++k) list[k] = k;
  }
  ~FitData() {
    free_dvector(x, 1, n);
    free_dvector(y, 1, n);
    free_dvector(sig, 1, n);
    free_dvector(a, 1, parameters);
    delete[] list;
    free_dmatrix(covar, 1, parameters, 1, parameters);
    free_dmatrix(alpha, 1, parameters, 1, parameters);
  }
  // Points on the line y = 2 + 3x with a small wobble, so that chi-square
  // at the optimum is not zero.
  void Line() {
    for (int i = 1; i <= n; ++i) {
      x[i] = i - 1;
      y[i] = 2.0 + 3.0 * x[i] + ((i % 2) ? 0.25 : -0.25);
    }
  }
};

}  // namespace

TEST(LevenbergMarquardt, FirstCallDampsByTheOutcomeOfItsStep) {
  // Accepted: from a poor start the first step lowers chi-square.
  {
    FitData d(6, 2);
    d.Line();
    d.a[1] = 0.0;
    d.a[2] = 0.0;
    LevenbergMarquardtFit fit;
    double chisq = 0.0, lambda = -1.0;
    fit.mrqmin(d.x, d.y, d.sig, d.n, d.a, 2, d.list, 2, d.covar, d.alpha, &chisq, LineModel, &lambda);
    EXPECT_EQ(NR_ERROR, 0);
    EXPECT_DOUBLE_EQ(lambda, 1e-4);
    double start = 0.0;
    for (int i = 1; i <= d.n; ++i) start += d.y[i] * d.y[i];
    EXPECT_LT(chisq, 0.01 * start);
    EXPECT_NE(d.a[1], 0.0);
    EXPECT_DOUBLE_EQ(fit.BestChiSquare(), chisq);
  }
  // Rejected: a step that raises chi-square.
  {
    FitData d(6, 2);
    d.Line();
    d.a[1] = 1.0;
    d.a[2] = 2.0;
    LevenbergMarquardtFit fit;
    double chisq = 0.0, lambda = -1.0;
    fit.mrqmin(d.x, d.y, d.sig, d.n, d.a, 2, d.list, 2, d.covar, d.alpha, &chisq, UphillLineModel, &lambda);
    EXPECT_EQ(NR_ERROR, 0);
    EXPECT_DOUBLE_EQ(lambda, 1e-2);
    EXPECT_EQ(d.a[1], 1.0);
    EXPECT_EQ(d.a[2], 2.0);
  }
}

TEST(LevenbergMarquardt, RejectedAndEqualStepsKeepTheBestState) {
  struct Case {
    const char* what;
    FitModelFunction model;
    double a1, a2;
  };
  // Uphill: chi-square rises. At the exact optimum of a line through exact
  // points: the step is zero and chi-square stays equal, which counts as
  // rejected too.
  const Case cases[] = {{"uphill step", UphillLineModel, 1.0, 2.0}, {"equal step", LineModel, 2.0, 3.0}};
  for (const Case& c : cases) {
    FitData d(6, 2);
    d.Line();
    if (c.model == LineModel)
      for (int i = 1; i <= d.n; ++i) d.y[i] = 2.0 + 3.0 * d.x[i];
    d.a[1] = c.a1;
    d.a[2] = c.a2;
    LevenbergMarquardtFit fit;
    double chisq = 0.0, lambda = -1.0;
    fit.mrqmin(d.x, d.y, d.sig, d.n, d.a, 2, d.list, 2, d.covar, d.alpha, &chisq, c.model, &lambda);
    EXPECT_DOUBLE_EQ(lambda, 1e-2) << c.what;
    ASSERT_EQ(NR_ERROR, 0) << c.what;
    const double a1 = d.a[1], a2 = d.a[2], best = chisq, before = lambda;
    const double alpha[4] = {d.alpha[1][1], d.alpha[1][2], d.alpha[2][1], d.alpha[2][2]};
    const double beta[2] = {fit.Beta()[1], fit.Beta()[2]};
    for (int k = 0; k < 3; ++k) {
      const double lambdaBefore = lambda;
      fit.mrqmin(d.x, d.y, d.sig, d.n, d.a, 2, d.list, 2, d.covar, d.alpha, &chisq, c.model, &lambda);
      ASSERT_EQ(NR_ERROR, 0) << c.what;
      EXPECT_DOUBLE_EQ(lambda, lambdaBefore * 10.0) << c.what;
    }
    EXPECT_GT(lambda, before) << c.what;
    EXPECT_EQ(d.a[1], a1) << c.what;
    EXPECT_EQ(d.a[2], a2) << c.what;
    EXPECT_EQ(chisq, best) << c.what;
    EXPECT_EQ(fit.BestChiSquare(), best) << c.what;
    EXPECT_EQ(d.alpha[1][1], alpha[0]) << c.what;
    EXPECT_EQ(d.alpha[1][2], alpha[1]) << c.what;
    EXPECT_EQ(d.alpha[2][1], alpha[2]) << c.what;
    EXPECT_EQ(d.alpha[2][2], alpha[3]) << c.what;
    EXPECT_EQ(fit.Beta()[1], beta[0]) << c.what;
    EXPECT_EQ(fit.Beta()[2], beta[1]) << c.what;
  }
}

TEST(LevenbergMarquardt, BadListsAreRefusedBeforeAnythingChanges) {
  struct Case {
    const char* what;
    int ma, mfit;
    std::vector<int> list;  // one-based: entry 0 unused
    const char* message;
  };
  const Case cases[] = {
      {"duplicate", 2, 2, {0, 1, 1}, "Bad LISTA permutation in MRQMIN-1"},
      {"number above ma", 2, 2, {0, 1, 3}, "Bad LISTA permutation in MRQMIN-2"},
      {"number 0", 2, 1, {0, 0, 0}, "Bad LISTA permutation in MRQMIN-2"},
      {"more fitted than parameters", 2, 3, {0, 1, 2, 1}, "Bad LISTA permutation in MRQMIN-2"},
  };
  for (const Case& c : cases) {
    CapturingMessageSink sink;
    FitData d(6, 2);
    d.Line();
    d.a[1] = 0.5;
    d.a[2] = 0.25;
    std::vector<int> list = c.list;
    LevenbergMarquardtFit fit;
    double chisq = 0.0, lambda = -1.0;
    fit.mrqmin(d.x, d.y, d.sig, d.n, d.a, c.ma, list.data(), c.mfit, d.covar, d.alpha, &chisq, LineModel, &lambda);
    EXPECT_EQ(NR_ERROR, 1) << c.what;
    EXPECT_TRUE(sink.log().contains(c.message)) << c.what << ": " << sink.log().toStdString();
    EXPECT_EQ(lambda, -1.0) << c.what;
    EXPECT_EQ(d.a[1], 0.5) << c.what;
    EXPECT_EQ(d.a[2], 0.25) << c.what;
    EXPECT_EQ(list, c.list) << c.what;
    EXPECT_FALSE(fit.InProgress()) << c.what;
  }
}

TEST(LevenbergMarquardt, ListIsCompletedAndFixedParametersStay) {
  FitData d(6, 2);
  d.Line();
  d.a[1] = 2.0;  // fixed
  d.a[2] = 0.0;
  int list[3] = {0, 2, 0};
  LevenbergMarquardtFit fit;
  double chisq = 0.0, lambda = -1.0;
  for (int k = 0; k < 10; ++k) {
    fit.mrqmin(d.x, d.y, d.sig, d.n, d.a, 2, list, 1, d.covar, d.alpha, &chisq, LineModel, &lambda);
    ASSERT_EQ(NR_ERROR, 0);
  }
  EXPECT_EQ(list[2], 1);
  EXPECT_EQ(d.a[1], 2.0);
  // With a1 = 2 fixed, a2 = Σ x (y - 2) / Σ x².
  double sxy = 0.0, sxx = 0.0;
  for (int i = 1; i <= d.n; ++i) {
    sxy += d.x[i] * (d.y[i] - 2.0);
    sxx += d.x[i] * d.x[i];
  }
  EXPECT_NEAR(d.a[2], sxy / sxx, 1e-12);
  lambda = 0.0;
  fit.mrqmin(d.x, d.y, d.sig, d.n, d.a, 2, list, 1, d.covar, d.alpha, &chisq, LineModel, &lambda);
  ASSERT_EQ(NR_ERROR, 0);
  // The covariance sits at the fitted parameter; the fixed one has none.
  EXPECT_NEAR(d.covar[2][2], 1.0 / sxx, 1e-15);
  EXPECT_EQ(d.covar[1][1], 0.0);
  EXPECT_EQ(d.covar[1][2], 0.0);
  EXPECT_FALSE(fit.InProgress());
}

TEST(LevenbergMarquardt, FinalCallGivesTheInverseCurvature) {
  FitData d(5, 2);
  for (int i = 1; i <= d.n; ++i) {
    d.x[i] = i - 1;
    d.y[i] = i < 3 ? 4.0 + 0.1 * i : -1.0 - 0.2 * i;
    d.sig[i] = 0.5 * i;
  }
  d.a[1] = 0.0;
  d.a[2] = 0.0;
  LevenbergMarquardtFit fit;
  double chisq = 0.0, lambda = -1.0;
  for (int k = 0; k < 20; ++k)
    fit.mrqmin(d.x, d.y, d.sig, d.n, d.a, 2, d.list, 2, d.covar, d.alpha, &chisq, TwoLevelModel, &lambda);
  const double best = chisq, a1 = d.a[1], a2 = d.a[2];
  lambda = 0.0;
  fit.mrqmin(d.x, d.y, d.sig, d.n, d.a, 2, d.list, 2, d.covar, d.alpha, &chisq, TwoLevelModel, &lambda);
  ASSERT_EQ(NR_ERROR, 0);
  EXPECT_FALSE(fit.InProgress());
  EXPECT_EQ(chisq, best);
  EXPECT_EQ(d.a[1], a1);
  EXPECT_EQ(d.a[2], a2);
  // alpha is diagonal: Σ 1/σ² over each level's points.
  const double w1 = 1.0 / 0.25 + 1.0 / 1.0;
  const double w2 = 1.0 / 2.25 + 1.0 / 4.0 + 1.0 / 6.25;
  EXPECT_DOUBLE_EQ(d.alpha[1][1], w1);
  EXPECT_DOUBLE_EQ(d.alpha[2][2], w2);
  EXPECT_EQ(d.alpha[1][2], 0.0);
  EXPECT_DOUBLE_EQ(d.covar[1][1], 1.0 / w1);
  EXPECT_DOUBLE_EQ(d.covar[2][2], 1.0 / w2);
  EXPECT_EQ(d.covar[1][2], 0.0);
  EXPECT_EQ(d.covar[2][1], 0.0);
  // The weighted means.
  EXPECT_NEAR(d.a[1], (4.1 / 0.25 + 4.2 / 1.0) / w1, 1e-10);
}

TEST(LevenbergMarquardt, FlagFormFitsOnlyFlaggedParameters) {
  FitData d(6, 2);
  d.Line();
  d.a[1] = 0.0;
  d.a[2] = 3.0;  // fixed
  int flags[3] = {0, 1, 0};
  LevenbergMarquardtFit fit;
  double chisq = 0.0, lambda = -1.0;
  for (int k = 0; k < 10; ++k)
    fit.mrqmin(d.x, d.y, d.sig, d.n, d.a, flags, 2, d.covar, d.alpha, &chisq, LineModel, &lambda);
  ASSERT_EQ(NR_ERROR, 0);
  EXPECT_EQ(d.a[2], 3.0);
  EXPECT_NEAR(d.a[1], 2.0, 1e-12);  // the wobble averages out over 6 points
  lambda = 0.0;
  fit.mrqmin(d.x, d.y, d.sig, d.n, d.a, flags, 2, d.covar, d.alpha, &chisq, LineModel, &lambda);
  ASSERT_EQ(NR_ERROR, 0);
  EXPECT_NEAR(d.covar[1][1], 1.0 / 6.0, 1e-15);
  EXPECT_EQ(d.covar[2][2], 0.0);
  EXPECT_EQ(d.covar[1][2], 0.0);
}

TEST(LevenbergMarquardt, CovsrtSpreadsTheBlockOverFlaggedParameters) {
  double** c = dmatrix(1, 3, 1, 3);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) c[i][j] = 99.0;
  c[1][1] = 1.0;
  c[1][2] = c[2][1] = 0.5;
  c[2][2] = 2.0;
  int flags[4] = {0, 1, 0, 1};
  covsrt(c, 3, flags, 2);
  const double expected[3][3] = {{1.0, 0.0, 0.5}, {0.0, 0.0, 0.0}, {0.5, 0.0, 2.0}};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(c[i][j], expected[i - 1][j - 1]) << i << "," << j;
  free_dmatrix(c, 1, 3, 1, 3);
}

TEST(LevenbergMarquardt, GaussJordan) {
  double** a = dmatrix(1, 2, 1, 2);
  double** b = dmatrix(1, 2, 1, 1);
  auto set = [&](double a11, double a12, double a21, double a22, double b1, double b2) {
    a[1][1] = a11;
    a[1][2] = a12;
    a[2][1] = a21;
    a[2][2] = a22;
    b[1][1] = b1;
    b[2][1] = b2;
    NR_ERROR = 0;
    gaussj(a, 2, b, 1);
  };
  set(0, 0, 0, 0, 1, 2);
  EXPECT_EQ(NR_ERROR, 1) << "zero matrix";
  set(1, 1, 1, 1, 1, 2);
  EXPECT_EQ(NR_ERROR, 1) << "equal entries (singular)";
  set(NAN, 1, 1, 1, 1, 2);
  EXPECT_EQ(NR_ERROR, 1) << "NaN entry";
  set(1, 0, 0, 1, 5, -7);
  EXPECT_EQ(NR_ERROR, 0);
  EXPECT_EQ(a[1][1], 1.0);
  EXPECT_EQ(a[1][2], 0.0);
  EXPECT_EQ(a[2][1], 0.0);
  EXPECT_EQ(a[2][2], 1.0);
  EXPECT_EQ(b[1][1], 5.0);
  EXPECT_EQ(b[2][1], -7.0);
  // [[2, 1], [1, 3]]⁻¹ = [[3, -1], [-1, 2]] / 5; with a row exchange first.
  set(1, 3, 2, 1, 7, 4);
  EXPECT_EQ(NR_ERROR, 0);
  EXPECT_NEAR(a[1][1], -0.2, 1e-15);
  EXPECT_NEAR(a[1][2], 0.6, 1e-15);
  EXPECT_NEAR(a[2][1], 0.4, 1e-15);
  EXPECT_NEAR(a[2][2], -0.2, 1e-15);
  EXPECT_NEAR(b[1][1], 1.0, 1e-15);
  EXPECT_NEAR(b[2][1], 2.0, 1e-15);
  free_dmatrix(a, 1, 2, 1, 2);
  free_dmatrix(b, 1, 2, 1, 1);
}

TEST(LevenbergMarquardt, UnusableDataAndSingularSystemsAbandonTheFit) {
  struct Case {
    const char* what;
    int point;
    double sig, y;
  };
  const Case cases[] = {{"zero sigma", 3, 0.0, 1.0},          {"negative sigma", 2, -1.0, 1.0},
                        {"NaN sigma", 1, NAN, 1.0},           {"infinite sigma", 4, INFINITY, 1.0},
                        {"tiny sigma", 4, 1e-200, 1.0},       {"NaN value", 5, 1.0, NAN},
                        {"infinite value", 6, 1.0, -INFINITY}};
  for (const Case& c : cases) {
    FitData d(6, 2);
    d.Line();
    d.sig[c.point] = c.sig;
    d.y[c.point] = c.y;
    d.a[1] = 0.0;
    d.a[2] = 0.0;
    LevenbergMarquardtFit fit;
    double chisq = 0.0, lambda = -1.0;
    fit.mrqmin(d.x, d.y, d.sig, d.n, d.a, 2, d.list, 2, d.covar, d.alpha, &chisq, LineModel, &lambda);
    EXPECT_EQ(NR_ERROR, 1) << c.what;
    EXPECT_EQ(d.a[1], 0.0) << c.what;
    EXPECT_FALSE(fit.InProgress()) << c.what;
    // A step without a fit under way is refused too.
    lambda = 0.001;
    fit.mrqmin(d.x, d.y, d.sig, d.n, d.a, 2, d.list, 2, d.covar, d.alpha, &chisq, LineModel, &lambda);
    EXPECT_EQ(NR_ERROR, 1) << c.what;
  }
  // All points at one abscissa: the line's two parameters cannot be told
  // apart, the damped curvature matrix is singular.
  FitData d(4, 2);
  for (int i = 1; i <= d.n; ++i) {
    d.x[i] = 0.0;
    d.y[i] = i;
  }
  LevenbergMarquardtFit fit;
  double chisq = 0.0, lambda = -1.0;
  d.a[1] = 0.0;
  d.a[2] = 0.0;
  fit.mrqmin(d.x, d.y, d.sig, d.n, d.a, 2, d.list, 2, d.covar, d.alpha, &chisq, LineModel, &lambda);
  EXPECT_EQ(NR_ERROR, 1);
  EXPECT_EQ(lambda, 0.001);
  EXPECT_EQ(d.a[1], 0.0);
  EXPECT_FALSE(fit.InProgress());
}

TEST(LevenbergMarquardt, AllocationFailureAbandonsTheFit) {
  // Each block the engine asks for fails in turn: the program goes on, the
  // flag is set, the message is in the log, and the parameters stay.
  for (int granted = 0; granted < 12; ++granted) {
    CapturingMessageSink sink;
    FitData d(6, 2);
    d.Line();
    d.a[1] = 0.0;
    d.a[2] = 0.0;
    LevenbergMarquardtFit fit;
    double chisq = 0.0, lambda = -1.0;
    SimulateOneBasedAllocationFailure(granted);
    fit.mrqmin(d.x, d.y, d.sig, d.n, d.a, 2, d.list, 2, d.covar, d.alpha, &chisq, LineModel, &lambda);
    const bool failed = NR_ERROR == 1;
    SimulateOneBasedAllocationFailure(-1);
    if (!failed) {
      // The call needs fewer blocks than granted: this was its last case.
      EXPECT_GT(granted, 4);
      break;
    }
    EXPECT_TRUE(sink.log().contains("Unable to allocate sufficient memory")) << granted;
    EXPECT_EQ(d.a[1], 0.0) << granted;
    EXPECT_EQ(d.a[2], 0.0) << granted;
    EXPECT_FALSE(fit.InProgress()) << granted;
  }
}

namespace {

// A Gaussian fit on spiral pixels with its scipy reference.
struct GaussianReference {
  std::vector<int> X, Y;
  std::vector<double> values, start, optimum;
  std::vector<std::vector<double>> pcov;
};

bool ReadGaussianReference(const QString& name, GaussianReference& r) {
  QFile file(SourceTreePath("tests/image/peaks/fitting/" + name));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QStringList parts = in.readLine().split(' ', Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts[0] == "#") continue;
    std::vector<double> numbers;
    for (int i = parts[0][0].isLetter() ? 1 : 0; i < parts.size(); ++i) numbers.push_back(parts[i].toDouble());
    if (parts[0] == "start")
      r.start = numbers;
    else if (parts[0] == "optimum")
      r.optimum = numbers;
    else if (parts[0] == "pcov")
      r.pcov.push_back(numbers);
    else {
      r.X.push_back(int(numbers[0]));
      r.Y.push_back(int(numbers[1]));
      r.values.push_back(numbers[2]);
    }
  }
  return r.start.size() == 5 && r.optimum.size() == 5 && r.pcov.size() == 5 && !r.values.empty();
}

}  // namespace

TEST(LevenbergMarquardt, ConvergesToScipysOptimumOnSpiralPixels) {
  for (const char* name : {"gaussian_lm_exact.txt", "gaussian_lm_noisy.txt"}) {
    GaussianReference ref;
    ASSERT_TRUE(ReadGaussianReference(name, ref)) << name;
    const int n = int(ref.values.size());
    // The pixels are those of the fits' own spiral, in its order.
    TSpiral spiral(25, 368, 2);
    ASSERT_GE(spiral.count, n);
    for (int k = 0; k < n; ++k) {
      ASSERT_EQ(spiral.xOffsets[k], ref.X[size_t(k)]) << name << " pixel " << k;
      ASSERT_EQ(spiral.yOffsets[k], ref.Y[size_t(k)]) << name << " pixel " << k;
    }
    gSpiral = &spiral;
    FitData d(n, 5);
    for (int i = 1; i <= n; ++i) {
      d.x[i] = i - 1;
      d.y[i] = ref.values[size_t(i - 1)];
    }
    for (int k = 1; k <= 5; ++k) d.a[k] = ref.start[size_t(k - 1)];
    LevenbergMarquardtFit fit;
    double chisq = 0.0, lambda = -1.0;
    // Far more steps than needed: once converged, steps are rejected and
    // only λ grows.
    for (int k = 0; k < 100; ++k) {
      fit.mrqmin(d.x, d.y, d.sig, n, d.a, 5, d.list, 5, d.covar, d.alpha, &chisq, fgauss2, &lambda);
      ASSERT_EQ(NR_ERROR, 0) << name << " step " << k;
    }
    for (int k = 1; k <= 5; ++k)
      EXPECT_NEAR(d.a[k], ref.optimum[size_t(k - 1)], 1e-6 * std::fabs(ref.optimum[size_t(k - 1)]))
          << name << " a" << k;
    lambda = 0.0;
    fit.mrqmin(d.x, d.y, d.sig, n, d.a, 5, d.list, 5, d.covar, d.alpha, &chisq, fgauss2, &lambda);
    ASSERT_EQ(NR_ERROR, 0) << name;
    // Relative to the scale of each entry, sqrt(C_ii C_jj).
    for (int i = 1; i <= 5; ++i)
      for (int j = 1; j <= 5; ++j) {
        const double scale = std::sqrt(ref.pcov[size_t(i - 1)][size_t(i - 1)] * ref.pcov[size_t(j - 1)][size_t(j - 1)]);
        EXPECT_NEAR(d.covar[i][j], ref.pcov[size_t(i - 1)][size_t(j - 1)], 1e-5 * scale) << name << " " << i << j;
      }
    gSpiral = nullptr;
  }
}
