// The correlation and convolution commands of the image window: the shift
// and rotation they log, the names of their results, convolution by a
// centred delta, deconvolution of a Gaussian blur against numpy, the
// refusals, and the calibration from a ruler.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>

#include <cmath>
#include <random>
#include <vector>

#include "core/drawing/TLine.h"
#include "core/numeric/TArray.h"
#include "image/ImagePairs.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "gui/ImageChoiceDialogs.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"
#include "tests/image/ui/window/ImageCommandTestSupport.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/image/ui/window/NumpyReference.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

class ImageCorrelationCommandsTest : public ::testing::Test {
protected:
  void SetUp() override { PrepareImageWindowTest(); }
  void TearDown() override { CloseAllImageWindows(); }
};

// A field of Gaussian blobs at random places; pixel (x, y) of the image
// moved by (sx, sy) with wrap-around is pixel (x - sx, y - sy) of the original.
std::vector<float> BlobField(int w, int h, int sx = 0, int sy = 0) {
  std::mt19937 generator(5);
  std::uniform_real_distribution<double> place(0.0, 1.0);
  std::vector<float> values(size_t(w) * h, 0.0f);
  for (int n = 0; n < 30; ++n) {
    const double cx = place(generator) * w, cy = place(generator) * h, a = 1.0 + place(generator);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        double dx = std::fabs(((x - sx) % w + w) % w - cx), dy = std::fabs(((y - sy) % h + h) % h - cy);
        dx = std::min(dx, w - dx);
        dy = std::min(dy, h - dy);
        values[size_t(y) * w + x] += float(a * std::exp(-(dx * dx + dy * dy) / 18.0));
      }
  }
  return values;
}

TImageWindow* ShowValues(const std::vector<float>& values, int w, int h, const char* name) {
  auto* image = new TImage(w, h, values.data(), 90.0f, FloatData);
  image->SetName(name);
  image->mModified = false;
  return DisplayInWindow(image);
}

// Answers an image-choice dialog with the two entries.
void ChooseImages(int first, int second, std::function<void(QDialog*)> more = {}) {
  WhenDialogShows([=](QDialog* d) {
    d->findChild<QComboBox*>("firstImage")->setCurrentIndex(first);
    d->findChild<QComboBox*>("secondImage")->setCurrentIndex(second);
    if (more) more(d);
    d->accept();
  });
}

} // namespace

TEST_F(ImageCorrelationCommandsTest, CrossAndPhaseCorrelationLogTheShiftBetweenTheImages) {
  const int w = 128, h = 96;
  TImageWindow* original = ShowValues(BlobField(w, h), w, h, "original");
  ShowValues(BlobField(w, h, 7, -3), w, h, "moved");
  // The shift of the first image against the second, w/2 - x and h/2 - y
  // for the maximum at (x, y); the second image moved 7 pixels right and 3
  // rows up gives -7, 3.
  for (const char* code : {"ccrl", "PCor"}) {
    SCOPED_TRACE(code);
    CapturingMessageSink sink;
    ChooseImages(0, 1);
    TImage* result = RunWindowCommand(original, code);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetName(), QString(code == std::string("ccrl") ? "Correlation of original with moved"
                                                                   : "Phase Correlation of original with moved"));
    EXPECT_EQ(sink.log(), "Shift between images: -7, 3 (original relative to moved) , Rotation: 0.00\n");

    CapturingMessageSink self;
    ChooseImages(0, 0);
    ASSERT_NE(RunWindowCommand(original, code), nullptr);
    EXPECT_EQ(self.log(), "Shift between images: 0, 0 (original relative to original) , Rotation: 0.00\n");
  }

  // A stack of the two images correlated with the original: each image's
  // line says which way its shift goes, the moved one's as the pair's the
  // other way round.
  auto* stack = new TImageStack();
  for (const int step : {0, 1}) stack->AddImage(new TImage(w, h, BlobField(w, h, 7 * step, -3 * step).data(), 90.0f, FloatData));
  stack->mName = QStringLiteral("pair.mrc");
  stack->Display();
  auto* stackWindow = dynamic_cast<TImageWindow*>(stack->mWindow);
  ASSERT_NE(stackWindow, nullptr);
  for (const char* code : {"ccrl", "PCor"}) {
    SCOPED_TRACE(code);
    CapturingMessageSink sink;
    ChooseImagesByTitle(QStringLiteral("pair.mrc"), QStringLiteral("original"));
    ASSERT_NE(RunWindowCommand(stackWindow, code), nullptr);
    EXPECT_EQ(sink.log(), "Shift between image #0 in stack and image: 0, 0 (image #0 relative to original) , Rotation: 0.00\n"
                          "Shift between image #1 in stack and image: 7, -3 (image #1 relative to original) , Rotation: 0.00\n");
  }
}

TEST_F(ImageCorrelationCommandsTest, CorrelationNamesAndRefusals) {
  const int w = 64, h = 64;
  TImageWindow* a = ShowValues(BlobField(w, h), w, h, "");
  TImageWindow* b = ShowValues(BlobField(w, h, 2, 5), w, h, "b");
  ShowValues(BlobField(32, 32), 32, 32, "small");
  ChooseImages(0, 1);
  TImage* correlation = RunWindowCommand(a, "ccrl");
  ASSERT_NE(correlation, nullptr);
  EXPECT_EQ(correlation->GetName(), "Correlation of untitled with b");
  // The shown correlation is Correlate's image as it is.
  std::unique_ptr<TImage> direct(Correlate(a->GetImage(), b->GetImage()));
  EXPECT_EQ(PixelValues(correlation), PixelValues(direct.get()));

  for (const char* code : {"ccrl", "PCor"}) {
    CapturingMessageSink sink;
    ChooseImages(0, 2);
    const int windows = ImageWindows().size();
    EXPECT_EQ(RunWindowCommand(a, code), nullptr);
    EXPECT_EQ(ImageWindows().size(), windows);
    EXPECT_TRUE(sink.messages().contains("Images need to have the same dimensions"));
    EXPECT_TRUE(sink.log().isEmpty());
  }
  // The phase correlation's number fields refuse text that is not a number.
  CapturingMessageSink sink;
  WhenDialogShows([](QDialog* d) {
    d->findChild<QLineEdit*>("cutoff")->setText("abc");
    d->accept();
    EXPECT_TRUE(d->isVisible());
    d->reject();
  });
  EXPECT_EQ(RunWindowCommand(a, "PCor"), nullptr);
  EXPECT_TRUE(sink.messages().contains("Frequency cut-off needs a number: \"abc\" is not one."));
}

// The correlation images the window shows are numpy's, zero shift at
// (w/2, h/2): the cross-correlation fftshift(ifft2(conj(A) B)) / (|a| |b|),
// the autocorrelation the same of the image with itself, and the phase
// correlation's maximum where numpy's cross-correlation has it. Images
// wider than high and higher than wide, odd sizes, shifts of either sign.
TEST_F(ImageCorrelationCommandsTest, CorrelationImagesAreNumpysTheRightWayUp) {
  struct Case {
    int w, h, sx, sy;
  } cases[] = {{48, 32, 5, 9}, {32, 48, -7, 4}, {45, 27, 6, -8}};
  const QString numpy = QStringLiteral("w, h = %1, %2\n"
                                       "a = ins[0].reshape(h, w).astype(np.float64)\n"
                                       "b = ins[1].reshape(h, w).astype(np.float64)\n"
                                       "def corr(a, b):\n"
                                       "    c = np.fft.ifft2(np.conj(np.fft.fft2(a)) * np.fft.fft2(b)).real\n"
                                       "    return np.fft.fftshift(c) / (np.linalg.norm(a) * np.linalg.norm(b))\n"
                                       "out = np.concatenate([corr(a, b).ravel(), corr(a, a).ravel()])\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << ", shift " << c.sx << ", " << c.sy);
    const std::vector<float> first = BlobField(c.w, c.h), second = BlobField(c.w, c.h, c.sx, c.sy);
    TImageWindow* original = ShowValues(first, c.w, c.h, "original");
    ShowValues(second, c.w, c.h, "moved");
    ChooseImages(0, 1);
    TImage* cross = RunWindowCommand(original, "ccrl");
    ChooseImages(0, 1);
    TImage* phase = RunWindowCommand(original, "PCor");
    TImage* autocorrelation = RunWindowCommand(original, "acrl");
    ASSERT_NE(cross, nullptr);
    ASSERT_NE(phase, nullptr);
    ASSERT_NE(autocorrelation, nullptr);
    const int ex = c.w / 2 + c.sx, ey = c.h / 2 + c.sy;
    for (TImage* result : {cross, phase}) {
      int x = 0, y = 0;
      result->GetArray()->Max(&x, &y);
      EXPECT_EQ(x, ex) << result->GetName().toStdString();
      EXPECT_EQ(y, ey) << result->GetName().toStdString();
    }
    const auto reference = NumpyResult(numpy.arg(c.w).arg(c.h), {first, second});
    if (!reference) GTEST_SKIP() << "numpy is not available";
    const size_t n = size_t(c.w) * c.h;
    ASSERT_EQ(reference->size(), 2 * n);
    const std::vector<float> crossValues = PixelValues(cross), autoValues = PixelValues(autocorrelation);
    ASSERT_EQ(crossValues.size(), n);
    ASSERT_EQ(autoValues.size(), n);
    for (size_t i = 0; i < n; ++i) {
      ASSERT_NEAR(crossValues[i], (*reference)[i], 2e-5f) << "cross-correlation, pixel " << i;
      ASSERT_NEAR(autoValues[i], (*reference)[n + i], 2e-5f) << "autocorrelation, pixel " << i;
    }
    CloseAllImageWindows();
  }
}

TEST_F(ImageCorrelationCommandsTest, AutocorrelationPeaksAtTheCentreWithValueOne) {
  const int w = 64, h = 48;
  TImageWindow* window = ShowValues(BlobField(w, h), w, h, "blobs");
  TImage* result = RunWindowCommand(window, "acrl");
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->GetName(), "AutoCorrelation Function of blobs");
  int x = 0, y = 0;
  const float peak = result->GetArray()->Max(&x, &y);
  EXPECT_EQ(x, w / 2);
  EXPECT_EQ(y, h / 2);
  EXPECT_NEAR(peak, 1.0f, 1e-4f);
}

TEST_F(ImageCorrelationCommandsTest, ConvolvingWithACentredDeltaIsTheIdentity) {
  const int w = 64, h = 48;
  std::vector<float> source = BlobField(w, h);
  TImageWindow* window = ShowValues(source, w, h, "blobs");
  std::vector<float> delta(size_t(w) * h, 0.0f);
  delta[size_t(h / 2) * w + w / 2] = 1.0f;
  ShowValues(delta, w, h, "delta");
  ChooseImages(0, 1, [](QDialog* d) {
    EXPECT_FALSE(d->findChild<QGroupBox*>("noise")->isVisible());
    d->findChild<QCheckBox*>("shiftCenter")->setChecked(true);
  });
  TImage* result = RunWindowCommand(window, "Conv");
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->GetName(), "Convoluted blobs");
  const std::vector<float> out = PixelValues(result);
  ASSERT_EQ(out.size(), source.size());
  for (size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], source[i], 1e-4f) << i;
}

TEST_F(ImageCorrelationCommandsTest, DeconvolutionUndoesAGaussianBlurLikeNumpy) {
  const int w = 64, h = 64;
  std::vector<float> source = BlobField(w, h);
  std::vector<float> psf(size_t(w) * h, 0.0f);
  double sum = 0.0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double r2 = double((x - w / 2) * (x - w / 2) + (y - h / 2) * (y - h / 2));
      psf[size_t(y) * w + x] = float(std::exp(-r2 / 4.0));
      sum += psf[size_t(y) * w + x];
    }
  for (float& v : psf) v = float(v / sum);
  auto sourceImage = std::make_unique<TImage>(w, h, source.data(), 90.0f, FloatData);
  auto psfImage = std::make_unique<TImage>(w, h, psf.data(), 90.0f, FloatData);
  std::unique_ptr<TImage> blurredImage(Convolve(sourceImage.get(), psfImage.get(), true));
  const std::vector<float> blurred = PixelValues(blurredImage.get());

  TImageWindow* window = ShowValues(blurred, w, h, "blurred");
  ShowValues(psf, w, h, "psf");
  ChooseImages(0, 1, [](QDialog* d) {
    EXPECT_EQ(d->findChild<QLineEdit*>("lambda")->text(), "0.01");
    d->findChild<QCheckBox*>("shiftCenter")->setChecked(true);
  });
  TImage* result = RunWindowCommand(window, "DCnv");
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->GetName(), "De-Convoluted blurred");
  const std::vector<float> restored = PixelValues(result);

  auto distance = [&](const std::vector<float>& v) {
    double d = 0.0;
    for (size_t i = 0; i < v.size(); ++i) d += double(v[i] - source[i]) * double(v[i] - source[i]);
    return std::sqrt(d);
  };
  EXPECT_LT(distance(restored), 0.5 * distance(blurred));

  const auto reference = NumpyResult(QStringLiteral("w = h = 64\n"
                                                    "b = ins[0].reshape(h, w); p = ins[1].reshape(h, w)\n"
                                                    "p = np.roll(p, (-(h // 2), -(w // 2)), axis=(0, 1))\n"
                                                    "F = np.fft.fft2(b); P = np.fft.fft2(p)\n"
                                                    "out = np.fft.ifft2(F * np.conj(P) / (np.abs(P) ** 2 + 0.01)).real\n"),
                                     {blurred, psf});
  if (!reference) GTEST_SKIP() << "numpy is not available";
  ASSERT_EQ(reference->size(), restored.size());
  for (size_t i = 0; i < restored.size(); ++i) ASSERT_NEAR(restored[i], (*reference)[i], 2e-4f) << i;
}

TEST_F(ImageCorrelationCommandsTest, ConvolutionWithNothingToListEndsWithAMessage) {
  TImageWindow* window = ShowValues(BlobField(32, 32), 32, 32, "blobs");
  SetImageWindowLister(nullptr);
  CapturingMessageSink sink;
  WhenDialogShows([](QDialog* d) {
    EXPECT_EQ(d->findChild<QComboBox*>("firstImage")->count(), 0);
    d->accept();
  });
  const int windows = ImageWindows().size();
  window->handleCommand(int(CommandCode("Conv")));
  InstallImageWindows();
  EXPECT_EQ(ImageWindows().size(), windows);
  EXPECT_TRUE(sink.messages().contains("There is no image to choose"));
}

TEST_F(ImageCorrelationCommandsTest, CalibratingFromARulerSetsImageAndRuler) {
  TImage* image = IndexImage(200, 200, "ruled");
  TImageWindow* window = DisplayInWindow(image);
  FPoint a{20.0, 50.0}, b{120.0, 50.0};
  TLine line(a, b, window, nullptr);
  auto* ruler = new TRuler(&line);
  window->AddObject(ruler);
  // Objects added to an image window do not become current; a ruler drawn
  // with the ruler tool does.
  window->SetCurrentObject(ruler);
  bool enabled = false;
  window->GetCommandStatus(CommandCode("clbr"), &enabled, nullptr);
  EXPECT_TRUE(enabled);

  // Cancel changes nothing.
  AnswerDialog({{"calibratedLength", "5"}}, false);
  window->handleCommand(int(CommandCode("clbr")));
  EXPECT_EQ(image->mCalibrationUnit, 0);
  EXPECT_EQ(ruler->mCalibrationUnit, 0);

  WhenDialogShows([](QDialog* d) {
    auto* length = d->findChild<QLineEdit*>("calibratedLength");
    length->setText("5");
    Q_EMIT length->textEdited("5");
    d->findChild<QRadioButton*>("nanometer")->setChecked(true);
    d->accept();
  });
  window->handleCommand(int(CommandCode("clbr")));
  EXPECT_FLOAT_EQ(image->mCalibrationX, 0.05f);
  EXPECT_EQ(image->mCalibrationUnit, 2);
  EXPECT_FLOAT_EQ(ruler->mCalibrationFactor, 0.05f);
  EXPECT_EQ(ruler->mCalibrationUnit, 2);
  char info[256] = {};
  ruler->GetObjectInfoText(info);
  EXPECT_TRUE(QString::fromUtf8(info).startsWith("Ruler=5.00nm")) << info;
}
