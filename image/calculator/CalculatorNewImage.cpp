#include "image/calculator/CalculatorNewImage.h"

namespace {
NewCalculatorImageSource gSource;
} // namespace

void SetNewCalculatorImageSource(NewCalculatorImageSource source) { gSource = std::move(source); }

TImage* AskForNewCalculatorImage(QWidget* parent) { return gSource ? gSource(parent) : nullptr; }

bool NewCalculatorImageAvailable() { return bool(gSource); }
