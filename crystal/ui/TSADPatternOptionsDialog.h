#pragma once
// "SAD Pattern Options": the modal dialog of a selected-area (SAD) spot
// pattern: initial zone, x-axis reflection and rotations, what is drawn,
// four colours, and the microscope settings (camera length, voltage,
// divergence, excitation error, g-max, minimum structure factor). OK writes
// the fields into the pattern; the Kikuchi and d-spacing toggles, the colour
// flags and "Reset to Initial Zone" act at once. A field the user did not
// edit keeps the pattern's value.

#include <QColor>
#include <QDialog>
#include <QString>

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

class TSADPatternOptionsDialog : public QDialog {
  Q_OBJECT

public:
  TSADPatternOptionsDialog(TRecipLattice* lattice, QWidget* parent);
  void initialize();

  TRecipLattice* mLattice = nullptr;
  bool mZoneReset = false;
  TRGBColor mWorkingSpotColor, mWorkingLineColor, mWorkingTextColor, mWorkingWindowColor;
  TVector mInitialZone;

public Q_SLOTS:
  void zoneAxisChanged(const QString&);
  void changeSpotColor(QColor color);
  void changeLineColor(QColor color);
  void changeTextColor(QColor color);
  void changeWindowColor(QColor color);
  void drawKikuchiLinesToggled(bool on);
  void showDSpacingsToggled(bool on);
  void zoneAxisEdited(const QString&);
  void resetZoneAxis();
  void accept() override;

private:
  void buildForm();

  WrittenFields mWritten;
  QLineEdit* zone[3];   // u, v, w
  QLineEdit* xaxis[3];  // h, k, l
  QLineEdit *rotationX, *rotationY;
  QLineEdit *cameraLength, *voltage, *diskRadius, *maxExcitationError, *maxGVector, *minStructureFactor;
  QCheckBox *indexDiffractionSpots, *includeStructureFactors, *showDSpacings, *drawKikuchiLines,
      *includeHOLZLines, *indexKikuchiLines, *grayScale, *drawWhiteOnBlack, *lockCameraLength, *lockDiskRadius;
  QRadioButton *dspacingRealUnits, *dspacingReciprocaUnits;
  QLabel* currentZone;
  QPushButton* resetZonw;
  TColorButton *spotColor, *lineColor, *textColor, *windowColor;
  QDialogButtonBox* buttonBox;
};
