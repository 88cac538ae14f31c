// Images through the objective lens: the coherent transfer function against
// an independent evaluation on an oblique cell, a weak phase object at the
// Scherzer focus against first-order theory, linear against non-linear
// imaging, the phase plate against the central-beam shift, the series order
// of ".iout" and ".hout", and a short exit-wave file.

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "core/numeric/Abort.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/TArray.h"
#include "image/microscope/ElectronWavelength.h"
#include "image/microscope/TMicroscope.h"
#include "image/microscope/TPhasePlate.h"
#include "simulation/multislice/ImageFormation.h"
#include "simulation/multislice/TSimulation.h"
#include "core/progress/EngineHooks.h"
#include "simulation/specimen/TSpecimen.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/simulation/multislice/MultisliceTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

using multislice_test::kPi;
using multislice_test::maxDifference;

// A simulation of an a x b cell (angle gamma) along [001] on an nx x ny grid,
// its result files "w.*" in a temporary folder; a 200 kV microscope with
// Cs 1 mm, no envelopes, an aperture beyond Nyquist and no beam threshold.
struct ImagingFixture {
  QTemporaryDir dir;
  std::unique_ptr<TCrystal> crystal;
  std::unique_ptr<TSpecimen> specimen;
  TMicroscope microscope;
  TSimulation simulation;

  explicit ImagingFixture(int nx = 32, int ny = 32, double a = 20.0, double b = 20.0, double gamma = 90.0) {
    EnsureCrystalResources();
    crystal.reset(MakeCrystal(a, b, 4.0, 90, 90, gamma, 1, false, {{"Si", 0, 0, 0}}));
    specimen = std::make_unique<TSpecimen>(crystal.get());
    TVector zone{0, 0, 1, 0};
    specimen->CreateSpecimenUnitCell(zone);
    microscope.voltage = 200.0f;
    microscope.cs = 1.0e7f;
    microscope.delta = 0.0f;
    microscope.divergence = 0.0f;
    microscope.outerAperture = 100.0f;
    microscope.minIntensityExponent = 30.0f;
    simulation.fSpecimen = specimen.get();
    simulation.fMicroscope = &microscope;
    simulation.fZoneAxis = zone;
    simulation.fNx = nx;
    simulation.fNy = ny;
    simulation.fGMax = 100.0f;
    simulation.fKinematicalImaging = true;
    simulation.SetFilePath(dir.filePath("w.at"));
    setFocusSeries(-578.0f, 0.0f, 1);
    setThicknessSeries(10.0f, 10.0f, 0.0f, 1);
  }
  ~ImagingFixture() {
    simulation.fSpecimen = nullptr;
    simulation.fMicroscope = nullptr;
  }

  void setFocusSeries(float start, float step, int count) {
    simulation.fFocusStart = start;
    simulation.fFocusStep = step;
    simulation.fFocusEnd = start + step * float(count - 1);
    simulation.fNumFocus = count;
  }
  void setThicknessSeries(float start, float end, float step, int count) {
    simulation.fThicknessStart = start;
    simulation.fThicknessEnd = end;
    simulation.fThicknessStep = step;
    simulation.fNumThickness = count;
  }

  int nx() const { return simulation.fNx; }
  int ny() const { return simulation.fNy; }

  // A weak phase object exp(iε[cos 2π h0 x/nx + cos 2π k0 y/ny]).
  TArray* weakPhaseObject(double epsilon, int h0, int k0) const {
    auto* wave = new TArray(nx(), ny(), ComplexArraySpace);
    for (int y = 0; y < ny(); ++y)
      for (int x = 0; x < nx(); ++x) {
        const double phase = epsilon * (std::cos(2 * kPi * h0 * x / nx()) + std::cos(2 * kPi * k0 * y / ny()));
        wave->ComplexData()[y * nx() + x] = Cmplx{float(std::cos(phase)), float(std::sin(phase))};
      }
    return wave;
  }

  void writeExitWaves(const std::vector<TArray*>& waves) {
    ASSERT_TRUE(simulation.OpenExitWaveFunctionFile(kWriteFile));
    for (TArray* w : waves) {
      delete simulation.fWaveFunction;
      simulation.fWaveFunction = w;
      ASSERT_TRUE(simulation.StoreExitWaveFunction());
    }
    ASSERT_TRUE(simulation.FinishExitWaveFunctionFile());
    delete simulation.fWaveFunction;
    simulation.fWaveFunction = nullptr;
  }

  // All records of a result file after its 80-byte header.
  std::vector<float> records(const char* extension) const {
    QFile file(simulation.ResultFilePath(extension));
    if (!file.open(QIODevice::ReadOnly)) return {};
    file.seek(80);
    const QByteArray bytes = file.readAll();
    std::vector<float> values(size_t(bytes.size()) / sizeof(float));
    std::memcpy(values.data(), bytes.constData(), values.size() * sizeof(float));
    return values;
  }

  // The images of one run of CalculateImages, one vector per record.
  std::vector<std::vector<float>> images(bool linear, bool concurrent = true) {
    simulation.fKinematicalImaging = linear;
    TSimulation::useConcurrentCalculation = concurrent;
    EXPECT_TRUE(simulation.CalculateImages(false));
    TSimulation::useConcurrentCalculation = true;
    const std::vector<float> all = records(".iout");
    const size_t n = size_t(nx()) * ny();
    std::vector<std::vector<float>> out;
    for (size_t at = 0; at + n <= all.size(); at += n) out.emplace_back(all.begin() + long(at), all.begin() + long(at + n));
    return out;
  }
};

// χ of focus, Cs, two-fold astigmatism and coma evaluated here, with the
// frequency from the real-space cell: a* along x, b* at γ* = 180° − γ.
double referenceChi(double h, double k, double a, double b, double gammaDegrees, double lambda, double focus, double cs,
                    double a1, double a1Angle, double b2, double b2Angle, double* g2out) {
  const double gamma = gammaDegrees * kPi / 180.0;
  const double aStar = 1.0 / (a * std::sin(gamma)), bStar = 1.0 / (b * std::sin(gamma));
  const double gammaStar = kPi - gamma;
  const double gx = h * aStar + k * bStar * std::cos(gammaStar), gy = k * bStar * std::sin(gammaStar);
  const double g2 = gx * gx + gy * gy, g = std::sqrt(g2), phi = std::atan2(gy, gx);
  *g2out = g2;
  return kPi * lambda * focus * g2 + 0.5 * kPi * cs * lambda * lambda * lambda * g2 * g2 +
         kPi * lambda * a1 * g2 * std::cos(2 * (phi - a1Angle * kPi / 180)) +
         2 * kPi / 3 * lambda * lambda * b2 * g * g2 * std::cos(phi - b2Angle * kPi / 180);
}

} // namespace

TEST(Images, TransferFunctionOnAnObliqueCellWithAstigmatismAndComa) {
  ImagingFixture f(24, 20, 12.0, 9.0, 70.0);
  f.microscope.astig2 = 40.0f, f.microscope.astig2Angle = 30.0f;
  f.microscope.coma = 3000.0f, f.microscope.comaAngle = -50.0f;
  f.microscope.delta = 30.0f, f.microscope.divergence = 0.0004f;
  f.simulation.fCurrentFocus = -400.0f;
  f.simulation.fGMax = 1.0f;
  std::unique_ptr<TArray> ctf(f.simulation.CalculateCTF());
  ASSERT_TRUE(ctf);
  const double lambda = ElectronWavelength(200.0);
  const double sigmaDelta = 30.0 / std::sqrt(2 * std::log(2.0)), u = 0.0004 / std::sqrt(std::log(2.0));
  const double nyquist = std::min(12 * (1 / (12.0 * std::sin(70 * kPi / 180))), 10 * (1 / (9.0 * std::sin(70 * kPi / 180))));
  int inside = 0;
  for (int j = 0; j < 20; ++j)
    for (int i = 0; i < 24; ++i) {
      const int h = i > 12 ? i - 24 : i, k = j > 10 ? j - 20 : j;
      double g2;
      const double chi = referenceChi(h, k, 12.0, 9.0, 70.0, lambda, -400.0, 1.0e7, 40.0, 30.0, 3000.0, -50.0, &g2);
      const double et = std::exp(-0.5 * kPi * kPi * lambda * lambda * sigmaDelta * sigmaDelta * g2 * g2);
      const double es = std::exp(-std::pow(kPi * u * std::sqrt(g2) * (-400.0 + 1.0e7 * lambda * lambda * g2), 2));
      const bool passes = g2 < std::min(1.0, nyquist * nyquist);
      const std::complex<double> expected = passes ? et * es * std::polar(1.0, -chi) : 0.0;
      const Cmplx v = ctf->ComplexData()[j * 24 + i];
      inside += passes;
      EXPECT_NEAR(v.re, expected.real(), 1e-5) << h << " " << k;
      EXPECT_NEAR(v.im, expected.imag(), 1e-5) << h << " " << k;
    }
  EXPECT_GT(inside, 100);
  EXPECT_LT(inside, 24 * 20);
  EXPECT_EQ(ctf->storageMode, ReciprocalSpaceStorage);
}

TEST(Images, EnvelopesAreOneWithoutSpreadAndTheScherzerZeroFallsWhereTheoryPutsIt) {
  // 256 pixels of a 100 Å cell: a frequency pixel of 0.01 1/Å.
  ImagingFixture f(256, 256, 100.0, 100.0, 90.0);
  const double lambda = ElectronWavelength(200.0), cs = 1.0e7;
  f.simulation.fCurrentFocus = float(-std::sqrt(4.0 / 3.0 * cs * lambda));
  std::unique_ptr<TArray> ctf(f.simulation.CalculateCTF());
  ASSERT_TRUE(ctf);
  int firstZero = -1;
  double previousSin = 0.0;
  for (int h = 1; h < 128; ++h) {
    const Cmplx v = ctf->ComplexData()[h];
    EXPECT_NEAR(std::hypot(v.re, v.im), 1.0, 1e-6) << h;
    const double sinChi = -v.im;
    if (h > 1 && firstZero < 0 && previousSin < 0.0 && sinChi >= 0.0) firstZero = h;
    previousSin = sinChi;
  }
  const double theory = std::pow(16.0 / 3.0, 0.25) * std::pow(cs * lambda * lambda * lambda, -0.25);
  EXPECT_NEAR(firstZero * 0.01, theory, 0.01);
}

TEST(Images, WeakPhaseObjectAtScherzerFocusFollowsFirstOrderTheory) {
  ImagingFixture f(64, 64, 32.0, 32.0, 90.0);
  const double lambda = ElectronWavelength(200.0), cs = 1.0e7;
  const double scherzer = -std::sqrt(4.0 / 3.0 * cs * lambda);
  f.setFocusSeries(float(scherzer), 0.0f, 1);
  const double epsilon = 1e-3;
  const int h0 = 8, k0 = 13;  // 0.25 and 0.41 1/Å
  f.writeExitWaves({f.weakPhaseObject(epsilon, h0, k0)});
  const auto images = f.images(true);
  ASSERT_EQ(images.size(), 1u);
  auto sinChi = [&](double g) {
    const double fc = double(float(scherzer));
    return std::sin(kPi * lambda * fc * g * g + 0.5 * kPi * cs * std::pow(lambda, 3) * std::pow(g, 4));
  };
  const double sx = sinChi(h0 / 32.0), sy = sinChi(k0 / 32.0);
  EXPECT_LT(sx, -0.9);  // Scherzer: phase contrast of one sign over the band
  double worst = 0.0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const double expected =
          1.0 + 2 * epsilon * (sx * std::cos(2 * kPi * h0 * x / 64) + sy * std::cos(2 * kPi * k0 * y / 64));
      worst = std::max(worst, std::abs(images[0][size_t(y * 64 + x)] - expected));
    }
  EXPECT_LT(worst, 2e-5);
  // Positive projected potential at the origin images dark.
  EXPECT_LT(images[0][0], 1.0f - 3.0f * float(epsilon));

  // Non-linear imaging of the same wave, serial and concurrent, agrees.
  const auto concurrent = f.images(false, true);
  const auto serial = f.images(false, false);
  ASSERT_EQ(concurrent.size(), 1u);
  EXPECT_LT(maxDifference(concurrent[0], images[0]), 1e-4);
  EXPECT_LT(maxDifference(serial[0], concurrent[0]), 1e-5);
}

TEST(Images, VacuumGivesAFlatImageAtEveryFocusAndRoute) {
  ImagingFixture f(32, 24, 16.0, 12.0, 80.0);
  f.microscope.delta = 40.0f, f.microscope.divergence = 0.0005f, f.microscope.astig2 = 50.0f;
  f.setFocusSeries(-900.0f, 450.0f, 3);
  auto* vacuum = new TArray(32, 24, ComplexArraySpace);
  *vacuum = Cmplx{1.0f, 0.0f};
  f.writeExitWaves({vacuum});
  for (bool linear : {true, false}) {
    const auto images = f.images(linear);
    ASSERT_EQ(images.size(), 3u) << linear;
    for (const auto& image : images)
      for (float v : image) ASSERT_NEAR(v, 1.0f, 1e-5) << linear;
  }
}

TEST(Images, SeriesRecordsAreThicknessMajorWithTheExitWaveThicknesses) {
  ImagingFixture f(32, 32, 16.0, 16.0, 90.0);
  f.microscope.delta = 30.0f;
  // Output at 10, 20 and the final 25 Å.
  f.setThicknessSeries(10.0f, 25.0f, 10.0f, 3);
  EXPECT_FLOAT_EQ(f.simulation.ExitWaveThickness(0), 10.0f);
  EXPECT_FLOAT_EQ(f.simulation.ExitWaveThickness(1), 20.0f);
  EXPECT_FLOAT_EQ(f.simulation.ExitWaveThickness(2), 25.0f);
  f.setFocusSeries(-300.0f, -200.0f, 2);
  EXPECT_FLOAT_EQ(f.simulation.GetImageThickness(5), 25.0f);
  EXPECT_FLOAT_EQ(f.simulation.GetImageFocus(5), -500.0f);
  const double epsilons[3] = {0.01, 0.03, 0.05};
  f.writeExitWaves({f.weakPhaseObject(epsilons[0], 3, 2), f.weakPhaseObject(epsilons[1], 3, 2),
                    f.weakPhaseObject(epsilons[2], 3, 2)});
  const auto series = f.images(true);
  ASSERT_EQ(series.size(), 6u);
  EXPECT_EQ(gTotalImages, 6);

  // Each record equals the single image of its wave and focus.
  for (int t = 0; t < 3; ++t)
    for (int focus = 0; focus < 2; ++focus) {
      ImagingFixture one(32, 32, 16.0, 16.0, 90.0);
      one.microscope.delta = 30.0f;
      one.setFocusSeries(-300.0f - 200.0f * float(focus), 0.0f, 1);
      one.writeExitWaves({one.weakPhaseObject(epsilons[t], 3, 2)});
      const auto single = one.images(true);
      ASSERT_EQ(single.size(), 1u);
      EXPECT_LT(maxDifference(series[size_t(t * 2 + focus)], single[0]), 1e-6) << t << " " << focus;
    }

  // An independent reader finds six real records in ".iout".
  QProcess python;
  python.start("/usr/bin/python3",
               {SourceTreePath("tests/simulation/fixtures/check_result_file.py"), f.simulation.ResultFilePath(".iout")});
  if (!python.waitForFinished(60000) || python.exitCode() != 0) GTEST_SKIP() << "python3 with numpy is needed";
  const QStringList lines = QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 8);
  EXPECT_TRUE(lines[0].startsWith("QUORIXSIM-1 0 0 1 32 32 ")) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].startsWith("6 ")) << lines[1].toStdString();
  for (int n = 0; n < 6; ++n) {
    const QStringList parts = lines[2 + n].split(' ');
    double sum = 0.0;
    for (float v : series[size_t(n)]) sum += v;
    EXPECT_NEAR(parts[2].toDouble(), sum, 1e-4 * sum) << n;
    EXPECT_NEAR(parts[4].toDouble(), series[size_t(n)][5 * 32 + 3], 1e-5) << n;
  }
}

TEST(Images, ImagePlaneWavesAreTheComplexWavesWhoseIntensityIsTheLinearImage) {
  ImagingFixture f(32, 32, 16.0, 16.0, 90.0);
  f.microscope.delta = 25.0f;
  f.setThicknessSeries(5.0f, 10.0f, 5.0f, 2);
  f.setFocusSeries(-200.0f, -300.0f, 2);
  f.writeExitWaves({f.weakPhaseObject(0.02, 2, 5), f.weakPhaseObject(0.04, 4, 1)});
  const auto images = f.images(true);
  ASSERT_TRUE(f.simulation.CalculateImagePlaneWaveFunctions());
  const std::vector<float> waves = f.records(".hout");
  ASSERT_EQ(waves.size(), size_t(4 * 32 * 32 * 2));
  ASSERT_EQ(images.size(), 4u);
  for (size_t r = 0; r < 4; ++r)
    for (size_t i = 0; i < 32 * 32; ++i) {
      const float re = waves[(r * 1024 + i) * 2], im = waves[(r * 1024 + i) * 2 + 1];
      ASSERT_NEAR(re * re + im * im, images[r][i], 1e-5) << r << " " << i;
    }
}

TEST(Images, PhasePlateOnTheLinearRouteEqualsTheCentralBeamShiftOfTheNonLinearRoute) {
  ImagingFixture f(32, 32, 20.0, 20.0, 90.0);
  f.setFocusSeries(0.0f, 0.0f, 1);
  f.microscope.cs = 0.0f;
  f.writeExitWaves({f.weakPhaseObject(0.01, 3, 4)});
  // A plate whose disk holds only the central pixel (half a pixel radius).
  f.microscope.phasePlate = new TPhasePlate(0.5f, 0.025f, 0.025f, 0, 0.0f);
  const auto withPlate = f.images(true);
  delete f.microscope.phasePlate;
  f.microscope.phasePlate = nullptr;
  f.microscope.phaseShift = 0.5f;
  const auto shifted = f.images(false);
  ASSERT_EQ(withPlate.size(), 1u);
  ASSERT_EQ(shifted.size(), 1u);
  EXPECT_LT(maxDifference(withPlate[0], shifted[0]), 1e-4);
  // Zernike contrast of a positive phase at the origin: bright with a +π/2
  // shift of the central beam, of first order in the phase (2ε per cosine).
  EXPECT_NEAR(withPlate[0][0], 1.0 + 2 * 2 * 0.01, 2e-3);
}

TEST(Images, AnApertureBeyondNyquistListsBothEdgesOfTheSamePixel) {
  ImagingFixture f(8, 6, 8.0, 6.0, 90.0);
  f.writeExitWaves({f.weakPhaseObject(0.2, 4, 3)});
  // The beam list of the first record, as CalculateImages makes it.
  ASSERT_TRUE(f.simulation.OpenExitWaveFunctionFile(kReadFile));
  ASSERT_TRUE(f.simulation.LoadExitWaveFunction(0));
  f.simulation.CloseExitWaveFunctionFile();
  f.simulation.fWaveFunction->FFT();
  f.simulation.fImageBeams = new TArray(9 * 7, ComplexArraySpace);
  f.simulation.fImageBeamH = new int32_t[63];
  f.simulation.fImageBeamK = new int32_t[63];
  f.simulation.SetImageReflections();
  std::vector<std::pair<int, int>> listed;
  Cmplx plus{}, minus{};
  for (int b = 0; b < f.simulation.fNumImageBeams; ++b) {
    listed.emplace_back(f.simulation.fImageBeamH[b], f.simulation.fImageBeamK[b]);
    if (listed.back() == std::pair{4, 0}) plus = f.simulation.fImageBeams->ComplexData()[b];
    if (listed.back() == std::pair{-4, 0}) minus = f.simulation.fImageBeams->ComplexData()[b];
  }
  EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
  EXPECT_NE(std::find(listed.begin(), listed.end(), std::pair{4, 0}), listed.end());
  EXPECT_NE(std::find(listed.begin(), listed.end(), std::pair{-4, 0}), listed.end());
  EXPECT_NE(std::find(listed.begin(), listed.end(), std::pair{0, -3}), listed.end());
  EXPECT_NE(std::find(listed.begin(), listed.end(), std::pair{0, 3}), listed.end());
  EXPECT_EQ(plus.re, minus.re);
  EXPECT_EQ(plus.im, minus.im);
  EXPECT_GT(std::hypot(plus.re, plus.im), 0.01f);
  delete f.simulation.fImageBeams;
  delete[] f.simulation.fImageBeamH;
  delete[] f.simulation.fImageBeamK;
  delete f.simulation.fWaveFunction;
  f.simulation.fImageBeams = f.simulation.fWaveFunction = nullptr;
  f.simulation.fImageBeamH = f.simulation.fImageBeamK = nullptr;
}

TEST(Images, AShortExitWaveFileEndsTheRunWithTheMessage) {
  ImagingFixture f(16, 16, 10.0, 10.0, 90.0);
  f.setThicknessSeries(5.0f, 15.0f, 5.0f, 3);
  f.setFocusSeries(-100.0f, -100.0f, 2);
  f.writeExitWaves({f.weakPhaseObject(0.02, 1, 1), f.weakPhaseObject(0.03, 2, 1)});
  for (bool linear : {true, false}) {
    CapturingMessageSink sink;
    f.simulation.fKinematicalImaging = linear;
    EXPECT_FALSE(f.simulation.CalculateImages(false));
    ASSERT_EQ(sink.messages().size(), 1u);
    EXPECT_TRUE(sink.messages()[0].startsWith("Error reading the exit wave of thickness 15.00 A (record 3 of 3)"))
        << sink.messages()[0].toStdString();
    // The images of the two thicknesses read are not kept: there was no
    // earlier ".iout", and there is none after the failed run.
    EXPECT_FALSE(QFileInfo::exists(f.simulation.ResultFilePath(".iout")));
    EXPECT_EQ(f.simulation.fImage, nullptr);
    EXPECT_EQ(f.simulation.fImageFile, nullptr);
    EXPECT_EQ(f.simulation.fExitWaveFile, nullptr);
  }
  CapturingMessageSink sink;
  EXPECT_FALSE(f.simulation.CalculateImagePlaneWaveFunctions());
  ASSERT_EQ(sink.messages().size(), 1u);
  EXPECT_TRUE(sink.messages()[0].startsWith("Error reading the exit wave")) << sink.messages()[0].toStdString();
}

TEST(Images, NonLinearSpectrumIsTheSumOverBeamPairsOfTheCrossCoefficient) {
  // Four beams of an oblique 8 x 6 grid, an optic axis one pixel off
  // (beam tilt), both envelopes and anisotropic vibration; the pairs of
  // (4, 0) with (0, 0) and (-1, 3) reach ±nx/2 and add nothing.
  ImagingFixture f(8, 6, 7.0, 5.0, 75.0);
  TMicroscope& m = f.microscope;
  m.delta = 60.0f, m.divergence = 0.002f, m.cs = 2.0e6f;
  m.vibrationX = 0.4f, m.vibrationY = 0.1f, m.vibrationAngle = 35.0f;
  m.opticAxisH = 1.0f;
  TSimulation& s = f.simulation;
  s.fCurrentFocus = -250.0f;
  const int h[4] = {0, 2, -1, 4}, k[4] = {0, 1, 2, 0};
  const std::complex<double> a[4] = {{0.9, 0.1}, {0.05, -0.2}, {-0.1, 0.07}, {0.03, 0.03}};
  s.fImage = new TArray(8, 6, ComplexArraySpace);
  s.fImageBeams = new TArray(4, ComplexArraySpace);
  s.fImageBeamH = new int32_t[4];
  s.fImageBeamK = new int32_t[4];
  s.fNumImageBeams = 4;
  for (int b = 0; b < 4; ++b) {
    s.fImageBeams->ComplexData()[b] = Cmplx{float(a[b].real()), float(a[b].imag())};
    s.fImageBeamH[b] = h[b], s.fImageBeamK[b] = k[b];
  }

  // The spectrum evaluated here from the textbook cross-coefficient.
  const double lambda = ElectronWavelength(200.0), focus = -250.0, cs = 2.0e6;
  const double sigmaDelta = 60.0 / std::sqrt(2 * std::log(2.0)), u = 0.002 / std::sqrt(std::log(2.0));
  const double gamma = 75.0 * kPi / 180, gammaStar = kPi - gamma;
  const double aStar = 1 / (7.0 * std::sin(gamma)), bStar = 1 / (5.0 * std::sin(gamma));
  auto cartesian = [&](double hh, double kk) {
    return std::pair{hh * aStar + kk * bStar * std::cos(gammaStar), kk * bStar * std::sin(gammaStar)};
  };
  std::vector<std::complex<double>> expected(48);
  for (int g = 0; g < 4; ++g)
    for (int p = 0; p < 4; ++p) {
      const int dh = h[g] - h[p], dk = k[g] - k[p];
      if (std::abs(dh) >= 4 || std::abs(dk) >= 3) continue;
      const auto [gx, gy] = cartesian(h[g] - 1, k[g]);
      const auto [px, py] = cartesian(h[p] - 1, k[p]);
      const double g2 = gx * gx + gy * gy, p2 = px * px + py * py;
      auto chi = [&](double q2) { return kPi * lambda * focus * q2 + 0.5 * kPi * cs * std::pow(lambda, 3) * q2 * q2; };
      const double wg = kPi * u * (focus + cs * lambda * lambda * g2), wp = kPi * u * (focus + cs * lambda * lambda * p2);
      const double et = std::exp(-0.5 * kPi * kPi * lambda * lambda * sigmaDelta * sigmaDelta * std::pow(g2 - p2, 2));
      const double es = std::exp(-(wg * wg * g2 + wp * wp * p2 - 2 * wg * wp * (gx * px + gy * py)));
      const auto [qx, qy] = cartesian(dh, dk);
      const double psi = 35.0 * kPi / 180;
      const double u1 = qx * std::cos(psi) - qy * std::sin(psi), u2 = qx * std::sin(psi) + qy * std::cos(psi);
      const double v = kPi * kPi * (0.16 * u1 * u1 + 0.01 * u2 * u2);
      const double vib = v < 9 ? std::exp(-v) : 0.0;
      const std::complex<double> ag = a[g] * std::polar(1.0, -chi(g2)), ap = a[p] * std::polar(1.0, -chi(p2));
      expected[size_t(((dk + 6) % 6) * 8 + (dh + 8) % 8)] += et * es * vib * ag * std::conj(ap);
    }

  s.ApplyLens(false);
  std::vector<Cmplx> serial(s.fImage->ComplexData(), s.fImage->ComplexData() + 48);
  *s.fImage = Cmplx{7.0f, 7.0f};
  s.CalculateConcurrentImage();
  for (int i = 0; i < 48; ++i) {
    EXPECT_NEAR(serial[size_t(i)].re, expected[size_t(i)].real(), 1e-6) << i;
    EXPECT_NEAR(serial[size_t(i)].im, expected[size_t(i)].imag(), 1e-6) << i;
    EXPECT_NEAR(s.fImage->ComplexData()[i].re, serial[size_t(i)].re, 1e-7) << i;
    EXPECT_NEAR(s.fImage->ComplexData()[i].im, serial[size_t(i)].im, 1e-7) << i;
  }
  // Turning the vibration changes the spectrum.
  m.vibrationAngle = 80.0f;
  s.ApplyLens(false);
  double change = 0.0;
  for (int i = 0; i < 48; ++i) change += std::abs(s.fImage->ComplexData()[i].re - serial[size_t(i)].re);
  EXPECT_GT(change, 1e-4);
  delete s.fImage;
  delete s.fImageBeams;
  delete[] s.fImageBeamH;
  delete[] s.fImageBeamK;
  s.fImage = s.fImageBeams = nullptr;
  s.fImageBeamH = s.fImageBeamK = nullptr;
}

// A stopped series leaves the images of the earlier finished one byte for
// byte.
TEST(Images, AStopKeepsTheEarlierImages) {
  ImagingFixture f(16, 16, 10.0, 10.0, 90.0);
  f.setThicknessSeries(5.0f, 10.0f, 5.0f, 2);
  f.setFocusSeries(-100.0f, -100.0f, 3);
  f.writeExitWaves({f.weakPhaseObject(0.02, 1, 1), f.weakPhaseObject(0.03, 2, 1)});
  const auto iout = [&f] {
    QFile file(f.simulation.ResultFilePath(".iout"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  for (bool linear : {true, false}) {
    f.simulation.fKinematicalImaging = linear;
    ASSERT_TRUE(f.simulation.CalculateImages(false)) << linear;
    const QByteArray earlier = iout();
    ASSERT_EQ(earlier.size(), 80 + 6 * 16 * 16 * 4) << linear;
    // Stop is pressed while the fourth image is being started.
    int events = 0;
    EngineHooks hooks;
    hooks.handleEvents = [&events] {
      if (++events == 4) gAbort = true;
    };
    const EngineHooks previous = SetEngineHooks(hooks);
    f.simulation.fKinematicalImaging = linear;
    TSimulation::useConcurrentCalculation = false;
    EXPECT_FALSE(f.simulation.CalculateImages(false)) << linear;
    TSimulation::useConcurrentCalculation = true;
    SetEngineHooks(previous);
    gAbort = false;
    EXPECT_EQ(events, 4) << linear;
    EXPECT_TRUE(iout() == earlier) << linear;
    EXPECT_EQ(f.simulation.fImage, nullptr);
    EXPECT_EQ(f.simulation.fImageFile, nullptr);
  }
}
