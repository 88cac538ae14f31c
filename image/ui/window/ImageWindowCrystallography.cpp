// Crystallographic processing of the window's image ('xprc'): an even-sized
// copy of the selection's region (or of the image, or of its centred square)
// goes to the crystallographic window the application installed.

#include <memory>

#include "core/messaging/FourCharCode.h"
#include "image/TImage.h"
#include "image/TSelection.h"
#include "image/ui/window/ImageWindowStates.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"

namespace {

CrystallographicWindowOpeners& openers() {
  static CrystallographicWindowOpeners installed;
  return installed;
}

// Grows an odd extent by one pixel, or moves its low edge back at the border.
void makeEven(int& low, int& high, int size) {
  if ((high - low) % 2 == 0) return;
  if (high < size - 1) ++high;
  else --low;
}

} // namespace

void SetCrystallographicWindowOpeners(const CrystallographicWindowOpeners& installed) { openers() = installed; }

std::unique_ptr<TImage> EvenSizedRegionCopy(TImage* image, TSelection* selection) {
  if (!image) return nullptr;
  std::unique_ptr<TImage> copy;
  if (selection) {
    TRect r(selection->selectionRect);
    makeEven(r.left, r.right, image->mWidth);
    makeEven(r.top, r.bottom, image->mHeight);
    const uint32_t kind = selection->GetType();
    if (kind == FourCharCode("psel") || kind == FourCharCode("osel")) {
      // Zeroed on a whole copy, where the selection's coordinates hold.
      TImage masked(image, nullptr);
      masked.ZeroOutsideSelection(selection);
      copy = std::make_unique<TImage>(&masked, &r);
    } else {
      copy = std::make_unique<TImage>(image, &r);
    }
  } else if (image->mWidth == image->mHeight) {
    copy = std::make_unique<TImage>(image, nullptr);
  } else {
    const int m = std::min(image->mWidth, image->mHeight), e = m - m % 2;
    const int left = image->mWidth / 2 - m / 2, top = image->mHeight / 2 - m / 2;
    TRect r(left, top, left + e, top + e);
    copy = std::make_unique<TImage>(image, &r);
  }
  copy->SetName(image->GetName());
  return copy;
}

bool CrystallographicProcessingAvailable() { return bool(openers().fourierAnalysis); }
bool GeometricPhaseAnalysisAvailable() { return bool(openers().geometricPhaseAnalysis); }
bool DiffractionQuantificationAvailable() { return bool(openers().diffractionQuantification); }
bool PhaseAlignmentAvailable() { return bool(openers().phaseAlignStack); }

bool OpenPhaseAlignment(TImageStack* stack) {
  if (!stack || !openers().phaseAlignStack) return false;
  openers().phaseAlignStack(stack);
  return true;
}

void TImageWindow::doGeometricPhaseAnalysis() {
  const CrystallographicWindowOpeners& open = openers();
  std::unique_ptr<TImage> copy = EvenSizedRegionCopy(mImage, dynamic_cast<TSelection*>(GetSelection()));
  if (copy && open.geometricPhaseAnalysis) open.geometricPhaseAnalysis(copy.get());
}

void TImageWindow::doDiffractionPatternQuantification() {
  const CrystallographicWindowOpeners& open = openers();
  if (mImage && open.diffractionQuantification) open.diffractionQuantification(mImage);
}

void TImageWindow::doCrystallographicProcessing() {
  const CrystallographicWindowOpeners& open = openers();
  std::unique_ptr<TImage> copy = EvenSizedRegionCopy(mImage, dynamic_cast<TSelection*>(GetSelection()));
  if (!copy) return;
  // Alt (Option) asks for the image processing window where there is one.
  if (AltFlag() && open.imageProcessing) open.imageProcessing(copy.release());
  else if (open.fourierAnalysis) open.fourierAnalysis(copy.release());
}
