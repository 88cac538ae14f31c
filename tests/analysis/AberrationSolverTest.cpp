// The radial-profile solver with its symmetrized motif, the fit of the
// aberration coefficients against a reference, the focus check, and the
// chain from a known aberrated lattice to its coefficients.
#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <memory>
#include <numbers>
#include <vector>

#include "analysis/reconstruction/AberrationCorrection.h"
#include "analysis/reconstruction/AberrationFit.h"
#include "analysis/reconstruction/AberrationPhase.h"
#include "analysis/reconstruction/AberrationSolver.h"
#include "core/numeric/Abort.h"
#include "core/numeric/Random.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/peaks/FindPeaks.h"
#include "image/peaks/PeakCriteria.h"
#include "image/peaks/T2Spiral.h"
#include "core/linalg/Matrix.h"
#include "image/microscope/ElectronWavelength.h"
#include "image/microscope/TMicroscope.h"
#include "image/microscope/TransferFunction.h"
#include "core/progress/EngineHooks.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace aberration_solver_test {

using Complex = std::complex<double>;
constexpr double kTestPi = std::numbers::pi;
constexpr float kSampling = 0.2f;
constexpr int kSpacing = 16;

struct Species {
  double peak, width;  // rad, Å
};
constexpr Species kSpecies[2] = {{0.8, 0.5}, {0.5, 0.4}};

struct Site {
  int x, y, type;
};

// A periodic square lattice of columns every 16 pixels, two species in a
// checkerboard, on whole pixels.
std::vector<Site> latticeSites(int n) {
  std::vector<Site> sites;
  for (int j = 0; j < n / kSpacing; ++j)
    for (int i = 0; i < n / kSpacing; ++i) sites.push_back({kSpacing * i + 8, kSpacing * j + 8, (i + j) % 2});
  return sites;
}

std::unique_ptr<TImage> complexImage(int w, int h, const std::vector<Complex>& z, float sampling = kSampling) {
  std::vector<float> values(size_t(w) * size_t(h) * 2);
  for (size_t k = 0; k < z.size(); ++k) {
    values[2 * k] = float(z[k].real());
    values[2 * k + 1] = float(z[k].imag());
  }
  auto image = std::make_unique<TImage>(w, h, values.data(), 90.0f, ComplexFloatData);
  image->mCalibrationX = image->mCalibrationY = sampling;
  image->mPhysicalWidth = sampling * float(w);
  image->mPhysicalHeight = sampling * float(h);
  image->mCalibrationUnit = kAngstrom;
  image->UpdateCalibrationUnitString();
  return image;
}

// The phase object exp(i Σ Gaussian columns), periodic.
std::unique_ptr<TImage> latticeWave(int n) {
  std::vector<Complex> z(size_t(n) * size_t(n));
  const std::vector<Site> sites = latticeSites(n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      double phase = 0.0;
      for (const Site& s : sites)
        for (int ox : {-n, 0, n})
          for (int oy : {-n, 0, n}) {
            const double dx = (x - s.x - ox) * double(kSampling), dy = (y - s.y - oy) * double(kSampling);
            const Species& k = kSpecies[s.type];
            phase += k.peak * std::exp(-(dx * dx + dy * dy) / (2 * k.width * k.width));
          }
      z[size_t(y) * size_t(n) + size_t(x)] = std::polar(1.0, phase);
    }
  return complexImage(n, n, z);
}

std::unique_ptr<TPeakList> latticePeaks(int n) {
  auto list = std::make_unique<TPeakList>();
  const std::vector<Site> sites = latticeSites(n);
  // AddPeak puts each peak first: add them backwards to keep the order.
  for (auto s = sites.rbegin(); s != sites.rend(); ++s) {
    TPeak p(s->x, s->y, float(kSpecies[s->type].peak));
    list->AddPeak(p);
  }
  return list;
}

QList<TPeakType> twoTypes() {
  TPeakType a, b;
  a.minValue = 0.7f, a.maxValue = 0.9f, a.index = 0;
  b.minValue = 0.4f, b.maxValue = 0.6f, b.index = 1;
  return {a, b};
}

Complex pixel(const TImage& image, int x, int y) {
  const Cmplx c = image.GetArray()->ComplexData()[size_t(y) * size_t(image.Width()) + size_t(x)];
  return {c.re, c.im};
}

// The numpy least-squares solutions per lattice size.
std::map<int, std::vector<Complex>> numpyProfiles() {
  std::map<int, std::vector<Complex>> out;
  QFile file(SourceTreePath(QStringLiteral("tests/analysis/data/aberration_solver_profiles.txt")));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  QTextStream in(&file);
  int size = 0;
  while (!in.atEnd()) {
    const QStringList f = in.readLine().split(' ', Qt::SkipEmptyParts);
    if (f.size() == 2 && f[0] == "size") size = f[1].toInt();
    else if (f.size() == 3) out[size].push_back({f[1].toDouble(), f[2].toDouble()});
  }
  return out;
}

class AberrationSolverTest : public ::testing::Test {
protected:
  void SetUp() override {
    gAbort = false;
    Random::seedThisThread(11);
  }
  void TearDown() override { gAbort = false; }
};


TEST_F(AberrationSolverTest, ProfilesAreTheLeastSquaresSolutionAndTheMotifRebuildsTheWave) {
  const std::map<int, std::vector<Complex>> reference = numpyProfiles();
  for (int n : {64, 128}) {
    auto wave = latticeWave(n);
    auto peaks = latticePeaks(n);
    TAberrationSolver solver(wave.get(), peaks.get(), TRect(0, 0, 0, 0));
    solver.maxDistance = 15;
    CapturingMessageSink sink;
    ASSERT_TRUE(solver.generateDistanceMatrix(twoTypes()));
    EXPECT_EQ(solver.designMatrix()->cols, 2 * 16 + 1);
    ASSERT_TRUE(solver.solveAXequalB());
    const std::vector<Complex>& x = reference.at(n);
    ASSERT_EQ(x.size(), solver.solutionReal().size());
    double peak = 0.0;
    for (const Complex& v : x) peak = std::max(peak, std::abs(v));
    for (size_t u = 0; u < x.size(); ++u) {
      EXPECT_NEAR(solver.solutionReal()[u], x[u].real(), 1e-3 * peak) << n << " unknown " << u;
      EXPECT_NEAR(solver.solutionImag()[u], x[u].imag(), 1e-3 * peak) << n << " unknown " << u;
    }
    ASSERT_TRUE(solver.generateSymmetrizedMotif());
    const TImage& motif = *solver.motif();
    double diff = 0.0, norm = 0.0;
    for (int y = 15; y < n - 15; ++y)
      for (int xx = 15; xx < n - 15; ++xx) {
        diff += std::norm(pixel(motif, xx, y) - pixel(*wave, xx, y));
        norm += std::norm(pixel(*wave, xx, y));
      }
    EXPECT_LT(std::sqrt(diff / norm), 0.02) << n;
    EXPECT_EQ(solver.shapeImageCount(), 2);
    EXPECT_TRUE(solver.shapeImage(1)->GetArray()->isComplex);
  }
}

TEST_F(AberrationSolverTest, ModelTakesSitesByTypeAndDistance) {
  const int W = 20, H = 20, R = 6;
  auto wave = complexImage(W, H, std::vector<Complex>(size_t(W * H), Complex(1.0, 0.5)));
  TPeakList peaks;
  struct P {
    double x, y;
    float v;
  };
  // Added backwards: the list keeps them in the order below.
  const P list[] = {{10, 10, 0.8f}, {-R, 5, 0.8f}, {-R - 0.5, 5, 0.8f}, {5, H + R, 0.5f}, {5, 5, 0.65f}};
  for (int i = 4; i >= 0; --i) {
    TPeak p(list[i].x, list[i].y, list[i].v);
    peaks.AddPeak(p);
  }
  CapturingMessageSink sink;
  {
    // No types: every site kept in range is type 0, one type.
    TAberrationSolver solver(wave.get(), &peaks, TRect(0, 0, 0, 0));
    solver.maxDistance = R;
    ASSERT_TRUE(solver.generateDistanceMatrix({}));
    EXPECT_EQ(solver.typeCount(), 1);
    ASSERT_EQ(solver.sites().size(), 4u);  // the one 6.5 outside is dropped
    EXPECT_EQ(solver.sites()[1].x, -float(R));
    EXPECT_EQ(solver.acceptedPeaks()->NumberOfPeaks(), 4);
    EXPECT_EQ(solver.acceptedPeaks()->GetPeak(1)->x, -R);
  }
  TAberrationSolver solver(wave.get(), &peaks, TRect(0, 0, 0, 0));
  solver.maxDistance = R;
  ASSERT_TRUE(solver.generateDistanceMatrix(twoTypes()));
  EXPECT_EQ(solver.typeCount(), 2);
  // The 0.65 peak lies in no range and leaves the sites and the list.
  ASSERT_EQ(solver.sites().size(), 3u);
  EXPECT_EQ(solver.sites()[2].type, 1);
  EXPECT_EQ(solver.acceptedPeaks()->NumberOfPeaks(), 3);
  const Matrix& A = *solver.designMatrix();
  auto column = [&](int type, int d) { return 1 + type * (R + 1) + d; };
  // From the peak at (10, 10): distance exactly R has no entry.
  EXPECT_EQ(A.at(10 * W + 10 + R, column(0, R)), 0.0);
  EXPECT_EQ(A.at(10 * W + 10, column(0, 0)), 1.0);
  EXPECT_EQ(A.at(0, 0), 1.0);
  // (13, 14) from (10, 10) is 5: column 5; (14, 14) is 5.657: column 6 = R.
  EXPECT_EQ(A.at(14 * W + 13, column(0, 5)), 1.0);
  EXPECT_EQ(A.at(14 * W + 14, column(0, R)), 1.0);
}

TEST_F(AberrationSolverTest, ModelBuiltInBandsEqualsEveryPixelAgainstEverySite) {
  // Sites at fractional positions, some outside the area, of two types, and
  // one without a finite position: the matrix built by the pool (and on one
  // thread) holds a one exactly where a pixel lies nearer than R to a site,
  // in the column of its rounded distance.
  const int W = 61, H = 47, R = 7;
  auto wave = complexImage(W, H, std::vector<Complex>(size_t(W * H), Complex(1.0, 0.0)));
  TPeakList peaks;
  Random::seedThisThread(5);
  for (int k = 0; k < 40; ++k) {
    TPeak p(CreateRandomValue(W + 2.0 * R) - R, CreateRandomValue(H + 2.0 * R) - R, k % 2 ? 0.8f : 0.5f);
    peaks.AddPeak(p);
  }
  TPeak lost(std::nan(""), 10.0, 0.8f);
  peaks.AddPeak(lost);
  for (const bool serial : {false, true}) {
    std::unique_ptr<SerialEngineScope> scope(serial ? new SerialEngineScope : nullptr);
    TAberrationSolver solver(wave.get(), &peaks, TRect(0, 0, 0, 0));
    solver.maxDistance = R;
    ASSERT_TRUE(solver.generateDistanceMatrix(twoTypes()));
    ASSERT_EQ(solver.sites().size(), 40u);
    std::vector<double> expected(size_t(W * H) * size_t(2 * (R + 1) + 1), 0.0);
    auto at = [&](int row, int column) -> double& { return expected[size_t(column) * size_t(W * H) + size_t(row)]; };
    for (int row = 0; row < W * H; ++row) at(row, 0) = 1.0;
    for (const PeakSite& site : solver.sites())
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          const float dx = float(x) - site.x, dy = float(y) - site.y, d = std::sqrt(dx * dx + dy * dy);
          if (d < float(R)) at(y * W + x, 1 + site.type * (R + 1) + int(std::lround(d))) = 1.0;
        }
    const Matrix& A = *solver.designMatrix();
    ASSERT_EQ(A.cols, 2 * (R + 1) + 1);
    int wrong = 0;
    for (int column = 0; column < A.cols; ++column)
      for (int row = 0; row < W * H; ++row) wrong += A.at(row, column) != at(row, column);
    EXPECT_EQ(wrong, 0) << (serial ? "one thread" : "the pool");
  }
}

TEST_F(AberrationSolverTest, HalfPixelBelowTheRangeRoundsToItsLastColumn) {
  // Distance R − 0.5 exactly: a site on a half pixel.
  const int W = 16, H = 4, R = 5;
  auto wave = complexImage(W, H, std::vector<Complex>(size_t(W * H), Complex(1.0, 0.0)));
  TPeakList peaks;
  TPeak p(0.5, 0.0, 1.0f);
  peaks.AddPeak(p);
  TAberrationSolver solver(wave.get(), &peaks, TRect(0, 0, 0, 0));
  solver.maxDistance = R;
  ASSERT_TRUE(solver.generateDistanceMatrix({}));
  const Matrix& A = *solver.designMatrix();
  EXPECT_EQ(A.at(5, 1 + R), 1.0);      // d = 4.5 → R
  EXPECT_EQ(A.at(6, 1 + R), 0.0);      // d = 5.5: beyond
  EXPECT_EQ(A.at(0, 1 + 1), 1.0);      // d = 0.5 → 1
}

TEST_F(AberrationSolverTest, ShapeImagesRealWavesAndEmptyModels) {
  // A real wave: a constant plus one bump.
  const int W = 24, H = 24, R = 6;
  std::vector<std::vector<double>> rows(H, std::vector<double>(W, 2.0));
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) rows[y][x] += std::exp(-((x - 12) * (x - 12) + (y - 12) * (y - 12)) / 4.0);
  TImage real(rows);
  real.mCalibrationX = real.mCalibrationY = kSampling;
  real.mCalibrationUnit = kAngstrom;
  TPeakList peaks;
  TPeak p(12, 12, 3.0f);
  peaks.AddPeak(p);
  CapturingMessageSink sink;
  TAberrationSolver solver(&real, &peaks, TRect(0, 0, 0, 0));
  solver.maxDistance = R;
  ASSERT_TRUE(solver.generateDistanceMatrix({}));
  ASSERT_TRUE(solver.solveAXequalB());
  EXPECT_EQ(solver.background().imag(), 0.0f);
  EXPECT_NEAR(solver.background().real() + solver.radialProfile(0)[0].real(), 3.0f, 1e-3);
  std::unique_ptr<TImage> shape(solver.generateShapeFunction(0));
  ASSERT_EQ(shape->Width(), 2 * R);
  const float* s = shape->GetArray()->data;
  // The centre shows the profile at 0, never the background; R − 1 and beyond are 0.
  EXPECT_FLOAT_EQ(s[R * 2 * R + R], float(solver.solutionReal()[1]));
  EXPECT_EQ(s[R * 2 * R + R + (R - 1)], 0.0f);
  EXPECT_EQ(s[0], 0.0f);
  EXPECT_FLOAT_EQ(s[R * 2 * R + R + (R - 2)], float(solver.solutionReal()[1 + R - 2]));
  ASSERT_TRUE(solver.generateSymmetrizedMotif());
  EXPECT_TRUE(solver.motif()->GetArray()->isComplex);
  EXPECT_NEAR(pixel(*solver.motif(), 12, 12).real(), 3.0, 1e-3);

  // No sites at all: the motif is the background everywhere.
  TPeakList far;
  TPeak q(500, 500, 3.0f);
  far.AddPeak(q);
  TAberrationSolver empty(&real, &far, TRect(0, 0, 0, 0));
  empty.maxDistance = R;
  ASSERT_TRUE(empty.generateDistanceMatrix({}));
  ASSERT_TRUE(empty.solveAXequalB());
  ASSERT_TRUE(empty.generateSymmetrizedMotif());
  const Complex bg(empty.background().real(), empty.background().imag());
  EXPECT_NEAR(bg.real(), 2.0 + 0.0, 0.1);
  for (int k : {0, 100, 575}) EXPECT_EQ(pixel(*empty.motif(), k % W, k / W), bg);
}

TEST_F(AberrationSolverTest, RefusalsAndStop) {
  auto wave = latticeWave(64);
  CapturingMessageSink sink;
  TAberrationSolver none(wave.get(), nullptr, TRect(0, 0, 0, 0));
  EXPECT_FALSE(none.generateDistanceMatrix({}));
  EXPECT_TRUE(sink.messages().contains("There is no peak list associated with the image"));
  // 4096² with three types and R = 40: 16.7 million rows of 124 doubles.
  EXPECT_FALSE(TAberrationSolver::fitsInMemory(2.0 * TAberrationSolver::designMatrixBytes(4096, 4096, 3 * 41 + 1)));
  EXPECT_TRUE(TAberrationSolver::fitsInMemory(TAberrationSolver::designMatrixBytes(128, 128, 33)));
  {
    // A model over the memory: 1024² pixels with three types of R = 200.
    auto big = complexImage(1024, 1024, std::vector<Complex>(size_t(1024) * 1024, Complex(1.0, 0.0)));
    auto peaks = latticePeaks(64);
    TAberrationSolver solver(big.get(), peaks.get(), TRect(0, 0, 0, 0));
    solver.maxDistance = 200;
    QList<TPeakType> three = twoTypes();
    three.append(three[0]);
    three[2].index = 2;
    EXPECT_FALSE(solver.generateDistanceMatrix(three));
    ASSERT_FALSE(sink.messages().isEmpty());
    EXPECT_TRUE(sink.messages().last().startsWith("Out of Memory while solving for the aberrations: "))
        << sink.messages().last().toStdString();
    EXPECT_EQ(solver.designMatrix(), nullptr);
  }
  // Stop pressed while the first part is solved: nothing of the step stays.
  auto peaks = latticePeaks(64);
  TAberrationSolver solver(wave.get(), peaks.get(), TRect(0, 0, 0, 0));
  solver.maxDistance = 15;
  ASSERT_TRUE(solver.generateDistanceMatrix(twoTypes()));
  EngineHooks hooks;
  hooks.handleEvents = [] { gAbort = true; };
  const EngineHooks previous = SetEngineHooks(hooks);
  EXPECT_FALSE(solver.solveAXequalB());
  SetEngineHooks(previous);
  EXPECT_FALSE(solver.hasProfiles());
  EXPECT_EQ(solver.shapeImageCount(), 0);
}

} // namespace aberration_solver_test

namespace aberration_fit_test {

using aberration_solver_test::Complex;
using aberration_solver_test::latticeWave;
using aberration_solver_test::pixel;
constexpr float kSampling = 0.2f;

TMicroscope lens(float astig2, float angle2, float astig3, float angle3, float focus = 0.0f) {
  TMicroscope m;
  m.SetVoltage(300.0f);
  m.cs = 0.0f;
  m.cs5 = 0.0f;
  m.focus = focus;
  m.astig2 = astig2, m.astig2Angle = angle2;
  m.astig3 = astig3, m.astig3Angle = angle3;
  return m;
}

// The wave carrying the phase χ of the lens (the transfer function's χ over
// the spectrum's storage rows, ky down) in its spectrum: what the analysis
// removes with exp(−iχ). The correction window, with y upwards and the plate
// exp(+iχc), undoes it with an axis of 180°/m − the lens's axis
// (correctionAxis).
std::unique_ptr<TImage> aberrated(const TImage& clean, const TMicroscope& m) {
  auto w = std::make_unique<TImage>(clean, nullptr);
  w->FFT();
  const TransferFunction tf(m);
  const int W = w->Width(), H = w->Height();
  const double s = clean.mCalibrationX;
  Cmplx* g = w->GetArray()->ComplexData();
  for (int i = 0; i < H; ++i)
    for (int j = 0; j < W; ++j) {
      const double kx = SignedFrequencyIndex(j, W) / (W * s), ky = SignedFrequencyIndex(i, H) / (H * s);
      const Complex z = Complex(g[size_t(i) * W + j].re, g[size_t(i) * W + j].im) * std::polar(1.0, tf.Chi(kx, ky));
      g[size_t(i) * W + j] = Cmplx{float(z.real()), float(z.imag())};
    }
  w->GetArray()->InvalidateStatistics();
  w->IFFT(true);
  return w;
}

double angleDifference(double a, double b, int fold) {
  const double period = 360.0 / fold;
  double d = std::fmod(a - b, period);
  if (d > period / 2) d -= period;
  if (d < -period / 2) d += period;
  return std::fabs(d);
}

double correctionAxis(double lensAxis, int fold) { return 180.0 / fold - lensAxis; }

// The wave ψ·plate of the correction window's values with every magnitude
// negated: the aberration that the window's plate of the values removes.
std::unique_ptr<TImage> aberratedForTheCorrection(const TImage& clean, AberrationCorrectionValues values,
                                                  double wavelength) {
  values.twoFold = -values.twoFold;
  values.threeFold = -values.threeFold;
  values.coma = -values.coma;
  auto w = std::make_unique<TImage>(clean, nullptr);
  w->FFT();
  const TArray plate = AberrationCorrectionPlate(w->Width(), w->Height(), float(clean.mCalibrationX), wavelength, values);
  *w->GetArray() *= plate;
  w->GetArray()->InvalidateStatistics();
  w->IFFT(true);
  return w;
}

AberrationFitOptions exactOptions() {
  AberrationFitOptions o;
  o.butterworth = false;
  o.mask = false;
  return o;
}

class AberrationFitTest : public ::testing::Test {
protected:
  void SetUp() override {
    gAbort = false;
    Random::seedThisThread(5);
    ResetAberrationTable(fitted, true);
    ResetAberrationTable(previous, true);
    ResetAberrationTable(accumulated, true);
  }
  AberrationTable fitted, previous, accumulated;
};

TEST_F(AberrationFitTest, ExactReferenceRecoversTwoAndThreeFoldAstigmatism) {
  auto clean = latticeWave(128);
  const TMicroscope m = lens(30.0f, 20.0f, 200.0f, 40.0f);
  auto wave = aberrated(*clean, m);
  CapturingMessageSink sink;
  const TRect all(0, 0, 128, 128);
  AberrationFitRun run = FitAberrations(*wave, all, *wave, *clean, kSampling, m.wavelength, exactOptions(), fitted,
                                        previous, accumulated);
  ASSERT_FALSE(run.failed) << run.error.toStdString();
  EXPECT_LE(run.passes, 5);
  const ReportedAberration a2 = ReportAberration(accumulated[0][2], 0, m.wavelength);
  const ReportedAberration a3 = ReportAberration(accumulated[0][3], 1, m.wavelength);
  EXPECT_NEAR(a2.magnitude, 30.0, 0.3);
  EXPECT_LT(angleDifference(a2.angle, correctionAxis(20.0, 2), 2), 0.5);
  EXPECT_NEAR(a3.magnitude, 200.0, 2.0);
  EXPECT_LT(angleDifference(a3.angle, correctionAxis(40.0, 3), 3), 0.5);
  EXPECT_TRUE(sink.log().contains("Relative Change in Aberrations = "));
  EXPECT_TRUE(sink.log().contains("2-Fold Astigmatism = 30 Angstrom at"));

  // The reported values, as the correction window's plate exp(+iχc) with y
  // upwards, remove the fitted phase (measured with ky down the rows).
  const double lambda = m.wavelength;
  for (double kx = -1.4; kx <= 1.4; kx += 0.35)
    for (double ky = -1.4; ky <= 1.4; ky += 0.35) {
      if (kx * kx + ky * ky >= 2.25) continue;
      const double g2 = kx * kx + ky * ky, up = std::atan2(-ky, kx), deg = std::numbers::pi / 180.0;
      const double plate = std::numbers::pi * lambda * a2.magnitude * g2 * std::cos(2.0 * (up - a2.angle * deg)) +
                           2.0 / 3.0 * std::numbers::pi * lambda * lambda * a3.magnitude * g2 * std::sqrt(g2) *
                               std::cos(3.0 * (up - a3.angle * deg));
      EXPECT_NEAR(plate, -AberrationPhase(accumulated, lambda, kx, ky, false), 1e-3) << kx << " " << ky;
    }
}

// Aberrations made with the correction window's own plate come back at the
// angles that window takes: correcting with the fitted values leaves almost
// no phase.
TEST_F(AberrationFitTest, FittedAnglesAreThoseTheCorrectionWindowTakes) {
  auto clean = latticeWave(128);
  const double lambda = ElectronWavelength(300.0);
  struct Case {
    float twoFold, twoFoldAngle, threeFold, threeFoldAngle;
  } cases[] = {{20.0f, 30.0f, 0.0f, 0.0f}, {35.0f, -60.0f, 0.0f, 0.0f}, {15.0f, 0.0f, 0.0f, 0.0f},
               {20.0f, 89.0f, 0.0f, 0.0f}, {20.0f, 30.0f, 300.0f, 10.0f}, {10.0f, -45.0f, 250.0f, -25.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.twoFold << " at " << c.twoFoldAngle << ", " << c.threeFold << " at "
                                      << c.threeFoldAngle);
    AberrationCorrectionValues truth;
    truth.twoFold = c.twoFold, truth.twoFoldAngle = c.twoFoldAngle;
    truth.threeFold = c.threeFold, truth.threeFoldAngle = c.threeFoldAngle;
    auto wave = aberratedForTheCorrection(*clean, truth, lambda);
    ResetAberrationTable(fitted, true);
    ResetAberrationTable(previous, true);
    ResetAberrationTable(accumulated, true);
    CapturingMessageSink sink;
    const TRect all(0, 0, 128, 128);
    AberrationFitRun run =
        FitAberrations(*wave, all, *wave, *clean, kSampling, lambda, exactOptions(), fitted, previous, accumulated);
    ASSERT_FALSE(run.failed) << run.error.toStdString();
    const ReportedAberration a2 = ReportAberration(accumulated[0][2], 0, lambda);
    EXPECT_NEAR(a2.magnitude, c.twoFold, 0.02 * c.twoFold);
    EXPECT_LT(angleDifference(a2.angle, c.twoFoldAngle, 2), 0.5);
    const ReportedAberration a3 = ReportAberration(accumulated[0][3], 1, lambda);
    if (c.threeFold > 0.0f) {
      EXPECT_NEAR(a3.magnitude, c.threeFold, 0.02 * c.threeFold);
      EXPECT_LT(angleDifference(a3.angle, c.threeFoldAngle, 3), 0.5);
    } else {
      EXPECT_LT(a3.magnitude, 1.0);
    }
    // The window's plate of the fitted values restores the clean wave.
    AberrationCorrectionValues found;
    found.twoFold = float(a2.magnitude), found.twoFoldAngle = float(a2.angle);
    found.threeFold = float(a3.magnitude), found.threeFoldAngle = float(a3.angle);
    auto restored = std::make_unique<TImage>(*wave, nullptr);
    restored->FFT();
    *restored->GetArray() *= AberrationCorrectionPlate(128, 128, kSampling, lambda, found);
    restored->GetArray()->InvalidateStatistics();
    restored->IFFT(true);
    double worst = 0.0;
    for (int k = 0; k < 128 * 128; k += 5)
      worst = std::max(worst, std::abs(pixel(*restored, k % 128, k / 128) - pixel(*clean, k % 128, k / 128)));
    EXPECT_LT(worst, 0.02);
  }
}

TEST_F(AberrationFitTest, PassCasesAndMessages) {
  auto clean = latticeWave(64);
  CapturingMessageSink sink;
  // A reference equal to the area: nothing to fit, one pass.
  AberrationFitRun same = FitAberrations(*clean, TRect(0, 0, 64, 64), *clean, *clean, kSampling, 0.0197,
                                         exactOptions(), fitted, previous, accumulated);
  EXPECT_EQ(same.passes, 1);
  EXPECT_EQ(same.change, 0.0f);
  EXPECT_NEAR(fitted[0][2].x, 0.0f, 1e-3f);
  EXPECT_NEAR(fitted[0][3].y, 0.0f, 1e-3f);

  // All ten terms: twenty unknowns; the phase difference only at the offsets.
  const TMicroscope m = lens(5.0f, 10.0f, 0.0f, 0.0f);
  auto wave = aberrated(*clean, m);
  AberrationFitOptions all = exactOptions();
  for (bool& f : all.fit) f = true;
  all.phaseDifferenceImage = true;
  AberrationFitPass pass = FitAberrationPass(*wave, *clean, kSampling, m.wavelength, all, fitted);
  ASSERT_TRUE(pass.ok);
  EXPECT_EQ(pass.solution.size(), 20u);
  ASSERT_TRUE(pass.phaseDifference);
  const float* d = pass.phaseDifference->GetArray()->data;
  std::vector<bool> onSpiral(64 * 64, false);
  for (int l = 0; l < pass.spiral->count; ++l) onSpiral[size_t(pass.spiral->yOffsets[l] + 32) * 64 + pass.spiral->xOffsets[l] + 32] = true;
  int nonZero = 0;
  for (int k = 0; k < 64 * 64; ++k) {
    if (!onSpiral[size_t(k)]) EXPECT_EQ(d[k], 0.0f) << k;
    nonZero += d[k] != 0.0f;
  }
  EXPECT_GT(nonZero, 10);
  EXPECT_GE(pass.spiral->radius, 1);
  EXPECT_LE(pass.spiral->radius, 64 / 2 - 1);

  // No term chosen; too few strong frequencies.
  AberrationFitOptions none = exactOptions();
  for (bool& f : none.fit) f = false;
  AberrationFitPass refused = FitAberrationPass(*wave, *clean, kSampling, m.wavelength, none, fitted);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "Please select a specific Aberration to test");
  std::vector<Complex> flat(64 * 64, Complex(1e-6, 0.0));
  auto dark = aberration_solver_test::complexImage(64, 64, flat);
  AberrationFitRun few = FitAberrations(*dark, TRect(0, 0, 64, 64), *dark, *dark, kSampling, m.wavelength,
                                        exactOptions(), fitted, previous, accumulated);
  EXPECT_TRUE(few.failed);
  EXPECT_EQ(few.error, "There are not sufficient data points in the spiral to continue");
  EXPECT_EQ(few.passes, 0);
}

TEST_F(AberrationFitTest, ChangeCountsOnlyCoefficientsAboveTheLimit) {
  fitted[0][2].x = 3.0f;
  previous[0][2].x = 2.0f;
  fitted[1][1].y = 5e-5f;  // too small to count
  EXPECT_FLOAT_EQ(PercentageChangeInAberrations(fitted, previous, accumulated), 100.0f / 3.0f);
  EXPECT_FLOAT_EQ(accumulated[0][2].x, 1.0f);
  EXPECT_EQ(accumulated[1][1].y, 0.0f);
  EXPECT_EQ(previous[1][1].y, 5e-5f);
  EXPECT_EQ(PercentageChangeInAberrations(fitted, previous, accumulated), 0.0f);
}

TEST_F(AberrationFitTest, FocusCheckFindsTheFlattestModulus) {
  auto clean = latticeWave(64);
  const TMicroscope m = lens(0.0f, 0.0f, 0.0f, 0.0f, 25.0f);
  auto wave = aberrated(*clean, m);
  FocusCheck check = CheckFocus(*wave, -100.0f, 100.0f, 300.0f);
  ASSERT_EQ(check.focus.size(), 201u);
  EXPECT_EQ(check.focus.front(), -100.0f);
  EXPECT_EQ(check.focus.back(), 100.0f);
  EXPECT_NEAR(check.best, 25.0f, 1.0f);
  // Limits either way round; a range below half an Ångström is one point.
  EXPECT_EQ(CheckFocus(*wave, 100.0f, -100.0f, 300.0f).focus.size(), 201u);
  FocusCheck one = CheckFocus(*wave, 7.0f, 7.4f, 300.0f);
  ASSERT_EQ(one.focus.size(), 1u);
  EXPECT_EQ(one.best, 7.0f);
  // Equal minima (a flat wave): the lower focus.
  auto flat = aberration_solver_test::complexImage(32, 32, std::vector<Complex>(32 * 32, Complex(1.0, 0.0)));
  EXPECT_EQ(CheckFocus(*flat, -3.0f, 3.0f, 300.0f).best, -3.0f);
  // Applying the proposed change gives the clean wave (below 1.5 1/Å); 0 changes nothing.
  std::unique_ptr<TImage> fixed(ApplyFocusChange(*wave, check.best, m.wavelength));
  double worst = 0.0;
  for (int k = 0; k < 64 * 64; k += 7) worst = std::max(worst, std::abs(pixel(*fixed, k % 64, k / 64) - pixel(*clean, k % 64, k / 64)));
  EXPECT_LT(worst, 0.25);
  std::unique_ptr<TImage> same(ApplyFocusChange(*wave, 0.0f, m.wavelength));
  for (int k = 0; k < 64 * 64; k += 13) EXPECT_LT(std::abs(pixel(*same, k % 64, k / 64) - pixel(*wave, k % 64, k / 64)), 1e-4);
}

} // namespace aberration_fit_test

namespace aberration_chain_test {

using aberration_fit_test::aberrated;
using aberration_fit_test::angleDifference;
using aberration_fit_test::lens;
using aberration_solver_test::latticeWave;

// The peaks of the phase of the wave, valued by it, split into two types at
// the widest gap between their values.
std::unique_ptr<TPeakList> phasePeaks(const TImage& wave, QList<TPeakType>& types) {
  const int W = wave.Width(), H = wave.Height();
  std::vector<std::vector<double>> rows(static_cast<size_t>(H), std::vector<double>(static_cast<size_t>(W)));
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) rows[size_t(y)][size_t(x)] = std::arg(aberration_solver_test::pixel(wave, x, y));
  TImage phase(rows);
  PeakCriteraRecord criteria;
  const float lo = phase.GetArray()->Min(), hi = phase.GetArray()->Max();
  criteria.lowerThreshold = lo + 0.5f * (hi - lo);
  criteria.upperThreshold = hi;
  criteria.cmRadius = 0;
  criteria.edgeDistance = 0;
  criteria.minDistance = 8;
  std::unique_ptr<TPeakList> peaks(FindPeaks(&phase, &criteria, nullptr));
  std::vector<float> values;
  for (int i = 0; peaks && i < peaks->NumberOfPeaks(); ++i) values.push_back(peaks->GetPeak(i)->value);
  std::sort(values.begin(), values.end());
  size_t gap = 1;
  for (size_t i = 1; i < values.size(); ++i)
    if (values[i] - values[i - 1] > values[gap] - values[gap - 1]) gap = i;
  TPeakType low, high;
  low.minValue = values.front(), low.maxValue = values[gap - 1], low.index = 0;
  high.minValue = values[gap], high.maxValue = values.back(), high.index = 1;
  types = {low, high};
  return peaks;
}

TEST(AberrationChain, KnownWaveToCoefficientsAndFocus) {
  gAbort = false;
  Random::seedThisThread(3);
  auto clean = latticeWave(128);
  const TMicroscope m = lens(10.0f, 20.0f, 200.0f, 40.0f, 25.0f);
  auto wave = aberrated(*clean, m);
  CapturingMessageSink sink;
  QList<TPeakType> types;
  std::unique_ptr<TPeakList> peaks = phasePeaks(*wave, types);
  ASSERT_TRUE(peaks);
  EXPECT_EQ(peaks->NumberOfPeaks(), 64);
  TAberrationSolver solver(wave.get(), peaks.get(), TRect(0, 0, 0, 0));
  solver.maxDistance = 15;
  ASSERT_TRUE(solver.generateDistanceMatrix(types));
  ASSERT_TRUE(solver.solveAXequalB());
  ASSERT_TRUE(solver.generateSymmetrizedMotif());
  AberrationTable fitted, previous, accumulated;
  for (AberrationTable* t : {&fitted, &previous, &accumulated}) ResetAberrationTable(*t, true);
  AberrationFitOptions options = aberration_fit_test::exactOptions();
  AberrationFitRun run = FitAberrations(*wave, TRect(0, 0, 128, 128), *wave, *solver.motif(), 0.2, m.wavelength,
                                        options, fitted, previous, accumulated);
  ASSERT_FALSE(run.failed);
  const ReportedAberration a2 = ReportAberration(accumulated[0][2], 0, m.wavelength);
  const ReportedAberration a3 = ReportAberration(accumulated[0][3], 1, m.wavelength);
  EXPECT_NEAR(a2.magnitude, 10.0, 1.0);
  EXPECT_LT(angleDifference(a2.angle, aberration_fit_test::correctionAxis(20.0, 2), 2), 3.0);
  EXPECT_NEAR(a3.magnitude, 200.0, 30.0);
  EXPECT_LT(angleDifference(a3.angle, aberration_fit_test::correctionAxis(40.0, 3), 3), 5.0);
  std::unique_ptr<TImage> corrected(CorrectedExitWave(*wave, fitted, m.wavelength, false));
  const FocusCheck check = CheckFocus(*corrected, -100.0f, 100.0f, 300.0f);
  EXPECT_NEAR(check.best, 25.0f, 1.0f);
}

} // namespace aberration_chain_test
