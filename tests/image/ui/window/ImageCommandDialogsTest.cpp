// The parameter dialogs of the image commands: the linked fields of the
// scale dialog, the rotate dialog's answers, the unsharp mask against numpy,
// the pad record, and the dialogs that list the image windows (order,
// preselection, equal titles, the forms at their sizes).

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>

#include <cmath>
#include <random>
#include <vector>

#include "gui/ImageCommandDialogs.h"
#include "image/ui/dialogs/TUnsharpMaskDialog.h"
#include "image/TImage.h"
#include "gui/ImageChoiceDialogs.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"
#include "tests/image/ui/window/ImageCommandTestSupport.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/image/ui/window/NumpyReference.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/ClippedTexts.h"

namespace {

class ImageCommandDialogsTest : public ::testing::Test {
protected:
  void SetUp() override { PrepareImageWindowTest(); }
  void TearDown() override {
    CloseAllImageWindows();
    InstallImageWindows();
  }
};

QString Field(QDialog& dialog, const char* name) { return dialog.findChild<QLineEdit*>(name)->text(); }

// Types into a field as the user would (textEdited fires).
void Type(QDialog& dialog, const char* name, const QString& text) {
  auto* edit = dialog.findChild<QLineEdit*>(name);
  edit->setText(text);
  Q_EMIT edit->textEdited(text);
}

} // namespace

TEST_F(ImageCommandDialogsTest, ScaleFieldsFollowEachOther) {
  std::unique_ptr<TImage> wide(IndexImage(400, 300));
  {
    TScaleImageDialog dialog(wide.get());
    EXPECT_EQ(Field(dialog, "widthInPixels"), "400");
    EXPECT_EQ(Field(dialog, "heightInPercent"), "100");
    Type(dialog, "widthInPixels", "200");
    EXPECT_EQ(Field(dialog, "widthInPercent"), "50");
    EXPECT_EQ(Field(dialog, "heightInPercent"), "50");
    EXPECT_EQ(Field(dialog, "heightInPixels"), "150");
    Type(dialog, "heightInPixels", "10");
    EXPECT_EQ(Field(dialog, "heightInPercent"), "3.33333");
    EXPECT_EQ(Field(dialog, "widthInPercent"), "3.33333");
    EXPECT_EQ(Field(dialog, "widthInPixels"), "13");
  }
  {
    TScaleImageDialog dialog(wide.get());
    dialog.findChild<QCheckBox*>("keepAspectRatio")->setChecked(false);
    Type(dialog, "widthInPixels", "200");
    EXPECT_DOUBLE_EQ(dialog.widthOfImageInPercent(), 50.0);
    EXPECT_DOUBLE_EQ(dialog.heightOfImageInPercent(), 100.0);
    Type(dialog, "heightInPercent", "abc");
    EXPECT_EQ(dialog.heightOfImageInPercent(), 0.0);
    // OK refuses it by its label and the dialog stays open.
    dialog.show();
    CapturingMessageSink sink;
    dialog.accept();
    EXPECT_EQ(sink.messages().join(" | ").toStdString(),
              "Scale in Percent, Height needs a number: \"abc\" is not one.");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
  }
  std::unique_ptr<TImage> flat(IndexImage(512, 256));
  TScaleImageDialog dialog(flat.get());
  Type(dialog, "widthInPercent", "33");
  EXPECT_EQ(Field(dialog, "widthInPixels"), "169");
  EXPECT_EQ(Field(dialog, "heightInPercent"), "33");
  EXPECT_EQ(Field(dialog, "heightInPixels"), "85");
  Type(dialog, "widthInPercent", "12.5");
  EXPECT_EQ(Field(dialog, "heightInPercent"), "12.5");
}

TEST_F(ImageCommandDialogsTest, RotateDialogDefaultsToCounterClockwise) {
  TRotateImageDialog dialog;
  EXPECT_EQ(dialog.angle(), 0.0);
  EXPECT_EQ(dialog.direction(), -1);
  dialog.findChild<QLineEdit*>("angle")->setText("30");
  EXPECT_EQ(dialog.angle() * dialog.direction(), -30.0);
  dialog.findChild<QRadioButton*>("clockwise")->setChecked(true);
  EXPECT_EQ(dialog.direction(), 1);
  // An angle that is no number is refused by its label.
  dialog.show();
  dialog.findChild<QLineEdit*>("angle")->setText("3O");
  CapturingMessageSink sink;
  dialog.accept();
  EXPECT_EQ(sink.messages().join(" | ").toStdString(), "Rotate needs a number: \"3O\" is not one.");
  EXPECT_TRUE(dialog.isVisible());
}

TEST_F(ImageCommandDialogsTest, UnsharpMaskMatchesNumpyAndStartsAtSigmaTwo) {
  const int w = 64, h = 48;
  std::mt19937 generator(3);
  std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
  std::vector<float> values(size_t(w) * h);
  for (float& v : values) v = uniform(generator);
  values[20] = 9.0f; // a bright pixel near the top edge: the blur wraps around
  auto* source = new TImage(w, h, values.data(), 90.0f, FloatData);
  TUnsharpMaskDialog dialog(source);
  EXPECT_EQ(dialog.sigma(), 2.0);
  EXPECT_EQ(dialog.k(), 0.5);
  EXPECT_EQ(dialog.findChild<QLabel*>("sigmaValue")->text(), "2");
  EXPECT_EQ(dialog.findChild<QLabel*>("kValue")->text(), "0.5");
  EXPECT_EQ(dialog.findChild<QSlider*>("sigmaSlider")->value(), 2);
  EXPECT_EQ(dialog.findChild<QSlider*>("sigmaSlider")->maximum(), 4);
  EXPECT_EQ(dialog.findChild<QSlider*>("multiplicationFactorSlider")->value(), 5);
  EXPECT_EQ(dialog.size(), QSize(1060, 850));
  SaveScreenshot(&dialog, "unsharp_mask_dialog");

  const auto reference = NumpyResult(QStringLiteral("w, h, s, k = 64, 48, 2.0, 0.5\n"
                                                    "S = ins[0].reshape(h, w).astype(np.float64)\n"
                                                    "y, x = np.mgrid[0:h, 0:w]\n"
                                                    "r2 = (x - w // 2) ** 2 + (y - h // 2) ** 2\n"
                                                    "g = np.where(r2 < 9 * s * s, np.exp(-r2 / (s * s)), 0.0)\n"
                                                    "g = np.roll(g / g.sum(), (-(h // 2), -(w // 2)), axis=(0, 1))\n"
                                                    "B = np.fft.ifft2(np.fft.fft2(S) * np.fft.fft2(g)).real\n"
                                                    "out = S + k * (S - B)\n"),
                                     {values});
  const std::vector<float> result = PixelValues(dialog.resultImage());
  if (reference) {
    ASSERT_EQ(reference->size(), result.size());
    for (size_t i = 0; i < result.size(); ++i) ASSERT_NEAR(result[i], (*reference)[i], 1e-5f) << i;
  }
  dialog.findChild<QSlider*>("multiplicationFactorSlider")->setValue(0);
  EXPECT_EQ(dialog.findChild<QLabel*>("kValue")->text(), "0.0");
  const std::vector<float> unchanged = PixelValues(dialog.resultImage());
  for (size_t i = 0; i < values.size(); ++i) ASSERT_NEAR(unchanged[i], values[i], 1e-6f);
  if (!reference) GTEST_SKIP() << "numpy is not available";
}

TEST_F(ImageCommandDialogsTest, PadDialogEditsTheRecord) {
  struct Case {
    const char* width;
    const char* value;
    bool mean;
    int expectedWidth;
    float expectedValue;
    const char* message;  // a refusal stores nothing
  } cases[] = {{"600", "1e3", false, 600, 1000.0f, ""},
               {"600", "7", true, 600, -2.0f, ""},
               {"600", "x", true, 600, -2.0f, ""},  // the value is not used
               {"wide", "5", false, 512, -2.0f, "Width needs a whole number: \"wide\" is not one."},
               {"600.5", "5", false, 512, -2.0f, "Width needs a whole number: \"600.5\" is not one."},
               {"600", "x", false, 512, -2.0f, "Pad with specified value needs a number: \"x\" is not one."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.width) + " " + c.value);
    CapturingMessageSink sink;
    TNewPaddedImageDialogRecord record{512, 400, -2.0f, false};
    TNewPaddedImageDialog dialog(&record);
    EXPECT_EQ(Field(dialog, "width"), "512");
    EXPECT_EQ(Field(dialog, "height"), "400");
    EXPECT_EQ(Field(dialog, "value"), "0");
    EXPECT_TRUE(dialog.findChild<QRadioButton*>("padWithValue")->isChecked());
    dialog.findChild<QLineEdit*>("width")->setText(c.width);
    dialog.findChild<QLineEdit*>("value")->setText(c.value);
    dialog.findChild<QRadioButton*>("padWithMean")->setChecked(c.mean);
    dialog.accept();
    EXPECT_EQ(sink.messages().join(" | ").toStdString(), std::string(c.message));
    EXPECT_EQ(record.width, c.expectedWidth);
    EXPECT_EQ(record.height, 400);
    EXPECT_EQ(record.value, c.expectedValue);
    EXPECT_EQ(record.padWithMean, c.mean && !*c.message);
  }
  TNewPaddedImageDialogRecord record{512, 400, 3.0f, false};
  TNewPaddedImageDialog dialog(&record);
  dialog.findChild<QLineEdit*>("width")->setText("9");
  dialog.reject();
  EXPECT_EQ(record.width, 512);
}

TEST_F(ImageCommandDialogsTest, ChoiceDialogsListImageWindowsInOrderAndPreselect) {
  TImageWindow* windows[3];
  for (int i = 0; i < 3; ++i) windows[i] = DisplayInWindow(IndexImage(16, 16, "same"));
  auto listedTitles = [](QDialog& d, const char* box) {
    QStringList titles;
    auto* combo = d.findChild<QComboBox*>(box);
    for (int i = 0; i < combo->count(); ++i) titles << combo->itemText(i);
    return titles;
  };
  QStringList expected;
  for (TImageWindow* w : windows) expected << w->windowTitle();

  TImageCrossCorrelateDialog cross(windows[2]);
  EXPECT_EQ(listedTitles(cross, "firstImage"), expected);
  EXPECT_EQ(cross.firstImage(), windows[2]->GetImage());
  EXPECT_EQ(cross.secondImage(), windows[0]->GetImage());
  TImageConvolutionDialog convolution(windows[2]);
  EXPECT_EQ(listedTitles(convolution, "secondImage"), expected);
  EXPECT_EQ(convolution.firstImage(), windows[2]->GetImage());
  EXPECT_EQ(convolution.secondImage(), windows[0]->GetImage());
  TTemplateMatchingDialog matching(windows[1]);
  EXPECT_EQ(matching.templateImage(), windows[1]->GetImage());
  TChooseTwoImagesDialog two(windows[2], windows[1]);
  TImageWindow* first = nullptr;
  TImageWindow* second = nullptr;
  two.GetImageChoices(&first, &second);
  EXPECT_EQ(first, windows[2]);
  EXPECT_EQ(second, windows[1]);

  // Equal titles: the index, not the title, decides.
  SetImageWindowLister([&] {
    QList<ListedImageWindow> list;
    for (TImageWindow* w : windows) list.append({w, w, w->GetImage(), QStringLiteral("same")});
    return list;
  });
  TPhaseCorrelateDialog phase(windows[1]);
  EXPECT_EQ(listedTitles(phase, "firstImage"), QStringList({"same", "same", "same"}));
  EXPECT_EQ(phase.firstImage(), windows[1]->GetImage());
  phase.findChild<QComboBox*>("secondImage")->setCurrentIndex(2);
  EXPECT_EQ(phase.secondImage(), windows[2]->GetImage());
  EXPECT_NEAR(phase.wavelength(), 0.019687, 1e-5);
  phase.findChild<QLineEdit*>("voltage")->setText("200");
  EXPECT_NEAR(phase.wavelength(), 0.025079, 1e-5);
  EXPECT_NEAR(phase.frequencyCutoff(), 0.667f, 1e-6f);

  // Nothing listed: no image, no index into an empty list.
  SetImageWindowLister(nullptr);
  TImageCrossCorrelateDialog empty(windows[0]);
  EXPECT_EQ(empty.firstImage(), nullptr);
  EXPECT_EQ(empty.secondWindow(), nullptr);
}

TEST_F(ImageCommandDialogsTest, AlignDialogAnswersAndRefusesTextThatIsNotANumber) {
  TImageWindow* a = DisplayInWindow(IndexImage(16, 16, "a"));
  TImageWindow* b = DisplayInWindow(IndexImage(16, 16, "b"));
  TAlignImagesDialog dialog(a);
  dialog.findChild<QComboBox*>("secondImage")->setCurrentIndex(1);
  TImageWindow* first = nullptr;
  TImageWindow* second = nullptr;
  AlignmentMethod method = -1;
  float cutoff = 0, focus = 1, wavelength = 0;
  dialog.GetImageChoices(&first, &second, &method, &cutoff, &focus, &wavelength);
  EXPECT_EQ(first, a);
  EXPECT_EQ(second, b);
  EXPECT_EQ(method, 0);
  EXPECT_FLOAT_EQ(cutoff, 0.24f);
  EXPECT_EQ(focus, 0.0f);
  EXPECT_NEAR(wavelength, 0.019687f, 1e-5f);

  CapturingMessageSink sink;
  dialog.show();
  dialog.findChild<QLineEdit*>("voltage")->setText("3OO");
  dialog.accept();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(sink.messages().contains("Electron energy needs a number: \"3OO\" is not one."));
  dialog.findChild<QLineEdit*>("voltage")->setText("300");
  dialog.accept();
  EXPECT_FALSE(dialog.isVisible());
}

// The image command dialogs on an image window `a` with a second image
// window beside it.
struct ImageCommandForms {
  explicit ImageCommandForms(TImageWindow* a)
      : cross(a), phase(a), align(a), matching(a), two(a), scale(a->GetImage()), pad(&record), convolution(a) {
    two.setPrompt("Choose the two images");
  }
  TImageCrossCorrelateDialog cross;
  TPhaseCorrelateDialog phase;
  TAlignImagesDialog align;
  TTemplateMatchingDialog matching;
  TChooseTwoImagesDialog two;
  TScaleImageDialog scale;
  TRotateImageDialog rotate;
  TNewPaddedImageDialogRecord record{32, 32, 0.0f, false};
  TNewPaddedImageDialog pad;
  TImageConvolutionDialog convolution;
};

TEST_F(ImageCommandDialogsTest, FormsHaveTheirTitlesAndSizes) {
  TImageWindow* a = DisplayInWindow(IndexImage(16, 16, "first image"));
  DisplayInWindow(IndexImage(16, 16, "second image"));
  struct Form {
    QDialog* dialog;
    const char* title;
    QSize size;
    const char* picture;
  };
  ImageCommandForms d(a);
  auto& [cross, phase, align, matching, two, scale, rotate, record, pad, convolution] = d;
  const Form forms[] = {
      {&cross, "Image Cross Correlation", {309, 157}, "cross_correlate_dialog"},
      {&phase, "Phase Correlate", {385, 261}, "phase_correlate_dialog"},
      {&align, "Align Two Images", {418, 378}, "align_images_dialog"},
      {&matching, "Template Matching Dialog", {452, 156}, "template_matching_dialog"},
      {&two, "Dialog", {352, 161}, "choose_two_images_dialog"},
      {&scale, "Scale Image", {296, 234}, "scale_image_dialog"},
      {&rotate, "Rotate Image", {254, 164}, "rotate_image_dialog"},
      {&pad, "Pad Image", {292, 259}, "pad_image_dialog"},
      {&convolution, "Convolution / Deconvolution", {362, 198}, "convolution_dialog"},
  };
  for (const Form& f : forms) {
    SCOPED_TRACE(f.title);
    EXPECT_EQ(f.dialog->windowTitle(), f.title);
    f.dialog->show();
    EXPECT_EQ(f.dialog->size(), f.size);
    SaveScreenshot(f.dialog, f.picture);
    f.dialog->hide();
  }
}

// Every caption, group title, choice and value of the image command dialogs
// shows whole at their sizes, with long image titles in the choices.
TEST_F(ImageCommandDialogsTest, TextsShowWhole) {
  TImageWindow* a = DisplayInWindow(IndexImage(16, 16, "first image"));
  DisplayInWindow(IndexImage(16, 16, "second image"));
  ImageCommandForms d(a);
  auto& [cross, phase, align, matching, two, scale, rotate, record, pad, convolution] = d;
  const std::vector<float> values(64 * 48, 1.0f);
  TUnsharpMaskDialog unsharp(new TImage(64, 48, values.data(), 90.0f, FloatData));
  for (QDialog* dialog : std::initializer_list<QDialog*>{&cross, &phase, &align, &matching, &two, &scale, &rotate, &pad,
                                                          &convolution, &unsharp}) {
    dialog->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(ClippedTexts(dialog), "") << dialog->windowTitle().toStdString();
    dialog->hide();
  }
}
