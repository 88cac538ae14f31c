// The image window's peak commands: Find Peaks (the criteria dialog, then
// the search of the image or of the real copy a complex image shows, inside
// the selection's rectangle and trimmed to a polygon or oval selection), and
// the removal of the peaks outside or inside the selection. On a section
// the volume is searched and keeps the peaks, shown as crosses. The window's
// peak list is the first 'pkLs' object of its display list; a new search
// replaces it, even with an empty result.

#include <QPointer>

#include <memory>

#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "image/Peak3DTools.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TPeak.h"
#include "image/TSectionImage.h"
#include "image/TSelection.h"
#include "image/peaks/PeakSearchEntry.h"
#include "image/ui/window/ImageWindowStates.h"
#include "image/ui/window/TImageWindow.h"

namespace {

constexpr unsigned int kPeakListType = FourCharCode("pkLs");

bool trimsToItsShape(TObject* selection) {
  const unsigned int kind = selection->GetType();
  return kind == FourCharCode("psel") || kind == FourCharCode("osel");
}

} // namespace

TPeakList* TImageWindow::GetPeakList() const {
  TDisplayObjectList* list = GetDisplayList();
  return list ? dynamic_cast<TPeakList*>(list->GetObjectOfType(kPeakListType, 0)) : nullptr;
}

bool TImageWindow::handlePeakCommand(unsigned int code) {
  switch (code) {
  case FourCharCode("FPks"): doFindPeaks(); return true;
  // The menu's "Remove Peaks Outside Selection" sends KPSe, "Remove Peaks
  // Inside Selection" RPSe: each does what its item says.
  case FourCharCode("KPSe"): doKeepPeaksInSelection(); return true;
  case FourCharCode("RPSe"): doKeepPeaksNotInSelection(); return true;
  default: return false;
  }
}

bool TImageWindow::peakCommandStatus(unsigned int code, bool& enabled) {
  const ImageWindowState s = StateOf(*this);
  switch (code) {
  // A section's peaks are its volume's, found by the volume search.
  case FourCharCode("FPks"): enabled = s.image && s.realSpace; return true;
  case FourCharCode("KPSe"):
  case FourCharCode("RPSe"): enabled = s.plain && s.hasPeakList && s.hasSelection; return true;
  default: return false;
  }
}

void TImageWindow::replacePeakList(TPeakList* peaks) {
  // The list owns its objects: removing the old peaks deletes them.
  if (TPeakList* old = GetPeakList()) GetDisplayList()->RemoveObject(old);
  AddObject(peaks);
}

void TImageWindow::findVolumePeaks() {
  auto* section = dynamic_cast<TSectionImage*>(mImage);
  TImage3D* volume = section ? section->volume : nullptr;
  if (!volume) return;
  // The search keeps the interface going: the window may close meanwhile.
  // The volume is held until the result is attached, or let go with it.
  QPointer<TImageWindow> self(this);
  VolumeHold hold(volume);
  std::unique_ptr<TListArray<TPeak3D>> peaks(FindPeaksInImageVolume(volume));
  if (!peaks || !self || !isVisible() || mImage != section || section->volume != volume) return;
  if (auto* selection = dynamic_cast<TSelection*>(GetSelection())) RemovePeaksOutsideSelection(peaks.get(), selection);
  volume->SetPeakList(peaks.release());
  volume->showPeaks = 1;
  UpdateWindow();
}

void TImageWindow::doFindPeaks() {
  if (!mImage) return;
  if (mImage->GetType() == FourCharCode("sect")) {
    findVolumePeaks();
    return;
  }
  TSelection* selection = dynamic_cast<TSelection*>(GetSelection());
  TPeakList* peaks = FindPeaksInImage(mImage, selection ? &selection->selectionRect : nullptr);
  if (!peaks) return;
  if (selection && trimsToItsShape(selection)) peaks->RemovePeaksOutside(selection);
  replacePeakList(peaks);
  UpdateWindow();
}

void TImageWindow::doKeepPeaksInSelection() {
  TPeakList* peaks = GetPeakList();
  auto* selection = dynamic_cast<TSelection*>(GetSelection());
  if (!peaks || !selection) return;
  peaks->RemovePeaksOutside(selection);
  UpdateWindow();
}

void TImageWindow::doKeepPeaksNotInSelection() {
  TPeakList* peaks = GetPeakList();
  auto* selection = dynamic_cast<TSelection*>(GetSelection());
  if (!peaks || !selection) return;
  peaks->RemovePeaksInside(selection);
  UpdateWindow();
}
