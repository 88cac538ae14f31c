// The STEM detector dialog: radii in 1/Å and mrad kept in step through the
// wavelength, segments and rotation in the record and the drawing, and OK
// against Cancel. Its picture goes to QUORIN_SCREENSHOT_DIR when set.

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <cstdlib>

#include "image/microscope/TMicroscope.h"
#include "image/microscope/TSTEMDetector.h"
#include "simulation/ui/dialogs/TSTEMDetectorDialog.h"

namespace stem_detector_test {

// 200 kV: numpy, λ = h / sqrt(2 m e V (1 + e V / 2 m c²)) with scipy's
// CODATA constants, 1000·atan(λ·0.5) and tan(0.040)/λ.
constexpr double kLambda = 0.025079340450548007;
constexpr double kMradOfHalf = 12.539013027445113;
constexpr double kRadiusOf40 = 1.5957894536512847;

QImage Drawing(TSTEMDetectorDialog& dialog) {
  auto* widget = dialog.findChild<QWidget*>("widget");
  EXPECT_NE(widget, nullptr);
  return widget->grab().toImage();
}

TEST(STEMDetectorDialog, RadiiFollowEachOtherThroughTheWavelengthAndOkStoresThem) {
  TMicroscope microscope;
  microscope.SetVoltage(200.0f);
  ASSERT_NEAR(microscope.wavelength, kLambda, 1e-7);
  TSTEMDetector detector(&microscope);
  TSTEMDetectorDialog dialog(nullptr, &detector);
  EXPECT_EQ(dialog.windowTitle(), "STEM Detector Configuration");
  auto* innerQ = dialog.findChild<QDoubleSpinBox*>("innerRadiusInverseAngstrom");
  auto* innerMrad = dialog.findChild<QDoubleSpinBox*>("innerRadiusMilliRadians");
  auto* outerMrad = dialog.findChild<QDoubleSpinBox*>("outerRadiusMilliRadians");
  auto* outerQ = dialog.findChild<QDoubleSpinBox*>("outerRadiusInverseAngstrom");
  ASSERT_TRUE(innerQ && innerMrad && outerMrad && outerQ);
  EXPECT_EQ(innerQ->maximum(), 10.0);
  innerQ->setValue(0.5);
  EXPECT_NEAR(innerMrad->value(), kMradOfHalf, 0.005);
  outerMrad->setValue(40.0);
  EXPECT_NEAR(outerQ->value(), kRadiusOf40, 1e-4);
  EXPECT_NEAR(dialog.Edited().outerRadius, kRadiusOf40, 1e-5);
  // Cancel keeps the detector; OK takes the edits.
  EXPECT_EQ(detector.innerRadius, 0.0);
  dialog.accept();
  EXPECT_NEAR(detector.innerRadius, 0.5, 1e-9);
  EXPECT_NEAR(detector.outerRadius, kRadiusOf40, 1e-5);
}

TEST(STEMDetectorDialog, SegmentsAndRotationChangeTheRecordAndTheDrawing) {
  TSTEMDetector detector(nullptr);
  detector.innerRadius = 2.0;
  detector.outerRadius = 8.0;
  TSTEMDetectorDialog dialog(nullptr, &detector);
  dialog.resize(300, 500);
  const QImage ring = Drawing(dialog);
  dialog.findChild<QSpinBox*>("numberSegments")->setValue(4);
  ASSERT_EQ(dialog.Edited().segments.size(), 4u);
  EXPECT_EQ(dialog.Edited().segments[1], std::make_pair(90, 180));
  const QImage four = Drawing(dialog);
  EXPECT_NE(four, ring);
  dialog.findChild<QLineEdit*>("rotateAngle")->setText("30");
  dialog.findChild<QPushButton*>("rotateArms")->click();
  EXPECT_EQ(dialog.Edited().segments[0], std::make_pair(30, 120));
  EXPECT_EQ(dialog.Edited().segments[3], std::make_pair(300, 390));
  EXPECT_NE(Drawing(dialog), four);
  if (const char* shots = std::getenv("QUORIN_SCREENSHOT_DIR"))
    dialog.grab().save(QString("%1/stem_detector_dialog.png").arg(shots));
  // A new count keeps the rotation.
  dialog.findChild<QSpinBox*>("numberSegments")->setValue(2);
  EXPECT_EQ(dialog.Edited().segments[0], std::make_pair(30, 210));
  dialog.reject();
  EXPECT_EQ(detector.numSegments, 1);
}

}  // namespace stem_detector_test
