// The drift correction's scan-sequence editor: the angles of added files,
// what OK takes from the rows (the kept paths, the typed angles) and what it
// refuses, Delete with and without a row, the calibration taken from the
// files in list order, and Cancel leaving the record as it was.

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTemporaryDir>

#include "analysis/drift/STEMdriftCorrectionRecord.h"
#include "analysis/ui/TDefineSTEMScanSequence.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "tests/support/CapturingMessageSink.h"

namespace scan_editor_test {

QStringList column(TDefineSTEMScanSequence& editor, int c) {
  QStringList texts;
  for (int p = 0; p < editor.Scans()->topLevelItemCount(); ++p) texts << editor.Scans()->topLevelItem(p)->text(c);
  return texts;
}

std::vector<double> angles(const STEMdriftCorrectionRecord& r) {
  std::vector<double> a;
  for (const ScanFileEntry& e : r.scanFiles) a.push_back(e.scanAngle);
  return a;
}

QPushButton* deleteButton(TDefineSTEMScanSequence& editor) { return editor.findChild<QPushButton*>("deleteButton"); }

// A 16 × 16 image with the calibration (unit 0: none) saved in the kind.
void writeImage(const QString& path, int unit, float pixelSize, ImageFileType kind) {
  std::vector<float> v(16 * 16, 1.0f);
  TImage image(16, 16, FloatData, v.data(), 90.0f);
  image.mCalibrationUnit = unit;
  image.mCalibrationX = image.mCalibrationY = unit ? pixelSize : 1.0f;
  QString name = path;
  ASSERT_TRUE(image.Save(name, FloatData, false, kind));
}

// A record whose input is a stack (two images) with the flags set.
void giveStack(STEMdriftCorrectionRecord& r) {
  r.imageStack = new TImageStack();
  for (int i = 0; i < 2; ++i) r.imageStack->AddImage(new TImage(8, 8, FloatData, nullptr, 90.0f));
  r.useImageStack = r.displayedImageStack = true;
  r.scanFiles = {{"stack.mrc", 0.0}, {"stack.mrc", 90.0}};
}

}  // namespace scan_editor_test

using namespace scan_editor_test;

TEST(ScanSequenceEditor, AddedFilesGetAnglesAndOkMakesThemTheInput) {
  STEMdriftCorrectionRecord record;
  record.calibrated = 1;  // no file is read for a calibration
  record.useFileSeries = true;
  TDefineSTEMScanSequence editor(&record, nullptr);
  EXPECT_EQ(editor.size(), QSize(405, 270));
  EXPECT_EQ(editor.windowTitle(), "Edit STEM Images Info");
  for (const char* name : {"/data/a.tif", "/data/b.tif", "/data/c.tif"}) editor.addScanFile(name);
  EXPECT_EQ(column(editor, 0), QStringList({"1", "2", "3"}));
  EXPECT_EQ(column(editor, 1), QStringList({"a.tif", "b.tif", "c.tif"}));
  EXPECT_EQ(column(editor, 2), QStringList({"0.00", "90.00", "0.00"}));
  EXPECT_TRUE(record.scanFiles.empty()) << "the record changes at OK only";
  editor.accept();
  EXPECT_EQ(editor.result(), QDialog::Accepted);
  EXPECT_EQ(angles(record), std::vector<double>({0, 90, 0}));
  EXPECT_EQ(record.scanFiles[2].fileName, "/data/c.tif");
  EXPECT_FALSE(record.useFileSeries);
}

TEST(ScanSequenceEditor, OkTakesKeptPathsAndTypedAnglesAndRefusesOtherText) {
  STEMdriftCorrectionRecord record;
  record.calibrated = 1;
  giveStack(record);
  {
    TDefineSTEMScanSequence editor(&record, nullptr);
    QTreeWidgetItem* first = editor.Scans()->topLevelItem(0);
    first->setText(0, "7");
    first->setText(1, "elsewhere.tif");
    editor.Scans()->topLevelItem(1)->setText(2, "45.5");
    editor.accept();
  }
  ASSERT_EQ(record.scanFiles.size(), 2u);
  EXPECT_EQ(record.scanFiles[0].fileName, "stack.mrc");
  EXPECT_EQ(angles(record), std::vector<double>({0, 45.5}));
  // Only angles were edited: the stack stays the input.
  EXPECT_NE(record.imageStack, nullptr);
  EXPECT_TRUE(record.useImageStack);

  TDefineSTEMScanSequence editor(&record, nullptr);
  editor.Scans()->topLevelItem(1)->setText(2, "abc");
  CapturingMessageSink sink;
  editor.accept();
  EXPECT_NE(editor.result(), QDialog::Accepted);
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_EQ(sink.messages()[0], "The angle of scan 2 is not a number: \"abc\".");
  EXPECT_EQ(angles(record), std::vector<double>({0, 45.5}));
}

TEST(ScanSequenceEditor, DeleteNeedsAClickedRowAndKeepsTheOtherAngles) {
  STEMdriftCorrectionRecord record;
  record.calibrated = 1;
  record.scanFiles = {{"/d/a.tif", 0}, {"/d/b.tif", 90}, {"/d/c.tif", 180}};
  TDefineSTEMScanSequence editor(&record, nullptr);
  EXPECT_FALSE(deleteButton(editor)->isEnabled());
  editor.deleteScanFile();  // no current row
  EXPECT_EQ(editor.Scans()->topLevelItemCount(), 3);

  editor.Scans()->topLevelItem(2)->setText(2, "33");
  editor.itemClicked(editor.Scans()->topLevelItem(0), 0);
  EXPECT_TRUE(deleteButton(editor)->isEnabled());
  editor.deleteScanFile();
  EXPECT_EQ(column(editor, 0), QStringList({"1", "2"}));
  EXPECT_EQ(column(editor, 1), QStringList({"b.tif", "c.tif"}));
  EXPECT_EQ(column(editor, 2), QStringList({"90.00", "33"}));
  editor.deleteScanFile();  // the deleted row was the current one
  EXPECT_EQ(editor.Scans()->topLevelItemCount(), 2);
  EXPECT_EQ(record.scanFiles.size(), 3u);
  editor.accept();
  ASSERT_EQ(record.scanFiles.size(), 2u);
  EXPECT_EQ(record.scanFiles[0].fileName, "/d/b.tif");
  EXPECT_EQ(angles(record), std::vector<double>({90, 33}));
}

TEST(ScanSequenceEditor, CancelAfterAdditionsAndADeletionLeavesTheRecord) {
  STEMdriftCorrectionRecord record;
  record.useFileSeries = true;
  record.scanFiles = {{"/d/s1.tif", 0}, {"/d/s2.tif", 45}, {"/d/s3.tif", 90}};
  TDefineSTEMScanSequence editor(&record, nullptr);
  editor.addScanFile("/d/x.tif");
  editor.addScanFile("/d/y.tif");
  editor.itemClicked(editor.Scans()->topLevelItem(0), 0);
  editor.deleteScanFile();
  editor.Scans()->topLevelItem(0)->setText(2, "12");
  editor.reject();
  ASSERT_EQ(record.scanFiles.size(), 3u);
  EXPECT_EQ(record.scanFiles[0].fileName, "/d/s1.tif");
  EXPECT_EQ(angles(record), std::vector<double>({0, 45, 90}));
  EXPECT_TRUE(record.useFileSeries);
}

// The rows of a stack stand for its images: they cannot be deleted, and a
// file added starts a list of files in their place, which OK makes the
// input (Cancel would leave the stack).
TEST(ScanSequenceEditor, StackRowsGiveWayToAddedFiles) {
  STEMdriftCorrectionRecord record;
  giveStack(record);
  TImageStack* stack = record.imageStack;
  {
    TDefineSTEMScanSequence editor(&record, nullptr);
    editor.addScanFile("/d/x.tif");
    editor.reject();
  }
  EXPECT_EQ(record.imageStack, stack);
  EXPECT_TRUE(record.useImageStack && record.displayedImageStack);
  EXPECT_EQ(record.scanFiles.size(), 2u);

  TDefineSTEMScanSequence editor(&record, nullptr);
  editor.itemClicked(editor.Scans()->topLevelItem(0), 0);
  EXPECT_FALSE(deleteButton(editor)->isEnabled());
  editor.deleteScanFile();
  EXPECT_EQ(editor.Scans()->topLevelItemCount(), 2);
  editor.addScanFile("/d/x.tif");
  editor.addScanFile("/d/y.tif");
  EXPECT_EQ(column(editor, 1), QStringList({"x.tif", "y.tif"}));
  EXPECT_EQ(column(editor, 2), QStringList({"0.00", "90.00"}));
  record.calibrated = 1;
  editor.accept();
  EXPECT_EQ(record.imageStack, nullptr);
  EXPECT_FALSE(record.useImageStack || record.displayedImageStack || record.useFileSeries);
  ASSERT_EQ(record.scanFiles.size(), 2u);
  EXPECT_EQ(record.scanFiles[0].fileName, "/d/x.tif");
}

// Files are read in list order until one gives a calibration; a calibrated
// record reads none.
TEST(ScanSequenceEditor, CalibrationFromTheFirstCalibratedFile) {
  QTemporaryDir dir;
  const QString plain = dir.filePath("plain.tif"), nm = dir.filePath("nm.mrc"), angstrom = dir.filePath("a.mrc");
  writeImage(plain, 0, 1.0f, kFloatTiffFile);
  writeImage(nm, 2, 0.05f, kMRCFile);
  writeImage(angstrom, 1, 0.9f, kMRCFile);
  struct Case {
    int calibrated;
    double sampling;
  };
  for (const Case& c : {Case{0, 0.5}, Case{1, 3.0}}) {
    STEMdriftCorrectionRecord record;
    record.calibrated = c.calibrated;
    record.sampling = 3.0;
    record.scanFiles = {{plain.toStdString(), 0}, {nm.toStdString(), 90}, {angstrom.toStdString(), 180}};
    TDefineSTEMScanSequence editor(&record, nullptr);
    editor.accept();
    EXPECT_EQ(record.calibrated, 1) << c.calibrated;
    EXPECT_NEAR(record.sampling, c.sampling, 1e-6) << c.calibrated;
  }
}
