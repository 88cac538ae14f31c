#pragma once
// "Ring Pattern Options": the modal dialog of the ring pattern of a
// polycrystal: g-max and minimum structure factor, whole or partial rings
// (arcs, or semicircles on one side), centre spot, indexing, d-spacings,
// grey scale, white on black and three colours. The partial-ring and
// d-spacing toggles and the colour flags act at once; the rest waits for
// OK. A field the user did not edit keeps the pattern's value.

#include <QColor>
#include <QDialog>

#include "core/drawing/Colors.h"
#include "crystal/ui/PatternDialogSupport.h"

class QCheckBox;
class QDialogButtonBox;
class QLineEdit;
class QRadioButton;
class TColorButton;
class TRecipLattice;

class TRingPatternOptionsDialog : public QDialog {
  Q_OBJECT

public:
  TRingPatternOptionsDialog(TRecipLattice* lattice, QWidget* parent);
  void initialize();

  TRecipLattice* mLattice = nullptr;
  TRGBColor mWorkingLineColor{0, 0, 0, 1}, mWorkingTextColor{0, 0, 0, 1}, mWorkingWindowColor{0, 0, 0, 1};

public Q_SLOTS:
  void changeLineColor(QColor color);
  void changeTextColor(QColor color);
  void changeWindowColor(QColor color);
  void drawPartialCirclesToggled(bool on);
  void showDSpacingsToggled(bool on);
  void drawSemiCirclesClicked();
  void drawArcsClicked();
  void accept() override;

private:
  void buildForm();

  WrittenFields mWritten;
  QLineEdit *maxGVector, *minStructureFactor;
  QCheckBox *drawCenterSpot, *grayScale, *drawWhiteOnBlack, *drawPartialRings, *indexDiffractionSpots,
      *showDSpacings;
  QRadioButton *drawArcs, *drawSemiCircles, *drawRightSideCircles, *drawLeftSideCircles, *dspacingRealUnits,
      *dspacingReciprocaUnits;
  TColorButton *lineColor, *textColor, *windowColor;
  QDialogButtonBox* buttonBox;
};
