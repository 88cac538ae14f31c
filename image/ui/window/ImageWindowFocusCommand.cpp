// "Find Focus From Image..." ('fndf'): a copy of the window's selected
// rectangle, or of the whole image, named as the image, goes to the focus
// search the application installed, which takes it over.

#include <functional>

#include "core/messaging/FourCharCode.h"
#include "image/TImage.h"
#include "image/TSelection.h"
#include "image/ui/window/ImageWindowStates.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"

namespace {

std::function<void(TImage*)>& focusSearch() {
  static std::function<void(TImage*)> installed;
  return installed;
}

} // namespace

void SetFocusFromImageSearch(std::function<void(TImage* copy)> search) { focusSearch() = std::move(search); }
bool FocusFromImageSearchAvailable() { return bool(focusSearch()); }

bool FindFocusPossible(TImageWindow& window) {
  const ImageWindowState s = StateOf(window);
  // A real image in real space, or a complex Fourier transform.
  return s.image && s.notSection && s.complex != s.realSpace && FocusFromImageSearchAvailable();
}

void TImageWindow::doFindFocus() {
  if (!mImage || !focusSearch()) return;
  TImage* copy = nullptr;
  if (auto* selection = dynamic_cast<TSelection*>(GetSelection())) {
    TRect r(selection->selectionRect);
    copy = new TImage(mImage, &r);
  } else {
    copy = new TImage(mImage, nullptr);
  }
  copy->SetName(mImage->GetName());
  focusSearch()(copy);
}
