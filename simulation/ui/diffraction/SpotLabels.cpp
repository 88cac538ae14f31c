#include "simulation/ui/diffraction/SpotLabels.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

bool Overlaps(const QRect& box, const std::vector<QRect>& placed) {
  return std::any_of(placed.begin(), placed.end(), [&](const QRect& other) { return box.intersects(other); });
}

}  // namespace

std::vector<SpotLabelPlacement> PlaceSpotLabels(const std::vector<SpotLabelRequest>& spots, int ascent,
                                                int descent) {
  std::vector<int> order(spots.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return spots[size_t(a)].order < spots[size_t(b)].order; });
  std::vector<QRect> placed;
  std::vector<SpotLabelPlacement> result;
  const int height = ascent + descent;
  for (int i : order) {
    const SpotLabelRequest& s = spots[size_t(i)];
    SpotLabelPlacement p;
    p.spot = i;
    if (!s.index.isEmpty()) {
      p.indexAt = QPoint(s.x - s.indexWidth / 2, s.y - s.radius - 2);
      p.indexBox = QRect(p.indexAt.x(), p.indexAt.y() - ascent, s.indexWidth, height);
      p.index = !Overlaps(p.indexBox, placed);
      if (p.index) placed.push_back(p.indexBox);
    }
    if (!s.spacing.isEmpty() && (s.index.isEmpty() || p.index)) {
      p.spacingAt = QPoint(s.x - s.spacingWidth / 2, int(std::trunc(float(s.y) + s.below)));
      p.spacingBox = QRect(p.spacingAt.x(), p.spacingAt.y() - ascent, s.spacingWidth, height);
      p.spacing = !Overlaps(p.spacingBox, placed);
      if (p.spacing) placed.push_back(p.spacingBox);
    }
    if (p.index || p.spacing) result.push_back(p);
  }
  return result;
}
