// The transport-of-intensity phase, the full-resolution focal-series path
// and the Schiske filter, against analytic phases, a closed form and numpy
// (tests/analysis/data/focal_series_reference.py).

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <random>

#include "analysis/TIERecord.h"
#include "analysis/reconstruction/FocalSeriesPlanes.h"
#include "analysis/reconstruction/SchiskeFilter.h"
#include "analysis/reconstruction/SeriesAlignment.h"
#include "analysis/reconstruction/TransportOfIntensity.h"
#include "analysis/reconstruction/WavePropagation.h"
#include "core/numeric/Abort.h"
#include "core/numeric/ArrayFFT.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/microscope/TPhasePlate.h"
#include "image/microscope/ElectronWavelength.h"
#include "core/progress/EngineHooks.h"
#include "tests/analysis/AcrossFocusSeries.h"
#include "tests/analysis/NoisyFocalSeries.h"
#include "tests/analysis/ShownImages.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"


namespace focal_series_test {

constexpr int kN = 256;
constexpr float kSampling = 0.2f;

QString dataFolder() { return SourceTreePath(QStringLiteral("tests/analysis/data/focal_series")); }

std::vector<float> radial(int n, double width, double height, double base) {
  std::vector<float> v(size_t(n) * size_t(n));
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const double r2 = double(x - n / 2) * (x - n / 2) + double(y - n / 2) * (y - n / 2);
      v[size_t(y) * size_t(n) + size_t(x)] = float(base + height * std::exp(-r2 / (2.0 * width * width)));
    }
  return v;
}

// φ = 0.5·exp(−r²/2(10 px)²) on the amplitude 1 − 0.2·exp(−r²/2(15 px)²).
std::vector<float> truePhase() { return radial(kN, 10.0, 0.5, 0.0); }

std::vector<float> centred(std::vector<float> v) {
  double mean = 0.0;
  for (float x : v) mean += x;
  mean /= double(v.size());
  for (float& x : v) x = float(x - mean);
  return v;
}

double peakOf(const std::vector<float>& v) {
  double p = 0.0;
  for (float x : v) p = std::max(p, double(std::fabs(x)));
  return p;
}

double rmsDifference(const std::vector<float>& a, const std::vector<float>& b) {
  double s = 0.0;
  for (size_t i = 0; i < a.size(); ++i) s += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
  return std::sqrt(s / double(a.size()));
}

// A raw float series base<i>.f32 of n planes in the folder.
TIERecord seriesRecord(const QString& folder, const QString& base, int n, int size, float step) {
  TIERecord r = RawFloatSeriesRecord(folder, base, n, size);
  r.sampling = kSampling;
  r.microscope.voltage = 300.0f;
  r.microscope.focus = 0.0f;
  r.microscope.focusStep = step;
  r.imagesAreSimulated = true;
  r.alignImages = false;
  r.preProcessing = false;
  return r;
}

// The planes of the test wave at the focus values, by ShiftWaveFocus, with
// Gaussian noise of the given fraction of the mean.
void writeShiftedPlanes(const QString& folder, const std::vector<float>& foci, double noise) {
  const std::vector<float> phase = truePhase(), amplitude = radial(kN, 15.0, -0.2, 1.0);
  std::mt19937 random(3);
  std::normal_distribution<double> normal(0.0, 1.0);
  for (size_t i = 0; i < foci.size(); ++i) {
    TImage wave(kN, kN, ComplexFloatData, nullptr, 90.0f);
    float* d = wave.GetArray()->data;
    for (size_t p = 0; p < phase.size(); ++p) {
      d[2 * p] = amplitude[p] * std::cos(phase[p]);
      d[2 * p + 1] = amplitude[p] * std::sin(phase[p]);
    }
    ShiftWaveFocus(&wave, foci[i], 300.0f, kSampling, kSampling);
    std::vector<float> plane(phase.size());
    for (size_t p = 0; p < plane.size(); ++p) plane[p] = d[2 * p] * d[2 * p] + d[2 * p + 1] * d[2 * p + 1];
    double mean = 0.0;
    for (float v : plane) mean += v;
    mean /= double(plane.size());
    for (float& v : plane) v = float(v + noise * mean * normal(random));
    ASSERT_TRUE(WriteFloatFile(folder + QStringLiteral("/plane%1.f32").arg(i), plane));
  }
}

std::vector<float> phaseImageOf(TIERecord& record) {
  ShownImages shown;
  TIEReconstructLowResolutionExitWave(&record);
  TImage* phase = shown.named(QStringLiteral("Phase Image"));
  return phase ? PixelsOf(*phase) : std::vector<float>{};
}


// ---- transport of intensity ----

TEST(TransportOfIntensityTest, PhaseImageEqualsTheAnalyticPhase) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::vector<float> expected = centred(truePhase());
  const double peak = peakOf(expected);
  struct Case {
    const char* what;
    bool numpy;
    std::vector<float> foci;
    double noise, tolerance;
  } cases[] = {
      {"numpy planes", true, {}, 0.0, 0.01},
      {"ShiftWaveFocus planes", false, {-100.0f, 0.0f, 100.0f}, 0.0, 0.01},
      {"negative focus step", false, {100.0f, 0.0f, -100.0f}, 0.0, 0.01},
      {"noise of 0.5 % of the mean", false, {-100.0f, 0.0f, 100.0f}, 0.005, 0.05},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CapturingMessageSink sink;
    TIERecord record = c.numpy ? seriesRecord(dataFolder(), QStringLiteral("tie_"), 3, kN, 100.0f)
                               : seriesRecord(folder.path(), QStringLiteral("plane"), 3, kN, c.foci[1] - c.foci[0]);
    if (!c.numpy) writeShiftedPlanes(folder.path(), c.foci, c.noise);
    const std::vector<float> phase = phaseImageOf(record);
    ASSERT_EQ(phase.size(), expected.size()) << sink.messages().join("\n").toStdString();
    EXPECT_LT(rmsDifference(centred(phase), expected), c.tolerance * peak);
  }
}

TEST(TransportOfIntensityTest, StackPlanesTakeTheirOwnSizeForTheFrequencyGrid) {
  // The record still names another image size: the planes' own counts.
  CapturingMessageSink sink;
  TIERecord record = seriesRecord(QString(), QString(), 3, 128, 100.0f);
  record.imageStack = new TImageStack();
  for (int i = 0; i < 3; ++i)
    record.imageStack->AddImage(
        NewRealImage(ReadFloatFile(dataFolder() + QStringLiteral("/tie_%1.f32").arg(i)), kN, kN));
  const std::vector<float> phase = phaseImageOf(record);
  const std::vector<float> expected = centred(truePhase());
  ASSERT_EQ(phase.size(), expected.size());
  EXPECT_LT(rmsDifference(centred(phase), expected), 0.01 * peakOf(expected));
  EXPECT_TRUE(sink.log().contains("Setting starting image Plane #3\n"));
}

TEST(TransportOfIntensityTest, ThePlanesAsUsedGoToTheAlignedImagesWindow) {
  size_t handed = 0;
  const AlignedImagesShower previous = SetAlignedImagesShower([&](const TIERecord&, std::vector<TImage*>& images) {
    handed = images.size();
    for (TImage* image : images) delete image;
    images.clear();
  });
  CapturingMessageSink sink;
  TIERecord record = seriesRecord(dataFolder(), QStringLiteral("tie_"), 3, kN, 100.0f);
  record.showAlignedImages = true;
  EXPECT_FALSE(phaseImageOf(record).empty());
  SetAlignedImagesShower(previous);
  EXPECT_EQ(handed, 3u);
}

TEST(TransportOfIntensityTest, ConstantInFocusIntensityAndZeroMean) {
  // I₀ constant: φ = F⁻¹{F[D]/(4π²q²)}/I₀, so doubling I₀ halves the phase;
  // the zero frequency is dropped, so the phase has zero mean.
  const int n = 64;
  std::vector<float> below = radial(n, 5.0, 0.02, 1.0), above = radial(n, 5.0, -0.02, 1.0);
  const std::vector<float> one(size_t(n) * n, 1.0f), two(size_t(n) * n, 2.0f);
  const std::vector<float> a = TIEPhase(below, one, above, n, n, 0.5f, 200.0f, 50.0f);
  const std::vector<float> b = TIEPhase(below, two, above, n, n, 0.5f, 200.0f, 50.0f);
  double mean = 0.0;
  for (size_t p = 0; p < a.size(); ++p) {
    EXPECT_NEAR(b[p], 0.5f * a[p], 1e-5 * peakOf(a));
    mean += a[p];
  }
  EXPECT_NEAR(mean / double(a.size()), 0.0, 1e-6 * peakOf(a));
  EXPECT_GT(peakOf(a), 0.0);
}

TEST(TransportOfIntensityTest, PreparationNormalisesAndRaisesThePlanes) {
  TIERecord record = seriesRecord(QString(), QString(), 3, 16, 1.0f);
  record.preProcessing = true;
  std::vector<std::unique_ptr<TImage>> planes;
  const float values[] = {0.0005f, -5.0f, 0.0f};
  for (float v : values) {
    std::vector<float> pixels(256, 3.0f);
    pixels[0] = v;
    if (v == 0.0005f) pixels.assign(256, 0.0005f);
    planes.emplace_back(NewRealImage(pixels, 16, 16));
  }
  record.normalize = false;
  ASSERT_TRUE(PrepareFocalSeriesPlanes(record, planes, {}));
  // A minimum of −5 adds 5 to every pixel; a minimum of 0 changes nothing.
  EXPECT_FLOAT_EQ(planes[1]->GetArray()->data[0], 0.0f);
  EXPECT_FLOAT_EQ(planes[1]->GetArray()->data[1], 8.0f);
  EXPECT_FLOAT_EQ(planes[2]->GetArray()->data[1], 3.0f);
  // A mean of 0.0005 counts as zero: 1 is added instead of a division.
  record.preProcessing = false;
  record.normalize = true;
  record.normalizeEachImage = true;
  ASSERT_TRUE(PrepareFocalSeriesPlanes(record, planes, {}));
  EXPECT_FLOAT_EQ(planes[0]->GetArray()->data[5], 1.0005f);
  EXPECT_NEAR(planes[2]->GetArray()->Mean(), 1.0, 1e-6);
}

TEST(TransportOfIntensityTest, ASimulatedSeriesIsNotAlignedARecordedOneIs) {
  // Three planes of one irregular pattern, the third moved by (3, -2) px,
  // with "Align Images" ticked: marked as simulated they stay as they are;
  // as recorded images the third is laid back on the others, to a
  // twentieth of a pixel (the planes lie 1 Å apart: the alignment across
  // focus measures it, on a central area of white noise faded at its edges,
  // where the content moved in at one edge and out at the other moves the
  // shift by a few hundredths).
  const int n = 64;
  std::mt19937 random(7);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  std::vector<float> pattern(size_t(n) * n);
  for (float& v : pattern) v = 10.0f + noise(random);
  for (bool simulated : {true, false}) {
    SCOPED_TRACE(simulated);
    TIERecord record = seriesRecord(QString(), QString(), 3, n, 1.0f);
    record.imagesAreSimulated = simulated;
    record.alignImages = true;
    record.preProcessing = false;
    record.normalize = false;
    std::vector<std::unique_ptr<TImage>> planes;
    for (int i = 0; i < 3; ++i) planes.emplace_back(NewRealImage(pattern, n, n));
    planes[2]->ShiftOrigin(3.0f, -2.0f);
    const std::vector<float> moved(planes[2]->GetArray()->data, planes[2]->GetArray()->data + n * n);
    CapturingMessageSink sink;
    ASSERT_TRUE(PrepareFocalSeriesPlanes(record, planes, {}));
    const float* second = planes[1]->GetArray()->data;
    const float* third = planes[2]->GetArray()->data;
    double fromMoved = 0.0, fromPattern = 0.0;
    for (int p = 0; p < n * n; ++p) {
      fromMoved = std::max(fromMoved, double(std::fabs(third[p] - moved[size_t(p)])));
      if (p % n > 8 && p % n < n - 8 && p / n > 8 && p / n < n - 8)
        fromPattern = std::max(fromPattern, double(std::fabs(third[p] - second[p])));
    }
    if (simulated) {
      EXPECT_EQ(fromMoved, 0.0);
      EXPECT_FALSE(sink.log().contains(QStringLiteral("AlignByPhaseCorrelation")));
      EXPECT_TRUE(std::equal(second, second + n * n, pattern.begin()));
    } else {
      const QRegularExpressionMatch shift =
          QRegularExpression(QStringLiteral("Shift of image # 3 is \\(([-0-9.]+) , ([-0-9.]+)\\)")).match(sink.log());
      ASSERT_TRUE(shift.hasMatch()) << sink.log().toStdString();
      EXPECT_NEAR(shift.captured(1).toDouble(), -3.0, 0.05);
      EXPECT_NEAR(shift.captured(2).toDouble(), 2.0, 0.05);
      // A twentieth of a pixel of this pattern (unit deviation) is a
      // quarter at most.
      EXPECT_LT(fromPattern, 0.25);
    }
  }
}

TEST(TransportOfIntensityTest, NormalisationAreaRelativeToTheReconstructionArea) {
  TIERecord record;
  record.reconstructionRect.left = 0.5f, record.reconstructionRect.right = 1.0f;
  record.reconstructionRect.top = 0.0f, record.reconstructionRect.bottom = 0.5f;
  record.normalizationRect.left = 0.6f, record.normalizationRect.right = 0.8f;
  record.normalizationRect.top = 0.1f, record.normalizationRect.bottom = 0.2f;
  NormalizationArea a = RelativeNormalizationArea(record);
  EXPECT_NEAR(a.left, 0.2, 1e-6);
  EXPECT_NEAR(a.right, 0.6, 1e-6);
  EXPECT_NEAR(a.top, 0.2, 1e-6);
  EXPECT_NEAR(a.bottom, 0.4, 1e-6);
  // Wholly outside: the whole image.
  record.normalizationRect.left = 0.0f, record.normalizationRect.right = 0.2f;
  a = RelativeNormalizationArea(record);
  EXPECT_EQ(a.left, 0.0f);
  EXPECT_EQ(a.right, 1.0f);
  EXPECT_EQ(a.top, 0.0f);
  EXPECT_EQ(a.bottom, 1.0f);
}

TEST(TransportOfIntensityTest, CancelAtEachCheckEndsTheRunWithoutAPhase) {
  // The cancel arrives while the interface handles its events: at the k-th
  // time, for every k until a run completes.
  int calls = 0, cancelAt = 0;
  EngineHooks hooks;
  hooks.handleEvents = [&] {
    if (++calls == cancelAt) gAbort = true;
  };
  EngineHooks previous = SetEngineHooks(hooks);
  bool completed = false;
  for (cancelAt = 1; cancelAt < 20 && !completed; ++cancelAt) {
    SCOPED_TRACE(cancelAt);
    calls = 0;
    CapturingMessageSink sink;
    TIERecord record = seriesRecord(dataFolder(), QStringLiteral("tie_"), 3, kN, 100.0f);
    record.preProcessing = true;
    const std::vector<float> phase = phaseImageOf(record);
    completed = !phase.empty();
    if (!completed) {
      EXPECT_TRUE(sink.log().contains("---- Canceled ----\n"));
    }
    EXPECT_FALSE(gAbort.load());
  }
  SetEngineHooks(previous);
  EXPECT_TRUE(completed);
  EXPECT_GT(cancelAt, 4);  // three checks and the pre-processing loop
}

TEST(TransportOfIntensityTest, RefusesTooFewPlanesAnEmptySeriesAndPlanesOfAnotherSize) {
  struct Case {
    const char* what;
    int first, last;
    bool smallThird;
    const char* message;
  } cases[] = {
      {"two planes", 0, 1, false, "needs three images"},
      {"empty series", 2, 1, false, "holds no image"},
      {"third plane smaller", 0, 2, true, "plane 3 of the stack is 4 x 4 pixels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CapturingMessageSink sink;
    TIERecord record = seriesRecord(QString(), QString(), 3, 8, 10.0f);
    record.firstIndex = c.first;
    record.lastIndex = c.last;
    record.imageStack = new TImageStack();
    for (int i = 0; i < 3; ++i) {
      const int side = c.smallThird && i == 2 ? 4 : 8;
      record.imageStack->AddImage(NewRealImage(std::vector<float>(size_t(side * side), 1.0f), side, side));
    }
    ShownImages shown;
    TIEReconstructLowResolutionExitWave(&record);
    EXPECT_TRUE(shown.images.empty());
    EXPECT_TRUE(sink.messages().join("\n").contains(c.message)) << sink.messages().join("\n").toStdString();
  }
}

// ---- the full-resolution path ----


std::vector<std::vector<float>> readPlanes(const QString& base, int n) {
  std::vector<std::vector<float>> planes;
  for (int i = 0; i < n; ++i) planes.push_back(ReadFloatFile(dataFolder() + QStringLiteral("/%1%2.f32").arg(base).arg(i)));
  return planes;
}

std::vector<float> phaseOf(const WaveField& w) {
  std::vector<float> v(w.size());
  for (size_t p = 0; p < w.size(); ++p) v[p] = std::arg(w[p]);
  return v;
}

// A band-limited test wave (aperture 1.2/Å on a 64² grid of 0.2 Å), its
// image-plane waves at the foci without envelopes and their intensities.
struct TrueSeries {
  int n = 64;
  std::vector<float> foci{-300.0f, -200.0f, -100.0f, 0.0f};
  WaveField exit;
  std::vector<WaveField> waves;
  std::vector<std::vector<float>> planes;
};

TrueSeries trueSeries(const TIERecord& record) {
  TrueSeries t;
  const int n = t.n;
  std::vector<float> q2, mask;
  MakeFrequencyImages(record, n, n, q2, mask);
  const std::vector<float> phase = radial(n, 4.0, 0.6, 0.0), amplitude = radial(n, 6.0, -0.3, 1.0);
  t.exit.resize(size_t(n) * n);
  for (size_t p = 0; p < t.exit.size(); ++p) t.exit[p] = std::polar(amplitude[p], phase[p]);
  auto filtered = [&](WaveField w, const WaveField& m) {
    FFTW(reinterpret_cast<float*>(w.data()), n, n);
    for (size_t p = 0; p < w.size(); ++p) w[p] *= m[p];
    IFFTW(reinterpret_cast<float*>(w.data()), n, n);
    for (auto& z : w) z /= float(n * n);
    return w;
  };
  WaveField aperture(mask.begin(), mask.end());
  t.exit = filtered(t.exit, aperture);
  const float lambda = float(ElectronWavelength(record.microscope.voltage));
  for (float f : t.foci) {
    t.waves.push_back(filtered(t.exit, PropagateImageWave(f, lambda, n, n, q2, mask)));
    std::vector<float> I(t.exit.size());
    for (size_t p = 0; p < I.size(); ++p) I[p] = std::norm(t.waves.back()[p]);
    t.planes.push_back(I);
  }
  return t;
}

TIERecord fullResolutionRecord() {
  TIERecord r = seriesRecord(QString(), QString(), 4, 64, -100.0f);
  r.microscope.focus = -300.0f;
  r.microscope.focusStep = 100.0f;
  r.microscope.cs = 0.0f;
  r.microscope.delta = 0.0f;
  r.microscope.divergence = 0.0f;
  r.microscope.innerAperture = 0.0f;
  r.microscope.outerAperture = 1.2f;
  r.wienerConstant = 1e-6f;
  return r;
}


TEST(FullResolutionFocalSeriesTest, InteriorPhaseEqualsTheTransportOfIntensityPhase) {
  TIERecord record = seriesRecord(dataFolder(), QStringLiteral("tie_"), 3, kN, 100.0f);
  record.microscope.focus = -100.0f;
  record.regularization = 1e-9f;
  std::vector<std::vector<float>> planes = readPlanes(QStringLiteral("tie_"), 3);
  ASSERT_EQ(planes[0].size(), size_t(kN) * kN);
  std::vector<WaveField> waves;
  ASSERT_TRUE(ComputeImagePlanePhases(record, planes, kN, kN, waves));
  const std::vector<float> tie = centred(TIEPhase(planes[0], planes[1], planes[2], kN, kN, kSampling, 300.0f,
                                                  100.0f));
  EXPECT_LT(rmsDifference(centred(phaseOf(waves[1])), tie), 0.01 * peakOf(tie));
  // The modulus is the measured amplitude.
  EXPECT_NEAR(std::abs(waves[1][1000]), std::sqrt(planes[1][1000]), 1e-5);
}

TEST(FullResolutionFocalSeriesTest, TrueImageWavesStayAndGiveTheExitWave) {
  TIERecord record = fullResolutionRecord();
  const TrueSeries t = trueSeries(record);
  std::vector<float> q2, mask;
  MakeFrequencyImages(record, t.n, t.n, q2, mask);
  std::vector<WaveField> waves = t.waves;
  ASSERT_TRUE(ComputeOptimumImageWaves(record, t.planes, t.n, t.n, waves, q2, mask));
  double worst = 0.0;
  for (size_t i = 0; i < waves.size(); ++i)
    for (size_t p = 0; p < waves[i].size(); ++p) worst = std::max(worst, double(std::abs(waves[i][p] - t.waves[i][p])));
  EXPECT_LT(worst, 1e-4);
  WaveField exit;
  ASSERT_TRUE(ComputeReconstructedExitWaveFunction(record, waves, t.n, t.n, exit));
  double error = 0.0;
  for (size_t p = 0; p < exit.size(); ++p) error = std::max(error, double(std::abs(exit[p] - t.exit[p])));
  EXPECT_LT(error, 1e-4);
}

TEST(FullResolutionFocalSeriesTest, LiveUpdateShowsTheExitWaveOfEachIteration) {
  TIERecord record = fullResolutionRecord();
  record.iterationsPerCycle = 2;
  record.liveUpdate = true;
  record.showTransferFunctions = true;
  const TrueSeries t = trueSeries(record);
  std::vector<float> q2, mask;
  MakeFrequencyImages(record, t.n, t.n, q2, mask);
  std::vector<WaveField> waves = t.waves;
  ShownImages shown;
  ASSERT_TRUE(ComputeOptimumImageWaves(record, t.planes, t.n, t.n, waves, q2, mask));
  // No windows here: each iteration shows a new pair, and no transfer function.
  ASSERT_EQ(shown.images.size(), 4u);
  const char* names[] = {"Amplitude Iteration #1", "Phase Iteration #1", "Amplitude Iteration #2",
                         "Phase Iteration #2"};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(shown.images[i]->GetName(), QString::fromLatin1(names[i]));
  const TImage* amplitude = shown.named(QStringLiteral("Amplitude Iteration #2"));
  const TImage* phase = shown.named(QStringLiteral("Phase Iteration #2"));
  EXPECT_EQ(amplitude->mWindowPosition[0], 130);
  EXPECT_EQ(amplitude->mWindowPosition[1], 90);
  EXPECT_EQ(phase->mWindowPosition[0], t.n + 140);
  EXPECT_FLOAT_EQ(amplitude->mWindowMagnification, 1.0f);
  // The true waves stay, so the images hold the true exit wave.
  for (size_t p = 0; p < t.exit.size(); p += 61) {
    EXPECT_NEAR(amplitude->GetArray()->data[p], std::abs(t.exit[p]), 1e-4);
    EXPECT_NEAR(std::remainder(phase->GetArray()->data[p] - std::arg(t.exit[p]), 2 * M_PI), 0.0, 1e-3);
  }
}

TEST(FullResolutionFocalSeriesTest, WithThreePlanesTheOuterWavesComeFromPropagation) {
  TIERecord record = fullResolutionRecord();
  record.iterationsPerCycle = 0;
  TrueSeries t = trueSeries(record);
  t.planes.resize(3);
  std::vector<float> q2, mask;
  MakeFrequencyImages(record, t.n, t.n, q2, mask);
  std::vector<WaveField> waves;
  ASSERT_TRUE(ComputeImagePlanePhases(record, t.planes, t.n, t.n, waves));
  ASSERT_EQ(waves.size(), 3u);
  EXPECT_TRUE(waves[0].empty());
  EXPECT_TRUE(waves[2].empty());
  const WaveField middle = waves[1];
  ASSERT_TRUE(ComputeOptimumImageWaves(record, t.planes, t.n, t.n, waves, q2, mask));
  const float lambda = float(ElectronWavelength(300.0));
  for (int outer : {0, 2}) {
    WaveField w = middle;
    FFTW(reinterpret_cast<float*>(w.data()), t.n, t.n);
    const WaveField P = PropagateImageWave(t.foci[size_t(outer)] - t.foci[1], lambda, t.n, t.n, q2, mask);
    for (size_t p = 0; p < w.size(); ++p) w[p] *= P[p];
    IFFTW(reinterpret_cast<float*>(w.data()), t.n, t.n);
    for (size_t p = 0; p < w.size(); p += 97) {
      EXPECT_NEAR(std::arg(waves[size_t(outer)][p] * std::conj(w[p])), 0.0, 1e-4);
      EXPECT_NEAR(std::abs(waves[size_t(outer)][p]), std::sqrt(t.planes[size_t(outer)][p]), 1e-5);
    }
  }
  EXPECT_EQ(waves[1], middle);
}

// ---- the Schiske filter ----


TIERecord schiskeRecord() {
  TIERecord r = seriesRecord(dataFolder(), QStringLiteral("schiske_"), 10, 128, -60.0f);
  r.microscope.focus = -100.0f;
  r.microscope.cs = 1.2f;
  r.microscope.cs5 = 0.0f;
  r.microscope.delta = 30.0f;
  r.microscope.divergence = 0.2f;
  r.microscope.innerAperture = 0.0f;
  r.microscope.outerAperture = 1.5f;
  r.wienerConstant = 0.01f;
  r.normalize = false;
  r.allocateArrays(10);
  return r;
}


TEST(SchiskeFilterTest, ReconstructedPotentialEqualsTheClosedFormAndNumpy) {
  CapturingMessageSink sink;
  TIERecord record = schiskeRecord();
  ShownImages shown;
  ApplyShiskeFilters(&record);
  TImage* result = shown.named(QStringLiteral("Reconstructed Potential"));
  ASSERT_NE(result, nullptr) << sink.messages().join("\n").toStdString();
  const std::vector<float> potential = PixelsOf(*result);
  const std::vector<float> numpy = ReadFloatFile(dataFolder() + "/schiske_filter.f32");
  const std::vector<float> closed = ReadFloatFile(dataFolder() + "/schiske_closed.f32");
  ASSERT_EQ(potential.size(), numpy.size());
  double rms = 0.0;
  for (float v : closed) rms += double(v) * v;
  rms = std::sqrt(rms / double(closed.size()));
  EXPECT_LT(rmsDifference(potential, closed), 0.01 * rms);
  double worst = 0.0;
  for (size_t p = 0; p < potential.size(); ++p) worst = std::max(worst, double(std::fabs(potential[p] - numpy[p])));
  EXPECT_LT(worst, 1e-4 * peakOf(numpy));
  EXPECT_EQ(*std::min_element(potential.begin(), potential.end()), 0.0f);
  EXPECT_EQ(result->mCalibrationUnit, 1);
  EXPECT_FLOAT_EQ(result->mCalibrationX, kSampling);
  EXPECT_TRUE(sink.log().contains("Finished Shiske Filter Reconstruction"));
}

TEST(SchiskeFilterTest, RecordedImagesAreCleanedAndAlignedAndTheRecordKeepsTheShifts) {
  const std::vector<float> closed = ReadFloatFile(dataFolder() + "/schiske_closed.f32");
  double rms = 0.0;
  for (float v : closed) rms += double(v) * v;
  rms = std::sqrt(rms / double(closed.size()));
  for (bool align : {false, true}) {
    SCOPED_TRACE(align);
    CapturingMessageSink sink;
    TIERecord record = schiskeRecord();
    record.imagesAreSimulated = false;
    record.alignImages = align;
    ShownImages shown;
    ApplyShiskeFilters(&record);
    TImage* result = shown.named(QStringLiteral("Reconstructed Potential"));
    ASSERT_NE(result, nullptr) << sink.messages().join("\n").toStdString();
    EXPECT_TRUE(sink.log().contains("Removing any CCD defects"));
    if (!align) {
      // Smooth images have no defects: the result is that of the simulated series.
      EXPECT_LT(rmsDifference(PixelsOf(*result), closed), 0.01 * rms);
      EXPECT_EQ(record.imageShifts, nullptr);
      continue;
    }
    // The shifts found are the record's now, and each contribution is
    // checked once more while summed.
    ASSERT_NE(record.imageShifts, nullptr);
    EXPECT_TRUE(sink.log().contains("Shift of Image 10 : x = "));
    EXPECT_TRUE(sink.log().contains("Checking Alignment on the reconstructed potential"));
  }
}

// A registered recorded series of a weak object with Poisson noise (256²,
// 0.5 Å pixels, -300 ... -840 Å), aligned: at 100 counts per pixel the check
// of each contribution on its low-resolution view measured noise (shifts of
// tens of view pixels, applied as several pixels) and scattered the
// contributions (correlation with the object's phase 0.20); it now moves
// none, and at both doses the potential correlates with the object as well
// as without the check. The log gives what each view measured in image
// pixels, its view pixel 256 / 16 image pixels.
TEST(SchiskeFilterTest, ANoisySeriesIsNotScatteredByTheAlignmentCheck) {
  std::vector<double> foci;
  for (int k = 0; k < 10; ++k) foci.push_back(-300.0 - 60.0 * k);
  struct Case {
    double counts, correlation;
  } cases[] = {{100.0, 0.45}, {1000.0, 0.85}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counts);
    const NoisySeries series = NoisyFocalSeries(256, foci, c.counts);
    QTemporaryDir folder;
    for (size_t k = 0; k < foci.size(); ++k)
      ASSERT_TRUE(WriteFloatFile(folder.path() + QStringLiteral("/noisy%1.f32").arg(k), PixelsOf(*series.images[k])));
    TIERecord record = seriesRecord(folder.path(), QStringLiteral("noisy"), 10, 256, -60.0f);
    record.sampling = 0.5f;
    record.microscope.focus = -300.0f;
    record.microscope.cs = 1.2f;
    record.microscope.cs5 = 0.0f;
    record.microscope.delta = 30.0f;
    record.microscope.divergence = 0.0f;
    record.microscope.innerAperture = 0.0f;
    record.microscope.outerAperture = 1.0f;
    record.wienerConstant = 0.01f;
    record.normalize = false;
    record.imagesAreSimulated = false;
    record.alignImages = true;
    record.allocateArrays(10);
    CapturingMessageSink sink;
    ShownImages shown;
    ApplyShiskeFilters(&record);
    TImage* result = shown.named(QStringLiteral("Reconstructed Potential"));
    ASSERT_NE(result, nullptr);
    const std::vector<float> potential = PixelsOf(*result);
    double sp = 0.0, sq = 0.0, spp = 0.0, sqq = 0.0, spq = 0.0;
    for (size_t p = 0; p < potential.size(); ++p) {
      const double a = potential[p], b = series.phase[p];
      sp += a, sq += b, spp += a * a, sqq += b * b, spq += a * b;
    }
    const double n = double(potential.size());
    EXPECT_GT((spq - sp * sq / n) / std::sqrt((spp - sp * sp / n) * (sqq - sq * sq / n)), c.correlation);
    ASSERT_EQ(SchiskeAlignmentWindow(256, 256), 16);
    const QString log = sink.log();
    // The check reports each contribution against its predecessor, in
    // image pixels, and moves none; where its view measures nothing (past a
    // view pixel, or no peak out of its noise) it says the check could not
    // be made, with no figures.
    EXPECT_FALSE(log.contains(QStringLiteral("moved back"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QRegularExpression(QStringLiteral("pixels from image \\d+, past")))) << log.toStdString();
    const QRegularExpression checked(QStringLiteral(
        "Alignment check of image (\\d+)(: (-?[0-9.]+) , (-?[0-9.]+) pixels from image (\\d+) at the 16 pixels of its "
        "low-frequency view| against image (\\d+) could not be made: its low-frequency view of 16 pixels holds too "
        "little to compare); not moved\n"));
    int checks = 0;
    for (auto m = checked.globalMatch(log); m.hasNext(); ++checks) {
      const auto match = m.next();
      const bool measured = !match.captured(3).isEmpty();
      EXPECT_EQ(match.captured(1).toInt(), match.captured(measured ? 5 : 6).toInt() + 1);
      if (measured)
        EXPECT_LE(std::max(std::fabs(match.captured(3).toDouble()), std::fabs(match.captured(4).toDouble())), 16.0)
            << match.captured(0).toStdString();
    }
    EXPECT_EQ(checks, 9) << log.toStdString();
  }
}

// The values moved by (dx, dy) pixels (x right, y down), periodically, by
// the phase ramp on their spectrum.
std::vector<double> movedBy(const std::vector<double>& v, int n, double dx, double dy) {
  TArray a(n, n, ComplexArraySpace);
  auto* z = reinterpret_cast<std::complex<float>*>(a.ComplexData());
  for (size_t p = 0; p < v.size(); ++p) z[p] = float(v[p]);
  a.FFT();
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const double u = std::remainder(double(x), double(n)) / n, w = std::remainder(double(y), double(n)) / n;
      z[size_t(y) * n + x] *= std::polar(1.0f, float(-2.0 * kPi * (u * dx + w * dy)));
    }
  a.IFFT(true, true);
  std::vector<double> moved(v.size());
  for (size_t p = 0; p < v.size(); ++p) moved[p] = z[p].real();
  return moved;
}

double correlationOf(const std::vector<float>& a, const std::vector<double>& b) {
  double sa = 0.0, sb = 0.0, saa = 0.0, sbb = 0.0, sab = 0.0;
  for (size_t p = 0; p < a.size(); ++p) sa += a[p], sb += b[p], saa += double(a[p]) * a[p], sbb += b[p] * b[p], sab += a[p] * b[p];
  const double n = double(a.size());
  return (sab - sa * sb / n) / std::sqrt((saa - sa * sa / n) * (sbb - sb * sb / n));
}

// A weak object sampled as recorded images are (1 Å pixels, its spectrum
// reaching the Nyquist frequency), five linear images at −100 … −900 Å:
// registered; moved by fractions of pixels (the first image too); rolled by
// whole pixels; and rolled again on the record the fractional run left its
// shifts in. Every shift the alignment logs is the image's drift relative
// to image 1's within 0.1 pixel, and the potential, in image 1's frame,
// correlates with the object's phase as the registered series' does within
// 0.01. The correlation across focus used to lose its start from the
// doubled phases to a NaN (the products of a ring without signal, 0/0),
// so the pair of images 1 and 2 took the shift the plain correlation's
// contrast reversals pull towards: off by about a pixel, every later image
// with it, and the potential correlated 0.48 as it lay (0.98 registered);
// the images were moved by bilinear interpolation besides.
TEST(SchiskeFilterTest, ADriftedSeriesIsRestoredAsTheRegisteredOne) {
  double registered = 0.0;
  TIERecord kept;
  for (const SeriesDrift& c : FiveImageDrifts()) {
    SCOPED_TRACE(c.name);
    AcrossFocusSeriesSpec spec;
    spec.side = 256;
    spec.sampling = 1.0;
    spec.spread = 0.0;
    spec.divergence = 0.0;
    spec.amplitudeRms = 0.01;  // nearly a pure phase object: the rings where focus leaves no contrast are empty
    spec.foci = {-100.0, -300.0, -500.0, -700.0, -900.0};
    spec.shifts = c.shifts;
    const AcrossFocusSeries series = MakeAcrossFocusSeries(spec);
    QTemporaryDir folder;
    for (size_t k = 0; k < spec.foci.size(); ++k)
      ASSERT_TRUE(WriteFloatFile(folder.path() + QStringLiteral("/drift%1.f32").arg(k), series.intensities[k]));
    TIERecord record = AcrossFocusSeriesRecord(spec, folder.path(), QStringLiteral("drift"));
    if (c.afterFractional) {
      TIERecord next = kept;
      next.directory = folder.path();
      record = next;
    }
    CapturingMessageSink sink;
    ShownImages shown;
    ApplyShiskeFilters(&record);
    TImage* result = shown.named(QStringLiteral("Reconstructed Potential"));
    ASSERT_NE(result, nullptr) << sink.messages().join("\n").toStdString();
    ASSERT_NE(record.imageShifts, nullptr);
    const QString log = sink.log();
    double worst = 0.0;
    for (int i = 0; i < 5; ++i) {
      const QString line = QString::asprintf(c.afterFractional ? "Shift of Image %d  x = " : "Shift of Image %d : x = ", i + 1);
      const qsizetype at = log.lastIndexOf(line);
      ASSERT_GE(at, 0) << line.toStdString();
      const QStringList numbers = log.mid(at + line.size()).section('\n', 0, 0).split(QStringLiteral(" , y = "));
      ASSERT_EQ(numbers.size(), 2);
      EXPECT_DOUBLE_EQ(numbers[0].toDouble(), std::round(record.imageShifts[i].x * 1e4) / 1e4);
      worst = std::max(worst, std::fabs(numbers[0].toDouble() - (c.shifts[size_t(i)].first - c.shifts[0].first)));
      worst = std::max(worst, std::fabs(numbers[1].toDouble() - (c.shifts[size_t(i)].second - c.shifts[0].second)));
    }
    const double correlation =
        correlationOf(PixelsOf(*result), movedBy(series.phase, 256, c.shifts[0].first, c.shifts[0].second));
    std::printf("%s: logged shifts off by %.3f px at most, correlation with the phase %.4f\n", c.name, worst,
                correlation);
    EXPECT_LT(worst, 0.1);
    if (c.registered) {
      registered = correlation;
      EXPECT_GT(correlation, 0.95);
    } else {
      EXPECT_GT(correlation, registered - 0.01);
    }
    if (c.fractional) kept = record;
  }
}

// A drifted series recorded with Poisson noise, four draws at each of two
// doses, and the same draws registered: every shift logged for an image is
// its drift relative to image 1's within 0.1 pixel and is the record's, the
// alignment check moves no contribution off it, and the potential, in image
// 1's frame, correlates with the object's phase as the registered draw's
// does within 0.01. The check used to move the contributions by the noise
// of its low-frequency views (up to 0.15 pixel at 100 counts, logged only
// as moves, never in the shifts), so they entered the sum off their drift.
TEST(SchiskeFilterTest, ANoisyDriftedSeriesEntersAtTheShiftsItLogs) {
  using Drift = std::vector<std::pair<double, double>>;
  const Drift none(5, {0.0, 0.0});
  const Drift drift = {{0.4, -0.7}, {2.3, -1.1}, {-3.4, 2.2}, {4.1, 3.3}, {-1.7, -4.6}};
  AcrossFocusSeriesSpec spec;
  spec.side = 256;
  spec.sampling = 1.0;
  spec.spread = 0.0;
  spec.divergence = 0.0;
  spec.foci = {-100.0, -300.0, -500.0, -700.0, -900.0};
  // The potential of a run of the draw, with its record and log.
  const auto restore = [&](const Drift& shifts, double counts, unsigned seed, TIERecord& record, QString& log) {
    AcrossFocusSeriesSpec moved = spec;
    moved.shifts = shifts;
    const AcrossFocusSeries series = MakeAcrossFocusSeries(moved);
    const auto recorded = RecordAcrossFocusSeries(series, counts, seed);
    QTemporaryDir folder;
    for (size_t k = 0; k < recorded.size(); ++k)
      EXPECT_TRUE(WriteFloatFile(folder.path() + QStringLiteral("/drift%1.f32").arg(k), PixelsOf(*recorded[k])));
    record = AcrossFocusSeriesRecord(moved, folder.path(), QStringLiteral("drift"));
    CapturingMessageSink sink;
    ShownImages shown;
    ApplyShiskeFilters(&record);
    log = sink.log();
    TImage* result = shown.named(QStringLiteral("Reconstructed Potential"));
    return std::make_pair(result ? PixelsOf(*result) : std::vector<float>(), series.phase);
  };
  for (const double counts : {100.0, 1000.0})
    for (unsigned seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE(QString::asprintf("%g counts, draw %u", counts, seed).toStdString());
      TIERecord record;
      QString log;
      const auto [registeredPotential, phase] = restore(none, counts, seed, record, log);
      ASSERT_FALSE(registeredPotential.empty()) << log.toStdString();
      const double registered = correlationOf(registeredPotential, phase);
      const auto [potential, unused] = restore(drift, counts, seed, record, log);
      ASSERT_FALSE(potential.empty()) << log.toStdString();
      ASSERT_NE(record.imageShifts, nullptr);
      EXPECT_FALSE(log.contains(QStringLiteral("moved back"))) << log.toStdString();
      EXPECT_EQ(log.count(QStringLiteral("; not moved\n")), 4) << log.toStdString();
      double worst = 0.0;
      for (int i = 0; i < 5; ++i) {
        const QString line = QString::asprintf("Shift of Image %d : x = ", i + 1);
        const qsizetype at = log.lastIndexOf(line);
        ASSERT_GE(at, 0) << line.toStdString();
        const QStringList numbers = log.mid(at + line.size()).section('\n', 0, 0).split(QStringLiteral(" , y = "));
        ASSERT_EQ(numbers.size(), 2);
        EXPECT_DOUBLE_EQ(numbers[0].toDouble(), std::round(record.imageShifts[i].x * 1e4) / 1e4);
        EXPECT_DOUBLE_EQ(numbers[1].toDouble(), std::round(record.imageShifts[i].y * 1e4) / 1e4);
        worst = std::max(worst, std::fabs(numbers[0].toDouble() - (drift[size_t(i)].first - drift[0].first)));
        worst = std::max(worst, std::fabs(numbers[1].toDouble() - (drift[size_t(i)].second - drift[0].second)));
      }
      const double correlation = correlationOf(potential, movedBy(phase, 256, drift[0].first, drift[0].second));
      std::printf("%g counts, draw %u: logged shifts off by %.3f px at most, correlation %.4f (registered %.4f)\n",
                  counts, seed, worst, correlation, registered);
      EXPECT_LT(worst, 0.1);
      EXPECT_GT(correlation, registered - 0.01);
    }
}

TEST(SchiskeFilterTest, APhasePlateMultipliesTheAperture) {
  // A plate that gives every frequency e^{iπ}: each transfer function changes sign.
  TIERecord record = schiskeRecord();
  const std::vector<float> focus{-100.0f, -400.0f};
  const auto plain = SchiskeTransferFunctions(record, 64, 64, focus);
  record.microscope.phasePlate = new TPhasePlate(1.0f, 100.0f, 100.0f, 0, 0.0f);
  const auto shifted = SchiskeTransferFunctions(record, 64, 64, focus);
  double largest = 0.0;
  for (size_t k = 0; k < focus.size(); ++k)
    for (size_t p = 0; p < plain[k].size(); ++p) {
      ASSERT_NEAR(shifted[k][p], -plain[k][p], 1e-5) << k << " " << p;
      largest = std::max(largest, double(std::fabs(plain[k][p])));
    }
  EXPECT_GT(largest, 0.5);
}

TEST(SchiskeFilterTest, AlignmentWindowSides) {
  EXPECT_EQ(SchiskeAlignmentWindow(512, 512), 32);
  EXPECT_EQ(SchiskeAlignmentWindow(600, 600), 64);
  EXPECT_EQ(SchiskeAlignmentWindow(1024, 512), 32);
}

TEST(SchiskeFilterTest, AMissingFileIsNamedAndAnEmptySeriesRefused) {
  QTemporaryDir folder;
  for (int i : {0, 2}) {
    QFile file(folder.path() + QStringLiteral("/img%1.raw").arg(i));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2 * 16 * 16, '\1'));
  }
  CapturingMessageSink sink;
  TIERecord record = seriesRecord(folder.path(), QStringLiteral("img"), 3, 16, -50.0f);
  record.extension = QStringLiteral("raw");
  record.imageDataType = 4;
  ShownImages shown;
  ApplyShiskeFilters(&record);
  EXPECT_TRUE(shown.images.empty());
  EXPECT_TRUE(sink.log().contains("Canceled. Could not open file img1.raw\n")) << sink.log().toStdString();
  EXPECT_TRUE(sink.log().contains("---- Canceled ----\n"));
  record.numImages = 0;
  ApplyShiskeFilters(&record);
  EXPECT_TRUE(shown.images.empty());
  EXPECT_TRUE(sink.messages().join("\n").contains("holds no image"));
}

} // namespace focal_series_test
