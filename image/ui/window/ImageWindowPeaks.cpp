// The image window's peak commands: Find Peaks (the criteria dialog, then
// the search of the image or of the real copy a complex image shows, inside
// the selection's rectangle and trimmed to a polygon or oval selection), the
// removal of the peaks outside or inside the selection, the Gaussian fits of
// the peaks (single, or in pairs) with their option dialogs, and loading and
// saving peak files. On a section the volume is searched and keeps the
// peaks, shown as crosses. The window's peak list is the first 'pkLs' object
// of its display list; a new search, fit or load replaces it (a search even
// with an empty result).

#include <QPointer>

#include <memory>

#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "image/Peak3DTools.h"
#include "image/PeakFiles.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TPeak.h"
#include "image/TSectionImage.h"
#include "image/TSelection.h"
#include "image/peaks/PeakListFits.h"
#include "image/peaks/PeakSearchEntry.h"
#include "image/ui/dialogs/PeakFitDialogs.h"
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
  case FourCharCode("FPGa"): doFitPeaksAsSingleGaussians(); return true;
  case FourCharCode("FP2F"): doFitPeaksAsDoubleGaussians(); return true;
  case FourCharCode("LPks"): doLoadPeaksFromTextFile(); return true;
  case FourCharCode("sPkT"): doSavePeaksToTextFile(); return true;
  case FourCharCode("sPkA"): doSavePeaksToStructureFile(); return true;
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
  case FourCharCode("FPGa"):
  case FourCharCode("FP2F"): enabled = s.plain && s.hasPeakList; return true;
  case FourCharCode("LPks"): enabled = s.plain || s.section; return true;
  case FourCharCode("sPkT"):
  case FourCharCode("sPkA"): {
    if (s.section) {
      const TImage3D* volume = mImage ? mImage->mImage3D : nullptr;
      enabled = volume && volume->peaks && volume->peaks->count > 0;
      return true;
    }
    TPeakList* peaks = s.plain ? GetPeakList() : nullptr;
    enabled = peaks && peaks->NumberOfPeaks() > 0;
    return true;
  }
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

void TImageWindow::doFitPeaksAsSingleGaussians() {
  TPeakList* peaks = GetPeakList();
  if (!mImage || !peaks) {
    PutMessage("No peaks to fit");
    return;
  }
  {
    TFitSingleGaussianPeaksDialog dialog(&gSinglePeakFitRec, this);
    if (dialog.exec() != QDialog::Accepted) return;
  }
  TPeakList* fitted = FitPeaksAsSingleGaussians(mImage, peaks);
  if (!fitted) return;
  replacePeakList(fitted);
  UpdateWindow();
}

void TImageWindow::doFitPeaksAsDoubleGaussians() {
  TPeakList* peaks = GetPeakList();
  if (!mImage || !peaks) {
    PutMessage("No peaks to fit");
    return;
  }
  {
    TFitDoubleGaussianPeaksDialog dialog(&gDoublePeakFitRec, this);
    if (dialog.exec() != QDialog::Accepted) return;
  }
  TPeakList* fitted = gDoublePeakFitRec.equalSigma ? FitPeaksAsDoubleGaussians(mImage, peaks)
                                                   : FitPeaksAsDoubleGaussians2(mImage, peaks);
  if (!fitted) {
    PutMessage("No double peaks fitted");
    return;
  }
  replacePeakList(fitted);
  UpdateWindow();
}

TImage3D* TImageWindow::shownVolume() const {
  return mImage && mImage->GetType() == FourCharCode("sect") ? mImage->mImage3D : nullptr;
}

void TImageWindow::doLoadPeaksFromTextFile() {
  if (!mImage) return;
  if (mImage->GetType() == FourCharCode("sect")) {
    TImage3D* volume = shownVolume();
    TListArray<TPeak3D>* peaks = volume ? Read3DPeakListFromFile(QString()) : nullptr;
    if (!peaks) return;
    volume->SetPeakList(peaks);
    volume->showPeaks = 1;
    UpdateWindow();
    return;
  }
  std::unique_ptr<TImage> read(ReadPeakListFromFile(QString()));
  if (!read || !read->GetArray()) return;
  const TArray& rows = *read->GetArray();
  auto* peaks = new TPeakList;
  // Adding each at the front, from the last row up, keeps the file's order.
  for (int r = rows.height - 1; r >= 0; --r) {
    const float* row = rows.data + int64_t(r) * rows.width;
    TPeak peak(row[0], row[1], row[2]);
    peaks->AddPeak(peak);
  }
  replacePeakList(peaks);
  UpdateWindow();
}

void TImageWindow::doSavePeaksToTextFile() {
  if (TImage3D* volume = shownVolume())
    Save3DPeaksAsTextFile(volume);
  else if (TPeakList* peaks = GetPeakList())
    peaks->SaveAsTextFile();
}

void TImageWindow::doSavePeaksToStructureFile() {
  if (TImage3D* volume = shownVolume())
    Save3DPeaksAsQuorinFile(volume);
  else if (TPeakList* peaks = GetPeakList())
    peaks->SaveAsQuorixFile();
}
