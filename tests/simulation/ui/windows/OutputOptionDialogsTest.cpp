// The option dialogs of simulation outputs: the diffraction-pattern options
// record (its two constructors, one per simulation, copied with it), the
// "Diffraction Pattern Options" and "Fourier Transform Options" dialogs
// (what OK stores, what it leaves alone), the complex exit-wave output
// dialog (the shown resolution limit is not read back unless changed), and
// 'opdp' reaching its dialog through the simulation's command. Pictures of
// the dialogs go to QUORIN_SCREENSHOT_DIR.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

#include <cmath>
#include <memory>

#include "core/messaging/FourCharCode.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/CalculationHooks.h"
#include "simulation/multislice/TDPDataObject.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/setup/CalculationOptionDialogsInstall.h"
#include "simulation/ui/output/TComplexOutputDialog.h"
#include "simulation/ui/diffraction/TDPDialog.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/simulation/ui/windows/DialogTestSupport.h"
#include "tests/simulation/ui/windows/ParameterDialogFixtures.h"

namespace {

using namespace parameter_dialog_fixtures;

using dialog_test::Child;
using dialog_test::Field;

// ---- the record ----

TEST(DiffractionPatternOptionsRecord, DefaultsOfBothConstructorsAndTheSimulationsCopy) {
  const TDPDataObject plain;
  EXPECT_FLOAT_EQ(plain.mMinIntensity, 4.0f);
  EXPECT_FLOAT_EQ(plain.mCameraLength, 520.0f);
  EXPECT_EQ(plain.mInitialCenterX, 256);
  EXPECT_EQ(plain.mInitialCenterY, 192);
  EXPECT_FLOAT_EQ(plain.mDivergence, 0.5f);
  EXPECT_FALSE(plain.mLimitGMax);
  EXPECT_FLOAT_EQ(plain.mMaxG, 2.0f);
  EXPECT_TRUE(plain.mThreeDIndexing);
  EXPECT_TRUE(plain.mRealUnits);
  EXPECT_TRUE(plain.mCenterInDisplay);
  EXPECT_EQ(plain.mImageSize, 1024);
  EXPECT_FALSE(plain.mLockCameraLength);

  std::unique_ptr<TQuorixDataObject> document = OpenDocument("dp_options", kCubic);
  ASSERT_TRUE(document && document->mSimulation && document->mMicroscope);
  document->mMicroscope->divergence = 0.0021f;
  const TDPDataObject fromDocument(document.get());
  EXPECT_FLOAT_EQ(fromDocument.mMinIntensity, 5.0f);
  EXPECT_FLOAT_EQ(fromDocument.mDivergence, 0.0021f);
  EXPECT_FLOAT_EQ(fromDocument.mCameraLength, 520.0f);
  EXPECT_EQ(fromDocument.mImageSize, 1024);

  // Every simulation of a document holds its own record, and a copy of the
  // simulation its own copy of it.
  TSimulation* simulation = document->mSimulation;
  ASSERT_NE(simulation->fDPDataObject, nullptr);
  EXPECT_FLOAT_EQ(simulation->fDPDataObject->mMinIntensity, 5.0f);
  simulation->fDPDataObject->mCameraLength = 800.0f;
  std::unique_ptr<TSimulation> copy(simulation->Copy());
  ASSERT_NE(copy->fDPDataObject, nullptr);
  EXPECT_NE(copy->fDPDataObject, simulation->fDPDataObject);
  EXPECT_FLOAT_EQ(copy->fDPDataObject->mCameraLength, 800.0f);
}

// ---- "Diffraction Pattern Options" ----

TEST(DiffractionPatternOptionsDialog, ShowsTheRecordAndOkStoresEveryField) {
  TDPDataObject record;
  record.mDivergence = 0.0015f;  // rad, as a document's record holds it
  record.mRealUnits = false;
  record.mThreeDIndexing = false;
  {
    TDPDialog dialog(&record, nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Diffraction Pattern Options"));
    EXPECT_EQ(Field(dialog, "minIntensity")->text(), QStringLiteral("4.0"));
    EXPECT_EQ(Field(dialog, "cameraLength")->text(), QStringLiteral("520"));
    EXPECT_EQ(Field(dialog, "divergenceAngle")->text(), QStringLiteral("0.002"));
    EXPECT_EQ(Field(dialog, "maxG")->text(), QStringLiteral("2.00"));
    EXPECT_TRUE(Child<QRadioButton>(dialog, "showHKL2D")->isChecked());
    EXPECT_TRUE(Child<QRadioButton>(dialog, "showDSpacingsReciprocal")->isChecked());
    SaveScreenshot(&dialog, "diffraction_pattern_options_dialog");
    dialog.reject();
  }
  EXPECT_FLOAT_EQ(record.mDivergence, 0.0015f);  // Cancel keeps it unrounded

  TDPDialog dialog(&record, nullptr);
  Field(dialog, "minIntensity")->setText("6.5");
  Field(dialog, "cameraLength")->setText("abc");
  Field(dialog, "divergenceAngle")->setText("0.8");
  Field(dialog, "maxG")->setText("1.25");
  Child<QCheckBox>(dialog, "limitGMax")->setChecked(true);
  Child<QCheckBox>(dialog, "displayAperture")->setChecked(true);
  Child<QCheckBox>(dialog, "displayLaueCircle")->setChecked(true);
  Child<QCheckBox>(dialog, "gaussianDiffractionSpots")->setChecked(true);
  Child<QGroupBox>(dialog, "showHKL")->setChecked(true);
  Child<QRadioButton>(dialog, "showHKL3D")->setChecked(true);
  Child<QGroupBox>(dialog, "showDSpacings")->setChecked(true);
  Child<QRadioButton>(dialog, "showDSpacingsReal")->setChecked(true);
  dialog.accept();
  EXPECT_FLOAT_EQ(record.mMinIntensity, 6.5f);
  EXPECT_FLOAT_EQ(record.mCameraLength, 0.0f);  // no number reads as 0
  EXPECT_FLOAT_EQ(record.mDivergence, 0.8f);
  EXPECT_FLOAT_EQ(record.mMaxG, 1.25f);
  EXPECT_TRUE(record.mLimitGMax && record.mShowAperture && record.mShowLaueCircle && record.mGaussianSpots);
  EXPECT_TRUE(record.mShowHKL && record.mThreeDIndexing && record.mShowDSpacings && record.mRealUnits);
}

// ---- "Fourier Transform Options" ----

struct EditCase {
  const char* what;
  bool limitChecked;
  const char* gMax;
  const char* minIntensity;
  const char* imageSize;
  float expectedMaxG;
  bool expectedChanged;
  int64_t expectedImageSize;
};

TEST(FourierTransformOptionsDialog, OkStoresWhatTheRulesAllow) {
  const EditCase cases[] = {
      {"g limit typed while unchecked is not stored", false, "3.5", "6", "1024", 2.0f, false, 1024},
      {"g limit stored while checked", true, "3.5", "6", "1024", 3.5f, false, 1024},
      {"same minimum intensity sets no flag", false, "2", "6.0", "1024", 2.0f, false, 1024},
      {"another minimum intensity sets the flag", false, "2", "7", "1024", 2.0f, true, 1024},
      {"no number as minimum intensity is a change", false, "2", "abc", "1024", 2.0f, true, 1024},
      {"image size 255 ignored", false, "2", "6", "255", 2.0f, false, 1024},
      {"image size 256 stored", false, "2", "6", "256", 2.0f, false, 256},
      {"image size beyond int ignored", false, "2", "6", "2147483648", 2.0f, false, 1024},
      {"image size no number ignored", false, "2", "6", "big", 2.0f, false, 1024},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.what);
    TDPDataObject record;
    record.mMinIntensity = 6.0f;
    TEditDiffractionPatternOptionsDialog dialog(&record, nullptr);
    EXPECT_FALSE(dialog.mMinIntensityChanged);
    EXPECT_EQ(Field(dialog, "minIntensity")->text(), QStringLiteral("6"));
    EXPECT_EQ(Field(dialog, "gMax")->text(), QStringLiteral("2"));
    EXPECT_EQ(Field(dialog, "imageSize")->text(), QStringLiteral("1024"));
    Child<QCheckBox>(dialog, "limitGMax")->setChecked(c.limitChecked);
    Field(dialog, "gMax")->setText(c.gMax);
    Field(dialog, "minIntensity")->setText(c.minIntensity);
    Field(dialog, "imageSize")->setText(c.imageSize);
    dialog.accept();
    EXPECT_FLOAT_EQ(record.mMaxG, c.expectedMaxG);
    EXPECT_EQ(dialog.mMinIntensityChanged, c.expectedChanged);
    EXPECT_EQ(record.mImageSize, c.expectedImageSize);
    EXPECT_EQ(record.mLimitGMax, c.limitChecked);
  }
}

TEST(FourierTransformOptionsDialog, RequestsAndRadioPairsAndCancel) {
  TDPDataObject record;
  record.mCameraLength = 650.5f;
  {
    TEditDiffractionPatternOptionsDialog dialog(&record, nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Fourier Transform Options"));
    EXPECT_EQ(dialog.size(), QSize(504, 256));
    EXPECT_EQ(Field(dialog, "cameraLength")->text(), QStringLiteral("650.5"));
    EXPECT_TRUE(Child<QRadioButton>(dialog, "threeDIndexing")->isChecked());
    EXPECT_TRUE(Child<QRadioButton>(dialog, "realUnits")->isChecked());
    SaveScreenshot(&dialog, "fourier_transform_options_dialog");
    Child<QCheckBox>(dialog, "createImage")->setChecked(true);
    Field(dialog, "cameraLength")->setText("300");
    dialog.reject();
  }
  EXPECT_FALSE(record.mCreateImage);
  EXPECT_FLOAT_EQ(record.mCameraLength, 650.5f);

  TEditDiffractionPatternOptionsDialog dialog(&record, nullptr);
  Child<QCheckBox>(dialog, "createImage")->setChecked(true);
  Child<QCheckBox>(dialog, "createTable")->setChecked(true);
  Child<QCheckBox>(dialog, "lockCameraLength")->setChecked(true);
  Child<QRadioButton>(dialog, "twoDIndexing")->setChecked(true);
  Child<QRadioButton>(dialog, "reciprocalUnits")->setChecked(true);
  Field(dialog, "cameraLength")->setText("300");
  dialog.accept();
  EXPECT_TRUE(record.mCreateImage && record.mCreateTable && record.mLockCameraLength);
  EXPECT_FALSE(record.mThreeDIndexing);
  EXPECT_FALSE(record.mRealUnits);
  EXPECT_FLOAT_EQ(record.mCameraLength, 300.0f);
}

// ---- complex exit-wave output ----

class ComplexOutputDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    saved = {gExitWFResolution, gExitWFResolutionLimited, gExitWavePhaseScaleZeroToTwoPi, gCurrentSimulation};
    document = OpenDocument("complex_output", kCubic);
    ASSERT_TRUE(document && document->mSimulation && document->mSpecimen);
    document->mSpecimen->mGMax = 2.5f;
    gCurrentSimulation = document->mSimulation;
  }
  void TearDown() override {
    gExitWFResolution = saved.resolution;
    gExitWFResolutionLimited = saved.limited;
    gExitWavePhaseScaleZeroToTwoPi = saved.zeroToTwoPi;
    gCurrentSimulation = saved.current;
  }
  struct Saved {
    float resolution;
    bool limited;
    bool zeroToTwoPi;
    TSimulation* current;
  } saved{};
  std::unique_ptr<TQuorixDataObject> document;
};

TEST_F(ComplexOutputDialogTest, OpensOnTheStoredChoices) {
  gExitWavePhaseScaleZeroToTwoPi = true;
  gExitWFResolutionLimited = false;
  TComplexOutputDialog dialog(2, nullptr);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Complex Output Options"));
  EXPECT_TRUE(Child<QRadioButton>(dialog, "amplitude")->isChecked());
  EXPECT_TRUE(Child<QRadioButton>(dialog, "zeroTo2Pi")->isChecked());
  EXPECT_FALSE(Child<QCheckBox>(dialog, "checkBox")->isChecked());
  // No limit in force: the specimen's g-max of 2.5 1/Å shown as 0.40 Å.
  EXPECT_EQ(Field(dialog, "lineEdit")->text(), QStringLiteral("0.40"));
  EXPECT_FLOAT_EQ(dialog.resolutionLimit, 2.5f);
  SaveScreenshot(&dialog, "complex_output_dialog");
}

struct LimitCase {
  const char* what;
  bool limitedBefore;
  float limitBefore;  // gExitWFResolution, 1/Å
  const char* typed;  // null: leave the shown text
  bool checked;
  float expectedLimit;
  bool expectedLimited;
};

TEST_F(ComplexOutputDialogTest, TheLimitChangesOnlyWhenTheShownTextWasChanged) {
  const LimitCase cases[] = {
      // 1/3.0 shows "0.33", which read back would be 3.03 1/Å.
      {"a rounded limit shown and accepted unchanged stays", true, 3.0f, nullptr, true, 3.0f, true},
      {"g-max shown unchanged leaves the stored limit", false, 7.0f, nullptr, false, 7.0f, false},
      {"a typed distance replaces the limit", true, 3.0f, "0.5", true, 2.0f, true},
      {"0 keeps the limit", true, 3.0f, "0", true, 3.0f, true},
      {"no number keeps the limit", true, 3.0f, "abc", true, 3.0f, true},
      {"unchecking switches off but a changed value is stored", true, 3.0f, "0.25", false, 4.0f, false},
      {"checking switches on at the typed limit", false, 7.0f, "1.0", true, 1.0f, true},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.what);
    gExitWFResolutionLimited = c.limitedBefore;
    gExitWFResolution = c.limitBefore;
    TComplexOutputDialog dialog(0, nullptr);
    if (c.typed) Field(dialog, "lineEdit")->setText(c.typed);
    Child<QCheckBox>(dialog, "checkBox")->setChecked(c.checked);
    Child<QRadioButton>(dialog, "phase")->setChecked(true);
    Child<QRadioButton>(dialog, "minusPiToPi")->setChecked(true);
    dialog.accept();
    EXPECT_EQ(dialog.complexType, 3);
    EXPECT_FLOAT_EQ(gExitWFResolution, c.expectedLimit);
    EXPECT_EQ(gExitWFResolutionLimited, c.expectedLimited);
    EXPECT_FALSE(gExitWavePhaseScaleZeroToTwoPi);
  }
}

TEST_F(ComplexOutputDialogTest, CancelKeepsTheTypePassedInAndTheSettings) {
  gExitWFResolutionLimited = false;
  gExitWFResolution = 7.0f;
  TComplexOutputDialog dialog(1, nullptr);
  Child<QRadioButton>(dialog, "complex")->setChecked(true);
  Child<QCheckBox>(dialog, "checkBox")->setChecked(true);
  Field(dialog, "lineEdit")->setText("0.1");
  dialog.reject();
  EXPECT_EQ(dialog.complexType, 1);
  EXPECT_FALSE(gExitWFResolutionLimited);
  EXPECT_FLOAT_EQ(gExitWFResolution, 7.0f);
}

// ---- 'opdp' ----

TEST(DiffractionPatternOptionsCommand, OpdpRunsTheDialogOnTheSimulationsRecordOnceInstalled) {
  std::unique_ptr<TQuorixDataObject> document = OpenDocument("opdp_command", kCubic);
  ASSERT_TRUE(document && document->mSimulation);
  TSimulation& simulation = *document->mSimulation;
  const unsigned long long opdp = MessageId("opdp");

  CalculationOptionDialogs previous = SetCalculationOptionDialogs({});
  bool enabled = true;
  EXPECT_TRUE(simulation.GetCommandStatus(opdp, &enabled, nullptr));
  EXPECT_FALSE(enabled);

  InstallCalculationOptionDialogs([]() -> QWidget* { return nullptr; });
  simulation.GetCommandStatus(opdp, &enabled, nullptr);
  EXPECT_TRUE(enabled);
  QString title;
  QTimer::singleShot(0, [&title] {
    auto* dialog = qobject_cast<TDPDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    title = dialog->windowTitle();
    dialog->findChild<QLineEdit*>(QStringLiteral("cameraLength"))->setText("700");
    dialog->accept();
  });
  bool handled = false;
  simulation.DoCommand(opdp, &handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(title, QStringLiteral("Set Diffraction Pattern Options for opdp_command"));
  EXPECT_FLOAT_EQ(simulation.fDPDataObject->mCameraLength, 700.0f);
  SetCalculationOptionDialogs(std::move(previous));
}

}  // namespace
