// The script microscope: its cached frequency images and lens function,
// what a change recomputes, and its CTF against an independent numpy
// calculation (make_ctf_references.py).
#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>
#include <cmath>
#include <memory>
#include <numbers>

#include "core/numeric/TArray.h"
#include "script/values/TScriptMicroscope.h"
#include "image/microscope/TPhasePlate.h"
#include "tests/support/TestPaths.h"

namespace {

double CtfAt(const TScriptMicroscope& m, int X, int Y) {
  const int column = X + m.sizeX / 2, row = m.sizeY / 2 - Y;
  return -m.lensFunction->ComplexData()[size_t(row) * size_t(m.sizeX) + size_t(column)].im;
}

}  // namespace

TEST(ScriptMicroscope, FirstRequestBuildsTheDefaultGridAndASecondComputesNothing) {
  TScriptMicroscope m;
  EXPECT_EQ(m.lensFunction, nullptr);
  EXPECT_EQ(m.freqSquared, nullptr);
  m.CreateLensFunction(0, 0, 0, 0);
  ASSERT_NE(m.lensFunction, nullptr);
  EXPECT_EQ(m.lensFunction->Width(), 1024);
  EXPECT_EQ(m.lensFunction->Height(), 1024);
  EXPECT_TRUE(m.lensFunction->IsComplex());
  EXPECT_FLOAT_EQ(m.samplingX, 0.2f);
  EXPECT_EQ(m.frequencyImageBuilds, 1);
  EXPECT_EQ(m.lensFunctionBuilds, 1);

  m.CreateLensFunction(1024, 0.2f, 1024, 0.2f);
  m.CreateLensFunction();
  EXPECT_EQ(m.frequencyImageBuilds, 1);
  EXPECT_EQ(m.lensFunctionBuilds, 1);
}

TEST(ScriptMicroscope, StaleFlagsDecideWhatIsRecomputed) {
  TScriptMicroscope m;
  m.CreateLensFunction(64, 0.5f, 64, 0.5f);
  const int frequencies = m.frequencyImageBuilds, lenses = m.lensFunctionBuilds;

  m.focus = -300.0f;
  m.lensFunctionStale = true;
  m.CreateLensFunction();
  EXPECT_EQ(m.frequencyImageBuilds, frequencies);
  EXPECT_EQ(m.lensFunctionBuilds, lenses + 1);

  m.opticAxisH = 2.0f;
  m.frequencyImagesStale = m.lensFunctionStale = true;
  m.CreateLensFunction();
  EXPECT_EQ(m.frequencyImageBuilds, frequencies + 1);
  EXPECT_EQ(m.lensFunctionBuilds, lenses + 2);
  // g is measured from the optic axis: g² vanishes two columns right of the centre.
  EXPECT_FLOAT_EQ(m.freqSquared->data[32 * 64 + 34], 0.0f);

  m.SetVoltage(m.voltage);
  EXPECT_FALSE(m.lensFunctionStale);
  m.SetVoltage(200.0f);
  EXPECT_TRUE(m.lensFunctionStale);

  // A new size discards the old arrays and makes them at the new one.
  m.CreateLensFunction(32, 0, 16, 0);
  EXPECT_EQ(m.freqSquared->Width(), 32);
  EXPECT_EQ(m.chiImage->Height(), 16);
  EXPECT_FALSE(m.lensFunctionStale);
}

TEST(ScriptMicroscope, OddGridsCentreOnTheLowerHalf) {
  TScriptMicroscope m;
  m.CreateLensFunction(5, 1.0f, 5, 1.0f);
  const float du = 1.0f / 5.0f;
  // Row 0 is Y = 2, column 0 is X = −2; the azimuth of the top-left pixel is atan2(2, −2).
  EXPECT_FLOAT_EQ(m.freqSquared->data[0], (4.0f + 4.0f) * du * du);
  EXPECT_FLOAT_EQ(m.freqSquared->data[2 * 5 + 2], 0.0f);
  EXPECT_NEAR(m.freqAzimuth->data[0], std::atan2(2.0, -2.0), 1e-6);
  EXPECT_NEAR(m.freqSquared->data[4 * 5 + 4], 8.0f * du * du, 1e-7);
}

TEST(ScriptMicroscope, ZeroAberrationsLeaveTheirAzimuthsUnused) {
  TScriptMicroscope plain, turned;
  for (TScriptMicroscope* m : {&plain, &turned}) m->CreateLensFunction(32, 0.3f, 32, 0.3f);
  turned.astig2Angle = 37.0f, turned.comaAngle = 12.0f, turned.astig3Angle = 80.0f;
  turned.lensFunctionStale = true;
  turned.CreateLensFunction();
  for (int i = 0; i < 32 * 32; ++i) ASSERT_EQ(plain.chiImage->data[i], turned.chiImage->data[i]) << i;

  // A two-fold astigmatism does enter χ, with its azimuth.
  turned.astig2 = 50.0f;
  turned.lensFunctionStale = true;
  turned.CreateLensFunction();
  EXPECT_NE(plain.chiImage->data[3 * 32 + 5], turned.chiImage->data[3 * 32 + 5]);
}

TEST(ScriptMicroscope, VibrationCutsToExactlyZeroFromExponentNine) {
  TScriptMicroscope m;
  m.vibrationX = m.vibrationY = 3.0f;
  m.CreateLensFunction(128, 0.25f, 128, 0.25f);
  const double du = double(1.0f / (128 * 0.25f)), pi2 = std::numbers::pi * std::numbers::pi;
  int cut = 0, kept = 0;
  for (int Y = -63; Y <= 64; ++Y)  // rows 0 … 127 from the top
    for (int X = -64; X < 64; ++X) {
      const double q = pi2 * 9.0 * (X * X + Y * Y) * du * du;
      const Cmplx z = m.lensFunction->ComplexData()[size_t(64 - Y) * 128 + size_t(X + 64)];
      // Rounding aside (a margin of 1e-9), every damping from exp(−9) ≈ 1.2e-4 on is cut.
      if (q >= 9.0 + 1e-9) {
        ++cut;
        ASSERT_EQ(z.re, 0.0f);
        ASSERT_EQ(z.im, 0.0f);
      } else if (q < 8.0 && X * X + Y * Y > 0) {
        ++kept;
        ASSERT_NE(z.re, 0.0f) << X << " " << Y;
      }
    }
  EXPECT_GT(cut, 0);
  EXPECT_GT(kept, 0);
}

TEST(ScriptMicroscope, CopiesKeepTheLensFunctionAndRecomputeThePhasePlate) {
  TScriptMicroscope source;
  source.phasePlate = new TPhasePlate(0.5f, 0.05f, 0.1f, 0, 0.0f);
  source.CreateLensFunction(64, 0.2f, 64, 0.2f);
  ASSERT_NE(source.phasePlateImage, nullptr);
  TScriptMicroscope copy(&source);
  EXPECT_EQ(copy.phasePlateImage, nullptr);
  ASSERT_NE(copy.lensFunction, nullptr);
  copy.CreateLensFunction();
  EXPECT_EQ(copy.lensFunctionBuilds, 0);
  for (int i = 0; i < 2 * 64 * 64; ++i) ASSERT_EQ(copy.lensFunction->data[i], source.lensFunction->data[i]);
  ASSERT_NE(copy.GetPhasePlate(), nullptr);
  EXPECT_NE(copy.phasePlateImage, source.phasePlateImage);

  TScriptMicroscope none;
  EXPECT_EQ(none.GetPhasePlate(), nullptr);
}

TEST(ScriptMicroscope, MadeFromAMicroscopeTakesTheWideAperture) {
  TMicroscope narrow;
  narrow.outerAperture = 1.5f;
  narrow.cs = 1.0e7f;
  const TScriptMicroscope m(&narrow);
  EXPECT_FLOAT_EQ(m.outerAperture, 2.5f);
  EXPECT_FLOAT_EQ(m.cs, 1.0e7f);
  EXPECT_EQ(m.sizeX, 1024);
}

// m.setvoltage(300); m.setcs(1.2); m.setfocus(−600); m.ctf() at the default
// grid: −Im of the lens function against numpy's sin χ · Et · Es · Ev · A.
TEST(ScriptMicroscope, CtfAgreesWithAnIndependentCalculation) {
  QFile file(SourceTreePath(QStringLiteral("tests/script/ctf_references.txt")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  QTextStream in(&file);
  std::unique_ptr<TScriptMicroscope> m;
  int compared = 0;
  while (!in.atEnd()) {
    const QStringList f = in.readLine().split(' ', Qt::SkipEmptyParts);
    if (f.isEmpty()) continue;
    if (f[0] == "case") {
      m = std::make_unique<TScriptMicroscope>();
      m->SetVoltage(300.0f);
      m->cs = 1.2e7f;
      m->focus = -600.0f;
      m->vibrationX = f[2].toFloat(), m->vibrationY = f[3].toFloat(), m->vibrationAngle = f[4].toFloat();
      m->CreateLensFunction();
      continue;
    }
    if (f[0] == "zero") {
      // The first sign change of the CTF along +x lies within a pixel of g₀.
      const double du = 1.0 / (1024 * 0.2), g0 = f[1].toDouble();
      int X = 1;
      while (X < 512 && CtfAt(*m, X, 0) * CtfAt(*m, X + 1, 0) > 0) ++X;
      EXPECT_NEAR(X * du, g0, du);
      continue;
    }
    const int X = f[0].toInt(), Y = f[1].toInt();
    ASSERT_NEAR(CtfAt(*m, X, Y), f[2].toDouble(), 1e-5) << X << " " << Y;
    ++compared;
  }
  EXPECT_GT(compared, 0);

  // A narrower aperture passes nothing beyond it.
  m->outerAperture = 0.5f;
  m->frequencyImagesStale = m->lensFunctionStale = true;
  m->CreateLensFunction();
  const double du = 1.0 / (1024 * 0.2);
  for (int X = 0; X < 512; ++X)
    if (X * du > 0.5 + 1e-6) ASSERT_EQ(CtfAt(*m, X, 0), 0.0) << X;
}
