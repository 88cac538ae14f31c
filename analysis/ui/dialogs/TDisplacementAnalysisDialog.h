#pragma once
// "Analyze Displacements": the lattice (U, V and origin, in pixels) and the
// settings of the displacement analysis of peaks against their lattice
// (image/peaks/Displacements.h): the tolerance, the plane averages and
// their direction and components, the file, the arrows with their
// magnification and drawing limits, and what they show. The extreme
// displacement lengths of the last analysis are shown only.
//
// OK writes the settings back, and the lattice values only when one of them
// was changed by 0.01 or more; Cancel changes nothing. The two plot types
// of plane averages can be chosen only while averaging is on, but a choice
// made before is kept.

#include <QDialog>

struct Lattice2D;

class TDisplacementAnalysisDialog : public QDialog {
  Q_OBJECT

public:
  TDisplacementAnalysisDialog(Lattice2D* lattice, QWidget* parent);

  void accept() override;

private:
  void averagingChanged(bool on);

  Lattice2D* mLattice;  // not owned
};

// Runs the dialog on the lattice; true when accepted. What the analysis
// without a window uses (SetDisplacementDialogRunner).
bool RunDisplacementAnalysisDialog(Lattice2D* lattice, void* parent);
