// The STEM tilt-series dialog: the values it opens with at 300 kV, the
// controls the tilt-series form leaves out, the image size it shows, what
// OK refuses and Cancel putting the record back. Its picture goes to
// QUORIN_SCREENSHOT_DIR when set.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalMapper>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "core/drawing/CurrentTool.h"
#include "image/microscope/ElectronWavelength.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/STEMRecord.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/stem/STEMScan.h"
#include "simulation/ui/setup/TCalculateTiltSeriesDialog.h"
#include "display/ui/TGraphWidget.h"
#include "image/ui/dialogs/TImageWidget.h"
#include "simulation/ui/specimen/CCrystalWidget.h"
#include "simulation/ui/windows/TSTEMTomographyInputDialog.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/simulation/ui/windows/DialogTestSupport.h"
#include "tests/simulation/ui/windows/SimulationWindowsTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/ClippedTexts.h"

namespace {

using dialog_test::Child;
using dialog_test::ShownText;

// Every field of the record as text, so that two records compare whole.
QString TomographyRecordText(const STEMRecord& r) {
  QString text = QString::asprintf("%a %a %a %a %a %a %a %a %a %a|", r.focus, r.astig2, r.astig2Angle, r.astig3,
                                   r.astig3Angle, r.coma, r.comaAngle, r.cs, r.wavelength, r.voltage);
  text += QString::asprintf("%a %a %a %a %a %a %a %a %a %a %a|", r.mProbeAngle, r.mProbeSampling, r.mProbeWidth,
                            r.mInnerAperture, r.mOuterAperture, r.mPointSpreadFunction, r.mReciprocalSampling[0],
                            r.mReciprocalSampling[1], r.mSampling[0], r.mSampling[1], r.mDetectorRingWidth);
  text += QString::asprintf("%d %d %d %d %d %d %d %d %d %d %d %d %d|", int(r.mProbeSize), int(r.mScanIncrement),
                            int(r.mNumSlices), int(r.mNumPotentialSlices), int(r.mOversampleFactor),
                            int(r.mNumConfigurations), int(r.mExtendCellsWide), int(r.mExtendCellsHigh),
                            int(r.mNumCellsWide), int(r.mNumCellsHigh), int(r.mScanMode), int(r.mNumDetectorRings),
                            int(r.mAdjustImageAngle));
  text += QString::asprintf("%d%d%d%d%d%d%d%d%d|", r.mSubslicePotential, r.mOversampleImage, r.mUseFrozenPhonons,
                            r.mExtendSpecimen, r.mShowEachPotential, r.mShowAveragePotential, r.mUsePartialOccupancy,
                            r.mDynamicCalculation, r.mPotentialStack);
  text += QString::asprintf("%a %a %a %a %a %a %a %a %p", r.mScanArea.top, r.mScanArea.left, r.mScanArea.bottom,
                            r.mScanArea.right, r.mScanLineStart[0], r.mScanLineStart[1], r.mScanLineEnd[0],
                            r.mScanLineEnd[1], static_cast<void*>(r.mSimulation));
  return text;
}

// A Si-like cell of side `side` Å at 300 kV with Cs = 6,000,000 Å.
class TomographyDialog : public ::testing::Test {
protected:
  void Make(double side = 5.4) {
    EnsureCrystalResources();
    crystal.reset(MakeCrystal(side, side, 3.0, 90, 90, 90, 1, false, {{"Si", 0.25, 0.25, 0.5}}));
    sim = MakeSTEMTestSimulation(crystal.get(), dir.filePath("si.at"), 6.0e6f);
  }
  STEMRecord& Record() { return *sim->fSTEMRecord; }

  void Type(QWidget& dialog, const char* name, const QString& text) {
    auto* field = Child<QLineEdit>(dialog, name);
    field->setText(text);
    Q_EMIT field->textEdited(text);
  }

  QTemporaryDir dir;
  std::unique_ptr<TCrystal> crystal;
  std::unique_ptr<TSimulation> sim;
};

}  // namespace

TEST_F(TomographyDialog, OpensWithTheProbeOfTheMicroscopeAndAnEditableDetectorRing) {
  Make();
  const double lambda = ElectronWavelength(300.0);
  Record().mDynamicCalculation = true;  // left from a ring-resolved run
  Record().mExtendSpecimen = true;
  TSTEMTomographyInputDialog dialog(&Record(), nullptr);
  EXPECT_EQ(dialog.windowTitle(), "STEM Tilt Series Input Parameters");
  EXPECT_EQ(dialog.objectName(), "TSTEMTomographyInputDialog");
  EXPECT_EQ(Child<QSpinBox>(dialog, "focus")->value(), -343);
  EXPECT_NEAR(Record().mProbeAngle, 10.7, 0.05);
  EXPECT_NEAR(Record().mInnerAperture, 1000.0 * lambda / 0.45, 1e-3);
  EXPECT_EQ(ShownText(dialog, "innerApertureSpacing"), "0.45");
  EXPECT_EQ(ShownText(dialog, "outerAperture"), "200.0");
  EXPECT_EQ(ShownText(dialog, "outerApertureSpacing"), "0.10");
  EXPECT_EQ(ShownText(dialog, "maxAngle"), "105");
  // Half the window, which opens wide enough for the probe through the cell
  // (352 points of 0.0625 Å).
  EXPECT_EQ(Record().mProbeSize, 352);
  EXPECT_EQ(ShownText(dialog, "probeRadius"), "11.0");
  EXPECT_EQ(ShownText(dialog, "imageSamplingAngstrom"), "0.250");
  EXPECT_EQ(Record().mScanMode, AreaScan);
  EXPECT_FALSE(Record().mExtendSpecimen);
  EXPECT_EQ(dialog.probeComputations(), 1);
  // Each tilt is one image through the typed ring, whatever the record held.
  EXPECT_TRUE(Child<QLineEdit>(dialog, "innerAperture")->isEnabled());
  EXPECT_TRUE(Child<QLineEdit>(dialog, "outerAperture")->isEnabled());
  for (const char* absent : {"areaScan", "lineScan", "probePropagation", "pointerTool", "areaSelectionTool",
                             "lineSelectionTool", "useFrozenPhonons", "numConfigurations", "extendSpecimen",
                             "extendCellsWide", "showEachPotential", "usePartialOccupancy", "dynamicCalculation"})
    EXPECT_EQ(dialog.findChild<QWidget*>(absent), nullptr) << absent;
  Type(dialog, "innerAperture", "60");
  EXPECT_EQ(Record().mInnerAperture, 60.0f);
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(Record().mDynamicCalculation);  // the `stem` command's own choice is kept
  EXPECT_FALSE(Record().mUseFrozenPhonons);
  if (const char* shots = std::getenv("QUORIN_SCREENSHOT_DIR"))
    dialog.grab().save(QString("%1/stem_tomography_dialog.png").arg(shots));
}

// Its own fixed form: every control under its item number, the clicks
// routed by those numbers, the views set up as the preview wants them and
// every text whole.
// The window it proposes is one the run takes at every tilt: the probe
// through one cell of the layer, its depth the thickness each tilt scans.
TEST_F(TomographyDialog, ItProposesAProbeWindowTheRunAccepts) {
  EnsureCrystalResources();
  for (const double depth : {3.0, 40.0, 120.0, 400.0}) {
    SCOPED_TRACE(depth);
    crystal.reset(MakeCrystal(7.3, 7.3, depth, 90, 90, 90, 1, false, {{"Si", 0.25, 0.25, 0.5}}));
    sim = MakeSTEMTestSimulation(crystal.get(), dir.filePath("layer.at"), 6.0e6f);
    TSTEMTomographyInputDialog dialog(&Record(), nullptr);
    const TSpecimen& s = *sim->fSpecimen;
    const int step = std::max(1, int(Record().mScanIncrement));
    EXPECT_EQ(STEMLeastProbeWindowPoints(Record(), s.mA, s.mB, s.mC, step), 0)
        << Record().mProbeSize << " points of " << Record().mProbeSampling << " A";
    EXPECT_EQ(Child<QSpinBox>(dialog, "samplingPoints")->value(), Record().mProbeSize);
    EXPECT_NEAR(Child<QDoubleSpinBox>(dialog, "probeSampling")->value(), Record().mProbeSampling, 1e-3);
  }
}

TEST_F(TomographyDialog, ItsFormHasItsOwnSizeItemNumbersAndViews) {
  Make();
  TSTEMTomographyInputDialog dialog(&Record(), nullptr);
  EXPECT_EQ(dialog.minimumSize(), QSize(848, 688));
  EXPECT_EQ(dialog.maximumSize(), QSize(848, 688));
  const struct {
    int item;
    const char* name;
  } items[] = {{0, "focus"},           {1, "probeSampling"},      {2, "samplingPoints"},
               {3, "probeAngle"},      {4, "twoFoldMagnitude"},   {5, "twoFoldAngle"},
               {6, "threeFoldMagnitude"}, {7, "threeFoldAngle"},  {8, "comaMagnitude"},
               {9, "comaAngle"},       {10, "pointSpreadFunction"}, {11, "scanIncrement"},
               {12, "numSlices"},      {13, "innerAperture"},     {14, "outerAperture"},
               {15, "oversampleValue"}, {19, "subslicePotential"}, {23, "oversampleImage"},
               {47, "probeIntensity"}, {48, "probeReal"},         {49, "probeImaginary"},
               {50, "probeAmplitude"}, {51, "probePhase"}};
  for (const auto& i : items) {
    ASSERT_NE(dialog.mControlMapper->mapping(i.item), nullptr) << i.item;
    EXPECT_EQ(dialog.mControlMapper->mapping(i.item)->objectName(), i.name) << i.item;
  }
  for (int unmapped : {16, 17, 18, 20, 21, 22, 24, 28, 39, 46, 52, 57})
    EXPECT_EQ(dialog.mControlMapper->mapping(unmapped), nullptr) << unmapped;
  // Clicks by the form's numbers: 19 the sub-slicing, 48 the real part
  // (the kept probe, not a new one); the full form's numbers do nothing here.
  const bool subslice = Record().mSubslicePotential;
  Child<QCheckBox>(dialog, "subslicePotential")->click();
  EXPECT_NE(Record().mSubslicePotential, subslice);
  Child<QRadioButton>(dialog, "probeReal")->click();
  EXPECT_EQ(dialog.probeDisplayType, 1);
  dialog.handleCommand(TSTEMInputDialog::kProbePhase);
  dialog.handleCommand(TSTEMInputDialog::kSubslicePotential);
  EXPECT_EQ(dialog.probeDisplayType, 1);
  EXPECT_NE(Record().mSubslicePotential, subslice);
  EXPECT_EQ(dialog.probeComputations(), 1);
  // The profile is the curve alone over the whole widget; the probe view
  // takes no mouse; the crystal view draws no marks.
  auto* profile = Child<TGraphWidget>(dialog, "profileDisplay");
  EXPECT_FALSE(profile->DrawsAxes());
  EXPECT_EQ(profile->GetPlotRect().left(), 0);
  EXPECT_FALSE(Child<TImageWidget>(dialog, "probeDisplay")->mMouseEnabled);
  EXPECT_FALSE(Child<CCrystalWidget>(dialog, "crystalDisplay")->marksAllowed);
  dialog.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(ClippedTexts(&dialog), "");
}

TEST_F(TomographyDialog, ASixteenAngstromCellIs256WideOversampledAnd64Without) {
  Make(16.0);
  TSTEMTomographyInputDialog dialog(&Record(), nullptr);
  ASSERT_TRUE(Child<QCheckBox>(dialog, "oversampleImage")->isChecked());
  EXPECT_EQ(ShownText(dialog, "imageWidth"), "256");
  EXPECT_EQ(ShownText(dialog, "imageHeight"), "256");
  Child<QCheckBox>(dialog, "oversampleImage")->click();
  EXPECT_EQ(ShownText(dialog, "imageWidth"), "64");
  EXPECT_EQ(ShownText(dialog, "imageHeight"), "64");
}

TEST_F(TomographyDialog, OkRefusesCountsBelowOneAndIgnoresTheFieldsItDoesNotShow) {
  Make();
  TSTEMTomographyInputDialog dialog(&Record(), nullptr);
  for (const char* name : {"scanIncrement", "numSlices", "oversampleValue"}) {
    for (const char* text : {"0", "-3", "abc", ""}) {
      const QString before = ShownText(dialog, name);
      const QString kept = TomographyRecordText(Record());
      CapturingMessageSink sink;
      Child<QLineEdit>(dialog, name)->setText(text);
      dialog.accept();
      EXPECT_NE(dialog.result(), QDialog::Accepted) << name << " " << text;
      EXPECT_EQ(sink.messages().size(), 1) << name << " " << text;
      EXPECT_EQ(TomographyRecordText(Record()), kept) << name << " " << text;
      Child<QLineEdit>(dialog, name)->setText(before);
    }
  }
  // The configuration and extension counts it does not have stay as they were.
  const int configurations = Record().mNumConfigurations, cellsWide = Record().mExtendCellsWide;
  CapturingMessageSink sink;
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(sink.messages().empty());
  EXPECT_EQ(Record().mNumConfigurations, configurations);
  EXPECT_EQ(Record().mExtendCellsWide, cellsWide);
}

TEST_F(TomographyDialog, CancelLeavesTheRecordAsItWasAndOkKeepsTheEdits) {
  Make();
  Record().focus = -77.0f;
  Record().mScanIncrement = 5;
  Record().mExtendSpecimen = true;
  const QString before = TomographyRecordText(Record());
  auto edit = [this](bool accept) {
    QTimer::singleShot(0, [accept] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<TSTEMTomographyInputDialog*>(w)) {
          Child<QSpinBox>(d, "focus")->setValue(-20);
          Child<QSpinBox>(d, "twoFoldMagnitude")->setValue(30);
          auto* field = Child<QLineEdit>(d, "scanIncrement");
          field->setText("2");
          Q_EMIT field->textEdited("2");
          Child<QCheckBox>(d, "subslicePotential")->click();
          accept ? d->accept() : d->reject();
        }
    });
    return RunSTEMTomographyInputDialog(Record(), nullptr);
  };
  EXPECT_FALSE(edit(false));
  EXPECT_EQ(TomographyRecordText(Record()), before);
  EXPECT_TRUE(edit(true));
  EXPECT_EQ(Record().focus, -20.0f);
  EXPECT_EQ(Record().astig2, 30.0f);
  EXPECT_EQ(Record().mScanIncrement, 2);
}

TEST_F(TomographyDialog, InstallingItOffersSTEMInTheTiltSeriesDialog) {
  const STEMTomographyEditor previous = SetSTEMTomographyEditor({});
  EXPECT_FALSE(HasSTEMTomographyEditor());
  InstallSTEMTomographyInputDialog();
  EXPECT_TRUE(HasSTEMTomographyEditor());
  SetSTEMTomographyEditor(previous);
}
