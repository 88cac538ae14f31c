// The Fourier filter commands (their dialogs' defaults and units, the values
// that reach the filters, the asked strength), the statistics reports and the
// rotational averages, against numpy where it counts.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "core/messaging/FourCharCode.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TSelection.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/image/ui/window/ImageCommandTestSupport.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/image/ui/window/NumpyReference.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

class ImageFilterCommandsTest : public ::testing::Test {
protected:
  void SetUp() override { PrepareImageWindowTest(); }
  void TearDown() override { CloseAllImageWindows(); }
};

TImage* RandomFilterInput(int width, int height, const char* name, unsigned seed = 3) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> uniform(1.0f, 3.0f);
  std::vector<float> values(size_t(width) * height);
  for (float& v : values) v = uniform(generator);
  auto* image = new TImage(width, height, values.data(), 90.0f, FloatData);
  image->SetName(name);
  image->mModified = false;
  return image;
}

void Calibrate(TImage* image, float sampling, CalibrationUnit unit) {
  image->mCalibrationX = image->mCalibrationY = sampling;
  image->mCalibrationUnit = unit;
  image->UpdateCalibrationUnitString();
}

QString FieldOrLabelText(QDialog* d, const char* name) {
  if (auto* e = d->findChild<QLineEdit*>(name)) return e->text();
  if (auto* l = d->findChild<QLabel*>(name)) return l->text();
  return {};
}

// Answers the next dialog: sets the fields given, ticks the soft edge when
// asked, and presses OK (or Cancel).
void AnswerFilterDialog(std::vector<std::pair<const char*, QString>> fields, bool softEdge = false, bool ok = true) {
  WhenDialogShows([fields, softEdge, ok](QDialog* d) {
    for (const auto& [name, value] : fields) d->findChild<QLineEdit*>(name)->setText(value);
    if (auto* box = d->findChild<QCheckBox*>("useSoftEdge")) box->setChecked(softEdge);
    if (ok) d->accept();
    else d->reject();
  });
}

} // namespace

TEST_F(ImageFilterCommandsTest, DialogsStartFromTheDefaultWidthInTheImagesUnits) {
  struct Case {
    const char* what;
    float sampling;
    CalibrationUnit unit;
    int selection; // side of a centred selection, 0 for none
    const char* value;
    const char* unitText;
    const char* halfWidth;
  };
  const Case cases[] = {
      {"0.1 A per pixel", 0.1f, kAngstrom, 0, "1.25", "1/Angstrom", "256"},
      {"0.01 nm per pixel", 0.01f, kNanometer, 0, "1.25", "1/Angstrom", "256"},
      {"pixels", 1.0f, kPixels, 0, "64", "Pixels", "256"},
      {"pixels with a 128 selection", 1.0f, kPixels, 128, "64", "Pixels", "64"},
  };
  for (const Case& c : cases) {
    for (const char* code : {"GLPF", "ALPF"}) {
      SCOPED_TRACE(std::string(c.what) + " " + code);
      TImage* image = RandomFilterInput(512, 512, "cal");
      Calibrate(image, c.sampling, c.unit);
      TImageWindow* window = DisplayInWindow(image);
      if (c.selection) window->SetSelection(RectSelection(window, 100, 100, c.selection, c.selection));
      QString value, unit, half, halfHeight, title;
      WhenDialogShows([&](QDialog* d) {
        value = FieldOrLabelText(d, "radius");
        unit = FieldOrLabelText(d, "unit");
        half = FieldOrLabelText(d, "width");
        halfHeight = FieldOrLabelText(d, "height");
        title = d->windowTitle();
        d->reject();
      });
      EXPECT_EQ(RunHandledCommand(window, code), nullptr) << "Cancel makes nothing";
      EXPECT_EQ(value, QString::fromLatin1(c.value));
      EXPECT_EQ(unit, QString::fromLatin1(c.unitText));
      EXPECT_EQ(half, QString::fromLatin1(c.halfWidth));
      EXPECT_EQ(halfHeight, QString::fromLatin1(c.halfWidth));
      EXPECT_EQ(title, std::string(code) == "GLPF" ? QStringLiteral("Gaussian Low Pass Filter")
                                                   : QStringLiteral("Annular Low Pass Filter"));
      CloseAllImageWindows();
    }
  }
}

TEST_F(ImageFilterCommandsTest, GaussianLowPassEqualsNumpyWithTheWidthInFourierPixels) {
  TImage* image = RandomFilterInput(64, 64, "noisy");
  TImageWindow* window = DisplayInWindow(image);
  // 8 Fourier pixels of a 64-pixel image: 0.125 cycles per pixel.
  AnswerFilterDialog({{"radius", QStringLiteral("8")}});
  TImage* filtered = RunHandledCommand(window, "GLPF");
  ASSERT_NE(filtered, nullptr);
  EXPECT_EQ(filtered->GetName(), QStringLiteral("Gaussian Low Pass Filtered noisy"));
  EXPECT_FALSE(filtered->GetArray()->isComplex);
  const auto reference = NumpyResult(QStringLiteral("img = ins[0].reshape(64, 64).astype(np.float64)\n"
                                                    "f = np.fft.fftfreq(64)\n"
                                                    "k2 = f[None, :] ** 2 + f[:, None] ** 2\n"
                                                    "out = np.fft.ifft2(np.fft.fft2(img) * np.exp(-k2 / 0.125 ** 2)).real"),
                                     {PixelValues(image)});
  if (!reference) GTEST_SKIP() << "numpy not available";
  EXPECT_LT(RelativeError(PixelValues(filtered), *reference), 1e-5);
}

TEST_F(ImageFilterCommandsTest, AnnularEdgeIsTruncatedAndOnlyUsedWhenTicked) {
  struct Case {
    const char* edge;
    bool ticked;
    int16_t expectedEdge;
  };
  for (const Case c : {Case{"2.7", true, 2}, Case{"5", false, 0}}) {
    SCOPED_TRACE(c.edge);
    TImage* image = RandomFilterInput(64, 64, "noisy");
    TImageWindow* window = DisplayInWindow(image);
    AnswerFilterDialog({{"radius", QStringLiteral("10")}, {"edgeWidth", QString::fromLatin1(c.edge)}}, c.ticked);
    TImage* filtered = RunHandledCommand(window, "AHPF");
    ASSERT_NE(filtered, nullptr);
    TImage expected(image, nullptr);
    expected.AnnularHighPassFilter(10.0f / 64.0f, c.expectedEdge, false);
    EXPECT_EQ(PixelValues(filtered), PixelValues(&expected));
    CloseAllImageWindows();
  }
}

TEST_F(ImageFilterCommandsTest, AdjustableStrengthTakesAPositiveNumberUpTo100AndRefusesTheRest) {
  TImage* image = RandomFilterInput(64, 64, "noisy");
  TImageWindow* window = DisplayInWindow(image);
  // Above the prompt's 10 is allowed.
  WhenDialogShows([](QDialog* d) {
    for (QLineEdit* e : d->findChildren<QLineEdit*>()) e->setText(QStringLiteral("20"));
    d->accept();
  });
  TImage* filtered = RunHandledCommand(window, "BGSA");
  ASSERT_NE(filtered, nullptr);
  EXPECT_EQ(filtered->GetName(), QStringLiteral("Background Subtracted Filtered noisy"));
  std::unique_ptr<TImage> expected(TImage(image, nullptr).BackgroundSubtractFilter(20.0f));
  ASSERT_TRUE(expected);
  EXPECT_EQ(PixelValues(filtered), PixelValues(expected.get()));

  // The prompt refuses the rest itself and stays open for another value.
  for (const char* bad : {"abc", "0", "-1", "1e400", "101"}) {
    SCOPED_TRACE(bad);
    CapturingMessageSink sink;
    bool stayedOpen = false;
    WhenDialogShows([bad, &stayedOpen](QDialog* d) {
      for (QLineEdit* e : d->findChildren<QLineEdit*>()) e->setText(QString::fromLatin1(bad));
      d->accept();
      stayedOpen = d->isVisible() && d->result() != QDialog::Accepted;
      d->reject();
    });
    EXPECT_EQ(RunHandledCommand(window, "WfAd"), nullptr);
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(sink.messages().size(), 1);
    EXPECT_TRUE(sink.messages().front().endsWith("(allowed: above 0 to 100)") ||
                sink.messages().front().contains("needs a number"))
        << sink.messages().front().toStdString();
  }
}

TEST_F(ImageFilterCommandsTest, StatisticsReportsMatchNumpy) {
  // A 7 x 5 fixture of quarter steps, so the means print exactly.
  std::vector<float> values(35);
  for (int i = 0; i < 35; ++i) values[size_t(i)] = float((i * 13) % 17) * 0.25f - 1.0f;
  values[23] = 9.5f;
  auto* image = new TImage(7, 5, values.data(), 90.0f, FloatData);
  image->SetName("fixture");
  TImageWindow* window = DisplayInWindow(image);
  const auto stats = NumpyResult(QStringLiteral("a = ins[0].reshape(5, 7).astype(np.float64)\n"
                                                "iy, ix = np.unravel_index(a.argmin(), a.shape)\n"
                                                "jy, jx = np.unravel_index(a.argmax(), a.shape)\n"
                                                "out = [a.min(), ix, iy, a.max(), jx, jy, a.mean(), a.std(), a.sum()]"),
                                 {values});
  if (!stats) GTEST_SKIP() << "numpy not available";
  const std::vector<float>& s = *stats;
  char minMax[256], meanStdv[256], all[256];
  std::snprintf(minMax, sizeof minMax, "Min = %f at (%d,%d)\nMax = %f at (%d,%d)\n", s[0], int(s[1]), int(s[2]), s[3],
                int(s[4]), int(s[5]));
  std::snprintf(meanStdv, sizeof meanStdv, "Mean = %f\nStdv = %.2f\n", s[6], s[7]);
  std::snprintf(all, sizeof all, "%sMean = %f\nStdv = %.2f\nSum = %.2f\n", minMax, s[6], s[7], s[8]);
  const struct {
    const char* code;
    const char* text;
  } cases[] = {{"mnmx", minMax}, {"mndv", meanStdv}, {"stat", all}};
  for (const auto& c : cases) {
    CapturingMessageSink sink;
    window->handleCommand(int(CommandCode(c.code)));
    EXPECT_EQ(sink.log(), QString::fromLatin1(c.text)) << c.code;
  }
}

TEST_F(ImageFilterCommandsTest, SumOfALargeImageIsExactToDoublePrecision) {
  TImage* image = RandomFilterInput(4096, 4096, "large", 11);
  TImageWindow* window = DisplayInWindow(image);
  CapturingMessageSink sink;
  window->handleCommand(int(FourCharCode("stat")));
  const QString log = sink.log();
  const int at = log.indexOf(QStringLiteral("Sum = "));
  ASSERT_GE(at, 0);
  const double sum = log.mid(at + 6).trimmed().toDouble();
  // numpy's double sum comes back as two floats, the sum and its remainder.
  const auto reference = NumpyResult(QStringLiteral("s = ins[0].astype(np.float64).sum()\n"
                                                    "hi = np.float32(s)\n"
                                                    "out = [hi, s - np.float64(hi)]"),
                                     {PixelValues(image)});
  if (!reference) GTEST_SKIP() << "numpy not available";
  const double expected = double((*reference)[0]) + double((*reference)[1]);
  EXPECT_NEAR(sum, expected, 1e-9 * expected);
}

namespace {

// numpy's ring rule: bins of rounded distance from (w/2, h/2) over the
// non-zero pixels, min(w, h)/2 of them in a profile of w/2, written back by
// linear interpolation on the distance (0 beyond w/2 - 1).
const char* kRingsPython = R"(
def rings(img):
    h, w = img.shape
    B = min(w, h) // 2
    n = w // 2
    y, x = np.mgrid[0:h, 0:w]
    d = np.sqrt((x - w // 2) ** 2 + (y - h // 2) ** 2.0)
    b = (d + 0.5).astype(int)
    ok = (img != 0) & (b < B)
    s = np.bincount(b[ok], weights=img[ok].astype(np.float64), minlength=B)[:B]
    c = np.bincount(b[ok], minlength=B)[:B]
    prof = np.zeros(n)
    prof[:B] = np.where(c > 0, s / np.maximum(c, 1), 0.0)
    i = np.minimum(np.floor(d).astype(int), n - 1)
    f = d - np.floor(d)
    val = np.where(i + 1 < n, (1 - f) * prof[i] + f * prof[np.minimum(i + 1, n - 1)], prof[i])
    return np.where(d > n - 1, 0.0, val)
)";

} // namespace

TEST_F(ImageFilterCommandsTest, RotationalAveragesFollowTheRingRule) {
  struct Case {
    const char* code;
    int width, height;
    bool transform; // average a Fourier transform in FFT order (its intensity)
    const char* prefix;
  };
  const Case cases[] = {
      {"az2d", 64, 64, false, "Rotational Average of "},
      {"az2d", 40, 40, true, "Rotational Average of "},
      {"az2s", 64, 48, false, "2D Split Plane Rotational Average of "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + std::to_string(c.width));
    TImage* image = RandomFilterInput(c.width, c.height, "rings", unsigned(c.width));
    // Some zero pixels, which are missing data.
    for (int i = 0; i < c.width * c.height; i += 7) image->GetArray()->data[i] = 0.0f;
    TImageWindow* window = DisplayInWindow(image);
    if (c.transform) {
      window = qobject_cast<TImageWindow*>(RunHandledCommand(window, "fft ")->GetWindow());
      image = window->GetImage();
    }
    const std::vector<float> before = PixelValues(image);
    TImage* average = RunHandledCommand(window, c.code);
    ASSERT_NE(average, nullptr);
    EXPECT_EQ(average->GetName(), QString::fromLatin1(c.prefix) + image->GetName());
    EXPECT_TRUE(average->mRealSpace);
    EXPECT_FALSE(average->GetArray()->isComplex);
    EXPECT_EQ(PixelValues(image), before);
    const int w = c.width, h = c.height;
    QString input = QStringLiteral("img = ins[0].reshape(%1, %2)\n").arg(h).arg(w);
    if (c.transform)
      input = QStringLiteral("z = ins[0].reshape(%1, %2, 2).astype(np.float64)\n"
                             "img = np.roll(z[..., 0] ** 2 + z[..., 1] ** 2, (%1 // 2, %2 // 2), axis=(0, 1))\n")
                  .arg(h)
                  .arg(w);
    QString result = QStringLiteral("out = rings(img)\n");
    if (std::string(c.code) == "az2s")
      result = QStringLiteral("out = np.concatenate([img[:, :%1], rings(img)[:, %1:]], axis=1)\n").arg(w / 2);
    const auto reference = NumpyResult(QString::fromLatin1(kRingsPython) + input + result, {before});
    if (!reference) GTEST_SKIP() << "numpy not available";
    EXPECT_LT(RelativeError(PixelValues(average), *reference), 1e-5);
    if (std::string(c.code) == "az2s") {
      const std::vector<float> after = PixelValues(average);
      for (int y = 0; y < h; ++y)
        EXPECT_EQ(std::memcmp(&after[size_t(y) * w], &before[size_t(y) * w], size_t(w / 2) * sizeof(float)), 0) << y;
    }
    CloseAllImageWindows();
  }
}
