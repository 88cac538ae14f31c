#include "analysis/reconstruction/ImageComparison.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/numeric/Rectangles.h"
#include "core/numeric/TArray.h"
#include "image/ImagePairs.h"
#include "image/TImage.h"

PixelMoments MomentsOf(const float* data, int64_t n) {
  double sum = 0.0, squares = 0.0;
  for (int64_t i = 0; i < n; ++i) sum += data[i];
  const double mean = sum / double(n);
  for (int64_t i = 0; i < n; ++i) squares += (data[i] - mean) * (data[i] - mean);
  return {mean, std::sqrt(squares / double(n))};
}

namespace {

bool HasPixels(const TImage* image) {
  return image && image->mArray && image->mArray->data && image->mArray->width > 0 && image->mArray->height > 0;
}

float ChiSquareOf(const float* a, int width, int height, const float* b, int widthB, int heightB, const TRect* area);

} // namespace

float ComputeArrayChiSquare(const float* a, const float* b, int width, int height, const TRect* area) {
  if (!a || !b || width <= 0 || height <= 0) return -1.0f;
  return ChiSquareOf(a, width, height, b, width, height, area);
}

namespace {

// The measure of a (width × height) against b (its own size): moments over
// each whole image, residuals over the area clipped to both.
float ChiSquareOf(const float* a, int width, int height, const float* b, int widthB, int heightB, const TRect* area) {
  const PixelMoments ma = MomentsOf(a, int64_t(width) * height), mb = MomentsOf(b, int64_t(widthB) * heightB);
  const ChiSquareFit fit = ChiSquareFitOf(ma.mean, ma.deviation, mb.mean, mb.deviation);
  const double scale = fit.scale, normaliser = fit.normaliser, offset = fit.offset;
  TRect r = area ? *area : TRect(0, 0, width, height);
  r.left = std::max(r.left, 0), r.top = std::max(r.top, 0);
  r.right = std::min({r.right, width, widthB});
  r.bottom = std::min({r.bottom, height, heightB});
  double sum = 0.0;
  int64_t count = 0;
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) {
      const double d = (a[int64_t(y) * width + x] - scale * b[int64_t(y) * widthB + x] - offset) / normaliser;
      sum += d * d;
      ++count;
    }
  }
  return float(sum / double(std::max<int64_t>(count, 1)));
}

} // namespace

float ComputeCrossCorrelationCoefficient(TImage* a, TImage* b, TRect* area) {
  std::unique_ptr<TImage> correlation(CrossCorrelate(a, b, area, area));
  if (!correlation || !HasPixels(correlation.get())) return 0.0f;
  const TArray& c = *correlation->mArray;
  const int64_t n = int64_t(c.width) * c.height;
  return *std::max_element(c.data, c.data + n);
}
