#pragma once
// "Phase Align Processing Window": aligns the images of a stack of a
// periodic object by the phases of their lattice reflections. The user
// marks the reciprocal lattice on the power spectrum of the stack's first
// image (the two-spot lattice tools), chooses the reflections to use and
// presses "Align Stack"; the aligned copy opens in a stack window of its
// own. The stack the window was opened on never changes; a stack that lives
// in its file is read image by image.

#include "analysis/crystallography/StackPhaseAlignment.h"
#include "analysis/ui/crystallography/LatticeTools.h"
#include "analysis/ui/crystallography/TLatticeImageWidget.h"
#include "gui/TWindow.h"

class QSignalMapper;
class TImage;
class TImageStack;

class TPhaseAlignImageStackWindow : public TWindow, public TLatticeToolHost {
  Q_OBJECT

public:
  // Over a copy of the stack (a stack in its file shares the file); the
  // parent is not used. Shows itself.
  TPhaseAlignImageStackWindow(TImageStack* stack, QWidget* parent = nullptr);
  ~TPhaseAlignImageStackWindow() override;

  int CurrentLatticeTool() const override { return mTools.currentTool; }
  void notifyLatticeDefined() override { mTools.notifyLatticeDefined(); }
  void setCrispRadius() override { mTools.setCrispRadius(); }
  QWidget* LatticeForm() override { return this; }

  TLatticeImageWidget* View() const { return mView; }
  int AlignmentType() const { return int(alignmentType); }

  TImageStack* sourceStack = nullptr;  // the copy, owned
  TImage* transform = nullptr;  // the masked transform of image 0, owned

public Q_SLOTS:
  void setCurrentTool(int tool) override;
  void doRefineLattice() { mTools.doRefineLattice(); }
  void doDeleteLattice() { mTools.doDeleteLattice(); }
  void setAlignmentType();
  void setShowLattice(bool on);
  void doAlignImageStack();

protected:
  void changeEvent(QEvent* event) override;

private:
  void buildForm();
  void connectForm();

  TPhaseAlignImageWidget* mView = nullptr;
  QSignalMapper* mToolMapper = nullptr;
  TLatticeTools mTools;
  PhaseAlignmentPeaks alignmentType = PhaseAlignmentPeaks::Basis;
};
