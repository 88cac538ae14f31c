// The drift correction's setup dialog: what it shows of a fresh record, how
// each choice of input fills the record (and drops the one before), the
// checks at Correct, the command's single dialog that goes on close, and the
// command while a correction runs.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include "analysis/drift/STEMdriftCorrectionRecord.h"
#include "analysis/drift/ScanMergeDriver.h"
#include "analysis/ui/TDefineSTEMScanSequence.h"
#include "analysis/ui/TRunSTEMdriftCorrectionDialog.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/formats/ImageImport.h"
#include "image/ui/window/TImageWindow.h"
#include "core/messaging/FourCharCode.h"
#include "tests/analysis/SyntheticScans.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/ClippedTexts.h"
#include "tests/image/formats/ImageFixtures.h"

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

// The scans of MakeSyntheticScans as float TIFF files base1.tif, base2.tif ...
std::vector<QString> writeSyntheticScans(const QTemporaryDir& dir, const char* base) {
  std::vector<QString> names;
  for (const ScanFileEntry& file : WriteSyntheticScans(dir.path().toStdString(), base, SyntheticScanOptions{48, 48}))
    names.push_back(QString::fromStdString(file.fileName));
  EXPECT_FALSE(names.empty());
  return names;
}

// A short run without progress windows.
void quickRun(STEMdriftCorrectionRecord& r) {
  r.numInitialGlobalIterations = 1;
  r.numRefinementCycles = 2;
  r.reportProgress = r.graphProgress = false;
  r.extractRectangularSection = r.performWienerFilter = false;
}

// A displayed stack of n blank 16 x 16 images.
void showStack(int n, const char* name) {
  auto* stack = new TImageStack;
  for (int i = 0; i < n; ++i) stack->AddImage(new TImage(16, 16, FloatData, nullptr, 90.0f));
  stack->SetName(name);
  stack->Display();
}

// Runs the editor the dialog opens (modal) with the given angles typed into
// its rows, then presses OK, or adds the file first when one is given.
void editAnglesInEditor(TRunSTEMdriftCorrectionDialog& dialog, QStringList angles, const QString& add = {}) {
  bool edited = false;
  QTimer::singleShot(0, [&] {
    auto* editor = qobject_cast<TDefineSTEMScanSequence*>(QApplication::activeModalWidget());
    if (!editor) return;
    for (int p = 0; p < angles.size() && p < editor->Scans()->topLevelItemCount(); ++p)
      editor->Scans()->topLevelItem(p)->setText(2, angles[p]);
    if (!add.isEmpty()) editor->addScanFile(add);
    edited = true;
    editor->accept();
  });
  dialog.selectScanImage();
  EXPECT_TRUE(edited) << "the editor did not open";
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
  EXPECT_EQ(edit(dialog, "startingNumber")->text(), "1");
  EXPECT_EQ(edit(dialog, "endingNumber")->text(), "50");
  EXPECT_EQ(edit(dialog, "baseName")->text(), "----  Multi Image ---");
  ASSERT_EQ(record.scanFiles.size(), 50u);
  EXPECT_NEAR(record.scanFiles[1].scanAngle, 90.0 / 49, 1e-12);
  EXPECT_TRUE(correct(dialog)->isEnabled() || record.inputReady);

  dialog.selectReconstructionImageStack(0);
  EXPECT_EQ(record.imageStack, nullptr);
  EXPECT_FALSE(record.useImageStack);
  EXPECT_FALSE(correct(dialog)->isEnabled());
  EXPECT_EQ(edit(dialog, "baseName")->text(), "");
  EXPECT_EQ(dialog.findChild<QLabel*>("fileName")->text(), "");
  EXPECT_TRUE(dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->isDefault());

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
  gStemRecord.clear();
  gStemRecord.scanFiles = WriteSyntheticScans(dir.path().toStdString(), "scan", SyntheticScanOptions{48, 48});
  ASSERT_FALSE(gStemRecord.scanFiles.empty());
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

// Displayed stacks: the increment follows the count (90/3 for four images,
// kept for two); angles edited for a stack of three keep it the input and
// decide which setting groups stay open; a file added in the editor makes
// the list the input.
TEST(DriftSetupDialog, DisplayedStacksAndTheEditor) {
  PrepareImageWindowTest();
  showStack(4, "four");
  showStack(2, "two");
  showStack(3, "three");
  STEMdriftCorrectionRecord record;
  record.calibrated = 1;
  TRunSTEMdriftCorrectionDialog dialog(&record, nullptr);
  auto* combo = dialog.findChild<QComboBox*>("selectDisplayedImageStack");
  ASSERT_EQ(combo->count(), 4);
  auto* series = dialog.findChild<QGroupBox*>("seriesSettings");
  auto* scan = dialog.findChild<QGroupBox*>("scanSettings");

  combo->setCurrentIndex(1);
  EXPECT_EQ(edit(dialog, "scanIncrement")->text(), "30");
  ASSERT_EQ(record.scanFiles.size(), 4u);
  EXPECT_EQ(record.scanFiles[3].scanAngle, 90.0);
  EXPECT_TRUE(correct(dialog)->isEnabled());
  combo->setCurrentIndex(2);
  EXPECT_EQ(edit(dialog, "scanIncrement")->text(), "30");
  ASSERT_EQ(record.scanFiles.size(), 2u);
  EXPECT_EQ(record.scanFiles[1].scanAngle, 30.0);

  // The placeholder after a displayed stack: no stack, Correct off.
  combo->setCurrentIndex(0);
  EXPECT_EQ(record.imageStack, nullptr);
  EXPECT_FALSE(record.useImageStack || record.displayedImageStack);
  EXPECT_FALSE(correct(dialog)->isEnabled());

  combo->setCurrentIndex(3);
  ASSERT_NE(record.imageStack, nullptr);
  editAnglesInEditor(dialog, {"0", "90", "180"});
  EXPECT_EQ(edit(dialog, "scanIncrement")->text(), "90");
  EXPECT_EQ(record.scanIncrement, 90.0);
  EXPECT_FALSE(series->isEnabled());
  EXPECT_TRUE(scan->isEnabled());
  EXPECT_NE(record.imageStack, nullptr);
  editAnglesInEditor(dialog, {"0", "45", "180"});
  EXPECT_FALSE(series->isEnabled());
  EXPECT_FALSE(scan->isEnabled());
  EXPECT_EQ(record.scanFiles[1].scanAngle, 45.0);
  EXPECT_TRUE(record.useImageStack);

  // A file added in the editor starts a list of files: one is too few.
  editAnglesInEditor(dialog, {}, "/d/extra.tif");
  EXPECT_EQ(record.imageStack, nullptr);
  EXPECT_FALSE(record.useImageStack || record.displayedImageStack || record.useFileSeries);
  EXPECT_EQ(record.scanFiles.size(), 1u);
  EXPECT_FALSE(correct(dialog)->isEnabled());
  EXPECT_EQ(dialog.findChild<QLabel*>("fileName")->text(), "extra");
  editAnglesInEditor(dialog, {}, "/d/more.tif");
  EXPECT_EQ(record.scanFiles.size(), 2u);
  EXPECT_EQ(record.scanFiles[1].scanAngle, 90.0);
  EXPECT_TRUE(correct(dialog)->isEnabled());
  EXPECT_EQ(dialog.findChild<QLabel*>("fileName")->text(), "extra, more");
  CloseAllImageWindows();
  FlushEvents();
}

// data_12.dat: a raw file, read with the layout the raw import dialog gives
// (refused without one); its number is what follows the last '_'.
TEST(DriftSetupDialog, RawSeriesNumberedAfterTheLastUnderscore) {
  QTemporaryDir dir;
  for (const char* name : {"data_12.dat", "data_13.dat"}) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    std::vector<float> v(16 * 16, 2.0f);
    file.write(reinterpret_cast<const char*>(v.data()), qint64(v.size() * sizeof(float)));
  }
  const QString first = dir.filePath("data_12.dat");
  const ImageImportHooks saved = GetImageImportHooks();
  ImageImportHooks hooks = saved;
  hooks.rawImportDialog = nullptr;
  SetImageImportHooks(hooks);
  {
    STEMdriftCorrectionRecord record;
    TRunSTEMdriftCorrectionDialog dialog(&record, nullptr);
    CapturingMessageSink sink;
    dialog.selectFirstImage(first);
    EXPECT_FALSE(record.useFileSeries);
    EXPECT_FALSE(record.inputReady);
    EXPECT_TRUE(sink.messages().back().startsWith("Error reading data_12.dat")) << sink.messages().back().toStdString();
  }
  hooks.rawImportDialog = [](RawImageFileRecord& r) { return DescribeFloatRaw(r, 16); };
  SetImageImportHooks(hooks);
  STEMdriftCorrectionRecord record;
  TRunSTEMdriftCorrectionDialog dialog(&record, nullptr);
  dialog.selectFirstImage(first);
  SetImageImportHooks(saved);
  EXPECT_STREQ(record.baseName, "data_");
  EXPECT_EQ(edit(dialog, "startingNumber")->text(), "12");
  EXPECT_EQ(edit(dialog, "endingNumber")->text(), "13");
  EXPECT_EQ(record.imageFileType, 0);
  EXPECT_EQ(record.rawDataType, FloatData);
  EXPECT_EQ(record.imageWidth, 16);
  EXPECT_TRUE(dialog.VerifyInput());
  EXPECT_EQ(record.startingNumber, 12);
  EXPECT_STREQ(record.fileExtension, ".dat");
}

// A multi-image file chosen before a numbered series: Correct runs on the
// series (48 x 48 scans), not on the file's 8 x 8 images.
TEST(DriftSetupDialog, MultiImageFileThenSeriesRunsOnTheSeries) {
  PrepareImageWindowTest();
  QTemporaryDir dir;
  {
    TImageStack stack;
    for (int i = 0; i < 3; ++i) stack.AddImage(new TImage(8, 8, FloatData, nullptr, 90.0f));
    ASSERT_TRUE(stack.Save(dir.filePath("three.mrc")));
  }
  const std::vector<QString> scans = writeSyntheticScans(dir, "scan_");
  STEMdriftCorrectionRecord record;
  quickRun(record);
  TRunSTEMdriftCorrectionDialog dialog(&record, nullptr);
  dialog.selectMultiImageFile(dir.filePath("three.mrc"));
  ASSERT_NE(record.imageStack, nullptr);
  edit(dialog, "numImages")->setText("2");
  dialog.selectFirstImage(scans[0]);
  EXPECT_EQ(record.imageFileType, 1);
  dialog.show();
  dialog.accept();
  EXPECT_FALSE(dialog.isVisible());
  TImageWindow* start = ImageWindowTitled("Starting Images");
  ASSERT_NE(start, nullptr);
  ASSERT_NE(start->GetImage(), nullptr);
  EXPECT_EQ(start->GetImage()->Width(), 48);
  ASSERT_NE(start->GetImage()->mImageStack, nullptr);
  EXPECT_EQ(start->GetImage()->mImageStack->NumberOfImages(), 2);
  EXPECT_NE(ImageWindowTitled("finalImage"), nullptr);
  CloseAllImageWindows();
  FlushEvents();
}

// The image window's command opens the one setup dialog.
TEST(DriftSetupDialog, ImageWindowCommandOpensTheSetupDialog) {
  PrepareImageWindowTest();
  InstallSTEMDriftCorrection();
  TImageWindow* window = DisplayInWindow(IndexImage(8, 8));
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->handleCommand(int(FourCharCode("STMd"))));
  EXPECT_TRUE(window->handleCommand(int(FourCharCode("STMd"))));
  std::vector<QWidget*> open;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "TRunSTEMdriftCorrectionDialog" && w->isVisible()) open.push_back(w);
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0]->pos(), QPoint(200, 200));
  open[0]->close();
  CloseAllImageWindows();
  FlushEvents();
}

TEST(DriftSetupDialog, TextsShowWhole) {
  STEMdriftCorrectionRecord record;
  record.scanFiles = {{"/data/scan_0001.tif", 0}, {"/data/scan_0002.tif", 90}};
  TRunSTEMdriftCorrectionDialog dialog(&record, nullptr);
  dialog.show();
  TDefineSTEMScanSequence editor(&record, &dialog);
  editor.show();
  FlushEvents();
  EXPECT_EQ(ClippedTexts(&dialog), "");
  EXPECT_EQ(ClippedTexts(&editor), "");
}

// Inspect Added Files: one file in a window of its own, several as the
// stack "Added Images"; a file that cannot be read is left out.
TEST(DriftSetupDialog, InspectAddedFiles) {
  PrepareImageWindowTest();
  QTemporaryDir dir;
  writeImage(dir.filePath("first.tif"));
  writeImage(dir.filePath("second.tif"));
  STEMdriftCorrectionRecord record;
  TRunSTEMdriftCorrectionDialog dialog(&record, nullptr);
  record.scanFiles = {{dir.filePath("first.tif").toStdString(), 0}};
  dialog.inspectAddedFiles();
  TImageWindow* one = ImageWindowTitled("first");
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->GetImage()->mImageStack, nullptr);
  CloseAllImageWindows();
  FlushEvents();

  record.scanFiles = {{dir.filePath("first.tif").toStdString(), 0},
                      {dir.filePath("missing.tif").toStdString(), 45},
                      {dir.filePath("second.tif").toStdString(), 90}};
  CapturingMessageSink sink;
  dialog.inspectAddedFiles();
  TImageWindow* added = ImageWindowTitled("Added Images");
  ASSERT_NE(added, nullptr);
  ASSERT_NE(added->GetImage()->mImageStack, nullptr);
  EXPECT_EQ(added->GetImage()->mImageStack->NumberOfImages(), 2);
  EXPECT_FALSE(added->GetImage()->mModified);
  CloseAllImageWindows();
  FlushEvents();
}

// The stacks of SER and DigitalMicrograph files are multi-image input as an
// MRC file's are: one entry per image, the sampling in Angstrom.
TEST(DriftSetupDialog, StacksOfSERAndDMFiles) {
  struct Case {
    const char* fixture;
    int images;
  };
  for (const Case& c : {Case{"ser_v0210_2d_stack.ser", 2}, Case{"dm3_stack_nm.dm3", 0}, Case{"dm4_stack_nm.dm4", 0}}) {
    SCOPED_TRACE(c.fixture);
    STEMdriftCorrectionRecord record;
    TRunSTEMdriftCorrectionDialog dialog(&record, nullptr);
    dialog.selectMultiImageFile(FixturePath(c.fixture));
    ASSERT_NE(record.imageStack, nullptr);
    EXPECT_TRUE(record.useImageStack);
    const int n = record.imageStack->NumberOfImages();
    if (c.images) EXPECT_EQ(n, c.images);
    EXPECT_GE(n, 2);
    EXPECT_EQ(int(record.scanFiles.size()), n);
    EXPECT_EQ(edit(dialog, "numImages")->text(), QString::number(n));
    EXPECT_EQ(record.calibrated, 1);
    EXPECT_TRUE(record.inputReady);
  }
}

namespace drift_setup_dialog_test {

// The spread (largest less smallest) of the per-line shifts from the ideal
// raster, along the scan lines and across them, of image k.
std::pair<double, double> trueDriftSpread(const SyntheticScans& s, uint64_t k) {
  const double theta = s.angles(k) * M_PI / 180.0, dx = std::cos(theta + M_PI / 2), dy = std::sin(theta + M_PI / 2);
  double a0 = HUGE_VAL, a1 = -HUGE_VAL, c0 = HUGE_VAL, c1 = -HUGE_VAL;
  for (uint64_t l = 0; l < s.trueOrigins.ny; ++l) {
    const double sx = s.trueOrigins(0, l, k) - s.idealOrigins(0, l, k);
    const double sy = s.trueOrigins(1, l, k) - s.idealOrigins(1, l, k);
    const double along = sx * dx + sy * dy, across = sx * dy - sy * dx;
    a0 = std::min(a0, along), a1 = std::max(a1, along), c0 = std::min(c0, across), c1 = std::max(c1, across);
  }
  return {a1 - a0, c1 - c0};
}

}  // namespace drift_setup_dialog_test

// A four-scan file (0, 90, 180 and 270 degrees) with a known drift. The
// dialog spans 90 degrees over the scans (30 per scan); the increment typed
// over it is what the run uses, the refinement's score falls from one
// iteration to the next, the drift found is logged per image, and the
// command opened again can correct the file it shows.
TEST(DriftSetupDialog, FourScanFileWithAKnownDrift) {
  PrepareImageWindowTest();
  QTemporaryDir dir;
  SyntheticScanOptions options{96, 96};
  options.angles = {0, 90, 180, 270};
  const SyntheticScans s = MakeSyntheticScans(options);
  const QString mrc = dir.filePath("four-scans.mrc");
  {
    std::unique_ptr<TImageStack> stack(makeImageStackFromArray(s.scans));
    ASSERT_TRUE(stack->Save(mrc));
  }
  gStemRecord.clear();
  // The default steps (the record keeps the settings of earlier uses).
  const STEMdriftCorrectionRecord defaults;
  gStemRecord.numInitialGlobalIterations = defaults.numInitialGlobalIterations;
  gStemRecord.numRefinementCycles = defaults.numRefinementCycles;
  gStemRecord.pixelsMovedThreshold = defaults.pixelsMovedThreshold;
  gStemRecord.reportProgress = true;
  gStemRecord.graphProgress = false;
  gStemRecord.extractRectangularSection = gStemRecord.performWienerFilter = false;
  auto* dialog = new TRunSTEMdriftCorrectionDialog(&gStemRecord, nullptr);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->selectMultiImageFile(mrc);
  EXPECT_EQ(edit(*dialog, "scanIncrement")->text(), "30");
  ASSERT_EQ(gStemRecord.scanFiles.size(), 4u);
  EXPECT_EQ(gStemRecord.scanFiles[3].scanAngle, 90.0);
  edit(*dialog, "scanIncrement")->setText("90");
  edit(*dialog, "scanIncrement")->setModified(true);
  dialog->show();
  CapturingMessageSink sink;
  dialog->accept();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(gStemRecord.scanFiles.size(), 4u);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(gStemRecord.scanFiles[k].scanAngle, 90.0 * k) << k;

  // The score of each iteration (the value the progress lines repeat).
  const QString log = sink.log();
  std::map<int, double> scores;
  const QRegularExpression progress("Mean Abs\\. Diff\\. = ([0-9.]+) percent, iter\\. ([0-9]+),");
  for (auto m = progress.globalMatch(log); m.hasNext();) {
    const auto match = m.next();
    scores[match.captured(2).toInt()] = match.captured(1).toDouble();
  }
  ASSERT_GE(scores.size(), 6u) << log.toStdString();
  EXPECT_LT(scores.rbegin()->second, 0.8 * scores.begin()->second) << log.toStdString();

  const QRegularExpression found("Drift found in image ([0-9]+) \\(scan angle ([0-9.]+) deg\\): scan lines shifted "
                                 "(-?[0-9.]+) to (-?[0-9.]+) px along the lines, (-?[0-9.]+) to (-?[0-9.]+) px "
                                 "across them");
  int images = 0;
  for (auto m = found.globalMatch(log); m.hasNext(); ++images) {
    const auto match = m.next();
    const int k = match.captured(1).toInt() - 1;
    ASSERT_TRUE(k >= 0 && k < 4);
    EXPECT_EQ(match.captured(2).toDouble(), 90.0 * k);
    const auto [along, across] = trueDriftSpread(s, uint64_t(k));
    EXPECT_NEAR(match.captured(4).toDouble() - match.captured(3).toDouble(), along, 1.5) << k;
    EXPECT_NEAR(match.captured(6).toDouble() - match.captured(5).toDouble(), across, 1.5) << k;
  }
  EXPECT_EQ(images, 4) << log.toStdString();
  CloseAllImageWindows();
  FlushEvents();

  // Opened again: the file shown is chosen again, and Correct can run it.
  OpenSTEMDriftCorrection();
  TRunSTEMdriftCorrectionDialog* again = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<TRunSTEMdriftCorrectionDialog*>(w); d && d->isVisible()) again = d;
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->findChild<QLabel*>("fileName")->text(), "four-scans.mrc");
  EXPECT_TRUE(correct(*again)->isEnabled());
  EXPECT_NE(gStemRecord.imageStack, nullptr);
  EXPECT_EQ(gStemRecord.scanFiles.size(), 4u);
  again->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  gStemRecord.clear();
}
