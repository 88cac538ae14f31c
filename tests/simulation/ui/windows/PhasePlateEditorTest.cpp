// The phase-plate editor on a reconstruction record's microscope (the
// document's is the same microscope type; its follow-up is tested with the
// structure display window): opening values and button states, the previews
// drawn to scale, the coupling of radii and arm width, the arm and dark-field
// rules, and the hand-over of the working plate.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <cmath>

#include "analysis/TIERecord.h"
#include "image/microscope/TPhasePlate.h"
#include "simulation/ui/transfer/TPhasePlateEditDialog.h"
#include "simulation/ui/transfer/TPhasePlatePreviews.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/simulation/ui/windows/DialogTestSupport.h"

namespace {

using dialog_test::Child;
using dialog_test::PressOk;

QDoubleSpinBox* Box(QWidget& d, const char* name) { return Child<QDoubleSpinBox>(d, name); }
QPushButton* PushButton(QWidget& d, const char* name) { return Child<QPushButton>(d, name); }

// Rows 1 .. 4 of the arm angles that are shown.
int ShownAngleRows(QWidget& d) {
  int shown = 0;
  for (int i = 1; i <= 4; ++i) {
    const QByteArray edit = "arm" + QByteArray::number(i) + "Angle";
    const QByteArray label = "angleLabel" + QByteArray::number(i);
    const bool visible = !Child<QLineEdit>(d, edit.constData())->isHidden();
    EXPECT_EQ(visible, !Child<QLabel>(d, label.constData())->isHidden()) << i;
    if (visible) shown = i;
  }
  return shown;
}

QImage Picture(QWidget& preview) { return preview.grab().toImage().convertToFormat(QImage::Format_RGB32); }

bool IsBlack(QRgb c) { return qRed(c) < 60 && qGreen(c) < 60 && qBlue(c) < 60; }
bool IsGrey(QRgb c) { return std::abs(qRed(c) - 153) < 20 && std::abs(qGreen(c) - 153) < 20; }

// Half the length of the run of pixels along row y, through the centre
// column, that the test accepts.
int RunRadius(const QImage& image, int y, bool (*inside)(QRgb)) {
  const int cx = image.width() / 2;
  int left = cx, right = cx;
  while (left > 0 && inside(image.pixel(left - 1, y))) --left;
  while (right < image.width() - 1 && inside(image.pixel(right + 1, y))) ++right;
  return (right - left + 1) / 2;
}
bool DarkOrGrey(QRgb c) { return IsBlack(c) || IsGrey(c); }

// Whether a band crosses the direction at angle degrees (counter-clockwise
// on screen) at distance pixels from the centre: a scan across it, ±6
// pixels, meets a black pixel.
bool ArmAt(const QImage& image, double degrees, double distance) {
  const double t = degrees * M_PI / 180.0;
  const double cx = image.width() / 2, cy = image.height() / 2;
  for (double across = -6.0; across <= 6.0; across += 0.5) {
    const int x = int(std::floor(cx + distance * std::cos(t) + across * std::sin(t)));
    const int y = int(std::floor(cy - distance * std::sin(t) + across * std::cos(t)));
    if (IsBlack(image.pixel(x, y))) return true;
  }
  return false;
}

TEST(PhasePlateEditor, OpensWithoutAPlateOnTheDefaultValues) {
  TIERecord record;
  TPhasePlateEditDialog dialog(&record, nullptr);
  EXPECT_EQ(dialog.windowTitle(), "Phase Plate Creator Dialog");
  EXPECT_EQ(Box(dialog, "phaseShift")->text(), "0.50");
  EXPECT_EQ(Box(dialog, "innerRadius")->text(), "0.010");
  EXPECT_EQ(Box(dialog, "outerRadius")->text(), "0.020");
  EXPECT_EQ(Child<QSpinBox>(dialog, "numberArms")->value(), 3);
  EXPECT_EQ(Box(dialog, "widthArm")->text(), "0.010");
  EXPECT_EQ(Box(dialog, "gMaxDisk")->text(), "0.03");
  EXPECT_EQ(Box(dialog, "gMaxArms")->text(), "0.20");
  EXPECT_TRUE(PushButton(dialog, "createPhasePlate")->isEnabled());
  EXPECT_FALSE(PushButton(dialog, "deletePhasePlate")->isEnabled());
  EXPECT_FALSE(PushButton(dialog, "rotateArms")->isEnabled());
  EXPECT_EQ(ShownAngleRows(dialog), 0);
  EXPECT_FALSE(dialog.changed());
  EXPECT_EQ(dialog.workingPlate(), nullptr);

  // Without a plate a preview is a white field in a black frame, also with
  // the spot overlay on; the boxes' slots do nothing.
  Child<QCheckBox>(dialog, "overlaySpotPattern")->click();
  Box(dialog, "outerRadius")->setValue(0.05);
  EXPECT_FALSE(dialog.changed());
  for (const char* name : {"diskDisplay", "armDisplay"}) {
    const QImage image = Picture(*Child<QWidget>(dialog, name));
    ASSERT_EQ(image.size(), QSize(256, 256));
    EXPECT_TRUE(IsBlack(image.pixel(0, 0)) && IsBlack(image.pixel(255, 128)));
    EXPECT_EQ(image.pixel(1, 1), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(254, 254), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(128, 128), qRgb(255, 255, 255));
  }
}

TEST(PhasePlateEditor, CreateDrawsTheDiskAndTheArmsToScale) {
  TIERecord record;
  TPhasePlateEditDialog dialog(&record, nullptr);
  dialog.show();
  PushButton(dialog, "createPhasePlate")->click();
  ASSERT_NE(dialog.workingPlate(), nullptr);
  EXPECT_TRUE(dialog.changed());
  EXPECT_FALSE(PushButton(dialog, "createPhasePlate")->isEnabled());
  EXPECT_TRUE(PushButton(dialog, "deletePhasePlate")->isEnabled());
  EXPECT_TRUE(PushButton(dialog, "rotateArms")->isEnabled());
  EXPECT_EQ(ShownAngleRows(dialog), 3);
  EXPECT_EQ(Child<QLineEdit>(dialog, "arm2Angle")->text(), "120");

  // 0.02 and 0.01 1/Å at 256 / (2 × 0.03) and 256 / (2 × 0.20) pixels per 1/Å.
  auto* disk = Child<TPhasePlateDiskDisplay>(dialog, "diskDisplay");
  auto* arms = Child<TPhasePlateArmsDisplay>(dialog, "armDisplay");
  const QImage diskImage = Picture(*disk);
  EXPECT_EQ(RunRadius(diskImage, 128, DarkOrGrey), 85);
  EXPECT_EQ(RunRadius(diskImage, 128, IsGrey), 43);
  const QImage armsImage = Picture(*arms);
  EXPECT_EQ(RunRadius(armsImage, 128, DarkOrGrey), 13);
  EXPECT_EQ(RunRadius(armsImage, 128, IsGrey), 6);
  for (double angle : {0.0, 120.0, 240.0}) EXPECT_TRUE(ArmAt(armsImage, angle, 60.0)) << angle;
  for (double angle : {60.0, 180.0, 300.0}) EXPECT_FALSE(ArmAt(armsImage, angle, 60.0)) << angle;
  // An arm is an outlined band: open inside, far from the ring.
  EXPECT_EQ(armsImage.pixel(128 + 60, 128), qRgb(255, 255, 255));
  SaveScreenshot(&dialog, "phase_plate_editor");

  // Two arms stand at 0 and 90 degrees.
  Child<QSpinBox>(dialog, "numberArms")->setValue(2);
  const QImage two = Picture(*arms);
  EXPECT_TRUE(ArmAt(two, 0.0, 60.0) && ArmAt(two, 90.0, 60.0));
  EXPECT_FALSE(ArmAt(two, 120.0, 60.0) || ArmAt(two, 180.0, 60.0));

  // Dark field: the disk preview draws R1 red, the arms preview black.
  Box(dialog, "innerRadius")->setValue(0.01);
  TPhasePlate* plate = const_cast<TPhasePlate*>(dialog.workingPlate());
  plate->opaqueInnerDisk = true;
  const QImage red = Picture(*disk);
  EXPECT_EQ(red.pixel(128, 128), qRgb(255, 0, 0));
  EXPECT_TRUE(IsBlack(Picture(*arms).pixel(128, 128)));
}

TEST(PhasePlateEditor, RadiiAndArmWidthKeepTheArmsWithinTheRing) {
  TIERecord record;
  TPhasePlateEditDialog dialog(&record, nullptr);
  PushButton(dialog, "createPhasePlate")->click();
  const TPhasePlate* plate = dialog.workingPlate();

  // An outer radius below half the arm width narrows the arms.
  Box(dialog, "innerRadius")->setValue(0.002);
  Box(dialog, "outerRadius")->setValue(0.004);
  EXPECT_FLOAT_EQ(plate->outerRadius, 0.004f);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(plate->arms[i].width, 0.008f);
  EXPECT_EQ(Box(dialog, "widthArm")->text(), "0.008");
  EXPECT_EQ(Box(dialog, "gMaxArms")->text(), "0.04");
  EXPECT_FLOAT_EQ(Child<TPhasePlateArmsDisplay>(dialog, "armDisplay")->GMax(), 0.04f);

  // A width above the outer diameter widens the ring.
  Box(dialog, "widthArm")->setValue(0.05);
  EXPECT_FLOAT_EQ(plate->arms[0].width, 0.05f);
  EXPECT_FLOAT_EQ(plate->outerRadius, 0.025f);
  EXPECT_EQ(Box(dialog, "outerRadius")->text(), "0.025");
  EXPECT_EQ(Box(dialog, "gMaxArms")->text(), "0.25");

  // Out-of-limit values are ignored: R1 above R2, R2 not above R1, width 0.
  dialog.setInnerRadius(0.03);
  dialog.setOuterRadius(0.002);
  dialog.setArmWidth(0.0);
  EXPECT_FLOAT_EQ(plate->innerRadius, 0.002f);
  EXPECT_FLOAT_EQ(plate->outerRadius, 0.025f);
  EXPECT_FLOAT_EQ(plate->arms[0].width, 0.05f);
  // The boxes follow the coupling: R1 at most R2, R2 at least R1.
  EXPECT_DOUBLE_EQ(Box(dialog, "innerRadius")->maximum(), 0.025);
  EXPECT_DOUBLE_EQ(Box(dialog, "outerRadius")->minimum(), 0.002);
}

TEST(PhasePlateEditor, ArmCountAnglesRotationAndDarkField) {
  TIERecord record;
  TPhasePlateEditDialog dialog(&record, nullptr);
  PushButton(dialog, "createPhasePlate")->click();
  const TPhasePlate* plate = dialog.workingPlate();
  auto* count = Child<QSpinBox>(dialog, "numberArms");
  auto angles = [&] {
    return std::vector<float>{plate->arms[0].angle, plate->arms[1].angle, plate->arms[2].angle,
                              plate->arms[3].angle};
  };

  // Typed angles: up to ±360, text that is no number reads 0, larger values
  // leave the angle as it was.
  Child<QLineEdit>(dialog, "arm3Angle")->clear();
  QTest::keyClicks(Child<QLineEdit>(dialog, "arm3Angle"), "45");
  EXPECT_FLOAT_EQ(plate->arms[2].angle, 45.0f);
  struct Typed {
    const char* text;
    float angle;
  } typed[] = {{"-360", -360.0f}, {"400", -360.0f}, {"abc", 0.0f}, {"12.5", 12.5f}};
  for (const Typed& t : typed) {
    dialog.setAngle3(t.text);
    EXPECT_FLOAT_EQ(plate->arms[2].angle, t.angle) << t.text;
  }

  // A new count resets the angles to its defaults; 0 keeps them.
  count->setValue(4);
  EXPECT_EQ(angles(), (std::vector<float>{0, 90, 180, 270}));
  EXPECT_EQ(ShownAngleRows(dialog), 4);
  dialog.setAngle2("33");
  count->setValue(0);
  EXPECT_EQ(ShownAngleRows(dialog), 0);
  EXPECT_EQ(angles()[1], 33.0f);
  count->setValue(2);
  EXPECT_EQ(angles()[0], 0.0f);
  EXPECT_EQ(angles()[1], 90.0f);

  // Rotation subtracts, without wrapping.
  count->setValue(3);
  for (int i = 0; i < 40; ++i) PushButton(dialog, "rotateArms")->click();
  EXPECT_EQ(angles()[0], -400.0f);
  EXPECT_EQ(angles()[2], -160.0f);
  EXPECT_EQ(Child<QLineEdit>(dialog, "arm1Angle")->text(), "-400");
  Child<QLineEdit>(dialog, "rotateAngle")->setText("0");
  PushButton(dialog, "rotateArms")->click();
  EXPECT_EQ(angles()[0], -400.0f);

  // Dark field: no arms, R1 and phase 0, both boxes off; back: R1 = R2 / 2,
  // three arms at their default angles, phase 0.5.
  count->setValue(4);
  auto* darkField = Child<QCheckBox>(dialog, "opaqueInnerDisk");
  darkField->click();
  EXPECT_TRUE(plate->opaqueInnerDisk);
  EXPECT_EQ(plate->numberArms, 0);
  EXPECT_EQ(plate->innerRadius, 0.0f);
  EXPECT_EQ(plate->phaseShift, 0.0f);
  EXPECT_FALSE(Box(dialog, "innerRadius")->isEnabled());
  EXPECT_FALSE(Box(dialog, "phaseShift")->isEnabled());
  darkField->click();
  EXPECT_FALSE(plate->opaqueInnerDisk);
  EXPECT_FLOAT_EQ(plate->innerRadius, plate->outerRadius / 2.0f);
  EXPECT_EQ(plate->numberArms, 3);
  EXPECT_EQ(angles()[1], 120.0f);
  EXPECT_EQ(angles()[2], 240.0f);
  EXPECT_FLOAT_EQ(plate->phaseShift, 0.5f);
  EXPECT_TRUE(Box(dialog, "innerRadius")->isEnabled());
}

TEST(PhasePlateEditor, HandsTheWorkingPlateOverOnlyOnOkAfterAChange) {
  auto owned = [] {
    auto* plate = new TPhasePlate(0.1234f, 0.01234f, 0.2f, 2, 0.0123f);
    plate->arms[1].angle = 77.0f;
    return plate;
  };
  struct Case {
    const char* what;
    bool edit;
    bool deleteIt;
    bool ok;
  } cases[] = {{"OK unchanged", false, false, true},
               {"Cancel after an edit", true, false, false},
               {"OK after an edit", true, false, true},
               {"Delete, OK", false, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TIERecord record;
    record.microscope.phasePlate = owned();
    TPhasePlate* before = record.microscope.phasePlate;
    {
      TPhasePlateEditDialog dialog(&record, nullptr);
      // The working copy takes the boxes' rounding; a g-max above 1 is capped.
      ASSERT_NE(dialog.workingPlate(), nullptr);
      EXPECT_NE(dialog.workingPlate(), before);
      EXPECT_FLOAT_EQ(dialog.workingPlate()->phaseShift, 0.12f);
      EXPECT_FLOAT_EQ(dialog.workingPlate()->innerRadius, 0.012f);
      EXPECT_EQ(Child<QLineEdit>(dialog, "arm2Angle")->text(), "77");
      EXPECT_EQ(Box(dialog, "gMaxArms")->value(), 1.0);
      EXPECT_FLOAT_EQ(Child<TPhasePlateArmsDisplay>(dialog, "armDisplay")->GMax(), 1.0f);
      EXPECT_TRUE(PushButton(dialog, "deletePhasePlate")->isEnabled());
      EXPECT_FALSE(PushButton(dialog, "createPhasePlate")->isEnabled());
      EXPECT_FALSE(dialog.changed());
      if (c.edit) Box(dialog, "phaseShift")->setValue(1.5);
      if (c.deleteIt) {
        PushButton(dialog, "deletePhasePlate")->click();
        EXPECT_TRUE(PushButton(dialog, "createPhasePlate")->isEnabled());
        EXPECT_EQ(ShownAngleRows(dialog), 0);
      }
      if (c.ok)
        PressOk(dialog);
      else
        dialog.reject();
    }
    TPhasePlate* after = record.microscope.phasePlate;
    if (c.deleteIt) {
      EXPECT_EQ(after, nullptr);
    } else if (c.edit && c.ok) {
      ASSERT_NE(after, nullptr);
      EXPECT_NE(after, before);
      EXPECT_FLOAT_EQ(after->phaseShift, 1.5f);
      EXPECT_FLOAT_EQ(after->innerRadius, 0.012f);
      EXPECT_EQ(after->arms[1].angle, 77.0f);
    } else {
      EXPECT_EQ(after, before);
      EXPECT_FLOAT_EQ(after->phaseShift, 0.1234f);
      EXPECT_FLOAT_EQ(after->innerRadius, 0.01234f);
    }
  }
}

}  // namespace
