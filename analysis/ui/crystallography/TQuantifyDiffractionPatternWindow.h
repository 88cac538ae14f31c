#pragma once
// "Quantify Diffraction Pattern": measures the spots of a recorded electron
// diffraction pattern and tests them against the plane-group settings. The
// user marks three spots with their indices and refines the reciprocal
// lattice (the three-spot lattice tools); "Find Diffraction Peaks" measures
// one spot at every lattice point in four passes (a motif-free pass, an
// average spot shape from the strongest spots, two passes with it and a
// final one with the refined shape). The measured spots become a
// reflection set, from which the window offers the amplitude residuals of
// the 22 settings ("Test Symmetry"), a table of the reflections symmetrised
// by the chosen setting ("Quantify Pattern"), a symmetrised pattern drawn
// from the spot shape ("Create Symmetrized DP") and a cut-out centred on the
// lattice origin ("Extract Centered Pattern").
//
// The window works on its own copy of the image; every result opens in a
// window of its own, which owns it. The search settings are the
// program-wide ones of the peak searches: the method and criterion chosen
// here become the defaults of the next window. Interface thread only.

#include <QCursor>

#include "analysis/ui/crystallography/LatticeTools.h"
#include "analysis/ui/crystallography/TLatticeImageWidget.h"
#include "gui/TWindow.h"
#include "image/TPeak.h"

class QSignalMapper;
class TDiffractionPeaks;
class TImage;
class TPeakList;

class TQuantifyDiffractionPatternWindow : public TWindow, public TLatticeToolHost {
  Q_OBJECT

public:
  // Over a copy of the image; the parent is not used. Shows itself.
  TQuantifyDiffractionPatternWindow(TImage* image, QWidget* parent = nullptr);
  ~TQuantifyDiffractionPatternWindow() override;

  // ---- the view's questions ----
  int CurrentLatticeTool() const override { return mTools.currentTool; }
  void notifyLatticeDefined() override { mTools.notifyLatticeDefined(); }
  void setCrispRadius() override {}
  QWidget* LatticeForm() override { return this; }
  int CurrentPlaneGroup() const override { return planeGroup; }
  TPeakList* FoundSpots() override { return foundSpots; }
  TImage* AveragePeakMotif() override { return averagePeakMotif; }

  TLatticeImageWidget* View() const { return mView; }
  TLatticeTools& Tools() { return mTools; }

  // The four-pass spot search; leaves foundSpots null when no list results.
  void FindDiffractionPeaks();
  // The reflection set from the found spots (kept as it was without spots
  // or lattice).
  void ExtractReflections();
  // The symmetrised pattern in a window of its own; false (with a message)
  // without reflections. The image is returned to the caller's inspection
  // through lastCreatedPattern until the next call.
  bool CreateNewPattern();
  // The cut-out centred on the lattice origin, in a window of its own; null
  // (and a log line) when the cut-out would leave the image.
  TImage* ExtractCenteredImage();
  void DeleteDiffractionPeaks();

  float peakThreshold = 0.75f;
  short planeGroup = 1;
  TLattice* lattice = nullptr;        // the view's
  TPeakList* foundSpots = nullptr;    // owned
  TDiffractionPeaks* reflectionSet = nullptr;  // owned
  TImage* workingImage = nullptr;     // owned
  TImage* averagePeakMotif = nullptr; // owned
  QString imageName;
  TPeakMotifOptions motifOptions;
  // The last images this window opened (owned by their windows; for the
  // tests and the log, never dereferenced by the window).
  TImage* lastCreatedPattern = nullptr;
  TImage* lastShownMotif = nullptr;

public Q_SLOTS:
  void setCurrentTool(int tool) override;
  void doExtractCenteredImage();
  void doRefineLattice() { mTools.doRefineLattice(); }
  void doDeletePeaks();
  void doDeleteLattice() { mTools.doDeleteLattice(); }
  void doFindPeaks();
  void doCreateNewPattern();
  void doShowAveragePeak();
  void setMeasurementMethod(int index);
  void setMeasurementCriteria(int index);
  void setShowPeaks(bool on);
  void setUseAllPeaks(bool on);
  void setShowLattice(bool on);
  void setPlaneGroup(int index);
  void showExpertSettings();
  void SymmetrizeReflections();
  void CalculateAmplitudeResidual();
  void SetCursor(const QCursor& cursor);

protected:
  void changeEvent(QEvent* event) override;

private:
  void buildForm();
  void connectForm();
  void enable(const char* name, bool on);
  bool checked(const char* name) const;
  // The lattice refinement at a tolerance (the distortion model of the
  // options), cubicTolerance for the cubic fit; warns of a failed cubic fit
  // when asked.
  void refineAt(TPeakArray* spots, float tolerance, float cubicTolerance, bool warnCubic);
  // The spot search with a motif under the distortion model.
  TPeakList* searchWithMotif(TImage* motif);
  void showMotif(TImage* motif);
  QString titled(const char* format) const;

  TDiffractionImageWidget* mView = nullptr;
  QSignalMapper* mToolMapper = nullptr;
  TLatticeTools mTools;
};
