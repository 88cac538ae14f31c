// The aberration correction's numbers: the plate against a wave aberrated
// independently by numpy (tests/analysis/data/aberration_correction_reference.py)
// and by the lens's TransferFunction on a non-square grid, the symmetries of
// its angles, the transfer function against the evaluator, the peak width,
// the statistics' formats and the focus check.

#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>

#include <cmath>
#include <complex>
#include <vector>

#include "analysis/reconstruction/AberrationCorrection.h"
#include "analysis/reconstruction/WavePropagation.h"
#include "core/numeric/TArray.h"
#include "image/microscope/TMicroscope.h"
#include "image/microscope/TransferFunction.h"
#include "tests/support/TestPaths.h"

namespace aberration_correction_test {

constexpr double kPi = 3.14159265358979323846;

inline int Signed(int i, int n) { return (i + n / 2) % n - n / 2; }

// The record's microscope (kV, mm, mrad): 300 kV, no Cs unless asked.
TMicroscope RecordMicroscope(float cs = 0.0f, float cs5 = 0.0f, float spread = 0.0f, float divergence = 0.0f) {
  TMicroscope m;
  m.voltage = 300.0f;
  m.Update();
  m.cs = cs;
  m.cs5 = cs5;
  m.delta = spread;
  m.divergence = divergence;
  m.innerAperture = 0.0f;
  m.outerAperture = 100.0f;
  return m;
}

double RmsDifference(const TArray& a, const TArray& b) {
  double sum = 0.0;
  for (int i = 0; i < a.Count(); ++i) {
    const Cmplx p = a.ComplexData()[i], q = b.ComplexData()[i];
    sum += double(p.re - q.re) * (p.re - q.re) + double(p.im - q.im) * (p.im - q.im);
  }
  return std::sqrt(sum / a.Count());
}

// A smooth phase object with some amplitude contrast.
TArray TestWave(int w, int h) {
  TArray a(w, h, ComplexArraySpace);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double p = 0.5 * std::sin(2 * kPi * (3.0 * x / w + 2.0 * y / h)) + 0.3 * std::cos(2 * kPi * 5.0 * y / h) +
                       0.3 * std::sin(2 * kPi * (0.23 * x + 0.17 * y)) + 0.2 * std::cos(2 * kPi * (0.31 * y - 0.19 * x));
      const double m = 1.0 + 0.1 * std::cos(2 * kPi * 4.0 * x / w);
      a.ComplexData()[y * w + x] = Cmplx{float(m * std::cos(p)), float(m * std::sin(p))};
    }
  return a;
}

AberrationCorrectionValues ReferenceValues() {
  AberrationCorrectionValues v;
  v.focusShift = 30.0f;
  v.twoFold = 20.0f, v.twoFoldAngle = 30.0f;
  v.threeFold = 300.0f, v.threeFoldAngle = 10.0f;
  v.coma = 500.0f, v.comaAngle = 50.0f;
  return v;
}

TArray Corrected(const TArray& wave, const AberrationCorrectionValues& v, float sampling = 0.25f) {
  AberrationCorrection c(wave, RecordMicroscope(), sampling);
  c.SetValues(v);
  c.Update();
  return c.CorrectedWave();
}

TEST(AberrationCorrection, ZeroValuesLeaveTheWave) {
  const TArray wave = TestWave(64, 64);
  AberrationCorrection c(wave, RecordMicroscope(1.2f), 0.2f);
  c.Update();
  EXPECT_LT(RmsDifference(c.CorrectedWave(), wave), 1e-5);
  for (int i = 0; i < c.Plate().Count(); ++i) ASSERT_EQ(c.Plate().ComplexData()[i].re, 1.0f);
  // The views show the centred square of at most 256 pixels.
  EXPECT_EQ(c.Amplitude().Width(), 64);
}

TEST(AberrationCorrection, RestoresTheWaveNumpyAberrated) {
  QFile file(SourceTreePath(QStringLiteral("tests/analysis/data/aberration_correction_waves.txt")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  QTextStream in(&file);
  const int w = 64, h = 48;
  TArray clean(w, h, ComplexArraySpace), aberrated(w, h, ComplexArraySpace);
  for (int i = 0; i < w * h; ++i) {
    double a, b, c, d;
    in >> a >> b >> c >> d;
    clean.ComplexData()[i] = Cmplx{float(a), float(b)};
    aberrated.ComplexData()[i] = Cmplx{float(c), float(d)};
  }
  ASSERT_EQ(in.status(), QTextStream::Ok);
  const TArray restored = Corrected(aberrated, ReferenceValues());
  EXPECT_LT(RmsDifference(restored, clean), 1e-4);
  // Without the correction the two differ plainly: the fixture is not trivial.
  EXPECT_GT(RmsDifference(aberrated, clean), 0.05);
}

TEST(AberrationCorrection, RestoresTheLensAberrationsOnANonSquareGrid) {
  // 192 x 128, aberrated by the lens's own χ with the same four terms.
  const int w = 192, h = 128;
  const float s = 0.3f;
  const TArray clean = TestWave(w, h);
  TMicroscope lens = RecordMicroscope();
  lens.cs = 0.0f;
  lens.delta = 0.0f;
  lens.divergence = 0.0f;
  const AberrationCorrectionValues v = ReferenceValues();
  lens.focus = v.focusShift;
  lens.astig2 = v.twoFold, lens.astig2Angle = v.twoFoldAngle;
  lens.astig3 = v.threeFold, lens.astig3Angle = v.threeFoldAngle;
  lens.coma = v.coma, lens.comaAngle = v.comaAngle;
  const TransferFunction tf(lens);
  TArray spectrum(clean);
  spectrum.FFT();
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      const double gx = Signed(c, w) / (w * double(s)), gy = -Signed(r, h) / (h * double(s));
      Cmplx& z = spectrum.ComplexData()[r * w + c];
      const std::complex<double> t = std::complex<double>(z.re, z.im) * std::polar(1.0, -tf.Chi(gx, gy));
      z = Cmplx{float(t.real()), float(t.imag())};
    }
  spectrum.IFFT(true, true);
  EXPECT_GT(RmsDifference(spectrum, clean), 0.05);
  EXPECT_LT(RmsDifference(Corrected(spectrum, v, s), clean), 1e-4);
}

TEST(AberrationCorrection, TransformAndFiguresInBlocksEqualTheWholeArrays) {
  // The corrected wave's inverse transform runs in blocks of 16 rows and 16
  // columns: odd widths put the last block of rows off the alignment of the
  // first, and sizes below one block leave only the last; the 256² cut of
  // the largest is taken in several parts.
  for (auto [w, h] : {std::pair{45, 37}, std::pair{17, 70}, std::pair{8, 5}, std::pair{64, 33}, std::pair{300, 290}}) {
    AberrationCorrection c(TestWave(w, h), RecordMicroscope(), 0.25f);
    c.SetValues(ReferenceValues());
    c.Update();
    TArray whole(c.Spectrum());
    whole *= c.Plate();
    whole.storageMode = ReciprocalSpaceStorage;
    whole.IFFT(true, true);
    EXPECT_LT(RmsDifference(c.CorrectedWave(), whole), 1e-6) << w << " x " << h;
    EXPECT_GT(RmsDifference(whole, c.Wave()), 0.05) << w << " x " << h;
    // The figures, taken in the same passes, against the arrays' own.
    TArray amplitude(c.Amplitude()), phase(c.Phase());
    const AberrationStatistics& s = c.Statistics();
    EXPECT_NEAR(s.amplitudeStdv, amplitude.Stdv(), 1e-6) << w << " x " << h;
    EXPECT_EQ(s.amplitudeMax, amplitude.Max()) << w << " x " << h;
    EXPECT_EQ(s.phaseMin, phase.MinMax().first) << w << " x " << h;
    EXPECT_EQ(s.phaseMax, phase.MinMax().second) << w << " x " << h;
    EXPECT_NEAR(c.AveragePeakWidth(), AverageAmplitudePeakWidth(amplitude), 1e-4) << w << " x " << h;
  }
}

TEST(AberrationCorrection, AnglesOfThePlate) {
  // cos 2(φ − 90°) = −cos 2φ: the plate of 90° is the conjugate of 0°; a
  // full turn changes nothing, for every term.
  const int n = 32;
  const double lambda = 0.0197;
  auto plate = [&](AberrationCorrectionValues v) { return AberrationCorrectionPlate(n, n, 0.2f, lambda, v); };
  AberrationCorrectionValues at0, at90, at360;
  at0.twoFold = at90.twoFold = 40.0f;
  at90.twoFoldAngle = 90.0f;
  const TArray p0 = plate(at0), p90 = plate(at90);
  TArray conjugate(p0);
  conjugate.ComplexConjugate();
  EXPECT_LT(RmsDifference(p90, conjugate), 1e-6);
  EXPECT_GT(RmsDifference(p90, p0), 0.1);
  at0 = ReferenceValues();
  at360 = at0;
  at360.twoFoldAngle += 360.0f, at360.threeFoldAngle += 360.0f, at360.comaAngle += 360.0f;
  EXPECT_LT(RmsDifference(plate(at0), plate(at360)), 1e-5);
}

TEST(AberrationCorrection, TransferFunctionEqualsTheLens) {
  const int w = 96, h = 64;
  const float s = 0.2f;
  struct Case {
    float focus, cs, cs5, spread, divergence;
  } cases[] = {{-450.0f, 1.2f, 2.0f, 30.0f, 0.3f}, {120.0f, 0.6f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 40.0f, 0.5f}};
  for (const Case& k : cases) {
    TMicroscope m = RecordMicroscope(k.cs, k.cs5, k.spread, k.divergence);
    // Where χ stays below some 50 rad, so that single precision holds 1e-5.
    m.outerAperture = 1.1f;
    m.innerAperture = 0.1f;
    AberrationCorrection c(TestWave(w, h), m, s);
    const TArray t = c.ComputeCTF(k.focus);
    TMicroscope imaging = RecordMicroscopeInImagingUnits(m);
    imaging.focus = k.focus;
    const TransferFunction tf(imaging);
    double worst = 0.0;
    bool realAndPositive = true;
    for (int r = 0; r < h; ++r)
      for (int col = 0; col < w; ++col) {
        const double gx = Signed(col, w) / (w * double(s)), gy = -Signed(r, h) / (h * double(s));
        const double g2 = gx * gx + gy * gy;
        const bool open = 0.01 <= g2 && g2 <= double(1.1f) * double(1.1f);
        const std::complex<double> want = open ? std::polar(tf.Envelope(gx, gy), -tf.Chi(gx, gy)) : 0.0;
        const Cmplx z = t.ComplexData()[r * w + col];
        worst = std::max(worst, std::abs(std::complex<double>(z.re, z.im) - want));
        if (std::fabs(z.im) > 1e-6 || z.re < 0.0f) realAndPositive = false;
        if (k.divergence == 0.0f) EXPECT_NEAR(std::abs(std::complex<double>(z.re, z.im)), open ? tf.TemporalEnvelope(gx, gy) : 0.0, 1e-5);
      }
    EXPECT_LT(worst, 1e-5) << k.focus;
    // Focus, Cs and C5 0: the aperture times the envelopes, real and not negative.
    EXPECT_EQ(realAndPositive, k.focus == 0.0f && k.cs == 0.0f && k.cs5 == 0.0f) << k.focus;
  }
}

TEST(AberrationCorrection, PeakWidthOfProfiles) {
  // Falling over all 64 elements: 128.
  std::vector<float> falling(256);
  for (int i = 0; i < 256; ++i) falling[size_t(i)] = 300.0f - float(i);
  EXPECT_EQ(ProfilePeakWidth(falling.data(), 256), 128.0f);
  // Rise at 3: minimum 0.2, level 1 − 0.8/e, first reached between 0 and 1.
  const float p[] = {1.0f, 0.5f, 0.2f, 0.3f, 0.4f};
  const float level = 1.0f - 0.8f * 0.36787945f;
  EXPECT_NEAR(ProfilePeakWidth(p, 5), 2.0f * (level - 1.0f) / (0.5f - 1.0f), 1e-5);
  // A profile that rises at once has no drop.
  const float rising[] = {1.0f, 2.0f, 0.5f};
  EXPECT_EQ(ProfilePeakWidth(rising, 3), 0.0f);
}

TEST(AberrationCorrection, PeakWidthFollowsTheColumnWidth) {
  // Gaussian peaks on a 32-pixel lattice: the width is proportional to σ.
  std::vector<double> ratios;
  for (double sigma : {1.5, 2.0, 3.0}) {
    TArray a(256, 256, RealArraySpace);
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) {
        const double dx = (x % 32) - 16.0, dy = (y % 32) - 16.0;
        a.data[y * 256 + x] = float(std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma)));
      }
    ratios.push_back(AverageAmplitudePeakWidth(a) / sigma);
  }
  for (double r : ratios) EXPECT_NEAR(r / ratios[0], 1.0, 0.05);
  EXPECT_GT(ratios[0], 1.0);
}

// The width is measured on the first row of TArray::AutoCorrelation's
// result; the correction takes that one row out of its own buffer. Sizes
// with odd and unequal sides and a single row, where the row reversal and
// the transform's sizes matter, against the whole autocorrelation.
TEST(AberrationCorrection, PeakWidthIsTheAutoCorrelationsFirstRow) {
  for (const auto& [w, h] : {std::pair{256, 256}, {48, 20}, {33, 17}, {64, 1}}) {
    TArray a(w, h, RealArraySpace);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const double dx = (x % 16) - 8.0 + 0.3 * y / h, dy = (y % 12) - 6.0;
        a.data[y * w + x] = float(std::exp(-(dx * dx + 0.7 * dy * dy) / 8.0) + 0.01 * ((x * 7 + y * 3) % 5));
      }
    TArray whole(a);
    whole.AutoCorrelation();
    EXPECT_EQ(AverageAmplitudePeakWidth(a), ProfilePeakWidth(whole.data, w)) << w << " x " << h;
  }
}

TEST(AberrationCorrection, StatisticsInTheirFormats) {
  TArray wave(32, 32, ComplexArraySpace);
  for (int i = 0; i < 32 * 32; ++i) {
    const double m = 1.0 + 0.25 * (i % 2), p = (i % 3) * 0.5 - 0.5;
    wave.ComplexData()[i] = Cmplx{float(m * std::cos(p)), float(m * std::sin(p))};
  }
  AberrationCorrection c(wave, RecordMicroscope(), 0.2f);
  c.Update();
  const AberrationStatistics s = c.Statistics();
  EXPECT_EQ(s.AmplitudeStdvText(), QStringLiteral("0.1250"));
  EXPECT_EQ(s.AmplitudeMaxText(), QStringLiteral("1.2500"));
  EXPECT_EQ(s.PhaseMinText(), QStringLiteral("-0.500"));
  EXPECT_EQ(s.PhaseMaxText(), QStringLiteral("0.500"));
  EXPECT_EQ(s.PhaseRangeText(), QStringLiteral("1.000"));
}

TEST(AberrationCorrection, FocusCheckFindsThePropagation) {
  TArray wave(64, 64, ComplexArraySpace);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const double p = 0.6 * std::exp(-((x - 20) * (x - 20) + (y - 30) * (y - 30)) / 8.0) +
                       0.6 * std::exp(-((x - 44) * (x - 44) + (y - 34) * (y - 34)) / 4.0);
      wave.ComplexData()[y * 64 + x] = Cmplx{float(std::cos(p)), float(std::sin(p))};
    }
  ShiftWaveFocus(&wave, 25.0f, 300.0f, 0.2f, 0.2f);
  AberrationCorrection c(wave, RecordMicroscope(), 0.2f);
  for (auto [from, to] : {std::pair{-100.0f, 100.0f}, std::pair{100.0f, -100.0f}}) {
    const auto samples = c.FocusVariation(from, to);
    ASSERT_EQ(samples.size(), 201u);
    EXPECT_EQ(samples.front().first, -100.0f);
    EXPECT_EQ(samples.back().first, 100.0f);
    size_t best = 0;
    for (size_t i = 1; i < samples.size(); ++i)
      if (samples[i].second < samples[best].second) best = i;
    EXPECT_NEAR(samples[best].first, -25.0f, 1.0f);
  }
  EXPECT_EQ(c.FocusVariation(3.0f, 3.0f).size(), 1u);
}

} // namespace aberration_correction_test
