#include "image/peaks/PeakBackgrounds.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/numeric/TArray.h"
#include "core/numeric/Vectors.h"
#include "image/TImage.h"
#include "image/peaks/PeakCriteria.h"
#include "image/peaks/SmallSolvers.h"

float Bfita = 0.0f;
float Bfitb = 0.0f;
float Bfitc = 0.0f;

namespace {

// Mask values: above this a pixel takes part in the fit, below the other it
// lies inside the peak.
constexpr float kFitsPlane = 0.001f;
constexpr float kInsidePeak = 0.9f;

struct BackgroundView {
  int w = 0, h = 0, step = 1;
  float* v = nullptr;
  const float* mask = nullptr;  // null: every pixel fits
  float& at(int x, int y) const { return v[(int64_t(y) * w + x) * step]; }
  bool fits(int x, int y) const { return !mask || mask[int64_t(y) * w + x] > kFitsPlane; }
  bool inside(int x, int y) const { return mask && mask[int64_t(y) * w + x] < kInsidePeak; }
};

// The region and its mask, or w = 0 when they cannot be used together.
BackgroundView viewOf(TImage* region, TImage* mask) {
  BackgroundView view;
  TArray* a = region ? region->GetArray() : nullptr;
  if (!a || a->width < 1 || a->height < 1) return view;
  if (mask) {
    TArray* m = mask->GetArray();
    if (!m || m->width != a->width || m->height != a->height || m->isComplex) return view;
    view.mask = m->data;
  }
  view.w = a->width;
  view.h = a->height;
  view.step = a->isComplex ? 2 : 1;
  view.v = a->data;
  return view;
}

void backgroundChanged(TImage* region) {
  region->GetArray()->InvalidateStatistics();
  region->mMean = kStatisticNotComputed;
  region->mStandardDeviation = kStatisticNotComputed;
  region->mModified = true;
}

struct Plane {
  float a = 0.0f, b = 0.0f, z0 = 0.0f;
  float at(int x, int y) const { return a * float(x) + b * float(y) + z0; }
};

// The weighted normal equations of the plane over the fitting pixels
// (weights null: 1), in single-precision running sums, solved in double.
bool solvePlane(const BackgroundView& view, const float* weights, Plane& plane) {
  float n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0, sv = 0, svx = 0, svy = 0;
  for (int y = 0; y < view.h; ++y)
    for (int x = 0; x < view.w; ++x) {
      if (!view.fits(x, y)) continue;
      const float w = weights ? weights[int64_t(y) * view.w + x] : 1.0f;
      const float fx = float(x), fy = float(y), v = view.at(x, y);
      n += w;
      sx += w * fx;
      sy += w * fy;
      sxx += w * fx * fx;
      sxy += w * fx * fy;
      syy += w * fy * fy;
      sv += w * v;
      svx += w * v * fx;
      svy += w * v * fy;
    }
  TMatrix m;
  m(0, 0) = sxx, m(0, 1) = sxy, m(0, 2) = sx;
  m(1, 0) = sxy, m(1, 1) = syy, m(1, 2) = sy;
  m(2, 0) = sx, m(2, 1) = sy, m(2, 2) = n;
  TVector b, s;
  b.x = svx, b.y = svy, b.z = sv;
  if (!Solve3LinearEquation(&m, &b, &s)) return false;
  plane = {float(s.x), float(s.y), float(s.z)};
  return true;
}

void biweightFit(const BackgroundView& view) {
  std::vector<float> weights(size_t(view.w) * view.h, 1.0f);
  std::vector<float> residual(weights.size(), 0.0f);
  double previous = 1e8;
  for (int64_t pass = 0; pass <= NumbBiwt; ++pass) {
    Plane plane;
    if (!solvePlane(view, weights.data(), plane)) continue;
    double sumWE = 0.0, sumW = 0.0;
    for (int y = 0; y < view.h; ++y)
      for (int x = 0; x < view.w; ++x) {
        const size_t i = size_t(y) * view.w + x;
        if (view.fits(x, y)) {
          residual[i] = std::fabs(view.at(x, y) - plane.at(x, y));
          sumWE += double(weights[i]) * residual[i];
          sumW += weights[i];
        } else {
          residual[i] = 10000.0f;
        }
      }
    const double scale = sumW <= 1e-6 ? 0.5 : sumWE / sumW;
    Bfita = plane.a;
    Bfitb = plane.b;
    Bfitc = plane.z0;
    if (UseAllDiffractionSpots) {
      const float middle = plane.a * float(view.w / 2) + plane.b * float(view.h / 2);
      if (middle > Bfitc) Bfitc = middle;
    }
    if (std::fabs(previous - scale) < BiweightTol || !UseBiweight) break;
    const double divisor = std::max(0.05, scale);
    for (size_t i = 0; i < weights.size(); ++i) {
      const double u = residual[i] / divisor;
      const double t = 1.0 - u * u * Btune2;
      weights[i] = u < Btune ? float(t * t) : 0.0f;
    }
    previous = scale;
  }
}

// The plane of the subtracting forms: least squares, replaced by the
// biweight plane unless it is negligible. False when singular.
bool backgroundPlane(const BackgroundView& view, Plane& plane) {
  if (!solvePlane(view, nullptr, plane)) return false;
  if (std::fabs(plane.a) > 1e-6f || std::fabs(plane.b) > 1e-6f || std::fabs(plane.z0) > 1e-6f) {
    biweightFit(view);
    plane = {Bfita, Bfitb, Bfitc};
  }
  return true;
}

} // namespace

void FitBiweightBackground(TImage* region, TImage* mask) {
  const BackgroundView view = viewOf(region, mask);
  if (view.w > 0) biweightFit(view);
}

bool FitAndSubtractPeakBackground(TImage* region, TImage* mask) {
  const BackgroundView view = viewOf(region, mask);
  if (view.w == 0) return false;
  float largest = -100000.0f;
  for (int y = 0; y < view.h; ++y)
    for (int x = 0; x < view.w; ++x) largest = std::max(largest, view.at(x, y));
  if (largest > PeakIsSaturated) return false;
  Plane plane;
  if (!backgroundPlane(view, plane)) return true;
  for (int y = 0; y < view.h; ++y)
    for (int x = 0; x < view.w; ++x) view.at(x, y) -= plane.at(x, y);
  backgroundChanged(region);
  return true;
}

namespace {

// The three forms that clear what is not peak (kZero: every pixel is peak).
enum class ZeroRule { kMask, kZeroMask, kZero };

void subtractAndClear(TImage* region, TImage* mask, ZeroRule rule) {
  const BackgroundView view = viewOf(region, mask);
  if (view.w == 0) return;
  Plane plane;
  const bool solved = backgroundPlane(view, plane);
  for (int y = 0; y < view.h; ++y)
    for (int x = 0; x < view.w; ++x) {
      float& v = view.at(x, y);
      const bool peak = rule == ZeroRule::kZero || view.inside(x, y);
      if (!solved) {
        if (!(v > 0.0f) || !peak) v = 0.0f;
        continue;
      }
      const float r = v - plane.at(x, y);
      switch (rule) {
      case ZeroRule::kMask: v = peak ? r : 0.0f; break;
      case ZeroRule::kZeroMask: v = (peak && r > 0.0f) ? r : 0.0f; break;
      case ZeroRule::kZero: v = std::max(r, 0.0f); break;
      }
    }
  backgroundChanged(region);
}

} // namespace

void FitAndSubtractPeakBackMask(TImage* region, TImage* mask) { subtractAndClear(region, mask, ZeroRule::kMask); }

void FitAndSubtractPeakBackZeroMask(TImage* region, TImage* mask) {
  subtractAndClear(region, mask, ZeroRule::kZeroMask);
}

void FitAndSubtractPeakBackZero(TImage* region, TImage* mask) { subtractAndClear(region, mask, ZeroRule::kZero); }

bool FitRamp(TImage* image, TImage* mask, TImage* output, float* constant) {
  if (constant) *constant = 0.0f;
  const BackgroundView view = viewOf(image, mask);
  TArray* out = output ? output->GetArray() : nullptr;
  if (view.w == 0 || !out || out->width != view.w || out->height != view.h) return false;
  Plane plane;
  if (!backgroundPlane(view, plane)) return false;
  if (constant) *constant = plane.z0;
  const int step = out->isComplex ? 2 : 1;
  for (int y = 0; y < view.h; ++y)
    for (int x = 0; x < view.w; ++x) {
      float* e = out->data + (int64_t(y) * view.w + x) * step;
      e[0] = plane.a * float(x) + plane.b * float(y);
      if (step == 2) e[1] = 0.0f;
    }
  backgroundChanged(output);
  return true;
}
