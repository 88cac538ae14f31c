#pragma once
// The option dialogs of the two calculations that sum image intensities:
// TFrozenPhononsDialog (specimen configurations of a frozen-phonon run and
// which intermediate results to show) and TIncoherentImagesDialog (sampling
// of the beam spread and the energy spread, and the unit cells each summed
// image shows). Every opening starts from the form's initial values; the
// caller reads the getters after an accepted run. OK refuses counts the
// calculations cannot use and keeps the dialog open.

#include <QDialog>

class TFrozenPhononsDialog : public QDialog {
  Q_OBJECT

public:
  explicit TFrozenPhononsDialog(QWidget* parent);

  int numConfigurations() const;
  bool showIndividualPotentials() const;
  bool showAveragePotential() const;
  bool showExitWaves() const;

  void accept() override;
};

class TIncoherentImagesDialog : public QDialog {
  Q_OBJECT

public:
  explicit TIncoherentImagesDialog(QWidget* parent);

  int numTiltBins() const;
  int numFocusConfigs() const;
  int nX() const;
  int nY() const;

  void accept() override;
};

// The text of a line edit as a decimal integer: white space around it is
// ignored and a sign is allowed; a text that is no integer, or does not fit
// an int, reads as 0.
int ReadIntegerField(const QString& text);
// The text as a float with a point as decimal separator; 0 when it is no number.
float ReadFloatField(const QString& text);
