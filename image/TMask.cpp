#include "image/TMask.h"

#include <memory>

#include "core/numeric/TArray.h"
#include "image/TImage.h"

TMask::TMask(uint32_t maskKind, TObjectWindow* window) : TObject(window), kind(maskKind) {
  mType = FourCharCode("mask");
  mSelected = true;
  SetInfo("mask");
}

void TMask::Apply(TImage* image) {
  if (!image || !image->mArray) return;
  std::unique_ptr<TArray> weights(GetMask(image));
  if (!weights) return;
  *image->mArray *= *weights;
  image->mArray->InvalidateStatistics();
}

TArray* TMask::GetMask(TImage*) { return nullptr; }
