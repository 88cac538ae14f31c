#include "image/peaks/SinglePeakFit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/peaks/PeakFitLoop.h"

int PeakFitSpiralPoints(int size) { return inear(float(M_PI * 0.75 * double(size) * double(size) * 0.25)); }

float PeakFitPixel(const TArray& array, int x, int y) {
  const int64_t i = int64_t(y) * array.width + x;
  return array.isComplex ? array.data[2 * i] : array.data[i];
}

double PeakFitBoxMean(const TArray& array, int x0, int y0, int x1, int y1) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, array.width);
  y1 = std::min(y1, array.height);
  if (x0 >= x1 || y0 >= y1) return 0.0;
  double sum = 0.0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) sum += PeakFitPixel(array, x, y);
  return sum / (double(x1 - x0) * double(y1 - y0));
}

void FitSinglePeak(float* data, int N, double* chisq, double* a, short maxIter, PeakShapeType shape) {
  *chisq = 0.0;
  const int n = gNumFitParameters;
  const bool modelled = shape >= GaussianPeakShape && shape <= DonutPeakShape;
  if (!modelled || maxIter <= 0) return;
  // Fewer points than parameters + 1 determine nothing (and leave no
  // deviation to weigh them with).
  if (!data || n < 1 || N < n + 1) {
    NR_ERROR = 1;
    return;
  }
  // One deviation for all points: the mean step between successive values.
  const std::vector<double> values(data, data + N);
  RunPeakModelFit(values.data(), N, N, a, n, gPeakModels2D[shape], maxIter, chisq);
}

namespace singlePeakFit {

// A pixel not above both horizontal or both vertical neighbours, the image
// taken as periodic.
bool IsValley(const TArray& array, int x, int y) {
  const int w = array.width, h = array.height;
  const float v = PeakFitPixel(array, x, y);
  const float right = PeakFitPixel(array, (x + 1) % w, y);
  const float below = PeakFitPixel(array, x, (y + 1) % h);
  const float left = PeakFitPixel(array, (x - 1 + w) % w, y);
  const float above = PeakFitPixel(array, x, (y - 1 + h) % h);
  return (v <= right && v <= left) || (v <= below && v <= above);
}

// The fit of shape 0 to 4 to a peak at pixel (ix, iy) in a window whose
// centre is (F, F): accepted (no engine error) when the centre moved less than
// 4 pixels in x and in y and the chi-square per pixel q is below the limit;
// the peak then gets the fitted position, height, first fit value and q.
// A rejected fit writes its cause to the log.
bool acceptedFit(TPeak* peak, const double a[], int F, int ix, int iy, double q, float chisqLimit,
                 PeakShapeType shape, std::string* refusal = nullptr) {
  if (!NR_ERROR && F - 4 < a[1] && a[1] < F + 4 && F - 4 < a[2] && a[2] < F + 4 && chisqLimit > q) {
    peak->x = a[1] + ix - F;
    peak->y = a[2] + iy - F;
    switch (shape) {
      case ParabolaPeakShape:
        peak->value = float(-a[4]);
        peak->background = float(-a[4]);
        break;
      case ConePeakShape:
        peak->value = float(a[6]);
        peak->background = float(a[6]);
        break;
      case CosinePeakShape:
        peak->value = float(a[4]);
        peak->background = float(a[3]);
        break;
      default:
        peak->value = float(a[5]);
        peak->background = float(a[4]);
        break;
    }
    peak->quality = float(q);
    return true;
  }

  char line[256];
  line[0] = 0;
  if (refusal) {
    // The ring fit's refusals go to its caller, which says what it took
    // instead. A centre that ran off the pixels fitted (the Gaussian of a
    // maximum one pixel sharp has no width, and its position no bound) is
    // said as such: its value is no position at all.
    const bool lost = !(std::fabs(a[1] - F) <= F) || !(std::fabs(a[2] - F) <= F);
    if (NR_ERROR)
      std::snprintf(line, sizeof line, " Peak at (%d,%d) NOT FITTED  - NR_ERROR", ix, iy);
    else if (lost)
      std::snprintf(line, sizeof line, " Peak at (%d,%d) NOT FITTED - the Gaussian left the %d pixels fitted", ix, iy,
                    F);
    else if (std::fabs(a[1] - F) > 4)
      std::snprintf(line, sizeof line, " Peak at (%d,%d) NOT FITTED - Shift in x-position dx = %.4f greater than allowed",
                    ix, iy, std::fabs(a[1] - F));
    else if (std::fabs(a[2] - F) > 4)
      std::snprintf(line, sizeof line, " Peak at (%d,%d) NOT FITTED - Shift in y-position dy = %.4f greater than allowed",
                    ix, iy, std::fabs(a[2] - F));
    else if (q > chisqLimit)
      std::snprintf(line, sizeof line, " Peak at (%d,%d) NOT FITTED - Chi-square = %.2f too large (%.2f)", ix, iy, q,
                    double(chisqLimit));
    else
      std::snprintf(line, sizeof line, " Peak at (%d,%d) NOT FITTED", ix, iy);
    *refusal = line;
    return false;
  }
  if (NR_ERROR) {
    std::snprintf(line, sizeof line, " Peak at (%d,%d) NOT FITTED  - NR_ERROR\n", ix, iy);
  } else if (std::fabs(a[1] - F) > 4) {
    std::snprintf(line, sizeof line,
                  " Peak at (%d,%d) NOT FITTED - Shift in x-position dx = %.4f greater than allowed\n", ix, iy,
                  std::fabs(a[1] - F));
  } else if (std::fabs(a[2] - F) > 4) {
    std::snprintf(line, sizeof line,
                  " Peak at (%d,%d) NOT FITTED - Shift in y-position dy = %.4f greater than allowed\n", ix, iy,
                  std::fabs(a[2] - F));
  } else if (q > chisqLimit) {
    std::snprintf(line, sizeof line, " Peak at (%d,%d) NOT FITTED - Chi-square = %.2f too large (%.2f)\n", ix, iy,
                  q, double(chisqLimit));
  }
  if (line[0]) Report(line);
  return false;
}

}  // namespace singlePeakFit

bool FitPeak(TPeak* peak, TImage* image, float chisqLimit, short size, short minPixels, short maxIter,
             PeakShapeType shape) {
  if (size <= 3) {
    PutMessage("Peak Size is too small");
    return false;
  }
  if (minPixels <= 9) {
    PutMessage("Number of pixels per Peak is too small");
    return false;
  }
  if (!peak || !image || !image->GetArray() || !image->GetArray()->data) return false;
  const TArray& pixels = *image->GetArray();
  const int width = pixels.width, height = pixels.height;

  gPeakFitWindowSize = size;
  gPeakFitSpiralPoints = PeakFitSpiralPoints(size);
  gPeakFitMinPixels = minPixels;
  static constexpr int16_t kParameters[5] = {5, 5, 6, 6, 6};
  const bool fitted = shape >= GaussianPeakShape && shape <= CosinePeakShape;
  if (fitted) gNumFitParameters = kParameters[shape];

  if (!std::isfinite(peak->x) || !std::isfinite(peak->y) || std::fabs(peak->x) > 1e9 || std::fabs(peak->y) > 1e9)
    return false;
  const int ix = inear(float(peak->x)), iy = inear(float(peak->y));
  if (ix < 0 || ix >= width || iy < 0 || iy >= height) return false;
  const double localMean = PeakFitBoxMean(pixels, ix - 4, iy - 4, ix + 4, iy + 4);
  const float w = PeakFitPixel(pixels, ix, iy);
  if (w < localMean) {
    PutMessage("Badly Formed Peak. Is this a Minima instead of a Maxima?");
    return false;
  }
  const int F = size / 2;
  if (!(F < ix && ix < width - F && F < iy && iy < height - F)) return false;
  std::unique_ptr<TSpiral> spiral(new TSpiral(size, gPeakFitSpiralPoints, 2));
  // A fit never reads past the pixels the spiral lists.
  if (spiral->count < gNumFitParameters + 1) {
    PutMessage("Number of pixels per Peak is too small");
    return false;
  }

  // The pixels along the spiral: at least minPixels, then on to the 4th
  // valley or the spiral points, never past what the spiral lists.
  const int required = std::min<int>(minPixels, spiral->count);
  const int most = std::min<int>(gPeakFitSpiralPoints, spiral->count);
  std::vector<float> buffer(size_t(spiral->count));
  float m = w;
  int valleys = 0;
  int N = 0;
  for (int i = 0; i < spiral->count; ++i) {
    if (i >= required && (i >= most || valleys >= 4)) break;
    const int col = ix - F + spiral->xOffsets[i];
    const int row = iy - F + spiral->yOffsets[i];
    if (col < 0 || col >= width || row < 0 || row >= height) break;
    const float v = PeakFitPixel(pixels, col, row);
    if (singlePeakFit::IsValley(pixels, col, row)) ++valleys;
    buffer[size_t(i)] = v;
    m = std::min(m, v);
    N = i + 1;
  }

  double a[8] = {0.0};
  const double f = F;
  switch (shape) {
    case GaussianPeakShape:
    case ExponentialPeakShape:
      a[1] = f, a[2] = f, a[3] = 5.0, a[4] = m, a[5] = double(w) - m;
      break;
    case ParabolaPeakShape:
      a[1] = f, a[2] = f, a[3] = 200.0, a[4] = -(double(w) - m), a[5] = 1.0, a[6] = 1.0;
      break;
    case ConePeakShape:
      a[1] = f + 0.1, a[2] = f + 0.1, a[3] = 1.0, a[4] = 1.0, a[5] = -20.0, a[6] = w;
      break;
    case CosinePeakShape:
      a[1] = f + 0.1, a[2] = f + 0.1, a[3] = -double(m), a[4] = double(w) - m, a[5] = 0.2, a[6] = 0.2;
      break;
    default:
      return false;
  }

  TSpiral* previousSpiral = gSpiral;
  gSpiral = spiral.get();
  double chisq = 0.0;
  FitSinglePeak(buffer.data(), N, &chisq, a, maxIter, shape);
  gSpiral = previousSpiral;
  return singlePeakFit::acceptedFit(peak, a, F, ix, iy, chisq / N, chisqLimit, shape);
}

bool FitPeakInRings(TPeak* peak, const TArray& pixels, float chisqLimit, int radius, int minPixels,
                    short maxIter, std::string& refusal) {
  refusal.clear();
  if (!peak || !pixels.data || !std::isfinite(peak->x) || !std::isfinite(peak->y) || std::fabs(peak->x) > 1e9 ||
      std::fabs(peak->y) > 1e9)
    return false;
  const int ix = inear(float(peak->x)), iy = inear(float(peak->y));
  if (radius < 1 || ix < radius || iy < radius || ix >= pixels.width - radius || iy >= pixels.height - radius)
    return false;
  // The offsets of the disc ring by ring (one square distance each), the
  // nearest first.
  struct Offset {
    int dx, dy, ring;
  };
  std::vector<Offset> disc;
  for (int dy = -radius; dy <= radius; ++dy)
    for (int dx = -radius; dx <= radius; ++dx)
      if (dx * dx + dy * dy <= radius * radius) disc.push_back({dx, dy, dx * dx + dy * dy});
  std::stable_sort(disc.begin(), disc.end(), [](const Offset& a, const Offset& b) { return a.ring < b.ring; });
  // Whole rings: at least minPixels, then on to the ring of the 4th valley.
  std::vector<int32_t> xs, ys;
  std::vector<double> values;
  const float top = PeakFitPixel(pixels, ix, iy);
  double m = top;
  int valleys = 0;
  for (size_t i = 0; i < disc.size() && (int(values.size()) < minPixels || valleys < 4);) {
    for (const int ring = disc[i].ring; i < disc.size() && disc[i].ring == ring; ++i) {
      const int x = ix + disc[i].dx, y = iy + disc[i].dy;
      if (singlePeakFit::IsValley(pixels, x, y)) ++valleys;
      xs.push_back(radius + disc[i].dx);
      ys.push_back(radius + disc[i].dy);
      values.push_back(PeakFitPixel(pixels, x, y));
      m = std::min(m, values.back());
    }
  }
  // The window's centre is (radius, radius); the Gaussian starts there, as
  // wide as FitPeak's.
  double a[6] = {0.0, double(radius), double(radius), 5.0, m, double(top) - m};
  TSpiral rings(xs, ys);
  TSpiral* previousSpiral = gSpiral;
  gSpiral = &rings;
  const int N = int(values.size());
  double chisq = 0.0;
  RunPeakModelFit(values.data(), N, N, a, 5, gPeakModels2D[GaussianPeakShape], maxIter, &chisq);
  gSpiral = previousSpiral;
  return singlePeakFit::acceptedFit(peak, a, radius, ix, iy, chisq / N, chisqLimit, GaussianPeakShape, &refusal);
}
