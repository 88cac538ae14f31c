#include "image/ui/window/AberrationCorrectionCommand.h"

#include <algorithm>

#include "analysis/TIERecord.h"
#include "core/numeric/Rectangles.h"
#include "image/TImage.h"
#include "image/TSelection.h"
#include "image/ui/window/ImageWindowStates.h"
#include "image/ui/window/TImageWindow.h"

namespace aberration_command {
AberrationCorrectionHooks gHooks;
} // namespace aberration_command

void SetAberrationCorrectionHooks(const AberrationCorrectionHooks& hooks) { aberration_command::gHooks = hooks; }

bool AberrationCorrectionInstalled() {
  return bool(aberration_command::gHooks.askMicroscope) && bool(aberration_command::gHooks.open);
}

bool AberrationCorrectionPossible(TImageWindow& window) {
  const ImageWindowState s = StateOf(window);
  return AberrationCorrectionInstalled() && s.notSection && s.realSpace && s.complex && s.units < 3;
}

TRect SquareAroundCentre(const TRect& r) {
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  const int m = std::min(r.right - r.left, r.bottom - r.top), e = m - m % 2;
  const int left = cx - m / 2, top = cy - m / 2;
  return TRect(left, top, left + e, top + e);
}

void TImageWindow::doAberrationCorrection() {
  const AberrationCorrectionHooks& hooks = aberration_command::gHooks;
  if (!mImage || !mImage->GetArray() || !AberrationCorrectionInstalled()) return;
  if (!hooks.askMicroscope(mImage, &gTIERecord, this)) return;
  if (mImage->mCalibrationUnit != kAngstrom) {
    mImage->mCalibrationUnit = kAngstrom;
    mImage->UpdateCalibrationUnitString();
    mImage->mCalibrationX = mImage->mCalibrationY = gTIERecord.sampling;
    mImage->mPhysicalWidth = gTIERecord.sampling * float(mImage->Width());
    mImage->mPhysicalHeight = gTIERecord.sampling * float(mImage->Height());
  }
  TRect square;
  if (auto* selection = dynamic_cast<TSelection*>(GetSelection())) {
    square = SquareAroundCentre(selection->selectionRect);
  } else {
    const int w = mImage->Width(), h = mImage->Height(), s = std::min({w, h, 256});
    square = TRect((w - s) / 2, (h - s) / 2, (w + s) / 2, (h + s) / 2);
  }
  SetSelectionRect(square);
  UpdateWindow();
  hooks.open(this, gTIERecord.microscope);
}
