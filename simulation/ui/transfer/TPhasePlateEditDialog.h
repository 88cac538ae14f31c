#pragma once
// "Phase Plate Creator Dialog": creates, edits or removes the phase plate of
// a microscope, either the structure document's or the one inside a
// reconstruction record. The dialog edits a working copy of the plate and
// hands it to the microscope only on OK after a change (the microscope's old
// plate is freed then); Cancel, or OK without a change, leaves the owner
// untouched, and the destructor frees a working plate still owned. The
// opener reads changed() after an accepted run and does the follow-up (see
// TQuorixDataObject::SetPhasePlate). Values out of their limits are ignored
// without a message: R1 outside 0 .. R2, R2 not above R1, a width not above
// 0, an arm angle beyond ±360; the outer radius and the arm width keep every
// arm at most as wide as the ring's outer diameter.

#include <QDialog>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TMicroscope;
class TPhasePlate;
class TPhasePlateArmsDisplay;
class TPhasePlateDiskDisplay;
class TQuorixDataObject;
struct TIERecord;

class TPhasePlateEditDialog : public QDialog {
  Q_OBJECT

public:
  TPhasePlateEditDialog(TQuorixDataObject* document, QWidget* parent);
  TPhasePlateEditDialog(TIERecord* record, QWidget* parent);
  ~TPhasePlateEditDialog() override;

  // Set by every edit that reached the working plate, by Create and by
  // Delete; not by what opening wrote into the boxes.
  bool changed() const { return mChanged; }
  // The plate being edited (null after Delete or when there is none); the
  // dialog owns it until OK hands it over.
  const TPhasePlate* workingPlate() const { return mWorkingPlate; }
  // Builds a new working plate from the boxes (Create PhasePlate).
  void CreatePhasePlate();

public Q_SLOTS:
  void setDisplay1GMax(double value);
  void setDisplay2GMax(double value);
  void setNumberArms(int count);
  void deletePlate();
  void createPlate();
  void rotateArms();
  void opaqueInnerDiskClicked(bool checked);
  void setInnerRadius(double value);
  void setOuterRadius(double value);
  void setPhaseShift(double value);
  void setArmWidth(double value);
  void setAngle1(const QString& text);
  void setAngle2(const QString& text);
  void setAngle3(const QString& text);
  void setAngle4(const QString& text);
  void accept() override;

private:
  TPhasePlateEditDialog(TQuorixDataObject* document, TIERecord* record, TMicroscope* microscope, QWidget* parent);
  void buildForm();
  void connectForm();
  void open();
  void setAngle(int arm, const QString& text);
  // Shows the angle rows of the working plate's arms, filled, and hides the
  // others (all of them without a plate).
  void showAngleRows();
  void setButtonStates(bool withPlate);
  void repaintPreviews();
  void setArmsGMax(float gMax);

  TQuorixDataObject* mDocument;  // one of the two owners; not owned
  TIERecord* mRecord;
  TMicroscope* mMicroscope;  // the owner's microscope
  TPhasePlate* mWorkingPlate = nullptr;  // owned until handed over
  float mDiskGMax = 0.0f, mArmsGMax = 0.0f;
  bool mChanged = false;

  TPhasePlateDiskDisplay* mDiskDisplay = nullptr;
  TPhasePlateArmsDisplay* mArmDisplay = nullptr;
  QCheckBox* mOpaqueInnerDisk = nullptr;
  QCheckBox* mOverlaySpotPattern = nullptr;
  QDoubleSpinBox* mGMaxDisk = nullptr;
  QDoubleSpinBox* mGMaxArms = nullptr;
  QSpinBox* mNumberArms = nullptr;
  QDoubleSpinBox* mPhaseShift = nullptr;
  QDoubleSpinBox* mInnerRadius = nullptr;
  QDoubleSpinBox* mOuterRadius = nullptr;
  QDoubleSpinBox* mWidthArm = nullptr;
  QPushButton* mRotateArms = nullptr;
  QLineEdit* mRotateAngle = nullptr;
  QLabel* mAngleLabels[4] = {};
  QLineEdit* mArmAngles[4] = {};
  QPushButton* mDeletePlate = nullptr;
  QPushButton* mCreatePlate = nullptr;
};
