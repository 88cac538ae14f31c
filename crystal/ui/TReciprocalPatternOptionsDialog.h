#pragma once
// The options of the reciprocal lattice a crystal view draws (a SAD pattern
// of the crystal): the central spot radius in pixels, which scales the
// spot-size setting, the excitation-error and g limits, what is drawn, the
// disk-radius lock and three colours. The crystal views open it from
// "Reciprocal Lattice Options...". The two toggles act at once; the rest
// waits for OK. A field the user did not edit keeps the pattern's value.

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

class TReciprocalPatternOptionsDialog : public QDialog {
  Q_OBJECT

public:
  TReciprocalPatternOptionsDialog(TRecipLattice* lattice, QWidget* parent);
  void initialize();

  TRecipLattice* mLattice = nullptr;
  TRGBColor mWorkingLineColor{0, 0, 0, 1}, mWorkingTextColor{0, 0, 0, 1}, mWorkingSpotColor{0, 0, 0, 1};

public Q_SLOTS:
  void accept() override;
  void changeLineColor(QColor color);
  void changeTextColor(QColor color);
  void changeSpotColor(QColor color);
  void drawKikuchiLinesToggled(bool on);
  void showDSpacingsToggled(bool on);

private:
  void buildForm();

  WrittenFields mWritten;
  QLineEdit *diskRadius, *maxExcitationError, *maxGVector, *minStructureFactor, *diskRadius2;
  QCheckBox *lockDiskRadius, *indexDiffractionSpots, *includeStructureFactors, *showDSpacings, *drawKikuchiLines,
      *includeHOLZLines, *indexKikuchiLines;
  QRadioButton *dspacingRealUnits, *dspacingReciprocaUnits;
  TColorButton *spotColor, *textColor, *lineColor;
  QDialogButtonBox* buttonBox;
};
