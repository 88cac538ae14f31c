// The option dialogs of the peak-list Gaussian fits and the histogram
// dialog: what they show from their records, what OK writes back, which
// typed values it refuses (naming the field, the record untouched), and
// that Cancel leaves the records as they were.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>

#include <cstring>

#include "image/peaks/PeakListFits.h"
#include "image/ui/dialogs/PeakFitDialogs.h"
#include "tests/image/ui/dialogs/DialogTestApplication.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

QString Text(QDialog& d, const char* name) { return d.findChild<QLineEdit*>(name)->text(); }
void Type(QDialog& d, const char* name, const char* text) { d.findChild<QLineEdit*>(name)->setText(text); }
bool Checked(QDialog& d, const char* name) { return d.findChild<QRadioButton*>(name)->isChecked(); }

class PeakFitDialogsTest : public ::testing::Test {
protected:
  void SetUp() override { DialogTestApplication(); }
  CapturingMessageSink sink;
};

TEST_F(PeakFitDialogsTest, DoubleDialogShowsTheRecordAndWritesItOnOk) {
  DoublePeakFitRec record;  // the start values of the global record
  TFitDoubleGaussianPeaksDialog dialog(&record);
  EXPECT_EQ(dialog.windowTitle(), "Gaussian Fitting of Pairs of Peaks");
  EXPECT_EQ(Text(dialog, "maxSeparation"), "10");
  EXPECT_TRUE(Checked(dialog, "outputToTable"));
  EXPECT_EQ(Text(dialog, "maxChiSquare"), "10");
  EXPECT_EQ(Text(dialog, "dx"), "2");
  EXPECT_FALSE(dialog.findChild<QGroupBox*>("unresolvedPeaks")->isChecked());

  Type(dialog, "maxSeparation", "7");
  Type(dialog, "maxChiSquare", "0.5");
  dialog.findChild<QGroupBox*>("unresolvedPeaks")->setChecked(true);
  Type(dialog, "dx", "-3");
  dialog.findChild<QCheckBox*>("equalSigma")->setChecked(true);
  dialog.findChild<QRadioButton*>("outputToFile")->setChecked(true);
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(record.maxSeparation, 7);
  EXPECT_EQ(record.maxChiSquare, 0.5f);
  EXPECT_TRUE(record.unresolvedPeaks);
  EXPECT_EQ(record.dx, -3);
  EXPECT_TRUE(record.equalSigma);
  EXPECT_EQ(record.output, 1);
  EXPECT_TRUE(sink.messages().isEmpty());
}

TEST_F(PeakFitDialogsTest, SingleDialogRefusesNonNumbersAndOutOfRangeValues) {
  SinglePeakFitRec record;
  record.maxChiSquare = 0.5f;
  {
    TFitSingleGaussianPeaksDialog dialog(&record);
    EXPECT_EQ(Text(dialog, "maxChiSquare"), "0.5");
    EXPECT_TRUE(Checked(dialog, "noOutput"));
  }
  record.maxChiSquare = 1234567.0f;
  TFitSingleGaussianPeaksDialog dialog(&record);
  EXPECT_EQ(Text(dialog, "maxChiSquare"), "1.23457e+06");
  const SinglePeakFitRec before = record;
  const struct {
    const char* field;
    const char* text;
    const char* named;
  } refusals[] = {
      {"maxChiSquare", "abc", "Maximum Chi-Square to be used as a Peak"},
      {"estimateNumPixelsAcross", "12.7", "Estimate of Total Number of Pixels Across a Peak"},
      {"minNumberOfPixelsInPeak", "40000", "Minimum Number of Pixels in a Peak"},
      {"maxNumIterations", "0", "Maximum number of Optimization Iterations Per Peak"},
  };
  for (const auto& r : refusals) {
    TFitSingleGaussianPeaksDialog d(&record);
    Type(d, r.field, r.text);
    d.accept();
    EXPECT_NE(d.result(), QDialog::Accepted) << r.field;
    ASSERT_FALSE(sink.messages().isEmpty()) << r.field;
    EXPECT_TRUE(sink.messages().last().contains(r.named)) << sink.messages().last().toStdString();
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0) << r.field;
  }
}

TEST_F(PeakFitDialogsTest, CancelLeavesTheRecords) {
  DoublePeakFitRec record;
  const DoublePeakFitRec before = record;
  TFitDoubleGaussianPeaksDialog dialog(&record);
  Type(dialog, "maxSeparation", "3");
  dialog.findChild<QCheckBox*>("equalSigma")->setChecked(true);
  dialog.reject();
  EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);

  HistogramSetting setting{0.5f, 12.0f, 10};
  TCreatePeaksHistogramDialog histogram(&setting);
  EXPECT_EQ(Text(histogram, "minValue"), "0.5");
  EXPECT_EQ(Text(histogram, "maxValue"), "12");
  EXPECT_EQ(Text(histogram, "numBins"), "10");
  Type(histogram, "numBins", "99");
  histogram.reject();
  EXPECT_EQ(setting.numBins, 10);
}

TEST_F(PeakFitDialogsTest, HistogramDialogRefusesTooFewBinsAndAnEmptyRange) {
  HistogramSetting setting{0.5f, 12.0f, 10};
  const struct {
    const char* field;
    const char* text;
  } refusals[] = {{"numBins", "abc"}, {"numBins", "1"}, {"numBins", "2.5"}, {"maxValue", "0.5"}, {"minValue", "x"}};
  for (const auto& r : refusals) {
    TCreatePeaksHistogramDialog d(&setting);
    Type(d, r.field, r.text);
    d.accept();
    EXPECT_NE(d.result(), QDialog::Accepted) << r.text;
    EXPECT_EQ(setting.numBins, 10);
    EXPECT_EQ(setting.maxValue, 12.0f);
  }
  EXPECT_EQ(sink.messages().size(), 5);
  TCreatePeaksHistogramDialog ok(&setting);
  Type(ok, "numBins", "2");
  ok.accept();
  EXPECT_EQ(ok.result(), QDialog::Accepted);
  EXPECT_EQ(setting.numBins, 2);
}

TEST_F(PeakFitDialogsTest, TheWiderGaussianFormOnlyCloses) {
  TFitGaussianDialog dialog;
  EXPECT_EQ(Text(dialog, "lineEdit_6"), "26");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

}  // namespace
