// Incoherent summation over beam tilts and focus values: the tilt disc,
// the single-term sum against the linear image, a tilted sum against the
// three-beam image evaluated here, the microscope restored after a normal
// end and after a stop, the Gaussian focus draws, the phase plate following
// the optic axis, CalculateImages with an active plate, and the command.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <climits>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "core/numeric/Abort.h"
#include "core/numeric/Random.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/formats/ImageImport.h"
#include "image/microscope/ElectronWavelength.h"
#include "image/microscope/TMicroscope.h"
#include "image/microscope/TPhasePlate.h"
#include "simulation/multislice/CalculationHooks.h"
#include "simulation/multislice/ImageFormation.h"
#include "simulation/multislice/ImageSummationOptions.h"
#include "simulation/multislice/IncoherentImages.h"
#include "simulation/multislice/TSimulation.h"
#include "core/progress/EngineHooks.h"
#include "simulation/specimen/TSpecimen.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/simulation/multislice/MultisliceTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/RecordingProgressIndicator.h"

namespace {

using multislice_test::cplx;
using multislice_test::kPi;
using multislice_test::maxDifference;

// An a x a square cell along [001] on an n x n grid, 200 kV, Cs 1 mm, the
// aperture beyond Nyquist and no beam threshold; result files in a
// temporary folder.
struct IncoherentSumFixture {
  QTemporaryDir dir;
  std::unique_ptr<TCrystal> crystal;
  std::unique_ptr<TSpecimen> specimen;
  TMicroscope microscope;
  TSimulation simulation;

  explicit IncoherentSumFixture(int n = 32, double a = 20.0) {
    EnsureCrystalResources();
    crystal.reset(MakeCrystal(a, a, 4.0, 90, 90, 90, 1, false, {{"Si", 0, 0, 0}}));
    specimen = std::make_unique<TSpecimen>(crystal.get());
    TVector zone{0, 0, 1, 0};
    specimen->CreateSpecimenUnitCell(zone);
    microscope.SetVoltage(200.0f);
    microscope.cs = 1.0e7f;
    microscope.delta = 0.0f;
    microscope.divergence = 0.0f;
    microscope.outerAperture = 100.0f;
    microscope.minIntensityExponent = 30.0f;
    simulation.fSpecimen = specimen.get();
    simulation.fMicroscope = &microscope;
    simulation.fZoneAxis = zone;
    simulation.fNx = n;
    simulation.fNy = n;
    simulation.fGMax = 100.0f;
    simulation.fKinematicalImaging = true;
    simulation.SetFilePath(dir.filePath("w.at"));
    simulation.fFocusStart = simulation.fFocusEnd = -400.0f;
    simulation.fFocusStep = 0.0f;
    simulation.fNumFocus = 1;
    simulation.fThicknessStart = simulation.fThicknessEnd = 10.0f;
    simulation.fThicknessStep = 0.0f;
    simulation.fNumThickness = 1;
  }
  ~IncoherentSumFixture() {
    delete simulation.fWaveFunction;
    delete simulation.fImage;
    delete simulation.fPhasePlate;
    simulation.fWaveFunction = simulation.fImage = simulation.fPhasePlate = nullptr;
    simulation.fSpecimen = nullptr;
    simulation.fMicroscope = nullptr;
  }
  int n() const { return simulation.fNx; }

  // exp(iε cos 2π(h0 x + k0 y)/n): beams 0 and ±(h0, k0) to first order.
  TArray* weakPhaseObject(double epsilon, int h0, int k0) const {
    auto* wave = new TArray(n(), n(), ComplexArraySpace);
    for (int y = 0; y < n(); ++y)
      for (int x = 0; x < n(); ++x) {
        const double phase = epsilon * std::cos(2 * kPi * (h0 * x + k0 * y) / n());
        wave->ComplexData()[y * n() + x] = Cmplx{float(std::cos(phase)), float(std::sin(phase))};
      }
    return wave;
  }

  // fWaveFunction = the spectrum of the wave, fImage a complex array: what
  // the one-image sum needs.
  void prepareSum(TArray* wave) {
    delete simulation.fWaveFunction;
    delete simulation.fImage;
    simulation.fWaveFunction = wave;
    wave->FFT();
    simulation.fImage = new TArray(n(), n(), ComplexArraySpace);
  }

  void writeExitWave(TArray* wave) {
    ASSERT_TRUE(simulation.OpenExitWaveFunctionFile(kWriteFile));
    delete simulation.fWaveFunction;
    simulation.fWaveFunction = wave;
    ASSERT_TRUE(simulation.StoreExitWaveFunction());
    ASSERT_TRUE(simulation.FinishExitWaveFunctionFile());
    delete simulation.fWaveFunction;
    simulation.fWaveFunction = nullptr;
  }

  std::vector<float> iout() const {
    QFile file(simulation.ResultFilePath(".iout"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    file.seek(80);
    const QByteArray bytes = file.readAll();
    std::vector<float> values(size_t(bytes.size()) / sizeof(float));
    std::memcpy(values.data(), bytes.constData(), values.size() * sizeof(float));
    return values;
  }

  std::vector<float> image() const {
    const TArray& a = *simulation.fImage;
    return std::vector<float>(a.data, a.data + a.Count());
  }
};

bool sameMicroscope(const TMicroscope& a, const TMicroscope& b) {
  return a.delta == b.delta && a.divergence == b.divergence && a.opticAxisH == b.opticAxisH &&
         a.opticAxisK == b.opticAxisK && a.opticAxisCentreH == b.opticAxisCentreH &&
         a.opticAxisCentreK == b.opticAxisCentreK && a.focus == b.focus;
}

} // namespace

TEST(IncoherentImages, TheTiltDiscHoldsTheIntegerPointsOfTheCircle) {
  // Counts of integer points with u² + v² ≤ N² (N = 1 is the untilted beam).
  const std::vector<std::pair<int, size_t>> cases = {{1, 1}, {2, 13}, {3, 29}, {7, 149}};
  for (const auto& [rings, count] : cases) {
    const auto points = IncoherentTiltPoints(rings);
    EXPECT_EQ(points.size(), count) << rings;
    for (const TiltPoint& p : points) EXPECT_LE(p.u * p.u + p.v * p.v, rings * rings);
  }
  // u outer, v inner.
  const auto two = IncoherentTiltPoints(2);
  EXPECT_EQ(two.front().u, -2);
  EXPECT_EQ(two.front().v, 0);
  EXPECT_EQ(two[1].u, -1);
  EXPECT_EQ(two[1].v, -1);
}

TEST(IncoherentImages, OneTiltAndOneFocusIsTheLinearImageWithItsEnvelopes) {
  IncoherentSumFixture f;
  f.microscope.delta = 40.0f;
  f.microscope.divergence = 0.0008f;
  f.writeExitWave(f.weakPhaseObject(0.05, 3, 2));
  ASSERT_TRUE(f.simulation.CalculateImages(false));
  const std::vector<float> linear = f.iout();
  ASSERT_EQ(linear.size(), size_t(32 * 32));

  f.prepareSum(f.weakPhaseObject(0.05, 3, 2));
  f.simulation.fCurrentFocus = -400.0f;
  ASSERT_TRUE(f.simulation.CalculateIncoherentlySummedImages(1, 1));
  EXPECT_FALSE(f.simulation.fImage->IsComplex());
  EXPECT_LT(maxDifference(f.image(), linear), 1e-6);
  // The envelopes damp the contrast of (3, 2): the image is not that of a
  // coherent lens.
  f.microscope.delta = 0.0f;
  f.microscope.divergence = 0.0f;
  f.prepareSum(f.weakPhaseObject(0.05, 3, 2));
  ASSERT_TRUE(f.simulation.CalculateIncoherentlySummedImages(1, 1));
  EXPECT_GT(maxDifference(f.image(), linear), 1e-4);
}

TEST(IncoherentImages, ATiltedSumIsTheMeanOfTheThreeBeamImagesAboutEachOpticAxis) {
  // A weak phase object of one cosine: beams 0 and ±g. Each tilt t images
  // them through e^{-iχ(g - t)} with the optic axis moved to t; the sum is
  // the mean intensity over the disc, evaluated here beam by beam.
  IncoherentSumFixture f(32, 16.0);
  const int h0 = 2, k0 = 1;
  const double epsilon = 0.1, focus = -300.0, alpha = 0.0015;
  f.microscope.divergence = float(alpha);
  f.prepareSum(f.weakPhaseObject(epsilon, h0, k0));
  f.simulation.fCurrentFocus = float(focus);
  ASSERT_TRUE(f.simulation.CalculateIncoherentlySummedImages(3, 1));

  const double lambda = ElectronWavelength(200.0), cs = 1.0e7;
  const double aStar = 1.0 / 16.0;
  const auto chi = [&](double gx, double gy) {
    const double g2 = gx * gx + gy * gy;
    return kPi * lambda * focus * g2 + 0.5 * kPi * cs * lambda * lambda * lambda * g2 * g2;
  };
  // The beams of exp(iε cos φ) to all orders: Bessel amplitudes i^m J_m(ε),
  // of which m = 0, ±1, ±2 are enough at ε = 0.1.
  const double step = alpha / (3.0 * lambda);
  std::vector<double> sum(32 * 32, 0.0);
  int count = 0;
  for (int u = -3; u <= 3; ++u)
    for (int v = -3; v <= 3; ++v) {
      if (u * u + v * v > 9) continue;
      ++count;
      const double tx = step * u, ty = step * v;
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
          cplx psi = 0.0;
          for (int m = -2; m <= 2; ++m) {
            const double gx = m * h0 * aStar, gy = m * k0 * aStar;
            const cplx amplitude = std::pow(cplx(0, 1), std::abs(m)) * std::cyl_bessel_j(std::abs(m), epsilon);
            psi += amplitude * std::polar(1.0, -chi(gx - tx, gy - ty)) *
                   std::polar(1.0, 2 * kPi * m * (h0 * x + k0 * y) / 32.0);
          }
          sum[size_t(y * 32 + x)] += std::norm(psi);
        }
    }
  ASSERT_EQ(count, 29);
  const std::vector<float> image = f.image();
  double worst = 0.0;
  for (size_t i = 0; i < sum.size(); ++i) worst = std::max(worst, std::abs(sum[i] / count - image[i]));
  EXPECT_LT(worst, 2e-4);
  // The tilts change the image: the untilted one differs.
  f.prepareSum(f.weakPhaseObject(epsilon, h0, k0));
  ASSERT_TRUE(f.simulation.CalculateIncoherentlySummedImages(1, 1));
  EXPECT_GT(maxDifference(f.image(), image), 1e-3);
}

TEST(IncoherentImages, TheMicroscopeIsRestoredAfterANormalEndAndAfterAStop) {
  IncoherentSumFixture f;
  f.microscope.delta = 30.0f;
  f.microscope.divergence = 0.001f;
  f.microscope.opticAxisH = 0.5f, f.microscope.opticAxisK = -0.25f;
  f.microscope.opticAxisCentreH = 0.5, f.microscope.opticAxisCentreK = -0.25;
  const TMicroscope before(f.microscope);
  f.simulation.fCurrentFocus = -250.0f;

  f.prepareSum(f.weakPhaseObject(0.05, 1, 2));
  ASSERT_TRUE(f.simulation.CalculateIncoherentlySummedImages(7, 3));
  EXPECT_TRUE(sameMicroscope(f.microscope, before));
  EXPECT_TRUE(f.simulation.fKinematicalImaging);
  EXPECT_EQ(f.simulation.fCurrentFocus, -250.0f);

  // Stop after a few terms.
  int events = 0;
  EngineHooks hooks;
  hooks.handleEvents = [&events] {
    if (++events == 5) gAbort = true;
  };
  const EngineHooks previous = SetEngineHooks(hooks);
  f.simulation.fKinematicalImaging = false;
  f.prepareSum(f.weakPhaseObject(0.05, 1, 2));
  EXPECT_FALSE(f.simulation.CalculateIncoherentlySummedImages(7, 3));
  SetEngineHooks(previous);
  gAbort = false;
  EXPECT_TRUE(sameMicroscope(f.microscope, before));
  EXPECT_FALSE(f.simulation.fKinematicalImaging);
}

TEST(IncoherentImages, CountsOutsideTheirRangeAreRefusedWithAMessage) {
  IncoherentSumFixture f;
  f.prepareSum(f.weakPhaseObject(0.05, 1, 2));
  // Rings beyond the most: a disc of π n² tilts that neither the counts
  // (u² + v² overflows above 32767 rings) nor the memory hold, refused
  // before any tilt is listed.
  for (const auto& [rings, focus] : std::vector<std::pair<int, int>>{
           {0, 1}, {1, 0}, {-3, 5}, {kMostIncoherentTiltRings + 1, 1}, {INT_MAX, 1}}) {
    CapturingMessageSink sink;
    EXPECT_FALSE(f.simulation.CalculateIncoherentlySummedImages(rings, focus));
    EXPECT_EQ(sink.messages().size(), 1) << rings << " " << focus;
    if (rings > kMostIncoherentTiltRings)
      EXPECT_EQ(sink.messages().value(0),
                QStringLiteral("An incoherent sum takes at most 1000 tilt rings, not %1").arg(rings));
  }
}

TEST(IncoherentImages, FocusDrawsAreGaussianWithTheSpreadAsHalfWidth) {
  Random::seedThisThread(20261217, 3);
  const double f0 = -500.0, delta = 40.0, sigma = delta / std::sqrt(2.0 * std::log(2.0));
  const int n = 10000;
  double sum = 0.0, sumSquares = 0.0, fourth = 0.0;
  std::vector<double> draws;
  for (int i = 0; i < n; ++i) draws.push_back(IncoherentFocusValue(f0, delta));
  for (double d : draws) sum += d;
  const double mean = sum / n;
  for (double d : draws) {
    sumSquares += (d - mean) * (d - mean);
    fourth += std::pow(d - mean, 4);
  }
  const double sd = std::sqrt(sumSquares / (n - 1));
  EXPECT_NEAR(mean, f0, 4.0 * sigma / std::sqrt(double(n)));
  EXPECT_NEAR(sd, sigma, 4.0 * sigma / std::sqrt(2.0 * n));
  // A Gaussian's kurtosis is 3 (a uniform draw of the same width gives 1.8).
  const double kurtosis = fourth / n / std::pow(sumSquares / n, 2);
  EXPECT_NEAR(kurtosis, 3.0, 0.2);
  EXPECT_EQ(IncoherentFocusValue(f0, 0.0), f0);
}

TEST(IncoherentImages, ThePhasePlateIsCentredOnTheOpticAxis) {
  IncoherentSumFixture f(32, 20.0);
  f.microscope.phasePlate = new TPhasePlate(0.5f, 0.03f, 0.03f, 0, 0.0f);
  for (const auto& [h0, k0] : std::vector<std::pair<int, int>>{{0, 0}, {3, 0}, {0, 2}, {-2, -3}}) {
    f.simulation.placePhasePlate(h0, k0);
    ASSERT_NE(f.simulation.fPhasePlate, nullptr);
    const Cmplx* p = f.simulation.fPhasePlate->ComplexData();
    const auto at = [&](int h, int k) { return p[((k + 32) % 32) * 32 + (h + 32) % 32]; };
    // The disk (radius 0.03, a pixel is 0.05) holds the optic axis alone.
    EXPECT_NEAR(at(h0, k0).re, 0.0f, 1e-6) << h0 << " " << k0;
    EXPECT_NEAR(at(h0, k0).im, 1.0f, 1e-6) << h0 << " " << k0;
    EXPECT_NEAR(at(h0 + 1, k0).re, 1.0f, 1e-6);
    if (h0 != 0 || k0 != 0) EXPECT_NEAR(at(0, 0).re, 1.0f, 1e-6);
  }
}

TEST(IncoherentImages, AnActivePhasePlateMakesEveryImageOfTheSeriesASum) {
  IncoherentSumFixture f(16, 10.0);
  f.microscope.phasePlate = new TPhasePlate(0.5f, 0.04f, 0.04f, 0, 0.0f);
  f.microscope.divergence = 0.0005f;
  f.simulation.fFocusStep = -50.0f;
  f.simulation.fNumFocus = 2;
  f.writeExitWave(f.weakPhaseObject(0.03, 1, 1));
  CapturingMessageSink sink;
  f.simulation.fKinematicalImaging = false;
  ASSERT_TRUE(f.simulation.CalculateImages(false));
  // Seven rings of 149 tilts per image, the plate moving with each tilt.
  EXPECT_TRUE(sink.log().contains("IMAGE:Tilt 149 of 149 image #2 of 2")) << sink.log().left(400).toStdString();
  const std::vector<float> images = f.iout();
  ASSERT_EQ(images.size(), size_t(2 * 16 * 16));
  EXPECT_EQ(f.simulation.fPhasePlate, nullptr);
  // The same image from the one-image sum at the first focus.
  f.prepareSum(f.weakPhaseObject(0.03, 1, 1));
  f.simulation.fCurrentFocus = -400.0f;
  ASSERT_TRUE(f.simulation.CalculateIncoherentlySummedImages(7, 1));
  EXPECT_LT(maxDifference(f.image(), std::vector<float>(images.begin(), images.begin() + 256)), 1e-6);
}

TEST(IncoherentImages, NoBeamTiltRunsTheUntiltedBeamAsOneDoes) {
  std::vector<std::vector<float>> runs;
  for (int tilts : {0, 1}) {
    IncoherentSumFixture f(16, 10.0);
    f.simulation.fStatus = kStatusNothing | kStatusPotentials | kStatusExitWaves;
    f.writeExitWave(f.weakPhaseObject(0.03, 1, 2));
    std::vector<std::unique_ptr<TImage>> shown;
    SetImageDisplayHook([&shown](TImage* image) { shown.emplace_back(image); });
    CalculationOptionDialogs dialogs;
    dialogs.incoherentImages = [tilts](IncoherentImageOptions& options, const QString&) {
      options.numTiltBins = tilts;
      options.numFocusConfigs = 1;
      return true;
    };
    const CalculationOptionDialogs previousDialogs = SetCalculationOptionDialogs(dialogs);
    CapturingMessageSink sink;
    EXPECT_TRUE(f.simulation.CalculateIncoherentlySummedImages()) << tilts;
    SetCalculationOptionDialogs(previousDialogs);
    SetImageDisplayHook({});
    EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join('|').toStdString();
    ASSERT_EQ(shown.size(), 1u) << tilts;
    const TArray& a = *shown[0]->GetArray();
    runs.emplace_back(a.data, a.data + a.Count());
  }
  EXPECT_EQ(runs[0], runs[1]);
}

TEST(IncoherentImages, TheCommandShowsOneAveragedImagePerThicknessAndFocus) {
  IncoherentSumFixture f(16, 10.0);
  f.simulation.fStatus = kStatusNothing | kStatusPotentials | kStatusExitWaves;
  f.simulation.fFocusStep = -100.0f;
  f.simulation.fNumFocus = 2;
  f.microscope.delta = 20.0f;
  f.writeExitWave(f.weakPhaseObject(0.03, 1, 2));

  std::vector<std::unique_ptr<TImage>> shown;
  SetImageDisplayHook([&shown](TImage* image) { shown.emplace_back(image); });
  CalculationOptionDialogs dialogs;
  QString title;
  dialogs.incoherentImages = [&title](IncoherentImageOptions& options, const QString& t) {
    title = t;
    options.numTiltBins = 1;
    options.numFocusConfigs = 1;
    options.nX = 2;
    options.nY = 3;
    return true;
  };
  const CalculationOptionDialogs previousDialogs = SetCalculationOptionDialogs(dialogs);
  EXPECT_TRUE(f.simulation.CalculateIncoherentlySummedImages());
  SetCalculationOptionDialogs(previousDialogs);
  SetImageDisplayHook({});

  EXPECT_EQ(title, "Calculate Incoherent Images -  w");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0]->GetName(), "Image 1");
  EXPECT_EQ(shown[1]->GetName(), "Image 2");
  EXPECT_EQ(shown[0]->Width(), 32);
  EXPECT_EQ(shown[0]->Height(), 48);
  EXPECT_NEAR(shown[0]->mCalibrationX, 10.0f / 16.0f, 1e-6);
  // One tilt and one focus: the linear images of the series, each repeated
  // two by three times, row y showing the cell's row (16 - y) mod 16.
  f.simulation.fKinematicalImaging = true;
  ASSERT_TRUE(f.simulation.CalculateImages(false));
  const std::vector<float> linear = f.iout();
  ASSERT_EQ(linear.size(), size_t(2 * 256));
  for (int i = 0; i < 2; ++i) {
    const float* pixels = shown[size_t(i)]->GetArray()->data;
    double worst = 0.0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 32; ++x)
        worst = std::max(worst, std::abs(double(pixels[y * 32 + x]) - linear[size_t(i * 256 + ((16 - y % 16) % 16) * 16 + x % 16)]));
    EXPECT_LT(worst, 1e-6) << i;
  }
  EXPECT_EQ(f.simulation.fImage, nullptr);
  EXPECT_EQ(f.simulation.fExitWaveFile, nullptr);
}

// The command's run has the progress window of the long runs: the bar
// counts the tilts of every image, and a stop, from the window or the
// keyboard, is logged with the images finished and shows no partial sum.
TEST(IncoherentImages, TheCommandShowsItsProgressAndLogsAStop) {
  IncoherentSumFixture f(16, 10.0);
  f.simulation.fStatus = kStatusNothing | kStatusPotentials | kStatusExitWaves;
  f.simulation.fFocusStep = -100.0f;
  f.simulation.fNumFocus = 2;
  f.microscope.divergence = 0.001f;
  f.writeExitWave(f.weakPhaseObject(0.03, 1, 2));
  std::vector<std::unique_ptr<TImage>> shown;
  SetImageDisplayHook([&shown](TImage* image) { shown.emplace_back(image); });
  CalculationOptionDialogs dialogs;
  dialogs.incoherentImages = [](IncoherentImageOptions& options, const QString&) {
    options.numTiltBins = 2;  // 13 tilts
    options.numFocusConfigs = 1;
    options.nX = options.nY = 1;
    return true;
  };
  const CalculationOptionDialogs previousDialogs = SetCalculationOptionDialogs(dialogs);
  // Stopped (when asked) once the second image's third tilt is summed.
  for (const int stopAfter : {-1, 13 + 3}) {
    SCOPED_TRACE(stopAfter);
    shown.clear();
    RecordingProgressHooks progress;
    int passesWithDisplay = 0, cyclesSeen = 0;
    EngineHooks hooks;
    hooks.handleEvents = [&] {
      RecordingProgressIndicator* display = progress.display();
      if (!display) return;
      ++passesWithDisplay;
      cyclesSeen = display->cyclesCompleted();
      EXPECT_EQ(display->totalCycles(), 2 * 13);
      if (cyclesSeen == stopAfter) gAbort = true;
    };
    const EngineHooks previousHooks = SetEngineHooks(hooks);
    CapturingMessageSink sink;
    const bool ran = f.simulation.CalculateIncoherentlySummedImages();
    SetEngineHooks(previousHooks);
    gAbort = false;
    EXPECT_EQ(progress.opened, 1);
    EXPECT_EQ(progress.display(), nullptr);  // closed at the end
    EXPECT_GT(passesWithDisplay, 0);
    if (stopAfter < 0) {
      EXPECT_TRUE(ran);
      EXPECT_EQ(shown.size(), 2u);
      EXPECT_EQ(cyclesSeen, 2 * 13);
      EXPECT_FALSE(sink.log().contains("Stopped"));
    } else {
      EXPECT_FALSE(ran);
      EXPECT_EQ(shown.size(), 1u);
      EXPECT_TRUE(sink.log().contains("Stopped: the incoherent summation had finished 1 of 2 images; the partial "
                                      "sum of image 2 is dropped\n"))
          << sink.log().toStdString();
    }
  }
  SetCalculationOptionDialogs(previousDialogs);
  SetImageDisplayHook({});
  EXPECT_EQ(f.simulation.fImage, nullptr);
}

TEST(IncoherentImages, TheCommandCalculatesMissingExitWavesFirstAndShowsNothing) {
  IncoherentSumFixture f(16, 10.0);
  f.simulation.fStatus = kStatusNothing | kStatusPotentials;
  f.simulation.fSliceThickness = 2.0f;
  f.simulation.fSlicesPerCell = 1;
  f.simulation.fTotalSlices = 5;
  f.simulation.fGMax = 2.0f;
  f.simulation.fOutputComplex = true;
  {
    std::unique_ptr<QFile> file(f.simulation.OpenOutputFile(f.simulation.ResultFilePath(".pout")));
    ASSERT_TRUE(file);
    TArray zero(16, 16, ComplexArraySpace);
    zero = Cmplx{0.0f, 0.0f};
    file->write(reinterpret_cast<const char*>(zero.data), zero.CountedBytes());
  }
  int shown = 0;
  SetImageDisplayHook([&shown](TImage* image) {
    ++shown;
    delete image;
  });
  CapturingMessageSink sink;
  EXPECT_FALSE(f.simulation.CalculateIncoherentlySummedImages());
  SetImageDisplayHook({});
  EXPECT_EQ(shown, 0);
  // The log says why there is no image and what gives it.
  EXPECT_TRUE(sink.log().contains(
      "\nThe exit waves are calculated; choose Image(s) (incoherent summation)... again for the images\n"))
      << sink.log().toStdString();
  EXPECT_EQ(f.simulation.fStatus, kStatusNothing | kStatusPotentials | kStatusExitWaves);
  EXPECT_TRUE(QFile::exists(f.simulation.ResultFilePath(".mout")));
}
