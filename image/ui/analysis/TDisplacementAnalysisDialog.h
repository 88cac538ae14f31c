#pragma once
// "Analyze Displacements": the lattice (u, v and origin, in pixels) and the
// settings of the displacement analysis of peaks against their lattice
// (image/peaks/Displacements.h): the image of the displacements (arrows,
// their magnification and drawing limits, what they show, the averages
// along planes and their components), the tolerance, and the file with its
// options. The extreme displacement lengths of the last analysis are shown
// only.
//
// OK refuses a field that holds no number, naming it; otherwise it writes
// the settings back, and a lattice value only when it was changed by 0.01
// or more. Cancel changes nothing. The two averaged plot types can be
// chosen only while averaging is on, but a choice made before is kept.

#include <QDialog>

struct Lattice2D;

class TDisplacementAnalysisDialog : public QDialog {
  Q_OBJECT

public:
  TDisplacementAnalysisDialog(Lattice2D* lattice, QWidget* parent);

  void accept() override;

public Q_SLOTS:
  // "Average Along Planes": the averaged plot types usable or not.
  void averagePlaneClicked(bool on);

private:
  void fill();

  Lattice2D* mLattice;  // not owned
};

// Runs the dialog on the lattice; true when accepted. What the analysis
// without a window uses (SetDisplacementDialogRunner).
bool RunDisplacementAnalysisDialog(Lattice2D* lattice, void* parent);
