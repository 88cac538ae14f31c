// The 2-D transfer-function window: its opening state, the picture against
// numpy, the pair envelopes of non-linear damping, Create Image, the
// Non-linear Analysis button and "Draw 2D CTF" from the menu.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cmath>

#include "app/TQuorinApplication.h"
#include "gui/TWindow.h"
#include "image/TImage.h"
#include "image/ui/window/TImageWindow.h"
#include "script/values/TScriptMicroscope.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/ui/windows/SimulationWindows.h"
#include "simulation/ui/windows/TCTF2DWindow.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/simulation/ui/windows/SimulationWindowsTestSupport.h"

namespace {

constexpr int N = TCTF2DWindow::kImageSize;

class CTF2DWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    PrepareImageWindowTest();
    static const bool installed = [] {
      InstallSimulationWindows();
      return true;
    }();
    (void)installed;
  }
  void TearDown() override {
    delete window;
    CloseAllImageWindows();
    FlushEvents();
  }
  TCTF2DWindow* open(const TMicroscope& microscope) {
    window = new TCTF2DWindow(&microscope, nullptr);
    return window;
  }
  template <typename W>
  W* child(const char* name) {
    W* w = window->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  bool checked(const char* name) { return child<QAbstractButton>(name)->isChecked(); }
  const float* pixels() { return window->DisplayImage()->GetArray()->data; }
  float pixel(int row, int column) { return pixels()[size_t(row) * N + column]; }
  void click(const char* name) { QTest::mouseClick(child<QAbstractButton>(name), Qt::LeftButton); }

  TCTF2DWindow* window = nullptr;
};

// A microscope with no aberration, no phase shift and full coherence.
TMicroscope PerfectMicroscope() {
  TMicroscope m;
  m.focus = 0.0f;
  m.cs = 0.0f;
  m.delta = 0.0f;
  m.divergence = 0.0f;
  return m;
}

TEST_F(CTF2DWindowTest, OpensOnTheDefaultMicroscopeShowingDampedSinChi) {
  open(TMicroscope());
  EXPECT_EQ(window->windowTitle(), "2D CTF Window");
  EXPECT_EQ(window->Settings().displayMode, 1);
  EXPECT_TRUE(checked("ctfImaginary"));
  EXPECT_FALSE(checked("ctfReal"));
  EXPECT_FALSE(checked("ctfDamping"));
  EXPECT_FALSE(checked("modulusSquare"));
  EXPECT_FALSE(checked("nonLinear"));
  EXPECT_TRUE(checked("temporalSpatialCoherence"));
  EXPECT_FALSE(checked("temporalCoherence"));
  EXPECT_EQ(child<QLabel>("resolution")->text(), "0.80");
  EXPECT_EQ(child<QLineEdit>("g1g2Angle")->text(), "0.0");
  EXPECT_FALSE(child<QLineEdit>("g1g2Angle")->isEnabled());
  EXPECT_FALSE(child<QPushButton>("nonLinearAnalysis")->isEnabled());
  EXPECT_EQ(child<QDoubleSpinBox>("phasePlateValue")->value(), 0.0);
  EXPECT_EQ(child<QDoubleSpinBox>("csValue")->value(), 0.6);
  EXPECT_EQ(child<QDoubleSpinBox>("divergenceValue")->value(), 0.15);
  EXPECT_EQ(child<QDoubleSpinBox>("focusValue")->value(), -600.0);
  EXPECT_EQ(child<QDoubleSpinBox>("voltageValue")->singleStep(), 100.0);
  EXPECT_EQ(child<QLineEdit>("deltaStepValue")->text(), "2.0");
  // The centre pixel holds sin of the phase-plate term alone.
  EXPECT_EQ(pixel(256, 256), 0.0f);
}

TEST_F(CTF2DWindowTest, StartsWithTheMicroscopesOwnPhaseShift) {
  TMicroscope m;
  m.phaseShift = 0.5f;
  open(m);
  EXPECT_EQ(child<QDoubleSpinBox>("phasePlateValue")->value(), 0.5);
  EXPECT_NEAR(pixel(256, 256), 1.0f, 1e-6f);
}

TEST_F(CTF2DWindowTest, PerfectLensTransfersEverythingUndamped) {
  struct Case {
    const char* mode;
    float phaseShift;
    float expected;
  } cases[] = {
      {"ctfReal", 0.0f, 1.0f}, {"ctfImaginary", 0.0f, 0.0f}, {"ctfDamping", 0.0f, 1.0f}, {"ctfImaginary", 0.5f, 1.0f}};
  for (const Case& c : cases) {
    TMicroscope m = PerfectMicroscope();
    m.phaseShift = c.phaseShift;
    open(m);
    click(c.mode);
    float worst = 0.0f;
    for (int i = 0; i < N * N; ++i) worst = std::max(worst, std::fabs(pixels()[i] - c.expected));
    EXPECT_LT(worst, 1e-6f) << c.mode << " with phase shift " << c.phaseShift;
    delete window;
    window = nullptr;
  }
}

TEST_F(CTF2DWindowTest, CreateImageOfSquaredSinChiMatchesNumpy) {
  open(TMicroscope());
  click("modulusSquare");
  window->createImage();
  FlushEvents();
  auto* shown = qobject_cast<TImageWindow*>(gFrontWindow);
  ASSERT_NE(shown, nullptr);
  TImage* image = shown->GetImage();
  EXPECT_EQ(image->GetName(), "Modulus-square Sin[Chi]");
  EXPECT_EQ(image->mCalibrationUnit, kInverseAngstrom);
  EXPECT_FLOAT_EQ(image->mCalibrationX, 2.0f * 1.25f / 512.0f);
  EXPECT_FLOAT_EQ(image->mCalibrationY, 2.0f * 1.25f / 512.0f);
  EXPECT_FLOAT_EQ(image->mPhysicalWidth, 2.5f);
  const auto reference = CTFReference();
  int compared = 0;
  for (auto [it, end] = reference.equal_range("pixel2d"); it != end; ++it, ++compared) {
    const int row = int(it->second[0]), column = int(it->second[1]);
    EXPECT_NEAR(image->GetArray()->data[row * N + column], it->second[2], 1e-5) << row << ", " << column;
  }
  EXPECT_GT(compared, 4);
  // The profile is the centre row from the zero frequency rightwards.
  EXPECT_EQ(window->ProfileValues()[44], pixel(256, 300));
  EXPECT_FLOAT_EQ(window->ProfileFrequencies()[255], 255.0f / 256.0f * 1.25f);
}

TEST_F(CTF2DWindowTest, NonLinearDampingPairsTwoFrequencies) {
  open(TMicroscope());
  click("ctfDamping");
  // Row 256 (g1 = 0) is the linear envelope of g2, for every coherence choice.
  for (const char* choice : {"temporalSpatialCoherence", "temporalCoherence", "spatialCoherence"}) {
    click(choice);
    const std::vector<float> linear(pixels() + 256 * N, pixels() + 257 * N);
    click("nonLinear");
    ASSERT_TRUE(child<QLineEdit>("g1g2Angle")->isEnabled());
    for (int j = 0; j < N; ++j) ASSERT_NEAR(pixel(256, j), linear[size_t(j)], 1e-6f) << choice << " column " << j;
    click("nonLinear");
  }
  click("nonLinear");
  // The temporal envelope of a pair is symmetric under exchange of g1 and g2.
  click("temporalCoherence");
  for (int i = 0; i < N; i += 7)
    for (int j = 0; j < N; j += 5) ASSERT_EQ(pixel(i, j), pixel(j, i)) << i << ", " << j;
  // Both envelopes at 30 degrees between the frequencies, against numpy.
  click("temporalSpatialCoherence");
  QLineEdit* angle = child<QLineEdit>("g1g2Angle");
  angle->clear();
  QTest::keyClicks(angle, "30");
  EXPECT_EQ(window->Settings().g1g2Angle, 30.0f);
  const auto reference = CTFReference();
  for (auto [it, end] = reference.equal_range("pair2d"); it != end; ++it)
    EXPECT_NEAR(pixel(int(it->second[0]), int(it->second[1])), it->second[2], 1e-5)
        << int(it->second[0]) << ", " << int(it->second[1]);
  // A beam paired with itself is not damped.
  angle->clear();
  QTest::keyClicks(angle, "0");
  EXPECT_NEAR(pixel(100, 100), 1.0f, 1e-6f);
}

TEST_F(CTF2DWindowTest, ControlsChangeTheWindowsOwnMicroscope) {
  TMicroscope source;
  open(source);
  child<QDoubleSpinBox>("csValue")->setValue(1.2);
  child<QDoubleSpinBox>("voltageValue")->setValue(200.0);
  child<QDoubleSpinBox>("divergenceValue")->setValue(0.5);
  EXPECT_FLOAT_EQ(window->Microscope().cs, 1.2e7f);
  EXPECT_FLOAT_EQ(window->Microscope().divergence, 0.0005f);
  EXPECT_NEAR(window->Microscope().wavelength, 0.025079, 1e-5);
  EXPECT_FLOAT_EQ(source.cs, 6.0e6f);
  child<QDoubleSpinBox>("gmaxValue")->setValue(0.5);
  EXPECT_EQ(child<QLabel>("resolution")->text(), "2.00");
  // A step text becomes the box's single step; one that is no number, 0.
  QLineEdit* step = child<QLineEdit>("focusStepValue");
  step->clear();
  QTest::keyClicks(step, "25");
  EXPECT_EQ(child<QDoubleSpinBox>("focusValue")->singleStep(), 25.0);
  step->clear();
  QTest::keyClicks(step, "abc");
  EXPECT_EQ(child<QDoubleSpinBox>("focusValue")->singleStep(), 0.0);
}

TEST_F(CTF2DWindowTest, NonLinearAnalysisFollowsTheCurrentSimulationWhenShown) {
  open(TMicroscope());
  window->show();
  EXPECT_FALSE(child<QPushButton>("nonLinearAnalysis")->isEnabled());
  {
    // A simulation whose non-linear window is not part of the program yet.
    TMicroscope m;
    ScopedCurrentSimulation current(&m);
    window->hide();
    window->show();
    EXPECT_FALSE(child<QPushButton>("nonLinearAnalysis")->isEnabled());
  }
  {
    TMicroscope m;
    ScopedCurrentSimulation current(&m, true);
    window->hide();
    window->show();
    ASSERT_TRUE(child<QPushButton>("nonLinearAnalysis")->isEnabled());
    click("nonLinearAnalysis");
    EXPECT_EQ(ScopedCurrentSimulation::nonLinearOpenings, 1);
  }
  window->hide();
  window->show();
  EXPECT_FALSE(child<QPushButton>("nonLinearAnalysis")->isEnabled());
}

TEST_F(CTF2DWindowTest, DrawTwoDimensionalCTFFromTheMenuOpensTheWindow) {
  QAction* action = TestApplication()->FindAction("actionDraw_2D_CTF");
  ASSERT_NE(action, nullptr);
  bool enabled = false, marked = false;
  ASSERT_TRUE(TestApplication()->IsActionAnswered(action, &enabled, &marked));
  EXPECT_TRUE(enabled);
  // As when the Commands menu opens: its items take their state.
  TestApplication()->UpdateAllMenuStates();
  ASSERT_TRUE(action->isEnabled());
  const int before = qWindowList.size();
  {
    TMicroscope current;
    current.focus = -250.0f;
    ScopedCurrentSimulation simulation(&current);
    action->trigger();
    FlushEvents();
  }
  ASSERT_EQ(qWindowList.size(), before + 1);
  window = qobject_cast<TCTF2DWindow*>(qWindowList.last());
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->Microscope().focus, -250.0f);
  SaveWindowScreenshot(*window, "ctf2d_window");
}

TEST_F(CTF2DWindowTest, DrawTwoDimensionalCTFTakesTheCurrentSimulationsMicroscope) {
  TMicroscope own;
  own.focus = -420.0f;
  own.cs = 1.0e7f;
  TSimulation simulation;
  simulation.fMicroscope = &own;
  gCurrentSimulation = &simulation;
  window = OpenCTF2DWindow();
  EXPECT_EQ(window->Microscope().focus, -420.0f);
  EXPECT_EQ(window->Microscope().cs, 1.0e7f);
  // The window works on its copy.
  window->focusChanged(-100.0);
  EXPECT_EQ(own.focus, -420.0f);
  delete window;
  // A simulation without a microscope, and none at all: the default one.
  simulation.fMicroscope = nullptr;
  window = OpenCTF2DWindow();
  EXPECT_EQ(window->Microscope().focus, -600.0f);
  delete window;
  gCurrentSimulation = nullptr;
  window = OpenCTF2DWindow();
  EXPECT_EQ(window->Microscope().focus, -600.0f);
}

} // namespace

// The window and the script microscope take χ and the envelopes from one
// evaluator: for the same microscope the window's damped sin χ is the
// script's CTF (minus the imaginary part of its lens function) pixel by
// pixel, on the script grid of the window's frequency step.
TEST_F(CTF2DWindowTest, PictureIsTheScriptMicroscopesCtf) {
  TMicroscope microscope;
  microscope.SetVoltage(300.0f);
  microscope.cs = 1.2e7f;
  microscope.focus = -600.0f;
  microscope.outerAperture = 10.0f;  // beyond the window's range
  open(microscope);
  const float gmax = window->Settings().gmax;
  TScriptMicroscope script(&window->Microscope());
  script.outerAperture = 10.0f;
  script.CreateLensFunction(N, 1.0f / (2.0f * gmax), N, 1.0f / (2.0f * gmax));
  ASSERT_NE(script.lensFunction, nullptr);
  const Cmplx* lens = script.lensFunction->ComplexData();
  double largest = 0.0;
  for (int row = 0; row < N; ++row)
    for (int column = 0; column < N; ++column) {
      const double ctf = -lens[size_t(row) * N + size_t(column)].im;
      largest = std::max(largest, std::fabs(ctf - double(pixel(row, column))));
    }
  EXPECT_LT(largest, 1e-5);
}
