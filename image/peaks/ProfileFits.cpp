#include "image/peaks/ProfileFits.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/TPeakArray.h"
#include "image/peaks/PeakFitLoop.h"

namespace profileFits {

int ParameterCount(PeakShapeType shape) {
  switch (shape) {
    case ParabolaPeakShape:
    case ConePeakShape: return 3;
    default: return 4;
  }
}

bool HasModel(PeakShapeType shape) {
  return shape == GaussianPeakShape || shape == ParabolaPeakShape || shape == ConePeakShape ||
         shape == CosinePeakShape;
}

bool Representable(double v) { return std::isfinite(v) && std::fabs(v) < 1e9; }

float Sample(const TArray& a, int i) { return a.isComplex ? a.data[2 * int64_t(i)] : a.data[i]; }

// The smallest distance of consecutive rounded positions, 10000 with fewer
// than two.
int Spacing(const std::vector<double>& xs) {
  int spacing = 10000;
  for (size_t i = 1; i < xs.size(); ++i)
    spacing = std::min(spacing, std::abs(inear(float(xs[i])) - inear(float(xs[i - 1]))));
  return spacing;
}

TArray* FitProfile(const TArray& data, const std::vector<double>& xs, const std::vector<const TPeak*>& given,
                   TPeakList* fitted, float chisqLimit, int size, int spacing, short maxIter, PeakShapeType shape,
                   bool smoothAlways) {
  const int width = data.width;
  gPeakFitWindowSize = size;
  gPeakFitSpiralPoints = width / 2;
  gPeakFitMinPixels = int16_t(std::min(spacing, 10));
  if (!HasModel(shape)) return nullptr;
  gNumFitParameters = int16_t(ParameterCount(shape));

  std::vector<float> profile(static_cast<size_t>(width));
  for (int i = 0; i < width; ++i) profile[size_t(i)] = Sample(data, i);
  // The class map is built on a smoothed copy of wide profiles.
  std::vector<float> smooth = profile;
  if (width > 100 || smoothAlways) {
    const int span = spacing >= 16 ? 5 : spacing >= 10 ? 3 : 1;
    if (span > 1) {
      for (int i = 0; i < width; ++i) {
        double sum = 0.0;
        for (int k = -span / 2; k <= span / 2; ++k) sum += profile[size_t(((i + k) % width + width) % width)];
        smooth[size_t(i)] = float(sum / span);
      }
    }
  }
  std::vector<uint8_t> classes(size_t(width), 0);
  for (int i = 0; i < width; ++i) {
    const float p = smooth[size_t(i)], L = smooth[size_t((i - 1 + width) % width)],
                R = smooth[size_t((i + 1) % width)];
    classes[size_t(i)] = (p >= L && p >= R) ? 1 : (p <= L && p <= R) ? 2 : 0;
  }

  std::unique_ptr<TSpiral> spiral(new TSpiral(size, gPeakFitSpiralPoints, 1));
  const int walkable = std::min<int>(spiral->count, gPeakFitSpiralPoints);
  std::vector<float> buffer(size_t(std::max(walkable, 1)), 0.0f);
  const int half = size / 2;
  const int columns = (shape == ConePeakShape || shape == CosinePeakShape) ? 9 : 8;
  std::vector<float> rows;
  int accepted = 0;

  gSpiral = spiral.get();
  for (size_t p = 0; p < xs.size(); ++p) {
    char line[64];
    std::snprintf(line, sizeof line, "\nPeak # %d\n", int(p) + 1);
    Report(line);
    if (!Representable(xs[p])) continue;
    const int A = inear(float(xs[p]));
    const int m = gPeakFitMinPixels / 2;
    if (!(m < A && A < width - m)) continue;
    const float P = profile[size_t(A)];
    float V = P;
    int ridges = 0, n = 0;
    for (int i = 0; i < walkable; ++i) {
      if (i >= gPeakFitMinPixels && (i >= gPeakFitSpiralPoints || ridges >= 2)) break;
      const int at = A + spiral->xOffsets[i] - half;
      if (at < 0 || at >= width) break;
      const float v = profile[size_t(at)];
      buffer[size_t(i)] = v;
      V = std::min(V, v);
      if (classes[size_t(at)] == 2) ++ridges;
      n = i + 1;
    }
    double a[5] = {0.0};
    switch (shape) {
      case GaussianPeakShape: a[1] = half, a[2] = double(float(n) * 0.25f), a[3] = V, a[4] = double(P) - V; break;
      case ParabolaPeakShape: a[1] = half, a[2] = 200.0, a[3] = -(double(P) - V); break;
      case ConePeakShape: a[1] = half + 0.1, a[2] = -20.0, a[3] = P; break;
      default: a[1] = half + 0.1, a[2] = -0.5 * (double(P) + V), a[3] = 0.5 * (double(P) - V), a[4] = 0.2; break;
    }
    double chisq = 0.0;
    FitSingle1DPeak(buffer.data(), n, &chisq, a, maxIter, shape);
    const double q = n > 0 ? chisq / n : 0.0;
    bool heightOk = true;
    if (shape != ParabolaPeakShape) {
      const float top = shape == GaussianPeakShape ? float(a[3] + a[4]) : float(a[3]);
      heightOk = P != 0.0f && std::fabs((top - P) / P) <= 0.5f;
    }
    double w = 4.0;
    if (shape == GaussianPeakShape) {
      const double wide = std::trunc(std::fabs(a[2]) / 2.0);
      if (wide >= 5.0) w = wide;
    }
    if (!heightOk || NR_ERROR || !(half - w < a[1] && a[1] < half + w) || !(q < chisqLimit)) continue;
    char status[64];
    std::snprintf(status, sizeof status, "Fitted Peak #%d (chisq=%.4f)", accepted + 1, q);
    WriteStatus(status);

    const double fx = A + a[1] - half;
    std::vector<double> row = {double(A), 0.0, fx, 0.0};
    switch (shape) {
      case GaussianPeakShape: row.insert(row.end(), {a[4], std::fabs(a[2]), a[3], q}); break;
      case ParabolaPeakShape: row.insert(row.end(), {-a[3], a[2], 0.0, q}); break;
      case ConePeakShape: row.insert(row.end(), {a[3], 1.0, 0.0, a[2], q}); break;
      default: row.insert(row.end(), {(a[3] - a[2]) / 2.0, M_PI / (2.0 * a[4]), 0.0, -a[3] - a[2], q}); break;
    }
    for (double v : row) rows.push_back(float(v));
    ++accepted;
    if (fitted && given[p]) {
      TPeak moved(*given[p]);
      moved.x = fx;
      fitted->AddPeak(moved);
    }
  }
  gSpiral = nullptr;
  if (accepted == 0) return nullptr;
  return new TArray(columns, accepted, RealArraySpace, rows.data());
}

bool HasProfile(TImage* image) {
  return image && image->GetArray() && image->GetArray()->data && image->GetArray()->width > 0;
}

}  // namespace profileFits

void FitSingle1DPeak(float* values, int n, double* chisq, double* a, short maxIter, PeakShapeType shape) {
  *chisq = 0.0;
  if (!profileFits::HasModel(shape)) return;
  std::vector<double> v(values, values + std::max(n, 0));
  RunPeakModelFit(v.data(), n, n, a, profileFits::ParameterCount(shape), gPeakModels1D[shape], maxIter, chisq);
}

TArray* Fit1DPeaks(TImage* image, TPeakList** list, float chisqLimit, short size, short pixels, short maxIter,
                   PeakShapeType shape) {
  using namespace profileFits;
  if (!list || !*list || !HasProfile(image)) return nullptr;
  TPeakList* old = *list;
  std::vector<double> xs;
  std::vector<const TPeak*> given;
  for (int i = 0; i < old->NumberOfPeaks(); ++i) {
    xs.push_back(old->GetPeak(i)->x);
    given.push_back(old->GetPeak(i));
  }
  int spacing = 10000;
  int windowSize = size;
  if (xs.size() >= 2) {
    spacing = Spacing(xs);
    if (spacing <= 3) {
      PutMessage("Peak Size is too small");
      return nullptr;
    }
    windowSize = spacing;
  } else {
    if (size < 4) {
      PutMessage("Peak Size is too small");
      return nullptr;
    }
    if (pixels <= 9) {
      PutMessage("Number pf pixels per Peak is too small");
      return nullptr;
    }
  }
  auto* fitted = new TPeakList;
  TArray* table = FitProfile(*image->GetArray(), xs, given, fitted, chisqLimit, windowSize, spacing, maxIter, shape,
                             false);
  fitted->peaksAreMinima = old->peaksAreMinima;
  delete old;
  *list = fitted;
  return table;
}

TArray* Fit1DPeaks(TImage* image, TPeakArray* peaks, float chisqLimit, short size, short pixels, short maxIter,
                   PeakShapeType shape) {
  using namespace profileFits;
  if (size <= 3) {
    PutMessage("Peak Size is too small");
    return nullptr;
  }
  if (pixels <= 9) {
    PutMessage("Number pf pixels per Peak is too small");
    return nullptr;
  }
  if (!peaks || !HasProfile(image)) return nullptr;
  std::vector<double> xs(peaks->x.begin(), peaks->x.begin() + std::max(peaks->count, 0));
  std::vector<const TPeak*> given(xs.size(), nullptr);
  return FitProfile(*image->GetArray(), xs, given, nullptr, chisqLimit, size, Spacing(xs), maxIter, shape, true);
}
