// The image window's alignment of two images, its template matching and its
// motif averaging, with their command-table rows and menu states.
//
// Align Two Images measures the shift of the second image against the first
// twice in a row (each pass shifts the second image's origin by what it
// found) and logs the second pass's shift, what was left after the first.
// Template matching correlates a template with this window's image under
// the time bar; while it runs the window takes no command and does not close
// (the bar lets events through). Motif averaging runs the motif dialog over
// the window's peaks and lattice and averages the image chosen there.

#include <QDialog>

#include <memory>

#include "analysis/ImageAlignment.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "image/TImage.h"
#include "image/TSelection.h"
#include "image/peaks/MotifExtraction.h"
#include "image/peaks/TemplateMatching.h"
#include "gui/ImageChoiceDialogs.h"
#include "image/ui/dialogs/TExtractMotifDialog.h"
#include "image/ui/window/ImageWindowBusy.h"
#include "image/ui/window/ImageWindowStates.h"
#include "image/ui/window/TImageWindow.h"

namespace {

// The selection's pixel rectangle of the window's image as a new image
// named "template", shown in its own window; null without a selection.
TImage* templateFromSelection(TImageWindow& window) {
  auto* selection = dynamic_cast<TSelection*>(window.GetSelection());
  TImage* image = window.GetImage();
  if (!selection || !image) return nullptr;
  TRect r(selection->selectionRect);
  auto* templ = new TImage(image, &r);
  templ->SetName("template");
  templ->Display(nullptr, nullptr);
  return templ;
}

} // namespace

void TImageWindow::doAlignTwoImages() {
  TImageWindow* first = nullptr;
  TImageWindow* second = nullptr;
  AlignmentMethod method = 0;
  float cutoff = 0.0f, focus = 0.0f, wavelength = 0.0f;
  {
    TAlignImagesDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted) return;
    dialog.GetImageChoices(&first, &second, &method, &cutoff, &focus, &wavelength);
  }
  TImage* a = first ? first->GetImage() : nullptr;
  TImage* b = second ? second->GetImage() : nullptr;
  FPoint shift;
  if (a && b) {
    const FPoint firstPass = AlignTwoImages(a, b, method, cutoff, focus, wavelength);
    shift = AlignTwoImages(a, b, method, cutoff, focus, wavelength);
    // The second image moved: its window shows it and asks before closing.
    if (firstPass.x != 0.0 || firstPass.y != 0.0 || shift.x != 0.0 || shift.y != 0.0) {
      second->setModified(true);
      second->UpdateWindow();
    }
  }
  Report(QString::asprintf("Image Shift dx = %.3f, dy = %.3f\n", shift.x, shift.y));
}

namespace {

// The template and the normalisation chosen in the template-matching dialog;
// false when it is cancelled.
bool askForTemplate(TImageWindow& window, TImage*& templ, bool& normalize) {
  TTemplateMatchingDialog dialog(&window, &window);
  if (dialog.exec() != QDialog::Accepted) return false;
  templ = dialog.templateImage();
  normalize = dialog.normalize();
  return true;
}

} // namespace

void TImageWindow::doCommandTemplateMatching() {
  if (RefuseSecondWork(QStringLiteral("Template Matching"))) return;
  TImage* templ = nullptr;
  bool normalize = false;
  if (!askForTemplate(*this, templ, normalize)) return;
  if (!templ || !mImage) return;
  // The selection of this window's own image becomes the template, and goes.
  if (templ == mImage && GetSelection()) {
    if (TImage* cut = templateFromSelection(*this)) {
      templ = cut;
      SetSelection(nullptr);
      selectionChanged();
      update();
    }
  }
  nameOfImageUsedInTemplateMatching = mImage->GetName();
  // The engine copies both images first, so the template's window may close
  // meanwhile; this one stays until the calculation ends.
  ImageWindowBusy busy(this, ImageWindowBusy::kTakesAStop, QStringLiteral("Template Matching"));
  XCorrelateTemplateWithImage(templ, mImage, normalize);
}

void TImageWindow::doTemplateMatching() {
  if (RefuseSecondWork(QStringLiteral("Template Matching"))) return;
  TImage* templ = nullptr;
  bool normalize = false;
  if (!askForTemplate(*this, templ, normalize)) return;
  if (!templ || !mImage) return;
  // This window's own image: its selection, kept, when there is one.
  if (templ == mImage && GetSelection())
    if (TImage* cut = templateFromSelection(*this)) templ = cut;
  std::unique_ptr<TImage> result;
  {
    ImageWindowBusy busy(this, ImageWindowBusy::kTakesAStop, QStringLiteral("Template Matching"));
    result.reset(mImage->IsComplex() ? FindComplexTemplateInImage(templ, mImage, normalize)
                                     : FindTemplateInImage(templ, mImage, normalize));
  }
  if (!result) return;
  result->SetName("Cross-Correlation Image");
  TImage* shown = result.release();
  shown->Display(nullptr, nullptr);
  if (shown->GetWindow() == nullptr) delete shown;
}

void TImageWindow::doExtractMotif() {
  ExtractMotifRecord record;
  record.lattice = GetLattice();
  record.peakList = GetPeakList();
  record.averageMode = 1;
  {
    TExtractMotifDialog dialog(&record, this);
    if (dialog.exec() != QDialog::Accepted) return;
  }
  TImageWindow* chosen = record.dataWindow;
  // The chosen window may have closed while the dialog was up.
  if (!chosen || !ImageWindows().contains(chosen) || !chosen->GetImage()) return;
  TImage* image = chosen->GetImage();
  if (!image->IsComplex())
    chosen->ExtractMotif(&record);
  else if (record.extractComplex)
    chosen->ExtractComplexMotif(&record);
  else
    chosen->ExtractMotif(&record);
}

void TImageWindow::ExtractMotif(ExtractMotifRecord* record) {
  if (!mImage || !record) return;
  if (!mImage->IsComplex()) {
    ::ExtractMotif(mImage, record);
    return;
  }
  // A complex image is averaged as its display mode shows it, on a copy.
  TImage copy(*mImage);
  switch (mImage->mComplexDisplayMode) {
  case 1: copy.Modulus(); break;
  case 2: copy.Phase(0); break;
  case 3: copy.Intensity(); break;
  case 4: copy.Real(false); break;
  case 5: copy.Imaginary(false); break;
  default: break;
  }
  ::ExtractMotif(&copy, record);
}

void TImageWindow::ExtractComplexMotif(ExtractMotifRecord* record) {
  if (!mImage || !record) return;
  // With the deviation image the dialog's switches ask for.
  ::ExtractComplexMotif(mImage, record, true);
}

bool TImageWindow::handleMotifCommand(unsigned int code) {
  switch (code) {
  case FourCharCode("al2I"): doAlignTwoImages(); return true;
  case FourCharCode("tmpl"): doCommandTemplateMatching(); return true;
  case FourCharCode("aMtf"): doExtractMotif(); return true;
  default: return false;
  }
}

bool TImageWindow::motifCommandStatus(unsigned int code, bool& enabled) {
  const ImageWindowState s = StateOf(*this);
  switch (code) {
  // The two images are chosen in the dialog among the plain real images.
  case FourCharCode("al2I"): enabled = s.image && s.plain && !s.complex; return true;
  case FourCharCode("tmpl"): enabled = s.image && s.realSpace && s.notSection && !s.complex; return true;
  // The image averaged is chosen in the dialog; this window gives the peaks.
  case FourCharCode("aMtf"): enabled = s.image && s.notSection && s.hasPeakList; return true;
  default: return false;
  }
}
