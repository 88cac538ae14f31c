#pragma once
// "Adjustable Parameters": the expert settings of the diffraction spot
// search, edited on the quantification window's record (TPeakMotifOptions):
// saturation level, off-lattice tolerance, motif base level, motif and mask
// size, bi-weight censor value and iterations, and the lattice-fit,
// background and bi-weight switches. The dialog only writes the record;
// the window copies it into the search's criteria.
//
// OK refuses, naming the field, a text that is not a number, a saturation
// or censor value not above 0, a motif or mask size outside (0, 1] and
// fewer than 1 iteration; the dialog then stays open and the record is left
// as it was. Cancel changes nothing.

#include <QDialog>

struct TPeakMotifOptions;

class TPeakMotifDialog : public QDialog {
  Q_OBJECT
public:
  TPeakMotifDialog(TPeakMotifOptions* options, QWidget* parent);
  void accept() override;

private:
  TPeakMotifOptions* mOptions;  // not owned
};
