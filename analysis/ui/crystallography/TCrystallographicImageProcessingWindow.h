#pragma once
// "Crystallographic Image Processing": the short road from a high-resolution
// image to its symmetrised motif. The window Hanning-masks and transforms
// its copy of the image and shows the power spectrum; the user marks two
// spots with their indices and refines the lattice (the lattice tools), and
// "Find Motif" measures the Fourier coefficients at the lattice points and
// opens a motif window on them, where the plane groups are tested. "Find
// Motif" serves once per refined lattice.

#include <QPointer>

#include "analysis/ui/crystallography/LatticeTools.h"
#include "analysis/ui/crystallography/TLatticeImageWidget.h"
#include "analysis/ui/crystallography/TMotifWindow.h"
#include "gui/TWindow.h"

class QSignalMapper;
class TImage;

class TCrystallographicImageProcessingWindow : public TWindow, public TLatticeToolHost {
  Q_OBJECT

public:
  // Takes over the image (even width and height) and shows itself; the
  // parent is not used.
  explicit TCrystallographicImageProcessingWindow(TImage* image, QWidget* parent = nullptr);
  ~TCrystallographicImageProcessingWindow() override;

  // ---- the view's questions ----
  int CurrentLatticeTool() const override { return mTools.currentTool; }
  void notifyLatticeDefined() override { mTools.notifyLatticeDefined(); }
  void setCrispRadius() override { mTools.setCrispRadius(); }
  QWidget* LatticeForm() override { return this; }

  TLatticeImageWidget* View() const { return mView; }
  TLatticeTools& Tools() { return mTools; }
  // The motif window "Find Motif" opened last (it lives on its own).
  TMotifWindow* LastMotifWindow() const { return mLastMotif.data(); }

  TImage* transform = nullptr;
  double reciprocalCalibration = 1.0;
  int reciprocalUnit = 3;

public Q_SLOTS:
  void setCurrentTool(int tool) override;
  void doRefineLattice() { mTools.doRefineLattice(); }
  void doDeleteLattice() { mTools.doDeleteLattice(); }
  void doFindMotif();
  void setShowLattice(bool on);

protected:
  void changeEvent(QEvent* event) override;

private:
  void buildForm();
  void connectForm();

  TCrispImageWidget* mView = nullptr;
  QSignalMapper* mToolMapper = nullptr;
  TLatticeTools mTools;
  QString mImageName;
  float mMean = 0.0f;
  QPointer<TMotifWindow> mLastMotif;
};
