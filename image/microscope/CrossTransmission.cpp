#include "image/microscope/CrossTransmission.h"

#include <algorithm>
#include <cmath>

#include "image/microscope/TMicroscope.h"
#include "image/microscope/TransferFunction.h"

ZonePlaneFrequency ZonePlaneComponents(int h, int k, double aStar, double bStar, double cosGammaStar,
                                       double sinGammaStar) {
  return ZonePlaneFrequency{h * aStar + k * bStar * cosGammaStar, k * bStar * sinGammaStar};
}

double CrossTransmission(const TransferFunction& lens, ZonePlaneFrequency g1, ZonePlaneFrequency g2) {
  const double phase = lens.Chi(g1.x, g1.y) - lens.Chi(g2.x, g2.y);
  return std::cos(phase) * lens.TemporalEnvelope(g1.x, g1.y, g2.x, g2.y) *
         lens.SpatialEnvelope(g1.x, g1.y, g2.x, g2.y);
}

void CrossTransmissionFocusCurve(const TMicroscope& microscope, ZonePlaneFrequency g1, ZonePlaneFrequency g2,
                                 float firstLimit, float secondLimit, int n, float* focusAxis, float* curve) {
  if (n <= 0 || !focusAxis || !curve) return;
  const float lo = std::min(firstLimit, secondLimit), hi = std::max(firstLimit, secondLimit);
  const float step = (hi - lo) / float(n);
  for (int i = 0; i < n; ++i) focusAxis[i] = lo + float(i) * step;
  if (!(hi > lo)) return;
  TransferFunction lens(microscope);
  for (int i = 0; i < n; ++i) {
    lens.SetFocus(focusAxis[i]);
    curve[i] = float(CrossTransmission(lens, g1, g2));
  }
}
