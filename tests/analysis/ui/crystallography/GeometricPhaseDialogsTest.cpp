// The option dialogs of the geometric phase analysis: opening values, what
// OK writes, Cancel writing nothing, and the refusals of a mask radius that
// is no number above 0 and of Miller indices that are no whole numbers.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cstring>

#include "analysis/ui/crystallography/TCalculateGeometricPhaseDialogs.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/DialogFields.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

class GeometricPhaseDialogsTest : public ::testing::Test {
protected:
  void SetUp() override { TestApplication(); }
};

QRadioButton* Radio(QDialog& d, const char* name) { return d.findChild<QRadioButton*>(name); }
QCheckBox* Check(QDialog& d, const char* name) { return d.findChild<QCheckBox*>(name); }
void Press(QDialog& d, QDialogButtonBox::StandardButton which) {
  d.findChild<QDialogButtonBox*>("buttonBox")->button(which)->click();
}

// What the phase calculation puts in before the dialog opens.
TCalculateGeometricPhaseData PhaseStart() { return {2, 22.0f, true, false, false, false}; }

} // namespace

TEST_F(GeometricPhaseDialogsTest, PhaseDialogOpensWithTheRecordAndWritesOnOk) {
  TCalculateGeometricPhaseData rec = PhaseStart();
  TCalculateGeometricPhaseDialog dialog(&rec);
  EXPECT_EQ(dialog.windowTitle(), "Calculate Phase Image");
  EXPECT_TRUE(Radio(dialog, "gaussianMask")->isChecked());
  EXPECT_EQ(Text(dialog, "maskRadius"), "22");
  EXPECT_TRUE(Check(dialog, "phaseImage")->isChecked());
  EXPECT_FALSE(Check(dialog, "localGVector")->isChecked());
  SaveScreenshot(&dialog, "gpa_phase_dialog");
  Radio(dialog, "softCircularMask")->setChecked(true);
  Field(dialog, "maskRadius")->setText(" 7.5 ");
  Check(dialog, "phaseImage")->setChecked(false);
  Check(dialog, "localGVector")->setChecked(true);
  Check(dialog, "braggFilteredImage")->setChecked(true);
  Press(dialog, QDialogButtonBox::Ok);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(rec.maskType, 1);
  EXPECT_FLOAT_EQ(rec.maskRadius, 7.5f);
  EXPECT_FALSE(rec.phaseImage);
  EXPECT_TRUE(rec.localGVector);
  EXPECT_FALSE(rec.amplitudeImage);
  EXPECT_TRUE(rec.braggFilteredImage);
  for (int type : {0, 1, 2}) {
    TCalculateGeometricPhaseData other = PhaseStart();
    other.maskType = int16_t(type);
    TCalculateGeometricPhaseDialog d(&other);
    const char* names[] = {"sharpCircularMask", "softCircularMask", "gaussianMask"};
    EXPECT_TRUE(Radio(d, names[type])->isChecked()) << type;
    Press(d, QDialogButtonBox::Ok);
    EXPECT_EQ(other.maskType, type);
  }
}

TEST_F(GeometricPhaseDialogsTest, PhaseDialogRefusesARadiusThatIsNoPositiveNumber) {
  for (const char* text : {"", "abc", "0", "-3", "2px"}) {
    TCalculateGeometricPhaseData rec = PhaseStart();
    TCalculateGeometricPhaseDialog dialog(&rec);
    CapturingMessageSink sink;
    Field(dialog, "maskRadius")->setText(text);
    Radio(dialog, "sharpCircularMask")->setChecked(true);
    Press(dialog, QDialogButtonBox::Ok);
    EXPECT_NE(dialog.result(), QDialog::Accepted) << text;
    ASSERT_EQ(sink.messages().size(), 1) << text;
    EXPECT_TRUE(sink.messages()[0].startsWith("Radius / Sigma")) << sink.messages()[0].toStdString();
    EXPECT_EQ(rec.maskType, 2) << text;  // nothing written
    EXPECT_FLOAT_EQ(rec.maskRadius, 22.0f);
  }
}

TEST_F(GeometricPhaseDialogsTest, CancelLeavesEveryRecord) {
  TCalculateGeometricPhaseData phase = PhaseStart();
  {
    TCalculateGeometricPhaseDialog d(&phase);
    Radio(d, "sharpCircularMask")->setChecked(true);
    Field(d, "maskRadius")->setText("3");
    Press(d, QDialogButtonBox::Cancel);
    EXPECT_EQ(d.result(), QDialog::Rejected);
  }
  EXPECT_EQ(phase.maskType, 2);
  EXPECT_FLOAT_EQ(phase.maskRadius, 22.0f);

  TCalculateGeometricPhaseDisplacementData shift{0, 1, 0, 0, 1};
  {
    TCalculateGeometricPhaseDisplacementDialog d(&shift);
    Radio(d, "latticeCoordinates")->setChecked(true);
    Field(d, "g1H")->setText("5");
    Press(d, QDialogButtonBox::Cancel);
  }
  EXPECT_EQ(shift.latticeCoordinates, 0);
  EXPECT_EQ(shift.g1H, 1.0);

  TCalculateGeometricPhaseStrainData strain{true, false, true, false, true};
  {
    TCalculateGeometricPhaseStrainDialog d(&strain);
    Check(d, "deformationMatrix")->setChecked(false);
    Press(d, QDialogButtonBox::Cancel);
  }
  EXPECT_TRUE(strain.deformationMatrix);

  TCalculateGeometricPhaseLatticeData lattice{1, 0, 0, 1};
  {
    TCalculateGeometricPhaseLatticeDialog d(&lattice);
    Field(d, "g2K")->setText("4");
    Press(d, QDialogButtonBox::Cancel);
  }
  EXPECT_EQ(lattice.g2K, 1.0);
}

TEST_F(GeometricPhaseDialogsTest, DisplacementDialogShowsPictureCoordinatesAndReadsWholeIndices) {
  TCalculateGeometricPhaseDisplacementData rec{0, 1, 0, 0, 1};
  TCalculateGeometricPhaseDisplacementDialog dialog(&rec);
  EXPECT_EQ(dialog.windowTitle(), "Calculate Displacements Options");
  EXPECT_TRUE(Radio(dialog, "pictureCoordinates")->isChecked());
  EXPECT_EQ(Text(dialog, "g1H"), "1");
  EXPECT_EQ(Text(dialog, "g1K"), "0");
  EXPECT_EQ(Text(dialog, "g2H"), "0");
  EXPECT_EQ(Text(dialog, "g2K"), "1");
  SaveScreenshot(&dialog, "gpa_displacement_dialog");
  Radio(dialog, "latticeCoordinates")->setChecked(true);
  Field(dialog, "g2H")->setText("-2");
  Press(dialog, QDialogButtonBox::Ok);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(rec.latticeCoordinates, 1);
  EXPECT_EQ(rec.g1H, 1.0);
  EXPECT_EQ(rec.g1K, 0.0);
  EXPECT_EQ(rec.g2H, -2.0);
  EXPECT_EQ(rec.g2K, 1.0);
  TCalculateGeometricPhaseDisplacementData lattice{1, 2, 1, -1, 3};
  TCalculateGeometricPhaseDisplacementDialog again(&lattice);
  EXPECT_TRUE(Radio(again, "latticeCoordinates")->isChecked());
  EXPECT_EQ(Text(again, "g2H"), "-1");
}

// Both index dialogs: a field that is no whole number is refused by name
// and nothing of the record is written.
TEST_F(GeometricPhaseDialogsTest, IndexFieldsRefuseTextThatIsNoWholeNumber) {
  const struct {
    const char* field;
    const char* text;
    const char* named;
  } cases[] = {{"g1H", "1.5", "g1 h"}, {"g1K", "", "g1 k"}, {"g2H", "x", "g2 h"}, {"g2K", "99999999999", "g2 k"}};
  for (const auto& c : cases) {
    TCalculateGeometricPhaseDisplacementData shift{0, 1, 0, 0, 1};
    TCalculateGeometricPhaseLatticeData lattice{1, 0, 0, 1};
    TCalculateGeometricPhaseDisplacementDialog d1(&shift);
    TCalculateGeometricPhaseLatticeDialog d2(&lattice);
    for (QDialog* d : {static_cast<QDialog*>(&d1), static_cast<QDialog*>(&d2)}) {
      CapturingMessageSink sink;
      Field(*d, c.field)->setText(c.text);
      Field(*d, "g1H")->setText(std::strcmp(c.field, "g1H") ? "7" : c.text);
      Press(*d, QDialogButtonBox::Ok);
      EXPECT_NE(d->result(), QDialog::Accepted) << c.field;
      ASSERT_EQ(sink.messages().size(), 1) << c.field;
      EXPECT_TRUE(sink.messages()[0].startsWith(c.named)) << sink.messages()[0].toStdString();
      EXPECT_TRUE(sink.messages()[0].contains("a whole number"));
    }
    EXPECT_EQ(shift.g1H, 1.0);
    EXPECT_EQ(lattice.g1H, 1.0);
  }
}

TEST_F(GeometricPhaseDialogsTest, StrainAndLatticeDialogsWriteTheirFields) {
  TCalculateGeometricPhaseStrainData strain{true, true, false, false, false};
  {
    TCalculateGeometricPhaseStrainDialog d(&strain);
    EXPECT_EQ(d.windowTitle(), "Calculate Strain Options");
    EXPECT_EQ(d.findChild<QCheckBox*>("rigidRotation")->text(),
              QString::fromUtf8("Rigid Rotation Angle \xCE\xA9 (Asymmetric Matrix)"));
    EXPECT_TRUE(Check(d, "symmetricStrain")->isChecked());
    EXPECT_FALSE(Check(d, "principalStrains")->isChecked());
    SaveScreenshot(&d, "gpa_strain_dialog");
    Check(d, "deformationMatrix")->setChecked(false);
    Check(d, "principalStrainAngle")->setChecked(true);
    Press(d, QDialogButtonBox::Ok);
  }
  EXPECT_FALSE(strain.deformationMatrix);
  EXPECT_TRUE(strain.symmetricStrain);
  EXPECT_FALSE(strain.rigidRotation);
  EXPECT_FALSE(strain.principalStrains);
  EXPECT_TRUE(strain.principalStrainAngle);

  TCalculateGeometricPhaseLatticeData lattice{1, 0, 0, 1};
  TCalculateGeometricPhaseLatticeDialog d(&lattice);
  EXPECT_EQ(d.windowTitle(), "Lattice Parameter Options");
  EXPECT_EQ(Text(d, "g1H"), "1");
  EXPECT_EQ(Text(d, "g2K"), "1");
  SaveScreenshot(&d, "gpa_lattice_dialog");
  Field(d, "g1K")->setText("-1");
  Field(d, "g2H")->setText("2");
  Press(d, QDialogButtonBox::Ok);
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(lattice.g1H, 1.0);
  EXPECT_EQ(lattice.g1K, -1.0);
  EXPECT_EQ(lattice.g2H, 2.0);
  EXPECT_EQ(lattice.g2K, 1.0);
}
