// The reconstructions of the window's image: the potential reconstruction
// and the maximum-entropy deconvolutions, with their command-table rows and
// states. Each works on a copy of the selection's rectangle, or of the
// whole image without a selection (the back-propagation tomography window
// opens on such a copy too, or on the volume of a shown section); while
// one runs the window takes no command and does not close.

#include <QDialog>

#include <memory>

#include "analysis/AberrationAnalysisOpener.h"
#include "analysis/PeakPropagationOpener.h"
#include "analysis/reconstruction/MaximumEntropy.h"
#include "analysis/reconstruction/PotentialReconstruction.h"
#include "analysis/tomography/BackPropagationTomography.h"
#include "image/ui/analysis/MaximumEntropyDialogs.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TSectionImage.h"
#include "image/TSelection.h"
#include "image/ui/window/ImageWindowBusy.h"
#include "image/ui/window/ImageWindowStates.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/ReconstructionCommands.h"
#include "image/ui/window/TImageWindow.h"
#include "core/progress/EngineHooks.h"

namespace {

// A copy of the selection's rectangle of the image, or of all of it.
std::unique_ptr<TImage> regionOf(TImageWindow& window) {
  TImage* image = window.GetImage();
  if (!image) return nullptr;
  if (auto* selection = dynamic_cast<TSelection*>(window.GetSelection())) {
    TRect r(selection->selectionRect);
    return std::make_unique<TImage>(image, &r);
  }
  return std::make_unique<TImage>(image, nullptr);
}

// The image of a window chosen in a dialog, if the window is still open.
const TImage* imageOfWindow(TImageWindow* chosen) {
  if (!chosen) return nullptr;
  for (TImageWindow* w : ImageWindows())
    if (w == chosen) return w->GetImage();
  return nullptr;
}

bool weakPhaseAllowed(const ImageWindowState& s) {
  return s.square && s.realSpace && (s.units == 1 || s.units == 2) && !s.complex;
}

} // namespace

void WPOMaximumEntropyDeconvolution(TImageWindow* window) {
  if (!window || !window->GetImage() || RefuseSecondWork(QStringLiteral("Maximum Entropy Deconvolution"))) return;
  gWPO_MEMRecord.window = window;
  {
    TWPOMaximumEntropyDeconvolutionDialog dialog(&gWPO_MEMRecord, ListAllImageWindows(), nullptr);
    if (dialog.exec() != QDialog::Accepted) return;
  }
  std::unique_ptr<TImage> region = regionOf(*window);
  const TImage& image = *window->GetImage();
  const float pixelSize = image.mCalibrationUnit == 2 ? 10.0f * image.mCalibrationX : image.mCalibrationX;
  MEMResult result;
  {
    ImageWindowBusy busy(window, ImageWindowBusy::kTakesAStop, QStringLiteral("the maximum entropy deconvolution"));
    result = RunWPOMaximumEntropyDeconvolution(gWPO_MEMRecord, *region, pixelSize,
                                               imageOfWindow(gWPO_MEMRecord.noiseWindow));
  }
  ShowMaximumEntropyResults(result, true, gWPO_MEMRecord.showCTFImage, gWPO_MEMRecord.displayNoiseImage);
}

void MaximumEntropyDeconvolution(TImageWindow* window) {
  if (!window || !window->GetImage() || RefuseSecondWork(QStringLiteral("Maximum Entropy Deconvolution"))) return;
  gMEMRecord.window = window;
  {
    TMaximumEntropyDeconvolutionDialog dialog(&gMEMRecord, ListAllImageWindows(), nullptr);
    if (dialog.exec() != QDialog::Accepted) return;
  }
  std::unique_ptr<TImage> region = regionOf(*window);
  const bool squaring = EngineOptionKeyDown();
  MEMResult result;
  {
    ImageWindowBusy busy(window, ImageWindowBusy::kTakesAStop, QStringLiteral("the maximum entropy deconvolution"));
    result = RunMaximumEntropyDeconvolution(gMEMRecord, *region, imageOfWindow(gMEMRecord.blurWindow),
                                            imageOfWindow(gMEMRecord.noiseWindow), squaring);
  }
  ShowMaximumEntropyResults(result, false, gMEMRecord.displayBlurImage, gMEMRecord.displayNoiseImage);
}

void TImageWindow::doPotentialReconstruction() {
  if (RefuseSecondWork(QStringLiteral("Potential Reconstruction"))) return;
  std::unique_ptr<TImage> copy = regionOf(*this);
  if (!copy) return;
  copy->SetName(mImage->GetName());
  ImageWindowBusy busy(this, ImageWindowBusy::kTakesAStop, QStringLiteral("the potential reconstruction"));
  ReconstructPotential(copy.release());
}

// The tomography window on the volume of a shown section, else on the
// selected region or the whole (complex) wave.
void TImageWindow::doBackPropagateTomography() {
  const BackPropagateTomographyOpener& opener = GetBackPropagateTomographyOpener();
  if (auto* section = dynamic_cast<TSectionImage*>(mImage); section && section->volume) {
    if (opener.onVolume) opener.onVolume(section->volume);
    return;
  }
  std::unique_ptr<TImage> copy = regionOf(*this);
  if (!copy) return;
  copy->SetName(mImage->GetName());
  if (opener.onWave) opener.onWave(copy.get());
}

void TImageWindow::doAberrationAnalysis() {
  AberrationAnalysisOpener open = GetAberrationAnalysisOpener();
  if (!open || !mImage) return;
  if (!mImage->IsComplex()) {
    PutMessage("The Image is not Complex");
    return;
  }
  if (mImage->mCalibrationUnit == kPixels) {
    PutMessage("Please Calibrate the Image first");
    return;
  }
  TRect area;
  TRect* areaOrNone = nullptr;
  if (auto* selection = dynamic_cast<TSelection*>(GetSelection())) {
    area = TRect(selection->selectionRect);
    areaOrNone = &area;
  }
  // The window copies the peaks and the image.
  open(mImage, GetPeakList(), areaOrNone);
}

void TImageWindow::doAnalyzeWavePropagationAtPeaks() {
  PeakPropagationOpener open = GetPeakPropagationOpener();
  if (!open || !mImage) return;
  // The window copies the wave and the peaks.
  open(mImage, GetPeakList());
}

void TImageWindow::doWPOMaximumEntropyDeconvolution() { WPOMaximumEntropyDeconvolution(this); }

void TImageWindow::doMaximumEntropyDeconvolution() { MaximumEntropyDeconvolution(this); }

bool TImageWindow::reconstructionCommandStatus(unsigned int code, bool& enabled) {
  const ImageWindowState s = StateOf(*this);
  switch (code) {
  case FourCharCode("RcnP"): enabled = s.image && s.realSpace && s.complex; return true;
  case FourCharCode("BprT"): enabled = s.image && s.realSpace && (s.complex || s.section); return true;
  // Offered for complex images (a script asking for another hears why not,
  // see handleReconstructionCommand).
  case FourCharCode("abER"): enabled = s.image && s.complex && GetAberrationAnalysisOpener() != nullptr; return true;
  case FourCharCode("ApPk"): enabled = s.image && GetPeakPropagationOpener() != nullptr; return true;
  case FourCharCode("memx"): enabled = s.image && weakPhaseAllowed(s); return true;
  case FourCharCode("mxed"): enabled = s.image && s.square && s.realSpace; return true;
  default: return false;
  }
}

bool TImageWindow::handleReconstructionCommand(unsigned int code) {
  bool allowed = false;
  if (!reconstructionCommandStatus(code, allowed)) return false;
  // Offered only where it can run; a script asking elsewhere is not taken,
  // except for the aberration analysis of a real or uncalibrated image,
  // which is taken and says why it cannot run.
  const bool saysWhyNot = code == FourCharCode("abER") && mImage && GetAberrationAnalysisOpener() != nullptr;
  if (!allowed && !saysWhyNot) return false;

  switch (code) {
  case FourCharCode("RcnP"): doPotentialReconstruction(); return true;
  case FourCharCode("BprT"): doBackPropagateTomography(); return true;
  case FourCharCode("abER"): doAberrationAnalysis(); return true;
  case FourCharCode("ApPk"): doAnalyzeWavePropagationAtPeaks(); return true;
  case FourCharCode("memx"): doWPOMaximumEntropyDeconvolution(); return true;
  case FourCharCode("mxed"): doMaximumEntropyDeconvolution(); return true;
  default: return false;
  }
}
