#include "analysis/reconstruction/ImageComparison.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/numeric/Rectangles.h"
#include "core/numeric/TArray.h"
#include "image/ImagePairs.h"
#include "image/TImage.h"

namespace {

struct PixelMoments {
  double mean = 0.0, deviation = 0.0;
};

PixelMoments MomentsOf(const TArray& array) {
  const int64_t n = int64_t(array.width) * array.height;
  double sum = 0.0, squares = 0.0;
  for (int64_t i = 0; i < n; ++i) sum += array.data[i];
  const double mean = sum / double(n);
  for (int64_t i = 0; i < n; ++i) squares += (array.data[i] - mean) * (array.data[i] - mean);
  return {mean, std::sqrt(squares / double(n))};
}

bool HasPixels(const TImage* image) {
  return image && image->mArray && image->mArray->data && image->mArray->width > 0 && image->mArray->height > 0;
}

} // namespace

float ComputeImageChiSquare(TImage* a, TImage* b, TRect* area, ComplexFittingMethod /*method*/) {
  if (!HasPixels(a) || !HasPixels(b)) return -1.0f;
  const TArray& pa = *a->mArray;
  const TArray& pb = *b->mArray;
  const PixelMoments ma = MomentsOf(pa), mb = MomentsOf(pb);
  const double scale = mb.deviation > 0.0 ? ma.deviation / mb.deviation : 1.0;
  const double normaliser = ma.deviation > 0.0 ? 0.1 * ma.deviation : 1.0;
  const double offset = ma.mean - scale * mb.mean;
  TRect r = area ? *area : TRect(0, 0, pa.width, pa.height);
  r.left = std::max(r.left, 0), r.top = std::max(r.top, 0);
  r.right = std::min({r.right, pa.width, pb.width});
  r.bottom = std::min({r.bottom, pa.height, pb.height});
  double sum = 0.0;
  int64_t count = 0;
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) {
      const double d = (pa.data[int64_t(y) * pa.width + x] - scale * pb.data[int64_t(y) * pb.width + x] - offset) / normaliser;
      sum += d * d;
      ++count;
    }
  }
  return float(sum / double(std::max<int64_t>(count, 1)));
}

float ComputeCrossCorrelationCoefficient(TImage* a, TImage* b, TRect* area) {
  std::unique_ptr<TImage> correlation(CrossCorrelate(a, b, area, area));
  if (!correlation || !HasPixels(correlation.get())) return 0.0f;
  const TArray& c = *correlation->mArray;
  const int64_t n = int64_t(c.width) * c.height;
  return *std::max_element(c.data, c.data + n);
}
