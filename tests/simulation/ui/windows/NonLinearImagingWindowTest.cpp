// The non-linear imaging window: the cross transmission function against
// numpy, the window opened by Non-linear Analysis of the 2-D transfer
// function window on a silicon [110] simulation, its pairs, focus curve,
// arrow keys, plot ranges, removal of pairs and both plot modes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTextStream>

#include <cmath>
#include <map>
#include <memory>

#include "image/microscope/CrossTransmission.h"
#include "image/microscope/ElectronWavelength.h"
#include "image/microscope/TMicroscope.h"
#include "image/microscope/TransferFunction.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/output/TNLDisplayWidget.h"
#include "simulation/ui/windows/SimulationWindows.h"
#include "simulation/ui/windows/TCTF2DWindow.h"
#include "simulation/ui/windows/TNonLinearImagingWindow.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/TestPaths.h"

namespace {

constexpr double kSiliconA = 5.431;

// A silicon simulation seen along [110], made the current simulation.
struct SiliconSimulation {
  std::unique_ptr<TCrystal> crystal;
  std::unique_ptr<TSpecimen> specimen;
  TMicroscope microscope;
  TSimulation simulation;

  SiliconSimulation() {
    EnsureCrystalResources();
    crystal.reset(MakeCrystal(kSiliconA, kSiliconA, kSiliconA, 90, 90, 90, 227, false, {{"Si", 0, 0, 0}}));
    specimen = std::make_unique<TSpecimen>(crystal.get());
    TVector zone{1, 1, 0, 0};
    specimen->CreateSpecimenUnitCell(zone);
    microscope.SetVoltage(300.0f);
    microscope.focus = -650.0f;
    microscope.cs = 1.2e7f;
    microscope.delta = 30.0f;
    microscope.divergence = 0.0004f;
    simulation.fSpecimen = specimen.get();
    simulation.fMicroscope = &microscope;
    gCurrentSimulation = &simulation;
  }
  ~SiliconSimulation() {
    gCurrentSimulation = nullptr;
    simulation.fSpecimen = nullptr;
    simulation.fMicroscope = nullptr;
  }
};

class NonLinearImagingWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    PrepareImageWindowTest();
    static const bool installed = [] {
      InstallSimulationWindows();
      return true;
    }();
    (void)installed;
    silicon = std::make_unique<SiliconSimulation>();
  }
  void TearDown() override {
    delete window;
    delete ctf;
    FlushEvents();
    silicon.reset();
  }
  // Opens the window as the user does: Non-linear Analysis of the 2-D
  // transfer-function window.
  TNonLinearImagingWindow* open() {
    ctf = new TCTF2DWindow(&silicon->microscope, nullptr);
    ctf->show();
    auto* button = ctf->findChild<QPushButton*>(QStringLiteral("nonLinearAnalysis"));
    EXPECT_TRUE(button->isEnabled());
    const QList<QWidget*> before = QApplication::topLevelWidgets();
    QTest::mouseClick(button, Qt::LeftButton);
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* n = qobject_cast<TNonLinearImagingWindow*>(w); n && !before.contains(n)) window = n;
    EXPECT_NE(window, nullptr);
    return window;
  }
  QLineEdit* edit(const char* name) { return window->findChild<QLineEdit*>(QString::fromLatin1(name)); }
  void type(const char* name, const char* text) {
    QLineEdit* field = edit(name);
    field->selectAll();
    QTest::keyClicks(field, QString::fromLatin1(text));
  }
  void click(const char* name) {
    QTest::mouseClick(window->findChild<QAbstractButton*>(QString::fromLatin1(name)), Qt::LeftButton);
  }
  void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, k, modifiers);
    QApplication::sendEvent(window, &press);
  }
  void addPair(const char* h1, const char* k1, const char* l1, const char* h2, const char* k2, const char* l2) {
    const char* names[] = {"h1", "k1", "l1", "h2", "k2", "l2"};
    const char* texts[] = {h1, k1, l1, h2, k2, l2};
    for (int i = 0; i < 6; ++i) type(names[i], texts[i]);
    click("addG1G2Pair");
  }

  std::unique_ptr<SiliconSimulation> silicon;
  TCTF2DWindow* ctf = nullptr;
  TNonLinearImagingWindow* window = nullptr;
};

TEST(CrossTransmission, EqualsTheNumpyEvaluationOfThePairFormulas) {
  QFile file(SourceTreePath("tests/simulation/fixtures/cross_transmission_reference.txt"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QTextStream in(&file);
  int cases = 0;
  while (!in.atEnd()) {
    const QStringList f = in.readLine().split(' ', Qt::SkipEmptyParts);
    if (f.size() != 20) continue;
    std::vector<double> v;
    for (int i = 1; i < 20; ++i) v.push_back(f[i].toDouble());
    TMicroscope m;
    m.SetVoltage(float(v[0]));
    m.focus = float(v[1]), m.cs = float(v[2]), m.delta = float(v[3]), m.divergence = float(v[4]);
    m.astig2 = float(v[5]), m.astig2Angle = float(v[6]), m.astig3 = float(v[7]), m.astig3Angle = float(v[8]);
    m.coma = float(v[9]), m.comaAngle = float(v[10]);
    const double gamma = v[13] * M_PI / 180.0;
    const ZonePlaneFrequency g1 = ZonePlaneComponents(int(v[14]), int(v[15]), v[11], v[12], std::cos(gamma), std::sin(gamma));
    const ZonePlaneFrequency g2 = ZonePlaneComponents(int(v[16]), int(v[17]), v[11], v[12], std::cos(gamma), std::sin(gamma));
    const TransferFunction lens(m);
    EXPECT_NEAR(CrossTransmission(lens, g1, g2), v[18], 1e-5) << f[0].toStdString();
    // Without spread of focus and divergence only the phase difference counts.
    if (v[3] == 0.0 && v[4] == 0.0)
      EXPECT_NEAR(CrossTransmission(lens, g1, g2), std::cos(lens.Chi(g1.x, g1.y) - lens.Chi(g2.x, g2.y)), 1e-12);
    ++cases;
  }
  EXPECT_EQ(cases, 6);
}

TEST(CrossTransmission, FocusCurveSamplesOneStepBelowTheUpperLimitWhicheverWayTheLimitsAreGiven) {
  TMicroscope m;
  const ZonePlaneFrequency g1{0.3, 0.1}, g2{-0.2, 0.25};
  std::vector<float> axisA(100), curveA(100), axisB(100), curveB(100, 7.0f);
  CrossTransmissionFocusCurve(m, g1, g2, -2000.0f, -2500.0f, 100, axisA.data(), curveA.data());
  CrossTransmissionFocusCurve(m, g1, g2, -2500.0f, -2000.0f, 100, axisB.data(), curveB.data());
  EXPECT_EQ(axisA, axisB);
  EXPECT_EQ(curveA, curveB);
  EXPECT_FLOAT_EQ(axisA.front(), -2500.0f);
  EXPECT_FLOAT_EQ(axisA.back(), -2005.0f);
  // Equal limits: an axis of equal values, the curve untouched.
  std::vector<float> kept(100, 7.0f);
  CrossTransmissionFocusCurve(m, g1, g2, -1000.0f, -1000.0f, 100, axisB.data(), kept.data());
  EXPECT_EQ(axisB, std::vector<float>(100, -1000.0f));
  EXPECT_EQ(kept, std::vector<float>(100, 7.0f));
}

TEST(CrossTransmission, FocusCurveRangeIsAPowerOfTen) {
  const std::pair<float, float> cases[] = {{0.5f, 1.0f}, {0.9f, 10.0f}, {0.05f, 0.1f}, {0.0f, 1.0f}, {3.0f, 10.0f}};
  for (auto [largest, half] : cases) EXPECT_FLOAT_EQ(FocusCurveHalfRange(largest), half) << largest;
}

TEST_F(NonLinearImagingWindowTest, OpensFromTheTransferFunctionWindowWithItsOwnMicroscopeAndAnEmptyPlot) {
  ASSERT_NE(open(), nullptr);
  EXPECT_EQ(window->windowTitle(), "Non-Linear Image Contributions");
  EXPECT_EQ(window->SampleCount(), 719);
  EXPECT_EQ(edit("minFocus")->text(), "-2000");
  EXPECT_EQ(edit("maxFocus")->text(), "-2500");
  EXPECT_EQ(edit("focus")->text(), "-650");
  EXPECT_EQ(edit("cs")->text(), "1.200");
  EXPECT_EQ(edit("div")->text(), "0.400");
  EXPECT_EQ(edit("delta")->text(), "30.0");
  EXPECT_EQ(edit("astigmatismAngle")->text(), "0");
  EXPECT_TRUE(window->findChild<QAbstractButton*>("focusRange")->isChecked());
  EXPECT_TRUE(window->findChild<QAbstractButton*>("selectFocus")->isChecked());
  EXPECT_EQ(window->FocusAxis(), std::vector<float>(719, 0.0f));  // nothing computed
  // Edits change the copy, never the simulation's microscope.
  type("focus", "-900");
  EXPECT_EQ(window->Microscope().focus, -900.0f);
  EXPECT_EQ(silicon->microscope.focus, -650.0f);
  // The G label follows the index fields.
  type("l2", "x");
  EXPECT_EQ(window->findChild<QLabel*>("g3")->text(), "1 -1 4");
}

TEST_F(NonLinearImagingWindowTest, TheFirstPairIsRedAndItsCoherentCurveIsTheCosineOfThePhaseDifference) {
  open();
  type("delta", "0");
  type("div", "0");
  click("addG1G2Pair");
  ASSERT_EQ(window->Pairs().size(), 1u);
  EXPECT_EQ(window->CurrentPairRow(), 0);
  const QString text = window->PairList()->item(0)->text();
  EXPECT_TRUE(text.startsWith("[1,-1,-1]  [2,-2,4] / [1,-1,5]  ")) << text.toStdString();
  // |g1| = √24/a, |g2| = √27/a and their angle.
  const double angle = std::acos(24.0 / std::sqrt(24.0 * 27.0)) * 180.0 / M_PI;
  EXPECT_TRUE(text.endsWith(
      QString::asprintf("%.2f,%.2f  %.2f", std::sqrt(24.0) / kSiliconA, std::sqrt(27.0) / kSiliconA, angle)))
      << text.toStdString();
  const TRGBColor color = window->Pairs()[0]->color;
  EXPECT_EQ(QColor::fromRgbF(color.red, color.green, color.blue), QColor::fromRgbF(RGBred.red, RGBred.green, RGBred.blue));

  // The focus axis runs from -2500 Å up to one step below -2000 Å, and the
  // curve is cos(χ1 − χ2) with χ of the reflections' lengths (no azimuthal
  // aberration): the zone plane keeps the crystal's lengths.
  const std::vector<float>& focus = window->FocusAxis();
  EXPECT_FLOAT_EQ(focus.front(), -2500.0f);
  EXPECT_NEAR(focus.back(), -2000.0f - 500.0f / 719.0f, 1e-3);
  const double lambda = ElectronWavelength(300.0), cs = 1.2e7;
  const double q1 = 24.0 / (kSiliconA * kSiliconA), q2 = 27.0 / (kSiliconA * kSiliconA);
  for (int i = 0; i < 719; i += 59) {
    const double f = focus[size_t(i)];
    const double phase = M_PI * lambda * f * (q1 - q2) + 0.5 * M_PI * std::pow(lambda, 3) * cs * (q1 * q1 - q2 * q2);
    EXPECT_NEAR(window->Curve()[size_t(i)], std::cos(phase), 1e-5) << f;
  }
  EXPECT_NEAR(window->Pairs()[0]->lengthG, std::sqrt(3.0) / kSiliconA, 1e-6);

  // Swapped focus limits give the same axis and curve.
  const std::vector<float> axis = window->FocusAxis(), curve = window->Curve();
  type("minFocus", "-2500");
  type("maxFocus", "-2000");
  EXPECT_EQ(window->FocusAxis(), axis);
  EXPECT_EQ(window->Curve(), curve);
  SaveWindowScreenshot(*window, "non_linear_imaging_focus_curve");
}

TEST_F(NonLinearImagingWindowTest, PairsTakeTheColourSequenceTheEleventhIsBlackAndMinusRemovesTheCurrentPair) {
  open();
  for (int i = 0; i < 11; ++i) addPair(QByteArray::number(i + 1).constData(), "-1", "1", "0", "0", "2");
  ASSERT_EQ(window->Pairs().size(), 11u);
  const TRGBColor expected[] = {RGBred, RGBgreen, RGBblue, RGByellow, RGBmoss, RGBcyan,
                                RGBorange, RGBpink, RGBdarkred, RGBpurple, RGBblack};
  auto same = [](const TRGBColor& a, const TRGBColor& b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; };
  for (int i = 0; i < 11; ++i) EXPECT_TRUE(same(window->Pairs()[size_t(i)]->color, expected[i])) << i;
  EXPECT_EQ(window->PairList()->item(10)->foreground().color(), QColor(Qt::black));

  // Choosing a row moves the highlight there.
  window->PairList()->setCurrentRow(2);
  EXPECT_EQ(window->CurrentPairRow(), 2);
  EXPECT_TRUE(window->Pairs()[2]->highlight);
  window->PairList()->setCurrentRow(4);
  EXPECT_FALSE(window->Pairs()[2]->highlight);
  EXPECT_TRUE(window->Pairs()[4]->highlight);

  // "-" removes the current pair; the others keep their colours, and the
  // next new pair takes the freed colour.
  click("deleteG1G2Pair");
  ASSERT_EQ(window->Pairs().size(), 10u);
  EXPECT_EQ(window->PairList()->count(), 10);
  EXPECT_TRUE(same(window->Pairs()[3]->color, RGByellow));
  EXPECT_TRUE(same(window->Pairs()[4]->color, RGBcyan));
  EXPECT_TRUE(window->PairList()->item(4)->text().startsWith("[6,-1,-1]"));
  EXPECT_EQ(window->CurrentPairRow(), 4);
  EXPECT_TRUE(window->Pairs()[4]->highlight);
  addPair("1", "-1", "0", "0", "0", "0");
  EXPECT_TRUE(same(window->Pairs().back()->color, RGBmoss));
  // A pair holding 0 0 0 has no angle.
  EXPECT_TRUE(window->PairList()->item(10)->text().endsWith("  -")) << window->PairList()->item(10)->text().toStdString();
  EXPECT_TRUE(std::isfinite(window->Pairs().back()->value));

  // Removing every pair leaves the empty plot.
  while (!window->Pairs().empty()) click("deleteG1G2Pair");
  EXPECT_EQ(window->PairList()->count(), 0);
  EXPECT_EQ(window->CurrentPairRow(), -1);
  click("deleteG1G2Pair");  // nothing to remove
  EXPECT_FALSE(window->Plot()->grab().isNull());
}

TEST_F(NonLinearImagingWindowTest, ArrowKeysStepTheSelectedParameterWithLowerBoundsAndTheFocusReversed) {
  open();
  click("addG1G2Pair");
  struct Case {
    const char* button;
    const char* field;
    const char* start;
    int key;
    const char* result;
  } cases[] = {
      {"selectFocus", "focus", "-650", Qt::Key_Left, "-640"},
      {"selectFocus", "focus", "-650", Qt::Key_Up, "-660"},
      {"selectCs", "cs", "1.2", Qt::Key_Down, "1.100"},
      {"selectCs", "cs", "0.05", Qt::Key_Left, "-0.050"},
      {"selectDiv", "div", "0.03", Qt::Key_Left, "0.000"},
      {"selectDiv", "div", "0.4", Qt::Key_Right, "0.450"},
      {"selectDelta", "delta", "1", Qt::Key_Down, "0.0"},
      {"select2Astigmatism", "astigmatism", "5", Qt::Key_Left, "-5"},
      {"selectAstigmatismAngle", "astigmatismAngle", "0", Qt::Key_Left, "-5"},
      {"select3Astigmatism", "threeFoldAstigmatism", "0", Qt::Key_Up, "100"},
      {"select3AstigmatismAngle", "astigmatism3Angle", "358", Qt::Key_Right, "363"},
      {"selectComa", "coma", "50", Qt::Key_Down, "0"},
      {"selectComaAngle", "comaAngle", "10", Qt::Key_Down, "5"},
  };
  for (const Case& c : cases) {
    click(c.button);
    type(c.field, c.start);
    key(c.key);
    EXPECT_EQ(edit(c.field)->text(), c.result) << c.button << " " << c.start;
  }
  EXPECT_NEAR(window->Microscope().cs, -0.05e7f, 1.0f);
  EXPECT_NEAR(window->Microscope().divergence, 0.00045f, 1e-9);
  EXPECT_EQ(window->Microscope().coma, 0.0f);
  // The step is read from its field at each press; text that is no number steps by 0.
  click("selectFocus");
  type("focus", "-650");
  type("stepFocus", "25");
  key(Qt::Key_Down);
  EXPECT_EQ(edit("focus")->text(), "-625");
  EXPECT_TRUE(std::isfinite(window->Pairs()[0]->value));
  type("stepFocus", "abc");
  key(Qt::Key_Down);
  EXPECT_EQ(edit("focus")->text(), "-625");
  // Other keys change nothing.
  key(Qt::Key_A);
  EXPECT_EQ(edit("focus")->text(), "-625");

  // An arrow key on the button just clicked steps its value instead of
  // moving to the next button.
  auto* cs = window->findChild<QAbstractButton*>("selectCs");
  click("selectCs");
  type("cs", "1.2");
  QTest::keyClick(cs, Qt::Key_Right);
  EXPECT_EQ(window->SelectedParameter(), 7);
  EXPECT_TRUE(cs->isChecked());
  EXPECT_EQ(edit("cs")->text(), "1.300");
}

TEST_F(NonLinearImagingWindowTest, BarChartShowsEveryPairAtItsImageFrequency) {
  open();
  addPair("2", "-2", "4", "1", "-1", "5");
  addPair("1", "-1", "1", "0", "0", "0");
  addPair("2", "-2", "0", "0", "0", "0");
  addPair("0", "0", "4", "0", "0", "0");
  click("microscopeParameters");
  EXPECT_EQ(window->Plot()->DrawingMode(), 2);
  window->PairList()->setCurrentRow(1);
  const QImage picture = window->Plot()->grab().toImage();
  const float* world = window->Plot()->LastWorldWindow();
  EXPECT_FLOAT_EQ(world[0], 0.0f);
  EXPECT_NEAR(world[1], 1.5f * 718.0f / 719.0f, 1e-5);
  double largest = 0.0;
  for (const auto& pair : window->Pairs()) largest = std::max(largest, std::fabs(pair->value));
  EXPECT_NEAR(world[3], 1.2 * largest, 1e-6);
  EXPECT_NEAR(window->Pairs()[1]->lengthG, std::sqrt(3.0) / kSiliconA, 1e-6);
  EXPECT_FALSE(picture.isNull());
  SaveWindowScreenshot(*window, "non_linear_imaging_bar_chart");
  click("focusRange");
  EXPECT_EQ(window->Plot()->DrawingMode(), 1);
}

TEST_F(NonLinearImagingWindowTest, FocusCurveRangeFollowsTheLargestMagnitude) {
  open();
  click("addG1G2Pair");
  window->Plot()->grab();
  const float* world = window->Plot()->LastWorldWindow();
  float largest = 0.0f;
  for (float v : window->Curve()) largest = std::max(largest, std::fabs(v));
  EXPECT_FLOAT_EQ(world[3], FocusCurveHalfRange(largest));
  EXPECT_FLOAT_EQ(world[2], -world[3]);
  EXPECT_FLOAT_EQ(world[0], -2500.0f);
}

TEST_F(NonLinearImagingWindowTest, ControlShiftWClosesTheOtherPlainWindowsAndThenThisOne) {
  open();
  auto* other = new TNonLinearImagingWindow(&silicon->simulation);
  other->show();
  QPointer<TNonLinearImagingWindow> first(window), second(other);
  key(Qt::Key_W);  // without Control nothing happens
  EXPECT_TRUE(window->isVisible());
  key(Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
  FlushEvents();
  EXPECT_TRUE(second.isNull() || !second->isVisible());
  EXPECT_TRUE(first.isNull() || !first->isVisible());
  if (first.isNull()) window = nullptr;
  if (!second.isNull()) delete second.data();
}

}  // namespace
