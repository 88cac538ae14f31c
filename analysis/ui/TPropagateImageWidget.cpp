#include "analysis/ui/TPropagateImageWidget.h"

#include <memory>

#include "core/drawing/CurrentTool.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "gui/TInfoWindow.h"
#include "image/PeakFiles.h"
#include "image/PeakMaxima3D.h"
#include "image/TArray3D.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TPeak.h"
#include "image/TPeakArray.h"
#include "image/TSectionImage.h"
#include "image/TSelection.h"
#include "image/peaks/AveragePeaks.h"
#include "image/peaks/LatticePeaks.h"
#include "image/peaks/PeakListFits.h"
#include "image/peaks/PeakSearchEntry.h"
#include "image/peaks/TLattice.h"
#include "image/ui/dialogs/PeakFitDialogs.h"
#include "image/ui/window/TImageWindow.h"

namespace {

constexpr unsigned int kPeakListType = FourCharCode("pkLs");
constexpr unsigned int kLatticeType = FourCharCode("latt");

bool IsShaped(TSelection* selection) {
  const unsigned int kind = selection->GetType();
  return kind == FourCharCode("psel") || kind == FourCharCode("osel");
}

} // namespace

TPropagateImageWidget::TPropagateImageWidget(QWidget* parent) : TImageWidget(parent) {
  setFocusPolicy(Qt::ClickFocus);
}

TPropagateImageWidget::~TPropagateImageWidget() { delete mPeaks; }

TPeakList* TPropagateImageWidget::PanePeakList() const {
  TDisplayObjectList* list = GetDisplayList();
  return list ? dynamic_cast<TPeakList*>(list->GetObjectOfType(kPeakListType, 0)) : nullptr;
}

TLattice* TPropagateImageWidget::Lattice() const {
  TDisplayObjectList* list = GetDisplayList();
  return list ? dynamic_cast<TLattice*>(list->GetObjectOfType(kLatticeType, 0)) : nullptr;
}

TPeakList* TPropagateImageWidget::peakList() {
  if (TPeakList* list = PanePeakList()) return list;
  if (!mPeaks) return nullptr;
  auto* copy = new TPeakList;
  for (int i = mPeaks->NumberOfPeaks() - 1; i >= 0; --i)
    if (TPeak* peak = mPeaks->GetPeak(i)) copy->AddPeak(*peak);
  return copy;
}

void TPropagateImageWidget::setPeakList(TPeakList* list) {
  delete mPeaks;
  mPeaks = nullptr;
  if (!list) return;
  mPeaks = new TPeakList;
  for (int i = list->NumberOfPeaks() - 1; i >= 0; --i)
    if (TPeak* peak = list->GetPeak(i)) mPeaks->AddPeak(*peak);
}

void TPropagateImageWidget::replacePeakList(TPeakList* list) {
  if (TPeakList* old = PanePeakList()) {
    if (GetCurrentObject() == old) SetCurrentObject(nullptr);
    GetDisplayList()->RemoveObject(old);
  }
  if (list) AddObject(list);
  update();
}

bool TPropagateImageWidget::replaceWithFound(TPeakList* list) {
  if (!list || list->NumberOfPeaks() == 0) {
    delete list;
    return false;
  }
  replacePeakList(list);
  return true;
}

TImage* TPropagateImageWidget::workingImage(bool& owned) const {
  owned = false;
  TImage* shown = GetShownImage();
  if (!shown || !shown->IsComplex()) return shown;
  TImage* copy = RealPeakSearchCopy(shown);
  owned = copy != nullptr;
  return copy;
}

void TPropagateImageWidget::removeOutsideSelection(TPeakList* peaks, bool shapedOnly) {
  auto* selection = dynamic_cast<TSelection*>(GetSelection());
  if (!peaks || !selection) return;
  if (!shapedOnly || IsShaped(selection)) peaks->RemovePeaksOutside(selection);
}

void TPropagateImageWidget::findVolumePeaks() {
  auto* section = dynamic_cast<TSectionImage*>(GetShownImage());
  TImage3D* volume = section ? section->volume : nullptr;
  if (!volume || !volume->array) return;
  const float lowest = volume->array->Min(nullptr, nullptr, nullptr);
  const float highest = volume->array->Max(nullptr, nullptr, nullptr);
  std::unique_ptr<TListArray<TPeak3D>> peaks(
      ExperimentalFindMaxima(volume, lowest + 0.8f * (highest - lowest), highest, 0.0f));
  if (peaks && peaks->count > 0) {
    volume->SetPeakList(peaks.release());
    // The section draws them: the search is seen where it was asked for.
    volume->showPeaks = 1;
  }
  update();
}

void TPropagateImageWidget::doFindPeaks() {
  TImage* shown = GetShownImage();
  if (!shown) return;
  if (shown->GetType() == FourCharCode("sect")) {
    findVolumePeaks();
    return;
  }
  bool owned = false;
  TImage* image = workingImage(owned);
  auto* selection = dynamic_cast<TSelection*>(GetSelection());
  TPeakList* peaks = FindPeaksInImage(image, selection ? &selection->selectionRect : nullptr);
  if (owned) delete image;
  if (!peaks) return;
  removeOutsideSelection(peaks, true);
  replaceWithFound(peaks);
}

void TPropagateImageWidget::doFindPeaksAtLatticePoints(TImage* motif, bool useMotif, float crossCorrelationCutoff) {
  TLattice* lattice = Lattice();
  if (!lattice) {
    PutMessage("No Lattice has been defined");
    return;
  }
  bool owned = false;
  TImage* image = workingImage(owned);
  if (!image) return;
  TPeakList* peaks = !motif || !useMotif ? FindPeaksAlongLattice(image, lattice, short(2))
                                         : FindPeaksAlongLattice(image, lattice, motif, crossCorrelationCutoff);
  if (owned) delete image;
  if (!peaks) return;
  removeOutsideSelection(peaks, false);
  replaceWithFound(peaks);
}

TImage* TPropagateImageWidget::doExtractFittedPeakMotif() {
  TPeakList* peaks = PanePeakList();
  if (!peaks || !GetShownImage()) return nullptr;
  std::unique_ptr<TPeakArray> array(new TPeakArray(peaks, nullptr));
  array->Sort(kSortDecreasing);
  bool owned = false;
  TImage* image = workingImage(owned);
  TImage* motif = FindAveragePeak(image, Lattice(), array.get(), 5);
  if (owned) delete image;
  return motif;
}

void TPropagateImageWidget::doFitPeaksAsSingleGaussians() {
  TPeakList* peaks = PanePeakList();
  if (!peaks || !GetShownImage()) return;
  {
    TFitSingleGaussianPeaksDialog dialog(&gSinglePeakFitRec, this);
    if (dialog.exec() != QDialog::Accepted) return;
  }
  replaceWithFound(FitPeaksAsSingleGaussians(GetShownImage(), peaks));
}

void TPropagateImageWidget::doFitPeaksAsDoubleGaussians() {
  TPeakList* peaks = PanePeakList();
  if (!peaks || !GetShownImage()) return;
  {
    TFitDoubleGaussianPeaksDialog dialog(&gDoublePeakFitRec, this);
    if (dialog.exec() != QDialog::Accepted) return;
  }
  const bool equalSigma = gDoublePeakFitRec.equalSigma || mOptionDown;
  TPeakList* fitted = equalSigma ? FitPeaksAsDoubleGaussians(GetShownImage(), peaks)
                                 : FitPeaksAsDoubleGaussians2(GetShownImage(), peaks);
  if (!replaceWithFound(fitted)) PutMessage("No double peaks fitted");
}

void TPropagateImageWidget::doAddLattice() {
  TImage* shown = GetShownImage();
  if (!shown) return;
  DeselectAllObjects();
  QPoint at(shown->mWidth * 7 / 16, shown->mHeight / 2);
  AddObject(new TLattice(at, shown));
  SetCurrentTool(kPointerTool);
  update();
}

void TPropagateImageWidget::doEditLattice() {
  TLattice* lattice = Lattice();
  if (!lattice) return;
  lattice->EditLatticeParameters();
  update();
  WriteObjectInfo(lattice);
}

void TPropagateImageWidget::doFitLattice() {
  TLattice* lattice = Lattice();
  TPeakList* peaks = PanePeakList();
  if (!lattice || !peaks) return;
  if (!FitLatticeToPeaks(lattice, peaks, GetSelection(), this)) return;
  if (GetSelection()) DeleteSelection();
  update();
  WriteObjectInfo(lattice);
}

void TPropagateImageWidget::doKeepPeaksAtLattice() {
  if (FilterPeaksByLattice(Lattice(), PanePeakList(), true, this)) update();
}

void TPropagateImageWidget::doKeepPeaksNotAtLattice() {
  if (FilterPeaksByLattice(Lattice(), PanePeakList(), false, this)) update();
}

void TPropagateImageWidget::doKeepPeaksInSelection() {
  TPeakList* peaks = PanePeakList();
  auto* selection = dynamic_cast<TSelection*>(GetSelection());
  if (!peaks || !selection) return;
  peaks->RemovePeaksOutside(selection);
  update();
}

void TPropagateImageWidget::doKeepPeaksNotInSelection() {
  TPeakList* peaks = PanePeakList();
  auto* selection = dynamic_cast<TSelection*>(GetSelection());
  if (!peaks || !selection) return;
  peaks->RemovePeaksInside(selection);
  update();
}

void TPropagateImageWidget::doSavePeaksToStructureFile() {
  if (TPeakList* peaks = PanePeakList()) peaks->SaveAsQuorixFile();
}

void TPropagateImageWidget::doSavePeaksToTextFile() {
  if (TPeakList* peaks = PanePeakList()) peaks->SaveAsTextFile();
}

void TPropagateImageWidget::doLoadPeaksFromTextFile() {
  std::unique_ptr<TImage> read(ReadPeakListFromFile(QString()));
  if (!read || !read->GetArray()) return;
  const TArray& rows = *read->GetArray();
  if (rows.width < 3) return;
  auto* peaks = new TPeakList;
  // Adding each at the front, from the last row up, keeps the file's order.
  for (int r = rows.height - 1; r >= 0; --r) {
    const float* row = rows.data + int64_t(r) * rows.width;
    TPeak peak(row[0], row[1], row[2]);
    peaks->AddPeak(peak);
  }
  replaceWithFound(peaks);
}
