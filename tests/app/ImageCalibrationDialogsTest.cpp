// The calibrate and image-information dialogs: derived calibrations, units
// as labels, refusal of bad values, representation and data storage.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <memory>
#include <vector>

#include "gui/ImageCalibrationDialogs.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "tests/app/DialogFields.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

std::unique_ptr<TImage> Image(int w, int h, float calibration, int unit) {
  std::vector<float> v(size_t(w) * h);
  for (size_t i = 0; i < v.size(); ++i) v[i] = float(i);
  auto image = std::make_unique<TImage>(w, h, v.data(), 90.0f, FloatData);
  image->mCalibrationX = image->mCalibrationY = calibration;
  image->mCalibrationUnit = unit;
  image->UpdateCalibrationUnitString();
  return image;
}

// Types into a field as the user does (the edit notifications run).
void TypeOver(QDialog& d, const char* field, const QString& text) {
  auto* edit = d.findChild<QLineEdit*>(field);
  edit->selectAll();
  edit->insert(text);
}

} // namespace

TEST(CalibrateImageDialog, DerivesThePixelLengthFromTheRuler) {
  auto image = Image(64, 32, 1.0f, 0);
  TCalibrateImageDialog dialog(image.get(), 12.5f);
  EXPECT_EQ(dialog.findChild<QLabel*>("lengthInPixels")->text(), "13");
  EXPECT_TRUE(dialog.findChild<QRadioButton*>("pixel")->isChecked());
  TypeOver(dialog, "calibratedLength", "25");
  EXPECT_EQ(Text(dialog, "calibration"), "2");
  EXPECT_EQ(Text(dialog, "inverseCalibratedLength"), "0.04");
  dialog.findChild<QRadioButton*>("inverseNanometer")->setChecked(true);
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_FLOAT_EQ(image->mCalibrationX, 2.0f);
  EXPECT_FLOAT_EQ(image->mCalibrationY, 2.0f);
  EXPECT_EQ(image->mCalibrationUnit, 5);
  EXPECT_FLOAT_EQ(image->mPhysicalWidth, 128.0f);

  auto second = Image(64, 32, 1.0f, 0);
  TCalibrateImageDialog nm(second.get(), 100.0f);
  TypeOver(nm, "calibratedLength", "5");
  nm.findChild<QRadioButton*>("nanometer")->setChecked(true);
  nm.accept();
  EXPECT_FLOAT_EQ(second->mCalibrationX, 0.05f);
  EXPECT_EQ(second->mCalibrationUnit, 2);
  EXPECT_STREQ(second->mUnitStringX, "nm");
}

TEST(CalibrateImageDialog, KeepsFullPrecisionAndRefusesBadLengths) {
  // 7 / 3 has more digits than the field shows: the image gets all of them.
  auto image = Image(10, 10, 1.0f, 1);
  TCalibrateImageDialog dialog(image.get(), 3.0f);
  TypeOver(dialog, "calibratedLength", "7");
  EXPECT_EQ(Text(dialog, "calibration"), "2.333");
  dialog.accept();
  EXPECT_FLOAT_EQ(image->mCalibrationX, float(7.0 / 3.0));

  // Accepting without an edit leaves the calibration as it was, unrounded.
  auto untouched = Image(10, 10, 0.123456789f, 1);
  TCalibrateImageDialog keep(untouched.get(), 40.0f);
  keep.accept();
  EXPECT_FLOAT_EQ(untouched->mCalibrationX, 0.123456789f);

  for (const char* bad : {"0", "-3", "abc"}) {
    CapturingMessageSink sink;
    auto refused = Image(10, 10, 0.5f, 2);
    TCalibrateImageDialog d(refused.get(), 20.0f);
    TypeOver(d, "calibratedLength", bad);
    EXPECT_EQ(Text(d, "calibration"), "0.5") << bad; // unchanged by the edit
    EXPECT_EQ(Text(d, "inverseCalibratedLength"), "0.1") << bad;
    d.accept();
    EXPECT_NE(d.result(), QDialog::Accepted) << bad;
    EXPECT_FLOAT_EQ(refused->mCalibrationX, 0.5f) << bad;
    EXPECT_EQ(sink.messages().size(), 1) << bad;
  }
}

TEST(CalibrateImageDialog, ALineOfNoLengthCalibratesNothing) {
  CapturingMessageSink sink;
  auto image = Image(10, 10, 0.5f, 2);
  TCalibrateImageDialog dialog(image.get(), 0.0f);
  TypeOver(dialog, "calibratedLength", "5");
  dialog.accept();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_FLOAT_EQ(image->mCalibrationX, 0.5f);
  EXPECT_EQ(sink.messages(), QStringList{"The calibrated length must be a number above 0."});
}

TEST(ImageEditDialog, ShowsTheImageAndWritesOnlyWhatWasEdited) {
  auto image = Image(8, 4, 0.123456789f, 1);
  image->SetName("lattice");
  TImageEditDialog dialog(image.get());
  EXPECT_EQ(dialog.findChild<QLabel*>("width")->text(), "8");
  EXPECT_EQ(dialog.findChild<QLabel*>("height")->text(), "4");
  EXPECT_EQ(dialog.findChild<QLabel*>("depth")->text(), "1");
  EXPECT_EQ(dialog.findChild<QLabel*>("maximum")->text(), "31");
  EXPECT_EQ(dialog.findChild<QLabel*>("mean")->text(), "15.5");
  EXPECT_TRUE(dialog.findChild<QCheckBox*>("xEqualYcalibration")->isChecked());
  EXPECT_FALSE(dialog.findChild<QLineEdit*>("calibrationY")->isEnabled());
  EXPECT_TRUE(dialog.findChild<QCheckBox*>("adjustSize")->isHidden());
  EXPECT_TRUE(dialog.findChild<QLineEdit*>("calibrationZ")->isHidden());
  EXPECT_TRUE(dialog.findChild<QLabel*>("zLabel")->isHidden());
  EXPECT_TRUE(dialog.findChild<QRadioButton*>("angstrom")->isChecked());
  EXPECT_FALSE(dialog.findChild<QGroupBox*>("dataStorage")->isEnabled());
  dialog.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(dialog.size(), QSize(500, 465));
  SaveScreenshot(&dialog, "image_information_dialog");

  // Unit from Ångström to nanometres: the number stays, unrounded.
  dialog.findChild<QRadioButton*>("nanometer")->click();
  dialog.accept();
  EXPECT_EQ(image->mCalibrationUnit, 2);
  EXPECT_FLOAT_EQ(image->mCalibrationX, 0.123456789f);
  EXPECT_FLOAT_EQ(image->mCalibrationY, 0.123456789f);
  EXPECT_EQ(image->GetName(), "lattice");
}

TEST(ImageEditDialog, CoupledFieldsAndRefusals) {
  auto image = Image(8, 4, 0.5f, 1);
  TImageEditDialog dialog(image.get());
  TypeOver(dialog, "calibrationX", "0.25");
  EXPECT_EQ(Text(dialog, "calibrationY"), "0.25");
  dialog.accept();
  EXPECT_FLOAT_EQ(image->mCalibrationX, 0.25f);
  EXPECT_FLOAT_EQ(image->mCalibrationY, 0.25f);
  EXPECT_FLOAT_EQ(image->mPhysicalWidth, 2.0f);

  auto other = Image(8, 4, 0.5f, 1);
  other->mCalibrationY = 0.75f;
  TImageEditDialog uncoupled(other.get());
  EXPECT_FALSE(uncoupled.findChild<QCheckBox*>("xEqualYcalibration")->isChecked());
  EXPECT_FALSE(uncoupled.findChild<QCheckBox*>("adjustSize")->isHidden());
  TypeOver(uncoupled, "calibrationY", "0.8");
  EXPECT_EQ(Text(uncoupled, "calibrationX"), "0.5");
  uncoupled.accept();
  EXPECT_FLOAT_EQ(other->mCalibrationX, 0.5f);
  EXPECT_FLOAT_EQ(other->mCalibrationY, 0.8f);

  for (const char* bad : {"0", "-1", "wide"}) {
    CapturingMessageSink sink;
    auto refused = Image(8, 4, 0.5f, 1);
    TImageEditDialog d(refused.get());
    TypeOver(d, "calibrationX", bad);
    d.accept();
    EXPECT_NE(d.result(), QDialog::Accepted) << bad;
    EXPECT_FLOAT_EQ(refused->mCalibrationX, 0.5f) << bad;
    EXPECT_EQ(sink.messages().size(), 1) << bad;
  }
}

TEST(ImageEditDialog, RepresentationMovesDataOnlyForCentredStorage) {
  auto moved = Image(8, 4, 1.0f, 0);
  // Centred from FFT order, every element kept (numpy's fftshift):
  // new(x, y) = old((x - 4) mod 8, (y - 2) mod 4), row 0 and column 0 included.
  const TArray before(*moved->GetArray());
  std::vector<float> expected(32);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) expected[size_t(y * 8 + x)] = before.data[((y + 2) % 4) * 8 + (x + 4) % 8];
  {
    TImageEditDialog d(moved.get());
    d.findChild<QRadioButton*>("reciprocalSpace")->click();
    EXPECT_TRUE(d.findChild<QGroupBox*>("dataStorage")->isEnabled());
    d.findChild<QRadioButton*>("realSpaceStorage")->setChecked(true);
    d.accept();
  }
  EXPECT_FALSE(moved->mRealSpace);
  EXPECT_EQ(moved->GetArray()->storageMode, RealSpaceStorage);
  for (int i = 0; i < 32; ++i) ASSERT_EQ(moved->GetArray()->data[i], expected[size_t(i)]) << i;
  EXPECT_NE(moved->GetArray()->data[9], 9.0f); // the data did move

  auto kept = Image(8, 4, 1.0f, 0);
  {
    TImageEditDialog d(kept.get());
    d.findChild<QRadioButton*>("reciprocalSpace")->click();
    d.accept(); // "Reciprocal Space" storage is checked in the form
  }
  EXPECT_FALSE(kept->mRealSpace);
  EXPECT_EQ(kept->GetArray()->storageMode, ReciprocalSpaceStorage);
  EXPECT_EQ(kept->GetArray()->data[0], 0.0f);

  // Back to real space: no data moved, storage mode 0.
  {
    TImageEditDialog d(kept.get());
    EXPECT_TRUE(d.findChild<QRadioButton*>("reciprocalSpaceStorage")->isChecked());
    d.findChild<QRadioButton*>("realSpace")->click();
    d.accept();
  }
  EXPECT_TRUE(kept->mRealSpace);
  EXPECT_EQ(kept->GetArray()->storageMode, RealSpaceStorage);
  EXPECT_EQ(kept->GetArray()->data[0], 0.0f);
}

TEST(ImageEditDialog, StackImages) {
  TImageStack stack;
  for (int i = 0; i < 3; ++i) {
    std::vector<float> v(16, float(i));
    auto* image = new TImage(4, 4, v.data(), 90.0f, FloatData);
    image->mCalibrationUnit = 1;
    stack.AddImage(image);
  }
  TImage* first = stack.GetImage(0);
  {
    TImageEditDialog d(first);
    EXPECT_EQ(d.findChild<QLabel*>("depth")->text(), "3");
    EXPECT_FALSE(d.findChild<QLineEdit*>("calibrationZ")->isHidden());
    TypeOver(d, "calibrationZ", "2.5");
    d.accept();
  }
  EXPECT_FLOAT_EQ(stack.mZCalibration, 2.5f);
  EXPECT_FLOAT_EQ(first->mCalibrationX, 1.0f);
  {
    TImageEditDialog d(first);
    d.findChild<QRadioButton*>("inverseNanometer")->click();
    d.accept();
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(stack.GetImage(short(i))->mCalibrationUnit, 5) << i;
}

TEST(CalibrateImageDialog, FormAtItsSize) {
  auto image = Image(64, 32, 0.2f, 2);
  TCalibrateImageDialog dialog(image.get(), 57.3f);
  dialog.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(dialog.size(), QSize(428, 230));
  EXPECT_EQ(dialog.windowTitle(), "Calibrate Distance");
  SaveScreenshot(&dialog, "calibrate_dialog");
}
