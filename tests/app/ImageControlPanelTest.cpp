// The image-control panel on a ramp image: the transfer line it renders,
// its buttons, the look-up-table bar's band, survey modes, slices, and
// what happens when its image goes away.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <memory>
#include <limits>
#include <vector>

#include "gui/QuorinGlobals.h"
#include "gui/TImageControlWindow.h"
#include "gui/TInfoWindow.h"
#include "gui/TLUTDisplay.h"
#include "gui/TToolWindow.h"
#include "gui/TWindow.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "gui/TColorTableFrame.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A 256 x 8 image whose column x holds the value x, shown in a window.
std::unique_ptr<TImage> RampImage(TWindow& window) {
  std::vector<float> values(256 * 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 256; ++x) values[y * 256 + x] = float(x);
  auto image = std::make_unique<TImage>(256, 8, values.data(), 90.0f, FloatData);
  image->SetWindow(&window);
  image->mDisplayed = true;
  image->Update(true);
  return image;
}

// The grey level the transfer line gives the display level i (0..255).
int ExpectedLevel(int i, double k, double b) {
  double y;
  if (k > 0) y = k * i + 255.0 * ((1 + k) * b - k);
  else if (k < 0) y = k * i + (1 - k) * 255.0 * b;
  else y = 255.0;
  return int(std::lround(std::clamp(y, 0.0, 255.0)));
}

int Pixel(const TImage& image, int x) { return image.GetQImage()->pixelIndex(x, 3); }

void SendMouse(QWidget* w, QEvent::Type type, int x, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  const QPointF p(x, w->height() / 2);
  QMouseEvent event(type, p, w->mapToGlobal(p), Qt::LeftButton,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, modifiers);
  QCoreApplication::sendEvent(w, &event);
}

class ImageControlPanelTest : public ::testing::Test {
protected:
  ImageControlPanelTest() { gNotifyImageRemoved = NotifyImageRemoved; }
  ~ImageControlPanelTest() override { gNotifyImageRemoved = nullptr; }

  KeepGlobal keepTool{gToolWindow};
  KeepGlobal keepInfo{gInfoWindow};
  KeepGlobal keepControl{gImageControlWindow};
  TImageControlWindow panel;
  TWindow window;

  QSlider* contrast() { return panel.findChild<QSlider*>("contrast"); }
  QSlider* brightness() { return panel.findChild<QSlider*>("brightness"); }
};

} // namespace

TEST_F(ImageControlPanelTest, SlidersRenderTheTransferLine) {
  auto image = RampImage(window);
  DrawImageDisplaySettings(image.get());
  ASSERT_EQ(panel.Image(), image.get());
  EXPECT_EQ(contrast()->value(), 50);
  EXPECT_EQ(brightness()->value(), 50);
  EXPECT_FLOAT_EQ(panel.Contrast(), 1.0f);
  EXPECT_FLOAT_EQ(panel.Brightness(), 0.5f);
  EXPECT_EQ(panel.findChild<QLineEdit*>("black")->text(), "0");
  EXPECT_EQ(panel.findChild<QLineEdit*>("white")->text(), "255");
  EXPECT_EQ(panel.findChild<QLabel*>("maxValue")->text(), "255");
  for (int x = 0; x < 256; ++x) ASSERT_EQ(Pixel(*image, x), x) << "identity at " << x;

  const struct {
    int contrast, brightness;
  } cases[] = {{50, 50}, {70, 50}, {30, 40}, {50, 80}, {0, 25}, {85, 65}, {20, 90}};
  for (const auto& c : cases) {
    contrast()->setValue(c.contrast);
    brightness()->setValue(c.brightness);
    const double k = std::tan(kPi / 2 * c.contrast / 100.0), b = c.brightness / 100.0;
    EXPECT_NEAR(panel.Contrast(), k, 1e-5);
    EXPECT_NEAR(panel.Brightness(), b, 1e-6);
    EXPECT_NEAR(image->mContrast, k, 1e-5);
    for (int x = 0; x < 256; ++x)
      ASSERT_NEAR(Pixel(*image, x), ExpectedLevel(x, panel.Contrast(), panel.Brightness()), 0)
          << c.contrast << "/" << c.brightness << " at " << x;
  }
}

TEST_F(ImageControlPanelTest, InvertKeepsLaterContrastsNegative) {
  auto image = RampImage(window);
  DrawImageDisplaySettings(image.get());
  panel.findChild<QPushButton*>("invert")->click();
  EXPECT_FLOAT_EQ(panel.Contrast(), -1.0f);
  for (int x : {0, 100, 255}) EXPECT_EQ(Pixel(*image, x), 255 - x);
  contrast()->setValue(70);
  EXPECT_NEAR(panel.Contrast(), -std::tan(kPi / 2 * 0.7), 1e-5);
  EXPECT_LT(image->mContrast, 0.0f);
  EXPECT_EQ(Pixel(*image, 0), ExpectedLevel(0, panel.Contrast(), 0.5));
  EXPECT_EQ(Pixel(*image, 200), ExpectedLevel(200, panel.Contrast(), 0.5));
  panel.findChild<QPushButton*>("reset")->click();
  EXPECT_FLOAT_EQ(panel.Contrast(), 1.0f);
  EXPECT_EQ(Pixel(*image, 77), 77);
}

TEST_F(ImageControlPanelTest, BandOnTheBarNarrowsTheLimits) {
  auto image = RampImage(window);
  DrawImageDisplaySettings(image.get());
  TLUTDisplay* bar = panel.LUTDisplay();
  const int W = bar->width();
  ASSERT_EQ(W, 80);

  // Four pixels wide: nothing changes.
  SendMouse(bar, QEvent::MouseButtonPress, 10);
  SendMouse(bar, QEvent::MouseMove, 13);
  SendMouse(bar, QEvent::MouseButtonRelease, 13);
  EXPECT_FLOAT_EQ(panel.DisplayMinimum(), 0.0f);
  EXPECT_FLOAT_EQ(panel.DisplayMaximum(), 255.0f);

  // The whole bar: the top limit moves in by one pixel's worth.
  SendMouse(bar, QEvent::MouseButtonPress, 0);
  SendMouse(bar, QEvent::MouseMove, W - 1);
  SendMouse(bar, QEvent::MouseButtonRelease, W - 1);
  EXPECT_FLOAT_EQ(panel.DisplayMinimum(), 0.0f);
  EXPECT_FLOAT_EQ(panel.DisplayMaximum(), 255.0f * (W - 1) / W);

  // A band over the middle half.
  SendMouse(bar, QEvent::MouseButtonPress, 20);
  SendMouse(bar, QEvent::MouseMove, 60);
  SendMouse(bar, QEvent::MouseButtonRelease, 60);
  const float span = 255.0f * (W - 1) / W;
  EXPECT_FLOAT_EQ(panel.DisplayMinimum(), span * 20 / W);
  EXPECT_FLOAT_EQ(panel.DisplayMaximum(), span * 60 / W);
  EXPECT_FLOAT_EQ(image->mBlackLimit, panel.DisplayMinimum());
  EXPECT_EQ(Pixel(*image, 255), 255);
  EXPECT_EQ(Pixel(*image, 0), 0);
}

TEST_F(ImageControlPanelTest, ApplyResetSurveyAndProgramSetLevels) {
  auto image = RampImage(window);
  DrawImageDisplaySettings(image.get());
  panel.findChild<QLineEdit*>("black")->setText("abc");
  panel.findChild<QLineEdit*>("white")->setText("127.5");
  const float black = image->mBlackLimit, white = image->mWhiteLimit;
  {
    // Text that is no number is refused by its label and changes nothing.
    CapturingMessageSink sink;
    panel.findChild<QPushButton*>("apply")->click();
    EXPECT_EQ(sink.messages().join(" | ").toStdString(), "Black needs a number: \"abc\" is not one.");
    EXPECT_EQ(image->mBlackLimit, black);
    EXPECT_EQ(image->mWhiteLimit, white);
  }
  panel.findChild<QLineEdit*>("black")->setText(" 0 ");
  panel.findChild<QPushButton*>("apply")->click();
  EXPECT_FLOAT_EQ(image->mBlackLimit, 0.0f);
  EXPECT_FLOAT_EQ(image->mWhiteLimit, 127.5f);
  EXPECT_EQ(Pixel(*image, 200), 255);

  // Reset after a survey change restores the new mode's limits.
  panel.findChild<QRadioButton*>("crossHair")->click();
  EXPECT_EQ(image->mSurveyMode, kSurveyCrossHair);
  EXPECT_FLOAT_EQ(panel.DisplayMinimum(), image->mCrossHairMinimum);
  setMinMaxDisplayLevels(10.0f, 20.0f);
  EXPECT_FLOAT_EQ(image->mWhiteLimit, 20.0f);
  panel.findChild<QPushButton*>("reset")->click();
  EXPECT_FLOAT_EQ(image->mBlackLimit, image->mCrossHairMinimum);
  EXPECT_FLOAT_EQ(image->mWhiteLimit, image->mCrossHairMaximum);

  // A contrast that moves the slider is replaced by the slider's value;
  // a brightness never is.
  setContrastDisplayLevel(1.2f);
  EXPECT_EQ(contrast()->value(), 56);
  EXPECT_NEAR(panel.Contrast(), std::tan(kPi / 2 * 0.56), 1e-5);
  setBrightnessDisplayLevel(0.434f);
  EXPECT_EQ(brightness()->value(), 43);
  EXPECT_FLOAT_EQ(panel.Brightness(), 0.434f);
}

// An image whose display limits were never set (a simulated image handed
// over before its first display) shows its data's range as Black and White.
TEST_F(ImageControlPanelTest, AnImageWithoutLimitsShowsItsDataRange) {
  std::vector<float> values(16 * 16);
  for (size_t i = 0; i < values.size(); ++i) values[i] = 0.1356f + 3.5001f * float(i) / float(values.size() - 1);
  auto image = std::make_unique<TImage>(16, 16, values.data(), 90.0f, FloatData);
  image->SetWindow(&window);
  image->mBlackLimit = image->mWhiteLimit = 0.0f;
  panel.SetImage(image.get());
  EXPECT_NEAR(panel.findChild<QLineEdit*>("black")->text().toFloat(), 0.1356f, 1e-4);
  EXPECT_NEAR(panel.findChild<QLineEdit*>("white")->text().toFloat(), 3.6357f, 1e-4);
  EXPECT_FLOAT_EQ(panel.DisplayMinimum(), 0.1356f);
}

TEST_F(ImageControlPanelTest, TakingOverAndForgettingImages) {
  auto image = RampImage(window);
  DrawImageDisplaySettings(image.get());
  image->mContrast = 2.0f; // changed behind the panel's back
  DrawImageDisplaySettings(image.get(), false);
  EXPECT_FLOAT_EQ(panel.Contrast(), 1.0f);
  DrawImageDisplaySettings(image.get(), true);
  EXPECT_FLOAT_EQ(panel.Contrast(), 2.0f);

  // A one-pixel-high image (a line plot's row) is not taken over.
  TImage row(16, 1, nullptr, 90.0f, FloatData);
  row.mDisplayed = true;
  row.Update(true);
  DrawImageDisplaySettings(&row, true);
  EXPECT_EQ(panel.Image(), image.get());

  // The image goes: the panel forgets it and shows the defaults.
  panel.findChild<QLineEdit*>("black")->setText("42");
  image.reset();
  EXPECT_EQ(panel.Image(), nullptr);
  EXPECT_EQ(panel.findChild<QLineEdit*>("black")->text(), "0");
  EXPECT_EQ(panel.findChild<QLineEdit*>("white")->text(), "255");
  EXPECT_EQ(contrast()->value(), 50);
  // Without an image every control does nothing.
  panel.findChild<QPushButton*>("invert")->click();
  contrast()->setValue(80);
  EXPECT_FLOAT_EQ(panel.Contrast(), 1.0f);
}

TEST_F(ImageControlPanelTest, SlicesOfAStack) {
  TImageStack stack;
  for (int i = 0; i < 3; ++i) {
    std::vector<float> v(64, float(i));
    v[0] = 10.0f;
    stack.AddImage(new TImage(8, 8, v.data(), 90.0f, FloatData));
  }
  TImage* first = stack.GetImage(0);
  first->SetWindow(&window);
  first->mDisplayed = true;
  first->Update(true);
  DrawImageDisplaySettings(first);
  auto* index = panel.findChild<QSpinBox*>("imageIndex");
  EXPECT_TRUE(index->isEnabled());
  EXPECT_EQ(index->maximum(), 3);
  EXPECT_EQ(panel.findChild<QLabel*>("imageDepth_2")->text(), "3");
  for (int outside : {0, 4}) {
    panel.setImageSlice(outside);
    EXPECT_EQ(stack.mCurrentPosition, 0);
  }
  TImage* second = stack.GetImage(1);
  second->SetWindow(&window);
  second->mDisplayed = true;
  second->Update(true);
  panel.setImageSlice(2);
  EXPECT_EQ(stack.mCurrentPosition, 1);
  EXPECT_EQ(panel.Image(), stack.mCurrentImage);
}

TEST_F(ImageControlPanelTest, StripsAndHueCircle) {
  auto* pick = panel.findChild<TColorTableFrame*>("PickColors");
  ASSERT_NE(pick, nullptr);
  ASSERT_EQ(pick->mColors.size(), 256);
  QFile file(SourceTreePath("tests/app/fixtures/hue_circle.txt"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  QTextStream in(&file);
  for (int j = 0; j < 256; ++j) {
    int r, g, b;
    in >> r >> g >> b;
    ASSERT_EQ(pick->mColors[j], qRgb(r, g, b)) << "hue entry " << j;
  }
  auto* scale = panel.findChild<TColorTableFrame*>("ColorScale");
  EXPECT_EQ(scale->mColors[200], qRgb(200, 200, 200));
  EXPECT_TRUE(panel.findChild<TColorTableFrame*>("OutputScale")->mRotatable);
  QCloseEvent close;
  QCoreApplication::sendEvent(&panel, &close);
  EXPECT_FALSE(close.isAccepted());
}

TEST_F(ImageControlPanelTest, PanelsStackAtTheTopLeft) {
  // The fixture's panel stays aside; a stacked set is made here.
  gImageControlWindow = nullptr;
  TToolWindow palette;
  TInfoWindow info;
  TImageControlWindow stacked;
  palette.show();
  info.show();
  stacked.show();
  EXPECT_EQ(info.geometry().top(), palette.geometry().bottom() + 1 + 24);
  EXPECT_EQ(stacked.geometry(), QRect(2, info.geometry().bottom() + 1 + 24, 152, 412));
  auto image = RampImage(window);
  stacked.DrawImageDisplaySettings(image.get(), true);
  stacked.findChild<QSlider*>("contrast")->setValue(62);
  stacked.findChild<QSlider*>("brightness")->setValue(45);
  info.WriteCursorInfo(120, 4, 120.0f);
  info.WriteRectInfo(256, 8);
  QCoreApplication::processEvents();
  SaveScreenshot(&stacked, "image_control_panel");
  SaveScreenshot(&info, "info_panel_stacked");
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QPixmap desk = screen->grabWindow(0, 0, 0, 170, 720);
    const QString folder = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR");
    if (!folder.isEmpty() && !desk.isNull()) desk.save(folder + "/panels_stacked.png");
  }
}

// The data range of a shown transform is the one its survey found; taking
// the image over again (its window made, shown, activated) reads it without
// another pass over the pixels until the pixels change.
TEST_F(ImageControlPanelTest, TheDataRangeIsTheOneTheSurveyFound) {
  std::vector<float> values(32 * 32);
  for (size_t i = 0; i < values.size(); ++i) values[i] = float((i * 13) % 7);
  auto image = std::make_unique<TImage>(32, 32, values.data(), 90.0f, FloatData);
  ASSERT_TRUE(image->FFT());
  image->SetWindow(&window);
  image->mDisplayed = true;
  image->Update(true);
  TArray& a = *image->GetArray();
  const float lo = a.cachedMin, hi = a.cachedMax;
  panel.SetImage(image.get());
  EXPECT_EQ(panel.findChild<QLabel*>("minValue")->text(), QString::number(lo, 'g', 6));
  EXPECT_EQ(panel.findChild<QLabel*>("maxValue")->text(), QString::number(hi, 'g', 6));

  // A value written behind the statistics' back is not seen: no rescan.
  a.data[2 * 5] = 1e6f;
  a.data[2 * 7] = -1e6f;
  panel.SetImage(image.get());
  EXPECT_EQ(panel.findChild<QLabel*>("minValue")->text(), QString::number(lo, 'g', 6));
  EXPECT_EQ(panel.findChild<QLabel*>("maxValue")->text(), QString::number(hi, 'g', 6));

  // Pixels changed as the program changes them are seen.
  a.InvalidateStatistics();
  image->Update(true);
  panel.SetImage(image.get());
  EXPECT_EQ(panel.findChild<QLabel*>("maxValue")->text(), QString::number(a.Max(), 'g', 6));
  EXPECT_EQ(panel.findChild<QLabel*>("minValue")->text(), QString::number(a.Min(), 'g', 6));
}

// A ramp with a NaN pixel shows the levels it is drawn with, made from its
// finite pixels, and its finite extremes; an image of NaN alone shows no
// extremes and one level.
TEST_F(ImageControlPanelTest, AnImageWithNaNShowsTheLevelsItIsDrawnWith) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const bool allNaN : {false, true}) {
    SCOPED_TRACE(allNaN ? "all NaN" : "ramp with a NaN pixel");
    std::vector<float> values(37 * 23);
    for (size_t i = 0; i < values.size(); ++i) values[i] = allNaN ? nan : float(1 + 31 * (i % 37) + 51 * (i / 37));
    values[11 * 37 + 18] = nan;
    auto image = std::make_unique<TImage>(37, 23, values.data(), 90.0f, FloatData);
    image->SetWindow(&window);
    image->mDisplayed = true;
    image->Update(true);
    panel.SetImage(image.get());
    const auto text = [&](const char* name) { return panel.findChild<QWidget*>(name)->property("text").toString(); };
    EXPECT_EQ(text("black"), allNaN ? "0" : "1");
    EXPECT_EQ(text("white"), allNaN ? "0" : "2239");
    EXPECT_EQ(text("minValue"), allNaN ? "nan" : "1");
    EXPECT_EQ(text("maxValue"), allNaN ? "nan" : "2239");
    EXPECT_EQ(image->mBlackLimit, text("black").toFloat());
    EXPECT_EQ(image->mWhiteLimit, text("white").toFloat());
  }
}
