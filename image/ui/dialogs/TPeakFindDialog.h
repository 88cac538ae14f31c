#pragma once
// "Peak Finding Criteria": the value window, centre-of-mass radius, minimum
// distance between peaks, edge distance, maxima or minima and the binary
// peak image of a peak search, for an image or (a reduced form) a volume.
// The record is written when OK is accepted; the Find Maxima and Find
// Minima buttons write their proposed thresholds into it at once.
//
// The radius, the distance and the edge distance take whole numbers from 0
// to half the image's width (or height); the thresholds take numbers. A
// field that holds anything else is named in a message and restored from
// the record, and the dialog stays open.

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class TImage;
class TImage3D;
struct PeakCriteraRecord;

class TPeakFindDialog : public QDialog {
  Q_OBJECT

public:
  TPeakFindDialog(TImage* image, PeakCriteraRecord* criteria, QWidget* parent);
  TPeakFindDialog(TImage3D* volume, PeakCriteraRecord* criteria, QWidget* parent);

  // Checks the radius, distance and edge fields that are enabled (each
  // refusal shown, each refused field restored) and the thresholds; true
  // when all pass.
  bool VerifyInput();

public Q_SLOTS:
  void accept() override;
  void searchForMaximaClicked();
  void searchForMinimaClicked();

private:
  void buildForm();
  void showThresholds(float lower, float upper);
  void showRange(float minimum, float maximum);
  // Half the width (or height) of the data searched.
  int halfSize() const;

  TImage* image = nullptr;
  TImage3D* volume = nullptr;
  PeakCriteraRecord* criteria = nullptr;

  QLineEdit* mLowerThreshold = nullptr;
  QLineEdit* mUpperThreshold = nullptr;
  QLabel* mEstimatedMin = nullptr;
  QLabel* mEstimatedMax = nullptr;
  QCheckBox* mUseCMRefinement = nullptr;
  QLineEdit* mCMRadius = nullptr;
  QLineEdit* mMinDistance = nullptr;
  QRadioButton* mFindMaxima = nullptr;
  QRadioButton* mFindMinima = nullptr;
  QLineEdit* mEdgeDistance = nullptr;
  QCheckBox* mCreateBinaryPeakImage = nullptr;
};

// Installs the dialogs as the peak search's criteria questions.
void InstallPeakFindDialogs();
