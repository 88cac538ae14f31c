// The image window's lattice commands: Add Lattice (a new lattice at a
// default place), Edit Lattice (its dialog), Fit Lattice (the starting
// lattice and tolerance in a dialog, then refinements against the window's
// peaks, inside the selection, until the residual settles), Keep Only Peak
// at Lattice Points and Remove Peaks at Lattice Points, Analyze
// Displacements from Lattice (lists, file and arrows of how far the peaks lie
// from their lattice points); and the lattice tool's press. The window's lattice is the first 'latt' object of its
// display list; several may exist.

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/drawing/CurrentTool.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "gui/PromptDialogs.h"
#include "gui/TInfoWindow.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/TPeakArray.h"
#include "image/TSelection.h"
#include "image/peaks/Displacements.h"
#include "image/peaks/TLattice.h"
#include "image/ui/window/ImageWindowStates.h"
#include "image/ui/window/TImageWindow.h"

namespace {

constexpr unsigned int kLatticeType = FourCharCode("latt");
// The tolerance the lattice filters propose, in lattice units.
constexpr float kFilterTolerance = 0.15f;

} // namespace

TLattice* TImageWindow::GetLattice() const {
  TDisplayObjectList* list = GetDisplayList();
  return list ? dynamic_cast<TLattice*>(list->GetObjectOfType(kLatticeType, 0)) : nullptr;
}

bool TImageWindow::handleLatticeCommand(unsigned int code) {
  switch (code) {
  case FourCharCode("ALtc"): doAddLattice(); return true;
  case FourCharCode("ELtc"): doEditLattice(); return true;
  case FourCharCode("FLtc"): doFitLattice(); return true;
  // The menu's "Keep Only Peak at Lattice Points" sends RmPL, "Remove Peaks
  // at Lattice Points" KPLa: each does what its item says.
  case FourCharCode("RmPL"): doKeepPeaksAtLattice(); return true;
  case FourCharCode("KPLa"): doKeepPeaksNotAtLattice(); return true;
  case FourCharCode("adsp"): doAnalyzePeakDisplacements(); return true;
  default: return false;
  }
}

bool TImageWindow::latticeCommandStatus(unsigned int code, bool& enabled) {
  const ImageWindowState s = StateOf(*this);
  switch (code) {
  case FourCharCode("ALtc"): enabled = s.image; return true;
  case FourCharCode("ELtc"): enabled = s.hasLattice; return true;
  case FourCharCode("FLtc"):
  case FourCharCode("RmPL"):
  case FourCharCode("KPLa"):
  case FourCharCode("adsp"): enabled = s.plain && s.hasLattice && s.hasPeakList; return true;
  default: return false;
  }
}

void TImageWindow::doAddLattice() {
  if (!mImage) return;
  DeselectAllObjects();
  QPoint at(7 * mImage->mWidth / 16, mImage->mHeight / 2);
  auto* lattice = new TLattice(at, mImage);
  AddObject(lattice);
  SetCurrentTool(kPointerTool);
  UpdateWindow();
}

void TImageWindow::createLattice(QPoint press) {
  if (!mImage) return;
  DeselectAllObjects();
  // The lattice tool replaces the window's lattice.
  if (TLattice* old = GetLattice()) {
    if (GetCurrentObject() == old) SetCurrentObject(nullptr);
    if (mTargetObject == old) mTargetObject = nullptr;
    GetDisplayList()->RemoveObject(old);
  }
  auto* lattice = new TLattice(press, mImage);
  lattice->Select(true);
  AddObject(lattice);
  lattice->Select(true);
  mTargetObject = lattice;
  SetCurrentObject(lattice);
  SetCurrentTool(kPointerTool);
}

void TImageWindow::doEditLattice() {
  TLattice* lattice = GetLattice();
  if (!lattice) return;
  lattice->EditLatticeParameters();
  UpdateWindow();
  WriteObjectInfo(lattice);
}

void TImageWindow::doFitLattice() {
  TLattice* lattice = GetLattice();
  TPeakList* peaks = GetPeakList();
  if (!lattice || !peaks) return;
  if (!FitLatticeToPeaks(lattice, peaks, GetSelection(), this)) return;
  if (GetSelection()) {
    SetSelection(nullptr);
    selectionChanged();
  }
  UpdateWindow();
  WriteObjectInfo(lattice);
}

bool FilterPeaksByLattice(TLattice* lattice, TPeakList* peaks, bool keep, QWidget* parent) {
  if (!lattice || !peaks) return false;
  float tolerance = kFilterTolerance;
  const char* message = keep ? "Enter Max. Distance From Lattice to keep Peak "
                             : "Enter Closest Distance From Lattice to remove Peak ";
  if (!GetRealNumber(message, " Enter Tolerance (relative lattice unit):", tolerance, parent)) return false;
  if (keep) peaks->KeepPeaksAtLatticePoints(lattice, tolerance);
  else peaks->RemovePeaksAtLatticePoints(lattice, tolerance);
  return true;
}

void TImageWindow::doKeepPeaksAtLattice() {
  if (FilterPeaksByLattice(GetLattice(), GetPeakList(), true, this)) UpdateWindow();
}

void TImageWindow::doKeepPeaksNotAtLattice() {
  if (FilterPeaksByLattice(GetLattice(), GetPeakList(), false, this)) UpdateWindow();
}

void TImageWindow::doAnalyzePeakDisplacements() {
  TLattice* lattice = GetLattice();
  TPeakList* peaks = GetPeakList();
  if (!lattice || !peaks) return;
  // Inside the selection's rectangle (rounded to whole pixels), whatever its shape.
  std::unique_ptr<TPeakArray> array;
  if (auto* selection = dynamic_cast<TSelection*>(GetSelection())) {
    TRect rect(selection->selectionRect);
    array = std::make_unique<TPeakArray>(peaks, &rect);
  } else {
    array = std::make_unique<TPeakArray>(peaks, nullptr);
  }
  AnalyseDisplacements(array.get(), lattice);
  array.reset();
  if (GetSelection()) {
    SetSelection(nullptr);
    selectionChanged();
  }
  DoUpdate();
}

void TImageWindow::AnalyseDisplacements(TPeakArray* peaks, TLattice* lattice) {
  if (!peaks || !lattice || !mImage) return;
  Lattice2D values = Lattice2DFrom(*lattice);
  if (DisplacementDialogRunner ask = GetDisplacementDialogRunner(); ask && !ask(&values, this)) return;
  gHeight = mImage->GetArray() ? mImage->GetArray()->height : mImage->mHeight;
  DisplacementAnalysis analysis = RunDisplacementAnalysis(peaks, values);
  if (!analysis.vectors) return;

  auto* copy = new TImage(mImage, nullptr);
  if (gUseBlankBackground && copy->GetArray()) {
    TArray* a = copy->GetArray();
    std::fill(a->data, a->data + a->FloatCount(), 0.0f);
    a->InvalidateStatistics();
    copy->mWhiteBackground = true;
  }
  // The title in at most 255 bytes of UTF-8, cut at a whole character.
  QByteArray title = QString("Displacement Vectors for %1").arg(mImage->GetName()).toUtf8();
  if (title.size() > 255) {
    int cut = 255;
    while (cut > 0 && (uchar(title[cut]) & 0xC0) == 0x80) --cut;
    title.truncate(cut);
  }
  copy->SetName(QString::fromUtf8(title));
  copy->Display(nullptr, nullptr);
  auto* window = dynamic_cast<TImageWindow*>(copy->GetWindow());
  if (!window) {
    if (!copy->GetWindow()) delete copy;
    return;
  }
  window->setWindowTitle(QString::fromUtf8(title));
  window->AddObject(analysis.vectors.release());
  window->DoUpdate();
  window->show();
  window->raise();
  window->activateWindow();
}
