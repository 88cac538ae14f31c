#include "image/peaks/PeakCentres.h"

#include <algorithm>
#include <cmath>

#include "core/numeric/TArray.h"
#include "image/ShownElement.h"

double PixelAmplitude(const TArray* array, int x, int y) {
  if (!array) return 0.0;
  const float* e = ShownArrayElement(array, x, y, array->storageMode != ReciprocalSpaceStorage);
  if (!e) return 0.0;
  if (!array->isComplex) return e[0];
  return std::sqrt(double(e[0]) * e[0] + double(e[1]) * e[1]);
}

namespace {

double centreBilinear(const TArray* a, int ix, int iy, double fx, double fy) {
  return (1.0 - fy) * ((1.0 - fx) * PixelAmplitude(a, ix, iy) + fx * PixelAmplitude(a, ix + 1, iy)) +
         fy * ((1.0 - fx) * PixelAmplitude(a, ix, iy + 1) + fx * PixelAmplitude(a, ix + 1, iy + 1));
}

int wrappedIndex(int i, int n) {
  const int r = i % n;
  return r < 0 ? r + n : r;
}

} // namespace

void FindCMPeak(TArray* array, int x, int y, int radius, float& cx, float& cy, float& value) {
  if (!array) return;
  const int W = array->width, H = array->height;
  const int x0 = std::max(x - radius, 0), x1 = std::min(x + radius, W - 1);
  const int y0 = std::max(y - radius, 0), y1 = std::min(y + radius, H - 1);
  const float fallbackX = float((x0 + x1) / 2), fallbackY = float((y0 + y1) / 2);
  float s = 0.0f, sx = 0.0f, sy = 0.0f;
  for (int row = y0; row <= y1; ++row)
    for (int column = x0; column <= x1; ++column) {
      const float a = float(PixelAmplitude(array, column, row));
      s += a;
      sx += a * float(column);
      sy += a * float(row);
    }
  if (y1 < y0 || s == 0.0f) {
    value = 0.0f;
    cx = fallbackX;
    cy = fallbackY;
    return;
  }
  cx = sx / s;
  cy = sy / s;
  const int ix = int(cx), iy = int(cy);
  if (0 < ix && ix < W - 2 && 0 < iy && iy < H - 2)
    value = float(centreBilinear(array, ix, iy, double(cx) - ix, double(cy) - iy));
  else
    value = float(PixelAmplitude(array, ix, iy));
}

void FindCMPeakWrapped(TArray* array, int x, int y, int radius, float& cx, float& cy, float& value) {
  if (!array || array->width < 1 || array->height < 1) return;
  const int W = array->width, H = array->height;
  double s = 0.0, tx = 0.0, ty = 0.0;
  for (int dy = -radius; dy <= radius; ++dy)
    for (int dx = -radius; dx <= radius; ++dx) {
      const double a = PixelAmplitude(array, wrappedIndex(x + dx, W), wrappedIndex(y + dy, H));
      s += a;
      tx += a * dx;
      ty += a * dy;
    }
  double mx = tx, my = ty;
  if (s > 0.001) {
    mx = tx / s;
    my = ty / s;
    const int ox = int(mx), oy = int(my);
    const int ix = wrappedIndex(x + ox, W), iy = wrappedIndex(y + oy, H);
    const int ix1 = wrappedIndex(ix + 1, W), iy1 = wrappedIndex(iy + 1, H);
    const double fx = mx - ox, fy = my - oy;
    value = float((1.0 - fy) * ((1.0 - fx) * PixelAmplitude(array, ix, iy) + fx * PixelAmplitude(array, ix1, iy)) +
                  fy * ((1.0 - fx) * PixelAmplitude(array, ix, iy1) + fx * PixelAmplitude(array, ix1, iy1)));
  } else {
    value = 0.0f;
  }
  cx = float(x + mx);
  cy = float(y + my);
}

void FitGaussianPeak(TArray* array, int x, int y, int, float& cx, float& cy, float& value) {
  cx = float(x);
  cy = float(y);
  value = float(PixelAmplitude(array, x, y));
}

void FitSincPeak(TArray*, int, int, int, float&, float&, float&) {}
