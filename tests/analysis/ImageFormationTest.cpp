// Image formation from an exit wave against an independent numpy evaluation
// (tests/analysis/data/image_formation_reference.py): the transfer-function
// image and the linear image with every aberration, both vibration forms,
// aperture and optic-axis offsets and a phase plate; the non-linear double
// sum with partial coherence and vibration; its coherent limit; the same
// image for any task count and on the serial route; the zero beam alone and
// the intensity threshold; the pair envelope against the cross transmission.

#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>

#include <cmath>
#include <memory>
#include <vector>

#include "analysis/reconstruction/ImageFromWave.h"
#include "analysis/reconstruction/NonLinearImage.h"
#include "core/numeric/Abort.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/microscope/CrossTransmission.h"
#include "image/microscope/TMicroscope.h"
#include "image/microscope/TPhasePlate.h"
#include "image/microscope/TransferFunction.h"
#include "core/progress/EngineHooks.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace image_formation_test {

std::vector<double> ReadNumbers(const QString& name) {
  QFile file(SourceTreePath(QStringLiteral("tests/analysis/data/") + name));
  std::vector<double> values;
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return values;
  QTextStream in(&file);
  while (!in.atEnd()) {
    double v;
    in >> v;
    if (in.status() != QTextStream::Ok) break;
    values.push_back(v);
  }
  return values;
}

// A complex array from (re, im) pairs.
std::unique_ptr<TArray> ComplexArray(int nx, int ny, const std::vector<double>& pairs) {
  auto a = std::make_unique<TArray>(nx, ny, ComplexArraySpace);
  Cmplx* d = a->ComplexData();
  for (int i = 0; i < nx * ny; ++i) d[i] = Cmplx{float(pairs[2 * size_t(i)]), float(pairs[2 * size_t(i) + 1])};
  return a;
}

void SetAberrations(TMicroscope& m) {
  m.voltage = 200.0f;
  m.Update();
  m.focus = -350.0f;
  m.cs = 1.2e7f;
  m.cs5 = 5e6f;
  m.delta = 30.0f;
  m.divergence = 0.3e-3f;
  m.astig2 = 20.0f, m.astig2Angle = 30.0f;
  m.coma = 300.0f, m.comaAngle = 10.0f;
  m.astig3 = 200.0f, m.astig3Angle = 50.0f;
  m.star3 = 1e4f, m.star3Angle = 20.0f;
  m.astig4 = 5e3f, m.astig4Angle = 70.0f;
  m.coma4 = 1e5f, m.coma4Angle = 15.0f;
  m.threeLobe = 8e4f, m.threeLobeAngle = 40.0f;
  m.astig5 = 6e4f, m.astig5Angle = 80.0f;
  m.star5 = 1e6f, m.star5Angle = 25.0f;
  m.rosette = 2e6f, m.rosetteAngle = 35.0f;
  m.astig6 = 1.5e6f, m.astig6Angle = 45.0f;
  m.innerAperture = 0.05f;
  m.outerAperture = 1.1f;
  m.apertureH = 2.0f, m.apertureK = -1.0f;
  m.opticAxisH = 1.0f, m.opticAxisK = 2.0f;
}

// The microscope of each reference case.
void SetCase(TMicroscope& m, int n) {
  SetAberrations(m);
  if (n == 0) {
    m.vibrationX = 0.3f, m.vibrationY = 0.1f, m.vibrationAngle = 30.0f;
  } else {
    m.vibrationX = m.vibrationY = 0.2f, m.vibrationAngle = 0.0f;
    m.phasePlate = new TPhasePlate(0.5f, 0.05f, 0.095f, 0, 0.0f);
  }
}

TMicroscope NonLinearMicroscope() {
  TMicroscope m;
  m.voltage = 300.0f;
  m.Update();
  m.focus = -120.0f;
  m.cs = 5e6f;
  m.cs5 = 0.0f;
  m.delta = 40.0f;
  m.divergence = 0.5e-3f;
  m.astig2 = 15.0f, m.astig2Angle = 20.0f;
  m.coma = 100.0f, m.comaAngle = 60.0f;
  m.astig3 = 50.0f, m.astig3Angle = 10.0f;
  m.innerAperture = 0.0f;
  m.outerAperture = 0.9f;
  m.vibrationX = 0.15f, m.vibrationY = 0.05f, m.vibrationAngle = 25.0f;
  m.minIntensityExponent = 8.0f;
  return m;
}

double MaxImageDifference(const TArray& a, const TArray& b) {
  double worst = 0.0;
  for (int i = 0; i < a.Count(); ++i) worst = std::max(worst, std::fabs(double(a.data[i]) - double(b.data[i])));
  return worst;
}

} // namespace image_formation_test

using namespace image_formation_test;

TEST(ImageFormation, TransferFunctionAndLinearImageEqualNumpy) {
  constexpr int nx = 96, ny = 64;
  const std::vector<double> wave = ReadNumbers(QStringLiteral("image_formation_wave.txt"));
  ASSERT_EQ(wave.size(), size_t(2 * nx * ny));
  auto psi = ComplexArray(nx, ny, wave);
  for (int n = 0; n < 2; ++n) {
    SCOPED_TRACE(n == 0 ? "rotated vibration" : "isotropic vibration and phase plate");
    const std::vector<double> ref = ReadNumbers(QStringLiteral("image_formation_case%1.txt").arg(n));
    ASSERT_EQ(ref.size(), size_t(3 * nx * ny));
    TMicroscope m;
    SetCase(m, n);

    TImage ctf(nx, ny, FloatData, nullptr, 90.0f);
    CalculateCTF(&ctf, &m, 0.25f);
    ASSERT_TRUE(ctf.GetArray()->IsComplex());
    const Cmplx* t = ctf.GetArray()->ComplexData();
    double worstCTF = 0.0;
    for (int i = 0; i < nx * ny; ++i)
      worstCTF =
          std::max({worstCTF, std::fabs(t[i].re - ref[3 * size_t(i)]), std::fabs(t[i].im - ref[3 * size_t(i) + 1])});
    EXPECT_LT(worstCTF, 1e-5);
    EXPECT_FLOAT_EQ(ctf.mCalibrationX, 1.0f / 24.0f);
    EXPECT_FLOAT_EQ(ctf.mCalibrationY, 1.0f / 16.0f);

    TArray image(nx, ny, RealArraySpace);
    ASSERT_TRUE(CalculateImageFromWaveFunction(psi.get(), &m, 0.25f, &image, true));
    ASSERT_FALSE(image.IsComplex());
    double worst = 0.0;
    for (int i = 0; i < nx * ny; ++i) worst = std::max(worst, std::fabs(image.data[i] - ref[3 * size_t(i) + 2]));
    EXPECT_LT(worst, 1e-5);
  }
}

TEST(ImageFormation, VacuumImagesToOneAtAnyFocus) {
  for (float focus : {0.0f, -600.0f, 1234.0f}) {
    TMicroscope m;
    m.focus = focus;
    TArray wave(48, 32, ComplexArraySpace), image(48, 32, RealArraySpace);
    wave = Cmplx{1.0f, 0.0f};
    ASSERT_TRUE(CalculateImageFromWaveFunction(&wave, &m, 0.3f, &image, true));
    for (int i = 0; i < image.Count(); ++i) ASSERT_NEAR(image.data[i], 1.0f, 1e-5f) << focus;
    ASSERT_TRUE(CalculateImageFromWaveFunction(&wave, &m, 0.3f, &image, false));
    for (int i = 0; i < image.Count(); ++i) ASSERT_NEAR(image.data[i], 1.0f, 1e-5f) << focus;
  }
}

TEST(ImageFormation, NonLinearImageEqualsNumpyDoubleSum) {
  const std::vector<double> wave = ReadNumbers(QStringLiteral("nonlinear_wave.txt"));
  const std::vector<double> ref = ReadNumbers(QStringLiteral("nonlinear_image.txt"));
  ASSERT_EQ(wave.size(), size_t(2 * 32 * 32));
  ASSERT_EQ(ref.size(), size_t(32 * 32));
  auto psi = ComplexArray(32, 32, wave);
  const TMicroscope m = NonLinearMicroscope();
  TArray image(32, 32, RealArraySpace);
  ASSERT_TRUE(CalculateImageFromWaveFunction(psi.get(), &m, 0.3f, &image, false));
  double worst = 0.0;
  for (int i = 0; i < 32 * 32; ++i) worst = std::max(worst, std::fabs(image.data[i] - ref[size_t(i)]));
  EXPECT_LT(worst, 1e-4);
}

TEST(ImageFormation, NonLinearImageDoesNotDependOnTheTaskCount) {
  const std::vector<double> wave = ReadNumbers(QStringLiteral("nonlinear_wave.txt"));
  ASSERT_EQ(wave.size(), size_t(2 * 32 * 32));
  auto psi = ComplexArray(32, 32, wave);
  TArray spectrum(*psi);
  spectrum.FFT();
  const TMicroscope m = NonLinearMicroscope();
  TArray one(32, 32, RealArraySpace), ideal(32, 32, RealArraySpace), many(32, 32, RealArraySpace);
  TArray serial(32, 32, RealArraySpace);
  ASSERT_TRUE(CalculateConcurrentNonLinearImage(&spectrum, &m, 0.3f, &one, 1));
  ASSERT_TRUE(CalculateConcurrentNonLinearImage(&spectrum, &m, 0.3f, &ideal));
  // More tasks than difference rows: most have nothing to do.
  ASSERT_TRUE(CalculateConcurrentNonLinearImage(&spectrum, &m, 0.3f, &many, 5000));
  ASSERT_TRUE(CalculateNonLinearImage(&spectrum, &m, 0.3f, &serial));
  EXPECT_EQ(MaxImageDifference(one, ideal), 0.0);
  EXPECT_EQ(MaxImageDifference(one, many), 0.0);
  EXPECT_EQ(MaxImageDifference(one, serial), 0.0);
}

TEST(ImageFormation, CoherentNonLinearImageEqualsTheLinearImage) {
  const std::vector<double> wave = ReadNumbers(QStringLiteral("nonlinear_wave.txt"));
  ASSERT_EQ(wave.size(), size_t(2 * 32 * 32));
  auto psi = ComplexArray(32, 32, wave);
  TMicroscope m = NonLinearMicroscope();
  m.delta = 0.0f;
  m.divergence = 0.0f;
  m.vibrationX = m.vibrationY = 0.0f;
  m.minIntensityExponent = 30.0f;
  m.outerAperture = 0.8f; // within half the Nyquist frequency of 1.67 1/Å
  TArray linear(32, 32, RealArraySpace), nonLinear(32, 32, RealArraySpace);
  ASSERT_TRUE(CalculateImageFromWaveFunction(psi.get(), &m, 0.3f, &linear, true));
  ASSERT_TRUE(CalculateImageFromWaveFunction(psi.get(), &m, 0.3f, &nonLinear, false));
  EXPECT_LT(MaxImageDifference(linear, nonLinear), 1e-4);
}

TEST(ImageFormation, ZeroBeamAloneAndTheThresholdExponent) {
  // A constant wave with one weak and one very weak beam.
  constexpr int n = 32;
  TArray spectrum(n, n, ComplexArraySpace);
  spectrum = Cmplx{0.0f, 0.0f};
  spectrum.storageMode = ReciprocalSpaceStorage;
  const float scale = float(n * n);
  Cmplx* s = spectrum.ComplexData();
  s[0] = Cmplx{0.8f * scale, 0.3f * scale}; // a0, |a0|² = 0.73
  s[3] = Cmplx{0.02f * scale, 0.0f};        // |a|² = 4e-4: kept at 8 and at 4
  s[5 * n] = Cmplx{0.005f * scale, 0.0f};   // |a|² = 2.5e-5: dropped at 4
  TMicroscope m = NonLinearMicroscope();
  m.vibrationX = m.vibrationY = 0.0f;

  TArray image(n, n, RealArraySpace);
  {
    TArray zeroOnly(spectrum);
    zeroOnly.ComplexData()[3] = Cmplx{};
    zeroOnly.ComplexData()[5 * n] = Cmplx{};
    ASSERT_TRUE(CalculateConcurrentNonLinearImage(&zeroOnly, &m, 0.3f, &image));
    for (int i = 0; i < image.Count(); ++i) ASSERT_NEAR(image.data[i], 0.73f, 1e-5f);
  }
  // At exponent 4 the weakest beam goes, and so do the pairs of the weak
  // beam with itself (1.6e-7) while its pairs with the zero beam stay.
  m.minIntensityExponent = 4.0f;
  TArray four(n, n, RealArraySpace), reference(n, n, RealArraySpace);
  ASSERT_TRUE(CalculateConcurrentNonLinearImage(&spectrum, &m, 0.3f, &four));
  TArray twoBeams(spectrum);
  twoBeams.ComplexData()[5 * n] = Cmplx{};
  m.minIntensityExponent = 8.0f;
  ASSERT_TRUE(CalculateConcurrentNonLinearImage(&twoBeams, &m, 0.3f, &reference));
  // The pair of the weak beam with itself adds |a1|²·1 = 4e-4 at exponent 8.
  double worst = 0.0;
  for (int i = 0; i < four.Count(); ++i)
    worst = std::max(worst, std::fabs(double(four.data[i]) + 4e-4 - double(reference.data[i])));
  EXPECT_LT(worst, 2e-6);
}

TEST(ImageFormation, CancelledSerialImageSaysSoAndLeavesZeros) {
  const std::vector<double> wave = ReadNumbers(QStringLiteral("nonlinear_wave.txt"));
  ASSERT_EQ(wave.size(), size_t(2 * 32 * 32));
  auto psi = ComplexArray(32, 32, wave);
  TArray spectrum(*psi);
  spectrum.FFT();
  const TMicroscope m = NonLinearMicroscope();
  EngineHooks hooks;
  hooks.handleEvents = [] { gAbort = true; };
  const EngineHooks previous = SetEngineHooks(hooks);
  CapturingMessageSink sink;
  TArray image(32, 32, RealArraySpace);
  image = 5.0f;
  EXPECT_FALSE(CalculateNonLinearImage(&spectrum, &m, 0.3f, &image));
  SetEngineHooks(previous);
  EXPECT_FALSE(gAbort);
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_TRUE(sink.messages().front().contains(QStringLiteral("cancelled")));
  for (int i = 0; i < image.Count(); ++i) ASSERT_EQ(image.data[i], 0.0f);
}

TEST(ImageFormation, PairEnvelopeEqualsTheCrossTransmissionEnvelope) {
  TMicroscope m = NonLinearMicroscope();
  m.astig2 = m.coma = m.astig3 = 0.0f;
  const TransferFunction lens(m);
  const double lambda = lens.Wavelength();
  const double alpha = m.divergence / 0.8325546111576977, sd = m.delta / 1.1774100225154747;
  const float c1 = float(M_PI * alpha * m.focus), c3 = float(M_PI * alpha * m.cs * lambda * lambda);
  const float t = float(-0.5 * M_PI * M_PI * lambda * lambda * sd * sd);
  const double du = 0.05, dv = 0.07;
  const struct { int x1, y1, x2, y2; } pairs[] = {{3, 1, -2, 4}, {0, 0, 5, 5}, {7, -3, 7, -3}, {-6, 2, 1, -8}};
  for (const auto& p : pairs) {
    const ZonePlaneFrequency g1{p.x1 * du, p.y1 * dv}, g2{p.x2 * du, p.y2 * dv};
    const double g1sq = g1.x * g1.x + g1.y * g1.y, g2sq = g2.x * g2.x + g2.y * g2.y;
    const double envelope =
        lens.TemporalEnvelope(g1.x, g1.y, g2.x, g2.y) * lens.SpatialEnvelope(g1.x, g1.y, g2.x, g2.y);
    // The cross transmission is cos(χ1 − χ2) times the envelope.
    EXPECT_NEAR(CrossTransmission(lens, g1, g2), std::cos(lens.Chi(g1.x, g1.y) - lens.Chi(g2.x, g2.y)) * envelope,
                1e-9);
    const float x = XTransferFunction(float(p.x1), float(p.y1), float(p.x2), float(p.y2), float(g1sq), float(g2sq), c1,
                                      c3, t, float(du * du), float(dv * dv));
    EXPECT_NEAR(x, envelope, 1e-6);
  }
}
