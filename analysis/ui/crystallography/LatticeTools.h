#pragma once
// The lattice tools of the crystallographic windows: choosing a tool, and
// defining, refining and deleting the reciprocal lattice from the spots the
// user marked in the window's lattice view. Two-spot windows (Fourier
// analysis, image processing, stack phase alignment) solve a* and b* about
// the centre of the transform and take the crisp radius as the aperture;
// the diffraction-pattern window solves origin, a* and b* from three spots.
// A window builds one TLatticeTools over its form and its view and wires
// its slots to it; the form's controls are found by object name.
//
// The lattice and the spot record belong to the view; lattice and
// crispRecord/eddRecord here are borrowed copies refreshed from the view
// before each operation. Messages are modal boxes (PutMessage), results go
// to the log (Report). Interface thread only.

#include <functional>

#include "analysis/ui/crystallography/LatticeRecords.h"

class QWidget;
class TImage;
class TLattice;
class TLatticeImageWidget;
class TLatticeToolHost;

enum class LatticeWindowKind { FourierAnalysis, ImageProcessing, PhaseAlign, Quantification };

// The transform the two-spot windows work on, made in place from their
// image copy: the mean kept in the image (and returned), the Hanning
// window, the forward transform with coefficient (0, 0) cleared. The
// reciprocal calibration per pixel and its unit come back with 1/nm given
// as 1/Å.
float PrepareLatticeTransform(TImage* image, double& reciprocalCalibration, int& reciprocalUnit);

class TLatticeTools {
public:
  TLatticeTools(LatticeWindowKind kind, QWidget* form, TLatticeImageWidget* view);
  // The view, when the form is built after the tools.
  void SetView(TLatticeImageWidget* view) { mView = view; }
  // The transform shown in the view of a two-spot window (zooming allowed,
  // 2 1/Å across the half view), the window answering the view's
  // questions, and the view taken as the tools' own; the transform and
  // calibration become the tools'.
  void ShowTransform(TLatticeImageWidget* view, TLatticeToolHost* host, TImage* image, double calibration, int unit);

  // Tool ids: 0 none, 1 "g1", 2 "g2", 3 "radius" (quantification: "g3"),
  // 4 "addPeak" and 5 "deletePeak" (quantification).
  void setCurrentTool(int toolType);
  // Both spots are marked: "findLattice" becomes usable.
  void notifyLatticeDefined();
  // The crisp radius of the record becomes the aperture.
  void setCrispRadius();
  // "findLattice": reads the indices, defines and refines the lattice and
  // shows its parameters.
  void doRefineLattice();
  void doDeleteLattice();
  // "showLattice": kept, and the view's lattice drawn or not when it has one.
  void setShowLattice(bool on);
  bool DefineCRISPLattice();
  bool RefineCRISPLattice();
  bool DefineEDDLattice();
  void RefineEDDLattice();
  // Fourier window: selects the row of the reflection table.
  void selectPeakInPeakTable(int row);

  int currentTool = 0;
  // The current tool was chosen by a press of its own button (its button was
  // checked by that press); false when the window moved on to it by itself
  // (after a spot was marked), so that the user's press on it arms it.
  bool toolPressed = false;
  TCRISPRecord* crispRecord = nullptr;
  TEDDRecord* eddRecord = nullptr;
  TLattice* lattice = nullptr;
  bool latticeShown = false;
  TImage* transform = nullptr;
  double reciprocalCalibration = 1.0;
  int reciprocalUnit = 3;
  // Called after a tool change or a deletion where the window repaints.
  std::function<void()> repaintWindow;

private:
  template <class T> T* control(const char* name) const;
  void enable(const char* name, bool on) const;
  void check(const char* name, bool on) const;
  void setText(const char* name, const char* text) const;
  int readIndex(const char* name) const;
  const char* toolButton(int tool) const;
  void setToolCursor(int tool, bool again);
  void refresh();
  void showTwoSpotParameters();
  void showThreeSpotParameters();
  void offerPlaneGroups();
  bool refineFourierLattice();

  LatticeWindowKind mKind;
  QWidget* mForm;
  TLatticeImageWidget* mView;
};
