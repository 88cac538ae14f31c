#include "image/peaks/PeakEstimators.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "core/numeric/Vectors.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/TPeakArray.h"
#include "image/peaks/SinglePeakFit.h"
#include "core/linalg/Kaczmarz.h"

namespace peakEstimators {

const TArray* PixelsOf(TImage* image) {
  if (!image || !image->GetArray() || !image->GetArray()->data) return nullptr;
  return image->GetArray();
}

// A table of the given rows of `columns` floats each; null without rows.
TArray* TableOf(const std::vector<float>& rows, int columns) {
  const int count = int(rows.size() / size_t(columns));
  if (count == 0) return nullptr;
  return new TArray(columns, count, RealArraySpace, rows.data());
}

bool Representable(double v) { return std::isfinite(v) && std::fabs(v) < 1e9; }

// The donut fit of every position in turn; `accepted` hears of each
// accepted peak (its index and fitted position).
template <typename Accepted>
TArray* DonutFits(const TArray& pixels, const std::vector<std::pair<double, double>>& positions, float chisqLimit,
                  short size, short maxIter, Accepted accepted) {
  gPeakFitWindowSize = size;
  gPeakFitSpiralPoints = PeakFitSpiralPoints(size);
  // A window larger than the image holds no peak and gets no spiral.
  const bool windowFits = size <= pixels.width && size <= pixels.height;
  std::unique_ptr<TSpiral> spiral(new TSpiral(windowFits ? size : 0, gPeakFitSpiralPoints, 2));
  gNumFitParameters = 7;
  const int points = std::min<int>(gPeakFitSpiralPoints, spiral->count);
  std::vector<float> buffer(size_t(std::max(points, 1)));
  std::vector<float> rows;
  const int F = size / 2;
  const int width = pixels.width, height = pixels.height;
  TSpiral* previousSpiral = gSpiral;
  gSpiral = spiral.get();
  int count = 0;
  for (size_t p = 0; p < positions.size(); ++p) {
    if (!Representable(positions[p].first) || !Representable(positions[p].second)) continue;
    const int ix = inear(float(positions[p].first)), iy = inear(float(positions[p].second));
    if (!(F < ix && ix < width - F && F < iy && iy < height - F)) continue;
    float D = PeakFitPixel(pixels, ix, iy);
    for (int k = 0; k < points; ++k) {
      const float v = PeakFitPixel(pixels, ix - F + spiral->xOffsets[k], iy - F + spiral->yOffsets[k]);
      buffer[size_t(k)] = v;
      D = std::max(D, v);
    }
    double a[8];
    a[1] = a[2] = F;
    a[3] = a[5] = D * -2.0f / float(size) / float(size);
    a[4] = 2.0 * D;
    a[6] = -D;
    a[7] = 5.0;
    double chisq = 0.0;
    FitSinglePeak(buffer.data(), points, &chisq, a, maxIter, DonutPeakShape);
    const double q = chisq / points;
    if (!NR_ERROR && F - 4 < a[1] && a[1] < F + 4 && F - 4 < a[2] && a[2] < F + 4 && chisqLimit > q) {
      char status[64];
      std::snprintf(status, sizeof status, "Fitted Peak #%d (chisq=%.4f)", count + 1, q);
      WriteStatus(status);
      const double fx = a[1] + ix - F, fy = a[2] + iy - F;
      const double row[10] = {double(ix), double(iy), fx, fy, a[4], a[3], a[5], a[6], a[7], q};
      for (double v : row) rows.push_back(float(v));
      accepted(p, fx, fy);
      ++count;
    }
  }
  gSpiral = previousSpiral;
  return TableOf(rows, 10);
}

}  // namespace peakEstimators

TArray* FitDonutPeaks(TImage* image, TPeakArray* peaks, float chisqLimit, short size, short maxIter) {
  if (size <= 9) {
    PutMessage("Peak Size is too small");
    return nullptr;
  }
  const TArray* pixels = peakEstimators::PixelsOf(image);
  if (!pixels || !peaks) return nullptr;
  std::vector<std::pair<double, double>> positions;
  for (int i = 0; i < peaks->count; ++i) positions.emplace_back(peaks->x[size_t(i)], peaks->y[size_t(i)]);
  return peakEstimators::DonutFits(*pixels, positions, chisqLimit, size, maxIter, [](size_t, double, double) {});
}

TArray* FitDonutPeaks(TImage* image, TPeakList** list, float chisqLimit, short size, short maxIter) {
  if (size <= 9) {
    PutMessage("Peak Size is too small");
    return nullptr;
  }
  const TArray* pixels = peakEstimators::PixelsOf(image);
  if (!pixels || !list) return nullptr;
  TPeakList* old = *list;
  std::vector<std::pair<double, double>> positions;
  if (old)
    for (int i = 0; i < old->NumberOfPeaks(); ++i) positions.emplace_back(old->GetPeak(i)->x, old->GetPeak(i)->y);
  auto* fitted = new TPeakList;
  TArray* table = peakEstimators::DonutFits(*pixels, positions, chisqLimit, size, maxIter,
                                            [&](size_t index, double fx, double fy) {
                                              TPeak moved(*old->GetPeak(int(index)));
                                              moved.x = fx;
                                              moved.y = fy;
                                              fitted->AddPeak(moved);
                                            });
  delete old;
  *list = fitted;
  return table;
}

TArray* FindPeak(TImage* image, TPeakArray* peaks) {
  const TArray* pixels = peakEstimators::PixelsOf(image);
  if (!pixels || !peaks || peaks->count <= 0) return nullptr;
  const int width = pixels->width, height = pixels->height;
  std::vector<float> rows;
  for (int i = 0; i < peaks->count; ++i) {
    float& x = peaks->x[size_t(i)];
    float& y = peaks->y[size_t(i)];
    rows.push_back(x);
    rows.push_back(y);
    float best = -1e22f;
    if (peakEstimators::Representable(x) && peakEstimators::Representable(y)) {
      const int ix = inear(x), iy = inear(y);
      int bx = -1, by = -1;
      for (int row = iy - 4; row <= iy + 4; ++row) {
        if (row < 0 || row >= height - 1) continue;
        for (int col = ix - 4; col <= ix + 4; ++col) {
          if (col < 0 || col >= width - 1) continue;
          const float v = PeakFitPixel(*pixels, col, row);
          if (v > best) best = v, bx = col, by = row;
        }
      }
      if (bx >= 0) x = float(bx), y = float(by);
    }
    peaks->value[size_t(i)] = best;
    rows.push_back(x);
    rows.push_back(y);
    rows.push_back(best);
  }
  return peakEstimators::TableOf(rows, 5);
}

namespace peakEstimators {

// A peak as the parabola fit sees it.
struct MovablePeak {
  double x, y;
  float value;
};

// The 3 × 3 maximum and the parabola vertex for each peak; the peaks are
// written back by the caller. Rows: x, y after the first pass, x, y, value
// after the second (the unchanged values for a peak a pass leaves alone).
std::vector<float> ParabolaFits(const TArray& pixels, std::vector<MovablePeak>& peaks) {
  const int width = pixels.width, height = pixels.height;
  std::vector<float> rows(peaks.size() * 5);
  for (size_t i = 0; i < peaks.size(); ++i) {
    MovablePeak& p = peaks[i];
    if (Representable(p.x) && Representable(p.y)) {
      const int ix = inear(float(p.x)), iy = inear(float(p.y));
      if (0 < ix && ix <= width - 2 && 0 < iy && iy <= height - 2) {
        float best = -1e22f;
        int bx = ix, by = iy;
        for (int row = iy - 1; row <= iy + 1; ++row)
          for (int col = ix - 1; col <= ix + 1; ++col) {
            const float v = PeakFitPixel(pixels, col, row);
            if (v > best) best = v, bx = col, by = row;
          }
        p.x = bx, p.y = by, p.value = best;
      }
    }
    rows[i * 5] = float(p.x);
    rows[i * 5 + 1] = float(p.y);
  }
  for (size_t i = 0; i < peaks.size(); ++i) {
    MovablePeak& p = peaks[i];
    if (Representable(p.x) && Representable(p.y)) {
      const int ix = inear(float(p.x)), iy = inear(float(p.y));
      if (0 < ix && ix <= width - 2 && 0 < iy && iy <= height - 2) {
        const double M = PeakFitPixel(pixels, ix, iy);
        const double L = PeakFitPixel(pixels, ix - 1, iy), R = PeakFitPixel(pixels, ix + 1, iy);
        const double U = PeakFitPixel(pixels, ix, iy - 1), B = PeakFitPixel(pixels, ix, iy + 1);
        // Three equal pixels along an axis have no vertex on it.
        const double dx = 4.0 * M - 2.0 * R - 2.0 * L, dy = 4.0 * M - 2.0 * B - 2.0 * U;
        float ox = dx != 0.0 ? float((R - L) / dx) : 0.0f;
        float oy = dy != 0.0 ? float((B - U) / dy) : 0.0f;
        if (!std::isfinite(ox)) ox = 0.0f;
        if (!std::isfinite(oy)) oy = 0.0f;
        p.x += ox;
        p.y += oy;
        p.value = float(p.value + 0.25 * (ox * (R - L) + oy * (B - U)));
      }
    }
    rows[i * 5 + 2] = float(p.x);
    rows[i * 5 + 3] = float(p.y);
    rows[i * 5 + 4] = p.value;
  }
  return rows;
}

}  // namespace peakEstimators

TArray* FitParabolaNearestNeighbor(TImage* image, TPeakArray* peaks) {
  const TArray* pixels = peakEstimators::PixelsOf(image);
  if (!pixels || !peaks || peaks->count <= 0) return nullptr;
  std::vector<peakEstimators::MovablePeak> moved;
  for (int i = 0; i < peaks->count; ++i)
    moved.push_back({peaks->x[size_t(i)], peaks->y[size_t(i)], peaks->value[size_t(i)]});
  const std::vector<float> rows = peakEstimators::ParabolaFits(*pixels, moved);
  for (int i = 0; i < peaks->count; ++i) {
    peaks->x[size_t(i)] = float(moved[size_t(i)].x);
    peaks->y[size_t(i)] = float(moved[size_t(i)].y);
    peaks->value[size_t(i)] = moved[size_t(i)].value;
  }
  return peakEstimators::TableOf(rows, 5);
}

TArray* FitParabolaNearestNeighbor(TImage* image, TPeakList* list) {
  const TArray* pixels = peakEstimators::PixelsOf(image);
  if (!pixels || !list || list->NumberOfPeaks() <= 0) return nullptr;
  std::vector<peakEstimators::MovablePeak> moved;
  for (int i = 0; i < list->NumberOfPeaks(); ++i) {
    const TPeak* p = list->GetPeak(i);
    moved.push_back({p->x, p->y, p->value});
  }
  const std::vector<float> rows = peakEstimators::ParabolaFits(*pixels, moved);
  for (int i = 0; i < list->NumberOfPeaks(); ++i) {
    TPeak* p = list->GetPeak(i);
    p->x = moved[size_t(i)].x;
    p->y = moved[size_t(i)].y;
    p->value = moved[size_t(i)].value;
  }
  return peakEstimators::TableOf(rows, 5);
}

Vector* FitPlane(FPoint3D* points, int N) {
  if (!points || N < 3) return nullptr;
  Matrix A(N, 3, RowMajor, false);
  if (!A.data) return nullptr;
  std::vector<double> z(size_t(N), 0.0);
  for (int i = 0; i < N; ++i) {
    A.at(i, 0) = points[i].x;
    A.at(i, 1) = points[i].y;
    A.at(i, 2) = 1.0;
    z[size_t(i)] = points[i].z;
  }
  auto* solution = new Vector(3, false);
  if (!solution->data) {
    delete solution;
    return nullptr;
  }
  solveAxEqualsBDense(&A, solution->data, z.data());
  return solution;
}
