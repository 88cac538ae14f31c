// The STEM input dialog: the values it opens with at 300 kV, the parameter
// slots, the marks drawn on the crystal view becoming the scan area, line or
// position, the image size it shows against the image the run then makes,
// what OK stores, what OK refuses, and Cancel putting the record back.
// The dialog's picture in each mode goes to QUORIN_SCREENSHOT_DIR when set.
#include <gtest/gtest.h>

#include <QComboBox>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "core/drawing/CurrentTool.h"
#include "core/progress/RunningCalculations.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "image/microscope/ElectronWavelength.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/CalculationHooks.h"
#include "simulation/multislice/STEMRecord.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/stem/TSTEMSimulation.h"
#include "simulation/ui/specimen/CCrystalWidget.h"
#include "simulation/multislice/STEMCommand.h"
#include "simulation/ui/windows/TSTEMInputDialog.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/simulation/ui/windows/DialogTestSupport.h"
#include "tests/simulation/ui/windows/SimulationWindowsTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

using dialog_test::Child;
using dialog_test::ShownText;

class STEMTools : public TCurrentToolHolder {
public:
  STEMTools() : previous(GetCurrentToolHolder()) { SetCurrentToolHolder(this); }
  ~STEMTools() override { SetCurrentToolHolder(previous); }
  int CurrentTool() const override { return tool; }
  void SelectTool(int id) override { tool = id; }
  int tool = kPointerTool;

private:
  TCurrentToolHolder* previous;
};

// A Si cell (5.4 Å, or a hexagonal one) at 300 kV with Cs = 6,000,000 Å.
class STEMDialog : public ::testing::Test {
protected:
  void Make(double gamma = 90.0, float cs = 6.0e6f) {
    EnsureCrystalResources();
    crystal.reset(MakeCrystal(5.4, 5.4, 3.0, 90, 90, gamma, 1, false, {{"Si", 0.25, 0.25, 0.5}}));
    sim = MakeSTEMTestSimulation(crystal.get(), dir.filePath("si.at"), cs);
  }
  // Si [110] at 200 kV with Cs 0: a cell of 5.43 by 3.84 Å (the dumbbells
  // along a), `thickness` Å thick; its pixels are not square once a whole
  // number of scan steps lies on each edge.
  void MakeSi110(float thickness) {
    EnsureCrystalResources();
    const double ap = 5.431 / std::sqrt(2.0);
    crystal.reset(MakeCrystal(5.431, ap, ap, 90, 90, 90, 1, false,
                              {{"Si", 0, 0, 0}, {"Si", 0.25, 0, 0.5}, {"Si", 0.5, 0.5, 0.5}, {"Si", 0.75, 0.5, 0}}));
    sim = MakeSTEMTestSimulation(crystal.get(), dir.filePath("si110.at"), 0.0f);
    sim->fSpecimen->mThickness.x = sim->fSpecimen->mThickness.y = thickness;
    Record().SetVoltage(200.0f);
  }
  STEMRecord& Record() { return *sim->fSTEMRecord; }

  void Drag(CCrystalWidget* view, CellFraction from, CellFraction to) {
    const QPointF a = view->areaPointOf(from), b = view->areaPointOf(to);
    QMouseEvent press(QEvent::MouseButtonPress, a, view->mapToGlobal(a), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    QMouseEvent move(QEvent::MouseMove, b, view->mapToGlobal(b), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, b, view->mapToGlobal(b), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(view, &release);
  }

  void Type(QWidget& dialog, const char* name, const QString& text) {
    auto* field = Child<QLineEdit>(dialog, name);
    field->setText(text);
    Q_EMIT field->textEdited(text);
  }

  // The images a STEM run of the accepted set-up shows.
  std::vector<std::unique_ptr<TImage>> RunShownImages() {
    std::vector<std::unique_ptr<TImage>> images;
    SimulationOutputHooks previous = SetSimulationOutputHooks(
        {[&](TSimulation&, TImage* image) { images.emplace_back(image); }, {}, {}, {}, {}, {}, {}});
    TSTEMSimulation run(sim.get());
    run.CalculateConcurrentMultisliceSTEMImage();
    SetSimulationOutputHooks(std::move(previous));
    return images;
  }

  void Shoot(QWidget& dialog, const char* name) {
    if (const char* dir = std::getenv("QUORIN_SCREENSHOT_DIR")) dialog.grab().save(QString("%1/%2.png").arg(dir, name));
  }

  QTemporaryDir dir;
  std::unique_ptr<TCrystal> crystal;
  std::unique_ptr<TSimulation> sim;
  STEMTools tools;
};

}  // namespace

TEST_F(STEMDialog, OpensWithTheProbeTheMicroscopeAsksForAndOnePreview) {
  Make();
  const double lambda = ElectronWavelength(300.0);
  TSTEMInputDialog dialog(&Record(), nullptr);
  EXPECT_NEAR(Record().focus, -std::sqrt(lambda * 6.0e6), 0.01);
  EXPECT_EQ(Child<QSpinBox>(dialog, "focus")->value(), -343);
  EXPECT_NEAR(Record().mProbeAngle, 10.7, 0.05);
  EXPECT_NEAR(Record().mInnerAperture, 1000.0 * lambda / 0.45, 1e-3);
  EXPECT_EQ(ShownText(dialog, "innerApertureSpacing"), "0.45");
  EXPECT_EQ(ShownText(dialog, "maxAngle"), "105");
  EXPECT_EQ(dialog.probeComputations(), 1);
  ASSERT_NE(dialog.probeArray(), nullptr);
  // The default 128 points (8 A) do not hold this probe through the cell:
  // the dialog opens on the least window that does, and so without the
  // warning its own check would give.
  EXPECT_EQ(Record().mProbeSize, 352);
  EXPECT_EQ(Child<QSpinBox>(dialog, "samplingPoints")->value(), 352);
  EXPECT_EQ(dialog.probeArray()->Width(), 352);
  EXPECT_EQ(ShownText(dialog, "probeWindowWarning"), "");
  EXPECT_EQ(dialog.windowTitle(), "STEM Simulation Input Parameters");
  EXPECT_EQ(dialog.size(), QSize(886, 895));
  Shoot(dialog, "stem_dialog_area");
}

TEST_F(STEMDialog, NegativeCsOpensInFocusAndZeroCsKeepsTheSemiAngle) {
  Make(90.0, -1.0e5f);
  {
    TSTEMInputDialog dialog(&Record(), nullptr);
    EXPECT_EQ(Record().focus, 0.0f);
  }
  Make(90.0, 0.0f);
  Record().mProbeAngle = 17.5f;
  TSTEMInputDialog dialog(&Record(), nullptr);
  EXPECT_EQ(Record().mProbeAngle, 17.5f);
}

TEST_F(STEMDialog, SlotsStoreOnlyUsableValues) {
  Make();
  TSTEMInputDialog dialog(&Record(), nullptr);
  const float inner = Record().mInnerAperture, outer = Record().mOuterAperture;
  const QString spacing = ShownText(dialog, "innerApertureSpacing");
  for (const char* text : {"0", "200", "250", "abc"}) {
    Type(dialog, "innerAperture", text);
    EXPECT_EQ(Record().mInnerAperture, inner) << text;
    EXPECT_EQ(ShownText(dialog, "innerApertureSpacing"), spacing) << text;
  }
  for (const char* text : {"40", "10"}) {
    Type(dialog, "outerAperture", text);
    EXPECT_EQ(Record().mOuterAperture, outer) << text;
  }
  Type(dialog, "innerAperture", "60");
  EXPECT_EQ(Record().mInnerAperture, 60.0f);

  Type(dialog, "numSlices", "3");
  EXPECT_EQ(Record().mNumPotentialSlices, 3);
  EXPECT_TRUE(Child<QCheckBox>(dialog, "showEachPotential")->isEnabled());
  for (const char* text : {"0", "-2", "3"}) {
    Type(dialog, "numSlices", text);
    EXPECT_EQ(Record().mNumPotentialSlices, 3) << text;
  }
  Type(dialog, "numSlices", "1");
  EXPECT_FALSE(Child<QCheckBox>(dialog, "showEachPotential")->isEnabled());

  Type(dialog, "scanIncrement", "3");
  EXPECT_EQ(ShownText(dialog, "oversampleValue"), "3");
  EXPECT_EQ(Record().mScanIncrement, 3);
  EXPECT_EQ(Record().mOversampleFactor, 3);

  auto* dynamic = Child<QCheckBox>(dialog, "dynamicCalculation");
  ASSERT_TRUE(dynamic->isChecked());
  EXPECT_FALSE(Child<QLineEdit>(dialog, "innerAperture")->isEnabled());
  dynamic->click();
  EXPECT_TRUE(Child<QLineEdit>(dialog, "innerAperture")->isEnabled());
  EXPECT_TRUE(Child<QLabel>(dialog, "outerApertureSpacing")->isEnabled());
  dynamic->click();
  EXPECT_FALSE(Child<QLineEdit>(dialog, "outerAperture")->isEnabled());

  // Frozen phonons alone switch the configuration count, sub-slicing or not.
  auto* frozen = Child<QGroupBox>(dialog, "useFrozenPhonons");
  auto* configurations = Child<QLineEdit>(dialog, "numConfigurations");
  EXPECT_FALSE(configurations->isEnabled());
  frozen->setChecked(true);
  Q_EMIT frozen->clicked(true);
  EXPECT_TRUE(configurations->isEnabled());
  Child<QCheckBox>(dialog, "subslicePotential")->click();
  EXPECT_TRUE(configurations->isEnabled());
}

TEST_F(STEMDialog, DisplayTypesReuseTheProbeAndTheProfileIsTheCentreRow) {
  Make();
  TSTEMInputDialog dialog(&Record(), nullptr);
  Child<QSpinBox>(dialog, "focus")->setValue(-100);
  EXPECT_EQ(dialog.probeComputations(), 2);
  EXPECT_EQ(Record().focus, -100.0f);
  for (const char* name : {"probePhase", "probeReal", "probeAmplitude", "probeIntensity"})
    Child<QRadioButton>(dialog, name)->click();
  EXPECT_EQ(dialog.probeComputations(), 2);
  EXPECT_EQ(dialog.probeDisplayType, 0);

  // Intensity, flipped: the centre row of the shown image is |psi|^2 of
  // the probe's row N - 1 - N/2.
  const TArray* probe = dialog.probeArray();
  const int n = probe->Width(), row = n - 1 - n / 2;
  const TArray* shown = dialog.displayImage()->GetArray();
  for (int x = 0; x < n; x += 9) {
    const float re = probe->data[2 * (row * n + x)], im = probe->data[2 * (row * n + x) + 1];
    EXPECT_NEAR(shown->data[(n / 2) * n + x], re * re + im * im, 1e-6f * (1.0f + re * re + im * im)) << x;
  }
}

TEST_F(STEMDialog, MarksBecomeTheScanAreaLineAndPosition) {
  Make();
  TSTEMInputDialog dialog(&Record(), nullptr);
  dialog.show();
  CCrystalWidget* view = dialog.crystalView();
  int w = 0, h = 0;

  // A rectangle within 1 % of the cell's edges is the whole cell.
  SetCurrentTool(kRectSelectionTool);
  Drag(view, {0.005, 0.004}, {0.996, 0.993});
  dialog.SetScanSelection(w, h);
  EXPECT_EQ(Record().mScanArea.left, 0.0);
  EXPECT_EQ(Record().mScanArea.top, 0.0);
  EXPECT_EQ(Record().mScanArea.right, 1.0);
  EXPECT_EQ(Record().mScanArea.bottom, 1.0);
  EXPECT_EQ(GetCurrentTool(), kPointerTool);  // the message hands back the pointer
  SetCurrentTool(kRectSelectionTool);
  Drag(view, {0.2, 0.1}, {0.6, 0.7});
  dialog.SetScanSelection(w, h);
  EXPECT_NEAR(Record().mScanArea.left, 0.2, 0.01);
  EXPECT_NEAR(Record().mScanArea.top, 0.3, 0.01);  // from the top
  EXPECT_NEAR(Record().mScanArea.bottom, 0.9, 0.01);

  // A nearly horizontal line near half height is stored at v = 0.5.
  Child<QRadioButton>(dialog, "lineScan")->click();
  EXPECT_EQ(Record().mScanMode, LineScan);
  EXPECT_FALSE(Child<QCheckBox>(dialog, "dynamicCalculation")->isChecked());
  Shoot(dialog, "stem_dialog_line");
  SetCurrentTool(kLineTool);
  Drag(view, {-0.2, 0.495}, {1.3, 0.505});
  dialog.SetScanLine(w, h);
  EXPECT_EQ(Record().mScanLineStart[0], 0.0);
  EXPECT_EQ(Record().mScanLineEnd[0], 1.0);
  EXPECT_EQ(Record().mScanLineStart[1], 0.5);
  EXPECT_EQ(Record().mScanLineEnd[1], 0.5);
  EXPECT_EQ(h, 1);
  // 0.054 Å off horizontal: stored horizontal, away from the snapping values.
  view->setSelectionLine({0.1, 0.3}, {0.9, 0.31});
  dialog.SetScanLine(w, h);
  EXPECT_EQ(Record().mScanLineEnd[1], Record().mScanLineStart[1]);
  EXPECT_NEAR(Record().mScanLineStart[1], 0.3, 1e-9);

  // Single position: the centre without a point, N by N shown.
  Child<QRadioButton>(dialog, "probePropagation")->click();
  EXPECT_EQ(Record().mScanMode, ProbePosition);
  EXPECT_FALSE(Child<QGroupBox>(dialog, "stemImage")->isEnabled());
  EXPECT_EQ(ShownText(dialog, "imageWidth"), QString::number(Record().mProbeSize));
  EXPECT_EQ(ShownText(dialog, "imageHeight"), QString::number(Record().mProbeSize));
  view->clearSelections();
  dialog.SetScanPosition();
  EXPECT_EQ(Record().mScanLineStart[0], 0.5);
  EXPECT_EQ(Record().mScanLineEnd[1], 0.5);
  Shoot(dialog, "stem_dialog_position");
  SetCurrentTool(kStemInputTool);
  Drag(view, {0.3, 0.3}, {0.25, 0.75});
  EXPECT_NEAR(Record().mScanLineStart[0], 0.25, 0.01);
  EXPECT_NEAR(Record().mScanLineStart[1], 0.75, 0.01);
  EXPECT_EQ(Record().mScanLineStart[0], Record().mScanLineEnd[0]);
}

struct SizeCase {
  const char* name;
  double gamma;
};

class STEMDialogSizes : public STEMDialog, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(STEMDialogSizes, TheLabelsAreTheSizeOfTheImageTheRunMakes) {
  Make(GetParam().gamma);
  Record().mProbeSize = 32;
  TSTEMInputDialog dialog(&Record(), nullptr);
  Child<QSpinBox>(dialog, "samplingPoints")->setValue(32);
  Child<QRadioButton>(dialog, "areaScan")->click();
  Child<QCheckBox>(dialog, "dynamicCalculation")->click();  // plain images
  Type(dialog, "scanIncrement", "8");
  Type(dialog, "oversampleValue", "2");
  const QString width = ShownText(dialog, "imageWidth"), height = ShownText(dialog, "imageHeight");
  dialog.accept();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);

  const std::vector<std::unique_ptr<TImage>> images = RunShownImages();
  ASSERT_FALSE(images.empty());
  EXPECT_EQ(QString::number(images[0]->Width()), width);
  EXPECT_EQ(QString::number(images[0]->Height()), height);
}

INSTANTIATE_TEST_SUITE_P(Cells, STEMDialogSizes,
                         ::testing::Values(SizeCase{"Square", 90.0}, SizeCase{"Hexagonal", 120.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(STEMDialog, OkStoresTheFormAndRefusesCountsBelowOne) {
  Make();
  {
    TSTEMInputDialog dialog(&Record(), nullptr);
    for (const char* name : {"scanIncrement", "numSlices", "numConfigurations", "oversampleValue",
                             "extendCellsWide", "extendCellsHigh"}) {
      const QString before = ShownText(dialog, name);
      const STEMRecord kept(Record());
      CapturingMessageSink sink;
      Child<QLineEdit>(dialog, name)->setText("0");
      dialog.accept();
      EXPECT_NE(dialog.result(), QDialog::Accepted) << name;
      EXPECT_EQ(sink.messages().size(), 1) << name;
      EXPECT_EQ(Record().mScanIncrement, kept.mScanIncrement) << name;
      EXPECT_EQ(Record().mNumSlices, kept.mNumSlices) << name;
      EXPECT_EQ(Record().mExtendCellsWide, kept.mExtendCellsWide) << name;
      EXPECT_EQ(Record().mAdjustImageAngle, kept.mAdjustImageAngle) << name;
      Child<QLineEdit>(dialog, name)->setText(before);
    }
    Record().mNumCellsWide = 3;
    Child<QLineEdit>(dialog, "pointSpreadFunction")->setText("1.25");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  EXPECT_EQ(Record().mNumCellsWide, 1);
  EXPECT_EQ(Record().mNumCellsHigh, 1);
  EXPECT_FALSE(Record().mAdjustImageAngle);
  EXPECT_FALSE(Record().mShowAveragePotential);
  EXPECT_EQ(Record().mPointSpreadFunction, 1.25f);
  EXPECT_EQ(Record().mScanMode, AreaScan);
}

// Every field of the dialog goes through the field check on OK, with the
// values typed as a person types them (a key at a time, so a spin box that
// dropped the keys it could not take would show another number): refused
// by the field's label and range, the dialog open with the typed text, the
// record as it was; the run never starts on a value nobody typed.
TEST_F(STEMDialog, EveryFieldRefusesWhatTheRunCannotUseByItsNameAndRange) {
  Make();
  struct Case {
    const char* field;
    const char* typed;
    const char* refusal;
  } cases[] = {
      {"pointSpreadFunction", "abc", "Sigma FWHM point spread Func. [Å] needs a number: \"abc\" is not one."},
      {"pointSpreadFunction", "nan", "Sigma FWHM point spread Func. [Å] needs a number: \"nan\" is not one."},
      {"pointSpreadFunction", "", "Sigma FWHM point spread Func. [Å] needs a number: the field is empty."},
      {"pointSpreadFunction", "-7", "Sigma FWHM point spread Func. [Å] is out of range: \"-7\" (allowed: 0 to 100)"},
      {"pointSpreadFunction", "1e400",
       "Sigma FWHM point spread Func. [Å] is out of range: \"1e400\" (allowed: 0 to 100)"},
      {"pointSpreadFunction", "99999999999",
       "Sigma FWHM point spread Func. [Å] is out of range: \"99999999999\" (allowed: 0 to 100)"},
      {"focus", "1e400", "Microscope Focus [Å] is out of range: \"1e400\" (allowed: -10000 to 10000)"},
      {"focus", "abc", "Microscope Focus [Å] needs a whole number: \"abc\" is not one."},
      {"focus", "99999999999", "Microscope Focus [Å] is out of range: \"99999999999\" (allowed: -10000 to 10000)"},
      {"samplingPoints", "1e400", "# Sampling Points [px] is out of range: \"1e400\" (allowed: 32 to 1024)"},
      {"samplingPoints", "99999999999",
       "# Sampling Points [px] is out of range: \"99999999999\" (allowed: 32 to 1024)"},
      {"samplingPoints", "-7", "# Sampling Points [px] is out of range: \"-7\" (allowed: 32 to 1024)"},
      {"samplingPoints", "8192", "# Sampling Points [px] is out of range: \"8192\" (allowed: 32 to 1024)"},
      {"probeAngle", "1e400", "Probe Semi-Angle [mrad] is out of range: \"1e400\" (allowed: 0 to 100)"},
      {"probeAngle", "-7", "Probe Semi-Angle [mrad] is out of range: \"-7\" (allowed: 0 to 100)"},
      {"probeAngle", "nan", "Probe Semi-Angle [mrad] needs a number: \"nan\" is not one."},
      {"probeSampling", "0", "Probe Sampling [Å/px] is out of range: \"0\" (allowed: 0.001 to 99.99)"},
      {"twoFoldMagnitude", "99999999999", "Two Fold Magnitude is out of range: \"99999999999\" (allowed: 0 to 1000)"},
      {"comaAngle", "-7e3", "Coma Angle [°] needs a whole number: \"-7e3\" is not one."},
      {"scanIncrement", "0", "Scan Increment [px] is out of range: \"0\" (allowed: 1 to 86)"},
      {"scanIncrement", "99999999999",
       "Scan Increment [px] is out of range: \"99999999999\" (allowed: 1 to 86)"},
      {"numConfigurations", "99999999999",
       "Number of Configurations is out of range: \"99999999999\" (allowed: 1 to 10000)"},
      {"numConfigurations", "2.5", "Number of Configurations needs a whole number: \"2.5\" is not one."},
      {"numSlices", "-7", "Unit Cell Divided Into ... Slices is out of range: \"-7\" (allowed: 1 to 5000)"},
      {"oversampleValue", "abc", "Oversample output Image x needs a whole number: \"abc\" is not one."},
      {"extendCellsWide", "", "# Cells along A needs a whole number: the field is empty."},
      {"extendCellsHigh", "1e400", "# Cells along B is out of range: \"1e400\" (allowed: 1 to 1000)"},
      {"innerAperture", "-7", "Inner Aperture [mrad] is out of range: \"-7\" (allowed: above 0 to 1000)"},
      {"outerAperture", "1e400", "Outer Aperture [mrad] is out of range: \"1e400\" (allowed: above 43.7 to 1000)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " \"" + c.typed + "\"");
    const STEMRecord before(Record());
    TSTEMInputDialog dialog(&Record(), nullptr);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));  // focus moves as a person sees it
    // The detector angles are edited in a calculation that is not dynamic.
    auto* dynamic = Child<QCheckBox>(dialog, "dynamicCalculation");
    if (dynamic->isChecked()) dynamic->click();
    // The configurations and the extension are typed with their groups on.
    Child<QGroupBox>(dialog, "useFrozenPhonons")->setChecked(true);
    dialog.handleCommand(TSTEMInputDialog::kUseFrozenPhonons);
    Child<QGroupBox>(dialog, "extendSpecimen")->setChecked(true);
    QWidget* widget = dialog.findChild<QWidget*>(c.field);
    ASSERT_NE(widget, nullptr);
    auto* spin = qobject_cast<QAbstractSpinBox*>(widget);
    QLineEdit* edit = spin ? spin->findChild<QLineEdit*>() : qobject_cast<QLineEdit*>(widget);
    ASSERT_NE(edit, nullptr);
    widget->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, QString::fromUtf8(c.typed));
    EXPECT_EQ(edit->text(), QString::fromUtf8(c.typed));  // no key dropped
    // The editing ends elsewhere, or OK comes from the field itself (its
    // focus then leaves for the message).
    const bool fromTheField = &c - cases == 1 || spin == dialog.findChild<QSpinBox*>("samplingPoints");
    if (!fromTheField) Child<QComboBox>(dialog, "runKind")->setFocus();
    CapturingMessageSink sink;
    dialog.accept();
    if (fromTheField) Child<QComboBox>(dialog, "runKind")->setFocus();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(sink.messages().join('|').toStdString(), c.refusal);
    EXPECT_EQ(edit->text(), QString::fromUtf8(c.typed));  // the dialog keeps what was typed
    // Asked again, it says it again: nothing changed.
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(sink.messages().size(), 2);
    EXPECT_EQ(Record().mPointSpreadFunction, before.mPointSpreadFunction);
    EXPECT_EQ(Record().mNumConfigurations, before.mNumConfigurations);
    dialog.reject();
    Record() = before;
  }
}

// A value the box takes, typed or stepped after a refusal, is what OK
// stores; a number of the range the box cannot show as typed is taken as
// its nearest value.
TEST_F(STEMDialog, AFieldTypedAgainAfterARefusalIsTaken) {
  Make();
  TSTEMInputDialog dialog(&Record(), nullptr);
  dialog.show();
  auto* angle = Child<QDoubleSpinBox>(dialog, "probeAngle");
  QLineEdit* edit = angle->findChild<QLineEdit*>();
  angle->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, "-5");
  CapturingMessageSink sink;
  dialog.accept();
  ASSERT_EQ(sink.messages().size(), 1);
  edit->selectAll();
  QTest::keyClicks(edit, "12.25");
  Child<QLineEdit>(dialog, "scanIncrement")->setFocus();
  Child<QLineEdit>(dialog, "numConfigurations")->setText("4");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted) << sink.messages().join('|').toStdString();
  EXPECT_EQ(sink.messages().size(), 1);
  EXPECT_NEAR(Record().mProbeAngle, 12.25f, 0.051f);
  EXPECT_EQ(Record().mNumConfigurations, 4);
}

// A 7.68 A window (256 points of 0.03 A) across a 5.4 A cell breaks the cell
// off within the reach of a 20 mrad probe: the dialog says so beside the
// probe's readouts before the run, with the least window in the tooltip's
// full text; 512 points hold the probe.
TEST_F(STEMDialog, SaysWhenTheProbeWindowIsTooSmallForTheProbe) {
  Make(90.0, 0.0f);
  Record().SetVoltage(200.0f);
  TSTEMInputDialog dialog(&Record(), nullptr);
  dialog.show();
  Child<QSpinBox>(dialog, "focus")->setValue(0);
  Child<QDoubleSpinBox>(dialog, "probeAngle")->setValue(20.0);
  Child<QDoubleSpinBox>(dialog, "probeSampling")->setValue(0.03);
  auto* warning = Child<QLabel>(dialog, "probeWindowWarning");
  for (const int points : {256, 512}) {
    SCOPED_TRACE(points);
    Child<QSpinBox>(dialog, "samplingPoints")->setValue(points);
    ASSERT_NEAR(Record().mProbeWidth, 0.03f * float(points), 1e-3f);
    if (points == 512) {
      EXPECT_TRUE(warning->text().isEmpty()) << warning->text().toStdString();
      continue;
    }
    EXPECT_EQ(warning->text(), "The window is too small for this probe: use at least 288 points");
    EXPECT_TRUE(warning->toolTip().startsWith(QString::fromUtf8(
        "The probe window of 256 points (7.68 Å) is too small for this probe: through 0.00 Å it reaches 4.26 Å")))
        << warning->toolTip().toStdString();
  }
  CapturingMessageSink sink;
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(sink.messages().isEmpty());
}

// A probe whose reach through a thick specimen needs more points than the
// field takes: the warning proposes what can be set, all the points at a
// coarser sampling, and those values hold the probe; the dialog opens on
// them.
TEST_F(STEMDialog, AProbeBeyondTheFieldsPointsIsGivenACoarserSampling) {
  Make(90.0, 0.0f);
  Record().SetVoltage(200.0f);
  TSpecimen& specimen = *sim->fSpecimen;
  specimen.mThickness.x = specimen.mThickness.y = 2000.0f;
  TSTEMInputDialog dialog(&Record(), nullptr);
  dialog.show();
  auto* warning = Child<QLabel>(dialog, "probeWindowWarning");
  auto* points = Child<QSpinBox>(dialog, "samplingPoints");
  auto* sampling = Child<QDoubleSpinBox>(dialog, "probeSampling");
  EXPECT_EQ(warning->text().toStdString(), "") << warning->toolTip().toStdString();  // the opening window holds the probe
  EXPECT_EQ(points->value(), 1024);
  Child<QSpinBox>(dialog, "focus")->setValue(0);
  Child<QDoubleSpinBox>(dialog, "probeAngle")->setValue(20.0);
  sampling->setValue(0.03);
  points->setValue(256);
  const QRegularExpression advice(QString::fromUtf8(
      "^The window is too small for this probe: use 1024 points of ([0-9.]+) Å/px \\(a window of ([0-9.]+) Å\\)$"));
  const QRegularExpressionMatch match = advice.match(warning->text());
  ASSERT_TRUE(match.hasMatch()) << warning->text().toStdString();
  const double proposed = match.captured(1).toDouble();
  EXPECT_GT(proposed, 0.03);
  EXPECT_NEAR(match.captured(2).toDouble(), 1024 * proposed, 0.1);
  // What it proposes is what the field can take, and it holds the probe.
  points->setValue(1024);
  sampling->setValue(proposed);
  EXPECT_EQ(warning->text(), "") << warning->toolTip().toStdString();
}

TEST_F(STEMDialog, TheRunKindIsChosenInTheDialogWithoutAModifierKey) {
  Make();
  {
    TSTEMInputDialog dialog(&Record(), nullptr);
    auto* kind = Child<QComboBox>(dialog, "runKind");
    EXPECT_EQ(kind->currentIndex(), 0);
    EXPECT_EQ(kind->count(), 3);
    kind->setCurrentIndex(2);
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
  }
  EXPECT_EQ(Record().mRunKind, 2);
  EXPECT_EQ(ChooseSTEMCalculation(false, false, Record().mScanMode, Record().mRunKind),
            STEMCalculation::DifferentialPhaseContrast);
  // The next opening shows the last choice.
  TSTEMInputDialog again(&Record(), nullptr);
  EXPECT_EQ(Child<QComboBox>(again, "runKind")->currentText(), "DPC Segments");
}

TEST_F(STEMDialog, CancelPutsTheRecordBackAsItWas) {
  Make();
  Record().focus = -77.0f;
  Record().mScanIncrement = 5;
  const STEMRecord before(Record());
  const float microscopeFocus = sim->fMicroscope->focus;
  QTimer::singleShot(0, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<TSTEMInputDialog*>(w)) {
        Child<QSpinBox>(d, "focus")->setValue(-20);
        auto* field = Child<QLineEdit>(d, "scanIncrement");
        field->setText("2");
        Q_EMIT field->textEdited("2");
        d->reject();
      }
  });
  EXPECT_FALSE(RunSTEMInputDialog(Record(), "Calculate STEM Images for si", nullptr));
  EXPECT_EQ(Record().focus, before.focus);
  EXPECT_EQ(Record().mScanIncrement, before.mScanIncrement);
  EXPECT_EQ(Record().mProbeAngle, before.mProbeAngle);
  EXPECT_EQ(Record().mInnerAperture, before.mInnerAperture);
  EXPECT_EQ(Record().mOversampleFactor, before.mOversampleFactor);
  EXPECT_EQ(Record().mSimulation, sim.get());
  EXPECT_EQ(sim->fMicroscope->focus, microscopeFocus);
}

// The fields show what the run uses: a typed sampling becomes the cell edge
// over a whole number of pixels.
TEST_F(STEMDialog, FieldsShowTheValuesTheRunUses) {
  Make();
  TSTEMInputDialog dialog(&Record(), nullptr);
  auto* sampling = Child<QDoubleSpinBox>(dialog, "probeSampling");
  sampling->findChild<QLineEdit*>()->selectAll();
  QTest::keyClicks(sampling, "0.040");
  sampling->interpretText();
  Q_EMIT sampling->editingFinished();
  // A whole number of scan steps of pixels on the 5.4 Å edge.
  const int step = Record().mScanIncrement;
  ASSERT_GT(step, 1);
  const int pixels = step * int(std::lround(5.4 / (0.04 * step)));
  const double used = 5.4 / pixels;
  EXPECT_GT(std::fabs(used - 0.04), 1e-4);
  EXPECT_NEAR(sampling->value(), used, 1e-5);
  EXPECT_NEAR(Record().mProbeSampling, used, 1e-5);
  EXPECT_TRUE(sampling->toolTip().contains(QString::number(pixels) + " pixels")) << sampling->toolTip().toStdString();

}

// Si [110] through 99.85 Å: whatever sampling it opens on, the dialog opens
// on a window its own check passes; a count the check fails is told a
// larger count, and that count passes.
TEST_F(STEMDialog, TheAdvisedCountPassesItsOwnCheck) {
  for (const float sampling : {0.03f, 0.05f, 0.06172f, 0.0625f, 0.09698f}) {
    SCOPED_TRACE(sampling);
    MakeSi110(99.85f);
    Record().mProbeSampling = sampling;
    TSTEMInputDialog dialog(&Record(), nullptr);
    auto* warning = Child<QLabel>(dialog, "probeWindowWarning");
    auto* points = Child<QSpinBox>(dialog, "samplingPoints");
    EXPECT_EQ(warning->text(), "") << warning->toolTip().toStdString();
    const int opened = points->value();
    for (const int tried : {opened - 32, opened - 30}) {
      if (tried < points->minimum()) continue;
      SCOPED_TRACE(tried);
      points->setValue(tried);
      const QRegularExpressionMatch advice =
          QRegularExpression("^The window is too small for this probe: use at least ([0-9]+) points$")
              .match(warning->text());
      ASSERT_TRUE(advice.hasMatch()) << warning->text().toStdString();
      const int advised = advice.captured(1).toInt();
      EXPECT_GT(advised, tried);
      points->setValue(advised);
      EXPECT_EQ(warning->text(), "") << warning->toolTip().toStdString();
    }
  }
}

// The image size follows the probe sampling typed, as the run lays it out:
// 22 by 16 scan positions at 0.06172 Å/px, 14 by 10 at 0.09698.
TEST_F(STEMDialog, TheImageSizeFollowsTheProbeSampling) {
  MakeSi110(3.84f);
  TSTEMInputDialog dialog(&Record(), nullptr);
  Child<QCheckBox>(dialog, "oversampleImage")->click();
  ASSERT_FALSE(Child<QCheckBox>(dialog, "oversampleImage")->isChecked());
  Child<QCheckBox>(dialog, "dynamicCalculation")->click();  // plain images
  auto* sampling = Child<QDoubleSpinBox>(dialog, "probeSampling");
  for (const auto& [typed, width, height] : {std::tuple{0.06172, "22", "16"}, std::tuple{0.09698, "14", "10"}}) {
    SCOPED_TRACE(typed);
    sampling->setValue(typed);
    Q_EMIT sampling->editingFinished();
    EXPECT_EQ(ShownText(dialog, "imageWidth"), width);
    EXPECT_EQ(ShownText(dialog, "imageHeight"), height);
  }
  dialog.accept();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  const std::vector<std::unique_ptr<TImage>> images = RunShownImages();
  ASSERT_FALSE(images.empty());
  EXPECT_EQ(images[0]->Width(), 14);
  EXPECT_EQ(images[0]->Height(), 10);
}

// The detector of an accepted set-up is the next opening's: the first
// opening starts ring-resolved at 1000 λ/0.45 mrad (55.7 at 200 kV), a
// cancelled one leaves that so, and after OK with a fixed 70-180 mrad ring
// the dialog reopens on that ring.
TEST_F(STEMDialog, ReopensOnTheDetectorOfTheLastRun) {
  MakeSi110(3.84f);
  const auto open = [this](const std::function<void(TSTEMInputDialog&)>& edit) {
    QTimer::singleShot(0, [edit] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<TSTEMInputDialog*>(w)) edit(*d);
    });
    return RunSTEMInputDialog(Record(), "Calculate STEM Images for si110", nullptr);
  };
  const auto shown = [](TSTEMInputDialog& d) {
    return QString("%1 %2 %3")
        .arg(Child<QCheckBox>(d, "dynamicCalculation")->isChecked())
        .arg(ShownText(d, "innerAperture"), ShownText(d, "outerAperture"));
  };
  QStringList seen;
  EXPECT_FALSE(open([&](TSTEMInputDialog& d) {
    seen << shown(d);
    Child<QCheckBox>(d, "dynamicCalculation")->click();
    Type(d, "innerAperture", "70");
    d.reject();
  }));
  EXPECT_TRUE(open([&](TSTEMInputDialog& d) {
    seen << shown(d);
    Child<QCheckBox>(d, "dynamicCalculation")->click();
    Type(d, "innerAperture", "70");
    Type(d, "outerAperture", "180");
    d.accept();
  }));
  EXPECT_TRUE(open([&](TSTEMInputDialog& d) {
    seen << shown(d);
    d.accept();
  }));
  EXPECT_EQ(seen, QStringList({"1 55.7 200.0", "1 55.7 200.0", "0 70.0 180.0"}));
  EXPECT_FALSE(Record().mDynamicCalculation);
  EXPECT_EQ(Record().mInnerAperture, 70.0f);
  EXPECT_EQ(Record().mOuterAperture, 180.0f);
}

// Create Probe Image is the dialog's own work: during another work (here a
// calculation, clicked from one of its event passes) it is refused by the
// running work's name and shows nothing; at rest it shows the probe.
TEST_F(STEMDialog, CreateProbeImageWaitsForTheWorkUnderWay) {
  Make();
  TSTEMInputDialog dialog(&Record(), nullptr);
  std::vector<std::unique_ptr<TImage>> shown;
  const ImageWindowMaker previous = GetImageWindowMaker(kDisplayRaster);
  RegisterImageWindowMaker(kDisplayRaster, [&](TImage* image) -> TObjectWindow* {
    shown.emplace_back(image);
    return nullptr;
  });
  for (const bool duringARun : {true, false}) {
    SCOPED_TRACE(duringARun ? "during a run" : "at rest");
    shown.clear();
    const CapturingMessageSink sink;
    {
      int document = 0;
      std::optional<CalculationScope> run;
      std::optional<EventPassScope> pass;
      if (duringARun) {
        run.emplace(&document, QStringLiteral("the calculation of \"Si\""));
        pass.emplace();
      }
      Child<QAbstractButton>(dialog, "createProbeImage")->click();
    }
    EXPECT_EQ(shown.size(), duringARun ? 0u : 1u);
    EXPECT_EQ(sink.log().contains("\"Create Probe Image\" waits: the calculation of \"Si\" is running"), duringARun)
        << sink.log().toStdString();
  }
  RegisterImageWindowMaker(kDisplayRaster, previous);
}
