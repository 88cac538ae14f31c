#pragma once
// The image pane of the peak propagation window: the wave (or its working
// copy while it propagates) with its peak list, lattice and selection drawn
// over it, and the peak and lattice commands the window hands to it. The
// pane's peak list is the first 'pkLs' object of its display list, its
// lattice the first 'latt'; a command that finds or fits peaks replaces the
// list (the old one is deleted), and the window then takes the new one.
//
// A complex wave is searched as it is shown: a copy converted by its complex
// display mode (modulus, phase -pi..pi, squared modulus, real or imaginary
// part).

#include "image/ui/dialogs/TImageWidget.h"

class TImage;
class TLattice;
class TPeakList;

class TPropagateImageWidget : public TImageWidget {
  Q_OBJECT

public:
  explicit TPropagateImageWidget(QWidget* parent = nullptr);
  ~TPropagateImageWidget() override;

  // The display list's peak list and lattice, or null.
  TPeakList* PanePeakList() const;
  TLattice* Lattice() const;
  // The peak list of the display list; without one a new list (the caller
  // owns it) of the peaks given with setPeakList, in their order; else null.
  TPeakList* peakList();
  // Copies of the list's peaks, in its order.
  void setPeakList(TPeakList* list);
  // Puts the list at the front of the display list as its current object;
  // a list already there is removed and deleted.
  void replacePeakList(TPeakList* list);
  // The average peak of the pane's peaks (largest first) as a new image
  // (the caller owns it), or null without a peak list or image.
  TImage* doExtractFittedPeakMotif();

public Q_SLOTS:
  void doFindPeaks();
  void doFindPeaksAtLatticePoints(TImage* motif, bool useMotif, float crossCorrelationCutoff);
  void doFitPeaksAsSingleGaussians();
  void doFitPeaksAsDoubleGaussians();
  void doAddLattice();
  void doEditLattice();
  void doFitLattice();
  void doKeepPeaksAtLattice();
  void doKeepPeaksNotAtLattice();
  void doKeepPeaksInSelection();
  void doKeepPeaksNotInSelection();
  void doSavePeaksToStructureFile();
  void doSavePeaksToTextFile();
  void doLoadPeaksFromTextFile();

private:
  // The shown image converted as it is shown when complex (owned by the
  // caller when it differs from the shown image), or the shown image.
  TImage* workingImage(bool& owned) const;
  // Replaces the pane's list with one that holds peaks; an empty or null
  // result (a search or fit that found nothing) is dropped and the pane's
  // list stays. True when the list was replaced.
  bool replaceWithFound(TPeakList* list);
  void removeOutsideSelection(TPeakList* peaks, bool shapedOnly);
  void findVolumePeaks();

  TPeakList* mPeaks = nullptr;
};
