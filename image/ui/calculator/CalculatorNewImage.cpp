#include "image/ui/calculator/CalculatorNewImage.h"

#include "gui/NewImageDialog.h"

namespace {
NewCalculatorImageSource gSource;
} // namespace

void SetNewCalculatorImageSource(NewCalculatorImageSource source) { gSource = std::move(source); }

// The New Image dialog on the record File > New Image uses, so both start
// from the last accepted settings.
TImage* AskForNewCalculatorImage(QWidget* parent) {
  return gSource ? gSource(parent) : RunNewImageDialog(&gCreateNewImageRec, parent);
}
