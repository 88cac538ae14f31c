// The spatial filters, geometric transforms, binning and complex parts of
// the image window as one table: each result equals its image operation on
// a copy of the selection's rectangle (of the whole image for Scale and the
// binning), carries its prefix, and leaves the source unchanged and
// unmodified. Then the refusals, the in-place removal of CCD defects and
// the menu states.

#include <gtest/gtest.h>


#include <QDialog>
#include <QLineEdit>
#include <QRadioButton>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "core/drawing/TLine.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/TSelection.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"
#include "tests/image/ui/window/ImageCommandTestSupport.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/MachineMemoryLeft.h"

namespace {

class ImageTransformCommandsTest : public ::testing::Test {
protected:
  void SetUp() override { PrepareImageWindowTest(); }
  void TearDown() override { CloseAllImageWindows(); }
};

TImage* RandomCalibratedImage(int width, int height, bool complex, const char* name) {
  std::mt19937 generator(11);
  std::uniform_real_distribution<float> uniform(0.0f, 4.0f);
  std::vector<float> values(size_t(width) * height * (complex ? 2 : 1));
  for (float& v : values) v = uniform(generator) - (complex ? 2.0f : 0.0f);
  auto* image = new TImage(width, height, values.data(), 90.0f, complex ? ComplexFloatData : FloatData);
  image->SetName(name);
  image->mCalibrationX = image->mCalibrationY = 0.2f;
  image->mCalibrationUnit = kNanometer;
  image->UpdateCalibrationUnitString();
  image->mModified = false;
  return image;
}

struct TransformCase {
  const char* code;
  const char* prefix;
  bool complex;
  bool usesSelection;
  std::function<void()> answer; // the dialog or prompt, answered before the command runs
  std::function<TImage*(TImage& copy)> expected;
};

// The image operation on the copy, the copy being the result.
std::function<TImage*(TImage&)> inPlace(std::function<void(TImage&)> operation) {
  return [operation](TImage& copy) {
    operation(copy);
    return new TImage(copy);
  };
}

std::vector<TransformCase> Cases() {
  auto kernelAnswer = [] { WhenDialogShows([](QDialog* d) { d->accept(); }); };
  auto rotateAnswer = [] {
    AnswerDialog({{"angle", "30"}}, true, [](QDialog* d) { d->findChild<QRadioButton*>("clockwise")->setChecked(true); });
  };
  return {
      {"Kern", "Convoluted ", false, true, kernelAnswer, inPlace([](TImage& c) {
         TKernel k(3, 3);
         const float w[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
         for (int i = 0; i < 9; ++i) k.rows[i / 3][i % 3] = w[i];
         c *= k;
       })},
      {"shrp", "Sharpened ", false, true, nullptr, inPlace([](TImage& c) { c.Sharpen(); })},
      {"smth", "Smoothed ", false, true, nullptr, inPlace([](TImage& c) { c.Smooth(); })},
      {"lapl", "Laplacian of ", false, true, nullptr, inPlace([](TImage& c) { c.Laplacian(); })},
      {"sobl", "Sobel of ", false, true, nullptr, inPlace([](TImage& c) { c.Sobel(); })},
      {"InVr", "Inverse of ", false, true, nullptr, inPlace([](TImage& c) { c.Invert(); })},
      {"scal", "Scaled ", false, false, [] { AnswerDialog({{"widthInPercent", "50"}, {"heightInPercent", "75"}}); },
       inPlace([](TImage& c) { c.Scale(50.0f, 75.0f); })},
      {"rota", "Rotated ", false, true, rotateAnswer, inPlace([](TImage& c) { c.RotateClockWise(30.0f); })},
      {"oSmp", "Oversampled (x3) ", false, true, [] { AnswerDialog({{"valueString", "3"}}); },
       inPlace([](TImage& c) { c.Oversample(3); })},
      {"RePt", "Repeated ", false, true, [] { AnswerDialog({{"firstNumber", "2"}, {"secondNumber", "3"}}); },
       inPlace([](TImage& c) { c.Repeat(2, 3); })},
      {"pad ", "Padded ", false, true, [] { AnswerDialog({{"width", "80"}, {"height", "60"}, {"value", "-1.5"}}); },
       inPlace([](TImage& c) { c.PadWithConstant(80, 60, TImage::kPadCenter, -1.5f, 0.0f); })},
      {"Bin2", "Binned 2x2 ", false, false, nullptr, [](TImage& c) { return c.bin(2); }},
      {"Bin4", "Binned 4x4 ", false, false, nullptr, [](TImage& c) { return c.bin(4); }},
      {"BinN", "Binned 8x8 ", false, false, [] { AnswerDialog({{"valueString", "8"}}); },
       [](TImage& c) { return c.bin(8); }},
      {"flvr", "Mirrored about vertical axis ", false, true, nullptr, inPlace([](TImage& c) { c.FlipHorizontal(); })},
      {"flhr", "Mirrored about horizontal axis ", false, true, nullptr, inPlace([](TImage& c) { c.FlipVertical(); })},
      {"rtrg", "Rotated Right ", false, true, nullptr, inPlace([](TImage& c) { c.RotateRight(); })},
      {"rtlf", "Rotated Left ", false, true, nullptr, inPlace([](TImage& c) { c.RotateLeft(); })},
      {"REAL", "Real Part of ", true, true, nullptr, inPlace([](TImage& c) { c.Real(false); })},
      {"IMAG", "Imaginary Part of ", true, true, nullptr, inPlace([](TImage& c) { c.Imaginary(false); })},
      {"MODU", "Modulus of ", true, true, nullptr, inPlace([](TImage& c) { c.Modulus(); })},
      {"MDSQ", "Modulus Square of ", true, true, nullptr, inPlace([](TImage& c) { c.Intensity(); })},
      {"PHAS", "Phase of ", true, true, nullptr, inPlace([](TImage& c) { c.Phase(0); })},
  };
}

} // namespace

TEST_F(ImageTransformCommandsTest, EachResultIsItsOperationOnTheSelectionOrWholeImage) {
  for (const TransformCase& c : Cases()) {
    for (bool withSelection : {false, true}) {
      SCOPED_TRACE(std::string(c.code) + (withSelection ? " with selection" : " without selection"));
      TImage* source = RandomCalibratedImage(64, 48, c.complex, "sample");
      TImageWindow* window = DisplayInWindow(source);
      ASSERT_NE(window, nullptr);
      if (withSelection) window->SetSelection(RectSelection(window, 8.4, 4.6, 20.0, 16.0));
      window->setModified(false);
      const std::vector<float> before = PixelValues(source);

      bool enabled = false;
      ASSERT_TRUE(window->GetCommandStatus(CommandCode(c.code), &enabled, nullptr));
      EXPECT_TRUE(enabled);
      if (c.answer) c.answer();
      TImage* result = RunWindowCommand(window, c.code);
      ASSERT_NE(result, nullptr);

      TRect rect(8, 5, 28, 21); // the selection rounded to whole pixels
      TImage copy(source, withSelection && c.usesSelection ? &rect : nullptr);
      std::unique_ptr<TImage> expected(c.expected(copy));
      ASSERT_EQ(result->Width(), expected->Width());
      ASSERT_EQ(result->Height(), expected->Height());
      EXPECT_EQ(PixelValues(result), PixelValues(expected.get()));
      EXPECT_FLOAT_EQ(result->mCalibrationX, expected->mCalibrationX);
      EXPECT_FLOAT_EQ(result->mCalibrationY, expected->mCalibrationY);
      EXPECT_EQ(result->GetName(), QString::fromLatin1(c.prefix) + "sample");

      EXPECT_EQ(window->GetImage(), source);
      EXPECT_EQ(PixelValues(source), before);
      EXPECT_FALSE(window->isModified());
      CloseAllImageWindows();
    }
  }
}

TEST_F(ImageTransformCommandsTest, BinningRefusesIncommensurateSizesAndSumsBlocks) {
  CapturingMessageSink sink;
  TImage* source = IndexImage(512, 512, "grid");
  source->mCalibrationX = source->mCalibrationY = 0.05f;
  source->mCalibrationUnit = kNanometer;
  TImageWindow* window = DisplayInWindow(source);
  bool enabled = true;
  window->GetCommandStatus(CommandCode("Bin3"), &enabled, nullptr);
  EXPECT_FALSE(enabled);
  AnswerDialog({{"valueString", "3"}});
  EXPECT_EQ(RunWindowCommand(window, "BinN"), nullptr);
  EXPECT_TRUE(sink.messages().contains("The dimensions of the image are not commensurate with the value of 'N'"));
  // The N is refused in the prompt, which stays open with the keyboard in
  // its field; another N is then taken.
  bool keptOpen = false, keyboardInField = false;
  WhenDialogShows([&](QDialog* dialog) {
    auto* field = dialog->findChild<QLineEdit*>("valueString");
    ASSERT_NE(field, nullptr);
    field->setText("100");
    dialog->accept();
    keptOpen = dialog->isVisible() && dialog->result() != QDialog::Accepted;
    keyboardInField = dialog->focusWidget() == field;
    field->setText("8");
    dialog->accept();
  });
  TImage* byEight = RunWindowCommand(window, "BinN");
  EXPECT_TRUE(keptOpen);
  EXPECT_TRUE(keyboardInField);
  ASSERT_NE(byEight, nullptr);
  EXPECT_EQ(byEight->Width(), 64);

  TImage* binned = RunWindowCommand(window, "Bin4");
  ASSERT_NE(binned, nullptr);
  ASSERT_EQ(binned->Width(), 128);
  ASSERT_EQ(binned->Height(), 128);
  // Block (1, 2): rows 8..11, columns 4..7 of y*512 + x.
  double sum = 0.0;
  for (int y = 8; y < 12; ++y)
    for (int x = 4; x < 8; ++x) sum += y * 512 + x;
  EXPECT_FLOAT_EQ(binned->GetArray()->data[2 * 128 + 1], float(sum));
  EXPECT_FLOAT_EQ(binned->mCalibrationX, 0.2f);
  EXPECT_FLOAT_EQ(binned->mCalibrationY, 0.2f);
}

TEST_F(ImageTransformCommandsTest, FactorsCountsAndSizesThatCannotBeUsedAreRefused) {
  struct Refusal {
    const char* code;
    std::vector<std::pair<const char*, QString>> fields;
    QString message;
  };
  // The factor goes up to the largest whose image the memory holds (its
  // rule is checked in the resampling tests), on a test machine sized so
  // that it is 200 with half a factor's room either side: the real
  // machine's load and the test's own small arrays do not move it.
  const int64_t kept = MachineMemoryKeptBytes();
  const MachineMemoryLeft machine(int64_t(kOversampledImageBytesPerPixel * 64 * 48 * 200.5 * 200.5) + kept);
  ASSERT_EQ(MostOversampling(64, 48), 200);
  const QString factors = QStringLiteral(" (allowed: 1 to 200)");
  const Refusal refusals[] = {
      {"oSmp", {{"valueString", "0"}}, "Enter oversampling factor (2,3,4..) is out of range: \"0\"" + factors},
      {"oSmp", {{"valueString", "99999"}}, "Enter oversampling factor (2,3,4..) is out of range: \"99999\"" + factors},
      // Text that is no number is refused by the prompt itself, by its label.
      {"oSmp", {{"valueString", "abc"}},
       "Enter oversampling factor (2,3,4..) needs a whole number: \"abc\" is not one."},
      {"RePt", {{"firstNumber", "-1"}, {"secondNumber", "2"}},
       "Repeat in X Direction is out of range: \"-1\" (allowed: 1 to 32767)"},
      {"RePt", {{"firstNumber", "2"}, {"secondNumber", "99999"}},
       "Repeat in Y Direction is out of range: \"99999\" (allowed: 1 to 32767)"},
      {"BinN", {{"valueString", "-2"}}, "Enter Integer Value is out of range: \"-2\" (allowed: 1 to 48)"},
      {"BinN", {{"valueString", "0"}}, "Enter Integer Value is out of range: \"0\" (allowed: 1 to 48)"},
      {"scal", {{"widthInPercent", "-50"}}, "Scale in Percent, Width is out of range: \"-50\" (allowed: above 0)"},
      {"scal", {{"heightInPixels", "0"}}, "Scale in Pixels, Height is out of range: \"0\" (allowed: 1 or more)"},
      {"scal", {{"heightInPercent", "abc"}}, "Scale in Percent, Height needs a number: \"abc\" is not one."},
      {"pad ", {{"width", "70"}, {"height", "20"}}, "New Dimensions must be greater than the original image dimension"},
      {"pad ", {{"width", "wide"}}, "Width needs a whole number: \"wide\" is not one."},
  };
  TImageWindow* window = DisplayInWindow(RandomCalibratedImage(64, 48, false, "sample"));
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.code);
    CapturingMessageSink sink;
    AnswerDialog(r.fields);
    EXPECT_EQ(RunWindowCommand(window, r.code), nullptr);
    EXPECT_TRUE(sink.messages().contains(r.message));
  }
}

// A refused count keeps its prompt open with the typed values, as the other
// dialogs do; Cancel then ends the command.
TEST_F(ImageTransformCommandsTest, RefusedCountsKeepTheDialogOpenWithTheTypedValues) {
  TImageWindow* window = DisplayInWindow(RandomCalibratedImage(64, 48, false, "sample"));
  struct Open {
    const char* code;
    std::vector<std::pair<const char*, QString>> fields;
  } opens[] = {
      {"RePt", {{"firstNumber", "3"}, {"secondNumber", "99999"}}},
      {"BinN", {{"valueString", "0"}}},
      {"oSmp", {{"valueString", "-4"}}},
  };
  for (const Open& o : opens) {
    SCOPED_TRACE(o.code);
    CapturingMessageSink sink;
    bool stayedOpen = false;
    std::vector<QString> texts;
    AnswerDialog(o.fields, false, [&](QDialog* d) {
      d->accept();
      stayedOpen = d->isVisible() && d->result() != QDialog::Accepted;
      for (const auto& [name, text] : o.fields) texts.push_back(d->findChild<QLineEdit*>(name)->text());
    });
    EXPECT_EQ(RunWindowCommand(window, o.code), nullptr);
    EXPECT_TRUE(stayedOpen);
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i], o.fields[i].second);
    EXPECT_EQ(sink.messages().size(), 1);
  }
}

TEST_F(ImageTransformCommandsTest, PaddingToTheSameSizeCopiesAndTheMeanFillsTheMargin) {
  TImage* source = RandomCalibratedImage(64, 48, false, "sample");
  TImageWindow* window = DisplayInWindow(source);
  AnswerDialog({{"width", "64"}, {"height", "48"}});
  TImage* same = RunWindowCommand(window, "pad ");
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(PixelValues(same), PixelValues(source));

  AnswerDialog({}, true, [](QDialog* d) {
    // The dialog opens with twice the size and the specified value chosen.
    EXPECT_EQ(d->findChild<QLineEdit*>("width")->text(), "128");
    EXPECT_EQ(d->findChild<QLineEdit*>("height")->text(), "96");
    d->findChild<QRadioButton*>("padWithMean")->setChecked(true);
  });
  TImage* padded = RunWindowCommand(window, "pad ");
  ASSERT_NE(padded, nullptr);
  EXPECT_FLOAT_EQ(padded->GetArray()->data[0], float(source->GetArray()->Mean()));
}

TEST_F(ImageTransformCommandsTest, RotateTurnsExactlyByQuarterTurnsAndIgnoresTinyAngles) {
  TImage* source = IndexImage(6, 4, "r");
  TImageWindow* window = DisplayInWindow(source);
  AnswerDialog({{"angle", "90"}}, true, [](QDialog* d) { d->findChild<QRadioButton*>("clockwise")->setChecked(true); });
  TImage* turned = RunWindowCommand(window, "rota");
  ASSERT_NE(turned, nullptr);
  ASSERT_EQ(turned->Width(), 4);
  ASSERT_EQ(turned->Height(), 6);
  // Clockwise: the bottom-left pixel (0, 3) of the source comes to the top left.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(turned->GetArray()->data[y * 4 + x], float((3 - x) * 6 + y));

  AnswerDialog({{"angle", "0.0009"}});
  EXPECT_EQ(RunWindowCommand(window, "rota"), nullptr);
  // The default direction is counter-clockwise.
  AnswerDialog({{"angle", "90"}});
  TImage* left = RunWindowCommand(window, "rota");
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left->GetArray()->data[0], 5.0f);
}

TEST_F(ImageTransformCommandsTest, RemovingCCDDefectsChangesTheImageInPlace) {
  std::vector<float> values(32 * 32, 10.0f);
  for (size_t i = 0; i < values.size(); ++i) values[i] += float(i % 3);
  values[5 * 32 + 7] = 5000.0f; // a hot pixel
  values[9 * 32 + 2] = -4.0f;   // negative: always a defect
  auto* source = new TImage(32, 32, values.data(), 90.0f, FloatData);
  source->SetName("ccd");
  TImageWindow* window = DisplayInWindow(source);
  window->setModified(false);
  auto reference = std::make_unique<TImage>(*source);
  reference->RemoveCCDDefects(10.0f);

  const int windows = ImageWindows().size();
  window->handleCommand(int(CommandCode("rccd")));
  EXPECT_EQ(ImageWindows().size(), windows);
  EXPECT_EQ(window->GetImage(), source);
  EXPECT_TRUE(window->isModified());
  EXPECT_EQ(PixelValues(source), PixelValues(reference.get()));
  EXPECT_LT(source->GetArray()->data[5 * 32 + 7], 20.0f);
  EXPECT_GE(source->GetArray()->data[9 * 32 + 2], 10.0f);
}

TEST_F(ImageTransformCommandsTest, MenuStatesFollowTheImage) {
  TImageWindow* real = DisplayInWindow(RandomCalibratedImage(64, 48, false, "real"));
  TImageWindow* complex = DisplayInWindow(RandomCalibratedImage(64, 48, true, "wave"));
  struct State {
    const char* code;
    bool real, complex;
  } states[] = {{"REAL", false, true}, {"PHAS", false, true}, {"InVr", true, false}, {"rccd", true, false},
                {"shrp", true, true},  {"Bin4", true, true},  {"Bin3", false, false}, {"acrl", true, false},
                {"clbr", false, false}};
  for (const State& s : states) {
    SCOPED_TRACE(s.code);
    bool enabled = !s.real;
    EXPECT_TRUE(real->GetCommandStatus(CommandCode(s.code), &enabled, nullptr));
    EXPECT_EQ(enabled, s.real);
    enabled = !s.complex;
    EXPECT_TRUE(complex->GetCommandStatus(CommandCode(s.code), &enabled, nullptr));
    EXPECT_EQ(enabled, s.complex);
  }
}
