#include "image/microscope/ElectronWavelength.h"
#include "analysis/focus/FocusRings.h"
#include "analysis/focus/FocusSearch.h"
#include "tests/simulation/focus/ThonRingImages.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>

#include "image/TImage.h"
#include "image/TImageStack.h"

namespace {

// Every test starts from the search's initial settings.
class FocusSearch : public ::testing::Test {
protected:
  void SetUp() override {
    TFocusImageSeriesRecord defaults;
    ApplyFocusSearchSettings(defaults);
  }
};

TEST(ThonRingFixture, GeneratorAgreesWithNumpy) {
  QFile reference(SourceTreePath("tests/simulation/focus/fixtures/thon_ring_reference.f32"));
  ASSERT_TRUE(reference.open(QIODevice::ReadOnly));
  const QByteArray bytes = reference.readAll();
  ASSERT_EQ(bytes.size(), 64 * 64 * 4);
  ThonRingSettings s;
  s.size = 64;
  s.seed = 7;
  const std::vector<float> mine = ThonRingIntensity(s);
  const auto* numpy = reinterpret_cast<const float*>(bytes.constData());
  double worst = 0.0, spread = 0.0;
  for (size_t i = 0; i < mine.size(); ++i) {
    worst = std::max(worst, std::fabs(double(mine[i]) - numpy[i]));
    spread = std::max(spread, std::fabs(double(numpy[i]) - 1.0));
  }
  EXPECT_GT(spread, 0.02); // the rings give real contrast
  EXPECT_LT(worst, 1e-5);
}

// Rings of a known focus at exact positions, lowest frequency last added.
CPeakList RingsAt(double focus, std::initializer_list<int> numbers, float sampling) {
  CPeakList list;
  const double lambda = gWavelength, cs = gCs * 1e7;
  for (int n : numbers) {
    double q = 0.0;
    EXPECT_TRUE(RingPosition(n, focus, cs, lambda, &q));
    list.AddPeak(CPeak{float(q / sampling), 5.0f});
  }
  return list;
}

TEST_F(FocusSearch, SingleImageFindsTheFocusWithinTwoPercent) {
  for (double focus : {-900.0, -1500.0}) {
    ThonRingSettings s;
    s.focus = focus;
    s.seed = uint64_t(-focus);
    s.dose = 2000.0;
    CapturingMessageSink sink;
    FocusImageAnalysis result;
    ASSERT_TRUE(AnalyseImageForFocus(MakeThonRingImage(s), &result));
    EXPECT_TRUE(result.found) << focus;
    EXPECT_NEAR(result.focus, focus, 0.02 * std::fabs(focus)) << focus;
    EXPECT_FALSE(result.positive);
    EXPECT_NEAR(result.sampling, 1.0 / (0.2 * 512), 1e-7);
    EXPECT_EQ(result.picture.size(), 512u * 512u);
    EXPECT_TRUE(sink.log().contains("Found Focus : ")) << sink.log().toStdString();
    EXPECT_TRUE(sink.messages().isEmpty());

    float found = 0.0f, sigma = 0.0f;
    ASSERT_TRUE(CalculateImageFocus(MakeThonRingImage(s), &found, &sigma));
    EXPECT_NEAR(found, focus, 0.02 * std::fabs(focus));
  }
}

TEST_F(FocusSearch, AnUncalibratedImageTakesTheDialogsScale) {
  ThonRingSettings s;
  s.focus = -1500.0;
  s.seed = 3;
  s.dose = 2000.0;
  TImage* image = MakeThonRingImage(s);
  image->mCalibrationUnit = kPixels;
  image->mCalibrationX = image->mCalibrationY = 1.0f;
  image->UpdateCalibrationUnitString();
  gFocusScaleX = gFocusScaleY = 0.2f;
  float focus = 0.0f, sigma = 0.0f;
  ASSERT_TRUE(CalculateImageFocus(image, &focus, &sigma));
  EXPECT_NEAR(focus, -1500.0, 30.0);
  // The same pixels said to be twice as fine give another focus.
  TImage* fine = MakeThonRingImage(s);
  fine->mCalibrationX = fine->mCalibrationY = 0.1f;
  ASSERT_TRUE(CalculateImageFocus(fine, &focus, &sigma) == false || std::fabs(focus + 1500.0) > 100.0);
}

TEST_F(FocusSearch, FiveImageSeriesIsFoundImageByImage) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  TFocusImageSeriesRecord record;
  record.seriesFolder = folder.path();
  SetSeriesBaseName(record, "focus_");
  SetSeriesNameSuffix(record, ".dat");
  record.firstImageNumber = 1;
  record.numImages = 5;
  record.fileKind = kSourceRaw;
  record.imageWidth = record.imageHeight = 512;
  record.rawDataType = FloatData;
  record.focusStart = -1400.0f;
  record.focusStep = -20.0f;
  record.focusVariance = 75.0f;
  record.useSuggestedFocusValues = true;
  record.calibration = 0.2f;
  for (int i = 0; i < 5; ++i) {
    ThonRingSettings s;
    s.focus = -1400.0 - 20.0 * i;
    s.seed = 11 + uint64_t(i);
    s.dose = 2000.0;
    const std::vector<float> pixels = ThonRingIntensity(s);
    QFile file(SeriesImagePath(record, i));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(pixels.data()), qint64(pixels.size() * sizeof(float)));
  }
  ApplyFocusSearchSettings(record);
  CapturingMessageSink sink;
  std::vector<float> values;
  ASSERT_TRUE(FindImageFocii(&record, &values));
  ASSERT_EQ(values.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(values[size_t(i)], -1400.0 - 20.0 * i, 0.02 * (1400.0 + 20.0 * i)) << i;
  EXPECT_NEAR(values[4] - values[0], -80.0, 30.0); // the series' step is seen
  EXPECT_TRUE(sink.log().contains("Suggested Focus value for Image # 5 : ")) << sink.log().toStdString();

  // A missing file stops the series without values.
  record.numImages = 6;
  std::vector<float> none;
  EXPECT_FALSE(FindImageFocii(&record, &none));
  EXPECT_TRUE(none.empty());
  ASSERT_FALSE(sink.messages().isEmpty());
  EXPECT_EQ(sink.messages().last(), "Unable to open the Image File 'focus_6.dat'");
}

TEST_F(FocusSearch, SeriesFromAStackIsReleased) {
  auto* stack = new TImageStack;
  for (int i = 0; i < 2; ++i) {
    ThonRingSettings s;
    s.focus = -1500.0 - 20.0 * i;
    s.seed = 40 + uint64_t(i);
    s.dose = 2000.0;
    stack->AddImage(MakeThonRingImage(s));
  }
  TFocusImageSeriesRecord record;
  record.SetImageStack(stack);
  record.numImages = 2;
  record.focusStart = -1500.0f;
  record.focusStep = -20.0f;
  CapturingMessageSink sink;
  std::vector<float> values;
  ASSERT_TRUE(FindImageFocii(&record, &values));
  EXPECT_EQ(record.imageStack, nullptr);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_NEAR(values[1], -1520.0, 30.0);
}

TEST(FocusSeriesSmoothing, FailuresAndJumpsTakeTheExpectedValue) {
  struct Case {
    bool found;
    float focus, expected, tolerance, value;
    bool reliable;
  } cases[] = {
      {true, -1260.0f, -1460.0f, 200.0f, -1260.0f, true},   // 200 A from the expected value is kept
      {true, -1259.0f, -1460.0f, 200.0f, -1460.0f, false},  // 201 A is not
      {true, -1661.0f, -1460.0f, 200.0f, -1460.0f, false},  // either direction
      {false, -600.0f, -2460.0f, 200.0f, -2460.0f, false},  // a failed search
      {true, -2535.0f, -300.0f, 200.0f, -300.0f, false},    // the first image against the start
      {true, -110.0f, -100.0f, 200.0f, -110.0f, true},      // sigma says nothing: found is what counts
  };
  for (const Case& c : cases) {
    const SeriesFocusChoice choice = SeriesFocusValue(c.found, c.focus, c.expected, c.tolerance);
    EXPECT_EQ(choice.value, c.value) << c.focus;
    EXPECT_EQ(choice.reliable, c.reliable) << c.focus;
  }
  EXPECT_EQ(SeriesFocusTolerance(0, 50.0f), 200.0f);
  EXPECT_EQ(SeriesFocusTolerance(0, 150.0f), 300.0f);
  EXPECT_EQ(SeriesFocusTolerance(3, 150.0f), 200.0f);

  // The reported series: truth -300 ... -1100 in steps of -200; the ring
  // counts found -2535, -5369, +146, -917 and -1101. Compared with the
  // expected value (previous + step) the right values stay and the three
  // failures take the expected ones, instead of image 1's value spreading.
  const float found[] = {-2535.0f, -5369.0f, 146.0f, -917.0f, -1101.0f};
  const float want[] = {-300.0f, -500.0f, -700.0f, -917.0f, -1101.0f};
  float previous = 0.0f;
  for (int i = 0; i < 5; ++i) {
    const float expected = i == 0 ? -300.0f : previous + -200.0f;
    previous = SeriesFocusValue(true, found[i], expected, SeriesFocusTolerance(i, 100.0f)).value;
    EXPECT_EQ(previous, want[i]) << i;
  }
}

// Five images, truth -1400 - 20 i. With the known starting focus, image 3,
// recorded at -2600 A, gives a focus far from the expected one: it takes the
// expected value, the images after it are found at their own focus, and the
// log names image 3. Without it (the record's start -2400 A is then no
// guide), every image keeps what its own rings give and none is named.
TEST_F(FocusSearch, OneBadImageOfASeriesTakesItsExpectedValueAndIsNamed) {
  struct SeriesCase {
    const char* name;
    bool knownStart;
    float recordStart;
    int badImage;  // -1: none
  };
  for (const SeriesCase& c : {SeriesCase{"known start, image 3 bad", true, -1400.0f, 2},
                              SeriesCase{"no known start", false, -2400.0f, -1}}) {
    SCOPED_TRACE(c.name);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    TFocusImageSeriesRecord record;
    record.seriesFolder = folder.path();
    SetSeriesBaseName(record, "bad_");
    SetSeriesNameSuffix(record, ".dat");
    record.firstImageNumber = 1;
    record.numImages = 5;
    record.fileKind = kSourceRaw;
    record.imageWidth = record.imageHeight = 512;
    record.rawDataType = FloatData;
    record.focusStart = c.recordStart;
    record.focusStep = -20.0f;
    record.focusVariance = 75.0f;
    record.useSuggestedFocusValues = c.knownStart;
    record.calibration = 0.2f;
    for (int i = 0; i < 5; ++i) {
      ThonRingSettings s;
      s.focus = i == c.badImage ? -2600.0 : -1400.0 - 20.0 * i;
      s.seed = 61 + uint64_t(i);
      s.dose = 2000.0;
      const std::vector<float> pixels = ThonRingIntensity(s);
      QFile file(SeriesImagePath(record, i));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(reinterpret_cast<const char*>(pixels.data()), qint64(pixels.size() * sizeof(float)));
    }
    ApplyFocusSearchSettings(record);
    CapturingMessageSink sink;
    std::vector<float> values;
    ASSERT_TRUE(FindImageFocii(&record, &values));
    ASSERT_EQ(values.size(), 5u);
    const QString log = sink.log();
    for (int i = 0; i < 5; ++i) {
      RecordProperty(std::string(c.knownStart ? "known_" : "free_") + "focus_" + std::to_string(i + 1),
                     std::to_string(values[size_t(i)]));
      if (i != c.badImage) EXPECT_NEAR(values[size_t(i)], -1400.0 - 20.0 * i, 0.02 * (1400.0 + 20.0 * i)) << i;
    }
    if (c.badImage >= 0) {
      EXPECT_FLOAT_EQ(values[2], values[1] - 20.0f);
      EXPECT_TRUE(log.contains(QStringLiteral("No reliable focus for image # 3 of 5"))) << log.toStdString();
    } else {
      EXPECT_FALSE(log.contains(QStringLiteral("No reliable focus"))) << log.toStdString();
    }
  }
}

TEST_F(FocusSearch, ProfilesTooShortGiveNoRings) {
  const float profile[] = {0.0f, 50.0f, 20.0f};
  for (int count : {1, 2}) {
    CPeakList list;
    FindPeakPositions(profile, count, &list);
    EXPECT_EQ(list.Count(), 0) << count;
  }
  // An 8 x 8 image at 3 A per pixel has a profile of two points.
  ThonRingSettings s;
  s.size = 8;
  s.sampling = 3.0f;
  s.dose = 500.0;
  CapturingMessageSink sink;
  FocusImageAnalysis result;
  ASSERT_TRUE(AnalyseImageForFocus(MakeThonRingImage(s), &result));
  EXPECT_EQ(result.count, 2);
  EXPECT_EQ(result.ringCount, 0);
  EXPECT_FALSE(result.found);
  EXPECT_EQ(sink.messages(), QStringList{"Failed to find any peaks for the specified parameters"});
}

TEST_F(FocusSearch, CloseCandidatesKeepTheHigherAndEqualOnesTheFirst) {
  gInverseAngstromPerPixel = 0.01f;
  gExclusionRadius = 0.05f; // 5 profile points
  gUseCenterOfMass = false;
  std::vector<float> profile(40, 2.0f);
  auto bump = [&](int i, float v) { profile[size_t(i)] = v; };
  bump(10, 100.0f);
  bump(13, 400.0f); // higher, within 5: replaces 10
  bump(25, 300.0f);
  bump(28, 300.0f); // equal, within 5: dropped
  CPeakList list;
  FindPeakPositions(profile.data(), 39, &list);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetPeak(1)->position, 13.0f);
  EXPECT_EQ(list.GetPeak(0)->position, 25.0f);
  EXPECT_EQ(list.GetPeak(2), nullptr);
}

TEST_F(FocusSearch, CentreOfMassRefinementRunsOnlyWhenAskedFor) {
  gInverseAngstromPerPixel = 0.01f;
  gCenterOfMassRadius = 0.02f; // 2 points
  std::vector<float> profile(30, 2.0f);
  profile[14] = 20.0f;
  profile[15] = 400.0f;
  profile[16] = 350.0f;
  for (bool useCentre : {true, false}) {
    gUseCenterOfMass = useCentre;
    CPeakList list;
    FindPeakPositions(profile.data(), 29, &list);
    ASSERT_EQ(list.Count(), 1);
    if (useCentre)
      EXPECT_NEAR(list.GetPeak(0)->position, 15.22f, 0.01f); // centroid above the window's floor
    else
      EXPECT_EQ(list.GetPeak(0)->position, 15.0f);
  }
}

TEST_F(FocusSearch, TheFitHonoursTheRingLimitTheInnerRingAndTheRange) {
  const float sampling = 0.001f;
  // Exact rings -1 .. -7 of -1500 A and a stray ring far out.
  auto rings = [&] {
    CPeakList list = RingsAt(-1500.0, {-1, -3, -5, -7}, sampling);
    list.AddPeak(CPeak{900.0f, 5.0f});
    return list;
  };
  struct Case {
    short maxRings;
    bool removeInner;
    bool exact; // the stray ring stays out of the fit
  } cases[] = {{3, false, true}, {4, false, true}, {5, false, false}, {4, true, false}, {3, true, true}};
  for (const Case& c : cases) {
    gNumMaxRingsToUse = c.maxRings;
    gRemoveInnerPeak = c.removeInner;
    CPeakList list = rings();
    float focus = 0.0f, sigma = 0.0f;
    bool positive = true;
    ASSERT_TRUE(FindDefocus(&list, sampling, &focus, &sigma, &positive)) << c.maxRings;
    EXPECT_FALSE(positive);
    if (c.exact) {
      EXPECT_NEAR(focus, -1500.0f, 0.5f) << c.maxRings << c.removeInner;
      EXPECT_LT(sigma, 0.5f);
    } else {
      EXPECT_GT(sigma, 10.0f) << c.maxRings << c.removeInner;
    }
  }

  // A range that excludes the focus leaves no numbering.
  gNumMaxRingsToUse = 3;
  gRemoveInnerPeak = false;
  gUseSuggestedFocusValues = true;
  gMaxDefocus = -600.0f;
  gMinDefocus = -1000.0f;
  CPeakList list = rings();
  float focus = 1.0f, sigma = 1.0f;
  bool positive = false;
  EXPECT_FALSE(FindDefocus(&list, sampling, &focus, &sigma, &positive));
  EXPECT_EQ(focus, 0.0f);
  EXPECT_EQ(sigma, 0.0f);
}

TEST_F(FocusSearch, OverfocusRingsAreNumberedPositively) {
  gRemoveInnerPeak = false;
  const float sampling = 0.001f;
  CPeakList list = RingsAt(800.0, {1, 3, 5}, sampling);
  float focus = 0.0f, sigma = 0.0f;
  bool positive = false;
  ASSERT_TRUE(FindDefocus(&list, sampling, &focus, &sigma, &positive));
  EXPECT_TRUE(positive);
  EXPECT_NEAR(focus, 800.0f, 0.5f);
}

TEST_F(FocusSearch, TwoRingsGiveTheSpreadFallbackAndOneRingNoFocus) {
  gRemoveInnerPeak = false;
  const float sampling = 0.001f;
  CPeakList two = RingsAt(-1500.0, {-1, -3}, sampling);
  float focus = 0.0f, sigma = 0.0f;
  bool positive = false;
  ASSERT_TRUE(FindDefocus(&two, sampling, &focus, &sigma, &positive));
  EXPECT_NEAR(focus, -1500.0f, 0.5f);
  CPeakList one = RingsAt(-1500.0, {-1}, sampling);
  EXPECT_FALSE(FindDefocus(&one, sampling, &focus, &sigma, &positive));
}

TEST_F(FocusSearch, ANoiseProfileOfAFlatTransformIsRefused) {
  std::vector<float> zeros(2 * 16 * 16, 0.0f);
  std::vector<float> profile(8, 1.0f);
  int count = 5;
  float noise = 1.0f;
  EXPECT_FALSE(FindAverageNoiseSpectrum(zeros.data(), 16, 16, profile.data(), &count, &noise));
  EXPECT_EQ(count, 0);
  // Fewer rows than half the width cannot hold the rings.
  std::vector<float> wide(2 * 16 * 4, 1.0f);
  EXPECT_FALSE(FindAverageNoiseSpectrum(wide.data(), 16, 4, profile.data(), &count, &noise));
}

} // namespace

namespace {

TEST_F(FocusSearch, NumberingStopsAtThePhaseExtremum) {
  // At -900 A only rings -1, -3, -5 lie before the extremum of chi; the
  // broad maximum at the extremum is not ring -7.
  gRemoveInnerPeak = false;
  gNumMaxRingsToUse = 4;
  const float sampling = 0.001f;
  CPeakList list = RingsAt(-900.0, {-1, -3, -5}, sampling);
  const double extremum = std::sqrt(900.0 / (gCs * 1e7 * gWavelength * gWavelength));
  list.AddPeak(CPeak{float(extremum / sampling), 5.0f});
  float focus = 0.0f, sigma = 0.0f;
  bool positive = true;
  ASSERT_TRUE(FindDefocus(&list, sampling, &focus, &sigma, &positive));
  EXPECT_NEAR(focus, -900.0f, 0.5f);
  EXPECT_LT(sigma, 0.5f);
}

} // namespace
