#include <gtest/gtest.h>

#include <QThreadPool>

#include <QFile>
#include <QTemporaryDir>
#include <QRegularExpression>

#include <cmath>
#include <cstring>
#include <complex>
#include <numbers>
#include <optional>
#include <string>
#include <random>

#include "analysis/TIERecord.h"
#include "analysis/reconstruction/GerchbergSaxton.h"
#include "analysis/reconstruction/ImageFromWave.h"
#include "core/numeric/Abort.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/TArray.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/RunningCalculations.h"
#include "image/TImage.h"
#include "analysis/ImageAlignment.h"
#include "tests/analysis/AcrossFocusSeries.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UnprivilegedUser.h"

namespace {

constexpr int kSide = 256;
constexpr float kSampling = 0.2f;
constexpr int kImages = 10;

// Gaussian phase columns of 0.5 and 0.8 rad with a 5 % amplitude dip.
std::vector<std::complex<float>> ColumnObject() {
  std::vector<std::complex<float>> wave(size_t(kSide) * kSide);
  struct Column {
    double x, y, phase;
  };
  std::vector<Column> columns;
  for (int cy = 0; cy < 6; ++cy)
    for (int cx = 0; cx < 6; ++cx)
      columns.push_back({20.0 + 43.0 * cx, 22.0 + 42.0 * cy, (cx + cy) % 2 ? 0.8 : 0.5});
  const double width2 = 2.0 * (0.4 / kSampling) * (0.4 / kSampling);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      double phase = 0.0, dip = 0.0;
      for (const Column& c : columns) {
        const double g = std::exp(-((x - c.x) * (x - c.x) + (y - c.y) * (y - c.y)) / width2);
        phase += c.phase * g;
        dip += 0.05 * g;
      }
      wave[size_t(y) * kSide + x] = std::polar(float(1.0 - dip), float(phase));
    }
  }
  return wave;
}

TIERecord SeriesRecord() {
  TIERecord record;
  record.imageWidth = record.imageHeight = kSide;
  record.sampling = kSampling;
  record.microscope.voltage = 300.0f;
  record.microscope.cs = 0.6f;          // mm
  record.microscope.cs5 = 0.0f;
  record.microscope.delta = 30.0f;      // Å
  record.microscope.divergence = 0.2f;  // mrad
  record.microscope.outerAperture = 1.5f;
  record.microscope.innerAperture = 0.0f;
  record.microscope.focus = -200.0f;
  record.microscope.focusStep = -20.0f;
  record.firstIndex = 0;
  record.lastIndex = kImages - 1;
  record.numImages = record.numImagesToUse = kImages;
  record.increment = 1;
  record.allocateArrays(kImages);
  record.imagesAreSimulated = true;
  record.alignImages = false;
  record.searchForFocus = false;
  record.nonLinearImaging = false;
  record.fadeToMean = false;
  record.iterationsPerCycle = 20;
  record.numCycles = 3;
  record.baseName = QStringLiteral("columns");
  return record;
}

// Images of the object at the focus values, in the units of image formation
// (linear or non-linear imaging); with `counts` above 0, Poisson noise at
// that mean dose.
std::vector<std::vector<float>> FormSeries(const std::vector<std::complex<float>>& object, const TIERecord& record,
                                           const std::vector<float>& focus, double counts, bool linear = true) {
  const int side = int(record.imageWidth);
  TMicroscope m(record.microscope);
  m.cs = record.microscope.cs * 1.0e7f;
  m.divergence = record.microscope.divergence * 0.001f;
  TArray wave(side, side, ComplexArraySpace);
  std::copy(object.begin(), object.end(), reinterpret_cast<std::complex<float>*>(wave.ComplexData()));
  std::mt19937 random(115);
  std::vector<std::vector<float>> series;
  for (float f : focus) {
    m.focus = f;
    TArray image(side, side, RealArraySpace);
    EXPECT_TRUE(CalculateImageFromWaveFunction(&wave, &m, record.sampling, &image, linear));
    std::vector<float> pixels(image.data, image.data + image.Count());
    if (counts > 0.0)
      for (float& v : pixels) v = float(std::poisson_distribution<int>(std::max(0.0, v * counts))(random) / counts);
    series.push_back(std::move(pixels));
  }
  return series;
}

// Both waves band-limited to `limit` 1/Å, the constant phase offset taken
// off, the rms phase difference over the central 75 %.
double PhaseError(const std::vector<std::complex<float>>& truth, const std::vector<std::complex<float>>& result,
                  float limit, int side = kSide) {
  auto bandLimit = [limit, side](const std::vector<std::complex<float>>& w) {
    TArray a(side, side, ComplexArraySpace);
    std::copy(w.begin(), w.end(), reinterpret_cast<std::complex<float>*>(a.ComplexData()));
    a.FFT();
    auto* z = reinterpret_cast<std::complex<float>*>(a.ComplexData());
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const double kx = ((x + side / 2) % side - side / 2) / (side * double(kSampling));
        const double ky = ((y + side / 2) % side - side / 2) / (side * double(kSampling));
        if (kx * kx + ky * ky > double(limit) * limit) z[size_t(y) * side + x] = 0.0f;
      }
    a.IFFT(true, true);
    auto* out = reinterpret_cast<std::complex<float>*>(a.ComplexData());
    return std::vector<std::complex<float>>(out, out + w.size());
  };
  const auto t = bandLimit(truth), r = bandLimit(result);
  const int lo = side / 8, hi = side - side / 8;
  std::complex<double> overlap = 0.0;
  for (int y = lo; y < hi; ++y)
    for (int x = lo; x < hi; ++x) overlap += std::complex<double>(r[size_t(y) * side + x] * std::conj(t[size_t(y) * side + x]));
  const double offset = std::arg(overlap);
  double sum = 0.0;
  int count = 0;
  for (int y = lo; y < hi; ++y)
    for (int x = lo; x < hi; ++x) {
      const size_t p = size_t(y) * side + x;
      const double d = std::remainder(std::arg(r[p]) - std::arg(t[p]) - offset, 2.0 * std::numbers::pi);
      sum += d * d;
      ++count;
    }
  return std::sqrt(sum / count);
}

std::vector<float> NominalFocus() {
  std::vector<float> focus;
  for (int i = 0; i < kImages; ++i) focus.push_back(-200.0f - 20.0f * i);
  return focus;
}

class RecordingRun : public GSRunView {
public:
  void showExitWave(std::unique_ptr<TImage> wave, const TRect& rect) override {
    shown = std::move(wave);
    selection = rect;
  }
  void showParameters(const QString& name, const TIERecord&, std::span<const TIEImageShift> s) override {
    parameters = name;
    shifts.assign(s.begin(), s.end());
  }
  std::vector<TIEImageShift> shifts;
  TRect selection;
  QString parameters;
  void postChiSquare(int, float chiSquare) override { posted.push_back(chiSquare); }
  std::unique_ptr<TImage> shown;
  std::vector<float> posted;
};

} // namespace

TEST(GerchbergSaxton, RecoversAKnownWaveFromAFocalSeries) {
  CapturingMessageSink sink;
  const auto object = ColumnObject();
  struct Case {
    double counts, limit;
  } cases[] = {{0.0, 0.03}, {400.0, 0.05}};  // noiseless; 5 % Poisson noise at the mean
  for (const Case& c : cases) {
    TIERecord record = SeriesRecord();
    RecordingRun view;
    const GSResult result = RunGerchbergSaxton(record, FormSeries(object, record, NominalFocus(), c.counts), view);
    ASSERT_TRUE(result.ok) << sink.messages().join('\n').toStdString() << sink.log().right(2000).toStdString();
    EXPECT_FALSE(result.canceled);
    const double error = PhaseError(object, result.exitWave, 1.1f);
    std::printf("series of %g counts: phase error %.4f rad\n", c.counts, error);
    EXPECT_LT(error, c.limit) << c.counts;
    ASSERT_GE(view.posted.size(), 2u);
    EXPECT_LT(view.posted.back(), view.posted.front());
    ASSERT_TRUE(view.shown);
    EXPECT_EQ(view.shown->GetName(), QStringLiteral("columns_ExitWave"));
    EXPECT_EQ(view.parameters, QStringLiteral("columns_Reconstruction.txt"));
  }
}

// The series formed here agrees with numpy's
// (data/gerchberg_saxton_series.py); with 5 % Poisson noise at the mean it
// is written as numbered float TIFFs and reconstructed from the files.
TEST(GerchbergSaxton, RecoversTheWaveFromANumberedTiffSeries) {
  CapturingMessageSink sink;
  const auto object = ColumnObject();
  TIERecord record = SeriesRecord();
  const auto clean = FormSeries(object, record, NominalFocus(), 0.0);
  QFile reference(SourceTreePath(QStringLiteral("tests/analysis/data/gerchberg_saxton_series.txt")));
  ASSERT_TRUE(reference.open(QIODevice::ReadOnly | QIODevice::Text));
  int compared = 0;
  double worst = 0.0;
  while (!reference.atEnd()) {
    const QList<QByteArray> f = reference.readLine().simplified().split(' ');
    ASSERT_EQ(f.size(), 4);
    const int i = f[0].toInt(), x = f[1].toInt(), y = f[2].toInt();
    worst = std::max(worst, std::fabs(clean[size_t(i)][size_t(y) * kSide + x] - f[3].toDouble()));
    ++compared;
  }
  EXPECT_EQ(compared, kImages * 16 * 16);
  EXPECT_LT(worst, 1e-4);

  QTemporaryDir folder;
  record.directory = folder.path();
  record.extension = QStringLiteral("tif");
  record.numberFormat = 1;
  record.imageFileFormat = 1;
  const auto noisy = FormSeries(object, record, NominalFocus(), 400.0);  // 5 % at the mean
  for (int i = 0; i < kImages; ++i) {
    TImage image(kSide, kSide, FloatData, noisy[size_t(i)].data(), 90.0f);
    QString path = SeriesImagePath(record, i);
    ASSERT_TRUE(image.Save(path, FloatData, false, kFloatTiffFile)) << path.toStdString();
  }
  RecordingRun view;
  GerchbergSaxtonReconstructExitWave(&record, view);
  ASSERT_TRUE(view.shown) << sink.messages().join('\n').toStdString();
  const auto* z = reinterpret_cast<const std::complex<float>*>(view.shown->GetArray()->ComplexData());
  const std::vector<std::complex<float>> result(z, z + size_t(kSide) * kSide);
  const double error = PhaseError(object, result, 1.1f);
  std::printf("numbered TIFF series: largest difference from numpy %.2e, phase error %.4f rad\n", worst, error);
  EXPECT_LT(error, 0.05);
  ASSERT_GE(view.posted.size(), 2u);
  EXPECT_LT(view.posted.back(), view.posted.front());
}

// Under the tests' estimated plans and under the program's measured ones,
// which differ from one process (and machine) to the next in how they round.
TEST(GerchbergSaxton, FocusSearchFindsAWrongFocus) {
  const auto object = ColumnObject();
  const std::vector<float> truth = NominalFocus();
  const auto series = FormSeries(object, SeriesRecord(), truth, 0.0);
  const unsigned flags = FFTWPlannerFlags();
  for (unsigned planner : {unsigned(FFTW_ESTIMATE), unsigned(FFTW_MEASURE)}) {
    SetFFTWPlannerFlags(planner);
    // 4 Å too high: the search goes down at once; 4 Å too low: it turns upward.
    for (float error : {4.0f, -4.0f}) {
      CapturingMessageSink sink;
      TIERecord record = SeriesRecord();
      record.focus[4] = truth[4] + error;
      record.searchForFocus = true;
      RecordingRun view;
      const GSResult result = RunGerchbergSaxton(record, series, view);
      ASSERT_TRUE(result.ok);
      EXPECT_NEAR(result.focus[4], truth[4], 1.0f) << error << " planner " << planner;
      EXPECT_NEAR(record.focus[4], truth[4], 1.0f) << error << " planner " << planner;
      EXPECT_TRUE(sink.log().contains(QString::asprintf("Looking for Optimum focus for image # 5 (%.0f)...", truth[4] + error)));
      // One image of ten 4 Å off changes the average by 0.4 Å: whether the
      // cycle starts over depends on the other images' small moves, but a
      // larger average always restarts, and without a restart the focus
      // reported is still the one the search found.
      if (sink.log().contains(QStringLiteral("Average Focus Change is ")))
        EXPECT_TRUE(sink.log().contains(QStringLiteral(" *** Assigning new values for focus and starting over again ***")));
      EXPECT_TRUE(sink.log().contains(QStringLiteral("\nDefocus Increment = ")));
    }
  }
  SetFFTWPlannerFlags(flags);
  // The measured plans stay out of the tests that follow (estimated plans
  // are taken from the wisdom where it has one).
  const FFTWPlannerLock planner;
  fftwf_forget_wisdom();
}

TEST(GerchbergSaxton, RefusesTooFewOrMisSizedImages) {
  CapturingMessageSink sink;
  TIERecord record = SeriesRecord();
  RecordingRun view;
  const std::vector<float> image(size_t(kSide) * kSide, 1.0f);
  EXPECT_FALSE(RunGerchbergSaxton(record, {image}, view).ok);
  EXPECT_FALSE(RunGerchbergSaxton(record, {image, std::vector<float>(100, 1.0f)}, view).ok);
  ASSERT_EQ(sink.messages().size(), 2);
  EXPECT_TRUE(sink.messages()[1].contains(QStringLiteral("Image 2")));
  EXPECT_FALSE(view.shown);
}

namespace {

FRect CornerRect() {
  FRect r;
  r.top = r.left = 0.0;
  r.bottom = r.right = 0.1;
  return r;
}

}  // namespace

TEST(GerchbergSaxtonPreparation, ReconstructionRectangleInPixels) {
  FRect quarter;
  quarter.left = quarter.top = 0.25;
  quarter.right = quarter.bottom = 0.75;
  const TRect r = GSReconstructionRectangle(512, 512, quarter);
  EXPECT_EQ(r.left, 128);
  EXPECT_EQ(r.top, 128);
  EXPECT_EQ(r.right, 384);
  EXPECT_EQ(r.bottom, 384);
}

TEST(GerchbergSaxtonPreparation, AlignmentBoxSideAndPlace) {
  struct Case {
    int size, side;
  } cases[] = {{1024, 512}, {1000, 512}, {1100, 1024}};
  for (const Case& c : cases) EXPECT_EQ(GSAlignmentBoxSide(c.size, c.size), c.side) << c.size;
  // A box around a corner of the image is moved inside it.
  const TRect box = GSAlignmentBox(1024, 1024, CornerRect(), TRect(0, 0, 1024, 1024));
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.top, 0);
  EXPECT_EQ(box.right, 512);
  EXPECT_EQ(box.bottom, 512);
}

TEST(GerchbergSaxtonPreparation, VibrationDeDamping) {
  std::vector<std::vector<float>> images(1, std::vector<float>(64 * 64));
  std::mt19937 random(3);
  for (float& v : images[0]) v = 1.0f + std::uniform_real_distribution<float>(0.0f, 0.5f)(random);
  auto unchanged = images;
  GSCorrectVibration(unchanged, 64, 64, 0.5f, 0.0f, 0.0f, 0.8f);
  EXPECT_EQ(unchanged, images);
  // A sine of frequency 0.25/Å inside the aperture grows by exp(π²a²k²)
  // (a = 1 Å: exponent 0.62 < 2); the series is raised to a minimum of 1.
  std::vector<std::vector<float>> sine(1, std::vector<float>(64 * 64));
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) sine[0][size_t(y) * 64 + x] = 5.0f + float(std::cos(2.0 * std::numbers::pi * 8 * x / 64));
  GSCorrectVibration(sine, 64, 64, 0.5f, 1.0f, 1.0f, 0.8f);
  const double gain = std::exp(std::numbers::pi * std::numbers::pi * 0.0625);
  const auto [low, high] = std::minmax_element(sine[0].begin(), sine[0].end());
  EXPECT_NEAR(*low, 1.0, 1e-4);
  EXPECT_NEAR((*high - *low) / 2.0, gain, 1e-3);
}

TEST(GerchbergSaxtonPreparation, SeriesNormalisation) {
  std::vector<std::vector<float>> images = {std::vector<float>(16, 1.0f), std::vector<float>(16, 1.05f),
                                            std::vector<float>(16, 2.0f)};
  GSNormaliseSeries(images, 4, 4, true, false);  // series mean 1.35: every image further than 0.1 from it
  EXPECT_NEAR(images[0][0], 1.0f / 1.35f, 1e-5f);
  EXPECT_NEAR(images[2][0], 2.0f / 1.35f, 1e-5f);
  std::vector<std::vector<float>> close = {std::vector<float>(16, 1.0f), std::vector<float>(16, 1.05f),
                                           std::vector<float>(16, 1.1f)};
  GSNormaliseSeries(close, 4, 4, true, false);  // every mean within 0.1 of 1.05: unchanged
  EXPECT_FLOAT_EQ(close[0][0], 1.0f);
  EXPECT_FLOAT_EQ(close[2][0], 1.1f);

  // Each image by its mean over the normalisation area: the left half of
  // the reconstruction rectangle (0.25 … 0.75) is (0.25 … 0.5) of the image.
  FRect normalisation, reconstruction;
  normalisation.left = normalisation.top = reconstruction.left = reconstruction.top = 0.25;
  normalisation.right = 0.5;
  normalisation.bottom = reconstruction.right = reconstruction.bottom = 0.75;
  const FRect area = GSNormalisationArea(normalisation, reconstruction);
  EXPECT_DOUBLE_EQ(area.left, 0.0);
  EXPECT_DOUBLE_EQ(area.right, 0.5);
  EXPECT_DOUBLE_EQ(area.bottom, 1.0);
  std::vector<std::vector<float>> halves(1, std::vector<float>(16, 3.0f));
  for (int y = 0; y < 4; ++y) halves[0][size_t(y) * 4] = halves[0][size_t(y) * 4 + 1] = 2.0f;
  GSNormaliseSeries(halves, 4, 4, true, true, &area);
  EXPECT_FLOAT_EQ(halves[0][0], 1.0f);
  EXPECT_FLOAT_EQ(halves[0][3], 1.5f);
  FRect outside = normalisation;
  outside.left = 0.9, outside.right = 0.95;  // beyond the reconstruction rectangle: the whole image
  EXPECT_DOUBLE_EQ(GSNormalisationArea(outside, reconstruction).left, 0.0);
  EXPECT_DOUBLE_EQ(GSNormalisationArea(outside, reconstruction).right, 1.0);
}

namespace {
class ScriptedAnswers : public GSRunView {
public:
  explicit ScriptedAnswers(bool goOn) : goOn(goOn) {}
  bool continueAfterRisingChiSquare() override {
    ++asked;
    return goOn;
  }
  bool goOn;
  int asked = 0;
};
} // namespace

TEST(GerchbergSaxtonControl, CountsRisesAndAsksOnce) {
  CapturingMessageSink sink;
  struct Step {
    float chiSquare;
    int count;
    bool forced;
    int asked;
  };
  // First Δ against −1 is negative; Δ = 0 resets the count; two rises ask,
  // Continue forces the next step, whose rise is then not counted.
  const Step steps[] = {{10.0f, 0, false, 0}, {10.0f, 0, false, 0}, {11.0f, 1, false, 0},
                        {9.0f, 0, false, 0},  {9.5f, 1, false, 0},  {9.6f, 2, true, 1},
                        {9.7f, 2, false, 1}};
  ScriptedAnswers view(true);
  GSChiSquareControl control;
  EXPECT_LT(control.next(steps[0].chiSquare, view), 0.0f);
  for (size_t s = 1; s < std::size(steps); ++s) {
    control.next(steps[s].chiSquare, view);
    EXPECT_EQ(control.increaseCount, steps[s].count) << s;
    EXPECT_EQ(control.forceAccept, steps[s].forced) << s;
    EXPECT_EQ(view.asked, steps[s].asked) << s;
  }
  EXPECT_FALSE(gAbort);

  ScriptedAnswers stop(false);
  GSChiSquareControl stopping;
  for (float c : {5.0f, 6.0f, 7.0f}) stopping.next(c, stop);
  EXPECT_TRUE(gAbort);
  EXPECT_FALSE(stopping.forceAccept);
  EXPECT_TRUE(sink.log().contains(QStringLiteral("Chi-Square Increasing (twice); Terminating!")));
  gAbort = false;
}

TEST(GerchbergSaxton, CancelShowsTheCurrentWaveAndReportsFocus) {
  CapturingMessageSink sink;
  class Canceling : public RecordingRun {
  public:
    // The stop button is pressed while the first iteration's chi-square is shown.
    void handleEvents() override {
      if (!posted.empty()) gAbort = true;
    }
  };
  TIERecord record = SeriesRecord();
  record.searchForFocus = true;
  Canceling view;
  const GSResult result = RunGerchbergSaxton(record, FormSeries(ColumnObject(), record, NominalFocus(), 0.0), view);
  ASSERT_TRUE(result.ok);
  EXPECT_TRUE(result.canceled);
  EXPECT_FALSE(gAbort);
  EXPECT_TRUE(view.shown);
  const QString log = sink.log();
  EXPECT_EQ(log.count(QStringLiteral("Cancel Requested.")), 1);
  EXPECT_TRUE(log.contains(QStringLiteral("Canceled! Showing Current Exit Wave\n")));
  EXPECT_TRUE(log.contains(QStringLiteral("\tImage # 10\t- Focus:-380 [A]\n")));
}

TEST(GerchbergSaxtonControl, EarlierVariantCountsEveryRiseAndNeverAsks) {
  CapturingMessageSink sink;
  ScriptedAnswers view(true);
  GSChiSquareControl control;
  control.earlierVariant = true;
  control.next(10.0f, view);
  EXPECT_EQ(control.next(10.0f, view), 0.0f);  // Δ = 0 is a rise
  EXPECT_EQ(control.increaseCount, 1);
  control.next(8.0f, view);  // a fall between does not reset the count
  EXPECT_EQ(control.increaseCount, 1);
  EXPECT_FALSE(gAbort);
  control.next(9.0f, view);
  EXPECT_TRUE(gAbort);
  EXPECT_EQ(view.asked, 0);
  EXPECT_FALSE(control.forceAccept);
  gAbort = false;
}

TEST(GerchbergSaxton, EarlierVariantReconstructsTheNoiselessSeries) {
  CapturingMessageSink sink;
  const auto object = ColumnObject();
  TIERecord record = SeriesRecord();
  RecordingRun view;
  const GSResult result = GSReconstructExitWave0(record, FormSeries(object, record, NominalFocus(), 0.0), view);
  ASSERT_TRUE(result.ok);
  EXPECT_LT(PhaseError(object, result.exitWave, 1.1f), 0.1);
  EXPECT_TRUE(view.posted.empty());
  EXPECT_TRUE(sink.log().endsWith(QStringLiteral("\n ----- Finished ----\n")));
  EXPECT_EQ(view.parameters, QStringLiteral("columns_Reconstruction"));
}

TEST(GerchbergSaxton, StartingExitWave) {
  const auto object = ColumnObject();
  struct Case {
    bool haveWave;
    int messages;
  } cases[] = {{false, 1}, {true, 0}};
  std::vector<float> firstChi;
  for (const Case& c : cases) {
    CapturingMessageSink sink;
    TIERecord record = SeriesRecord();
    record.useExistingExitWave = true;
    if (c.haveWave) record.startingExitWave = new TImage(kSide, kSide, ComplexFloatData, object.data(), 90.0f);
    RecordingRun view;
    const GSResult result = RunGerchbergSaxton(record, FormSeries(object, record, NominalFocus(), 0.0), view);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(sink.messages().size(), c.messages) << c.haveWave;
    ASSERT_FALSE(view.posted.empty());
    firstChi.push_back(view.posted.front());
  }
  // Started from the true wave, the first forward step already fits.
  EXPECT_LT(firstChi[1], 0.01f * firstChi[0]);
}

namespace {
// A series 1, 3, 5 of raw float files "col01.raw", "col03.raw", "col05.raw".
TIERecord NumberedSeries(const QString& folder, const std::vector<std::vector<float>>& series) {
  TIERecord record = SeriesRecord();
  record.directory = folder;
  record.baseName = QStringLiteral("col");
  record.extension = QStringLiteral("raw");
  record.numberFormat = 1;
  record.firstIndex = 1;
  record.increment = 2;
  record.lastIndex = 5;
  record.numImages = record.numImagesToUse = 3;
  record.allocateArrays(3);
  for (int i = 0; i < 3; ++i) record.focus[i] = record.startFocus[i] = -200.0f - 40.0f * i;
  record.microscope.focusStep = -40.0f;
  record.imageFileFormat = 0;
  record.imageDataType = FloatData;
  record.iterationsPerCycle = 3;
  record.numCycles = 1;
  record.saveAlignedImages = true;
  for (int i = 0; i < 3; ++i) {
    QFile file(folder + QStringLiteral("/col%1.raw").arg(1 + 2 * i, 2, 10, QLatin1Char('0')));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(series[size_t(i)].data()), qint64(series[size_t(i)].size() * 4));
  }
  return record;
}

// Three linear images of the column object at -200, -240 and -280 Å.
std::vector<std::vector<float>> ThreeImageSeries() {
  return FormSeries(ColumnObject(), SeriesRecord(), {-200.0f, -240.0f, -280.0f}, 0.0);
}
} // namespace

TEST(GerchbergSaxtonFiles, SavesTheAlignedSeriesAndFocusValues) {
  CapturingMessageSink sink;
  QTemporaryDir folder;
  TIERecord record = NumberedSeries(folder.path(), ThreeImageSeries());
  RecordingRun view;
  GerchbergSaxtonReconstructExitWave(&record, view);
  ASSERT_TRUE(view.shown);
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join('\n').toStdString();
  for (const char* name : {"col_aligned_01.raw", "col_aligned_03.raw", "col_aligned_05.raw"}) {
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    const QByteArray bytes = file.readAll();
    ASSERT_EQ(bytes.size(), kSide * kSide * 4) << name;
    float first;  // little-endian float, as numpy's '<f4' reads it
    std::memcpy(&first, bytes.constData(), 4);
    EXPECT_GT(first, 0.0f);
  }
  QFile focii(folder.filePath("col_aligned_focii.txt"));
  ASSERT_TRUE(focii.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromLatin1(focii.readAll()), QStringLiteral("-200.00\n-240.00\n-280.00\n"));
}

TEST(GerchbergSaxtonFiles, ReadOnlyFolderSaysSoAndStillShowsTheWave) {
  CapturingMessageSink sink;
  QTemporaryDir folder;
  TIERecord record = NumberedSeries(folder.path(), ThreeImageSeries());
  QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                           QFileDevice::ExeOther);
  RecordingRun view;
  ASSERT_TRUE(AsUnprivilegedUser([&] { GerchbergSaxtonReconstructExitWave(&record, view); }));
  QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  EXPECT_TRUE(view.shown);
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_EQ(sink.messages()[0], QStringLiteral("Error writing col_aligned_01.raw"));
}

TEST(GerchbergSaxtonFiles, RefusesAnUnreadableSeriesFile) {
  CapturingMessageSink sink;
  QTemporaryDir folder;
  TIERecord record = NumberedSeries(folder.path(), ThreeImageSeries());
  record.imageFileFormat = 1;  // TIFF: the files are not
  RecordingRun view;
  GerchbergSaxtonReconstructExitWave(&record, view);
  EXPECT_FALSE(view.shown);
  ASSERT_FALSE(sink.messages().isEmpty());
  EXPECT_TRUE(sink.messages().back().contains(QStringLiteral("col01.raw"))) << sink.messages().back().toStdString();
}

namespace {

constexpr int kSmall = 64;

// Four columns of 0.5 and 0.8 rad on side × side pixels of 0.2 Å.
std::vector<std::complex<float>> SmallObject(int side = kSmall) {
  std::vector<std::complex<float>> wave(size_t(side) * side);
  const double width2 = 2.0 * 2.0 * 2.0;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      double phase = 0.0, dip = 0.0;
      for (int c = 0; c < 4; ++c) {
        const double cx = side / 4.0 + side / 2.0 * (c % 2), cy = side / 4.0 + side / 2.0 * (c / 2);
        const double g = std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / width2);
        phase += (c % 3 ? 0.8 : 0.5) * g;
        dip += 0.05 * g;
      }
      wave[size_t(y) * side + x] = std::polar(float(1.0 - dip), float(phase));
    }
  return wave;
}

TIERecord SmallRecord(int images, int side = kSmall) {
  TIERecord record = SeriesRecord();
  record.imageWidth = record.imageHeight = side;
  record.numImages = record.numImagesToUse = images;
  record.lastIndex = images - 1;
  record.allocateArrays(images);
  return record;
}

std::vector<float> FocusValues(int images, float first, float step) {
  std::vector<float> focus;
  for (int i = 0; i < images; ++i) focus.push_back(first + step * float(i));
  return focus;
}

// Remembers which chi-square values the non-linear pass posted.
class PassRecordingRun : public RecordingRun {
public:
  explicit PassRecordingRun(const CapturingMessageSink& sink) : sink(sink) {}
  void postChiSquare(int iteration, float chiSquare) override {
    RecordingRun::postChiSquare(iteration, chiSquare);
    (sink.log().contains(QStringLiteral("Non-Linear Reconstruction Cycle")) ? nonLinear : linear).push_back(chiSquare);
  }
  const CapturingMessageSink& sink;
  std::vector<float> linear, nonLinear;
};

} // namespace

TEST(GerchbergSaxtonNonLinear, LinearPassThenNonLinearPass) {
  const auto object = SmallObject();
  constexpr int images = 5;
  const std::vector<float> focus = FocusValues(images, -200.0f, -40.0f);
  TIERecord base = SmallRecord(images);
  const auto series = FormSeries(object, base, focus, 0.0, false);
  struct Case {
    bool startFromWave;
  } cases[] = {{false}, {true}};
  for (const Case& c : cases) {
    CapturingMessageSink sink;
    TIERecord record = SmallRecord(images);
    record.nonLinearImaging = true;
    record.numCycles = 1;
    record.iterationsPerCycle = 8;
    if (c.startFromWave) {
      record.useExistingExitWave = true;
      record.startingExitWave = new TImage(kSmall, kSmall, ComplexFloatData, object.data(), 90.0f);
    }
    PassRecordingRun view(sink);
    const GSResult result = RunGerchbergSaxton(record, series, view);
    ASSERT_TRUE(result.ok);
    EXPECT_TRUE(result.nonLinear);
    const QString log = sink.log();
    EXPECT_TRUE(log.contains(QStringLiteral("\nCalculating non-linear images: ..1..2..3..4..5\n")));
    if (c.startFromWave) {
      // A run that starts from a wave starts non-linear.
      EXPECT_TRUE(log.contains(QStringLiteral("Starting Non-Linear Reconstruction Cycle #1")));
      EXPECT_FALSE(log.contains(QStringLiteral("Starting Linear Image Reconstruction Cycle")));
      continue;
    }
    EXPECT_TRUE(log.contains(
        QStringLiteral("\n -- The first complete pass of #1 cycles will be done using linear images -- \n")));
    EXPECT_TRUE(log.contains(QStringLiteral("  **   Starting Linear Image Reconstruction Cycle #1  **\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("  **   Starting Non-Linear Reconstruction Cycle #2  **\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("\n* Further Alignment will be turned off for the non-linear passes * \n\n")));
    EXPECT_EQ(record.numCycles, 1);  // raised for the second pass, restored at the end
    ASSERT_FALSE(view.linear.empty());
    ASSERT_FALSE(view.nonLinear.empty());
    EXPECT_LE(view.nonLinear.back(), view.linear.back());
    const double error = PhaseError(object, result.exitWave, 1.1f, kSmall);
    if (std::getenv("GS_LOG")) std::printf("%s\n", log.toUtf8().constData());
    std::printf("non-linear 64 x 64: chi-square linear %g, non-linear %g, phase error %.4f rad\n",
                double(view.linear.back()), double(view.nonLinear.back()), error);
    EXPECT_LT(error, 0.2);
  }
}

TEST(GerchbergSaxtonAlignment, ShiftDecisions) {
  struct Case {
    double dx, dy, rx, ry;
    GSShiftDecision decision;
  } cases[] = {
      {0.04, -0.05, 0.0, 0.0, GSShiftDecision::Ignore},  // below 5/100 pixel in both directions
      {0.06, 0.0, 0.0, 0.0, GSShiftDecision::Apply},
      {12.0, 0.0, 1.0, 0.0, GSShiftDecision::Large},     // above 10 and above 10 times the reference
      {12.0, 0.0, 2.0, 0.0, GSShiftDecision::Apply},     // not above 10 times (2, 0)
      {9.0, 9.0, 0.0, 0.0, GSShiftDecision::Apply},      // nothing above 10
      {0.0, -11.0, 5.0, 1.0, GSShiftDecision::Large},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GSClassifyShift(c.dx, c.dy, c.rx, c.ry), c.decision) << c.dx << ", " << c.dy << " against " << c.rx
                                                                   << ", " << c.ry;
}

namespace {
class ImageRecordingRun : public RecordingRun {
public:
  void showImage(std::unique_ptr<TImage> image) override { images.push_back(image->GetName()); }
  QStringList images;
};

// Columns at irregular places, so that no shift repeats the pattern.
std::vector<std::complex<float>> IrregularObject() {
  const double columns[][3] = {{14, 20, 0.8}, {40, 12, 0.5}, {50, 44, 0.8}, {22, 48, 0.5}, {33, 30, 0.7}, {8, 38, 0.6}};
  std::vector<std::complex<float>> wave(size_t(kSmall) * kSmall);
  for (int y = 0; y < kSmall; ++y)
    for (int x = 0; x < kSmall; ++x) {
      double phase = 0.0;
      for (const auto& c : columns) phase += c[2] * std::exp(-((x - c[0]) * (x - c[0]) + (y - c[1]) * (y - c[1])) / 6.0);
      wave[size_t(y) * kSmall + x] = std::polar(1.0f, float(phase));
    }
  return wave;
}

} // namespace

// A recorded series whose second image is moved by (3, −2) pixels is
// aligned before the cycles; a simulated one is never aligned.
TEST(GerchbergSaxtonAlignment, ShiftTotalsOfARecordedSeries) {
  const auto object = IrregularObject();
  constexpr int images = 3;
  const std::vector<float> focus = FocusValues(images, -200.0f, -10.0f);
  auto series = FormSeries(object, SmallRecord(images), focus, 0.0);
  {
    TImage moved(kSmall, kSmall, FloatData, series[1].data(), 90.0f);
    moved.ShiftOrigin(3.0f, -2.0f);
    std::copy_n(moved.GetArray()->data, series[1].size(), series[1].begin());
  }
  for (bool simulated : {false, true}) {
    CapturingMessageSink sink;
    QTemporaryDir folder;
    TIERecord record = SmallRecord(images);
    record.microscope.focusStep = -10.0f;
    for (int i = 0; i < images; ++i) record.focus[i] = focus[size_t(i)];
    record.imagesAreSimulated = simulated;
    record.alignImages = true;
    record.exportImageShifts = true;
    record.directory = folder.path();
    record.baseName = QStringLiteral("moved");
    record.iterationsPerCycle = 6;
    record.numCycles = 1;
    ImageRecordingRun view;
    const GSResult result = RunGerchbergSaxton(record, series, view);
    ASSERT_TRUE(result.ok);
    const QString log = sink.log();
    QFile shiftFile(folder.filePath("moved_ImageShifts.txt"));
    if (simulated) {
      EXPECT_TRUE(result.shifts.empty());
      EXPECT_TRUE(view.shifts.empty());
      EXPECT_FALSE(shiftFile.exists());
      EXPECT_FALSE(log.contains(QStringLiteral("Total Shift of Image")));
      EXPECT_FALSE(log.contains(QStringLiteral("drift")));
      EXPECT_TRUE(view.images.isEmpty());
      continue;
    }
    if (std::getenv("GS_LOG")) std::printf("%s\n", log.toUtf8().constData());
    ASSERT_EQ(result.shifts.size(), size_t(images));
    EXPECT_EQ(view.shifts.size(), size_t(images));
    // The shift that lays image 2 back on image 1 undoes the move.
    EXPECT_NEAR(result.shifts[1].x - result.shifts[0].x, -3.0, 0.5);
    EXPECT_NEAR(result.shifts[1].y - result.shifts[0].y, 2.0, 0.5);
    EXPECT_NEAR(record.imageShifts[1].x, result.shifts[1].x, 1e-9);
    EXPECT_TRUE(log.contains(QStringLiteral("\nInitial Alignment of Images (Pass One) ...\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("Total Initial Shift of image # 2 is (")));
    EXPECT_TRUE(log.contains(QString::asprintf("Total Shift of Image 2 : x = %.4f , y = %.4f\n", result.shifts[1].x,
                                               result.shifts[1].y)));
    for (const char* fit : {"\nFitting of Straight Line to drift in x-direction\nSlope (dx-per-image) = ",
                            "\nFitting of Straight Line to drift in y-direction\nSlope (dy-per-image) = ",
                            "\nFitting of Straight Line to drift in Image displacement\nSlope (displacement-per-image) = "})
      EXPECT_TRUE(log.contains(QString::fromLatin1(fit))) << fit;
    EXPECT_TRUE(view.images.contains(QStringLiteral("Image Drift (dx-blue and dy-green vs Image Number )")));
    ASSERT_TRUE(shiftFile.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(shiftFile.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), images);
    for (int i = 0; i < images; ++i)
      EXPECT_EQ(lines[i], QString::asprintf("%.4f\t%.4f", result.shifts[size_t(i)].x, result.shifts[size_t(i)].y));
  }
}

// From 60 Å off the search still improves at its 40th trial: no trustworthy
// minimum, the focus stays.
TEST(GerchbergSaxton, FocusSearchLeavesTheFocusAfterFortyImprovingTrials) {
  CapturingMessageSink sink;
  constexpr int images = 5;
  const std::vector<float> truth = FocusValues(images, -200.0f, -40.0f);
  TIERecord record = SmallRecord(images);
  for (int i = 0; i < images; ++i) record.focus[i] = truth[size_t(i)];
  record.focus[2] = truth[2] + 60.0f;
  record.searchForFocus = true;
  record.numCycles = 1;
  record.iterationsPerCycle = 10;
  RecordingRun view;
  const GSResult result = RunGerchbergSaxton(record, FormSeries(SmallObject(), record, truth, 0.0), view);
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.focus[2], truth[2] + 60.0f);
  EXPECT_TRUE(sink.log().contains(QString::asprintf("Looking for Optimum focus for image # 3 (%.0f)...Found Optimum focus at %.0f\n",
                                                    truth[2] + 60.0f, truth[2] + 60.0f)));
}

TEST(GerchbergSaxtonEarlierVariant, NumbersAlignedImagesOneAStepAndIgnoresTwoFoldAstigmatism) {
  CapturingMessageSink sink;
  QTemporaryDir folder;
  const auto series = ThreeImageSeries();
  TIERecord record = NumberedSeries(folder.path(), series);
  RecordingRun view;
  const GSResult plain = GSReconstructExitWave0(record, series, view);
  ASSERT_TRUE(plain.ok);
  ASSERT_TRUE(WriteGerchbergSaxtonFiles(record, plain));
  for (const char* name : {"col_aligned_01.raw", "col_aligned_02.raw", "col_aligned_03.raw"})
    EXPECT_TRUE(QFile::exists(folder.filePath(name))) << name;
  EXPECT_FALSE(QFile::exists(folder.filePath("col_aligned_05.raw")));

  TIERecord astigmatic = NumberedSeries(folder.path(), series);
  astigmatic.microscope.astig2 = 40.0f;
  astigmatic.microscope.astig2Angle = 30.0f;
  const GSResult ignored = GSReconstructExitWave0(astigmatic, series, view);
  ASSERT_TRUE(ignored.ok);
  EXPECT_EQ(ignored.exitWave, plain.exitWave);
}

// A side of 60: the blocks of rows do not start on the buffers' alignment
// and the last blocks of rows and columns are short.
TEST(GerchbergSaxton, ReconstructsAnOddSizedSeries) {
  CapturingMessageSink sink;
  constexpr int side = 60, images = 5;
  const auto object = SmallObject(side);
  TIERecord record = SmallRecord(images, side);
  const std::vector<float> focus = FocusValues(images, -200.0f, -40.0f);
  for (int i = 0; i < images; ++i) record.focus[i] = focus[size_t(i)];
  RecordingRun view;
  const GSResult result = RunGerchbergSaxton(record, FormSeries(object, record, focus, 0.0), view);
  ASSERT_TRUE(result.ok);
  EXPECT_LT(PhaseError(object, result.exitWave, 1.1f, side), 0.05);
}

// The mean modulus of the transfer functions: shown as a graph along the
// x axis of the frequencies, or applied to the exit wave.
TEST(GerchbergSaxtonResults, AverageTransferFunctionDamping) {
  class GraphRun : public RecordingRun {
  public:
    void showGraph(const QString& t, std::vector<float> xs, std::vector<float> ys, const QString& unit) override {
      title = t, x = std::move(xs), y = std::move(ys), xUnit = unit;
    }
    QString title, xUnit;
    std::vector<float> x, y;
  };
  CapturingMessageSink sink;
  constexpr int images = 3;
  const std::vector<float> focus = FocusValues(images, -200.0f, -40.0f);
  TIERecord record = SmallRecord(images);
  for (int i = 0; i < images; ++i) record.focus[i] = focus[size_t(i)];
  record.iterationsPerCycle = 4;
  record.numCycles = 1;
  const auto series = FormSeries(SmallObject(), record, focus, 0.0);
  record.showAverageCTF = true;
  GraphRun shown;
  const GSResult plain = RunGerchbergSaxton(record, series, shown);
  ASSERT_TRUE(plain.ok);
  EXPECT_EQ(shown.title, QStringLiteral("Average CTF Frequency Damping"));
  EXPECT_EQ(shown.xUnit, QStringLiteral("1/Angstrom"));
  ASSERT_EQ(shown.y.size(), size_t(kSmall / 2));
  EXPECT_FLOAT_EQ(shown.x[1], 1.0f / (kSmall * 0.2f));
  EXPECT_NEAR(shown.y[0], 1.0f, 1e-5f);   // every transfer function is 1 at zero frequency
  const int beyond = int(std::ceil(1.5f * kSmall * 0.2f)) + 1;  // outside the aperture
  EXPECT_EQ(shown.y[size_t(beyond)], 0.0f);

  record.showAverageCTF = false;
  record.postProcessing = record.applyCTFDamping = true;
  GraphRun damped;
  const GSResult result = RunGerchbergSaxton(record, series, damped);
  ASSERT_TRUE(result.ok);
  EXPECT_TRUE(damped.title.isEmpty());
  // The damped wave is the plain one with its spectrum times D.
  TArray a(kSmall, kSmall, ComplexArraySpace), b(kSmall, kSmall, ComplexArraySpace);
  std::copy(plain.exitWave.begin(), plain.exitWave.end(), reinterpret_cast<std::complex<float>*>(a.ComplexData()));
  std::copy(result.exitWave.begin(), result.exitWave.end(), reinterpret_cast<std::complex<float>*>(b.ComplexData()));
  a.FFT();
  b.FFT();
  const auto* fa = reinterpret_cast<const std::complex<float>*>(a.ComplexData());
  const auto* fb = reinterpret_cast<const std::complex<float>*>(b.ComplexData());
  for (int k : {1, 5, 10}) EXPECT_NEAR(std::abs(fb[k]), shown.y[size_t(k)] * std::abs(fa[k]), 1e-3 * std::abs(fa[k])) << k;
}

// A recorded series loses its hot pixels and its background before the
// cycles; a simulated one keeps the pixel (no defect removal).
TEST(GerchbergSaxtonPreparation, DefectsAndBackgroundOfARecordedSeries) {
  CapturingMessageSink sink;
  constexpr int images = 3;
  const std::vector<float> focus = FocusValues(images, -200.0f, -40.0f);
  TIERecord base = SmallRecord(images);
  for (int i = 0; i < images; ++i) base.focus[i] = focus[size_t(i)];
  auto series = FormSeries(SmallObject(), base, focus, 0.0);
  series[0][size_t(10) * kSmall + 20] = 1000.0f;
  for (bool simulated : {false, true}) {
    TIERecord record = SmallRecord(images);
    for (int i = 0; i < images; ++i) record.focus[i] = focus[size_t(i)];
    record.imagesAreSimulated = simulated;
    record.alignImages = false;
    record.normalize = false;
    record.preProcessing = record.subtractBackground = true;
    record.backgroundValue = 0.5f;
    record.showAlignedImages = true;
    record.iterationsPerCycle = 2;
    record.numCycles = 1;
    RecordingRun view;
    const GSResult result = RunGerchbergSaxton(record, series, view);
    ASSERT_TRUE(result.ok);
    ASSERT_EQ(result.aligned.size(), size_t(images));
    const std::vector<float>& first = result.aligned[0];
    const float hot = first[size_t(10) * kSmall + 20];
    if (simulated) {
      EXPECT_NEAR(hot, 999.5f, 0.01f);
      continue;
    }
    EXPECT_LT(hot, 3.0f);
    EXPECT_TRUE(sink.log().contains(QStringLiteral("Removing any CCD defects...\n")));
    EXPECT_TRUE(sink.log().contains(QStringLiteral("Subtracting Background\n")));
    double mean = 0.0;
    for (float v : result.aligned[1]) mean += v;
    EXPECT_NEAR(mean / double(result.aligned[1].size()), 0.5, 0.01);
  }
}

// A recorded noisy series (alignment and focus search on, as the dialog has
// them for recorded images): runs from the same record give the same wave,
// the same chi-squares, focus values and log (but for the timings), whatever
// the number of threads. (A run on a record that an earlier run has left
// its image shifts in starts from those shifts, and so ends elsewhere.)
TEST(GerchbergSaxton, RunsOnANoisySeriesAreRepeatableOnAnyNumberOfThreads) {
  const auto object = ColumnObject();
  QThreadPool* pool = QThreadPool::globalInstance();
  const int threadsBefore = pool->maxThreadCount();
  TIERecord base = SeriesRecord();
  const auto series = FormSeries(object, base, NominalFocus(), 400.0);
  struct Outcome {
    GSResult result;
    QString log;
  };
  auto run = [&](int threads) {
    pool->setMaxThreadCount(threads);
    EngineHooks hooks;
    hooks.idealThreadCount = [threads] { return threads; };
    const EngineHooks previous = SetEngineHooks(hooks);
    CapturingMessageSink sink;
    TIERecord record = SeriesRecord();
    record.imagesAreSimulated = false;
    record.alignImages = true;
    record.searchForFocus = true;
    record.iterationsPerCycle = 8;
    record.numCycles = 2;
    RecordingRun view;
    Outcome o{RunGerchbergSaxton(record, series, view), {}};
    SetEngineHooks(previous);
    for (const QString& line : sink.log().split('\n'))
      if (!line.startsWith(QStringLiteral("Elapsed Time"))) o.log += line + '\n';
    o.result.chiSquares = view.posted;
    return o;
  };
  const Outcome first = run(threadsBefore);
  ASSERT_TRUE(first.result.ok);
  ASSERT_GE(first.result.chiSquares.size(), 4u);
  for (int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    const Outcome again = run(threads);
    ASSERT_TRUE(again.result.ok);
    EXPECT_EQ(again.result.chiSquares, first.result.chiSquares);
    EXPECT_EQ(again.result.focus, first.result.focus);
    EXPECT_TRUE(again.result.exitWave == first.result.exitWave);
    EXPECT_EQ(again.log, first.log);
  }
  pool->setMaxThreadCount(threadsBefore);
}

namespace {

// The correlation coefficient of the phases of the two waves over the central
// 75 %, the result's constant phase offset taken off.
double PhaseCorrelationWithTruth(const std::vector<std::complex<float>>& truth,
                                 const std::vector<std::complex<float>>& result) {
  const int lo = kSide / 8, hi = kSide - kSide / 8;
  std::complex<double> overlap = 0.0;
  for (int y = lo; y < hi; ++y)
    for (int x = lo; x < hi; ++x)
      overlap += std::complex<double>(result[size_t(y) * kSide + x] * std::conj(truth[size_t(y) * kSide + x]));
  const double offset = std::arg(overlap);
  double st = 0.0, sr = 0.0, stt = 0.0, srr = 0.0, str = 0.0;
  int count = 0;
  for (int y = lo; y < hi; ++y)
    for (int x = lo; x < hi; ++x) {
      const size_t p = size_t(y) * kSide + x;
      const double t = std::arg(truth[p]);
      const double r = std::remainder(std::arg(result[p]) - offset, 2.0 * std::numbers::pi);
      st += t, sr += r, stt += t * t, srr += r * r, str += t * r, ++count;
    }
  return (str - st * sr / count) / std::sqrt((stt - st * st / count) * (srr - sr * sr / count));
}

// The wave with its content moved by (dx, dy) pixels (x right, y down), by a
// phase ramp on its spectrum.
std::vector<std::complex<float>> Drifted(const std::vector<std::complex<float>>& wave, double dx, double dy) {
  TArray a(kSide, kSide, ComplexArraySpace);
  std::copy(wave.begin(), wave.end(), reinterpret_cast<std::complex<float>*>(a.ComplexData()));
  a.FFT();
  auto* z = reinterpret_cast<std::complex<float>*>(a.ComplexData());
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const double u = ((x + kSide / 2) % kSide - kSide / 2) / double(kSide);
      const double v = ((y + kSide / 2) % kSide - kSide / 2) / double(kSide);
      z[size_t(y) * kSide + x] *= std::polar(1.0f, float(-2.0 * std::numbers::pi * (u * dx + v * dy)));
    }
  a.IFFT(true, true);
  auto* out = reinterpret_cast<std::complex<float>*>(a.ComplexData());
  return std::vector<std::complex<float>>(out, out + wave.size());
}

} // namespace

// A recorded series run as the dialog has it for recorded images (alignment
// and focus search on), five images 100 or 200 Å apart, where the contrast
// of many frequencies reverses from one image to the next. Registered, no
// image is moved by a tenth of a pixel and the phase
// correlates with the truth as without alignment; drifted by whole and
// fractional pixels, the drift is found and the phase as good.
TEST(GerchbergSaxtonAlignment, ASeriesAtDifferentFocusIsRegisteredWithoutInventedShifts) {
  const auto object = ColumnObject();
  constexpr int images = 5;
  const double drift[images][2] = {{0, 0}, {3, -2}, {1.5, 0.25}, {-2.25, 1.75}, {0.4, -3.6}};
  struct Case {
    float start, step;
    bool drifted;
  } cases[] = {{0.0f, -200.0f, false}, {-300.0f, -100.0f, false}, {0.0f, -200.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " step " << c.step << (c.drifted ? " drifted" : ""));
    CapturingMessageSink sink;
    TIERecord record = SmallRecord(images, kSide);
    record.microscope.focus = c.start;
    record.microscope.focusStep = c.step;
    const std::vector<float> focus = FocusValues(images, c.start, c.step);
    for (int i = 0; i < images; ++i) record.focus[i] = focus[size_t(i)];
    std::vector<std::vector<float>> series;
    for (int i = 0; i < images; ++i) {
      const auto wave = c.drifted ? Drifted(object, drift[i][0], drift[i][1]) : object;
      series.push_back(FormSeries(wave, record, {focus[size_t(i)]}, 0.0)[0]);
    }
    record.imagesAreSimulated = false;
    record.alignImages = true;
    record.searchForFocus = true;
    record.iterationsPerCycle = 10;
    RecordingRun view;
    const GSResult result = RunGerchbergSaxton(record, series, view);
    ASSERT_TRUE(result.ok);
    ASSERT_EQ(result.shifts.size(), size_t(images));
    double worst = 0.0;
    for (int i = 0; i < images; ++i) {
      const double ex = c.drifted ? drift[i][0] : 0.0, ey = c.drifted ? drift[i][1] : 0.0;
      worst = std::max({worst, std::fabs(result.shifts[size_t(i)].x - result.shifts[0].x - ex),
                        std::fabs(result.shifts[size_t(i)].y - result.shifts[0].y - ey)});
    }
    const double correlation = PhaseCorrelationWithTruth(object, result.exitWave);
    std::printf("start %g, step %g%s: shifts off by %.3f px at most, phase correlation %.4f\n", c.start, c.step,
                c.drifted ? ", drifted" : "", worst, correlation);
    EXPECT_LT(worst, 0.1);
    if (!c.drifted) EXPECT_LT(std::hypot(result.shifts[0].x, result.shifts[0].y), 0.1);
    EXPECT_GT(correlation, 0.97);
  }
}

// Max # Cycles 3 with "Fade Images to Mean": three cycles, then the images
// are feathered and one more cycle runs on them, logged as cycle 4 after
// the feathering line; without the fade there are three.
TEST(GerchbergSaxtonControl, TheFeatheringCycleFollowsTheCyclesAsked) {
  const auto object = SmallObject();
  constexpr int images = 3;
  const std::vector<float> focus = FocusValues(images, -200.0f, -40.0f);
  const auto series = FormSeries(object, SmallRecord(images), focus, 0.0);
  for (bool fade : {true, false}) {
    SCOPED_TRACE(fade);
    CapturingMessageSink sink;
    TIERecord record = SmallRecord(images);
    record.fadeToMean = fade;
    record.fadeWidth = 4;
    record.numCycles = 3;
    record.iterationsPerCycle = 3;
    record.changeInFitLimit = 0.0f;  // never converged: every cycle runs to its last iteration
    RecordingRun view;
    ASSERT_TRUE(RunGerchbergSaxton(record, series, view).ok);
    const QString log = sink.log();
    const qsizetype feathering = log.indexOf(QStringLiteral("* Feathering the amplitude images to mean"));
    const qsizetype fourth = log.indexOf(QStringLiteral("Reconstruction Cycle #4"));
    EXPECT_TRUE(log.contains(QStringLiteral("Reconstruction Cycle #3")));
    EXPECT_FALSE(log.contains(QStringLiteral("Reconstruction Cycle #5")));
    if (fade) {
      ASSERT_GE(feathering, 0);
      EXPECT_GT(fourth, feathering);
    } else {
      EXPECT_LT(feathering, 0);
      EXPECT_LT(fourth, 0);
    }
    EXPECT_EQ(record.numCycles, 3);
  }
}

// A registered recorded series with Poisson noise (each image drawn on its
// own), run as the dialog has it for recorded images: at 1000 counts per
// pixel no image is moved by a quarter of a pixel (all five were moved by up
// to 0.31 px), at 100 counts by 0.6 px (they were moved by up to 83 px and
// the wave lost: phase correlation -0.02). Image 1, at Gaussian focus, has
// little contrast to align image 2 on, which limits both. The wave
// correlates with the truth as that of the same series not aligned, within
// 0.01: the alignment of a registered series costs nothing, and gains
// nothing either now that the images are moved band-limited (moved by
// bilinear interpolation, every image it moved had its noise smoothed:
// 0.962 and 0.811 where the series not aligned gives 0.952 and 0.712).
TEST(GerchbergSaxtonAlignment, ARegisteredNoisySeriesIsNotMoved) {
  const auto object = ColumnObject();
  constexpr int images = 5;
  struct Case {
    double counts, largestShift;
  } cases[] = {{1000.0, 0.25}, {100.0, 0.6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counts);
    CapturingMessageSink sink;
    const auto run = [&](bool align) {
      TIERecord record = SmallRecord(images, kSide);
      record.microscope.focus = 0.0f;
      record.microscope.focusStep = -200.0f;
      const std::vector<float> focus = FocusValues(images, 0.0f, -200.0f);
      for (int i = 0; i < images; ++i) record.focus[i] = focus[size_t(i)];
      const std::vector<std::vector<float>> series = FormSeries(object, record, focus, c.counts);
      record.imagesAreSimulated = false;
      record.alignImages = align;
      record.searchForFocus = true;
      record.iterationsPerCycle = 10;
      RecordingRun view;
      return RunGerchbergSaxton(record, series, view);
    };
    const GSResult result = run(true), unaligned = run(false);
    ASSERT_TRUE(result.ok);
    ASSERT_TRUE(unaligned.ok);
    ASSERT_EQ(result.shifts.size(), size_t(images));
    for (int i = 0; i < images; ++i)
      EXPECT_LT(std::hypot(result.shifts[size_t(i)].x, result.shifts[size_t(i)].y), c.largestShift) << "image " << i + 1;
    EXPECT_GT(PhaseCorrelationWithTruth(object, result.exitWave),
              PhaseCorrelationWithTruth(object, unaligned.exitWave) - 0.01);
  }
}

namespace {

// The series of a random object sampled as recorded images are (1 Å
// pixels: its spectrum reaches the Nyquist frequency), imaged coherently
// at −100 … −900 Å, each image moved by its drift (x right, y down) on its
// spectrum: by fractions of pixels as a Fourier shift, by whole pixels as a
// roll.
AcrossFocusSeriesSpec DriftingSeries(std::vector<std::pair<double, double>> drift) {
  AcrossFocusSeriesSpec s;
  s.side = kSide;
  s.sampling = 1.0;
  s.strong = true;
  s.phaseRms = 0.3;
  s.amplitudeRms = 0.01;  // nearly a pure phase object
  s.spread = 0.0;
  s.divergence = 0.0;
  s.foci = {-100.0, -300.0, -500.0, -700.0, -900.0};
  s.shifts = std::move(drift);
  return s;
}

// The dialog's record for a recorded series of those images.
TIERecord DriftingSeriesRecord(const AcrossFocusSeriesSpec& s) {
  TIERecord record = AcrossFocusSeriesRecord(s, QString(), QStringLiteral("drift"));
  record.numImagesToUse = record.numImages;
  for (int i = 0; i < record.numImages; ++i) record.focus[i] = record.startFocus[i] = float(s.foci[size_t(i)]);
  return record;
}

// The object's wave e^{iφ} with its content moved by (dx, dy).
std::vector<std::complex<float>> TruthMovedBy(const AcrossFocusSeries& series, double dx, double dy) {
  std::vector<std::complex<float>> wave(series.phase.size());
  for (size_t p = 0; p < wave.size(); ++p) wave[p] = std::polar(1.0f, float(series.phase[p]));
  return Drifted(wave, dx, dy);
}

} // namespace

// A series sampled as recorded (1 Å pixels), run as the dialog has it for
// recorded images: registered; moved by fractions of pixels (the first
// image too); rolled by whole pixels; and rolled again on the record the
// fractional run left its shifts in (which the next run starts from, as the
// dialog's record does). Every image's total shift is its drift, relative
// to that of image 1, within 0.1 pixel, and the wave, in image 1's frame
// moved by image 1's own total, correlates with the truth as the registered
// run's does within 0.01. The images used to be moved by bilinear
// interpolation, which takes a shift of half a pixel's highest frequencies
// to nothing: the fractional run ended at 0.944 where the registered one
// reached 0.972 (512²), its second alignment pass measured 0.13 pixel the
// blur had invented, and the run after it was off by up to 0.5 pixel.
TEST(GerchbergSaxtonAlignment, ADriftedSeriesReconstructsAsWellAsTheRegisteredOne) {
  double registered = 0.0;
  TIERecord kept;
  for (const SeriesDrift& c : FiveImageDrifts()) {
    SCOPED_TRACE(c.name);
    CapturingMessageSink sink;
    const AcrossFocusSeriesSpec spec = DriftingSeries(c.shifts);
    const AcrossFocusSeries series = MakeAcrossFocusSeries(spec);
    TIERecord record = c.afterFractional ? kept : DriftingSeriesRecord(spec);
    RecordingRun view;
    const GSResult result = RunGerchbergSaxton(record, series.intensities, view);
    ASSERT_TRUE(result.ok);
    ASSERT_EQ(result.shifts.size(), c.shifts.size());
    double worst = 0.0;
    for (size_t i = 0; i < c.shifts.size(); ++i) {
      worst = std::max(worst, std::fabs((result.shifts[i].x - result.shifts[0].x) - (c.shifts[i].first - c.shifts[0].first)));
      worst = std::max(worst, std::fabs((result.shifts[i].y - result.shifts[0].y) - (c.shifts[i].second - c.shifts[0].second)));
    }
    const double correlation = PhaseCorrelationWithTruth(
        TruthMovedBy(series, c.shifts[0].first - result.shifts[0].x, c.shifts[0].second - result.shifts[0].y),
        result.exitWave);
    std::printf("%s: shifts off by %.3f px at most, phase correlation %.4f, chi-square %.3f\n", c.name, worst,
                correlation, view.posted.empty() ? -1.0 : view.posted.back());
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

// A drifted series of a weak object recorded with Poisson noise at 100 to
// 300 counts a pixel (256², the images' contrast 0.3 to 0.6 times their
// noise), drifted by fractions of pixels and by whole ones, through the
// run's initial alignment on its 128-pixel box: every shift the log gives
// for an image (each pass's and the totals) is its drift relative to image
// 1's within 0.5 pixel, or the image's shift is refused in the log with
// its figures; none lies beyond half the box. The box used to give the pair
// of images 1 and 2 a shift from noise (up to 57 pixels, the peak no higher
// than noise reaches elsewhere), which every later image carried, or one a
// pixel and a half off where a ring of frequencies turned by the noise held
// another shift nearly as well; the log said nothing of either.
TEST(GerchbergSaxtonAlignment, ANoisyDriftedSeriesTakesOnlyTheShiftsItMeasures) {
  const std::vector<std::pair<double, double>> fractional = {{0, 0}, {1.6, 0.7}, {-2.25, -3.4}, {0.45, 2.85}, {3.7, -1.3}};
  const std::vector<std::pair<double, double>> whole = {{0, 0}, {2, -1}, {-3, 2}, {4, 3}, {-2, -5}};
  struct Case {
    const std::vector<std::pair<double, double>>* drift;
    double counts;
    unsigned seed;
  } cases[] = {{&fractional, 100, 1}, {&fractional, 100, 5}, {&fractional, 200, 3}, {&whole, 300, 2}, {&whole, 100, 7}};
  const QRegularExpression shiftLine(QStringLiteral(
      "(AlignByPhaseCorrelation: Shift|Total Initial Shift) of image # (\\d) is \\((-?[0-9.]+) , (-?[0-9.]+)\\)"));
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::asprintf("%g counts, draw %u", c.counts, c.seed).toStdString());
    AcrossFocusSeriesSpec spec = DriftingSeries(*c.drift);
    spec.phaseRms = 0.03;
    const AcrossFocusSeries series = MakeAcrossFocusSeries(spec);
    std::vector<std::vector<float>> intensities;
    for (const auto& image : RecordAcrossFocusSeries(series, c.counts, c.seed)) {
      const float* d = image->GetArray()->data;
      intensities.emplace_back(d, d + image->GetArray()->count);
    }
    TIERecord record = DriftingSeriesRecord(spec);
    record.iterationsPerCycle = 1;
    record.numCycles = 1;
    record.searchForFocus = false;
    CapturingMessageSink sink;
    RecordingRun view;
    ASSERT_TRUE(RunGerchbergSaxton(record, intensities, view).ok);
    const QString log = sink.log();
    const TRect box = GSAlignmentBox(kSide, kSide, record.alignmentRect, TRect(0, 0, kSide, kSide));
    const double half = 0.5 * (box.right - box.left);
    int lines = 0;
    bool secondPass = false;
    for (const QString& line : log.split('\n')) {
      if (line.contains(QStringLiteral("(Pass Two)"))) secondPass = true;
      const auto m = shiftLine.match(line);
      if (!m.hasMatch()) continue;
      ++lines;
      const int k = m.captured(2).toInt() - 1;
      const double x = m.captured(3).toDouble(), y = m.captured(4).toDouble();
      EXPECT_LE(std::max(std::fabs(x), std::fabs(y)), half) << line.toStdString();
      if (log.contains(QStringLiteral("Shift of image # %1 refused").arg(k + 1))) continue;
      // The second pass measures what the first left: nothing.
      const bool left = secondPass && line.startsWith(QStringLiteral("AlignBy"));
      const double ex = left ? 0.0 : (*c.drift)[size_t(k)].first - (*c.drift)[0].first;
      const double ey = left ? 0.0 : (*c.drift)[size_t(k)].second - (*c.drift)[0].second;
      EXPECT_LT(std::hypot(x - ex, y - ey), 0.5) << line.toStdString();
    }
    // Each pass's shift of images 2 to 5 and the five totals, but for the
    // shifts refused, which are given with their figures.
    int refused = 0;
    for (const auto& r : QRegularExpression(QStringLiteral("Shift of image # (\\d) refused")).globalMatch(log)) {
      ++refused;
      EXPECT_TRUE(log.contains(QStringLiteral("Shift of image # %1 against image # ").arg(r.captured(1))))
          << log.toStdString();
    }
    EXPECT_EQ(lines, 2 * 4 + 5 - refused) << log.toStdString();
  }
}

// A stop made while the reconstruction runs, before its cycles or in them,
// cancels it; the run takes the stop back when it is the one work and
// leaves it to the script whose step it is.
TEST(GerchbergSaxtonFiles, AStopCancelsAndStaysForTheScriptWhoseStepItIs) {
  class Stopping : public RecordingRun {
  public:
    explicit Stopping(bool inCycles) : mInCycles(inCycles) {}
    void handleEvents() override {
      if (!mInCycles || !posted.empty()) gAbort = true;
    }

  private:
    bool mInCycles;
  };
  for (const bool inCycles : {false, true})
    for (const bool inScript : {false, true}) {
      SCOPED_TRACE(std::string(inCycles ? "in the cycles" : "before the cycles") +
                   (inScript ? ", in a script" : ", alone"));
      CapturingMessageSink sink;
      QTemporaryDir folder;
      TIERecord record = NumberedSeries(folder.path(), ThreeImageSeries());
      std::optional<WorkScope> script;
      if (inScript) script.emplace(QStringLiteral("the script \"a\""));
      Stopping view(inCycles);
      GerchbergSaxtonReconstructExitWave(&record, view);
      EXPECT_EQ(gAbort.load(), inScript);
      EXPECT_EQ(bool(view.shown), inCycles);
      EXPECT_TRUE(sink.log().contains(inCycles ? "Canceled! Showing Current Exit Wave" : "---- Canceled ----"))
          << sink.log().toStdString();
      gAbort = false;
    }
}
