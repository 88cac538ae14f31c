// The peak-finding criteria dialog: what it shows for a new image, for the
// image it was last accepted for and for a volume; the search-direction
// buttons; and which typed values OK refuses, keeping the typed text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>

#include <memory>
#include <vector>

#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/peaks/PeakCriteria.h"
#include "image/ui/dialogs/TPeakFindDialog.h"
#include "tests/image/ui/dialogs/DialogScreenshot.h"
#include "tests/image/ui/dialogs/DialogTestApplication.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

// A w x h image whose pixels run from low to high.
std::unique_ptr<TImage> RampImage(int w, int h, float low, float high) {
  std::vector<float> values(size_t(w) * h);
  for (size_t i = 0; i < values.size(); ++i) values[i] = low + (high - low) * float(i) / float(values.size() - 1);
  return std::make_unique<TImage>(w, h, values.data(), 90.0f, FloatData);
}

QLineEdit* Field(TPeakFindDialog& dialog, const char* name) { return dialog.findChild<QLineEdit*>(name); }
QString Text(TPeakFindDialog& dialog, const char* name) {
  if (QLineEdit* field = Field(dialog, name)) return field->text();
  return dialog.findChild<QLabel*>(name)->text();
}

class PeakFindDialogTest : public ::testing::Test {
protected:
  void SetUp() override { DialogTestApplication(); }
  CapturingMessageSink sink;
};

TEST_F(PeakFindDialogTest, ANewImageGetsDefaultsFromItsRangeAndTheRecordIsKept) {
  auto image = RampImage(100, 60, -1.0f, 9.0f);
  PeakCriteraRecord record;
  record.estimatedMin = -1.0f;
  record.estimatedMax = 9.0f;
  const PeakCriteraRecord before = record;
  TPeakFindDialog dialog(image.get(), &record, nullptr);
  EXPECT_EQ(dialog.windowTitle(), "Peak Finding Criteria");
  EXPECT_EQ(dialog.size(), QSize(500, 370));
  EXPECT_EQ(Text(dialog, "lowerThreshold"), "7");
  EXPECT_EQ(Text(dialog, "upperThreshold"), "9.0009");
  EXPECT_EQ(Text(dialog, "estimatedMin"), "-1");
  EXPECT_EQ(Text(dialog, "estimatedMax"), "9");
  EXPECT_EQ(Text(dialog, "cmRadius"), "5");
  EXPECT_EQ(Text(dialog, "minDistance"), "8");
  EXPECT_EQ(Text(dialog, "edgeDistance"), "5");
  EXPECT_TRUE(dialog.findChild<QRadioButton*>("findMaxima")->isChecked());
  EXPECT_FALSE(dialog.findChild<QCheckBox*>("useCMRefinement")->isChecked());
  EXPECT_EQ(record.lowerThreshold, before.lowerThreshold);
  SaveDialogScreenshot(dialog, "peak_find_dialog");

  // Minima proposed at once, and kept when the dialog is then cancelled.
  dialog.findChild<QRadioButton*>("findMinima")->click();
  EXPECT_FLOAT_EQ(record.lowerThreshold, -1.01f);
  EXPECT_FLOAT_EQ(record.upperThreshold, 1.0f);
  EXPECT_EQ(Text(dialog, "upperThreshold"), "1");
  dialog.reject();
  EXPECT_TRUE(record.findMaxima);
  dialog.findChild<QRadioButton*>("findMaxima")->click();
  EXPECT_FLOAT_EQ(record.lowerThreshold, 7.0f);
  EXPECT_FLOAT_EQ(record.upperThreshold, 9.09f);
}

TEST_F(PeakFindDialogTest, AcceptedValuesComeBackForTheSameImageOnly) {
  auto image = RampImage(100, 60, 0.0f, 1.0f);
  auto other = RampImage(100, 60, 0.0f, 1.0f);
  PeakCriteraRecord record;
  {
    TPeakFindDialog dialog(image.get(), &record, nullptr);
    Field(dialog, "lowerThreshold")->setText("0.25");
    Field(dialog, "cmRadius")->setText("30");
    Field(dialog, "minDistance")->setText("0");
    Field(dialog, "edgeDistance")->setText("12");
    dialog.findChild<QRadioButton*>("findMinima")->setChecked(true);
    dialog.findChild<QCheckBox*>("createBinaryPeakImage")->setChecked(true);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  EXPECT_FLOAT_EQ(record.lowerThreshold, 0.25f);
  EXPECT_EQ(record.cmRadius, 30);
  EXPECT_EQ(record.minDistance, 0);
  EXPECT_EQ(record.edgeDistance, 12);
  EXPECT_FALSE(record.findMaxima);
  EXPECT_TRUE(record.createBinaryPeakImage);
  EXPECT_EQ(record.image, image.get());
  EXPECT_TRUE(sink.messages().isEmpty());

  TPeakFindDialog again(image.get(), &record, nullptr);
  EXPECT_EQ(Text(again, "lowerThreshold"), "0.25");
  EXPECT_EQ(Text(again, "cmRadius"), "30");
  EXPECT_TRUE(again.findChild<QRadioButton*>("findMinima")->isChecked());
  TPeakFindDialog fresh(other.get(), &record, nullptr);
  EXPECT_EQ(Text(fresh, "cmRadius"), "5");
  EXPECT_TRUE(fresh.findChild<QRadioButton*>("findMaxima")->isChecked());
}

// Each refused field names itself and keeps the text as typed, for the user
// to mend; the dialog stays open and the record keeps its values.
TEST_F(PeakFindDialogTest, RefusedFieldsKeepTheirTextAndTheDialogStaysOpen) {
  const char* const kRadius =
      "The C.M. Refinement Radius must have a value between 0 and half the width (or height) of the Image";
  const char* const kDistance =
      "The Minimum Distance between Peaks must be between 0 and half the width (or height) of the Image";
  const char* const kEdge = "The Edge Distance must be between 0 and half the width (or height) of the Image";
  struct Case {
    int w, h;
    const char* field;
    const char* text;
    const char* message;  // null: accepted
  } cases[] = {
      {100, 60, "cmRadius", "30", nullptr},   {100, 60, "cmRadius", "31", kRadius},
      {100, 60, "cmRadius", "2.5", kRadius},
      {100, 60, "cmRadius", "abc", "C.M. Refinement Radius needs a whole number: \"abc\" is not one."},
      {100, 60, "cmRadius", "1e400", kRadius},
      {100, 60, "minDistance", "-1", kDistance}, {1, 40, "minDistance", "20", nullptr},
      {1, 40, "minDistance", "21", kDistance},
      {100, 60, "minDistance", "near", "Minimum Distance between Peaks needs a whole number: \"near\" is not one."},
      {100, 60, "edgeDistance", "x", "Edge Distance needs a whole number: \"x\" is not one."},
      {100, 60, "edgeDistance", "31", kEdge},
  };
  for (const Case& c : cases) {
    auto image = RampImage(c.w, c.h, 0.0f, 1.0f);
    PeakCriteraRecord record;
    record.cmRadius = 3;
    record.minDistance = 4;
    record.edgeDistance = 6;
    TPeakFindDialog dialog(image.get(), &record, nullptr);
    CapturingMessageSink messages;
    Field(dialog, c.field)->setText(c.text);
    dialog.accept();
    if (!c.message) {
      EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.field << " " << c.text;
      EXPECT_TRUE(messages.messages().isEmpty());
      continue;
    }
    EXPECT_NE(dialog.result(), QDialog::Accepted) << c.field << " " << c.text;
    EXPECT_EQ(messages.messages(), QStringList{c.message}) << c.field << " " << c.text;
    EXPECT_EQ(Text(dialog, c.field), QString::fromLatin1(c.text));
    EXPECT_EQ(record.cmRadius, 3);
  }

  // Radius and distance both wrong: both messages, both kept.
  auto image = RampImage(100, 60, 0.0f, 1.0f);
  PeakCriteraRecord record;
  TPeakFindDialog dialog(image.get(), &record, nullptr);
  CapturingMessageSink messages;
  Field(dialog, "cmRadius")->setText("99");
  Field(dialog, "minDistance")->setText("99");
  EXPECT_FALSE(dialog.VerifyInput());
  EXPECT_EQ(messages.messages(), (QStringList{kRadius, kDistance}));
  EXPECT_EQ(Text(dialog, "cmRadius"), "99");
  EXPECT_EQ(Text(dialog, "minDistance"), "99");
  Field(dialog, "cmRadius")->setText("5");
  Field(dialog, "minDistance")->setText("8");

  // A threshold must be a number.
  Field(dialog, "upperThreshold")->setText("high");
  dialog.accept();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(messages.messages().last().startsWith("Upper Threshold needs a number"));
  // A number too large for the threshold is out of range, not "no number".
  Field(dialog, "upperThreshold")->setText("1e400");
  dialog.accept();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(messages.messages().last(),
            "Upper Threshold is out of range: \"1e400\" (allowed: -3.40282e+38 to 3.40282e+38)");
  EXPECT_EQ(Text(dialog, "upperThreshold"), "1e400");
}

// OK pressed with the mouse takes the keyboard; a refusal gives it back to
// the refused field, its text selected for the next keys.
TEST_F(PeakFindDialogTest, ARefusalByTheMouseOnOkGivesTheFieldTheKeyboard) {
  const struct {
    const char* field;
    const char* text;
  } cases[] = {{"cmRadius", "31"}, {"minDistance", "-1"}, {"edgeDistance", "x"}, {"upperThreshold", "high"}};
  for (const auto& c : cases) {
    auto image = RampImage(100, 60, 0.0f, 1.0f);
    PeakCriteraRecord record;
    TPeakFindDialog dialog(image.get(), &record, nullptr);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    Field(dialog, c.field)->setText(c.text);
    CapturingMessageSink messages;
    QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible()) << c.field;
    EXPECT_EQ(messages.messages().size(), 1) << c.field;
    EXPECT_EQ(QApplication::focusWidget(), Field(dialog, c.field)) << c.field;
    EXPECT_EQ(Field(dialog, c.field)->selectedText(), QString::fromLatin1(c.text)) << c.field;
  }
}

TEST_F(PeakFindDialogTest, AVolumeGetsTheReducedForm) {
  std::vector<float> voxels(8 * 6 * 4, 1.0f);
  voxels[17] = 10.0f;
  TImage3D volume(8, 6, 4, voxels.data(), FloatData, 90.0f, false);
  PeakCriteraRecord record;
  record.image = reinterpret_cast<TImage*>(&volume);  // never shown in this form
  TPeakFindDialog dialog(&volume, &record, nullptr);
  EXPECT_FALSE(Field(dialog, "cmRadius")->isEnabled());
  EXPECT_FALSE(Field(dialog, "minDistance")->isEnabled());
  EXPECT_EQ(Text(dialog, "minDistance"), "0");
  EXPECT_FALSE(dialog.findChild<QCheckBox*>("useCMRefinement")->isEnabled());
  EXPECT_FALSE(dialog.findChild<QRadioButton*>("findMinima")->isEnabled());
  EXPECT_TRUE(dialog.findChild<QCheckBox*>("createBinaryPeakImage")->isHidden());
  EXPECT_EQ(Text(dialog, "edgeDistance"), "2");
  EXPECT_EQ(Text(dialog, "estimatedMax"), "10");
  EXPECT_EQ(Text(dialog, "lowerThreshold"), "8");
  EXPECT_EQ(Text(dialog, "upperThreshold"), "10.1");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(record.image, nullptr);
  EXPECT_EQ(record.edgeDistance, 2);
  EXPECT_FLOAT_EQ(record.upperThreshold, 10.1f);
}

} // namespace
