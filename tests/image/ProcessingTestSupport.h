#pragma once
// Builders and comparisons shared by the tests of the image operations.

#include <cmath>
#include <functional>
#include <memory>

#include "image/TImage.h"

inline constexpr float kPiF = 3.14159265358979f;

// A real w x h image with pixel (x, y) = f(x, y).
inline std::unique_ptr<TImage> ImageOf(int w, int h, const std::function<float(int, int)>& f) {
  auto image = std::make_unique<TImage>(w, h, nullptr, 90.0f, FloatData);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image->mArray->data[y * w + x] = f(x, y);
  image->mArray->InvalidateStatistics();
  return image;
}

inline float At(const TImage& image, int x, int y) {
  const TArray& a = *image.mArray;
  return a.isComplex ? a.data[2 * (y * a.width + x)] : a.data[y * a.width + x];
}

// A smooth, non-symmetric test pattern with values in about 0 ... 4.
inline float Pattern(int x, int y) {
  return 2.0f + std::sin(0.37f * float(x) + 0.11f * float(y * y % 7)) + std::cos(0.23f * float(y) - 0.05f * float(x * y % 5));
}

// Largest absolute difference of the real values of two images of one size.
inline float MaxDifference(const TImage& a, const TImage& b) {
  float worst = 0.0f;
  for (int y = 0; y < a.mHeight; ++y)
    for (int x = 0; x < a.mWidth; ++x) worst = std::max(worst, std::fabs(At(a, x, y) - At(b, x, y)));
  return worst;
}

// Position of the largest real value.
inline std::pair<int, int> ArgMax(const TImage& image) {
  int bx = 0, by = 0;
  for (int y = 0; y < image.mHeight; ++y)
    for (int x = 0; x < image.mWidth; ++x)
      if (At(image, x, y) > At(image, bx, by)) {
        bx = x;
        by = y;
      }
  return {bx, by};
}
