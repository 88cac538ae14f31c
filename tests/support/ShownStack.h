#pragma once
// A stack of n images of side s with a feature that drifts a pixel per
// image, shown in an image window: what Align Stack and the stack loops of
// the work tests run on.

#include <QString>

#include <cmath>
#include <vector>

#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/ui/window/TImageWindow.h"

inline TImageWindow* ShowDriftingStack(const QString& name, int n, int side) {
  auto* stack = new TImageStack();
  std::vector<float> values(size_t(side) * side);
  for (int k = 0; k < n; ++k) {
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const float dx = float(x - side / 2 - k), dy = float(y - side / 2 + k);
        values[size_t(y) * side + x] = std::exp(-(dx * dx + dy * dy) / 50.0f) + 0.01f * float((x * 7 + y * 3) % 11);
      }
    stack->AddImage(new TImage(side, side, values.data(), 90.0f, FloatData));
  }
  stack->mName = name;
  stack->Display();
  return dynamic_cast<TImageWindow*>(stack->mWindow);
}
