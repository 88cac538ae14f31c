#pragma once
// "Complex Output Options": which real quantity of a complex exit wave to
// show or write (the wave itself, its intensity, amplitude or phase), the
// range of its phases, and whether exit waves are limited in resolution.
// The quantity is read by the caller from complexType after the dialog has
// run (after Cancel it is the type passed in); the phase range and the
// resolution limit are the program-wide exit-wave settings of the
// simulation (gExitWavePhaseScaleZeroToTwoPi, gExitWFResolutionLimited,
// gExitWFResolution), which OK writes directly.
//
// The limit is held in 1/Å and shown as a distance in Å with two decimals;
// it is replaced only when the user changed the shown text, so that a value
// shown rounded (0.33 Å for 3.0 1/Å) does not replace the limit when read
// back.

#include <QDialog>
#include <QString>

class TComplexOutputDialog : public QDialog {
  Q_OBJECT

public:
  // type: the quantity chosen last time (0 complex, 1 intensity, 2 amplitude,
  // 3 phase).
  TComplexOutputDialog(short type, QWidget* parent);

  void accept() override;

  short complexType;      // the chosen quantity
  float resolutionLimit;  // 1/Å, the limit in force when the dialog opened

private:
  QString mShownLimit;  // the text the resolution field was given
};
