// Sub-pixel image shifts by cross-correlation and phase correlation (against
// skimage's registration), the array correlations against numpy, and the
// series alignment and stack building from numbered files and a multi-image
// MRC file.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "analysis/ImageAlignment.h"
#include "analysis/PhaseCorrelation.h"
#include "analysis/TIERecord.h"
#include "analysis/reconstruction/SeriesAlignment.h"
#include "core/numeric/Abort.h"
#include "core/numeric/TArray.h"
#include "core/numeric/Vectors.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/RunningCalculations.h"
#include "image/ImagePairs.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "tests/image/ui/window/NumpyReference.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

// The edge length of the square test images, in pixels.
constexpr int kEdge = 64;
TRect* const kAllOfIt = nullptr;

// A texture of random waves up to about 0.2 cycles per pixel, periodic over
// the period, its content moved by (dx, dy) pixels (x right, y down):
// exactly shiftable by any amount.
std::vector<float> WaveTexture(double dx, double dy, int n = kEdge, int period = kEdge) {
  std::mt19937 generator(21);
  std::uniform_int_distribution<int> frequency(-period / 5, period / 5);
  std::uniform_real_distribution<double> phase(0.0, 6.283185307179586);
  std::vector<float> v(size_t(n) * n, 0.0f);
  for (int k = 0; k < 40; ++k) {
    const int fx = frequency(generator), fy = frequency(generator);
    const double p = phase(generator), a = 1.0 / (1.0 + std::hypot(fx, fy));
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x)
        v[size_t(y) * n + x] +=
            float(a * std::cos(6.283185307179586 * (fx * (x - dx) + fy * (y - dy)) / period + p));
  }
  for (float& value : v) value += 2.0f;
  return v;
}

std::unique_ptr<TImage> TextureImage(const std::vector<float>& v, int n = kEdge) {
  return std::make_unique<TImage>(n, n, v.data(), 90.0f, FloatData);
}

// The shift skimage's upsampled phase correlation measures, in the program's
// (x, y) order and sign (the shift that moves the second image back).
std::optional<std::vector<float>> SkimageShift(const std::vector<float>& a, const std::vector<float>& b) {
  return NumpyResult(QStringLiteral("from skimage.registration import phase_cross_correlation\n"
                                    "n = %1\n"
                                    "s, _, _ = phase_cross_correlation(ins[0].reshape(n, n), ins[1].reshape(n, n), "
                                    "upsample_factor=100)\n"
                                    "out = [-s[1], -s[0]]\n")
                         .arg(kEdge),
                     {a, b});
}

TEST(ImageShifts, SubPixelShiftsAgreeWithSkimage) {
  const std::vector<float> first = WaveTexture(0, 0), second = WaveTexture(3.4, -2.1);
  const auto reference = SkimageShift(first, second);
  for (AlignmentMethod method : {0, 1}) {
    SCOPED_TRACE(method);
    auto a = TextureImage(first), b = TextureImage(second);
    CapturingMessageSink sink;
    const FPoint s = method == 1 ? CalculateImageShift(*a, *b, kAllOfIt, kAllOfIt, 2.0f / 3.0f, 0.0f, 0.0f)
                                 : CalculateCCImageShift(*a, *b, kAllOfIt, kAllOfIt, true);
    EXPECT_NEAR(s.x, 3.4, 0.05);
    EXPECT_NEAR(s.y, -2.1, 0.05);
    if (!reference) continue;
    EXPECT_NEAR(s.x, (*reference)[0], 0.05);
    EXPECT_NEAR(s.y, (*reference)[1], 0.05);
  }
  if (!reference) GTEST_SKIP() << "skimage is not available";
}

TEST(ImageShifts, IdenticalFourierRoundedAndBorderCases) {
  const std::vector<float> v = WaveTexture(0, 0);
  CapturingMessageSink sink;
  for (AlignmentMethod method : {0, 1}) {
    auto a = TextureImage(v), b = TextureImage(v);
    const FPoint s = AlignTwoImages(a.get(), b.get(), method, 2.0f / 3.0f, 0.0f, 0.0f);
    EXPECT_EQ(s.x, 0.0) << method;
    EXPECT_EQ(s.y, 0.0) << method;
    EXPECT_EQ(std::vector<float>(b->GetArray()->data, b->GetArray()->data + kEdge * kEdge), v) << method;
  }
  // A transformed image is refused, and nothing moves.
  auto a = TextureImage(v), b = TextureImage(WaveTexture(2, 1));
  b->mRealSpace = false;
  EXPECT_EQ(AlignTwoImages(a.get(), b.get(), 1, 2.0f / 3.0f, 0.0f, 0.0f).x, 0.0);
  EXPECT_EQ(sink.messages().back(), QStringLiteral("Images need to be real"));

  // Whole-pixel shifts: (1.6, -0.4) becomes (2, 0). (The series' textures
  // repeat over the area AlignImages correlates, the central 50 pixels.)
  auto c = TextureImage(WaveTexture(0, 0, kEdge, 50)), d = TextureImage(WaveTexture(1.6, -0.4, kEdge, 50));
  TImage* pair[] = {c.get(), d.get()};
  const std::vector<ImageShift> shifts = AlignImages(pair, 2, 1, 2.0f / 3.0f, 0.0f, 0.0f, nullptr, true);
  ASSERT_EQ(shifts.size(), 2u);
  EXPECT_EQ(shifts[1].x, 2.0f);
  EXPECT_EQ(shifts[1].y, 0.0f);
  EXPECT_TRUE(sink.log().contains("Shift of image # 1 is (0.000 , 0.000) pixels\n"));
  EXPECT_TRUE(sink.log().contains("AlignByPhaseCorrelation: Shift of image # 2 is (2.000 , 0.000) pixels\n"));
  // Another method code aligns nothing.
  auto e = TextureImage(v), f = TextureImage(WaveTexture(3, 0));
  TImage* other[] = {e.get(), f.get()};
  const std::vector<ImageShift> none = AlignImages(other, 2, 2, 2.0f / 3.0f, 0.0f, 0.0f, nullptr, false);
  ASSERT_EQ(none.size(), 2u);
  EXPECT_EQ(none[1].x, 0.0f);

  // A maximum within 10 pixels of the border keeps its whole pixel: a shift
  // of 23.3 pixels puts the peak 9 pixels from the edge of a 64-pixel area;
  // one of 18.3 pixels is fitted.
  auto g = TextureImage(v), h = TextureImage(WaveTexture(-23.3, 0));
  const FPoint far = CalculateCCImageShift(*g, *h, kAllOfIt, kAllOfIt, true);
  EXPECT_EQ(far.x, -23.0);
  const FPoint near = CalculateCCImageShift(*g, *TextureImage(WaveTexture(-18.3, 0)), kAllOfIt, kAllOfIt, true);
  EXPECT_NEAR(near.x, -18.3, 0.05);
}

// A 256-pixel view of a field of smooth blobs (widths 2 to 4 pixels, signed
// heights) that goes on past every edge, its content moved by (dx, dy)
// pixels: nothing repeats over the image or any part of it, as in a
// micrograph.
std::unique_ptr<TImage> SmoothField(double dx, double dy) {
  constexpr int n = 256;
  std::mt19937 generator(33);
  std::uniform_real_distribution<double> place(-30.0, n + 30.0), width(2.0, 4.0), height(-1.0, 1.0);
  std::vector<float> v(size_t(n) * n, 1.5f);
  for (int k = 0; k < 2000; ++k) {
    const double cx = place(generator) + dx, cy = place(generator) + dy, s = width(generator), a = height(generator);
    const int reach = int(5.0 * s);
    for (int y = std::max(0, int(cy) - reach); y <= std::min(n - 1, int(cy) + reach); ++y)
      for (int x = std::max(0, int(cx) - reach); x <= std::min(n - 1, int(cx) + reach); ++x)
        v[size_t(y) * n + x] += float(a * std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (2.0 * s * s)));
  }
  return std::make_unique<TImage>(n, n, v.data(), 90.0f, FloatData);
}

// The edges of an area cut out of such images stay put while the content
// drifts; they must not pull the measured shifts towards zero. (The phase
// correlation is cut off at 0.2 cycles per pixel, where the blobs' spectrum
// ends: past it the whitened spectrum holds nothing but rounding.)
TEST(ImageShifts, SmoothContentThatDoesNotRepeatKeepsItsDrift) {
  const std::vector<std::pair<double, double>> drift{{0, 0}, {2.3, -1.4}, {0.65, 1.8}, {-1.7, 0.35}, {3.1, 2.45}};
  constexpr float kCutoff = 0.4f;
  for (AlignmentMethod method : {0, 1}) {
    SCOPED_TRACE(method);
    std::vector<std::unique_ptr<TImage>> series;
    std::vector<TImage*> images;
    for (auto [dx, dy] : drift) {
      series.push_back(SmoothField(dx, dy));
      images.push_back(series.back().get());
    }
    CapturingMessageSink sink;
    // The central 204 pixels, each image onto its aligned predecessor.
    const std::vector<ImageShift> shifts =
        AlignImages(images.data(), int(images.size()), method, kCutoff, 0.0f, 0.0f, nullptr, false);
    ASSERT_EQ(shifts.size(), drift.size());
    for (size_t i = 1; i < drift.size(); ++i) {
      EXPECT_NEAR(shifts[i].x, drift[i].first, 0.05) << i;
      EXPECT_NEAR(shifts[i].y, drift[i].second, 0.05) << i;
    }
    // Two images over the whole of them.
    auto first = SmoothField(0, 0), second = SmoothField(2.3, -1.4);
    const FPoint s = AlignTwoImages(first.get(), second.get(), method, kCutoff, 0.0f, 0.0f);
    EXPECT_NEAR(s.x, 2.3, 0.05);
    EXPECT_NEAR(s.y, -1.4, 0.05);
  }
}

TEST(ImageShifts, ParabolicPeak) {
  // Samples of -(x - 0.3)^2 - (y + 0.2)^2 around (5, 7).
  TMatrix m;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m(r, c) = -std::pow(c - 1 - 0.3, 2) - std::pow(r - 1 + 0.2, 2);
  FPoint p{5.0, 7.0};
  FindParabolicPeakPosition(p, m);
  EXPECT_NEAR(p.x, 5.3, 1e-6);
  EXPECT_NEAR(p.y, 6.8, 1e-6);
}

// The array forms against numpy: the phase correlation cut off at a third
// of a cycle per pixel, the correlation normalised by both norms; both in
// centred order (numpy's fftshift), like the correlation images.
TEST(ArrayCorrelations, MatchNumpy) {
  const std::vector<float> a = WaveTexture(0, 0), b = WaveTexture(2, -5);
  TArray A(kEdge, kEdge, RealArraySpace, a.data()), B(kEdge, kEdge, RealArraySpace, b.data());
  std::unique_ptr<TArray> phase(PhaseCorrelate(A, B)), cross(CrossCorrelate(A, B));
  ASSERT_TRUE(phase && cross);
  const QString arrange = QStringLiteral("out = np.fft.fftshift(r)\n");
  const auto phaseReference = NumpyResult(
      QStringLiteral("n = %1\n"
                     "A = np.fft.fft2(ins[0].reshape(n, n).astype(np.float64)); B = np.fft.fft2(ins[1].reshape(n, n))\n"
                     "k = np.fft.fftfreq(n) * n; k[n // 2] = n // 2\n"
                     "KX, KY = np.meshgrid(k / n, k / n)\n"
                     "keep = (KX ** 2 + KY ** 2 <= 0.11111112) & ~((KX == 0) & (KY == 0))\n"
                     "P = np.where(keep, np.conj(A) * B, 0)\n"
                     "r = np.fft.ifft2(P / (np.abs(P) + 0.01)).real\n")
              .arg(kEdge) +
          arrange,
      {a, b});
  const auto crossReference = NumpyResult(QStringLiteral("n = %1\n"
                                                         "a = ins[0].reshape(n, n).astype(np.float64); b = ins[1].reshape(n, n)\n"
                                                         "A = np.fft.fft2(a) / np.linalg.norm(a); B = np.fft.fft2(b) / np.linalg.norm(b)\n"
                                                         "r = np.fft.ifft2(np.conj(A) * B).real\n")
                                              .arg(kEdge) +
                                              arrange,
                                          {a, b});
  if (!phaseReference || !crossReference) GTEST_SKIP() << "numpy is not available";
  for (size_t i = 0; i < phaseReference->size(); ++i) {
    ASSERT_NEAR(phase->data[i], (*phaseReference)[i], 1e-4f) << i;
    ASSERT_NEAR(cross->data[i], (*crossReference)[i], 1e-5f) << i;
  }
  TArray small(8, 8, RealArraySpace);
  EXPECT_EQ(PhaseCorrelate(A, small), nullptr);
  EXPECT_EQ(CrossCorrelate(A, small), nullptr);
}

TEST(ArrayCorrelations, UncalibratedCutoffAndFocusFlag) {
  // An uncalibrated cut-off of 2/3 keeps a third of a cycle per pixel: the
  // image form equals the array form.
  const std::vector<float> a = WaveTexture(0, 0), b = WaveTexture(2, -5);
  auto first = TextureImage(a), second = TextureImage(b);
  TArray A(kEdge, kEdge, RealArraySpace, a.data()), B(kEdge, kEdge, RealArraySpace, b.data());
  std::unique_ptr<TImage> image(PhaseCorrelate(*first, *second, kAllOfIt, kAllOfIt, 2.0f / 3.0f, 0.0f, 0.0f, false));
  std::unique_ptr<TArray> array(PhaseCorrelate(A, B));
  ASSERT_TRUE(image && array);
  for (int i = 0; i < kEdge * kEdge; ++i) ASSERT_NEAR(image->GetArray()->data[i], array->data[i], 1e-6f) << i;

  // The focus flag searches, gives no correlation, changes neither image and
  // says nothing.
  CapturingMessageSink sink;
  EXPECT_EQ(PhaseCorrelate(*first, *second, kAllOfIt, kAllOfIt, 2.0f / 3.0f, 0.0f, 0.0f, true), nullptr);
  EXPECT_TRUE(sink.messages().isEmpty());
  EXPECT_EQ(std::vector<float>(first->GetArray()->data, first->GetArray()->data + kEdge * kEdge), a);
  EXPECT_EQ(std::vector<float>(second->GetArray()->data, second->GetArray()->data + kEdge * kEdge), b);
  second->mRealSpace = false;
  EXPECT_EQ(PhaseCorrelate(*first, *second, kAllOfIt, kAllOfIt, 2.0f / 3.0f, 0.0f, 0.0f, true), nullptr);
  EXPECT_EQ(sink.messages(), QStringList{QStringLiteral("Images need to be real")});
}

// ---- series from files ----

struct SeriesFolder {
  QTemporaryDir dir;
  std::vector<std::pair<double, double>> drift{{0, 0}, {1.3, -0.7}, {2.45, 0.35}, {-1.15, 2.2}};
  TIERecord record;
  std::vector<TImage*> shown;
  AlignedImagesShower previous;

  SeriesFolder() {
    previous = SetAlignedImagesShower([this](const TIERecord&, std::vector<TImage*>& images) {
      shown = images;
      images.clear();
    });
    record.directory = dir.path();
    record.baseName = QStringLiteral("focus_");
    record.extension = QStringLiteral(".tif");
    record.numberFormat = 1;
    record.firstIndex = 1;
    record.increment = 1;
    record.numImages = int(drift.size());
    record.imageFileFormat = 1;
    record.sampling = 0.5f;
    // The cross-correlation peak is as wide as the texture's grain, and its
    // fit follows sub-pixel drifts to a few hundredths of a pixel.
    record.alignmentMethod = 0;
    record.phaseCorrelationCutoff = 0.6f;
    record.exportImageShifts = true;
  }
  ~SeriesFolder() {
    SetAlignedImagesShower(previous);
    for (TImage* image : shown) delete image;
  }
  void writeTiffs() {
    for (int i = 0; i < int(drift.size()); ++i) {
      auto image = TextureImage(WaveTexture(drift[size_t(i)].first, drift[size_t(i)].second, kEdge, 50));
      QString path = SeriesImagePath(record, i);
      ASSERT_TRUE(image->Save(path, FloatData, false, kFloatTiffFile)) << path.toStdString();
    }
  }
  // Each image is aligned onto its predecessor, which already lies on the
  // first image: its shift is its whole drift.
  void expectRecovered(const std::vector<double>& lines) {
    ASSERT_EQ(lines.size(), 2 * drift.size());
    EXPECT_EQ(lines[0], 0.0);
    EXPECT_EQ(lines[1], 0.0);
    for (size_t i = 1; i < drift.size(); ++i) {
      EXPECT_NEAR(lines[2 * i], drift[i].first, 0.05) << i;
      EXPECT_NEAR(lines[2 * i + 1], drift[i].second, 0.05) << i;
    }
  }
};

// The shift file read as numpy.loadtxt reads it (falls back to the program's
// own reading when numpy is missing, which still checks the lines).
std::vector<double> ReadShiftFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray text = file.readAll();
  std::vector<double> values;
  for (const QByteArray& line : text.split('\n')) {
    if (line.isEmpty()) continue;
    const QList<QByteArray> fields = line.split('\t');
    EXPECT_EQ(fields.size(), 2) << line.toStdString();
    for (const QByteArray& f : fields) values.push_back(f.toDouble());
    EXPECT_EQ(QString::asprintf("%.4f\t%.4f", fields[0].toDouble(), fields[1].toDouble()).toLatin1(), line);
  }
  EXPECT_TRUE(text.endsWith('\n'));
  QProcess python;
  python.start("/usr/bin/python3", {"-c", "import numpy, sys; a = numpy.loadtxt(sys.argv[1]); print(a.shape)", path});
  if (python.waitForFinished(30000) && python.exitCode() == 0)
    EXPECT_EQ(python.readAllStandardOutput().trimmed(), QString::asprintf("(%d, 2)", int(values.size() / 2)).toLatin1());
  return values;
}

TEST(SeriesAlignment, NumberedTiffsAndMultiImageMrcRecoverTheDrift) {
  {
    SeriesFolder series;
    series.writeTiffs();
    CapturingMessageSink sink;
    AlignImageSeries(&series.record);
    ASSERT_EQ(series.shown.size(), series.drift.size()) << sink.messages().join("|").toStdString();
    EXPECT_EQ(series.shown[0]->mCalibrationX, 0.5f);
    EXPECT_EQ(series.shown[0]->mCalibrationUnit, 1);
    series.expectRecovered(ReadShiftFile(series.dir.filePath("focus__ImageShifts.txt")));
    EXPECT_TRUE(sink.log().contains("Saving Image Shifts to File: "));
  }
  {
    SeriesFolder series;
    auto stack = std::make_unique<TImageStack>();
    for (auto [dx, dy] : series.drift) stack->AddImage(TextureImage(WaveTexture(dx, dy, kEdge, 50)).release());
    const QString mrc = series.dir.filePath("series.mrc");
    ASSERT_TRUE(stack->Save(mrc));
    series.record.imageStack = new TImageStack(mrc);
    series.record.baseName = QStringLiteral("series");
    series.record.isMultiImageFile = true;
    CapturingMessageSink sink;
    AlignImageSeries(&series.record);
    EXPECT_EQ(series.record.imageStack, nullptr);
    ASSERT_EQ(series.shown.size(), series.drift.size());
    series.expectRecovered(ReadShiftFile(series.dir.filePath("series_ImageShifts.txt")));
  }
}

TEST(SeriesAlignment, StopsAtUnreadableFilesAndCancels) {
  CapturingMessageSink sink;
  {
    SeriesFolder series;
    series.writeTiffs();
    series.record.imageFileFormat = 6;
    AlignImageSeries(&series.record);
    EXPECT_TRUE(series.shown.empty());
    EXPECT_EQ(sink.messages().back(), QStringLiteral("Canceled. Could not open file focus_01.tif"));
  }
  {
    SeriesFolder series;
    series.writeTiffs();
    QFile::remove(SeriesImagePath(series.record, 2));
    AlignImageSeries(&series.record);
    EXPECT_TRUE(series.shown.empty());
    EXPECT_EQ(sink.messages().back(), QStringLiteral("Canceled. Could not open file focus_03.tif"));
    EXPECT_FALSE(QFile::exists(series.dir.filePath("focus__ImageShifts.txt")));
  }
}

// A stop made during the alignment cancels it; the alignment takes it back
// when it is the one work, and leaves it to the script whose step it is. A
// stop made before it began is none of its own unless a script made it.
TEST(SeriesAlignment, AStopCancelsAndStaysForTheScriptWhoseStepItIs) {
  const struct {
    const char* name;
    bool inScript, beforeTheStart;
    bool canceled, stopAfter;
  } cases[] = {
      {"a stop left from before, alone", false, true, false, false},
      {"a stop in the first event pass, alone", false, false, true, false},
      {"a stop in the first event pass, in a script", true, false, true, true},
      {"the script's stop from before the step", true, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CapturingMessageSink sink;
    SeriesFolder series;
    series.writeTiffs();
    std::optional<WorkScope> script;
    if (c.inScript) script.emplace(QStringLiteral("the script \"a\""));
    bool first = true;
    EngineHooks hooks;
    hooks.handleEvents = [&] {
      if (!c.beforeTheStart && std::exchange(first, false)) gAbort = true;
    };
    const EngineHooks previous = SetEngineHooks(hooks);
    if (c.beforeTheStart) gAbort = true;
    AlignImageSeries(&series.record);
    SetEngineHooks(previous);
    EXPECT_EQ(gAbort.load(), c.stopAfter);
    EXPECT_EQ(series.shown.empty(), c.canceled);
    EXPECT_EQ(sink.log().contains("Canceled"), c.canceled) << sink.log().toStdString();
    gAbort = false;
  }
}

TEST(SeriesAlignment, ImageStackFromNumberedFiles) {
  SeriesFolder series;
  series.record.baseName = QStringLiteral("img_");
  series.record.numberFormat = 2;
  series.record.firstIndex = 3;
  series.record.numImages = 5;
  series.record.increment = 2;
  for (int number : {3, 5, 7}) {
    QString path = series.dir.filePath(QString::asprintf("img_%03d.tif", number));
    ASSERT_TRUE(TextureImage(WaveTexture(number, 0))->Save(path, FloatData, false, kFloatTiffFile));
  }
  CapturingMessageSink sink;
  std::unique_ptr<TImageStack> stack(CreateImageStack(&series.record));
  ASSERT_NE(stack, nullptr);
  EXPECT_EQ(stack->NumberOfImages(), 3);
  EXPECT_EQ(stack->mName, QStringLiteral("img_"));

  series.record.numImages = 0;
  stack.reset(CreateImageStack(&series.record));
  ASSERT_NE(stack, nullptr);
  EXPECT_EQ(stack->NumberOfImages(), 0);

  // The third file unreadable: both messages name it, and there is no stack.
  series.record.numImages = 5;
  QFile broken(series.dir.filePath("img_007.tif"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
  broken.write("not an image");
  broken.close();
  EXPECT_EQ(CreateImageStack(&series.record), nullptr);
  const QString text = QStringLiteral("Canceled. Could not create an Image from file: img_007.tif");
  EXPECT_EQ(sink.messages().back(), text);
  EXPECT_TRUE(sink.log().contains(text + '\n'));

  struct Refused {
    int increment, format;
  } refused[] = {{0, 2}, {-1, 2}, {2, 3}, {2, -1}};
  for (const Refused& r : refused) {
    series.record.increment = r.increment;
    series.record.numberFormat = r.format;
    const int before = int(sink.messages().size());
    EXPECT_EQ(CreateImageStack(&series.record), nullptr) << r.increment << " " << r.format;
    EXPECT_EQ(int(sink.messages().size()), before + 1);
  }
}

} // namespace

namespace preprocessing_test {

std::unique_ptr<TImage> Ramp(float low, float high) {
  std::vector<float> v(16);
  for (int i = 0; i < 16; ++i) v[size_t(i)] = low + (high - low) * float(i) / 15.0f;
  return std::make_unique<TImage>(4, 4, v.data(), 90.0f, FloatData);
}

float Pixel(TImage& image, int i) { return image.GetArray()->data[i]; }

// The normalisations and the positive shift of the reconstructions' input.
TEST(SeriesPreprocessing, NormalisationsAndPositiveValues) {
  auto a = Ramp(1.0f, 3.0f); // mean 2
  image_normalize(a.get());
  EXPECT_NEAR(Pixel(*a, 0), -0.5f, 1e-6f);
  EXPECT_NEAR(Pixel(*a, 15), 0.5f, 1e-6f);
  EXPECT_NEAR(a->mMean, 2.0, 1e-6);

  struct Case {
    float low, high, value;  // value < 0: the two-argument form
    float first;             // pixel 0 afterwards
  } cases[] = {
      {1.0f, 3.0f, -1.0f, 0.5f},    // divided by the mean 2
      {-1.0f, 1.0f, -1.0f, 0.0f},   // mean 0: 1 added
      {1.0f, 3.0f, 2.05f, 1.0f},    // mean within 0.1 of the value: unchanged
      {1.0f, 3.0f, 4.0f, 0.25f},    // divided by the value
      {1.0f, 3.0f, 0.0005f, 2.0f},  // a value near 0: 1 added
  };
  for (const Case& c : cases) {
    auto image = Ramp(c.low, c.high);
    if (c.value < 0.0f) image_normalize(image.get(), nullptr);
    else image_normalize(image.get(), nullptr, c.value);
    EXPECT_NEAR(Pixel(*image, 0), c.first, 1e-6f) << c.low << " " << c.value;
  }

  auto negative = Ramp(-2.0f, 1.0f);
  image_onlyPositiveValue(negative.get());
  EXPECT_NEAR(Pixel(*negative, 0), 0.001f, 1e-6f);
  EXPECT_NEAR(Pixel(*negative, 15), 3.001f, 1e-5f);
  auto positive = Ramp(0.5f, 1.0f);
  image_onlyPositiveValue(positive.get());
  EXPECT_EQ(Pixel(*positive, 0), 0.5f);
}

} // namespace preprocessing_test
