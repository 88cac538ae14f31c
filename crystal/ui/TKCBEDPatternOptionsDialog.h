#pragma once
// "Kinematical CBED Pattern Options": the modal dialog of a kinematical
// convergent-beam pattern: zone and x-axis reflection, the beam tilt given
// as polar angles, as a tilt vector or as rotations about screen X and Y
// (typing one updates the others), what is drawn, five colours, and the
// camera length, voltage, disk radius, excitation-error and g limits. OK
// writes the fields into the pattern; the Kikuchi and d-spacing toggles,
// the colour flags and "Reset to Initial Zone" act at once. A field the
// user did not edit keeps the pattern's value.

#include <QColor>
#include <QDialog>

#include "core/drawing/Colors.h"
#include "core/numeric/Vectors.h"
#include "crystal/ui/PatternDialogSupport.h"

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TColorButton;
class TRecipLattice;

class TKCBEDPatternOptionsDialog : public QDialog {
  Q_OBJECT

public:
  TKCBEDPatternOptionsDialog(TRecipLattice* lattice, QWidget* parent);
  void initialize();
  void collectInput();

  TRecipLattice* lattice = nullptr;
  bool mOrientationEdited = false;
  TRGBColor mWorkingSpotColor{0, 0, 0, 1}, mWorkingLineColor{0, 0, 0, 1}, mWorkingTextColor{0, 0, 0, 1},
      mWorkingWindowColor{0, 0, 0, 1}, mWorkingCBEDLineColor{0, 0, 0, 1};
  TVector mInitialZone, mWorkingZone, mWorkingXAxis, mWorkingTiltDirection;
  double mWorkingRotationX = 0, mWorkingRotationY = 0, mWorkingTheta = 0, mWorkingPhi = 0;

  // The tilt conversions in the working zone and x axis (degrees).
  void CalculateTiltPhiThetaAngles(TVector& t, double& theta, double& phi);
  void CalculatePhiThetaTiltDirection(double theta, double phi, TVector& t);
  void CalculateTiltXYAngles(TVector& t, double& rotX, double& rotY);
  void CalculateXYTiltDirection(double rotX, double rotY, TVector& t);

public Q_SLOTS:
  void accept() override;
  void zoneAxisChanged(const QString&);
  void drawKikuchiLinesToggled(bool on);
  void showDSpacingsToggled(bool on);
  void resetZoneAxis();
  void resetRotations();
  void rotationEdited();
  void tiltDirectionEdited();
  void rotationXYEdited();
  void changeSpotColor(QColor color);
  void changeLineColor(QColor color);
  void changeTextColor(QColor color);
  void changeCBEDLineColor(QColor color);
  void changeWindowColor(QColor color);

private:
  void buildForm();
  BeamTiltFrame Frame() const;
  void ShowTiltDirection(const TVector& t);
  void ShowRotations(double rotX, double rotY);

  WrittenFields mWritten;
  QLineEdit* zone[3];   // u, v, w
  QLineEdit* xaxis[3];  // h, k, l
  QLineEdit *rotationTheta, *rotationPhi, *tiltDirectionH, *tiltDirectionK, *tiltDirectionL, *rotationX, *rotationY;
  QLineEdit *cameraLength, *voltage, *diskRadius, *maxExcitationError, *maxGVector, *minStructureFactor;
  QCheckBox *indexDiffractionSpots, *showDSpacings, *indexHOLZLines, *drawKikuchiLines, *includeHOLZLines,
      *indexKikuchiLines, *grayScale, *drawWhiteOnBlack;
  QRadioButton *dspacingRealUnits, *dspacingReciprocaUnits;
  QLabel* currentZone;
  QPushButton* resetZonw;
  TColorButton *spotColor, *lineColor, *cbedLineColor, *textColor, *windowColor;
  QDialogButtonBox* buttonBox;
};
