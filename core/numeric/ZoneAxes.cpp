#include "core/numeric/ZoneAxes.h"

#include <algorithm>
#include <cmath>

#include "core/numeric/NumericHelpers.h"

namespace {

constexpr float kIndexTolerance = 1e-5f;

// The foot of the perpendicular as t a + (1 - t) b, t in single precision.
template <typename Real>
bool footOfPerpendicular(Real px, Real py, Real ax, Real ay, Real bx, Real by, Real& qx, Real& qy) {
  const float dx = float(bx - ax), dy = float(by - ay);
  const float length2 = dx * dx + dy * dy;
  if (length2 == 0.0f) return false;
  const float t = (dx * float(bx - px) + dy * float(by - py)) / length2;
  qx = Real(t) * ax + Real(1.0f - t) * bx;
  qy = Real(t) * ay + Real(1.0f - t) * by;
  return true;
}

template <typename Real>
bool closeToLine(Real px, Real py, Real ax, Real ay, Real bx, Real by) {
  constexpr Real margin = 4;
  Real qx, qy;
  if (!footOfPerpendicular(px, py, ax, ay, bx, by, qx, qy)) return false;
  const Real ex = px - qx, ey = py - qy;
  if (!(ex * ex + ey * ey < margin * margin)) return false;
  return px >= std::min(ax, bx) - margin && py >= std::min(ay, by) - margin && px <= std::max(ax, bx) + margin &&
         py <= std::max(ay, by) + margin;
}

template <typename Real>
FPoint perpendicularFoot(Real px, Real py, Real ax, Real ay, Real bx, Real by) {
  Real qx, qy;
  if (!footOfPerpendicular(px, py, ax, ay, bx, by, qx, qy)) return {double(ax), double(ay)};
  return {double(qx), double(qy)};
}

} // namespace

void ReduceVector(TVector& v) {
  // Indices beyond the int range (or not numbers) have no factor to take out.
  for (double value : {v.x, v.y, v.z, v.t})
    if (!(std::fabs(value) < 1e9)) return;
  const int rounded[4] = {inear(v.x), inear(v.y), inear(v.z), inear(v.t)};
  // All indices round to 0: no integer factor to take out (dividing by the
  // 10000 that stands for a zero index would shrink the direction).
  if (rounded[0] == 0 && rounded[1] == 0 && rounded[2] == 0 && rounded[3] == 0) return;
  int r = 10000;
  for (int value : rounded)
    if (value != 0) r = std::min(r, std::abs(value));
  if (r <= 1) return;
  for (int value : rounded) {
    const float quotient = float(std::abs(value)) / float(r);
    if (quotient != std::trunc(quotient)) return;
  }
  v.x /= r;
  v.y /= r;
  v.z /= r;
}

void SetNearestZone(TVector& v, int maxIndex) {
  float c[3] = {float(v.x), float(v.y), float(v.z)};
  for (float& value : c)
    if (std::fabs(value) < 1e-5f) value = 0.0f;

  float lo = 1000.0f, hi = -1000.0f;
  for (float value : c) {
    const float magnitude = std::fabs(value);
    if (magnitude == 0.0f) continue;
    lo = std::min(lo, magnitude);
    hi = std::max(hi, magnitude);
  }

  // Divisor: the smallest index, unless the indices span more than a decade;
  // then an intermediate index well above the smallest, or the largest.
  float divisor = lo;
  if (hi / lo > 10.0f) {
    divisor = hi;
    for (float value : c) {
      const float magnitude = std::fabs(value);
      if (magnitude > lo && magnitude < hi) {
        divisor = magnitude > 10.0f * lo ? magnitude : lo;
        break;
      }
    }
  }

  float multiplier = 1.0f;
  for (int i = 1; i <= maxIndex; ++i) {
    bool integral = true;
    for (float value : c)
      if (!(DistanceToInteger(std::fabs(value) / divisor * float(i)) < kIndexTolerance)) integral = false;
    if (integral) {
      multiplier = float(i);
      break;
    }
  }

  const float factor = multiplier / divisor;
  double out[3];
  for (int k = 0; k < 3; ++k) {
    out[k] = c[k] * factor;
    if (std::fabs(out[k]) < 0.01) out[k] = 0.0;
  }

  // The single-precision products carry a rounding error (0.0495 x [9 11 20]
  // gives 20.0000019): indices that are integers within it count as those
  // integers before they are held against the limit, or a direction whose
  // largest index is exactly the limit would be lost.
  for (double& value : out) {
    const double rounded = std::round(value);
    if (std::fabs(value - rounded) < double(kIndexTolerance) * std::max(1.0, std::fabs(rounded))) value = rounded;
  }
  const double largest = std::max({std::fabs(out[0]), std::fabs(out[1]), std::fabs(out[2])});
  if (largest > maxIndex) {
    // Without a positive limit there is no smallest index to keep: the
    // direction just becomes one whose largest component is +-1.
    for (double& value : out) {
      value /= largest;
      if (maxIndex > 0 && std::fabs(value) < 1.0 / maxIndex) value = 0.0;
    }
  }

  for (double& value : out)
    if (DistanceToInteger(value) < 1e-5) value = inear(value);
  v.x = out[0];
  v.y = out[1];
  v.z = out[2];
}

bool SetNearestMajorZone(TVector& v) {
  float largest = 0.0f;
  for (double value : {v.x, v.y, v.z}) {
    const float magnitude = std::fabs(float(value));
    if (magnitude >= 0.1f) largest = std::max(largest, magnitude);
  }
  const bool scaled = largest > 10.0f;
  if (scaled) {
    v.x /= largest;
    v.y /= largest;
    v.z /= largest;
  }
  v.x = inear(v.x);
  v.y = inear(v.y);
  v.z = inear(v.z);
  return scaled;
}

bool isCloseToLine(FPoint& p, FPoint& a, FPoint& b) { return closeToLine(p.x, p.y, a.x, a.y, b.x, b.y); }

bool isCloseToLine(QPoint& p, QPoint& a, QPoint& b) {
  return closeToLine(float(p.x()), float(p.y()), float(a.x()), float(a.y()), float(b.x()), float(b.y()));
}

FPoint closestPointInLine(FPoint& p, FPoint& a, FPoint& b) { return perpendicularFoot(p.x, p.y, a.x, a.y, b.x, b.y); }

FPoint closestPointInLine(QPoint& p, QPoint& a, QPoint& b) {
  return perpendicularFoot(float(p.x()), float(p.y()), float(a.x()), float(a.y()), float(b.x()), float(b.y()));
}
