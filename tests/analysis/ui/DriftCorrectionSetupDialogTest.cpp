// The drift correction's setup dialog: what it shows of a fresh record, how
// each choice of input fills the record (and drops the one before), the
// checks at Correct, the command's single dialog that goes on close, and the
// command while a correction runs.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include "analysis/drift/STEMdriftCorrectionRecord.h"
#include "analysis/ui/TRunSTEMdriftCorrectionDialog.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "tests/analysis/SyntheticScans.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace drift_setup_dialog_test {

QLineEdit* edit(QDialog& d, const char* name) { return d.findChild<QLineEdit*>(QString::fromLatin1(name)); }
QPushButton* correct(QDialog& d) {
  return d.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok);
}

// A small float image written as a TIFF file (the series' files).
void writeImage(const QString& path) {
  std::vector<float> v(16 * 16, 1.0f);
  TImage image(16, 16, FloatData, v.data(), 90.0f);
  QString name = path;
  ASSERT_TRUE(image.Save(name, FloatData, false, kFloatTiffFile));
}

}  // namespace drift_setup_dialog_test

using namespace drift_setup_dialog_test;

TEST(DriftSetupDialog, FreshRecordAndNumberedSeries) {
  STEMdriftCorrectionRecord record;
  {
    TRunSTEMdriftCorrectionDialog dialog(&record, nullptr);
    EXPECT_EQ(dialog.size(), QSize(700, 490));
    EXPECT_EQ(edit(dialog, "scanIncrement")->text(), "90");
    EXPECT_EQ(edit(dialog, "phaseCorrelationCutoff")->text(), "20");
    EXPECT_FALSE(edit(dialog, "startingNumber")->isEnabled());
    EXPECT_FALSE(correct(dialog)->isEnabled());
    EXPECT_EQ(correct(dialog)->text(), "Correct");
  }
  QTemporaryDir dir;
  writeImage(dir.filePath("scan_007.tif"));
  TRunSTEMdriftCorrectionDialog dialog(&record, nullptr);
  edit(dialog, "numImages")->setText("3");
  dialog.selectFirstImage(dir.filePath("scan_007.tif"));
  EXPECT_STREQ(record.baseName, "scan_");
  EXPECT_EQ(edit(dialog, "startingNumber")->text(), "7");
  EXPECT_EQ(edit(dialog, "endingNumber")->text(), "9");
  EXPECT_TRUE(record.useFileSeries);
  {
    CapturingMessageSink sink;
    EXPECT_FALSE(dialog.VerifyInput());
    ASSERT_EQ(sink.messages().size(), 1);
    EXPECT_EQ(sink.messages()[0], "The last file scan_008.tif does not exist! Error in the number (3) of images?");
  }
  writeImage(dir.filePath("scan_008.tif"));
  writeImage(dir.filePath("scan_009.tif"));
  EXPECT_TRUE(dialog.VerifyInput());
  EXPECT_EQ(record.numberFormat, 2);
  EXPECT_EQ(record.startingNumber, 7);

  // A series 5 to 9 in steps of 2: three entries 45° apart.
  edit(dialog, "startingNumber")->setText("5");
  edit(dialog, "endingNumber")->setText("9");
  edit(dialog, "increment")->setText("2");
  dialog.setScanList();
  ASSERT_EQ(record.scanFiles.size(), 3u);
  EXPECT_EQ(edit(dialog, "scanIncrement")->text(), "45");
  EXPECT_EQ(record.scanFiles[2].scanAngle, 90.0);
  EXPECT_EQ(record.scanFiles[1].fileName, dir.filePath("scan_007.tif").toStdString());
}

TEST(DriftSetupDialog, NumberFormatsAndNamesWithoutDigits) {
  QTemporaryDir dir;
  struct Case {
    const char* file;
    int format;
    const char* message;  // at Correct with two images, nothing else present
  };
  for (const Case& c : {Case{"img01.tif", 1, "The last file img02.tif does not exist! Error in the number (2) of images?"},
                        Case{"img0001.tif", 0, "The last file img2.tif does not exist! Error in the number (2) of images?"},
                        Case{"plain.tif", -1, "No number sequence in the file name: plain.tif"}}) {
    writeImage(dir.filePath(c.file));
    STEMdriftCorrectionRecord record;
    TRunSTEMdriftCorrectionDialog dialog(&record, nullptr);
    CapturingMessageSink sink;
    dialog.selectFirstImage(dir.filePath(c.file));
    if (c.format < 0) {
      ASSERT_EQ(sink.messages().size(), 1);
      EXPECT_EQ(sink.messages()[0], "File name does not contain a sequence number");
    }
    EXPECT_FALSE(dialog.VerifyInput()) << c.file;
    EXPECT_EQ(sink.messages().back(), c.message) << c.file;
    if (c.format >= 0) EXPECT_EQ(record.numberFormat, c.format) << c.file;
  }
}

// A multi-image MRC file: fifty entries 90/49° apart; the placeholder then
// drops it, and a later numbered series replaces it.
TEST(DriftSetupDialog, MultiImageFileAndLaterChoices) {
  QTemporaryDir dir;
  const QString mrc = dir.filePath("fifty.mrc");
  QProcess python;
  python.start("/usr/bin/python3", {"-c",
                                    "import sys, numpy as np, mrcfile\n"
                                    "with mrcfile.new(sys.argv[1], overwrite=True) as m:\n"
                                    "    m.set_data(np.ones((50, 8, 8), np.float32))\n",
                                    mrc});
  if (!python.waitForFinished(30000) || python.exitCode() != 0) GTEST_SKIP() << "python3 with mrcfile is missing";
  STEMdriftCorrectionRecord record;
  TRunSTEMdriftCorrectionDialog dialog(&record, nullptr);
  dialog.selectMultiImageFile(mrc);
  ASSERT_NE(record.imageStack, nullptr);
  EXPECT_EQ(edit(dialog, "numImages")->text(), "50");
  EXPECT_EQ(edit(dialog, "endingNumber")->text(), "50");
  EXPECT_EQ(edit(dialog, "baseName")->text(), "----  Multi Image ---");
  ASSERT_EQ(record.scanFiles.size(), 50u);
  EXPECT_NEAR(record.scanFiles[1].scanAngle, 90.0 / 49, 1e-12);
  EXPECT_TRUE(correct(dialog)->isEnabled() || record.inputReady);

  dialog.selectReconstructionImageStack(0);
  EXPECT_EQ(record.imageStack, nullptr);
  EXPECT_FALSE(record.useImageStack);
  EXPECT_FALSE(correct(dialog)->isEnabled());

  dialog.selectMultiImageFile(mrc);
  writeImage(dir.filePath("scan_1.tif"));
  dialog.selectFirstImage(dir.filePath("scan_1.tif"));
  EXPECT_EQ(record.imageStack, nullptr);
  EXPECT_FALSE(record.useImageStack);
  EXPECT_TRUE(record.useFileSeries);

  // Correct with a list of one file keeps the dialog open.
  STEMdriftCorrectionRecord single;
  TRunSTEMdriftCorrectionDialog one(&single, nullptr);
  single.scanFiles = {{dir.filePath("scan_1.tif").toStdString(), 0}};
  one.show();
  CapturingMessageSink sink;
  one.accept();
  EXPECT_TRUE(one.isVisible());
  EXPECT_EQ(sink.messages().back(), "At least 2 images must be used for the refinement");
}

TEST(DriftSetupDialog, CommandOpensOneDialogThatGoesOnClose) {
  OpenSTEMDriftCorrection();
  QDialog* first = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "TRunSTEMdriftCorrectionDialog" && w->isVisible()) first = qobject_cast<QDialog*>(w);
  ASSERT_NE(first, nullptr);
  QPointer<QDialog> watch(first);
  OpenSTEMDriftCorrection();
  int open = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "TRunSTEMdriftCorrectionDialog") ++open;
  EXPECT_EQ(open, 1);
  first->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(watch.isNull());
}

// While a correction runs the command says so: it neither clears the record
// the run reads nor opens a dialog (from which a second run could start).
TEST(DriftSetupDialog, CommandDuringARunOnlySaysSo) {
  PrepareImageWindowTest();
  QTemporaryDir dir;
  const SyntheticScans s = MakeSyntheticScans(SyntheticScanOptions{48, 48});
  gStemRecord.clear();
  for (uint64_t k = 0; k < s.scans.nz; ++k) {
    std::vector<float> v(s.scans.nx * s.scans.ny);
    for (uint64_t l = 0; l < s.scans.ny; ++l)
      for (uint64_t t = 0; t < s.scans.nx; ++t) v[t + s.scans.nx * l] = float(s.scans(t, l, k));
    TImage image(int(s.scans.nx), int(s.scans.ny), FloatData, v.data(), 90.0f);
    QString name = dir.filePath(QString("scan%1.tif").arg(k));
    ASSERT_TRUE(image.Save(name, FloatData, false, kFloatTiffFile));
    gStemRecord.scanFiles.push_back({name.toStdString(), s.angles(k)});
  }
  gStemRecord.sampling = 0.25;
  gStemRecord.numInitialGlobalIterations = 1;
  gStemRecord.numRefinementCycles = 2;
  gStemRecord.reportProgress = false;
  gStemRecord.graphProgress = false;
  gStemRecord.extractRectangularSection = false;
  gStemRecord.performWienerFilter = false;
  auto* dialog = new TRunSTEMdriftCorrectionDialog(&gStemRecord, nullptr);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->show();

  bool fired = false, running = false, recordKept = false;
  int dialogsShown = -1;
  QTimer::singleShot(0, [&] {
    fired = true;
    running = STEMDriftCorrectionRunning();
    OpenSTEMDriftCorrection();
    recordKept = gStemRecord.scanFiles.size() == 2 && gStemRecord.sampling == 0.25;
    dialogsShown = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "TRunSTEMdriftCorrectionDialog" && w->isVisible()) ++dialogsShown;
  });
  CapturingMessageSink sink;
  dialog->accept();
  ASSERT_TRUE(fired) << "the run let no events through";
  EXPECT_TRUE(running);
  EXPECT_TRUE(sink.messages().contains("A drift correction is running; wait for it to finish or stop it."));
  EXPECT_TRUE(recordKept);
  EXPECT_EQ(dialogsShown, 0);
  EXPECT_FALSE(STEMDriftCorrectionRunning());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  CloseAllImageWindows();
  FlushEvents();
  gStemRecord.clear();
}
