// The aberration phase of a coefficient table, the corrected exit wave, the
// oversampled radial profile and the annealing search for the aberrations
// of an exit wave.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "analysis/reconstruction/AberrationMinimizer.h"
#include "analysis/reconstruction/AberrationPhase.h"
#include "core/numeric/Abort.h"
#include "core/numeric/PiConstants.h"
#include "core/numeric/Random.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

using Complex = std::complex<double>;

// A complex image calibrated in Å from a function of the pixel.
template <typename F> std::unique_ptr<TImage> wave(int w, int h, float sampling, F f) {
  std::vector<float> values(size_t(w) * size_t(h) * 2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::complex<double> z = f(x, y);
      values[2 * (size_t(y) * size_t(w) + size_t(x))] = float(z.real());
      values[2 * (size_t(y) * size_t(w) + size_t(x)) + 1] = float(z.imag());
    }
  auto image = std::make_unique<TImage>(w, h, values.data(), 90.0f, ComplexFloatData);
  image->mCalibrationX = image->mCalibrationY = sampling;
  image->mPhysicalWidth = sampling * float(w);
  image->mPhysicalHeight = sampling * float(h);
  image->mCalibrationUnit = kAngstrom;
  image->UpdateCalibrationUnitString();
  return image;
}

Complex pixel(const TImage& image, int x, int y) {
  const Cmplx c = image.GetArray()->ComplexData()[size_t(y) * size_t(image.Width()) + size_t(x)];
  return {c.re, c.im};
}

// A plane wave of frequency index (h, k) on a w × hgt grid.
Complex planeWave(int x, int y, int h, int k, int w, int hgt) {
  return std::polar(1.0, 2.0 * kPi * (double(h * x) / w + double(k * y) / hgt));
}

double maxDifference(const TImage& a, const TImage& b) {
  double d = 0.0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) d = std::max(d, std::abs(pixel(a, x, y) - pixel(b, x, y)));
  return d;
}

AberrationTable zeroTable() {
  AberrationTable t;
  ResetAberrationTable(t, true);
  return t;
}

} // namespace

TEST(AberrationPhase, TermsFollowTheirFoldAndPower) {
  const double lambda = 0.0197;
  AberrationTable t = zeroTable();
  t[0][2].x = 1.0f;
  // C02 = 1 at k = 1/Å: χ = λ² cos 2φ.
  for (double phi : {0.0, 0.3, 1.0, 2.5, -2.0}) {
    EXPECT_NEAR(AberrationPhase(t, lambda, std::cos(phi), std::sin(phi), false), lambda * lambda * std::cos(2 * phi), 1e-15);
  }
  // Only y set: sin of the fold; C13 has power 5 and fold 3.
  t = zeroTable();
  t[1][3].y = 2.0f;
  const double kx = 0.6, ky = -0.8, phi = std::atan2(ky, kx);
  EXPECT_NEAR(AberrationPhase(t, lambda, kx, ky, false), 2.0 * std::pow(lambda, 5) * std::sin(3 * phi), 1e-20);
  // Defocus enters only when asked for.
  t = zeroTable();
  t[1][0].x = 5.0f;
  EXPECT_EQ(AberrationPhase(t, lambda, 0.5, 0.5, false), 0.0);
  EXPECT_NEAR(AberrationPhase(t, lambda, 0.5, 0.5, true), 5.0 * lambda * lambda * 0.5, 1e-15);
}

TEST(CorrectedExitWave, ZeroTableLowPassesAtOnePointFiveInverseAngstrom) {
  // 16 pixels of 0.125 Å: steps of 0.5 1/Å, so index 3 lies exactly at 1.5 1/Å.
  const int n = 16;
  auto input = wave(n, n, 0.125f, [&](int x, int y) {
    return 1.0 + 0.3 * planeWave(x, y, 1, 0, n, n) + 0.2 * planeWave(x, y, 3, 0, n, n) +
           0.1 * planeWave(x, y, 2, -2, n, n) + 0.4 * planeWave(x, y, 0, 5, n, n);
  });
  std::unique_ptr<TImage> out(CorrectedExitWave(*input, zeroTable(), 0.0197, true));
  ASSERT_TRUE(out->IsComplex());
  EXPECT_EQ(out->Width(), n);
  EXPECT_FLOAT_EQ(out->mCalibrationX, 0.125f);
  EXPECT_EQ(out->mCalibrationUnit, kAngstrom);
  auto expected = wave(n, n, 0.125f, [&](int x, int y) {
    return 1.0 + 0.3 * planeWave(x, y, 1, 0, n, n) + 0.1 * planeWave(x, y, 2, -2, n, n);
  });
  EXPECT_LT(maxDifference(*out, *expected), 1e-5);
}

TEST(CorrectedExitWave, RemovesThePhaseWithTheFrequencyWrap) {
  // Coma (odd) tells +k from -k; the grid wraps at width/2: index 8 of 16 is
  // +8, index 8 of 15 is -7.
  const double lambda = 0.0251;
  AberrationTable t = zeroTable();
  t[1][1].x = 3.0e5f;
  struct Case {
    int width, index, signedIndex;
  };
  for (const Case c : {Case{16, 8, 8}, Case{16, 9, -7}, Case{15, 7, 7}, Case{15, 8, -7}}) {
    const float sampling = 1.25f;
    auto input = wave(c.width, 4, sampling, [&](int x, int y) { return planeWave(x, y, c.index, 0, c.width, 4); });
    std::unique_ptr<TImage> out(CorrectedExitWave(*input, t, lambda, false));
    const double kx = c.signedIndex / (c.width * double(sampling));
    const double chi = AberrationPhase(t, lambda, kx, 0.0, false);
    ASSERT_GT(std::fabs(chi), 0.1);
    for (int x = 0; x < c.width; ++x) {
      const Complex e = planeWave(x, 0, c.index, 0, c.width, 4) * std::polar(1.0, -chi);
      EXPECT_LT(std::abs(pixel(*out, x, 1) - e), 1e-4) << c.width << " " << c.index << " " << x;
    }
  }
}

TEST(CorrectedExitWave, SecondApplicationWithClearedTableOnlyCutsAgain) {
  const int n = 32;
  auto input = wave(n, n, 0.1f, [&](int x, int y) {
    return std::polar(1.0, 0.5 * std::sin(2 * kPi * x / n) * std::cos(4 * kPi * y / n) + 0.01 * x * y);
  });
  AberrationTable t = zeroTable();
  t[0][2] = {0, 2, 40.0f, -25.0f};
  t[0][3].x = 300.0f;
  std::unique_ptr<TImage> once(CorrectedExitWave(*input, t, 0.0197, false));
  std::unique_ptr<TImage> twice(CorrectedExitWave(*once, zeroTable(), 0.0197, false));
  EXPECT_LT(maxDifference(*once, *twice), 1e-5);
  EXPECT_GT(maxDifference(*once, *input), 1e-2);
}

TEST(OverSampleRadialFunction, MirrorsAboutTheCentreAndKeepsTheSamples) {
  std::vector<double> profile = {3.0, 2.0, 0.5};
  TImage r(profile);
  r.mCalibrationX = r.mCalibrationY = 0.2f;
  r.mCalibrationUnit = kAngstrom;
  for (int factor : {1, 2, 4}) {
    std::unique_ptr<TImage> s(OverSampleRadialFunction(&r, factor));
    ASSERT_TRUE(s) << factor;
    ASSERT_EQ(s->Width(), 3 * factor);
    EXPECT_EQ(s->Height(), 1);
    EXPECT_FLOAT_EQ(s->mCalibrationX, 0.2f / float(factor));
    EXPECT_FLOAT_EQ(s->mCalibrationY, 0.2f / float(factor));
    EXPECT_FLOAT_EQ(s->mPhysicalWidth, 0.6f);
    // The interpolation keeps the samples of (c, c, b, a, b, c) from a onward.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(s->GetArray()->data[k * factor], profile[size_t(k)], 1e-5) << factor << " " << k;
  }
  EXPECT_EQ(OverSampleRadialFunction(&r, 0), nullptr);
}

namespace {

// A pure phase object: Gaussian columns on a square lattice.
std::unique_ptr<TImage> phaseObject(int n, float sampling) {
  return wave(n, n, sampling, [&](int x, int y) {
    double phase = 0.0;
    const double spacing = 3.2, peak = 0.8, width = 0.3;  // Å, rad, Å
    const double px = x * double(sampling), py = y * double(sampling);
    for (int i = -1; i <= int(n * sampling / spacing) + 1; ++i)
      for (int j = -1; j <= int(n * sampling / spacing) + 1; ++j) {
        const double dx = px - (i + 0.5) * spacing, dy = py - (j + 0.5) * spacing;
        phase += peak * std::exp(-(dx * dx + dy * dy) / (2 * width * width));
      }
    return std::polar(1.0, phase);
  });
}

double modulusDeviation(const TImage& w) {
  TImage m(w, nullptr);
  m.Modulus();
  return m.GetArray()->Stdv();
}

// The lines of the log that hold a substring.
QStringList linesWith(const QString& log, const QString& part) {
  QStringList found;
  for (const QString& line : log.split('\n'))
    if (line.contains(part)) found << line;
  return found;
}

} // namespace

class AberrationSearch : public ::testing::Test {
protected:
  void SetUp() override { gAbort = false; }
  void TearDown() override { gAbort = false; }
};

TEST_F(AberrationSearch, PrintedTableIsTheCorrectionOfTheFinalWave) {
  Random::seedThisThread(7);
  auto input = phaseObject(64, 0.2f);
  TAberrationMinimizer minimizer(input.get(), nullptr);
  minimizer.microscope.SetVoltage(300.0f);
  minimizer.maximumIterations = 60;
  CapturingMessageSink sink;
  minimizer.exec();
  std::unique_ptr<TImage> corrected(CorrectedExitWave(*input, minimizer.terms, minimizer.microscope.wavelength, true));
  EXPECT_LT(maxDifference(*corrected, *minimizer.currentWave()), 1e-5);
  EXPECT_NEAR(modulusDeviation(*minimizer.currentWave()), minimizer.currentSigma, 1e-9);
  // Seven rows of seven complex entries, nonzero only at C10.x, C11, C02, C03.
  const QStringList rows = linesWith(sink.log(), "    (");
  ASSERT_EQ(rows.size(), 7);
  for (int n = 0; n < 7; ++n) {
    EXPECT_EQ(rows[n].count('('), 7);
    for (int m = 0; m < 7; ++m) {
      const AberrationTerm& c = minimizer.terms[size_t(n)][size_t(m)];
      const bool searched = (n == 1 && m <= 1) || (n == 0 && (m == 2 || m == 3));
      if (!searched) EXPECT_TRUE(c.x == 0.0f && c.y == 0.0f) << n << m;
    }
  }
  EXPECT_EQ(minimizer.terms[1][0].y, 0.0f);
}

TEST_F(AberrationSearch, UndoesDefocusAndAstigmatismOfAPhaseObject) {
  const float sampling = 0.2f;
  const int n = 128;
  auto object = phaseObject(n, sampling);
  TMicroscope microscope;
  microscope.SetVoltage(300.0f);
  const double lambda = microscope.wavelength;
  // 2 Å of defocus and 1 Å of two-fold astigmatism: exp(-iπλ(Δf k² + A k² cos 2φ)).
  AberrationTable aberration = zeroTable();
  aberration[1][0].x = float(kPi * 2.0 / lambda);
  aberration[0][2].x = float(kPi * 1.0 / lambda);
  std::unique_ptr<TImage> aberrated(CorrectedExitWave(*object, aberration, lambda, true));
  const double before = modulusDeviation(*aberrated);
  // Every seed takes a third off the deviation and half the defocus back.
  for (int seed = 1; seed <= 10; ++seed) {
    Random::seedThisThread(uint64_t(seed));
    TAberrationMinimizer minimizer(aberrated.get(), nullptr);
    minimizer.microscope = microscope;
    CapturingMessageSink sink;
    minimizer.exec();
    EXPECT_LE(minimizer.iterations(), 400);
    EXPECT_LE(linesWith(sink.log(), " Iteration # ").size(), 400);
    EXPECT_LT(minimizer.currentSigma, before * 2.0 / 3.0) << "seed " << seed;
    EXPECT_LT(minimizer.terms[1][0].x, -0.5f * aberration[1][0].x) << "seed " << seed;
  }
}

TEST_F(AberrationSearch, AbortBeforeTheSearchPrintsZeros) {
  auto input = phaseObject(32, 0.2f);
  TAberrationMinimizer minimizer(input.get(), nullptr);
  gAbort = true;
  CapturingMessageSink sink;
  minimizer.exec();
  EXPECT_EQ(minimizer.iterations(), 0);
  EXPECT_FALSE(sink.log().contains("Iteration"));
  EXPECT_EQ(sink.log().count("(0.00,0.00)"), 49);
  EXPECT_TRUE(sink.log().contains("Matrix rows: 7 , cols: 7"));
}

TEST_F(AberrationSearch, MetropolisDecisions) {
  auto input = phaseObject(32, 0.2f);
  TAberrationMinimizer minimizer(input.get(), nullptr);
  CapturingMessageSink sink;
  minimizer.currentSigma = 0.5;
  EXPECT_TRUE(minimizer.acceptCurrentSolution(0.4));
  EXPECT_TRUE(sink.log().contains("deltaE: NEGATIVE \t ACCEPTED"));
  // No change: exp(0) = 1 beats every draw.
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(minimizer.acceptCurrentSolution(0.5));
  EXPECT_EQ(minimizer.lastIncrease, 0.0);
  // A large increase at a low temperature is refused.
  minimizer.temperature = 1e-3;
  EXPECT_FALSE(minimizer.acceptCurrentSolution(0.6));
  EXPECT_NEAR(minimizer.lastIncrease, 0.2, 1e-12);
  EXPECT_TRUE(sink.log().contains("POSITIVE \t REJECTED"));
}

namespace {

struct Replay {
  int checked = 0, rejectionCoolings = 0, acceptCoolings = 0;
  double temperature = 0.0;
};

// Replays a search's log from its starting temperature: each iteration's
// decision, and the temperature shown at every accepted trial.
Replay replayCooling(const QString& log, double start) {
  Replay r;
  r.temperature = start;
  int accepted = 0, rejected = 0;
  bool first = true;
  QRegularExpression shown("Current Temperature = ([0-9.]+);");
  for (const QString& line : log.split('\n')) {
    if (line.contains("this Sigma")) {
      const bool ok = line.contains("ACCEPTED");
      if (first) EXPECT_TRUE(ok) << "the first trial is accepted";
      first = false;
      if (ok) continue;
      if (rejected >= 4) {
        r.temperature *= double(0.9f);
        rejected = 0;
        ++r.rejectionCoolings;
      } else {
        ++rejected;
      }
      continue;
    }
    const auto match = shown.match(line);
    if (!match.hasMatch()) continue;
    EXPECT_NEAR(match.captured(1).toDouble(), r.temperature, 1e-6) << "accepted trial " << r.checked;
    ++r.checked;
    if (++accepted >= 28) {
      accepted = 0;
      r.temperature *= double(0.9f);
      ++r.acceptCoolings;
    }
    rejected = 0;
  }
  return r;
}

} // namespace

TEST_F(AberrationSearch, CoolsAfterFiveRejectionsAndAfterTwentyEightAccepts) {
  auto input = phaseObject(128, 0.2f);
  TMicroscope microscope;
  microscope.SetVoltage(300.0f);
  AberrationTable aberration = zeroTable();
  aberration[1][0].x = float(kPi * 2.0 / microscope.wavelength);
  aberration[0][2].x = float(kPi * 1.0 / microscope.wavelength);
  std::unique_ptr<TImage> aberrated(CorrectedExitWave(*input, aberration, microscope.wavelength, true));
  // A seed whose search runs all 400 iterations at the usual start, and a
  // cold start on the unaberrated object, where nearly every change is uphill.
  struct Case {
    uint64_t seed;
    double start;
    const TImage* wave;
  };
  int rejectionCoolings = 0, acceptCoolings = 0;
  for (const Case c : {Case{2, 0.01, aberrated.get()}, Case{2, 1e-6, input.get()}}) {
    Random::seedThisThread(c.seed);
    TAberrationMinimizer minimizer(c.wave, nullptr);
    minimizer.minimumTemperature = c.start / 100.0;
    minimizer.microscope = microscope;
    minimizer.temperature = c.start;
    CapturingMessageSink sink;
    minimizer.exec();
    const Replay r = replayCooling(sink.log(), c.start);
    EXPECT_GT(r.checked, 0);
    EXPECT_NEAR(minimizer.temperature, r.temperature, 1e-12);
    rejectionCoolings += r.rejectionCoolings;
    acceptCoolings += r.acceptCoolings;
  }
  EXPECT_GT(rejectionCoolings, 0);
  EXPECT_GT(acceptCoolings, 0);
}

TEST_F(AberrationSearch, FindAberrationsCalibratesAnUncalibratedImage) {
  auto input = phaseObject(32, 0.2f);
  input->mCalibrationUnit = kPixels;
  input->mCalibrationX = input->mCalibrationY = 1.0f;
  gAbort = true;
  CapturingMessageSink sink;
  findAberrations(input.get(), 300.0f, 0.25f);
  EXPECT_EQ(input->mCalibrationUnit, kAngstrom);
  EXPECT_FLOAT_EQ(input->mCalibrationX, 0.25f);
  EXPECT_FLOAT_EQ(input->mCalibrationY, 0.25f);
  EXPECT_FLOAT_EQ(input->mPhysicalWidth, 8.0f);
  // A calibrated image keeps its calibration.
  auto calibrated = phaseObject(32, 0.2f);
  findAberrations(calibrated.get(), 300.0f, 0.25f);
  EXPECT_FLOAT_EQ(calibrated->mCalibrationX, 0.2f);
  EXPECT_TRUE(sink.log().contains("Matrix rows: 7 , cols: 7"));
}
