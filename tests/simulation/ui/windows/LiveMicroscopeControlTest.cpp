// The live microscope control window on simulated images of a small
// simulation computed from its result files: recomputation after a lens,
// tilt or thickness change against the batch calculation, the tilt
// conversions, the view modes, detaching, and the live CTF against the
// transfer-function evaluator and the textbook formula. With
// QUORIN_SCREENSHOT_DIR set, the window is saved with an image and with an
// exit wave attached.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/numeric/Abort.h"
#include "core/numeric/TArray.h"
#include "image/microscope/TMicroscope.h"
#include "image/microscope/TransferFunction.h"
#include "simulation/multislice/ResultFileHeader.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/transfer/LiveControlLink.h"
#include "simulation/ui/transfer/LiveControlSurfaces.h"
#include "simulation/ui/output/SimulationObjectInfo.h"
#include "simulation/ui/diffraction/TDiffractionPattern.h"
#include "simulation/ui/output/TSImage.h"
#include "simulation/ui/windows/SimulationWindows.h"
#include "simulation/ui/windows/TLiveMicroscopeControlWindow.h"
#include "image/ui/window/ImageContextMenu.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"

namespace {

// A 4 × 4 × 4 Å cubic cell at 300 kV cut into two slices of 2 Å: exit waves
// at 2 and 4 Å and the images of the foci −100, 0 and 100 Å, written to
// result files; the simulation is the current one.
class LiveControl : public ::testing::Test {
protected:
  void SetUp() override {
    PrepareImageWindowTest();
    // Again for every test: the image-window set-up resets the image hooks.
    InstallSimulationWindows();
    EnsureCrystalResources();
    gAbort = false;
    gHaveWarnedAboutIncompleteCell = true;
    ASSERT_TRUE(dir.isValid());
    crystal.reset(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false,
                              {{"Sr", 0.1, 0.2, 0.1, 1, 0.5}, {"Ti", 0.6, 0.3, 0.3, 1, 0.4}, {"O", 0.3, 0.8, 0.6, 1, 0.6}}));
    specimen = new TSpecimen(crystal.get());
    TVector zone{0.0, 0.0, 1.0, 0.0};
    specimen->CreateSpecimenUnitCell(zone);
    specimen->CreateAtomSites();
    specimen->mGMax = 1.5f;
    specimen->mNumSlices = 2;
    specimen->mFull3DUnitCell = true;
    specimen->mThickness = TVector{2.0, 4.0, 2.0, 0.0};
    simulation = std::make_unique<TSimulation>(specimen);
    simulation->fMicroscope = new TMicroscope;
    TMicroscope& m = *simulation->fMicroscope;
    m.SetVoltage(300.0f);
    m.focus = -100.0f, m.focusEnd = 100.0f, m.focusStep = 100.0f;
    m.delta = 30.0f, m.divergence = 0.0003f;
    simulation->fKinematicalImaging = true;
    simulation->SetFilePath(dir.filePath("cell.at"));
    simulation->Update();
    ASSERT_EQ(simulation->fNumFocus, 3);
    ASSERT_EQ(simulation->fNumThickness, 2);
    ASSERT_FLOAT_EQ(simulation->fSliceThickness, 2.0f);
    ASSERT_TRUE(simulation->CalculatePotential(false));
    ASSERT_TRUE(simulation->CalculateExitWaveFunctions(false));
    ASSERT_TRUE(simulation->CalculateImages(false));
    gCurrentSimulation = simulation.get();
  }
  void TearDown() override {
    for (TSImage* image : images) delete image;
    images.clear();
    if (auto* window = Window()) delete window;
    gCurrentSimulation = nullptr;
    simulation.reset();
    CloseAllImageWindows();
    FlushEvents();
  }

  static TLiveMicroscopeControlWindow* Window() {
    return dynamic_cast<TLiveMicroscopeControlWindow*>(gLiveMicroscopeControlWindow);
  }

  // Record n (from 0) of a result file, rows in file order.
  std::vector<float> Record(const char* extension, int n, bool complex) const {
    QFile file(simulation->ResultFilePath(extension));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const int64_t floats = int64_t(simulation->fNx) * simulation->fNy * (complex ? 2 : 1);
    std::vector<float> values(static_cast<size_t>(floats));
    const int64_t at = kResultHeaderBytes + n * floats * 4;
    EXPECT_LE(at + floats * 4, bytes.size());
    if (at + floats * 4 <= bytes.size()) std::memcpy(values.data(), bytes.constData() + at, size_t(floats * 4));
    return values;
  }

  // A simulated image of image record n (from 0) with its information.
  TSImage* Image(int n, TObjectInfo* info) {
    std::vector<float> pixels = Record(".iout", n, false);
    TArray array(simulation->fNx, simulation->fNy, RealArraySpace, pixels.data());
    auto* image = new TSImage(&array, 90.0f);
    image->SetName(QString("Image %1").arg(n + 1));
    image->SetInfo(info);
    images.push_back(image);
    return image;
  }

  // The largest difference between the image's pixels and record n of
  // ".iout" as the image shows it (rows upside down).
  float DifferenceFromImageRecord(TSImage* image, int n) const {
    const std::vector<float> record = Record(".iout", n, false);
    const int w = simulation->fNx, h = simulation->fNy;
    EXPECT_EQ(image->Width(), w);
    EXPECT_EQ(image->Height(), h);
    float worst = 0.0f;
    const float* data = image->GetArray()->data;
    // Row y of the shown image is the record's row (h - y) mod h: the cell
    // origin stays on row 0.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        worst = std::max(worst, std::fabs(data[y * w + x] - record[size_t(((h - y) % h) * w + x)]));
    return worst;
  }

  template <typename W>
  W* Child(const char* name) {
    W* widget = Window()->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QString Text(const char* name) { return Child<QLineEdit>(name)->text(); }
  void Type(const char* name, const QString& text) {
    QLineEdit* edit = Child<QLineEdit>(name);
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }

  QTemporaryDir dir;
  std::unique_ptr<TCrystal> crystal;
  TSpecimen* specimen = nullptr;  // the simulation's (it has a microscope)
  std::unique_ptr<TSimulation> simulation;
  std::vector<TSImage*> images;
};

TEST_F(LiveControl, AFocusChangeMakesTheImageTheBatchImageAtThatFocus) {
  // Image 5: thickness 4 Å, focus 0.
  TSImage* image = Image(4, new TImageInfo(5, 4.0f, 0.0f));
  ASSERT_TRUE(image->ActivateLiveControlWindow());
  ASSERT_NE(Window(), nullptr);
  EXPECT_EQ(Window()->Image(), image);
  EXPECT_EQ(Window()->windowTitle(), "Live Microscope Control -Image 5");
  EXPECT_EQ(Window()->GetViewMode(), TLiveMicroscopeControlWindow::kImage);
  EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>("focusValue")->value(), 0.0);
  EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>("thicknessValue")->value(), 4.0);

  Child<QDoubleSpinBox>("focusValue")->setValue(100.0);
  EXPECT_EQ(image->LiveSimulation()->fMicroscope->focus, 100.0f);
  float peak = 0.0f;
  for (float v : Record(".iout", 5, false)) peak = std::max(peak, std::fabs(v));
  EXPECT_LE(DifferenceFromImageRecord(image, 5), 1e-5f * peak);
  EXPECT_STREQ(image->GetInfo()->text, "Image # 5 F = 100A, T = 4A");
  // The document's own simulation is untouched.
  EXPECT_EQ(simulation->fMicroscope->focus, -100.0f);
  SaveScreenshot(Window(), "live_control_image");
}

TEST_F(LiveControl, TiltAnglesAndIndicesConvertBothWays) {
  TSImage* image = Image(0, new TImageInfo(1, 2.0f, -100.0f));
  ASSERT_TRUE(image->ActivateLiveControlWindow());
  Child<QDoubleSpinBox>("tiltPhiValue")->setValue(0.0);
  Child<QDoubleSpinBox>("tiltThetaValue")->setValue(10.0);
  EXPECT_EQ(Text("tiltHValue"), "2.03");
  EXPECT_EQ(Text("tiltKValue"), "0.00");
  EXPECT_NEAR(image->LiveSimulation()->fCrystalTilt.x, 4.0 * std::sin(0.01) / 0.019686453, 1e-3);

  Type("tiltHValue", "2.03");
  EXPECT_NEAR(Child<QDoubleSpinBox>("tiltThetaValue")->value(), 10.0, 0.05);
  EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>("tiltPhiValue")->value(), 0.0);
  // The stored tilt keeps the typed indices, with the angles from them.
  const TVector& tilt = image->LiveSimulation()->fCrystalTilt;
  EXPECT_FLOAT_EQ(float(tilt.x), 2.03f);
  EXPECT_EQ(tilt.y, 0.0);
  EXPECT_NEAR(tilt.z, 0.00999, 1e-4);
  EXPECT_EQ(Window()->Tilt().x, tilt.x);
  // The diffraction view follows: its Laue circle is centred on the tilt.
  ASSERT_NE(Window()->CurrentDiffractionPattern(), nullptr);
  EXPECT_FLOAT_EQ(Window()->CurrentDiffractionPattern()->mTiltH, 2.03f);
}

TEST_F(LiveControl, ThicknessIsAWholeNumberOfSlices) {
  TSImage* image = Image(4, new TImageInfo(5, 4.0f, 0.0f));
  ASSERT_TRUE(image->ActivateLiveControlWindow());
  struct Case {
    double typed, thickness;
  };
  for (const Case c : {Case{40.8, 40.0}, Case{41.0, 42.0}, Case{4.9, 4.0}}) {
    Child<QDoubleSpinBox>("thicknessValue")->setValue(c.typed);
    EXPECT_FLOAT_EQ(image->LiveSimulation()->fCurrentThickness, float(c.thickness)) << c.typed;
    EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>("thicknessValue")->value(), c.thickness) << c.typed;
  }
  EXPECT_STREQ(image->GetInfo()->text, "Image # 5, F = 0A, T = 4A");
  // Back at 4 Å the image is the batch image again.
  float peak = 0.0f;
  for (float v : Record(".iout", 4, false)) peak = std::max(peak, std::fabs(v));
  EXPECT_LE(DifferenceFromImageRecord(image, 4), 1e-4f * peak);
}

TEST_F(LiveControl, AnExitWaveOrALayeredSimulationDisablesItsGroups) {
  TSImage* image = Image(0, new TImageInfo(1, 2.0f, -100.0f));
  ASSERT_TRUE(image->ActivateLiveControlWindow());
  // An exit wave (amplitude) of record 2 (4 Å).
  std::vector<float> wave = Record(".mout", 1, true);
  TArray array(simulation->fNx, simulation->fNy, ComplexArraySpace, wave.data());
  array.Modulus(false);
  auto* exitWave = new TSImage(&array, 90.0f);
  exitWave->SetName("XWF Amplitude");
  auto* info = new TExitWaveInfo(2, 4.0f);
  std::snprintf(info->text, sizeof info->text, "XWF Amplitude at 4.0A");
  exitWave->SetInfo(info);
  images.push_back(exitWave);
  ASSERT_TRUE(exitWave->ActivateLiveControlWindow());
  TLiveMicroscopeControlWindow* window = Window();
  EXPECT_EQ(window->Image(), exitWave);
  EXPECT_EQ(window->GetViewMode(), TLiveMicroscopeControlWindow::kExitWave);
  EXPECT_FALSE(Child<QGroupBox>("objectiveLensGroupBox")->isEnabled());
  EXPECT_TRUE(Child<QGroupBox>("specimenTiltGroupBox")->isEnabled());
  EXPECT_TRUE(Child<QGroupBox>("specimenThicknessGroupBox")->isEnabled());
  EXPECT_FALSE(Child<CTFSquareDrawingSurface>("ctfSquare")->enabled);
  EXPECT_FALSE(Child<CTFDrawingSurface>("ctf")->enabled);
  EXPECT_TRUE(Child<DiffractionPatternDrawingSurface>("diffractionPattern")->enabled);
  EXPECT_NE(Child<DiffractionPatternDrawingSurface>("diffractionPattern")->diffractionPattern, nullptr);
  EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>("thicknessValue")->value(), 4.0);
  // At 4 Å only the central beam passes the pattern's threshold (10⁻³);
  // 100 Å on, the scattered beams do.
  EXPECT_EQ(window->CurrentDiffractionPattern()->ReflectionCount(), 1);
  Child<QDoubleSpinBox>("thicknessValue")->setValue(100.0);
  EXPECT_STREQ(info->text, "XWF Amplitude at 100.0A");
  EXPECT_GT(window->CurrentDiffractionPattern()->ReflectionCount(), 4);
  SaveScreenshot(window, "live_control_exit_wave");

  // A tilt recomputes the amplitude and keeps the text.
  Child<QDoubleSpinBox>("tiltThetaValue")->setValue(5.0);
  EXPECT_STREQ(exitWave->GetInfo()->text, "XWF Amplitude at 100.0A");
  EXPECT_TRUE(exitWave->GetArray() && !exitWave->GetArray()->isComplex);

  // The same image of a layered simulation: no thickness control.
  exitWave->LiveSimulation()->fLayered = true;
  ASSERT_TRUE(exitWave->ActivateLiveControlWindow());
  EXPECT_FALSE(Child<QGroupBox>("specimenThicknessGroupBox")->isEnabled());
  EXPECT_TRUE(Child<QGroupBox>("specimenTiltGroupBox")->isEnabled());
}

TEST_F(LiveControl, DestroyingTheAttachedImageEmptiesTheWindowAndNoOtherDoes) {
  TSImage* first = Image(0, new TImageInfo(1, 2.0f, -100.0f));
  TSImage* second = Image(4, new TImageInfo(5, 4.0f, 0.0f));
  ASSERT_TRUE(first->ActivateLiveControlWindow());
  ASSERT_TRUE(second->ActivateLiveControlWindow());
  TLiveMicroscopeControlWindow* window = Window();
  EXPECT_EQ(window->Image(), second);
  // The first image keeps its own simulation copy.
  EXPECT_NE(first->LiveSimulation(), second->LiveSimulation());

  images.erase(images.begin());
  delete first;
  EXPECT_EQ(window->Image(), second);
  EXPECT_EQ(window->GetViewMode(), TLiveMicroscopeControlWindow::kImage);

  images.clear();
  delete second;
  EXPECT_EQ(Window(), window);
  EXPECT_EQ(window->Image(), nullptr);
  EXPECT_EQ(window->GetViewMode(), TLiveMicroscopeControlWindow::kNoImage);
  EXPECT_EQ(window->windowTitle(), "Live Microscope Control");
  EXPECT_EQ(window->CurrentDiffractionPattern(), nullptr);
  for (const char* group : {"objectiveLensGroupBox", "specimenTiltGroupBox", "specimenThicknessGroupBox"})
    EXPECT_FALSE(Child<QGroupBox>(group)->isEnabled()) << group;
  EXPECT_FALSE(Child<GeometryDrawingSurface>("geometrySurface")->enabled);
  EXPECT_FALSE(Child<DiffractionPatternDrawingSurface>("diffractionPattern")->enabled);
  // With nothing attached the controls change nothing.
  Child<QDoubleSpinBox>("focusValue")->setEnabled(true);
  Child<QDoubleSpinBox>("focusValue")->setValue(250.0);

  // Closing the window clears the global.
  window->close();
  FlushEvents();
  EXPECT_EQ(gLiveMicroscopeControlWindow, nullptr);
}

TEST_F(LiveControl, TheImagesContextMenuOpensTheWindow) {
  TSImage* image = Image(4, new TImageInfo(5, 4.0f, 0.0f));
  std::unique_ptr<QMenu> menu(BuildImageContextMenu(image, nullptr));
  ASSERT_TRUE(menu);
  QAction* live = nullptr;
  for (QAction* action : menu->actions())
    if (action->text() == "Live Microscope Control") live = action;
  ASSERT_NE(live, nullptr);
  ASSERT_TRUE(live->isEnabled());
  live->trigger();
  ASSERT_NE(Window(), nullptr);
  EXPECT_EQ(Window()->Image(), image);
}

// Each key typed into a lens field recomputes the image in its window; the
// window being typed into keeps the keyboard, so every key lands in the field.
TEST_F(LiveControl, TypingIntoALensFieldKeepsTheKeyboardInTheField) {
  TSImage* image = Image(4, new TImageInfo(5, 4.0f, 0.0f));
  images.pop_back();  // the image window owns it
  TImageWindow* imageWindow = DisplayInWindow(image);
  ASSERT_NE(imageWindow, nullptr);
  ASSERT_TRUE(image->ActivateLiveControlWindow());
  QDoubleSpinBox* focus = Child<QDoubleSpinBox>("focusValue");
  Window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Window()));
  focus->setFocus();
  focus->selectAll();
  for (const QChar key : QStringLiteral("-300")) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClicks(target, QString(key));
    FlushEvents();
    EXPECT_EQ(QApplication::activeWindow(), Window()) << "after " << key.toLatin1();
  }
  EXPECT_EQ(focus->value(), -300.0);
  EXPECT_EQ(image->LiveSimulation()->fMicroscope->focus, -300.0f);
  EXPECT_STREQ(image->GetInfo()->text, "Image # 5 F = -300A, T = 4A");
}

TEST_F(LiveControl, WithoutACurrentSimulationOrItsFilesNothingOpens) {
  TSImage* image = Image(0, new TImageInfo(1, 2.0f, -100.0f));
  gCurrentSimulation = nullptr;
  EXPECT_FALSE(image->ActivateLiveControlWindow());
  EXPECT_EQ(gLiveMicroscopeControlWindow, nullptr);
  gCurrentSimulation = simulation.get();
  QFile::remove(simulation->ResultFilePath(".pout"));
  EXPECT_FALSE(image->ActivateLiveControlWindow());
  EXPECT_EQ(image->LiveSimulation(), nullptr);
  EXPECT_EQ(gLiveMicroscopeControlWindow, nullptr);
}

// ---- the live CTF -----------------------------------------------------------------------------------

TEST_F(LiveControl, TheCurveIsTheTransferFunctionAlongGx) {
  TSImage* image = Image(4, new TImageInfo(5, 4.0f, 0.0f));
  ASSERT_TRUE(image->ActivateLiveControlWindow());
  TLiveMicroscopeControlWindow* window = Window();
  Child<QDoubleSpinBox>("focusValue")->setValue(-600.0);
  const TransferFunction transfer(*image->LiveSimulation()->fMicroscope);
  for (int k = 0; k < 512; ++k) {
    const double g = k * 1.2 / 512.0;
    EXPECT_FLOAT_EQ(window->CTFFrequencies()[k], float(g));
    const double expected = std::sin(transfer.Chi(g, 0.0)) * transfer.Envelope(g, 0.0);
    EXPECT_NEAR(window->CTFCurve()[k], expected, 1e-5) << k;
  }

  // Without damping: the textbook sin(πλf g² + πλ³Cs g⁴/2), and the picture
  // its square, the same in every direction.
  Child<QDoubleSpinBox>("deltaValue")->setValue(0.0);
  Child<QDoubleSpinBox>("divergenceValue")->setValue(0.0);
  Child<QDoubleSpinBox>("csValue")->setValue(0.6);
  // The relativistic wavelength at 300 kV from CODATA constants.
  const double h = 6.62607015e-34, m0 = 9.1093837015e-31, e = 1.602176634e-19, c = 299792458.0, V = 300e3;
  const double lambda = h / std::sqrt(2.0 * m0 * e * V * (1.0 + e * V / (2.0 * m0 * c * c))) * 1e10;
  const double f = -600.0, cs = 6.0e6;
  const int centre = 512;
  const float* picture = window->CTFSquareImage()->GetArray()->data;
  for (int k = 0; k < 512; k += 7) {
    const double g = k * 1.2 / 512.0;
    const double v = std::sin(M_PI * lambda * f * g * g + 0.5 * M_PI * lambda * lambda * lambda * cs * g * g * g * g);
    EXPECT_NEAR(window->CTFCurve()[k], v, 2e-3) << k;
    EXPECT_NEAR(picture[size_t(centre) * 1024 + centre + k], v * v, 4e-3) << k;
    EXPECT_FLOAT_EQ(picture[size_t(centre - k) * 1024 + centre], picture[size_t(centre) * 1024 + centre + k]) << k;
  }
}

TEST_F(LiveControl, ThePhaseShiftActsOnTheCentralBeamAndAZeroAstigmatismOnNothing) {
  TSImage* image = Image(4, new TImageInfo(5, 4.0f, 0.0f));
  ASSERT_TRUE(image->ActivateLiveControlWindow());
  TLiveMicroscopeControlWindow* window = Window();
  const float* picture = window->CTFSquareImage()->GetArray()->data;
  const std::vector<float> before(picture, picture + 1024 * 1024);
  const float curveStart = window->CTFCurve()[1];

  Child<QDoubleSpinBox>("phasePlateValue")->setValue(0.5);
  int changed = 0;
  for (size_t i = 0; i < before.size(); ++i) changed += picture[i] != before[i];
  EXPECT_EQ(changed, 1);
  EXPECT_FLOAT_EQ(picture[size_t(512) * 1024 + 512], 1.0f);
  EXPECT_FLOAT_EQ(window->CTFCurve()[0], 1.0f);
  EXPECT_EQ(window->CTFCurve()[1], curveStart);
  Child<QDoubleSpinBox>("phasePlateValue")->setValue(0.0);

  // A zero two-fold astigmatism leaves the picture round; any other does not.
  auto round = [&] {
    for (int k = 10; k < 500; k += 10)
      if (picture[size_t(512) * 1024 + 512 + k] != picture[size_t(512 - k) * 1024 + 512]) return false;
    return true;
  };
  Child<QDoubleSpinBox>("twoFoldAngleValue")->setValue(30.0);
  EXPECT_TRUE(round());
  Child<QDoubleSpinBox>("twoFoldValue")->setValue(1.0);
  EXPECT_FALSE(round());
  Child<QDoubleSpinBox>("twoFoldValue")->setValue(0.0);
  EXPECT_TRUE(round());
}

TEST_F(LiveControl, StepFieldsSetTheSpinBoxSteps) {
  TSImage* image = Image(4, new TImageInfo(5, 4.0f, 0.0f));
  ASSERT_TRUE(image->ActivateLiveControlWindow());
  EXPECT_EQ(Text("focusStepValue"), "10");
  Type("focusStepValue", "25");
  EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>("focusValue")->singleStep(), 25.0);
  // Emptied, or not a number: the arrows do nothing.
  Type("comaStepValue", "x");
  EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>("comaValue")->singleStep(), 0.0);
  QString text;
  Window()->GetDialogItemText(8, text);
  EXPECT_EQ(text, "25");
}

} // namespace
