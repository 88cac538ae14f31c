#include "image/StackStepping.h"

#include <QString>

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
  // A window that shows an image of the stack is the stack's window.
  auto* host = dynamic_cast<TImageHost*>(shown->GetWindow());
  if (stack->mWindow == nullptr && host && host->HostedImage() == shown) stack->mWindow = shown->GetWindow();
  stack->SetCurrentPosition(position);
  return stack->mCurrentImage ? stack->mCurrentImage : shown;
}

int SteppedStackPosition(const TImage* shown, int step) {
  TImageStack* stack = StackOf(shown);
  if (!stack || stack->NumberOfImages() < 1) return -1;
  const int count = stack->NumberOfImages();
  return ((stack->mCurrentPosition + step) % count + count) % count;
}

bool DisplayNewStack(TImageStack* stack, const QString& name) {
  stack->SetName(name);
  stack->SetCurrentPosition(0);
  TImage* shown = stack->GetImage(0);
  if (!shown) {
    delete stack;
    return false;
  }
  shown->SetName(name);
  shown->Display(nullptr, nullptr);
  return true;
}
