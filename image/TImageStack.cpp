#include "image/TImageStack.h"

#include "core/messaging/FourCharCode.h"
#include "image/TImage.h"

TImageStack::~TImageStack() { qDeleteAll(mImages); }

void TImageStack::AddImage(TImage* image) {
  if (image == nullptr) return;
  image->mImageStack = this;
  image->mType = FourCharCode("stkI");
  mImages.append(image);
}

TImage* TImageStack::GetImage(short i) const {
  if (i < 0 || i >= mImages.size()) return nullptr;
  return mImages[i];
}
