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
//   by more than 4.5 standard errors (Significance; fits in noise alone
//   reach about 4 over a thousand starts); the walk holds at least twice
//   as many pixels as the model has parameters (a walk of a few pixels in
//   the noise fits any bump);
// - the start lies on it: within its half maximum about the fitted centre
//   or within a pixel of it (the start is a whole pixel, up to 0.71 px from
//   a centre between pixels, beyond the half maximum of a narrow peak), and
//   the start's own pixel stands above the fitted baseline by half what the
//   fitted peak has there (a fit from a start in the background reaches
//   over to a neighbour, or spreads a wide bump with a baseline cancelling
//   it);
// - it falls to half its height within twice the pixels it was fitted on,
//   and its centre lies within those pixels: beyond them the fit has
//   extrapolated the slope of a neighbour.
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
// the walk pixels, and the noise about the peak: the residuals' sum of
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


// How far a fitted peak stands out of the noise, in standard errors: the
// amplitude a5 over its error with the fitted centre and width held, |a5|
// √Σ(g − ḡ)² / σ (the root of the likelihood ratio of the fit against the
// baseline alone). Taken with the width held, a peak narrower than a pixel,
// whose height trades with its width, is judged by what its pixels hold.
// σ² is the median of the noise about the fits started within half a
// window of the fit's start: the few dozen pixels about one peak give its
// noise only to some 12 %, and a figure that low by chance lets a bump of
// the noise pass as a peak. σ is
// at least the spacing of single-precision values about the baseline: the
// pixels hold such values, and what lies within that spacing is rounding.
double Significance(const Fit& fit, double noise) {
  if (!(fit.spread > 0.0)) return 0.0;
  const double rounding = std::numeric_limits<float>::epsilon() * std::fabs(fit.a[4]);
  noise = std::max(noise, rounding * rounding);
  if (!(noise > 0.0)) return HUGE_VAL;
  return std::fabs(fit.a[5]) * std::sqrt(fit.spread / noise);
}

Verdict Judge(const Run& run, Fit& fit, double noise) {
  const float P = fit.P;
  const Walk& walk = fit.walk;
  double* a = fit.a;
  const float shift = CentreShift(run, a);
  if (run.shape != GaussianPeakShape && run.shape != ExponentialPeakShape) return shift <= walk.reach ? Verdict::Peak : Verdict::Beyond;
  const double sign = run.minima ? -1.0 : 1.0, amplitude = sign * a[5];
  const double halfWidth = HalfWidth(run, a);
  if (walk.n < 2 * gNumFitParameters ||
      !(amplitude > kLeastAmplitudeFraction * std::fabs(double(P) - double(walk.background))) ||
      !(Significance(fit, noise) > kLeastSignificance))
    return Verdict::Faint;
  if (!(shift <= std::max(halfWidth, 1.0)) || !(sign * (double(P) - a[4]) >= 0.5 * sign * (AtStart(run, a) - a[4])))
    return Verdict::OffItsStart;
  if (!(halfWidth <= 2.0 * walk.reach)) return Verdict::TooWide;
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
                  std::fabs(a[3]), double(reach));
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

// The noise about each of the call's Gaussian or exponential fits: the
// median of the noise about the fits started within half a window of its
// start, so that each part of an image is judged by its own noise (a
// detector's or a specimen's noise is seldom even over the field).
std::vector<double> NoiseOfFits(const Run& run) {
  const auto measured = [&](const Fit& fit) {
    return !fit.engineError && fit.walk.n > gNumFitParameters && std::isfinite(fit.noise);
  };
  const int cell = std::max(1, run.half), columns = run.width / cell + 1, rowsOfCells = run.height / cell + 1;
  std::vector<std::vector<int>> cells(size_t(columns) * size_t(rowsOfCells));
  for (size_t i = 0; i < run.fits.size(); ++i)
    if (measured(run.fits[i]))
      cells[size_t(run.fits[i].y / cell) * size_t(columns) + size_t(run.fits[i].x / cell)].push_back(int(i));
  std::vector<double> noise(run.fits.size(), 0.0), near;
  for (size_t i = 0; i < run.fits.size(); ++i) {
    const Fit& fit = run.fits[i];
    near.clear();
    const int cx = fit.x / cell, cy = fit.y / cell;
    for (int y = std::max(0, cy - 1); y <= std::min(rowsOfCells - 1, cy + 1); ++y)
      for (int x = std::max(0, cx - 1); x <= std::min(columns - 1, cx + 1); ++x)
        for (int j : cells[size_t(y) * size_t(columns) + size_t(x)]) {
          const Fit& other = run.fits[size_t(j)];
          if (std::hypot(other.x - fit.x, other.y - fit.y) <= run.half) near.push_back(other.noise);
        }
    if (near.empty()) continue;
    const size_t middle = near.size() / 2;
    std::nth_element(near.begin(), near.begin() + ptrdiff_t(middle), near.end());
    noise[i] = near[middle];
  }
  return noise;
}

// Judges the call's fits in the order they were made and keeps the
// accepted ones.
void Keep(Run& run) {
  const std::vector<double> noise = NoiseOfFits(run);
  for (size_t i = 0; i < run.fits.size(); ++i) {
    Fit& fit = run.fits[i];
    const double* a = fit.a;
    const Verdict verdict = fit.engineError ? Verdict::Peak : Judge(run, fit, noise[i]);
    if (fit.engineError || !(fit.q < run.chisqLimit) || !fit.near || verdict != Verdict::Peak) {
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
