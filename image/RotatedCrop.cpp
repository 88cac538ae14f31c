#include "image/RotatedCrop.h"

#include <cmath>
#include <memory>
#include <vector>

#include "core/numeric/LargestRectangle.h"
#include "image/TImage.h"

namespace {

// A copy of the image with every pixel 1 (complex: 1 + 0i), its other
// settings unchanged, so that it rotates exactly as the image does.
std::unique_ptr<TImage> unitImageLike(const TImage& image) {
  auto unit = std::make_unique<TImage>(&image, nullptr);
  TArray* a = unit->GetArray();
  if (a == nullptr) return unit;
  const int floats = a->isComplex ? 2 : 1;
  for (int64_t i = 0; i < int64_t(a->count); ++i) {
    a->data[i * floats] = 1.0f;
    if (floats == 2) a->data[i * floats + 1] = 0.0f;
  }
  a->cachedMean = a->cachedStdv = kStatisticNotComputed;
  a->cachedMin = a->cachedMax = float(kStatisticNotComputed);
  return unit;
}

// The weight of every pixel (modulus of a complex one), as rows of columns.
std::vector<std::vector<double>> weightRows(const TImage& unit) {
  const TArray* a = unit.GetArray();
  std::vector<std::vector<double>> rows;
  if (a == nullptr) return rows;
  const int w = unit.Width(), h = unit.Height();
  const int floats = a->isComplex ? 2 : 1;
  rows.assign(h, std::vector<double>(w, 0.0));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float* v = a->data + (int64_t(y) * w + x) * floats;
      rows[y][x] = floats == 2 ? std::hypot(double(v[0]), double(v[1])) : double(v[0]);
    }
  return rows;
}

}  // namespace

TImage* RotatedCroppedCopy(const TImage& image, float clockwiseDegrees) {
  // The same threshold as the drift correction's crop: weight at least 1 - 0.1.
  constexpr double kKeptWeight = 1.0 - 0.1;
  std::unique_ptr<TImage> unit = unitImageLike(image);
  unit->RotateClockWise(clockwiseDegrees);
  const MatrixRectangle r = LargestRectangleAtLeast(weightRows(*unit), kKeptWeight);
  if (r.bottom < r.top || r.right < r.left) return nullptr;

  std::unique_ptr<TImage> turned = std::make_unique<TImage>(&image, nullptr);
  turned->RotateClockWise(clockwiseDegrees);
  // The image crop takes right and bottom as exclusive edges.
  const TRect crop(r.left, r.top, r.right + 1, r.bottom + 1);
  return new TImage(turned.get(), &crop);
}
