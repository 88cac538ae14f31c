#include "analysis/gpa/GeometricPhaseRefinement.h"

#include "analysis/gpa/GeometricPhase.h"
#include "core/numeric/PiConstants.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr float kRefinementTurn = 2.0f * kPiF;

} // namespace

bool FitGeometricPhasePlane(const std::vector<float>& phase, int width, int height, int left, int top, int right,
                            int bottom, GPAPhasePlane& plane) {
  left = std::clamp(left, 0, width), right = std::clamp(right, 0, width);
  top = std::clamp(top, 0, height), bottom = std::clamp(bottom, 0, height);
  const int w = right - left, h = bottom - top;
  if (w < 2 || h < 2) return false;
  double sum = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) sum += phase[size_t(y) * width + x];
  const double count = double(w) * double(h);
  const float mean = float(sum / count);
  double sx = 0, sy = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      const double v = double(phase[size_t(y) * width + x] - mean);
      sx += v * (x - left);
      sy += v * (y - top);
    }
  plane.meanX = sx / count;
  plane.meanY = sy / count;
  plane.slopeX = float(12.0 * plane.meanX / (double(w) * w - 1.0));
  plane.slopeY = float(12.0 * plane.meanY / (double(h) * h - 1.0));
  plane.mean = mean;
  plane.left = left, plane.top = top, plane.right = right, plane.bottom = bottom;
  return true;
}

void RemoveGeometricPhasePlane(std::vector<float>& phase, int width, int height, const GPAPhasePlane& plane) {
  const float cx = float((plane.left + plane.right) / 2), cy = float((plane.top + plane.bottom) / 2);
  ForEachImageRow(height, width, [&](int y) {
    float* row = phase.data() + size_t(y) * width;
    for (int x = 0; x < width; ++x)
      row[x] = WrapGeometricPhase(row[x] - ((float(x) - cx) * plane.slopeX + (float(y) - cy) * plane.slopeY +
                                            plane.mean));
  });
}

void GeometricPhasePlaneShift(const GPAPhasePlane& plane, int width, int height, double& dx, double& dy) {
  dx = double(width) * plane.slopeX / (2.0 * std::numbers::pi);
  dy = double(height) * plane.slopeY / (2.0 * std::numbers::pi);
}

float MoireRemainder(float v) { return v - kRefinementTurn * std::trunc(v / kRefinementTurn); }

std::vector<float> GeometricPhaseMoire(const std::vector<float>& phase, int width, int height, float gX, float gY,
                                       int magnification) {
  std::vector<float> out(phase.size(), 0.0f);
  const float fx = (1.0f / float(width)) * gX, fy = (1.0f / float(height)) * gY;
  const float m = float(magnification);
  ForEachImageRow(height, width, [&](int y) {
    const size_t row = size_t(y) * width;
    for (int x = 0; x < width; ++x) {
      const float ramp = float(x) * fx + float(y) * fy;
      out[row + x] = MoireRemainder(phase[row + x] + kRefinementTurn * ramp / m);
    }
  });
  return out;
}
