#pragma once
// "STEM Detector Configuration": the radii of a TSTEMDetector in 1/Å and in
// mrad (each pair kept in step through the microscope's wavelength), the
// number of equal azimuthal segments, their rotation and the range of the
// drawing, which shows the annulus and the segment borders. The dialog edits
// a copy; OK writes it into the detector, Cancel leaves the detector as it
// was. Nothing in the program opens it yet.

#include <QDialog>
#include <QWidget>

#include "image/microscope/TSTEMDetector.h"

class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;

// The drawing of a detector in a square of ±displayGMax.
class TSTEMDetectorDrawing : public QWidget {
public:
  TSTEMDetectorDrawing(const TSTEMDetector* detector, QWidget* parent) : QWidget(parent), mDetector(detector) {}

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  const TSTEMDetector* mDetector;
};

class TSTEMDetectorDialog : public QDialog {
  Q_OBJECT

public:
  // Without a detector the dialog edits one of a default microscope.
  explicit TSTEMDetectorDialog(QWidget* parent = nullptr, TSTEMDetector* detector = nullptr);

  const TSTEMDetector& Edited() const { return mEdited; }

public Q_SLOTS:
  void accept() override;
  void rotateSegments();

private:
  void buildForm();
  void showRadii();

  TSTEMDetector* mDetector;
  TSTEMDetector mEdited;
  QDoubleSpinBox* mInnerQ = nullptr;
  QDoubleSpinBox* mInnerMrad = nullptr;
  QDoubleSpinBox* mOuterQ = nullptr;
  QDoubleSpinBox* mOuterMrad = nullptr;
  QSpinBox* mSegments = nullptr;
  QLineEdit* mRotateAngle = nullptr;
  QDoubleSpinBox* mGMax = nullptr;
  TSTEMDetectorDrawing* mDrawing = nullptr;
  int mRotation = 0;
};
