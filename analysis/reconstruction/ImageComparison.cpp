#include "analysis/reconstruction/ImageComparison.h"

#include <algorithm>
#include <memory>

#include "core/numeric/Rectangles.h"
#include "core/numeric/TArray.h"
#include "image/ImagePairs.h"
#include "image/TImage.h"

namespace {

bool HasPixels(const TImage* image) {
  return image && image->mArray && image->mArray->data && image->mArray->width > 0 && image->mArray->height > 0;
}

} // namespace

float ComputeCrossCorrelationCoefficient(TImage* a, TImage* b, TRect* area) {
  std::unique_ptr<TImage> correlation(CrossCorrelate(a, b, area, area));
  if (!correlation || !HasPixels(correlation.get())) return 0.0f;
  const TArray& c = *correlation->mArray;
  const int64_t n = int64_t(c.width) * c.height;
  return *std::max_element(c.data, c.data + n);
}
