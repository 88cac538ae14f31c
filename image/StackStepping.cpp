#include "image/StackStepping.h"

#include "core/messaging/FourCharCode.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "image/TImageStack.h"

namespace {

TImageStack* StackOf(const TImage* image) {
  return image && const_cast<TImage*>(image)->GetType() == FourCharCode("stkI") ? image->mImageStack : nullptr;
}

} // namespace

TImage* ShowStackImageAt(TImage* shown, int position) {
  TImageStack* stack = StackOf(shown);
  if (!stack) return nullptr;
  if (position < 0 || position >= stack->NumberOfImages()) return shown;
  stack->SetCurrentPosition(position);
  TImage* current = stack->mCurrentImage;
  if (!current || current == shown) return shown;
  auto* host = dynamic_cast<TImageHost*>(shown->GetWindow());
  if (!host || host->HostedImage() != shown) return current;
  // The new image takes the place, size and look of the one it replaces.
  current->mRect = shown->mRect;
  current->mMagnification = shown->mMagnification;
  current->mWindowMagnification = shown->mWindowMagnification;
  current->mDisplayed = true;
  shown->mDisplayed = false;
  shown->SetWindow(nullptr);
  host->ShowHostedImage(current);
  return current;
}

int SteppedStackPosition(const TImage* shown, int step) {
  TImageStack* stack = StackOf(shown);
  if (!stack || stack->NumberOfImages() < 1) return -1;
  const int count = stack->NumberOfImages();
  return ((stack->mCurrentPosition + step) % count + count) % count;
}
