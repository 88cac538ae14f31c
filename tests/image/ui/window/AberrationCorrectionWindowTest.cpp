// The aberration correction as a person meets it: Aberration Correction...
// of an image window with its settings dialog (suggested sampling, wrong
// input, Cancel, the phase plate), the window's area and its following of
// the source's selection, the controls and their increments, the
// calculated and experimental halves, the write-back, the parameter file
// through the window, and a source window that closes first.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <complex>
#include <vector>

#include "analysis/TIERecord.h"
#include "analysis/reconstruction/AberrationCorrectionOutput.h"
#include "analysis/ui/TAberrationCorrectionWindow.h"
#include "analysis/ui/TAberrationMicroscopeSettingsDialog.h"
#include "core/messaging/FourCharCode.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/TSelection.h"
#include "image/ui/window/AberrationCorrectionCommand.h"
#include "image/ui/window/TImageWindow.h"
#include "image/microscope/TPhasePlate.h"
#include "simulation/ui/transfer/TPhasePlateEditDialog.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/ClippedTexts.h"

namespace aberration_window_test {

TImage* Wave(int w, int h) {
  std::vector<std::complex<float>> psi(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double p = 0.4 * std::sin(2 * M_PI * 7.0 * x / w) * std::cos(2 * M_PI * 5.0 * y / h);
      psi[size_t(y) * size_t(w) + size_t(x)] = std::polar(float(1.0 + 0.05 * std::cos(0.9 * x)), float(p));
    }
  auto* image = new TImage(w, h, psi.data(), 90.0f, ComplexFloatData);
  image->SetName(QStringLiteral("exit wave"));
  image->mCalibrationUnit = kAngstrom;
  image->mCalibrationX = image->mCalibrationY = 0.2f;
  return image;
}

QList<TAberrationCorrectionWindow*> CorrectionWindows() {
  QList<TAberrationCorrectionWindow*> found;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* c = qobject_cast<TAberrationCorrectionWindow*>(w)) found << c;
  return found;
}

template <class W>
W* Child(QWidget* parent, const char* name) {
  return parent->findChild<W*>(QString::fromLatin1(name));
}

std::vector<int> Sides(const TRect& r) { return {r.left, r.top, r.right, r.bottom}; }

class AberrationCorrectionWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    PrepareImageWindowTest();
    reset();
    gTIERecord.microscope.voltage = 300.0f;
    gTIERecord.microscope.cs = 0.0f;
    gTIERecord.microscope.outerAperture = 2.0f;
  }
  void TearDown() override {
    for (auto* w : CorrectionWindows()) delete w;
    CloseAllImageWindows();
    SetAberrationCorrectionHooks({});
    TAberrationMicroscopeSettingsDialog::SetPhasePlateEditorRunner(nullptr);
    reset();
  }
  static void reset() {
    delete gTIERecord.imageStack;
    gTIERecord.imageStack = nullptr;
    delete gTIERecord.microscope.phasePlate;
    gTIERecord.microscope.phasePlate = nullptr;
    gTIERecord = TIERecord();
  }
  TAberrationCorrectionWindow* open(TImageWindow* source) {
    TMicroscope m = gTIERecord.microscope;
    return ApplyAberrationCorrectionPhasePlate(source, m);
  }
};

} // namespace aberration_window_test

using namespace aberration_window_test;

TEST_F(AberrationCorrectionWindowTest, SettingsDialogSuggestsTheSamplingAndRefusesWrongInput) {
  TImage nm(8, 8, FloatData, nullptr, 90.0f);
  nm.mCalibrationUnit = kNanometer;
  nm.mCalibrationX = 0.05f;
  TIERecord record;
  TAberrationMicroscopeSettingsDialog fromNm(&nm, &record, nullptr);
  EXPECT_EQ(Child<QLineEdit>(&fromNm, "sampling")->text(), QStringLiteral("0.500000"));
  TImage pixels(8, 8, FloatData, nullptr, 90.0f);
  TAberrationMicroscopeSettingsDialog dialog(&pixels, &record, nullptr);
  EXPECT_EQ(Child<QLineEdit>(&dialog, "sampling")->text(), QStringLiteral("0.200000"));
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Microscope Settings"));
  EXPECT_EQ(Child<QLineEdit>(&dialog, "voltage")->text(), QStringLiteral("300"));
  // Wrong input: the field is named, the record keeps its values, the dialog stays.
  const struct {
    const char* field;
    const char* text;
    const char* message;
  } wrong[] = {{"cs", "1,2x", "Cs must be a number"},
               {"voltage", "0", "Voltage must be above 0"},
               {"sampling", "-0.1", "Sampling must be above 0"},
               {"aperture", "", "Lens Aperture must be a number"}};
  for (const auto& w : wrong) {
    TAberrationMicroscopeSettingsDialog d(&pixels, &record, nullptr);
    Child<QLineEdit>(&d, w.field)->setText(QLatin1String(w.text));
    CapturingMessageSink sink;
    d.accept();
    EXPECT_EQ(sink.messages(), QStringList{QLatin1String(w.message)});
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_FLOAT_EQ(record.sampling, 0.2f);
    EXPECT_FLOAT_EQ(record.microscope.voltage, 300.0f);
  }
  // Continue stores every field.
  Child<QLineEdit>(&dialog, "voltage")->setText(QStringLiteral("200"));
  Child<QLineEdit>(&dialog, "div")->setText(QStringLiteral("0.3"));
  Child<QLineEdit>(&dialog, "cs")->setText(QStringLiteral("1.2"));
  Child<QLineEdit>(&dialog, "cs5")->setText(QStringLiteral("3"));
  Child<QLineEdit>(&dialog, "delta")->setText(QStringLiteral("40"));
  Child<QLineEdit>(&dialog, "aperture")->setText(QStringLiteral("1.1"));
  Child<QLineEdit>(&dialog, "sampling")->setText(QStringLiteral("0.25"));
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  const TMicroscope& m = record.microscope;
  EXPECT_EQ(std::vector<float>({record.sampling, m.voltage, m.divergence, m.cs, m.cs5, m.delta, m.outerAperture}),
            std::vector<float>({0.25f, 200.0f, 0.3f, 1.2f, 3.0f, 40.0f, 1.1f}));
}

TEST_F(AberrationCorrectionWindowTest, PhasePlateRemovalResetsThePlateValues) {
  TImage image(8, 8, FloatData, nullptr, 90.0f);
  TIERecord record;
  record.microscope.phasePlate = new TPhasePlate(0.5f, 0.02f, 0.05f, 0, 0.0f);
  record.microscope.phaseShift = 0.5f;
  record.microscope.phasePlateRadius1 = 0.02f;
  record.microscope.phasePlateRadius2 = 0.05f;
  TAberrationMicroscopeSettingsDialog dialog(&image, &record, nullptr);
  // A cancelled editor changes nothing.
  TAberrationMicroscopeSettingsDialog::SetPhasePlateEditorRunner([](TPhasePlateEditDialog& editor) {
    editor.deletePlate();
    editor.reject();
    return int(QDialog::Rejected);
  });
  dialog.SetPhasePlate();
  ASSERT_NE(record.microscope.phasePlate, nullptr);
  EXPECT_FLOAT_EQ(record.microscope.phaseShift, 0.5f);
  TAberrationMicroscopeSettingsDialog::SetPhasePlateEditorRunner([](TPhasePlateEditDialog& editor) {
    editor.deletePlate();
    editor.accept();
    return editor.result();
  });
  dialog.SetPhasePlate();
  EXPECT_EQ(record.microscope.phasePlate, nullptr);
  EXPECT_EQ(std::vector<float>({record.microscope.phaseShift, record.microscope.phasePlateRadius1,
                                record.microscope.phasePlateRadius2}),
            std::vector<float>({0.0f, 0.001f, 0.001f}));
}

TEST_F(AberrationCorrectionWindowTest, CommandCalibratesSquaresAndOpens) {
  TImage* image = Wave(300, 200);
  image->mCalibrationUnit = kPixels;
  image->mCalibrationX = image->mCalibrationY = 1.0f;
  TImageWindow* source = DisplayInWindow(image);
  // Without the analysis widgets the command is off.
  EXPECT_FALSE(source->handleCommand(int(FourCharCode("aber"))));
  bool asked = false;
  AberrationCorrectionHooks hooks;
  hooks.askMicroscope = [&](TImage* shown, TIERecord* record, QWidget* parent) {
    asked = true;
    TAberrationMicroscopeSettingsDialog dialog(shown, record, parent);
    Child<QLineEdit>(&dialog, "sampling")->setText(QStringLiteral("0.5"));
    dialog.accept();
    return dialog.result() == QDialog::Accepted;
  };
  hooks.open = [](TImageWindow* w, TMicroscope& m) { ApplyAberrationCorrectionPhasePlate(w, m); };
  SetAberrationCorrectionHooks(hooks);
  bool enabled = false, marked = false;
  ASSERT_TRUE(source->GetCommandStatus(FourCharCode("aber"), &enabled, &marked));
  EXPECT_TRUE(enabled);
  EXPECT_TRUE(source->handleCommand(int(FourCharCode("aber"))));
  EXPECT_TRUE(asked);
  EXPECT_EQ(image->mCalibrationUnit, kAngstrom);
  EXPECT_FLOAT_EQ(image->mCalibrationX, 0.5f);
  EXPECT_FLOAT_EQ(image->mPhysicalWidth, 150.0f);
  auto* selection = dynamic_cast<TSelection*>(source->GetSelection());
  ASSERT_NE(selection, nullptr);
  EXPECT_EQ(Sides(selection->selectionRect), std::vector<int>({50, 0, 250, 200}));
  ASSERT_EQ(CorrectionWindows().size(), 1);
  TAberrationCorrectionWindow* window = CorrectionWindows()[0];
  EXPECT_EQ(Sides(window->SelectionRect()), std::vector<int>({50, 0, 250, 200}));
  EXPECT_FLOAT_EQ(window->Correction().Sampling(), 0.5f);
  EXPECT_EQ(window->windowTitle().endsWith(QStringLiteral("Aberration Correction Window")), true);
  // A real image is not corrected.
  TImageWindow* real = DisplayInWindow(IndexImage(16, 16));
  EXPECT_FALSE(real->GetCommandStatus(FourCharCode("aber"), &enabled, &marked) && enabled);
}

TEST_F(AberrationCorrectionWindowTest, TheAreaFollowsTheSourceSelection) {
  TImageWindow* source = DisplayInWindow(Wave(512, 512));
  TAberrationCorrectionWindow* window = open(source);
  EXPECT_EQ(Sides(window->SelectionRect()), std::vector<int>({128, 128, 384, 384}));
  EXPECT_EQ(window->Correction().Amplitude().Width(), 256);
  const struct {
    QRectF drawn;
    std::vector<int> shown;
  } cases[] = {
      {QRectF(100, 100, 20, 20), {100, 100, 116, 116}},  // below 32: 16
      {QRectF(40, 60, 40, 36), {40, 60, 76, 96}},        // squared from its corner
      {QRectF(473, 10, 40, 40), {472, 10, 512, 50}},     // one past the right edge
  };
  for (const auto& c : cases) {
    source->SetSelection(RectSelection(source, c.drawn.x(), c.drawn.y(), c.drawn.width(), c.drawn.height()));
    source->selectionChanged();
    EXPECT_EQ(Sides(window->SelectionRect()), c.shown);
    auto* selection = dynamic_cast<TSelection*>(source->GetSelection());
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(Sides(selection->selectionRect), c.shown) << "written back";
    EXPECT_EQ(window->Correction().Amplitude().Width(), c.shown[2] - c.shown[0]);
  }
}

TEST_F(AberrationCorrectionWindowTest, ControlsCorrectAtOnceAndIncrementsStep) {
  TImageWindow* source = DisplayInWindow(Wave(64, 64));
  TAberrationCorrectionWindow* window = open(source);
  auto* magnitude = Child<QDoubleSpinBox>(window, "twoFoldMagnitude");
  EXPECT_EQ(Child<QLineEdit>(window, "twoFoldIncrement")->text(), QStringLiteral("10"));
  EXPECT_EQ(Child<QLineEdit>(window, "comaIncrement")->text(), QStringLiteral("200"));
  // The figures of the uncorrected wave from the start.
  EXPECT_EQ(Child<QLabel>(window, "phaseMin")->text(), window->Correction().Statistics().PhaseMinText());
  auto* increment = Child<QLineEdit>(window, "twoFoldIncrement");
  increment->clear();
  QTest::keyClicks(increment, QStringLiteral("0.5"));
  magnitude->stepUp();
  EXPECT_DOUBLE_EQ(magnitude->value(), 0.5);
  EXPECT_FLOAT_EQ(window->Correction().Values().twoFold, 0.5f);
  // Every change recomputes the wave and the figures.
  Child<QDoubleSpinBox>(window, "focusShiftMagnitude")->setValue(40.0);
  EXPECT_FLOAT_EQ(window->Correction().Values().focusShift, 40.0f);
  const AberrationStatistics s = window->Correction().Statistics();
  EXPECT_EQ(Child<QLabel>(window, "phaseRange")->text(), s.PhaseRangeText());
  EXPECT_EQ(Child<QLabel>(window, "amplitudeStdv")->text(), s.AmplitudeStdvText());
  // Text that is no number gives a step of 0.
  increment->clear();
  QTest::keyClicks(increment, QStringLiteral("x"));
  EXPECT_EQ(magnitude->singleStep(), 0.0);
  // Phase and Argand pages.
  auto* toggle = Child<QPushButton>(window, "phaseArgandToggle");
  toggle->click();
  EXPECT_EQ(toggle->text(), QStringLiteral("Argand Plot / Phase"));
  SaveWindowScreenshot(*window, "aberration_correction_argand");
  toggle->click();
  EXPECT_EQ(toggle->text(), QStringLiteral("Phase / Argand Plot"));
  SaveWindowScreenshot(*window, "aberration_correction_phase");
}

TEST_F(AberrationCorrectionWindowTest, CalculatedAndExperimentalHalves) {
  const int n = 64;
  gTIERecord.inputValid = true;
  gTIERecord.baseName = QStringLiteral("series_");
  gTIERecord.numImages = gTIERecord.numImagesToUse = 2;
  gTIERecord.imageWidth = gTIERecord.imageHeight = n;
  gTIERecord.allocateArrays(2);
  gTIERecord.startFocus[0] = gTIERecord.focus[0] = -60.0f;
  gTIERecord.startFocus[1] = gTIERecord.focus[1] = 20.0f;
  gTIERecord.imageStack = new TImageStack;
  for (int k = 0; k < 2; ++k) {
    auto* recorded = new TImage(n, n, FloatData, nullptr, 90.0f);
    for (int i = 0; i < n * n; ++i) recorded->GetArray()->data[i] = 2.0f + float((i + 7 * k) % 5);
    gTIERecord.imageStack->AddImage(recorded);
  }
  TImageWindow* source = DisplayInWindow(Wave(n, n));
  TAberrationCorrectionWindow* window = open(source);
  EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>(window, "imageFocus")->value(), -60.0);
  EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>(window, "imageFocus")->singleStep(), 80.0);
  Child<QCheckBox>(window, "showLinearImage")->click();
  Child<QCheckBox>(window, "showExperimentalImage")->click();
  ASSERT_NE(window->PropagatedImage(), nullptr);
  EXPECT_TRUE(Child<QLabel>(window, "calculatedImage")->isVisibleTo(window));
  EXPECT_TRUE(Child<QLabel>(window, "experimentalImage")->isVisibleTo(window));
  EXPECT_FALSE(Child<QLabel>(window, "correspondingImage")->isVisibleTo(window));
  const TArray calculated = window->Correction().PropagatedIntensity(-60.0f);
  const TRect area = window->SelectionRect();
  const auto experimental = ExperimentalSeriesImage(gTIERecord, gTIERecord.imageStack, -60.0f, &area);
  ASSERT_TRUE(experimental);
  const TArray& shown = *window->PropagatedImage()->GetArray();
  ASSERT_EQ(shown.Width(), n);
  for (int r : {0, 17, n - 1}) {
    EXPECT_FLOAT_EQ(shown.data[r * n + 3], calculated.data[r * n + 3]) << r;
    EXPECT_FLOAT_EQ(shown.data[r * n + n / 2 + 5], experimental->data[r * n + n / 2 + 5]) << r;
  }
  SaveWindowScreenshot(*window, "aberration_correction_halves");
  // Both off: the view is empty again.
  Child<QCheckBox>(window, "showLinearImage")->click();
  Child<QCheckBox>(window, "showExperimentalImage")->click();
  EXPECT_EQ(window->PropagatedImage(), nullptr);
  EXPECT_TRUE(Child<QLabel>(window, "correspondingImage")->isVisibleTo(window));
}

TEST_F(AberrationCorrectionWindowTest, WriteBackTwiceAddsOnce) {
  TImage* image = Wave(64, 48);
  TImageWindow* source = DisplayInWindow(image);
  gTIERecord.microscope.focus = -100.0f;
  gTIERecord.microscope.focusEnd = -100.0f;
  TAberrationCorrectionWindow* window = open(source);
  Child<QDoubleSpinBox>(window, "focusShiftMagnitude")->setValue(30.0);
  Child<QDoubleSpinBox>(window, "comaMagnitude")->setValue(300.0);
  auto* apply = Child<QPushButton>(window, "applyPhasePlate");
  apply->click();
  apply->click();
  EXPECT_TRUE(source->isModified());
  EXPECT_FLOAT_EQ(gTIERecord.microscope.focus, -70.0f);
  EXPECT_FLOAT_EQ(gTIERecord.microscope.coma, 300.0f);
  const TArray& corrected = window->Correction().CorrectedWave();
  ASSERT_TRUE(image->GetArray()->IsComplex());
  for (int i : {0, 100, 64 * 48 - 1}) {
    EXPECT_EQ(image->GetArray()->ComplexData()[i].re, corrected.ComplexData()[i].re);
    EXPECT_EQ(image->GetArray()->ComplexData()[i].im, corrected.ComplexData()[i].im);
  }
}

TEST_F(AberrationCorrectionWindowTest, ParameterFileThroughTheWindow) {
  TImageWindow* source = DisplayInWindow(Wave(64, 64));
  TAberrationCorrectionWindow* window = open(source);
  Child<QDoubleSpinBox>(window, "threeFoldMagnitude")->setValue(120.0);
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("w_Aberrations.txt"));
  ASSERT_TRUE(window->SaveAberrationParametersToFile(path));
  // A file with a fractional focus: the box has no decimals and rounds it.
  AberrationParameters p = *ReadAberrationParameterFile(path);
  p.values.focusShift = 12.4f;
  p.voltage = 200.0f;
  p.sampling = 0.3f;
  ASSERT_TRUE(WriteAberrationParameterFile(path, p));
  ASSERT_TRUE(window->LoadAndSetAberrationParametersFromFile(path));
  EXPECT_FLOAT_EQ(window->Correction().Values().focusShift, 12.0f);
  EXPECT_FLOAT_EQ(window->Correction().Values().threeFold, 120.0f);
  EXPECT_FLOAT_EQ(window->Correction().Microscope().voltage, 200.0f);
  EXPECT_FLOAT_EQ(window->Correction().Sampling(), 0.3f);
  EXPECT_FLOAT_EQ(gTIERecord.sampling, 0.3f);
  // A partial file changes nothing.
  QFile shortFile(folder.filePath(QStringLiteral("short.txt")));
  ASSERT_TRUE(shortFile.open(QIODevice::WriteOnly));
  shortFile.write("Sampling [Angstrom]:\t\t0.9000\nMicroscope Voltage [kV]:\t100\n");
  shortFile.close();
  CapturingMessageSink sink;
  EXPECT_FALSE(window->LoadAndSetAberrationParametersFromFile(shortFile.fileName()));
  EXPECT_EQ(sink.messages().size(), 1);
  EXPECT_FLOAT_EQ(window->Correction().Sampling(), 0.3f);
  EXPECT_FLOAT_EQ(gTIERecord.sampling, 0.3f);
}

TEST_F(AberrationCorrectionWindowTest, SourceClosingFirst) {
  TImageWindow* source = DisplayInWindow(Wave(64, 64));
  QPointer<TAberrationCorrectionWindow> window = open(source);
  source->setModified(false);
  source->close();
  delete source;
  FlushEvents();
  ASSERT_TRUE(window);
  EXPECT_EQ(window->SourceWindow(), nullptr);
  EXPECT_FALSE(Child<QPushButton>(window, "applyPhasePlate")->isEnabled());
  // The window goes on working on its own copy.
  Child<QDoubleSpinBox>(window, "focusShiftMagnitude")->setValue(25.0);
  window->ApplyCorrectionToExitWave();
  window->UpdateImageSelection();
  Child<QCheckBox>(window, "showLinearImage")->click();
  EXPECT_NE(window->PropagatedImage(), nullptr);
  window->close();
  FlushEvents();
  EXPECT_FALSE(window);
}

TEST_F(AberrationCorrectionWindowTest, TextsShowWhole) {
  gTIERecord.inputValid = true;
  gTIERecord.baseName = QStringLiteral("series_");
  TImageWindow* source = DisplayInWindow(Wave(64, 64));
  TAberrationCorrectionWindow* window = open(source);
  window->show();
  for (const char* name : {"amplitudeStdv", "amplitudeAvePeakWidth", "amplitudeMax"})
    Child<QLabel>(window, name)->setText(QStringLiteral("0.851351"));
  FlushEvents();
  EXPECT_EQ(ClippedTexts(window), "");
  TImage image(8, 8, FloatData, nullptr, 90.0f);
  TAberrationMicroscopeSettingsDialog dialog(&image, &gTIERecord, nullptr);
  dialog.show();
  FlushEvents();
  EXPECT_EQ(ClippedTexts(&dialog), "");
}
