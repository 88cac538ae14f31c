#include "image/peaks/FitPeaks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/TPeakArray.h"
#include "image/peaks/SinglePeakFit.h"

namespace fitPeaks {

enum PixelClass : uint8_t { Plain = 0, Extremum = 1, Ridge = 2 };

// The result of one walk.
struct Walk {
  int n = 0;
  float background = 0.0f;  // the running extreme of the walk values
  float reach = 0.0f;       // the farthest walked pixel from the centre
};

// One fit of a call, judged once every peak of the call has been fitted.
struct Fit {
  int x = 0, y = 0;
  float P = 0.0f;
  Walk walk;
  double a[8] = {0.0};
  double q = 0.0;
  bool near = false;
  bool engineError = false;
  double noise = 0.0;   // the noise about the peak (NoiseAbout), a variance
  double spread = 0.0;  // Σ(g − ḡ)²
  // The semivariogram at lags 1 and 2 of the walk pixels with the call's
  // peaks taken out (NoiseWithoutThePeaks); NaN without pairs.
  double lag1 = NAN, lag2 = NAN;
  bool peak = false;  // taken as a peak in the current round of NoiseOfFits
  double inflation = 1.0, inflationU = -1.0;  // Inflation, and the u it was had for
  const TPeak* given = nullptr;
};

// The state of one call.
struct Run {
  const TArray& pixels;
  int width = 0;
  int height = 0;
  bool listForm = false;
  bool search = false;
  bool minima = false;
  float chisqLimit = 0.0f;
  short maxIter = 0;
  PeakShapeType shape = GaussianPeakShape;
  bool fittable = false;
  int half = 0;
  TSpiral* spiral = nullptr;
  int required = 0;  // pixels per peak, at most what the spiral lists
  int most = 0;      // spiral points, likewise
  std::vector<uint8_t> classes;
  std::vector<float> buffer;
  std::vector<float> rows;
  std::vector<double> grid;  // side × side: a walk's values at their window pixels, NaN off the walk
  int side = 0;
  std::vector<float> peaks;     // the fitted shapes of the fits taken as peaks, over the image
  std::vector<uint8_t> under;   // 1 where one of them stands above a tenth of its height
  int columns = 0;
  int accepted = 0;
  int badlyFormed = 0;
  TPeakList* fitted = nullptr;  // list form: the accepted peaks
  std::vector<Fit> fits;        // every fit made, in order

  explicit Run(const TArray& p) : pixels(p), width(p.width), height(p.height) {}
  float Pixel(int x, int y) const { return PeakFitPixel(pixels, x, y); }
};

void ClassifyPixels(Run& run) {
  const int w = run.width, h = run.height;
  run.classes.assign(size_t(w) * size_t(h), Plain);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float p = run.Pixel(x, y);
      float L = run.Pixel((x - 1 + w) % w, y), R = run.Pixel((x + 1) % w, y);
      float U = run.Pixel(x, (y - 1 + h) % h), D = run.Pixel(x, (y + 1) % h);
      // Minima are the maxima of the negated image.
      if (run.minima) p = -p, L = -L, R = -R, U = -U, D = -D;
      uint8_t c = Plain;
      if (p >= L && p >= R && p >= U && p >= D) c = Extremum;
      if ((p <= L && p <= R) || (p <= U && p <= D)) c = Ridge;
      run.classes[size_t(y) * size_t(w) + size_t(x)] = c;
    }
  }
}


// The distance of walk pixel i from the window's centre.
float Offset(const Run& run, int i) {
  const float dx = float(run.spiral->xOffsets[i] - run.half), dy = float(run.spiral->yOffsets[i] - run.half);
  return std::sqrt(dx * dx + dy * dy);
}

// Takes pixel i of the walk about (x, y): clears its class, counts ridges,
// stores its value; false when it lies outside the image.
bool Take(Run& run, int x, int y, int i, float& value, int& ridges) {
  const int col = x - run.half + run.spiral->xOffsets[i];
  const int row = y - run.half + run.spiral->yOffsets[i];
  if (col < 0 || col >= run.width || row < 0 || row >= run.height) return false;
  uint8_t& c = run.classes[size_t(row) * size_t(run.width) + size_t(col)];
  if (c == Ridge) ++ridges;
  c = Plain;
  value = run.Pixel(col, row);
  run.buffer[size_t(i)] = value;
  return true;
}

float Extreme(const Run& run, float background, float value) {
  return run.minima ? std::max(background, value) : std::min(background, value);
}

// At least `required` pixels, then on to the 4th ridge or the spiral points.
Walk WalkAtLeast(Run& run, int x, int y, float P) {
  Walk walk{0, P};
  int ridges = 0;
  for (int i = 0; i < run.spiral->count; ++i) {
    if (i >= run.required && (i >= run.most || ridges > 3)) break;
    float v = 0.0f;
    if (!Take(run, x, y, i, v, ridges)) break;
    walk.background = Extreme(run, walk.background, v);
    walk.reach = std::max(walk.reach, Offset(run, i));
    walk.n = i + 1;
  }
  return walk;
}

// At most `required` pixels, ending earlier at the 4th ridge or the spiral
// points, but not at a ridge before it holds twelve pixels per parameter of
// the model: in noise a ridge is met every few pixels, and a walk that ends
// about the peak leaves its baseline trading with its amplitude, so that a
// faint peak is fitted loosely and does not stand out.
Walk WalkAtMost(Run& run, int x, int y, float P) {
  Walk walk{0, P};
  int ridges = 0;
  const int least = 12 * gNumFitParameters;
  for (int i = 0; i < run.spiral->count; ++i) {
    if (i >= run.most || (ridges > 3 && i >= least)) break;
    float v = 0.0f;
    if (!Take(run, x, y, i, v, ridges)) break;
    walk.background = Extreme(run, walk.background, v);
    walk.reach = std::max(walk.reach, Offset(run, i));
    walk.n = i + 1;
    if (i + 1 == run.required) break;
  }
  return walk;
}

// The start width of a Gaussian or an exponential: from the nearest walked
// pixel that has fallen to half the centre's height above the walk's
// background, the distance where exp(-r²/a3²), or exp(-r/a3), is one half.
// Each peak's own walk gives it, so a start does not depend on the peaks
// fitted before it.
float StartWidth(const Run& run, float P, const Walk& walk) {
  const double halfLevel = 0.5 * (double(P) + double(walk.background));
  float halfDistance = 0.0f;
  bool found = false;
  for (int i = 1; i < walk.n; ++i) {
    const double v = run.buffer[size_t(i)];
    if (run.minima ? v < halfLevel : v > halfLevel) continue;
    const float r = Offset(run, i);
    if (!found || r < halfDistance) halfDistance = r, found = true;
  }
  if (!found) return 5.0f;
  return float(halfDistance / (run.shape == ExponentialPeakShape ? std::log(2.0) : std::sqrt(std::log(2.0))));
}

void StartParameters(const Run& run, float P, float V, float width, double a[]) {
  const double h = run.half;
  switch (run.shape) {
    case GaussianPeakShape:
    case ExponentialPeakShape:
      a[1] = h, a[2] = h, a[3] = width, a[4] = V, a[5] = double(P) - V;
      break;
    case ParabolaPeakShape:
      a[1] = h, a[2] = h, a[3] = 200.0, a[4] = -(double(P) - V), a[5] = 1.0, a[6] = 1.0;
      break;
    case ConePeakShape:
      a[1] = h + 0.1, a[2] = h + 0.1, a[3] = 1.0, a[4] = 1.0, a[5] = -20.0, a[6] = P;
      break;
    default:
      a[1] = h + 0.1, a[2] = h + 0.1, a[3] = -double(V), a[4] = double(P) - V, a[5] = 0.2, a[6] = 0.2;
      break;
  }
}

// The table row of a fit (see FitPeaks.h).
void AppendRow(Run& run, int x, int y, const double a[], double q) {
  const double fx = x + a[1] - run.half, fy = y + a[2] - run.half;
  std::vector<double> row = {double(x), double(y), fx, fy};
  switch (run.shape) {
    case GaussianPeakShape:
    case ExponentialPeakShape:
      row.insert(row.end(), {a[5], std::fabs(a[3]), a[4], q});
      break;
    case ParabolaPeakShape:
      row.insert(row.end(), {-a[4], a[3] * a[5], a[3] * a[6], q});
      break;
    case ConePeakShape:
      row.insert(row.end(), {a[6], a[3], a[4], a[5], q});
      break;
    default:
      row.insert(row.end(), {a[5], a[3], a[4], a[6], q});
      break;
  }
  for (double v : row) run.rows.push_back(float(v));
}

// A Gaussian or an exponential is kept only as a peak of the image where its
// start is, standing out of the noise:
// - its amplitude has the sign of the peaks fitted (maxima, or minima as
//   the walk's background is) and is more than a tenth of the start's (the
//   centre above the walk's background), and it stands out of the noise
//   by more than 4.5 standard errors of the noise about it, white or
//   correlated (Significance, NoiseOfFits; fits in noise alone reach about
//   4 over a thousand starts); the walk holds at least twice
//   as many pixels as the model has parameters (a walk of a few pixels in
//   the noise fits any bump);
// - the start lies on it: within its half maximum about the fitted centre
//   or within a pixel of it (the start is a whole pixel, up to 0.71 px from
//   a centre between pixels, beyond the half maximum of a narrow peak), and
//   the start's own pixel stands above the fitted baseline by half what the
//   fitted peak has there (a fit from a start in the background reaches
//   over to a neighbour, or spreads a wide bump with a baseline cancelling
//   it);
// - it falls to half its height within the pixels it was fitted on (as far
//   as the farthest of them from its centre): a shape that has not fallen
//   so far there trades its height with its baseline, a Gaussian over a
//   crowd of atoms with a baseline far below them; and its centre lies
//   within those pixels: beyond them the fit has extrapolated the slope of
//   a neighbour.
constexpr double kLeastAmplitudeFraction = 0.1;
constexpr double kLeastSignificance = 4.5;

enum class Verdict { Peak, Faint, OffItsStart, TooWide, Beyond };

float CentreShift(const Run& run, const double a[]) {
  return float(std::hypot(a[1] - run.half, a[2] - run.half));
}

// The distance from the centre at which the fitted shape is half its height.
double HalfWidth(const Run& run, const double a[]) {
  return std::fabs(a[3]) * (run.shape == ExponentialPeakShape ? std::log(2.0) : std::sqrt(std::log(2.0)));
}

// What a fitted Gaussian or exponential's significance is made of (see
// Judge): the spread Σ(g − ḡ)² of the unit shape g, a5's derivative, over
// the walk pixels, and the noise about the peak taken as white (WhiteNoise
// takes its median over the fits about it): the residuals' sum of
// squares over their degrees of freedom, on the walk pixels within twice
// the fitted half width of the fitted centre, or the 8 per parameter
// nearest it when fewer lie there. Farther out the walk may reach the
// slopes of the neighbouring peaks, which the model does not hold and which
// are no noise. Both are 0 when the walk holds no more pixels than
// parameters.
void NoiseAbout(const Run& run, const Walk& walk, double a[], double* noise, double* spread) {
  *noise = *spread = 0.0;
  const int p = gNumFitParameters;
  if (walk.n <= p) return;
  const FitModelFunction model = gPeakModels2D[run.shape];
  const double halfWidth = HalfWidth(run, a);
  double derivatives[8] = {0.0};
  double shape = 0.0, shapeSquares = 0.0;
  std::vector<std::pair<double, double>> residuals;  // (distance from the centre, squared residual)
  int near = 0;
  for (int k = 0; k < walk.n; ++k) {
    double y = 0.0;
    model(double(k), a, &y, derivatives, p);
    const double r = double(run.buffer[size_t(k)]) - y;
    residuals.emplace_back(std::hypot(run.spiral->xOffsets[k] - a[1], run.spiral->yOffsets[k] - a[2]), r * r);
    near += residuals.back().first <= 2.0 * halfWidth;
    shape += derivatives[5];
    shapeSquares += derivatives[5] * derivatives[5];
  }
  const int used = std::min(walk.n, std::max(near, 8 * p));
  std::nth_element(residuals.begin(), residuals.begin() + (used - 1), residuals.end());
  double sum = 0.0;
  for (int k = 0; k < used; ++k) sum += residuals[size_t(k)].second;
  *noise = sum / double(used - p);
  *spread = shapeSquares - shape * shape / walk.n;
}

// The fitted shape's value at the start, walk pixel 0.
double AtStart(const Run& run, double a[]) {
  double y = 0.0, derivatives[8] = {0.0};
  gPeakModels2D[run.shape](0.0, a, &y, derivatives, gNumFitParameters);
  return y;
}


// The noise about a fit: its variance σ² and the correlation of pixels d
// apart, ρ(d) = u^|d|² (white pixels spread by a Gaussian, as a detector's
// spread, binning, interpolation or a filter spreads them; u = 0 is white).
struct Noise {
  double variance = 0.0;
  double u = 0.0;
};

// Lays the values of the walk's n pixels on the window grid, which is NaN
// elsewhere; ClearGrid takes them off again.
void LayOnGrid(Run& run, int n, const double* values) {
  for (int k = 0; k < n; ++k)
    run.grid[size_t(run.spiral->yOffsets[k]) * size_t(run.side) + size_t(run.spiral->xOffsets[k])] = values[k];
}

void ClearGrid(Run& run, int n) {
  for (int k = 0; k < n; ++k)
    run.grid[size_t(run.spiral->yOffsets[k]) * size_t(run.side) + size_t(run.spiral->xOffsets[k])] = NAN;
}

// The factor by which noise of correlation u widens the variance of a fit's
// amplitude over white noise's, Σₖₗ g̃ₖ g̃ₗ ρ(dₖₗ) / Σ g̃², g̃ = g − ḡ the
// centred unit shape on the walk pixels; at least 1 (pixels that
// anticorrelate are taken as white).
double Inflation(Run& run, const Fit& fit, double u) {
  // Pixels farther apart than reach correlate by less than 1e-3.
  constexpr int kMostReach = 15;
  const int reach = std::min({run.side - 1, kMostReach, int(std::sqrt(std::log(1e-3) / std::log(u)))});
  const int p = gNumFitParameters, n = fit.walk.n, side = run.side;
  const FitModelFunction model = gPeakModels2D[run.shape];
  std::vector<double> shape(static_cast<size_t>(n));
  double a[8], derivatives[8] = {0.0}, y = 0.0, mean = 0.0;
  std::copy(fit.a, fit.a + 8, a);
  for (int k = 0; k < n; ++k) model(double(k), a, &y, derivatives, p), shape[size_t(k)] = derivatives[5];
  for (double g : shape) mean += g / n;
  for (double& g : shape) g -= mean;
  LayOnGrid(run, n, shape.data());
  double weights[kMostReach + 1][kMostReach + 1];
  for (int dy = 0; dy <= reach; ++dy)
    for (int dx = 0; dx <= reach; ++dx) weights[dy][dx] = std::pow(u, double(dx * dx + dy * dy));
  double sum = 0.0;
  for (int k = 0; k < n; ++k) {
    const int x = run.spiral->xOffsets[k], yk = run.spiral->yOffsets[k];
    double inner = 0.0;
    for (int yy = std::max(0, yk - reach); yy <= std::min(side - 1, yk + reach); ++yy)
      for (int xx = std::max(0, x - reach); xx <= std::min(side - 1, x + reach); ++xx) {
        const double v = run.grid[size_t(yy) * size_t(side) + size_t(xx)];
        if (v == v) inner += weights[std::abs(yy - yk)][std::abs(xx - x)] * v;
      }
    sum += shape[size_t(k)] * inner;
  }
  ClearGrid(run, n);
  return std::max(1.0, sum / fit.spread);
}

// How far a fitted peak stands out of the noise, in standard errors: the
// amplitude a5 over its error with the fitted centre and width held (the
// root of the likelihood ratio of the fit against the baseline alone),
// |a5| √(Σ g̃² / (σ² F)), F the widening by the noise's correlation
// (Inflation; 1 for white noise). Correlated noise holds fewer independent
// pixels than it has, and its bumps look like peaks. Taken with the width
// held, a peak narrower than a pixel, whose height trades with its width,
// is judged by what its pixels hold. σ is at least the spacing of
// single-precision values about the baseline: the pixels hold such values,
// and what lies within that spacing is rounding.
double Significance(Run& run, Fit& fit, const Noise& noise) {
  if (!(fit.spread > 0.0)) return 0.0;
  const double rounding = std::numeric_limits<float>::epsilon() * std::fabs(fit.a[4]);
  const double variance = std::max(noise.variance, rounding * rounding);
  if (!(variance > 0.0)) return HUGE_VAL;
  double inflation = 1.0;
  if (noise.u > 0.0 && run.side > 0) {
    // The rounds of NoiseOfFits change u little once they settle.
    if (!(std::fabs(fit.inflationU - noise.u) < 1e-3)) fit.inflation = Inflation(run, fit, noise.u), fit.inflationU = noise.u;
    inflation = fit.inflation;
  }
  return std::fabs(fit.a[5]) * std::sqrt(fit.spread / (variance * inflation));
}

// The distance of the walked pixel farthest from the fitted centre.
double Farthest(const Run& run, const Fit& fit) {
  double most = 0.0;
  for (int k = 0; k < fit.walk.n; ++k)
    most = std::max(most, std::hypot(run.spiral->xOffsets[k] - fit.a[1], run.spiral->yOffsets[k] - fit.a[2]));
  return most;
}

Verdict Judge(Run& run, Fit& fit, const Noise& noise, double least = kLeastSignificance) {
  const float P = fit.P;
  const Walk& walk = fit.walk;
  double* a = fit.a;
  const float shift = CentreShift(run, a);
  if (run.shape != GaussianPeakShape && run.shape != ExponentialPeakShape) return shift <= walk.reach ? Verdict::Peak : Verdict::Beyond;
  const double sign = run.minima ? -1.0 : 1.0, amplitude = sign * a[5];
  const double halfWidth = HalfWidth(run, a);
  if (walk.n < 2 * gNumFitParameters ||
      !(amplitude > kLeastAmplitudeFraction * std::fabs(double(P) - double(walk.background))) ||
      !(Significance(run, fit, noise) > least))
    return Verdict::Faint;
  if (!(shift <= std::max(halfWidth, 1.0)) || !(sign * (double(P) - a[4]) >= 0.5 * sign * (AtStart(run, a) - a[4])))
    return Verdict::OffItsStart;
  if (!(halfWidth <= Farthest(run, fit))) return Verdict::TooWide;
  if (!(shift <= walk.reach)) return Verdict::Beyond;
  return Verdict::Peak;
}

void ReportRejection(const Run& run, const Fit& fit, Verdict verdict) {
  const int x = fit.x, y = fit.y;
  const double* a = fit.a;
  const double q = fit.q;
  const float reach = fit.walk.reach;
  const float dx = std::fabs(float(a[1]) - float(run.half));
  const float dy = std::fabs(float(a[2]) - float(run.half));
  const bool plainX = !run.search && (run.shape == ParabolaPeakShape || run.shape == CosinePeakShape);
  const bool spacedY = !run.search && run.shape == ParabolaPeakShape;
  char line[256];
  if (fit.engineError) {
    std::snprintf(line, sizeof line, "Peak at (%d,%d) NOT FITTED  - NR_ERROR\n", x, y);
  } else if (dx > 5) {
    std::snprintf(line, sizeof line,
                  plainX ? "Peak at (%d,%d) NOT FITTED - Shift in x-position dx = %.4f greater than allowed %d\n"
                         : "Peak at (%d,%d) NOT FITTED - Shift in x-position dx = %.4f greater than allowed: %d\n",
                  x, y, double(dx), 5);
  } else if (dy > 5) {
    std::snprintf(line, sizeof line,
                  spacedY ? "Peak at (%d,%d) NOT FITTED - Shift in y-position dy = %.4f greater than allowed %d \n"
                          : "Peak at (%d,%d) NOT FITTED - Shift in y-position dy = %.4f greater than allowed %d\n",
                  x, y, double(dy), 5);
  } else if (q > run.chisqLimit) {
    std::snprintf(line, sizeof line, "Peak at (%d,%d) NOT FITTED - Chi-square = %.2f too large (%.2f)\n", x, y, q,
                  double(run.chisqLimit));
  } else if (verdict == Verdict::Faint) {
    std::snprintf(line, sizeof line, "Peak at (%d,%d) NOT FITTED - Amplitude = %.4f does not stand out\n", x, y, a[5]);
  } else if (verdict == Verdict::OffItsStart) {
    std::snprintf(line, sizeof line,
                  "Peak at (%d,%d) NOT FITTED - The fitted peak (amplitude %.4f, width %.4f, %.4f from the start) "
                  "is not the start's\n",
                  x, y, a[5], std::fabs(a[3]), double(CentreShift(run, a)));
  } else if (verdict == Verdict::TooWide) {
    std::snprintf(line, sizeof line,
                  "Peak at (%d,%d) NOT FITTED - Width = %.4f too wide for the %.4f of the pixels fitted\n", x, y,
                  std::fabs(a[3]), Farthest(run, fit));
  } else if (verdict == Verdict::Beyond) {
    std::snprintf(line, sizeof line,
                  "Peak at (%d,%d) NOT FITTED - Centre %.4f from the start, beyond the %.4f of the pixels fitted\n", x,
                  y, double(CentreShift(run, a)), double(reach));
  } else {
    return;
  }
  Report(line);
}

// Fits the walk values of the peak at (x, y); the fit is judged later.
void FitWalk(Run& run, int x, int y, float P, const Walk& walk, float width, const TPeak* given) {
  Fit fit;
  fit.x = x, fit.y = y, fit.P = P, fit.walk = walk, fit.given = given;
  double* a = fit.a;
  StartParameters(run, P, walk.background, width, a);
  double chisq = 0.0;
  FitSinglePeak(run.buffer.data(), walk.n, &chisq, a, run.maxIter, run.shape);
  fit.q = walk.n > 0 ? chisq / walk.n : 0.0;
  if (run.listForm) {
    fit.near = std::fabs(float(a[1]) - float(run.half)) < 5 && std::fabs(float(a[2]) - float(run.half)) < 5;
  } else {
    fit.near = run.half - 4 < a[1] && a[1] < run.half + 4 && run.half - 4 < a[2] && a[2] < run.half + 4;
  }
  fit.engineError = NR_ERROR != 0;
  if (!fit.engineError && (run.shape == GaussianPeakShape || run.shape == ExponentialPeakShape))
    NoiseAbout(run, walk, a, &fit.noise, &fit.spread);
  run.fits.push_back(fit);
}

double Median(std::vector<double>& values) {
  if (values.empty()) return NAN;
  const size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + ptrdiff_t(middle), values.end());
  return values[middle];
}

// The fits of the call by where they started, in cells of half a window.
struct FitCells {
  int cell = 1, columns = 1, rows = 1;
  std::vector<std::vector<int>> fits;

  explicit FitCells(const Run& run)
      : cell(std::max(1, run.half)), columns(run.width / cell + 1), rows(run.height / cell + 1) {
    fits.resize(size_t(columns) * size_t(rows));
    for (size_t i = 0; i < run.fits.size(); ++i)
      fits[size_t(run.fits[i].y / cell) * size_t(columns) + size_t(run.fits[i].x / cell)].push_back(int(i));
  }

  // Calls take(j) for the fits j started within radius (at least half a
  // window) of fit i's start.
  template <class Take>
  void Near(const Run& run, size_t i, double radius, Take take) const {
    const Fit& fit = run.fits[i];
    radius = std::max(radius, double(run.half));
    const double radius2 = radius * radius;
    const int cx = fit.x / cell, cy = fit.y / cell, reach = int(std::ceil(radius / cell));
    for (int y = std::max(0, cy - reach); y <= std::min(rows - 1, cy + reach); ++y)
      for (int x = std::max(0, cx - reach); x <= std::min(columns - 1, cx + reach); ++x)
        for (int j : fits[size_t(y) * size_t(columns) + size_t(x)]) {
          const double dx = run.fits[size_t(j)].x - fit.x, dy = run.fits[size_t(j)].y - fit.y;
          if (dx * dx + dy * dy <= radius2) take(size_t(j));
        }
  }
};

bool Measured(const Fit& fit) { return !fit.engineError && fit.walk.n > gNumFitParameters; }

// The noise about each fit taken as white: the median of the noise about
// the peaks of the fits started within half a window of its start.
std::vector<Noise> WhiteNoise(const Run& run, const FitCells& cells) {
  std::vector<Noise> noise(run.fits.size());
  std::vector<double> near;
  for (size_t i = 0; i < run.fits.size(); ++i) {
    near.clear();
    cells.Near(run, i, 0.0, [&](size_t j) {
      if (Measured(run.fits[j]) && std::isfinite(run.fits[j].noise)) near.push_back(run.fits[j].noise);
    });
    noise[i].variance = near.empty() ? 0.0 : Median(near);
  }
  return noise;
}

// The correlation u of ρ(d) = u^|d|² from the semivariogram γ at lags 1 and
// 2 along rows and columns: noise spread by a Gaussian has γ(2) / γ(1)
// = (1 − u⁴) / (1 − u) = 1 + u + u² + u³. A ratio of 1 or less is white.
double Correlation(double g1, double g2) {
  if (!(g1 > 0.0) || !(g2 > g1)) return 0.0;
  const double ratio = std::min(g2 / g1, 3.99);
  double lo = 0.0, hi = 1.0;
  for (int i = 0; i < 60; ++i) {
    const double u = 0.5 * (lo + hi);
    (1.0 + u + u * u + u * u * u < ratio ? lo : hi) = u;
  }
  return 0.5 * (lo + hi);
}

// The pixels where a peak's fitted shape stands above this fraction of its
// height are its own, and no noise is measured there.
constexpr double kUnderThePeak = 0.1;
// The fewest pixel pairs a semivariogram is taken from.
constexpr long kLeastPairs = 100;
// A correlation below this is taken as white.
constexpr double kWhiteBelow = 0.1;
// The range of γ(√2) / γ(1) − 1 about u within which the residuals
// correlate as noise does.
constexpr double kLeastAcross = 0.85, kMostAcross = 1.5;
// The independent pixels the noise's level is taken over.
constexpr double kIndependentPixels = 100.0;
// The fewest fits the call's correlation is taken from: one fit's pixels
// hold too few independent ones.
constexpr int kLeastFits = 10;
// A correlation reaching farther (ℓ = 3 px, u = e^(−1/18)) is as wide as
// the peaks themselves and the walks about them: residuals so smooth are the
// fits' misfit (a clean or simulated image's), not noise.
constexpr double kMostCorrelation = 0.946;

// The unit shape of a fitted Gaussian or exponential at window pixel (x, y).
double UnitShape(const Run& run, const double a[], double x, double y) {
  const double r2 = (x - a[1]) * (x - a[1]) + (y - a[2]) * (y - a[2]);
  return run.shape == ExponentialPeakShape ? std::exp(-std::sqrt(r2) / a[3]) : std::exp(-r2 / (a[3] * a[3]));
}

// Takes the fitted shapes of the fits now taken as peaks out of the image:
// run.peaks their sum above their baselines, run.under the pixels each
// stands above a tenth of its height on.
void TakeOutThePeaks(Run& run) {
  const int w = run.width, h = run.height, half = run.half;
  std::fill(run.peaks.begin(), run.peaks.end(), 0.0f);
  std::fill(run.under.begin(), run.under.end(), uint8_t(0));
  // Beyond this distance a Gaussian (an exponential) stands below 1e-4 of
  // its height.
  const double reachPerWidth = run.shape == ExponentialPeakShape ? std::log(1e4) : std::sqrt(std::log(1e4));
  for (const Fit& fit : run.fits) {
    // An exponential of a negative width grows away from its centre; it
    // holds no peak to take out.
    if (!fit.peak || (run.shape == ExponentialPeakShape && !(fit.a[3] > 0.0))) continue;
    const double reach = std::min(double(half), reachPerWidth * std::fabs(fit.a[3]));
    const int x0 = std::max({0, int(std::floor(fit.a[1] - reach)), half - fit.x});
    const int x1 = std::min({run.side - 1, int(std::ceil(fit.a[1] + reach)), w - 1 - fit.x + half});
    const int y0 = std::max({0, int(std::floor(fit.a[2] - reach)), half - fit.y});
    const int y1 = std::min({run.side - 1, int(std::ceil(fit.a[2] + reach)), h - 1 - fit.y + half});
    for (int wy = y0; wy <= y1; ++wy)
      for (int wx = x0; wx <= x1; ++wx) {
        const size_t at = size_t(fit.y - half + wy) * size_t(w) + size_t(fit.x - half + wx);
        const double unit = UnitShape(run, fit.a, wx, wy);
        run.peaks[at] += float(fit.a[5] * unit);
        if (unit > kUnderThePeak) run.under[at] = 1;
      }
  }
}

// The noise about each fit with the peaks the call has found taken out of
// the image (TakeOutThePeaks), from every fit's walk pixels under none of
// them. A fit that is no peak keeps its own pixels: tested as a bump of the
// noise, it is judged by the noise it would be, all of which its own
// residuals no longer hold (the fit has followed the bump); about a peak
// the neighbours' slopes are gone with them. Of these values the
// semivariogram γ (free of any baseline) gives the call's correlation, from
// γ(1) and γ(2) along rows and columns over all the fits but those that vary
// by far more than most (a step, a peak the call has not found); and a
// fit's level, σ² = γ(1) / (1 − ρ(1)) over the fits started about it, within
// half a window or as far as some hundred independent pixels reach
// (correlated noise holds one in about 4πℓ², ρ(d) = exp(−d² / 2ℓ²)).
//
// Crowded peaks leave no pixel free of them, and what lies between them is
// their misfit, which is no noise: a fit of one peak does not hold its
// neighbours' overlap. Such residuals do not correlate as noise does (as
// white pixels spread alike along the rows and the diagonals, γ(√2) / γ(1)
// = 1 + u); where they do not, where they correlate as far as the peaks are
// wide (kMostCorrelation), or where too few fits or pixels are free, the
// noise is the white one of WhiteNoise.
std::vector<Noise> NoiseWithoutThePeaks(Run& run, const FitCells& cells, const std::vector<Noise>& white) {
  TakeOutThePeaks(run);
  const int w = run.width, side = run.side, half = run.half;
  const size_t n = run.fits.size();
  // Per fit: Σ(Δv)² and the pairs, along rows and columns at lags 1 and 2
  // and along the diagonals.
  struct Sums {
    double squares[3] = {0.0, 0.0, 0.0};
    long pairs[3] = {0, 0, 0};
  };
  std::vector<Sums> sums(n);
  std::vector<double> values, lag1;
  for (size_t i = 0; i < n; ++i) {
    Fit& fit = run.fits[i];
    fit.lag1 = NAN;
    if (!Measured(fit)) continue;
    values.assign(size_t(fit.walk.n), 0.0);
    for (int k = 0; k < fit.walk.n; ++k) {
      const int X = fit.x - half + run.spiral->xOffsets[k], Y = fit.y - half + run.spiral->yOffsets[k];
      const size_t at = size_t(Y) * size_t(w) + size_t(X);
      values[size_t(k)] = run.under[at] ? NAN : double(run.Pixel(X, Y)) - double(run.peaks[at]);
    }
    LayOnGrid(run, fit.walk.n, values.data());
    Sums& s = sums[i];
    const auto add = [&](int set, double v, int x, int y) {
      if (x < 0 || x >= side || y >= side) return;
      const double other = run.grid[size_t(y) * size_t(side) + size_t(x)];
      if (other == other) s.squares[set] += (other - v) * (other - v), ++s.pairs[set];
    };
    for (int k = 0; k < fit.walk.n; ++k) {
      const int x = run.spiral->xOffsets[k], y = run.spiral->yOffsets[k];
      const double v = values[size_t(k)];
      if (v != v) continue;
      for (int lag = 1; lag <= 2; ++lag) add(lag - 1, v, x + lag, y), add(lag - 1, v, x, y + lag);
      add(2, v, x - 1, y + 1), add(2, v, x + 1, y + 1);
    }
    ClearGrid(run, fit.walk.n);
    if (s.pairs[0] > 0) fit.lag1 = 0.5 * s.squares[0] / double(s.pairs[0]), lag1.push_back(fit.lag1);
  }
  const double most = 4.0 * Median(lag1);
  Sums all;
  int measured = 0;
  for (size_t i = 0; i < n; ++i)
    if (run.fits[i].lag1 <= most) {
      ++measured;
      for (int set = 0; set < 3; ++set) all.squares[set] += sums[i].squares[set], all.pairs[set] += sums[i].pairs[set];
    }
  if (measured < kLeastFits || all.pairs[0] < kLeastPairs || all.pairs[1] < kLeastPairs || all.pairs[2] < kLeastPairs)
    return white;
  const double g1 = all.squares[0] / double(all.pairs[0]);
  double u = Correlation(g1, all.squares[1] / double(all.pairs[1]));
  const double across = all.squares[2] / double(all.pairs[2]) / g1 - 1.0;
  if (u > kMostCorrelation || (u > kWhiteBelow && !(across >= kLeastAcross * u && across <= kMostAcross * u)))
    return white;
  if (!(u > kWhiteBelow)) u = 0.0;
  const double radius = u > 0.0 ? 2.0 * std::sqrt(kIndependentPixels / (-2.0 * std::log(u))) : 0.0;
  std::vector<Noise> noise(n);
  std::vector<double> near;
  for (size_t i = 0; i < n; ++i) {
    near.clear();
    cells.Near(run, i, radius, [&](size_t j) {
      if (std::isfinite(run.fits[j].lag1)) near.push_back(run.fits[j].lag1);
    });
    const double limit = 4.0 * Median(near);
    double squares = 0.0;
    long pairs = 0;
    cells.Near(run, i, radius, [&](size_t j) {
      if (run.fits[j].lag1 <= limit) squares += sums[j].squares[0], pairs += sums[j].pairs[0];
    });
    noise[i] = pairs >= kLeastPairs ? Noise{0.5 * squares / double(pairs) / (1.0 - u), u} : white[i];
  }
  return noise;
}

bool Accepted(const Run& run, const Fit& fit, Verdict verdict) {
  return !fit.engineError && fit.q < run.chisqLimit && fit.near && verdict == Verdict::Peak;
}

// The noise each fit is judged by. Which fits are peaks and the noise
// without them depend on each other: the first round takes the noise as
// white, each next round the noise without the peaks of the round before
// (those that stand out by 2.5 standard errors: a faint peak just short of
// what is asked is taken out too), until they stay the same. A bump of the
// noise that stood out in a round falls back once the noise without the
// peaks is had; a peak stands out in either.
std::vector<Noise> NoiseOfFits(Run& run) {
  const FitCells cells(run);
  const std::vector<Noise> white = WhiteNoise(run, cells);
  if ((run.shape != GaussianPeakShape && run.shape != ExponentialPeakShape) || run.side == 0) return white;
  constexpr double kTakenOut = 2.5;
  constexpr int kMostRounds = 16;
  std::vector<Noise> noise = white;
  for (int round = 0; round < kMostRounds; ++round) {
    size_t changed = 0;
    for (size_t i = 0; i < run.fits.size(); ++i) {
      Fit& fit = run.fits[i];
      const bool peak = Accepted(run, fit, fit.engineError ? Verdict::Faint : Judge(run, fit, noise[i], kTakenOut));
      changed += peak != fit.peak;
      fit.peak = peak;
    }
    // A few fits about the threshold may go in and out of the peaks from
    // round to round; they change the noise of the others by nothing.
    if (round > 0 && changed <= std::max<size_t>(2, run.fits.size() / 200)) break;
    noise = NoiseWithoutThePeaks(run, cells, white);
  }
  return noise;
}

// Judges the call's fits in the order they were made and keeps the
// accepted ones.
void Keep(Run& run) {
  const std::vector<Noise> noise = NoiseOfFits(run);
  for (size_t i = 0; i < run.fits.size(); ++i) {
    Fit& fit = run.fits[i];
    const double* a = fit.a;
    const Verdict verdict = fit.engineError ? Verdict::Peak : Judge(run, fit, noise[i]);
    if (!Accepted(run, fit, verdict)) {
      if (run.listForm) ReportRejection(run, fit, verdict);
      continue;
    }
    // Only an accepted fit counts as a fitted peak.
    if (!run.search) {
      char status[64];
      std::snprintf(status, sizeof status, "Fitted Peak #%d (chisq=%.4f)", run.accepted + 1, fit.q);
      WriteStatus(status);
    }
    AppendRow(run, fit.x, fit.y, a, fit.q);
    ++run.accepted;
    if (!run.fitted) continue;
    const double fx = fit.x + a[1] - run.half, fy = fit.y + a[2] - run.half;
    const bool gaussian = run.shape == GaussianPeakShape || run.shape == ExponentialPeakShape;
    if (fit.given && gaussian) {
      TPeak moved(*fit.given);
      moved.x = fx;
      moved.y = fy;
      run.fitted->AddPeak(moved);
    } else if (fit.given) {
      TPeak found(fx, fy, 0.0f);
      run.fitted->AddPeak(found);
    } else {
      TPeak found(fx, fy, run.rows[run.rows.size() - size_t(run.columns) + 4]);
      if (gaussian) found.width = float(std::fabs(a[3]));
      run.fitted->AddPeak(found);
    }
  }
}

// Array form and search mode: the local-mean test, the window test for
// given peaks, a walk of at least the pixels per peak.
void FitAtLeast(Run& run, int x, int y) {
  const float P = run.Pixel(x, y);
  const double mean = PeakFitBoxMean(run.pixels, x - 4, y - 4, x + 4, y + 4);
  if (run.minima ? !(P < mean) : !(P > mean)) {
    ++run.badlyFormed;
    return;
  }
  if (!run.search && !(run.half < x && x < run.width - run.half && run.half < y && y < run.height - run.half)) return;
  if (!run.fittable) return;
  const Walk walk = WalkAtLeast(run, x, y, P);
  FitWalk(run, x, y, P, walk, StartWidth(run, P, walk), nullptr);
}

// List form with peaks: the window test, a walk of at most the pixels per
// peak.
void FitAtMost(Run& run, int x, int y, const TPeak& given) {
  if (!(run.half < x && x < run.width - run.half && run.half < y && y < run.height - run.half)) return;
  const float P = run.Pixel(x, y);
  if (!run.fittable) return;
  const Walk walk = WalkAtMost(run, x, y, P);
  FitWalk(run, x, y, P, walk, StartWidth(run, P, walk), &given);
}

bool Representable(double v) { return std::isfinite(v) && std::fabs(v) < 1e9; }

// Everything between the refusals and the result: the shared state, the
// class map, the peaks and the table.
TArray* FitAll(const TArray& pixels, TPeakArray* array, TPeakList* list, bool listForm, float chisqLimit,
               short size, short pixelsPerPeak, short maxIter, PeakShapeType shape, TPeakList* fitted,
               bool* refused) {
  *refused = false;
  Run run(pixels);
  run.listForm = listForm;
  run.search = listForm ? list == nullptr : array == nullptr;
  run.minima = run.search || (array && array->peaksAreMinima) || (list && list->peaksAreMinima);
  run.chisqLimit = chisqLimit;
  run.maxIter = maxIter;
  run.shape = shape;
  run.half = size / 2;
  run.fitted = fitted;

  gPeakFitWindowSize = size;
  gPeakFitSpiralPoints = PeakFitSpiralPoints(size);
  gPeakFitMinPixels = pixelsPerPeak;
  // A window wider or taller than the image holds no peak: no spiral (whose
  // making grows with the cube of the size) is made for it.
  const bool windowFits = size <= run.width && size <= run.height;
  std::unique_ptr<TSpiral> spiral(new TSpiral(windowFits ? size : 0, gPeakFitSpiralPoints, 2));
  run.spiral = spiral.get();
  run.required = std::min<int>(pixelsPerPeak, spiral->count);
  run.most = std::min<int>(gPeakFitSpiralPoints, spiral->count);
  run.buffer.assign(size_t(std::max(spiral->count, 1)), 0.0f);
  run.side = windowFits ? size : 0;
  run.grid.assign(size_t(run.side) * size_t(run.side), std::numeric_limits<double>::quiet_NaN());

  static constexpr int16_t kParameters[5] = {5, 5, 6, 6, 6};
  run.fittable = shape >= GaussianPeakShape && shape <= CosinePeakShape;
  if (run.fittable) {
    gNumFitParameters = kParameters[shape];
    run.columns = gNumFitParameters + (shape == ParabolaPeakShape ? 2 : 3);
    // A fit never reads past the pixels the spiral lists.
    if (windowFits && spiral->count < gNumFitParameters + 1) {
      PutMessage("Number pf pixels per Peak is too small");
      *refused = true;
      return nullptr;
    }
  }
  ClassifyPixels(run);
  if (shape == GaussianPeakShape || shape == ExponentialPeakShape)
    run.peaks.assign(size_t(run.width) * size_t(run.height), 0.0f),
        run.under.assign(size_t(run.width) * size_t(run.height), uint8_t(0));

  gSpiral = spiral.get();
  if (run.search) {
    for (int y = run.half; y < run.height - run.half; ++y)
      for (int x = run.half; x < run.width - run.half; ++x)
        if (run.classes[size_t(y) * size_t(run.width) + size_t(x)] == Extremum) FitAtLeast(run, x, y);
  } else if (array) {
    for (int i = 0; i < array->count; ++i) {
      const float px = array->x[size_t(i)], py = array->y[size_t(i)];
      if (!Representable(px) || !Representable(py)) continue;
      const int x = inear(px), y = inear(py);
      if (x < 0 || x >= run.width || y < 0 || y >= run.height) continue;
      FitAtLeast(run, x, y);
    }
  } else {
    for (int i = 0; i < list->NumberOfPeaks(); ++i) {
      const TPeak& peak = *list->GetPeak(i);
      if (!Representable(peak.x) || !Representable(peak.y)) continue;
      FitAtMost(run, inear(float(peak.x)), inear(float(peak.y)), peak);
    }
  }
  Keep(run);
  gSpiral = nullptr;

  // The array form tells how many of its peaks it did not fit; the list
  // form has logged each.
  if (array && !run.search && run.accepted < array->count) {
    char line[96];
    std::snprintf(line, sizeof line, "%d of %d peaks were not fitted\n", array->count - run.accepted, array->count);
    Report(line);
  }
  if (run.badlyFormed > 0) {
    char message[128];
    std::snprintf(message, sizeof message, "There were %d badly formed peaks. Were these minima instead of maxima",
                  run.badlyFormed);
    PutMessage(message);
  }
  if (run.accepted == 0) return nullptr;
  return new TArray(run.columns, run.accepted, RealArraySpace, run.rows.data());
}

// The argument refusals common to both forms; true when the call may go on.
bool Admitted(TImage* image, short size, short pixelsPerPeak) {
  if (size <= 3) {
    PutMessage("Peak Size is too small");
    return false;
  }
  if (pixelsPerPeak <= 9) {
    PutMessage("Number pf pixels per Peak is too small");
    return false;
  }
  return image && image->GetArray() && image->GetArray()->data && image->GetArray()->count > 0;
}

}  // namespace fitPeaks

TArray* FitPeaks(TImage* image, TPeakArray* peaks, float chisqLimit, short size, short pixels, short maxIter,
                 PeakShapeType shape) {
  if (!fitPeaks::Admitted(image, size, pixels)) return nullptr;
  bool refused = false;
  return fitPeaks::FitAll(*image->GetArray(), peaks, nullptr, false, chisqLimit, size, pixels, maxIter, shape,
                          nullptr, &refused);
}

TArray* FitPeaks(TImage* image, TPeakList** list, float chisqLimit, short size, short pixels, short maxIter,
                 PeakShapeType shape) {
  if (!list || !fitPeaks::Admitted(image, size, pixels)) return nullptr;
  auto* fitted = new TPeakList;
  bool refused = false;
  TArray* table = fitPeaks::FitAll(*image->GetArray(), nullptr, *list, true, chisqLimit, size, pixels, maxIter,
                                   shape, fitted, &refused);
  if (refused) {
    delete fitted;
    return nullptr;
  }
  delete *list;
  *list = fitted;
  return table;
}
