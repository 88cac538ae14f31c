// The focus search's dialogs, the defocus window and the two entries of the
// search as the user reaches them.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <vector>

#include "app/TQuorinApplication.h"
#include "gui/QuorinGlobals.h"
#include "display/ui/TGraphWindow.h"
#include "core/messaging/FourCharCode.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/ui/window/TImageWindow.h"
#include "image/ui/window/ImageWindows.h"
#include "image/formats/TiffWriter.h"
#include "analysis/focus/FocusImageSeriesRecord.h"
#include "analysis/focus/FocusRings.h"
#include "analysis/focus/FocusSearch.h"
#include "simulation/ui/focus/DefocusWidgets.h"
#include "simulation/ui/focus/TFocusImageSeriesDialog.h"
#include "simulation/ui/focus/TFocusSearchDialog.h"
#include "simulation/ui/windows/FocusSearchCommands.h"
#include "simulation/ui/windows/SimulationWindows.h"
#include "simulation/ui/windows/TDefocusWindow.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/simulation/focus/ThonRingImages.h"
#include "tests/simulation/ui/windows/DialogTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

using dialog_test::Child;
using dialog_test::FieldText;

void SetText(QWidget& parent, const char* name, const char* text) { Child<QLineEdit>(parent, name)->setText(text); }

// A float TIFF of the given size (pixel values i + offset); with pixels per
// centimetre, calibrated (1e8 per cm: 1 Å per pixel).
void WriteTiff(const QString& path, int width, int height, float offset = 1.0f, uint32_t perCentimetre = 0) {
  const uint32_t resolution[2] = {perCentimetre ? perCentimetre : 1u, 1};
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(TiffDirectoryBytes(kTiffFloat32, uint32_t(width), uint32_t(height), perCentimetre ? 3 : 1, resolution,
                                resolution));
  std::vector<float> pixels(size_t(width) * height);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = float(i) + offset;
  file.write(reinterpret_cast<const char*>(pixels.data()), qint64(pixels.size() * 4));
}

class FocusWindowsTest : public ::testing::Test {
protected:
  void SetUp() override {
    PrepareImageWindowTest();
    InstallSimulationWindows();
    ResetRecord();
  }
  void TearDown() override {
    SetFocusDialogRunner(nullptr);
    SetFocusSeriesQuestion(nullptr);
    ResetRecord();
    CloseAllImageWindows();
    FlushEvents();
  }
  // The program's record back to its defaults.
  static void ResetRecord() {
    TFocusImageSeriesRecord& r = gFocusImageSeriesRecord;
    r.SetImageStack(nullptr);
    r.seriesReady = false;
    r.filePath.clear();
    r.seriesFolder.clear();
    SetSeriesBaseName(r, " -");
    SetSeriesNameSuffix(r, "");
    r.firstImageNumber = 0;
    r.numImages = 20;
    r.numberFormat = 0;
    r.numberIncrement = 1;
    r.voltage = 300.0f;
    r.cs = 0.6f;
    r.delta = 20.0f;
    r.divergence = 0.2f;
    r.focusStart = -2400.0f;
    r.focusStep = 20.0f;
    r.focusVariance = 75.0f;
    r.calibration = 0.2f;
    r.stackFromFile = false;
    r.reportData = false;
    r.useCenterOfMass = true;
    r.removeInnerPeak = true;
    r.useSuggestedFocusValues = false;
    r.numMaxRingsToUse = 3;
    r.centerOfMassRadius = 0.015f;
    r.exclusionRadius = 0.02f;
    r.maxFocus = -600.0f;
    r.minFocus = -2400.0f;
    r.fileKind = kSourceRaw;
    ApplyFocusSearchSettings(r);
  }
};

// ---- search dialog -------------------------------------------------------------------------

TEST_F(FocusWindowsTest, SearchDialogShowsTheRecordAndStoresWhatIsTyped) {
  TFocusSearchDialog dialog(&gFocusImageSeriesRecord, nullptr);
  EXPECT_EQ(dialog.windowTitle(), "Find Focus Search Parameters");
  EXPECT_EQ(FieldText(dialog, "maxFocus"), "-600.0");
  EXPECT_EQ(FieldText(dialog, "minFocus"), "-2400.0");
  EXPECT_EQ(FieldText(dialog, "voltage"), "300");
  EXPECT_EQ(FieldText(dialog, "cs"), "0.60");
  EXPECT_EQ(FieldText(dialog, "calibration"), "0.2000");
  EXPECT_EQ(FieldText(dialog, "exclusionRadius"), "0.020");
  EXPECT_EQ(FieldText(dialog, "numMaxRingsToUse"), "3");
  EXPECT_FALSE(Child<QGroupBox>(dialog, "useFocusRange")->isChecked());
  EXPECT_TRUE(Child<QCheckBox>(dialog, "useCenterOfMass")->isChecked());

  SetText(dialog, "voltage", "");
  SetText(dialog, "numMaxRingsToUse", "2.5");
  SetText(dialog, "maxFocus", "-500");
  SetText(dialog, "minFocus", "-100"); // not checked against the largest
  SetText(dialog, "cs", "1.2");
  Child<QCheckBox>(dialog, "reportData")->setChecked(true);
  Child<QCheckBox>(dialog, "removeInnerPeak")->setChecked(false);
  dialog.accept();
  const TFocusImageSeriesRecord& r = gFocusImageSeriesRecord;
  EXPECT_EQ(r.voltage, 0.0f);
  EXPECT_EQ(r.numMaxRingsToUse, 0);
  EXPECT_EQ(r.maxFocus, -500.0f);
  EXPECT_EQ(r.minFocus, -100.0f);
  EXPECT_FLOAT_EQ(r.cs, 1.2f);
  EXPECT_TRUE(r.reportData);
  EXPECT_FALSE(r.removeInnerPeak);
  EXPECT_FALSE(r.useSuggestedFocusValues);
  EXPECT_EQ(r.focusStart, -2400.0f); // not the search dialog's
}

TEST_F(FocusWindowsTest, CancellingTheSearchDialogKeepsEverything) {
  SetFocusDialogRunner([](QDialog& d) {
    SetText(d, "voltage", "120");
    SetText(d, "exclusionRadius", "0.5");
    Child<QGroupBox>(d, "useFocusRange")->setChecked(true);
    d.reject();
    return false;
  });
  const float before = gAccelVoltage;
  EXPECT_FALSE(SetFindFocusParameters());
  EXPECT_EQ(gFocusImageSeriesRecord.voltage, 300.0f);
  EXPECT_EQ(gFocusImageSeriesRecord.exclusionRadius, 0.02f);
  EXPECT_FALSE(gFocusImageSeriesRecord.useSuggestedFocusValues);
  EXPECT_EQ(gAccelVoltage, before);

  // Accepted, the record's settings become the search's.
  SetFocusDialogRunner([](QDialog& d) {
    SetText(d, "voltage", "200");
    SetText(d, "cs", "1.0");
    d.accept();
    return true;
  });
  EXPECT_TRUE(SetFindFocusParameters());
  EXPECT_EQ(gAccelVoltage, 200.0f);
  EXPECT_EQ(gCs, 1.0f);
  EXPECT_NEAR(gWavelength, 0.025079, 1e-5);
}

// ---- series dialog -------------------------------------------------------------------------

TEST_F(FocusWindowsTest, SeriesDialogNumbersTheChosenFileAndBrowses) {
  QTemporaryDir folder;
  for (int n : {12, 13, 14}) WriteTiff(folder.path() + QString::asprintf("/img_%03d.tif", n), 8, 8, float(n));
  TFocusImageSeriesDialog dialog(&gFocusImageSeriesRecord, nullptr);
  EXPECT_EQ(dialog.windowTitle(), "Find Focus From Image Series");
  QPushButton* ok = Child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok);
  EXPECT_EQ(ok->text(), "Find Focii");
  EXPECT_FALSE(ok->isEnabled());
  EXPECT_FALSE(Child<QCheckBox>(dialog, "alignImages")->isVisibleTo(&dialog));

  gFocusImageSeriesRecord.stackFromFile = true; // an earlier stack choice
  gFocusImageSeriesRecord.numImages = 3;
  CapturingMessageSink sink;
  dialog.UseChosenFile(folder.path() + "/img_012.tif");
  const TFocusImageSeriesRecord& r = gFocusImageSeriesRecord;
  EXPECT_STREQ(r.baseName, "img_");
  EXPECT_EQ(r.numberFormat, 2);
  EXPECT_EQ(r.firstImageNumber, 12);
  EXPECT_STREQ(r.nameSuffix, ".tif");
  EXPECT_EQ(r.fileKind, kSourceTiff);
  EXPECT_FALSE(r.stackFromFile); // a file series now
  EXPECT_TRUE(r.seriesReady);
  EXPECT_TRUE(ok->isEnabled());
  EXPECT_EQ(Child<QLabel>(dialog, "selectedImageName")->text(), "img_012.tif");
  ASSERT_NE(dialog.ShownImage(), nullptr);
  EXPECT_EQ(dialog.ShownImage()->mArray->data[0], 12.0f);

  dialog.next();
  EXPECT_EQ(dialog.CurrentImage(), 1);
  EXPECT_EQ(dialog.ShownImage()->mArray->data[0], 13.0f);
  dialog.next();
  dialog.next(); // the last image reloads and stays
  EXPECT_EQ(dialog.CurrentImage(), 2);
  EXPECT_FALSE(Child<QPushButton>(dialog, "nextImage")->isEnabled());
  EXPECT_EQ(FieldText(dialog, "currentImageNumber"), "3");
  dialog.previous();
  dialog.previous();
  dialog.previous(); // the first image: nothing
  EXPECT_EQ(dialog.CurrentImage(), 0);
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join("|").toStdString();

  // Accepting verifies: a count beyond the files keeps the dialog open.
  SetText(dialog, "numRecordedImages", "4");
  dialog.show();
  dialog.accept();
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_EQ(sink.messages().last(), "The last file img_015.tif does not exist! Error in the number (4) of images?");
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  // An increment whose second file is missing.
  SetText(dialog, "numRecordedImages", "3");
  SetText(dialog, "imageNumberIncrement", "5");
  dialog.accept();
  EXPECT_EQ(sink.messages().last(), "The first file img_017.tif does not exist! Error in the base name?");
  SetText(dialog, "imageNumberIncrement", "1");
  SetText(dialog, "focusStart", "-2400");
  SetText(dialog, "focusVariance", "75");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(r.numImages, 3);
  EXPECT_EQ(r.maxFocus, -2250.0f);
  EXPECT_EQ(r.minFocus, -2550.0f);
  EXPECT_EQ(gMaxDefocus, -2250.0f);
  EXPECT_EQ(gMinDefocus, -2550.0f);
  EXPECT_EQ(gSuggestedStartingFocus, -2400.0f);
  EXPECT_EQ(gFocusTolerance, 75.0f);

  // The search dialog opened next shows that range.
  TFocusSearchDialog search(&gFocusImageSeriesRecord, nullptr);
  EXPECT_EQ(FieldText(search, "maxFocus"), "-2250.0");
  EXPECT_EQ(FieldText(search, "minFocus"), "-2550.0");
}

// A numbered series whose files carry a calibration gives the dialog its
// image scale; one without keeps the scale shown.
TEST_F(FocusWindowsTest, SeriesDialogTakesTheImageScaleOfACalibratedSeries) {
  struct Case {
    uint32_t perCentimetre;
    const char* shown;
    float stored;
  } cases[] = {{100000000u, "1", 1.0f}, {50000000u, "2", 2.0f}, {0u, "0.2000", 0.2f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    ResetRecord();
    QTemporaryDir folder;
    for (int n : {1, 2}) WriteTiff(folder.path() + QString::asprintf("/f_%d.tif", n), 8, 8, float(n), c.perCentimetre);
    TFocusImageSeriesDialog dialog(&gFocusImageSeriesRecord, nullptr);
    EXPECT_EQ(FieldText(dialog, "calibration"), "0.2000");
    CapturingMessageSink sink;
    dialog.UseChosenFile(folder.path() + "/f_1.tif");
    EXPECT_EQ(FieldText(dialog, "calibration"), c.shown);
    SetText(dialog, "numRecordedImages", "2");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << sink.messages().join("|").toStdString();
    EXPECT_FLOAT_EQ(gFocusImageSeriesRecord.calibration, c.stored);
    EXPECT_FLOAT_EQ(gFocusScaleX, c.stored);
  }
}

TEST_F(FocusWindowsTest, SeriesDialogReopensWithItsNamesAndRefusesFieldsThatAreNoNumbers) {
  QTemporaryDir folder;
  for (int n : {1, 2, 3}) WriteTiff(folder.path() + QString::asprintf("/run_%02d.tif", n), 8, 8, float(n));
  CapturingMessageSink sink;
  {
    TFocusImageSeriesDialog dialog(&gFocusImageSeriesRecord, nullptr);
    dialog.UseChosenFile(folder.path() + "/run_01.tif");
    SetText(dialog, "numRecordedImages", "3");
    dialog.show();
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted) << sink.messages().join("|").toStdString();
  }
  // Opened a second time: each name where it was, and accepting works again.
  TFocusImageSeriesDialog dialog(&gFocusImageSeriesRecord, nullptr);
  EXPECT_EQ(Child<QLabel>(dialog, "selectedImageName")->text(), "run_01.tif");
  EXPECT_EQ(FieldText(dialog, "imageBaseName"), "run_");
  // A Cs of "1.0x" is refused with a message that names the field.
  SetText(dialog, "cs", "1.0x");
  dialog.show();
  dialog.accept();
  ASSERT_FALSE(sink.messages().isEmpty());
  EXPECT_EQ(sink.messages().last(), "The Spherical Aberration Coefficient [mm] \"1.0x\" is not a number");
  EXPECT_TRUE(dialog.isVisible());
  SetText(dialog, "cs", "1.2");
  const qsizetype before = sink.messages().size();
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted) << sink.messages().join("|").toStdString();
  EXPECT_EQ(sink.messages().size(), before);
  EXPECT_FLOAT_EQ(gFocusImageSeriesRecord.cs, 1.2f);
  EXPECT_STREQ(gFocusImageSeriesRecord.baseName, "run_");
}

TEST_F(FocusWindowsTest, SeriesDialogRefusesNamesWithoutNumbers) {
  QTemporaryDir folder;
  WriteTiff(folder.path() + "/series.tif", 8, 8);
  TFocusImageSeriesDialog dialog(&gFocusImageSeriesRecord, nullptr);
  CapturingMessageSink sink;
  EXPECT_FALSE(dialog.selectFirstImage(folder.path() + "/series.tif"));
  EXPECT_EQ(sink.messages(), (QStringList{"File name does not contain a sequence number",
                                          "No number sequence in the file name: series.tif"}));
}

TEST_F(FocusWindowsTest, SeriesDialogReadsAMALFileAndRefusesOneThatLeavesItsFolder) {
  QTemporaryDir folder;
  auto writeMAL = [&](const QString& name, const QString& series) {
    QStringList lines{series, "ab", "x", "16, 8, 1", "0.05", "x", "x", "x", "x", "300", "1.2", "0.3", "4",
                      "x",    "x",  "7", "-120.0",   "-2.6", "3"};
    QFile file(folder.path() + "/" + name);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(lines.join("\n").toLatin1() + "\n");
    return file.fileName();
  };
  QFile raw(folder.path() + "/carbon_ab3.dat");
  ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
  raw.write(QByteArray(16 + 8 * 8 * 2, '\1'));
  raw.close();
  TFocusImageSeriesDialog dialog(&gFocusImageSeriesRecord, nullptr);
  CapturingMessageSink sink;
  dialog.UseChosenFile(writeMAL("series.mal", "carbon"));
  const TFocusImageSeriesRecord& r = gFocusImageSeriesRecord;
  EXPECT_TRUE(r.seriesReady);
  EXPECT_FLOAT_EQ(r.focusStart, -1252.0f); // -1200 moved by two steps of -26
  EXPECT_EQ(SeriesImageName(r, 1), "carbon_ab4.dat");
  EXPECT_EQ(FieldText(dialog, "numRecordedImages"), "7");
  EXPECT_EQ(FieldText(dialog, "focusStart"), "-1252");
  EXPECT_EQ(FieldText(dialog, "calibration"), "0.5");
  ASSERT_NE(dialog.ShownImage(), nullptr);
  EXPECT_EQ(dialog.ShownImage()->mWidth, 8);

  ResetRecord();
  dialog.UseChosenFile(writeMAL("evil.mal", "../x"));
  ASSERT_FALSE(sink.messages().isEmpty());
  EXPECT_TRUE(sink.messages().last().startsWith("Error reading the MAL file evil.mal"));
  EXPECT_FALSE(gFocusImageSeriesRecord.seriesReady);
}

TEST_F(FocusWindowsTest, AStackShownInAWindowBecomesTheSeries) {
  auto* stack = new TImageStack();
  for (int i = 0; i < 3; ++i) {
    TImage* image = IndexImage(8, 8, "through focus.mrc");
    image->mCalibrationX = image->mCalibrationY = 0.05f;
    image->mCalibrationUnit = kNanometer;
    image->UpdateCalibrationUnitString();
    stack->AddImage(image);
  }
  stack->SetName("through focus.mrc");
  TImageWindow* window = DisplayInWindow(stack->GetImage(0));
  ASSERT_NE(window, nullptr);
  TFocusImageSeriesDialog dialog(&gFocusImageSeriesRecord, nullptr);
  QComboBox* selector = Child<QComboBox>(dialog, "selectDisplayedImageStack");
  ASSERT_TRUE(selector->isEnabled());
  ASSERT_EQ(selector->count(), 2);
  dialog.selectImageStack(1);
  const TFocusImageSeriesRecord& r = gFocusImageSeriesRecord;
  ASSERT_NE(r.imageStack, nullptr);
  EXPECT_NE(r.imageStack, stack); // a copy
  EXPECT_EQ(r.numImages, 3);
  EXPECT_TRUE(r.stackFromFile);
  EXPECT_TRUE(r.seriesReady);
  EXPECT_STREQ(r.baseName, "through focus");
  EXPECT_STREQ(r.nameSuffix, ".mrc");
  EXPECT_FLOAT_EQ(r.calibration, 0.5f); // the window's image is now in A
  EXPECT_EQ(window->GetImage()->mCalibrationUnit, kAngstrom);
  EXPECT_EQ(FieldText(dialog, "imageBaseName"), "----  Image Stack ---");
  EXPECT_TRUE(Child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->isEnabled());
  dialog.next();
  EXPECT_EQ(dialog.CurrentImage(), 1);
  ASSERT_NE(dialog.ShownImage(), nullptr);

  // Entry 0 clears the choice and disables OK; the stack stays for now.
  dialog.selectImageStack(0);
  EXPECT_FALSE(Child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->isEnabled());
  EXPECT_EQ(Child<QLabel>(dialog, "selectedImageName")->text(), "-");
}

// ---- defocus window ------------------------------------------------------------------------

// A profile of rings at -1200 A for the window: count points of 0.005 1/A.
std::vector<float> RingProfile(int count, double peak) {
  std::vector<float> profile(static_cast<size_t>(count));
  const double lambda = 0.019687, cs = 0.6e7;
  for (int i = 0; i < count; ++i) {
    const double q = i * 0.005;
    const double chi = M_PI * lambda * q * q * (-1200.0 + 0.5 * cs * lambda * lambda * q * q);
    profile[size_t(i)] = float(2.0 + peak * std::pow(std::sin(chi), 2) * std::exp(-4.0 * q));
  }
  return profile;
}

CTFRecord RecordAt(float focus) {
  CTFRecord record;
  record.focus = focus;
  record.cs = 0.6f;
  record.voltage = 300.0f;
  record.divergence = 0.2f;
  record.delta = 30.0f;
  return record;
}

TEST_F(FocusWindowsTest, DraggingARingMarkerMovesEveryRingAndSetsTheFocus) {
  MaxFrequencyInWindow = 0.75f;
  const std::vector<float> profile = RingProfile(140, 1000.0);
  const CTFRecord record = RecordAt(-1200.0f);
  TDefocusWindow window(&record, profile.data(), short(profile.size()), 0.005f, false);
  window.show();
  FlushEvents();
  EXPECT_EQ(window.windowTitle(), "Focus Determination");
  EXPECT_EQ(window.Rings().Count(), 7);
  EXPECT_FALSE(window.LogarithmicProfile());
  ASSERT_TRUE(window.Rings().GraphMarkersShown());
  TDefocusWindowGraphWidget* graph = window.Graph();
  CFocusRing* ring = window.Rings().Ring(5); // ring -3
  ASSERT_EQ(ring->RingNumber(), -3);
  const int from = ring->GraphPosition();
  QTest::mousePress(graph, Qt::LeftButton, Qt::NoModifier, QPoint(from + 2, 300));
  ASSERT_EQ(graph->DraggedRing(), ring);
  QMouseEvent move(QEvent::MouseMove, QPointF(from + 20, 300), QPointF(from + 20, 300), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(graph, &move);
  QTest::mouseRelease(graph, Qt::LeftButton, Qt::NoModifier, QPoint(from + 20, 300));
  EXPECT_EQ(ring->GraphPosition(), from + 20);
  const float focus = ring->Focus();
  EXPECT_GT(focus, -1200.0f); // an underfocus ring further out: less underfocus
  EXPECT_NEAR(Child<QDoubleSpinBox>(window, "focus")->value(), focus, 0.05);
  EXPECT_NEAR(window.Focus(), focus, 0.05f); // as the spin box holds it
  for (int i = 0; i < window.Rings().Count(); ++i) EXPECT_FLOAT_EQ(window.Rings().Ring(i)->Focus(), focus) << i;
  EXPECT_FLOAT_EQ(window.Rings().Focus(), focus);
  SaveWindowScreenshot(window, "defocus_window_dragged");

  // With tracking off no ring is picked up.
  Child<QCheckBox>(window, "trackFocus")->click();
  EXPECT_EQ(Child<QLabel>(window, "message")->text(), "Click and Drag the CTF to change focus. Manually traverse past 0 focus");
  QTest::mousePress(graph, Qt::LeftButton, Qt::NoModifier, QPoint(ring->GraphPosition(), 300));
  EXPECT_EQ(graph->DraggedRing(), nullptr);
}

TEST_F(FocusWindowsTest, DefocusWindowControls) {
  MaxFrequencyInWindow = 0.75f;
  const std::vector<float> wide = RingProfile(140, 40000.0);
  const CTFRecord record = RecordAt(-1200.0f);
  TDefocusWindow logarithmic(&record, wide.data(), short(wide.size()), 0.005f, false);
  EXPECT_TRUE(logarithmic.LogarithmicProfile());
  const std::vector<float> narrow = RingProfile(140, 14000.0);
  TDefocusWindow linear(&record, narrow.data(), short(narrow.size()), 0.005f, false);
  EXPECT_FALSE(linear.LogarithmicProfile());
  // Linear: the largest entry stands at 0.8 of the graph above its floor.
  const float top = *std::max_element(linear.ScaledProfile().begin(), linear.ScaledProfile().end());
  EXPECT_NEAR(top, 0.8 * 511, 0.5);

  // Cs and voltage change the curve, not the rings; a step text that is no
  // number makes the step 0.
  const std::vector<float> before = linear.Curve();
  const int ringBefore = linear.Rings().Ring(0)->GraphPosition();
  Child<QDoubleSpinBox>(linear, "cs")->setValue(1.2);
  EXPECT_NE(linear.Curve(), before);
  EXPECT_EQ(linear.Rings().Ring(0)->GraphPosition(), ringBefore);
  QLineEdit* step = Child<QLineEdit>(linear, "focusStep");
  step->clear();
  QTest::keyClicks(step, "x");
  EXPECT_EQ(Child<QDoubleSpinBox>(linear, "focus")->singleStep(), 0.0);
  step->clear();
  QTest::keyClicks(step, "25");
  EXPECT_EQ(Child<QDoubleSpinBox>(linear, "focus")->singleStep(), 25.0);
  // The curve is sin^2 chi with both envelopes: zero at q = 0.
  EXPECT_EQ(linear.Curve()[0], 0.0f);
}

// ---- the entries -------------------------------------------------------------------------------

TEST_F(FocusWindowsTest, SingleImageSearchOpensTheDefocusWindow) {
  SetFocusDialogRunner([](QDialog& d) {
    SaveWindowScreenshot(d, "focus_search_dialog");
    d.accept();
    return true;
  });
  ThonRingSettings s;
  s.focus = -1500.0;
  s.seed = 5;
  s.dose = 2000.0;
  CapturingMessageSink sink;
  TDefocusWindow* window = FindFocusFromImage(MakeThonRingImage(s));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), "Focus Control for 'thon -1500'");
  EXPECT_NEAR(window->Focus(), -1500.0f, 30.0f);
  EXPECT_TRUE(sink.log().contains("Found Focus : "));
  ASSERT_NE(window->Picture()->GetImage(), nullptr);
  EXPECT_EQ(window->Picture()->GetImage()->mWidth, 512);
  FlushEvents();
  SaveWindowScreenshot(*window, "defocus_window");
  window->close();

  // A range that excludes every numbering: the window still opens, at
  // -600 A, and says that no focus was found.
  SetFocusDialogRunner([](QDialog& d) {
    Child<QGroupBox>(d, "useFocusRange")->setChecked(true);
    SetText(d, "maxFocus", "-600");
    SetText(d, "minFocus", "-700");
    d.accept();
    return true;
  });
  TDefocusWindow* none = FindFocusFromImage(MakeThonRingImage(s));
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->Focus(), -600.0f);
  EXPECT_TRUE(Child<QLabel>(*none, "message")->text().startsWith("No focus found"));
  EXPECT_TRUE(sink.log().contains("No focus found"));
  none->close();

  // Cancelled: nothing happens and the image is consumed.
  SetFocusDialogRunner([](QDialog& d) {
    d.reject();
    return false;
  });
  EXPECT_EQ(FindFocusFromImage(MakeThonRingImage(s)), nullptr);
}

TEST_F(FocusWindowsTest, FindFocusFromImageOfTheMenuSearchesTheFrontImage) {
  int asked = 0;
  SetFocusDialogRunner([&](QDialog& d) {
    ++asked;
    d.accept();
    return true;
  });
  ThonRingSettings s;
  s.focus = -1500.0;
  s.seed = 5;
  s.dose = 2000.0;
  TImageWindow* front = DisplayInWindow(MakeThonRingImage(s));
  ASSERT_NE(front, nullptr);
  gFrontWindow = front;
  QAction* action = TestApplication()->FindAction("actionFindFocusFromImage");
  ASSERT_NE(action, nullptr);
  front->on_actionReconstructionMenuAboutToShow();
  front->on_actionImageMenuAboutToShow();
  front->on_actionQuantitativeMenuAboutToShow();
  bool on = false, tick = false;
  EXPECT_TRUE(FocusFromImageSearchAvailable());
  ASSERT_TRUE(front->GetCommandStatus(FourCharCode("fndf"), &on, &tick));
  EXPECT_TRUE(on);
  EXPECT_TRUE(action->isEnabled());
  TestApplication()->UpdateAllMenuStates();
  ASSERT_TRUE(action->isEnabled());
  CapturingMessageSink sink;
  action->trigger();
  FlushEvents();
  EXPECT_EQ(asked, 1);
  TDefocusWindow* found = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<TDefocusWindow*>(w); d && d->isVisible()) found = d;
  ASSERT_NE(found, nullptr);
  EXPECT_NEAR(found->Focus(), -1500.0f, 30.0f);
  // The window's image is a copy: it stays with its window.
  EXPECT_EQ(front->GetImage()->mWidth, s.size);
  found->close();
}

TEST_F(FocusWindowsTest, SeriesCommandIsAnsweredAndShowsTheGraph) {
  bool enabled = false;
  EXPECT_TRUE(TestApplication()->GetCommandStatus(FourCharCode("FcSr"), &enabled, nullptr));
  EXPECT_TRUE(enabled);

  QTemporaryDir folder;
  for (int i = 0; i < 3; ++i) {
    ThonRingSettings s;
    s.focus = -1500.0 - 20.0 * i;
    s.seed = 70 + uint64_t(i);
    s.dose = 2000.0;
    const std::vector<float> pixels = ThonRingIntensity(s);
    const uint32_t resolution[2] = {1, 1};
    QFile file(folder.path() + QString::asprintf("/focus%d.tif", i + 1));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(TiffDirectoryBytes(kTiffFloat32, 512, 512, 1, resolution, resolution));
    file.write(reinterpret_cast<const char*>(pixels.data()), qint64(pixels.size() * 4));
  }
  const QString first = folder.path() + "/focus1.tif";
  SetFocusDialogRunner([&](QDialog& d) {
    auto& dialog = static_cast<TFocusImageSeriesDialog&>(d);
    dialog.UseChosenFile(first);
    SetText(d, "numRecordedImages", "3");
    SetText(d, "calibration", "0.2");
    SetText(d, "focusStart", "-1500");
    SetText(d, "focusStep", "-20");
    Child<QGroupBox>(d, "useSuggestedFocusValues")->setChecked(true);
    d.show();
    FlushEvents();
    SaveWindowScreenshot(d, "focus_series_dialog");
    d.accept();
    return d.result() == QDialog::Accepted;
  });
  CapturingMessageSink sink;
  ASSERT_TRUE(TestApplication()->handleCommand(int(FourCharCode("FcSr"))));
  TGraphWindow* graph = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* g = dynamic_cast<TGraphWindow*>(w); g && g->windowTitle().endsWith(" : Graph of Focii values")) graph = g;
  ASSERT_NE(graph, nullptr) << sink.messages().join("|").toStdString();
  ASSERT_EQ(graph->Values().size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(graph->Values()[size_t(i)], -1500.0 - 20.0 * i, 30.0) << i;
  // Every image's focus is marked, the last one too (columns leave it out).
  EXPECT_EQ(graph->Properties(0).mGraphStyle, kGraphPointsLine);
  EXPECT_TRUE(sink.log().contains("Suggested Focus value for Image # 3 : "));
  FlushEvents();
  SaveWindowScreenshot(*graph, "focus_series_graph");
  graph->close();
  FlushEvents();
}

} // namespace
