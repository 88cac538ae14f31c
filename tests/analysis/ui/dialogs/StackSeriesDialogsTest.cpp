// The numbered series of image files a stack is built from: the base name
// and number format read from the first file, the check of the series on
// disk, and the stack read from it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QPushButton>
#include <QTemporaryDir>

#include <vector>

#include "analysis/ImageAlignment.h"
#include "analysis/TIERecord.h"
#include "image/ui/analysis/StackSeriesDialogs.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

void EnsureSeriesApplication() {
  static int argc = 1;
  static char name[] = "test_analysis_dialogs";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

// A small TIFF of the value v everywhere.
void writeImage(const QString& path, float v) {
  std::vector<float> data(6, v);
  TImage image(3, 2, data.data(), 90.0f, FloatData);
  QString p = path;
  ASSERT_TRUE(image.Save(p, FloatData, false, kFloatTiffFile));
}

} // namespace

TEST(SeriesNames, BaseNameFormatAndNextFile) {
  struct Case {
    const char* file;
    const char* base;
    int format, first;
    int increment;
    const char* next;
  };
  const Case cases[] = {
      {"img_001.tif", "img_", 2, 1, 1, "img_002.tif"},
      {"scan7.dat", "scan", 0, 7, 1, "scan8.dat"},
      {"run_3_0005.dat", "run_3_", 0, 5, 1, "run_3_6.dat"},
      {"a01.tif", "a", 1, 1, 1, "a02.tif"},
      {"a01.tif", "a", 1, 1, 2, "a03.tif"},
  };
  for (const Case& c : cases) {
    const QString file = QString::fromLatin1(c.file);
    const QString base = SuggestedSeriesBaseName(file);
    EXPECT_EQ(base, QString::fromLatin1(c.base)) << c.file;
    int format = -1, first = -1;
    ASSERT_TRUE(SeriesNumberAfter(file, base, format, first)) << c.file;
    EXPECT_EQ(format, c.format) << c.file;
    EXPECT_EQ(first, c.first) << c.file;
    const QString suffix = '.' + QFileInfo(file).suffix();
    EXPECT_EQ(SeriesFileNameOf(base, format, first + c.increment, suffix), QString::fromLatin1(c.next)) << c.file;
  }
  int format = 0, first = 0;
  EXPECT_FALSE(SeriesNumberAfter(QStringLiteral("plain.tif"), QStringLiteral("plain.tif"), format, first));
}

TEST(SeriesNames, DialogChecksTheSeriesAndTheStackIsRead) {
  EnsureSeriesApplication();
  QTemporaryDir dir;
  for (int i = 1; i <= 10; ++i) writeImage(dir.filePath(QStringLiteral("img_%1.tif").arg(i, 3, 10, QLatin1Char('0'))), float(i));
  TIERecord record;
  TRunCreateImageStackDialog dialog(&record, nullptr);
  EXPECT_FALSE(dialog.okButton()->isEnabled());
  ASSERT_TRUE(dialog.chooseFirstImage(dir.filePath(QStringLiteral("img_001.tif"))));
  EXPECT_TRUE(dialog.okButton()->isEnabled());
  EXPECT_EQ(record.baseName, QStringLiteral("img_"));
  EXPECT_EQ(record.numberFormat, 2);
  EXPECT_EQ(record.firstIndex, 1);
  // Eleven images: the last file is missing.
  CapturingMessageSink sink;
  dialog.findChild<QLineEdit*>(QStringLiteral("numberOfImages"))->setText(QStringLiteral("11"));
  EXPECT_FALSE(dialog.verifyImageSeries());
  EXPECT_EQ(sink.messages().back(),
            QStringLiteral("The last file img_011.tif does not exist! Error in the number (11) of images?"));
  // Increment 2: only the next file is looked for.
  dialog.findChild<QLineEdit*>(QStringLiteral("numberIncrement"))->setText(QStringLiteral("2"));
  EXPECT_TRUE(dialog.verifyImageSeries());
  // Not a number: refused with a message.
  dialog.findChild<QLineEdit*>(QStringLiteral("numberIncrement"))->setText(QStringLiteral("two"));
  EXPECT_FALSE(dialog.verifyImageSeries());
  EXPECT_EQ(sink.messages().back(), QStringLiteral("The image number increment must be a whole number"));
  dialog.findChild<QLineEdit*>(QStringLiteral("numberOfImages"))->setText(QStringLiteral("10"));
  dialog.findChild<QLineEdit*>(QStringLiteral("numberIncrement"))->setText(QStringLiteral("2"));
  dialog.accept();
  EXPECT_EQ(record.extension, QStringLiteral("tif"));
  std::unique_ptr<TImageStack> stack(CreateImageStack(&record));
  ASSERT_NE(stack, nullptr);
  ASSERT_EQ(stack->NumberOfImages(), 5);
  for (int k = 0; k < 5; ++k) EXPECT_FLOAT_EQ(stack->GetImage(k)->GetArray()->data[0], float(1 + 2 * k));
  EXPECT_EQ(stack->mName, QStringLiteral("img_"));
  // A missing file stops the reading with the message.
  QFile::remove(dir.filePath(QStringLiteral("img_005.tif")));
  EXPECT_EQ(CreateImageStack(&record), nullptr);
  EXPECT_TRUE(sink.messages().back().startsWith(QStringLiteral("Canceled. Could not create an Image from file: ")));
}

namespace stack_alignment_dialog_test {

// An uncalibrated stack opens with the cut-off as a fraction of a cycle per
// pixel and no focus shift; a calibrated one shows the record's values.
TEST(StackAlignmentDialog, OpensByCalibrationAndAcceptsPhaseCorrelation) {
  EnsureSeriesApplication();
  TIERecord record;
  record.isCalibrated = 0;
  record.phaseCorrelationCutoff = 0.9f;
  record.useFocusShift = true;
  record.numImages = 3;
  record.increment = 2;
  record.microscope.focus = -100.0f;
  TRunAlignImageStackDialog dialog(&record, nullptr);
  const auto text = [&](const char* name) {
    if (auto* f = dialog.findChild<QLineEdit*>(name)) return f->text();
    return dialog.findChild<QLabel*>(name)->text();
  };
  EXPECT_EQ(text("cutoff"), QStringLiteral("0.2"));
  EXPECT_EQ(text("sampling"), QStringLiteral("1.0"));
  EXPECT_EQ(text("frequencyUnit"), QStringLiteral("1/Px (max = 0.5)"));
  EXPECT_EQ(text("label_7"), QStringLiteral("Px/Px"));
  auto* focusGroup = dialog.findChild<QGroupBox*>("useFocusShift");
  EXPECT_FALSE(focusGroup->isEnabled());
  EXPECT_FALSE(focusGroup->isChecked());
  EXPECT_FALSE(record.useFocusShift);
  dialog.accept();
  EXPECT_EQ(record.alignmentMethod, 1);
  EXPECT_FLOAT_EQ(record.sampling, 1.0f);
  EXPECT_FLOAT_EQ(record.phaseCorrelationCutoff, 0.2f);
  ASSERT_TRUE(record.arraysAllocated);
  EXPECT_FLOAT_EQ(record.focus[2], -100.0f + 4.0f * record.microscope.focusStep);

  TIERecord calibrated;
  calibrated.isCalibrated = 1;
  calibrated.sampling = 0.25f;
  calibrated.useFocusShift = true;
  calibrated.microscope.focusStep = 40.0f;
  TRunAlignImageStackDialog second(&calibrated, nullptr);
  EXPECT_EQ(second.findChild<QLineEdit*>("cutoff")->text(), QStringLiteral("0.67"));
  EXPECT_EQ(second.findChild<QLabel*>("frequencyUnit")->text(), QStringLiteral("1/A"));
  EXPECT_EQ(second.findChild<QLineEdit*>("sampling")->text(), QStringLiteral("0.25"));
  EXPECT_EQ(second.findChild<QLineEdit*>("focusShift")->text(), QStringLiteral("40"));
  EXPECT_TRUE(second.findChild<QGroupBox*>("useFocusShift")->isChecked());
  // Text that is not a number is refused, naming the field.
  CapturingMessageSink sink;
  second.findChild<QLineEdit*>("sampling")->setText("fine");
  second.accept();
  EXPECT_EQ(second.result(), 0);
  EXPECT_TRUE(sink.messages().back().contains("sampling"));
}

TEST(StackAlignmentDialog, CrossCorrelationChangesNothingElse) {
  EnsureSeriesApplication();
  TIERecord record;
  record.isCalibrated = 1;
  record.sampling = 0.3f;
  record.phaseCorrelationCutoff = 0.5f;
  record.microscope.focusStep = 12.0f;
  TRunAlignImageStackDialog dialog(&record, nullptr);
  dialog.findChild<QRadioButton*>("crossCorrelation")->setChecked(true);
  dialog.findChild<QLineEdit*>("cutoff")->setText("0.1");
  dialog.findChild<QLineEdit*>("sampling")->setText("not read");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(record.alignmentMethod, 0);
  EXPECT_FLOAT_EQ(record.phaseCorrelationCutoff, 0.5f);
  EXPECT_FLOAT_EQ(record.sampling, 0.3f);
  EXPECT_FLOAT_EQ(record.microscope.focusStep, 12.0f);
  EXPECT_FALSE(record.arraysAllocated);
}

} // namespace stack_alignment_dialog_test
