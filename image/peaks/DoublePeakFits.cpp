#include "image/peaks/DoublePeakFits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TPeakArray.h"
#include "image/peaks/PeakFitLoop.h"
#include "image/peaks/PeakModels.h"
#include "image/peaks/SinglePeakFit.h"

TPeakArray* CreateDoublePeaks(TPeakArray* peaks, short maxSeparation, bool unresolvedPeaks, short dx, short dy) {
  const int n = peaks ? std::max(peaks->count, 0) : 0;
  auto* pairs = new TPeakArray(unresolvedPeaks ? 2 * n : n);
  if (n == 0) {
    pairs->count = 0;
    return pairs;
  }
  std::vector<bool> used(size_t(n), false);
  for (int i = 0; i < n; ++i) used[size_t(i)] = peaks->x[size_t(i)] == -1.0f;
  // Two entries per pair; with unresolved peaks off at most n/2 pairs.
  int P = 0;
  auto put = [&](int slot, float x, float y, float v) {
    pairs->x[size_t(slot)] = x;
    pairs->y[size_t(slot)] = y;
    pairs->value[size_t(slot)] = v;
  };
  for (int i = 0; i < n; ++i) {
    if (used[size_t(i)]) continue;
    const float xi = peaks->x[size_t(i)], yi = peaks->y[size_t(i)];
    int partner = -1;
    for (int j = i + 1; j < n; ++j) {
      if (used[size_t(j)]) continue;
      const float ddx = peaks->x[size_t(j)] - xi, ddy = peaks->y[size_t(j)] - yi;
      if (std::sqrt(ddx * ddx + ddy * ddy) < float(maxSeparation)) {
        partner = j;
        break;
      }
    }
    if (partner >= 0) {
      put(2 * P, xi, yi, peaks->value[size_t(i)]);
      put(2 * P + 1, peaks->x[size_t(partner)], peaks->y[size_t(partner)], peaks->value[size_t(partner)]);
      used[size_t(i)] = used[size_t(partner)] = true;
      ++P;
    } else if (unresolvedPeaks) {
      const float v = peaks->value[size_t(i)];
      put(2 * P, xi, yi, v);
      put(2 * P + 1, xi + dx, yi + dy, float(0.8 * double(v)));
      used[size_t(i)] = true;
      ++P;
    }
  }
  pairs->count = P;
  return pairs;
}

namespace doublePeakFits {

void FitPair(float* values, int n, double* chisq, double* a, int nFirst, short maxIterations, bool twoWidths) {
  std::vector<double> v(values, values + std::max(n, 0));
  RunPeakModelFit(v.data(), n, nFirst, a, twoWidths ? 9 : 8, twoWidths ? f2gauss2s : f2gauss2, maxIterations, chisq);
}

bool Representable(float v) { return std::isfinite(v) && std::fabs(v) < 1e9f; }

TArray* FitAll(TImage* image, TPeakArray* peaks, float maxChiSquare, short peakSize, short minPixels,
               short maxSeparation, short maxIterations, bool unresolvedPeaks, short dx, short dy, bool twoWidths) {
  const TArray* array = image ? image->GetArray() : nullptr;
  if (!array || !array->data) return nullptr;
  std::unique_ptr<TPeakArray> pairs(CreateDoublePeaks(peaks, maxSeparation, unresolvedPeaks, dx, dy));
  const int P = pairs->count;
  if (P == 0) {
    PutMessage("No double peaks were found");
    return nullptr;
  }
  const int D = peakSize;
  const int N = PeakFitSpiralPoints(D);
  gPeakFitWindowSize = D;
  gPeakFitSpiralPoints = N;
  gPeakFitMinPixels = minPixels;
  gNumFitParameters = twoWidths ? 9 : 8;
  const int W = array->width, H = array->height;
  // A window larger than the image holds no pair: no spiral is made for it.
  const bool windowFits = D >= 1 && D <= W && D <= H && N > 0;
  std::unique_ptr<TSpiral> spiral(new TSpiral(windowFits ? D : 0, N, 2));
  const int walkable = std::min<int>(N, spiral->count);
  std::unique_ptr<TArray> positions(new TArray(std::max(2 * walkable, 1), 2, RealArraySpace));
  std::vector<float> buffer(size_t(std::max(2 * walkable, 1)), 0.0f);

  std::vector<uint8_t> valley(size_t(W) * size_t(H), 0);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const float p = PeakFitPixel(*array, x, y);
      const float L = PeakFitPixel(*array, (x - 1 + W) % W, y), R = PeakFitPixel(*array, (x + 1) % W, y);
      const float U = PeakFitPixel(*array, x, (y - 1 + H) % H), Dn = PeakFitPixel(*array, x, (y + 1) % H);
      valley[size_t(y) * size_t(W) + size_t(x)] = (p < L && p < R) || (p < U && p < Dn);
    }

  const int columns = gNumFitParameters + 1;
  std::vector<float> rows;
  int Z = 0;
  const int h = D / 2;
  gSpiral = spiral.get();
  gPositionArray = positions.get();
  const int stride = positions->width;
  for (int k = 0; k < P && windowFits; ++k) {
    const float fx1 = pairs->x[size_t(2 * k)], fy1 = pairs->y[size_t(2 * k)];
    const float fx2 = pairs->x[size_t(2 * k + 1)], fy2 = pairs->y[size_t(2 * k + 1)];
    if (!Representable(fx1) || !Representable(fy1) || !Representable(fx2) || !Representable(fy2)) continue;
    const int x1 = inear(fx1), y1 = inear(fy1), x2 = inear(fx2), y2 = inear(fy2);
    if (!(h < x1 && x1 < W - h && h < y1 && y1 < H - h && h < x2 && x2 < W - h && h < y2 && y2 < H - h)) continue;
    float m = PeakFitPixel(*array, x1, y1);
    int taken = 0;
    auto walk = [&](int cx, int cy) {
      int valleys = 0, c = 0;
      for (int j = 0; j < walkable; ++j) {
        if (!(j < minPixels || valleys <= 3)) break;
        const int col = cx - h + spiral->xOffsets[j], row = cy - h + spiral->yOffsets[j];
        if (col < 0 || col >= W || row < 0 || row >= H) break;
        const float v = PeakFitPixel(*array, col, row);
        buffer[size_t(taken)] = v;
        positions->data[taken] = float(col);
        positions->data[stride + taken] = float(row);
        if (valley[size_t(row) * size_t(W) + size_t(col)]) ++valleys;
        m = std::min(m, v);
        ++taken;
        ++c;
      }
      return c;
    };
    const int c1 = walk(x1, y1);
    walk(x2, y2);
    const int n = taken;
    if (c1 < 2) continue;
    const double v1 = PeakFitPixel(*array, x1, y1), v2 = PeakFitPixel(*array, x2, y2);
    double a[10] = {0.0};
    if (twoWidths) {
      a[1] = x1, a[2] = y1, a[3] = 5.0, a[4] = m, a[5] = v1 - m, a[6] = x2, a[7] = y2, a[8] = 5.0, a[9] = v2 - m;
    } else {
      a[1] = x1, a[2] = y1, a[3] = 5.0, a[4] = m, a[5] = v1 - m, a[6] = x2, a[7] = y2, a[8] = v2 - m;
    }
    double chisq = 0.0;
    FitPair(buffer.data(), n, &chisq, a, c1, maxIterations, twoWidths);
    const double q = n > 0 ? chisq / n : 0.0;
    char status[64];
    std::snprintf(status, sizeof status, "Fitted Pair #%d (chisq=%.4f)", Z + 1, q);
    WriteStatus(status);
    const bool near = std::fabs(float(a[1] - x1)) < 4 && std::fabs(float(a[2] - y1)) < 4 &&
                      std::fabs(float(a[6] - x2)) < 4 && std::fabs(float(a[7] - y2)) < 4;
    if (NR_ERROR || !near || !(q < maxChiSquare)) continue;
    std::vector<double> row;
    if (twoWidths)
      row = {a[1], a[2], a[5], std::fabs(a[3]), a[6], a[7], a[9], std::fabs(a[8]), a[4], q};
    else
      row = {a[1], a[2], a[5], a[6], a[7], a[8], std::fabs(a[3]), a[4], q};
    for (double v : row) rows.push_back(float(v));
    ++Z;
  }
  gSpiral = nullptr;
  gPositionArray = nullptr;
  if (Z == 0) return nullptr;
  return new TArray(columns, Z, RealArraySpace, rows.data());
}

}  // namespace doublePeakFits

void FitSingleDoublePeak(float* values, int n, double* chisq, double* a, int nFirst, short maxIterations) {
  doublePeakFits::FitPair(values, n, chisq, a, nFirst, maxIterations, false);
}

void FitSingleDoublePeak2(float* values, int n, double* chisq, double* a, int nFirst, short maxIterations) {
  doublePeakFits::FitPair(values, n, chisq, a, nFirst, maxIterations, true);
}

TArray* FitDoublePeaks(TImage* image, TPeakArray* peaks, float maxChiSquare, short peakSize, short minPixels,
                       short maxSeparation, short maxIterations, bool unresolvedPeaks, short dx, short dy) {
  return doublePeakFits::FitAll(image, peaks, maxChiSquare, peakSize, minPixels, maxSeparation, maxIterations,
                                unresolvedPeaks, dx, dy, false);
}

TArray* FitDoublePeaks2(TImage* image, TPeakArray* peaks, float maxChiSquare, short peakSize, short minPixels,
                        short maxSeparation, short maxIterations, bool unresolvedPeaks, short dx, short dy) {
  return doublePeakFits::FitAll(image, peaks, maxChiSquare, peakSize, minPixels, maxSeparation, maxIterations,
                                unresolvedPeaks, dx, dy, true);
}
