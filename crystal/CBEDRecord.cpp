#include "crystal/CBEDRecord.h"

#include <cmath>

#include "core/numeric/NumericHelpers.h"

CBEDRecord gCBEDRecord;

CBEDRecord::CBEDRecord()
    : useBlochWave(1),
      snapToSpotDistances(0),
      includePartialBeams(0),
      zoneAxis{1.0, 1.0, 1.0, 0.0},
      surfaceNormal{1.0, 1.0, 1.0, 0.0},
      tiltDirection{0.0, 0.0, 0.0, 0.0},
      xAxis{2.0, 2.0, 2.0, 0.0},
      voltage(100.0f),
      thickness(1500.0f),
      diskRadius(-1.0f),
      diskRadiusPixels(64),
      maxExcitation(2.0f),
      gMaxCalculation(4.0f),
      minWeakBeamStrength(0.1f),
      strongBeamExcitation(0.3f),
      couplingFactor(20.0f),
      absorptionRatio(0.0f),
      reciprocalPerPixel(1.0f),
      unusedFloats{1.0f, 1.0f, 0.0f},
      hklToPattern(1.0),
      hklToImage(1.0),
      imageRect(0, 0, 0, 0),
      unusedInteger(300),
      gMaxDisplay(0.75f) {}

bool CBEDRecord::IsWithinImage(const TVector& hkl) const {
  const auto row = [&](int r) {
    return float(hklToImage(r, 0) * hkl.x + hklToImage(r, 1) * hkl.y + hklToImage(r, 2) * hkl.z + hklToImage(r, 3));
  };
  const FPoint p{double(row(0)), double(row(1))};
  const double radius = double(diskRadius) / double(reciprocalPerPixel);
  if (!std::isfinite(radius) || std::fabs(radius) > 1e9) return false;  // no pane scale
  const double r = double(inear(radius));
  const double inset = includePartialBeams == 1 ? -r : r;
  FRect area;
  area.left = double(imageRect.left) + inset;
  area.top = double(imageRect.top) + inset;
  area.right = double(imageRect.right) - inset;
  area.bottom = double(imageRect.bottom) - inset;
  return PtInRect(p, &area);
}

double CBEDRecord::OutputPixelSize() const { return double(diskRadius) / double(diskRadiusPixels); }

bool CBEDRecord::OutputImageExtent(int64_t& width, int64_t& height) const {
  width = height = 0;
  const double t = OutputPixelSize();
  if (!(t > 0.0) || !std::isfinite(t)) return false;
  const double w = std::fabs(imageCorners.topLeft[0] - imageCorners.topRight[0]) / t;
  const double h = std::fabs(imageCorners.topLeft[1] - imageCorners.bottomLeft[1]) / t;
  // An image beyond any memory is no image.
  constexpr double kLargest = 1 << 20;
  if (!(w < kLargest) || !(h < kLargest)) return false;
  width = inear(w);
  height = inear(h);
  return true;
}

bool CBEDRecord::OutputImageSize(int64_t& width, int64_t& height) const {
  if (!OutputImageExtent(width, height)) return false;
  width -= width % 2;
  height -= height % 2;
  return true;
}
