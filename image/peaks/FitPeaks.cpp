#include "image/peaks/FitPeaks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>

#include "core/numeric/ArrayFFT.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "core/progress/ParallelParts.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/TPeakArray.h"
#include "image/peaks/PeakFitLoop.h"
#include "image/peaks/SinglePeakFit.h"
#include "image/peaks/TSpiral.h"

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
  double spread = 0.0;  // Σ(g − ḡ)² (Spread), or Σ g̃² of `alone`
  // A fit made together with the peaks about it (Together): its unit shape
  // on the pixels fitted less what the other parameters of that fit take
  // of it, in place of g − ḡ.
  std::vector<double> alone;
  const TPeak* given = nullptr;
};

// Why a start was not fitted, each counted (Run::refused) and said in the
// call's summary line (Refusals).
enum Refusal {
  BadlyFormed,
  NearTheEdge,
  OutsideTheImage,
  NoShape,
  EngineFailed,
  MovedAway,
  LargeChiSquare,
  Faint,
  OffItsStart,
  TooWide,
  Beyond,
  kRefusals
};

// Points of the image (the starts of a call's fits, or the centres of the
// accepted ones), in cells of kSide pixels, to find those near a point.
struct PointCells {
  static constexpr int kSide = 8;
  int columns = 0, rows = 0;
  struct Point {
    double x, y;
    int index = -1;
  };
  std::vector<std::vector<Point>> cells;

  void Reset(int width, int height) {
    columns = width / kSide + 1, rows = height / kSide + 1;
    cells.assign(size_t(columns) * size_t(rows), {});
  }
  // The cell of coordinate v among count, clamped to them before it is
  // made an integer (the first for what is not a number).
  static int Cell(double v, int count) {
    const double cell = std::floor(v / kSide);
    return cell > 0.0 ? int(std::min(cell, double(count - 1))) : 0;
  }
  void Add(double x, double y, int index = -1) {
    cells[size_t(Cell(y, rows)) * size_t(columns) + size_t(Cell(x, columns))].push_back({x, y, index});
  }
  // Whether found(p) holds for a point p nearer to (x, y) than `distance`;
  // the points are offered until it does. A fit that ran away has its
  // centre anywhere: coordinates far outside the cells, or not numbers,
  // find nothing or the cells at the edge.
  template <class Found>
  bool AnyWithin(double x, double y, double distance, Found found) const {
    if (!(std::isfinite(x) && std::isfinite(y) && distance > 0.0)) return false;
    const int x0 = Cell(x - distance, columns), x1 = Cell(x + distance, columns);
    const int y0 = Cell(y - distance, rows), y1 = Cell(y + distance, rows);
    for (int cy = y0; cy <= y1; ++cy)
      for (int cx = x0; cx <= x1; ++cx)
        for (const Point& p : cells[size_t(cy) * size_t(columns) + size_t(cx)])
          if (std::hypot(x - p.x, y - p.y) < distance && found(p)) return true;
    return false;
  }
  // The points nearer to (x, y) than `distance`.
  std::vector<Point> Within(double x, double y, double distance) const {
    std::vector<Point> near;
    AnyWithin(x, y, distance, [&](const Point& p) { return near.push_back(p), false; });
    return near;
  }
  // Whether a point other than `except` lies nearer to (x, y) than
  // `distance`.
  bool AnyNearer(double x, double y, double distance, const Point* except = nullptr) const {
    return AnyWithin(x, y, distance, [&](const Point& p) { return !(except && p.x == except->x && p.y == except->y); });
  }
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
  int required = 0;  // pixels per peak, at most what the spiral lists
  int most = 0;      // spiral points, likewise
  std::vector<uint8_t> classes;
  std::vector<float> buffer;
  std::vector<float> rows;
  std::vector<double> centred;  // scratch of Spread
  int side = 0;
  int columns = 0;
  int accepted = 0;
  int refused[kRefusals] = {0};
  TPeakList* fitted = nullptr;  // list form: the accepted peaks
  std::vector<Fit> fits;        // every fit made, in order
  PointCells starts;            // their starts
  PointCells unfitted;          // the starts refused before a fit
  // The given starts the array form's local-mean test skipped whose window
  // lies inside the image: the list form fits them, and their peaks are as
  // much another start's as a refused fit's (Keep).
  std::vector<std::pair<int, int>> skipped;

  explicit Run(const TArray& p) : pixels(p), width(p.width), height(p.height) { unfitted.Reset(width, height); }
  float Pixel(int x, int y) const { return PeakFitPixel(pixels, x, y); }
};

// Fits and judges a peak on the given pixels (the walk order's when null)
// while it lives.
class ScopedPixels {
 public:
  explicit ScopedPixels(TSpiral* pixels) : saved_(gSpiral) {
    if (pixels) gSpiral = pixels;
  }
  ~ScopedPixels() { gSpiral = saved_; }
  ScopedPixels(const ScopedPixels&) = delete;
  ScopedPixels& operator=(const ScopedPixels&) = delete;

 private:
  TSpiral* saved_;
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
  const float dx = float(gSpiral->xOffsets[i] - run.half), dy = float(gSpiral->yOffsets[i] - run.half);
  return std::sqrt(dx * dx + dy * dy);
}

// Takes pixel i of the walk about (x, y): clears its class, counts ridges,
// stores its value; false when it lies outside the image.
bool Take(Run& run, int x, int y, int i, float& value, int& ridges) {
  const int col = x - run.half + gSpiral->xOffsets[i];
  const int row = y - run.half + gSpiral->yOffsets[i];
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
  for (int i = 0; i < gSpiral->count; ++i) {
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
  for (int i = 0; i < gSpiral->count; ++i) {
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
//   correlated, the image's own (Significance, MeasureNoise; fits in noise
//   alone reach it from about 1 in 1000 starts); the walk holds at least twice
//   as many pixels as the model has parameters (a walk of a few pixels in
//   the noise fits any bump);
// - the start lies on it: within its half maximum about the fitted centre
//   or within a pixel of it (the start is a whole pixel, up to 0.71 px from
//   a centre between pixels, beyond the half maximum of a narrow peak), and
//   the start's own pixel stands above the fitted baseline, and by half
//   what the fitted peak has there less kStartPixelNoise standard
//   deviations of the noise about it (a fit from a start in the background
//   reaches over to a neighbour, or spreads a wide bump with a baseline
//   cancelling it; the start's pixel of a faint atom in noise may be a dip
//   of the noise);
// - it falls to half its height within the pixels it was fitted on (as far
//   as the farthest of them from its centre): a shape that has not fallen
//   so far there trades its height with its baseline, a Gaussian over a
//   crowd of atoms with a baseline far below them; and its centre lies
//   within those pixels: beyond them the fit has extrapolated the slope of
//   a neighbour.
constexpr double kLeastAmplitudeFraction = 0.1;
constexpr double kLeastSignificance = 4.5;
// A start refused on its own has been judged at kLeastSignificance on its
// walk and in the kRefits rounds: fitted together, a peak of the noise has
// a last chance to stand out, and this one asks for what keeps its chance
// of passing any of the kRefits + 2 over that of one (the normal tail
// beyond 4.5, 3.4e-6, over 4: 4.79 standard errors).
constexpr double kLeastSecondSignificance = 4.79;
// A fit centred more than this many pixels from its start found its peak
// beside the start's pixel, not on it: about the start a bump of the noise
// had several places to stand out, so the fit is judged as a start looked
// at again is, at kLeastSecondSignificance.
constexpr float kBesideItsStart = 1.0f;
// The noise of one pixel lies this many standard deviations below its mean
// in 1.3 of 1000 pixels.
constexpr double kStartPixelNoise = 3.0;

enum class Verdict { Peak, Faint, OffItsStart, TooWide, Beyond };

float CentreShift(const Run& run, const double a[]) {
  return float(std::hypot(a[1] - run.half, a[2] - run.half));
}

// The distance from the centre at which the fitted shape is half its height.
double HalfWidth(const Run& run, const double a[]) {
  return std::fabs(a[3]) * (run.shape == ExponentialPeakShape ? std::log(2.0) : std::sqrt(std::log(2.0)));
}

// The spread Σ(g − ḡ)² of the unit shape g, a5's derivative, over the walk
// pixels, and g − ḡ per walk pixel in *centred: what a fitted Gaussian or
// exponential's significance is made of (see Significance). 0 when the walk
// holds no more pixels than parameters.
double Spread(const Run& run, const Walk& walk, const double a[], std::vector<double>* centred) {
  centred->clear();
  const int p = gNumFitParameters;
  if (walk.n <= p) return 0.0;
  const FitModelFunction model = gPeakModels2D[run.shape];
  double b[8], derivatives[8] = {0.0}, y = 0.0, mean = 0.0;
  std::copy(a, a + 8, b);
  for (int k = 0; k < walk.n; ++k) model(double(k), b, &y, derivatives, p), centred->push_back(derivatives[5]);
  for (double g : *centred) mean += g / walk.n;
  double spread = 0.0;
  for (double& g : *centred) g -= mean, spread += g * g;
  return spread;
}

// The fitted shape's value at the start, walk pixel 0.
double AtStart(const Run& run, double a[]) {
  double y = 0.0, derivatives[8] = {0.0};
  gPeakModels2D[run.shape](0.0, a, &y, derivatives, gNumFitParameters);
  return y;
}


// The noise of the image where there is no peak, measured in two dimensions
// (MeasureNoise): the correlation ρ of pixels (dx, dy) apart at every lag
// within a window, and the level, the noise's variance about each pixel.
// Empty when no noise was measured.
struct ImageNoise {
  int reach = 0;             // ρ holds the lags |dx|, |dy| ≤ reach
  std::vector<double> rho;   // (2 reach + 1)², row dy + reach, column dx + reach
  std::vector<double> level; // width × height
  int width = 0;
  double independent = HUGE_VAL; // the independent pixels a level is had over
  bool fromBelow = false;  // ρ is that of the pairs of values below the centre
  std::vector<std::pair<double, double>> bars; // (least, Bar(least)), reckoned once

  double Rho(int dx, int dy) const { return rho[size_t(dy + reach) * size_t(2 * reach + 1) + size_t(dx + reach)]; }
  double Level(int x, int y) const { return level.empty() ? 0.0 : level[size_t(y) * size_t(width) + size_t(x)]; }
  double Bar(double least) const;
};

// The periodogram's bins are taken in blocks of this many along each axis,
// and about each bin this many each way (NoiseSpectrum): a lattice's spots
// fill a few of them.
constexpr int kSpectrumBlock = 8;
constexpr int kSpectrumReach = 4;
// A bin whose power exceeds the noise's by this factor holds a spot or its
// leakage. The power of noise alone is exponentially spread about its mean
// S: e^−5 of its bins lie above, and bringing them down to S leaves the
// noise image 1 − 5 e^−5 of the noise's mean square (kKeptPower).
constexpr double kSpotPower = 5.0;
const double kKeptPower = 1.0 - kSpotPower * std::exp(-kSpotPower);
// The level about a pixel is measured over enough pixels to hold this many
// independent ones.
constexpr double kIndependentPixels = 200.0;

// The significance a fit must pass where its level was measured over
// `independent` independent pixels. A fit's significance, its amplitude
// over an error reckoned with a measured level, is spread as Student's t
// with that many degrees of freedom; `least` is the bar for a level had
// over kIndependentPixels, and where the square about a start holds fewer
// (in a small image, or under noise so widely correlated that the square
// at its widest holds few independent pixels) the bar is raised as t's
// tail beyond it rises: there the level scatters more, and a bump of the
// noise where it was measured low would stand out.
double StudentBar(double least, double independent) {
  if (!(independent < kIndependentPixels)) return least;
  const double tail = boost::math::cdf(boost::math::complement(boost::math::normal(), least));
  const auto bar = [tail](double freedom) {
    return boost::math::quantile(boost::math::complement(boost::math::students_t(freedom), tail));
  };
  return least * bar(std::max(1.0, independent)) / bar(kIndependentPixels);
}

double ImageNoise::Bar(double least) const {
  for (const auto& [given, bar] : bars)
    if (given == least) return bar;
  return StudentBar(least, independent);
}

// The widest square the level is measured over.
constexpr int kMostLevelSide = 65;
// The median of the square of a Gaussian deviate of unit variance.
constexpr double kMedianOfSquares = 0.4549364;
// Squares beyond kClip² times their median's level are left out of their
// mean: the square of a Gaussian deviate of unit variance, counted as 0
// beyond kClip², has this mean.
constexpr double kClip = 3.0;
constexpr double kClippedMeanOfSquares = 0.9707091;

// The median over ln 2 of the powers, the mean of exponentially spread
// powers whose median that is.
double MeanOfSpreadPowers(std::vector<double>& powers) {
  const size_t middle = powers.size() / 2;
  std::nth_element(powers.begin(), powers.begin() + ptrdiff_t(middle), powers.end());
  return powers[middle] / std::log(2.0);
}

// The noise's spectrum from the periodogram p of a w × h field (h rows of
// w / 2 + 1 bins): at each bin, the greater of the mean of spread powers
// over its block of kSpectrumBlock² bins and over the (2 kSpectrumReach +
// 1)² bins about it (about its cell's centre, below), so that spots, which
// fill too few of either to move their median, are left out of it. Where
// the spectrum bends within a block (correlated noise about the origin,
// its peak the narrower in bins the smaller the image), the block's median
// lies below the spectrum at the block's bins nearest the peak; the median
// about a bin follows it.
std::vector<double> NoiseSpectrum(const std::vector<double>& p, int w, int h) {
  const int cw = w / 2 + 1;
  std::vector<double> spectrum(p.size()), block;
  for (int by = 0; by < h; by += kSpectrumBlock)
    for (int bx = 0; bx < cw; bx += kSpectrumBlock) {
      block.clear();
      const int y1 = std::min(h, by + kSpectrumBlock), x1 = std::min(cw, bx + kSpectrumBlock);
      for (int y = by; y < y1; ++y)
        for (int x = bx; x < x1; ++x) block.push_back(p[size_t(y) * size_t(cw) + size_t(x)]);
      const double mean = MeanOfSpreadPowers(block);
      for (int y = by; y < y1; ++y)
        for (int x = bx; x < x1; ++x) spectrum[size_t(y) * size_t(cw) + size_t(x)] = mean;
    }
  // The whole plane's powers, P(−k) = P(k), kSpectrumReach bins beyond the
  // half kept on every side.
  const int r = kSpectrumReach, pw = cw + 2 * r, ph = h + 2 * r;
  std::vector<double> plane(size_t(pw) * size_t(ph));
  for (int y = 0; y < ph; ++y)
    for (int x = 0; x < pw; ++x) {
      int kx = ((x - r) % w + w) % w, ky = ((y - r) % h + h) % h;
      if (kx >= cw) kx = w - kx, ky = (h - ky) % h;
      plane[size_t(y) * size_t(pw) + size_t(x)] = p[size_t(ky) * size_t(cw) + size_t(kx)];
    }
  // The median about a bin is had at the centres of cells of 3 × 3 bins,
  // the origin's among them, and holds for each bin of its cell, none more
  // than a bin from the centre: a ninth of the medians.
  const auto centreRow = [&](int y) { return 3 * ((y + 1) / 3) % h; };
  const auto centreColumn = [&](int x) { return std::min(3 * ((x + 1) / 3), cw - 1); };
  std::vector<int> rows, columns;
  for (int y = 0; y < h; ++y)
    if (centreRow(y) == y) rows.push_back(y);
  for (int x = 0; x < cw; ++x)
    if (centreColumn(x) == x) columns.push_back(x);
  std::vector<double> about(p.size(), 0.0);
  RunForEachIndex(int(rows.size()), [&](int k) {
    const int y = rows[size_t(k)];
    std::vector<double> powers;
    for (int x : columns) {
      powers.clear();
      for (int v = y; v <= y + 2 * r; ++v) {
        const double* row = &plane[size_t(v) * size_t(pw) + size_t(x)];
        powers.insert(powers.end(), row, row + 2 * r + 1);
      }
      about[size_t(y) * size_t(cw) + size_t(x)] = MeanOfSpreadPowers(powers);
    }
  });
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < cw; ++x) {
      double& at = spectrum[size_t(y) * size_t(cw) + size_t(x)];
      at = std::max(at, about[size_t(centreRow(y)) * size_t(cw) + size_t(centreColumn(x))]);
    }
  return spectrum;
}

// The periodogram of a tapered field of w × h values, its transform left in
// *transform when asked for; empty when the transform cannot be had.
// (RFFTW reads the field and leaves it as it was.)
std::vector<double> Periodogram(std::vector<double>& field, int w, int h,
                                std::unique_ptr<double[]>* transform = nullptr) {
  std::unique_ptr<double[]> made(RFFTW(field.data(), w, h));
  if (!made) return {};
  const size_t bins = size_t(w / 2 + 1) * size_t(h);
  std::vector<double> power(bins);
  for (size_t k = 0; k < bins; ++k) power[k] = std::pow(made[2 * k], 2.0) + std::pow(made[2 * k + 1], 2.0);
  if (transform) *transform = std::move(made);
  return power;
}

// The correlation at the lags |dx|, |dy| ≤ reach of noise of this spectrum
// (its covariance, the spectrum's inverse transform, over its variance),
// each value passed through `map`; empty when the spectrum holds no power.
// A real image's covariance is even, ρ(−d) = ρ(d); taken as the mean of the
// two lags' values, it is so to the last bit.
template <class Map>
std::vector<double> Correlation(const std::vector<double>& spectrum, int w, int h, int reach, const Map& map) {
  const size_t bins = spectrum.size();
  std::vector<double> halfComplex(2 * bins, 0.0);
  for (size_t k = 0; k < bins; ++k) halfComplex[2 * k] = spectrum[k];
  std::unique_ptr<double[]> covariance(IRFFTW(halfComplex.data(), w, h));
  if (!covariance || !(covariance[0] > 0.0)) return {};
  const int row = 2 * reach + 1;
  std::vector<double> rho(size_t(row) * size_t(row));
  const auto at = [&](int dx, int dy) { return covariance[size_t((dy + h) % h) * size_t(w) + size_t((dx + w) % w)]; };
  for (int dy = -reach; dy <= reach; ++dy)
    for (int dx = -reach; dx <= reach; ++dx)
      rho[size_t(dy + reach) * size_t(row) + size_t(dx + reach)] =
          map(0.5 * (at(dx, dy) + at(-dx, -dy)) / covariance[0]);
  return rho;
}

// Two Gaussian deviates of correlation ρ have parts below their mean,
// min(x, 0), of correlation ρ₋ = (√(1 − ρ²) + ρ (π − arccos ρ) − 1) / (π − 1),
// rising with ρ from −1/(π − 1) to 1.
double CorrelationBelow(double rho) {
  return (std::sqrt(std::max(0.0, 1.0 - rho * rho)) + rho * (M_PI - std::acos(std::clamp(rho, -1.0, 1.0))) - 1.0) /
         (M_PI - 1.0);
}

// The ρ in [lo, 1] at which the rising `correlation` of some parts of two
// deviates of correlation ρ takes the value `of`, by bisection.
double RhoOf(double (*correlation)(double), double of, double lo) {
  double hi = 1.0;
  for (int k = 0; k < 60; ++k) {
    const double mid = 0.5 * (lo + hi);
    (correlation(mid) < of ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

// The ρ whose ρ₋ this is.
double CorrelationOfPartsBelow(double below) { return RhoOf(CorrelationBelow, below, -1.0); }

// The noise's centre (negated for minima): over the middle half of the
// image, where the taper keeps at least half of each axis's values, from
// the lowest quarter of the values u / t (u tapered by t), where the noise
// lies and the peaks add least: its 5 and 25 % points lie 1.645 and 0.674
// standard deviations below a Gaussian's mean. NaN when the noise has no
// spread.
double NoiseCentre(const Run& run, const double* u, const std::vector<double>& taper) {
  const int w = run.width, h = run.height;
  const double sign = run.minima ? -1.0 : 1.0;
  std::vector<double> middle;
  for (int y = h / 4; y < h - h / 4; ++y)
    for (int x = w / 4; x < w - w / 4; ++x) {
      const size_t at = size_t(y) * size_t(w) + size_t(x);
      middle.push_back(sign * u[at] / taper[at]);
    }
  const size_t count = middle.size(), fifth = count / 20, quarter = count / 4;
  if (quarter == 0) return std::nan("");
  std::nth_element(middle.begin(), middle.begin() + ptrdiff_t(quarter), middle.end());
  std::nth_element(middle.begin(), middle.begin() + ptrdiff_t(fifth), middle.begin() + ptrdiff_t(quarter));
  const double spread = (middle[quarter] - middle[fifth]) / (1.6448536 - 0.6744898);
  if (!(spread > 0.0)) return std::nan("");
  return middle[quarter] + 0.6744898 * spread;
}

// The deviation u / t − c of each value of the noise image (u tapered by t)
// below the noise's centre c (above it for minima, negated), 0 for the
// others.
std::vector<double> DeviationsBelowTheCentre(const Run& run, const double* u, const std::vector<double>& taper,
                                             double centre) {
  const double sign = run.minima ? -1.0 : 1.0;
  std::vector<double> deviations(taper.size());
  for (size_t at = 0; at < taper.size(); ++at) deviations[at] = std::min(sign * u[at] / taper[at] - centre, 0.0);
  return deviations;
}

// The parts of the noise image below the noise's centre, less their mean
// over the middle half of the image, tapered as the image is: t (δ − m)
// for the deviation δ below the centre and the taper t.
std::vector<double> PartsBelowTheCentre(const Run& run, const std::vector<double>& deviations,
                                        const std::vector<double>& taper) {
  const int w = run.width, h = run.height;
  double sum = 0.0, count = 0.0;
  for (int y = h / 4; y < h - h / 4; ++y)
    for (int x = w / 4; x < w - w / 4; ++x) sum += deviations[size_t(y) * size_t(w) + size_t(x)], count += 1.0;
  const double mean = sum / count;
  std::vector<double> below(taper.size());
  for (size_t at = 0; at < below.size(); ++at) below[at] = taper[at] * (deviations[at] - mean);
  return below;
}

// Two Gaussian deviates of unit variance and correlation ρ, taken where
// both lie below their mean, have there the correlation this returns (of
// those pairs about their own means): for x, y > 0 of the pair negated,
// P = 1/4 + arcsin ρ / 2π, E[x] = (1 + ρ) / 2√(2π), E[x²] = P + ρ√(1 − ρ²) / 2π
// and E[xy] = ρ P + √(1 − ρ²) / 2π, each over the pairs so taken. It rises
// with ρ, from −0.20 at −0.9 through 0 to 1.
double CorrelationOfPairsBelow(double rho) {
  const double root = std::sqrt(std::max(0.0, 1.0 - rho * rho));
  const double taken = 0.25 + std::asin(std::clamp(rho, -1.0, 1.0)) / (2.0 * M_PI);
  const double mean = (1.0 + rho) / (2.0 * std::sqrt(2.0 * M_PI) * taken);
  const double variance = 1.0 + rho * root / (2.0 * M_PI * taken) - mean * mean;
  const double covariance = rho + root / (2.0 * M_PI * taken) - mean * mean;
  return covariance / variance;
}
// The variance of a Gaussian deviate where it lies below its mean, over its
// whole variance.
const double kVarianceOfValuesBelow = 1.0 - 2.0 / M_PI;

// The ρ whose correlation of the pairs below their mean this is.
double CorrelationFromPairsBelow(double below) { return RhoOf(CorrelationOfPairsBelow, below, -0.999); }

// The noise's correlation at the lags |dx|, |dy| ≤ reach from the pairs of
// values below its centre, d apart (CorrelationFromPairsBelow of their
// correlation, each pair weighted by its two tapers): pixels a peak lifts
// above the centre take no part. Four sums over the pairs at every lag,
// each the inverse transform of a product of transforms: of the weights
// w (the taper t below, 0 above), of w δ and of w δ² (δ the deviation,
// DeviationsBelowTheCentre). Empty when a lag has no pairs or the
// transforms cannot be had.
std::vector<double> CorrelationOfValuesBelow(const std::vector<double>& deviations, const std::vector<double>& taper,
                                             int w, int h, int reach) {
  const size_t n = taper.size(), bins = size_t(w / 2 + 1) * size_t(h);
  std::vector<double> weight(n, 0.0), first(n, 0.0), second(n, 0.0);
  for (size_t at = 0; at < n; ++at) {
    if (!(deviations[at] < 0.0)) continue;
    weight[at] = taper[at], first[at] = taper[at] * deviations[at], second[at] = first[at] * deviations[at];
  }
  const std::unique_ptr<double[]> W(RFFTW(weight.data(), w, h)), F(RFFTW(first.data(), w, h)),
      S(RFFTW(second.data(), w, h));
  if (!W || !F || !S) return {};
  // Σᵢ aᵢ bᵢ₊d at every lag d, from the transforms A and B.
  const auto pairSums = [&](const double* A, const double* B) {
    std::vector<double> product(2 * bins);
    for (size_t k = 0; k < bins; ++k) {
      product[2 * k] = A[2 * k] * B[2 * k] + A[2 * k + 1] * B[2 * k + 1];
      product[2 * k + 1] = A[2 * k] * B[2 * k + 1] - A[2 * k + 1] * B[2 * k];
    }
    return std::unique_ptr<double[]>(IRFFTW(product.data(), w, h));
  };
  const auto pairs = pairSums(W.get(), W.get()), products = pairSums(F.get(), F.get()),
             firsts = pairSums(F.get(), W.get()), seconds = pairSums(S.get(), W.get());
  if (!pairs || !products || !firsts || !seconds) return {};
  const auto at = [&](int dx, int dy) { return size_t((dy + h) % h) * size_t(w) + size_t((dx + w) % w); };
  const int row = 2 * reach + 1;
  std::vector<double> rho(size_t(row) * size_t(row));
  for (int dy = -reach; dy <= reach; ++dy)
    for (int dx = -reach; dx <= reach; ++dx) {
      // The pair's first value at the lag's start, its second at its end.
      const size_t d = at(dx, dy), e = at(-dx, -dy);
      const double count = 0.5 * (pairs[d] + pairs[e]);
      if (!(count > 0.0)) return {};
      const double meanFirst = firsts[d] / count, meanSecond = firsts[e] / count;
      const double varianceFirst = seconds[d] / count - meanFirst * meanFirst;
      const double varianceSecond = seconds[e] / count - meanSecond * meanSecond;
      if (!(varianceFirst > 0.0) || !(varianceSecond > 0.0)) return {};
      const double covariance = 0.5 * (products[d] + products[e]) / count - meanFirst * meanSecond;
      rho[size_t(dy + reach) * size_t(row) + size_t(dx + reach)] =
          CorrelationFromPairsBelow(std::clamp(covariance / std::sqrt(varianceFirst * varianceSecond), -1.0, 1.0));
    }
  return rho;
}

// How much the correlation ρ widens the variance of the amplitude of a
// Gaussian of σ 1 px over white noise's: Σ ρ(d) e^(−|d|²/4), the sum over
// lags of ρ by the Gaussian's autocorrelation.
double WideningOfAUnitGaussian(const std::vector<double>& rho, int reach) {
  double sum = 0.0;
  const int row = 2 * reach + 1;
  for (int dy = -reach; dy <= reach; ++dy)
    for (int dx = -reach; dx <= reach; ++dx)
      sum += rho[size_t(dy + reach) * size_t(row) + size_t(dx + reach)] * std::exp(-(dx * dx + dy * dy) / 4.0);
  return sum;
}

// The correlation below the centre is taken when it widens a fit by less
// than this fraction of what the whole image's correlation does: on noise
// alone the two agree within 4 %.
constexpr double kPeaksInTheSpectrum = 0.85;

// Measures the noise of the image where there is no peak. A lattice's peaks
// lie in the image's Fourier transform on spots and noise over all of it:
// the noise's spectrum is the periodogram's median over blocks of bins. Its
// inverse transform is the noise's covariance at every lag and in every
// direction, whatever the noise's correlation (white, spread alike in every
// direction or along the rows of a scan, or a sum of such parts). The
// image with its spots brought down to the noise's spectrum is the noise
// image, whose mean square about each pixel is the noise's level there
// (uneven noise is judged by its own level), over a square holding
// kIndependentPixels independent pixels of noise so correlated. A clean
// image leaves no noise: its level is its rounding.
// Peaks at random places (single atoms on a support) leave no spots: their
// power lies over the whole spectrum as correlated noise's does. Noise lies
// as much below its centre as above, peaks above it: the parts below the
// centre of every pixel (CorrelationBelow, per lag) say whether peaks made
// the difference, where their correlation widens a fit by well less than
// the whole image's. Those parts scatter little, but a peak's pixels, all
// lifted above the centre, stand at 0 together and widen their correlation
// towards the peaks'; the pairs of values both below the centre
// (CorrelationOfValuesBelow), which leave those pixels out, then give the
// noise's correlation, and its level too where lower, their variance over
// kVarianceOfValuesBelow. On their own the pairs scatter too much to say
// whether peaks made the difference: they hold a quarter of the pixels.
// Noise of a few counts a pixel lies less far below its centre than above,
// but white, or spread and so evened: its correlation is the same both
// ways. Its level is read low from below (counts of 3: about half), where
// the parts below fire on it by chance in a small image.
ImageNoise MeasureNoise(const Run& run) {
  ImageNoise noise;
  const int w = run.width, h = run.height;
  const size_t n = size_t(w) * size_t(h);
  // A Hann window: the spots of a lattice that ends at the image's edges
  // would leak over the whole transform.
  std::vector<double> hannX(static_cast<size_t>(w)), hannY(static_cast<size_t>(h)), taper(n), values(n);
  for (int x = 0; x < w; ++x) hannX[size_t(x)] = std::pow(std::sin(M_PI * (x + 0.5) / w), 2.0);
  for (int y = 0; y < h; ++y) hannY[size_t(y)] = std::pow(std::sin(M_PI * (y + 0.5) / h), 2.0);
  double mean = 0.0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) mean += (values[size_t(y) * size_t(w) + size_t(x)] = run.Pixel(x, y)) / double(n);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t at = size_t(y) * size_t(w) + size_t(x);
      taper[at] = hannX[size_t(x)] * hannY[size_t(y)];
      values[at] = (values[at] - mean) * taper[at];
    }
  std::unique_ptr<double[]> transform;
  const std::vector<double> power = Periodogram(values, w, h, &transform);
  if (power.empty()) return noise;
  const std::vector<double> spectrum = NoiseSpectrum(power, w, h);

  // The correlation at the lags a walk spans.
  noise.reach = std::max(0, std::min({run.side - 1, (w - 1) / 2, (h - 1) / 2}));
  const int reach = noise.reach;
  noise.rho = Correlation(spectrum, w, h, reach, [](double rho) { return rho; });
  if (noise.rho.empty()) return noise;

  // The noise image.
  for (size_t k = 0; k < power.size(); ++k)
    if (power[k] > kSpotPower * spectrum[k]) {
      const double scale = std::sqrt(spectrum[k] / power[k]);
      transform[2 * k] *= scale, transform[2 * k + 1] *= scale;
    }
  std::unique_ptr<double[]> image(IRFFTW(transform.get(), w, h));
  if (!image) return noise;
  const double scale = 1.0 / double(n);
  for (size_t at = 0; at < n; ++at) image[at] *= scale;

  // The correlation of its parts below the centre, and whether it is the
  // noise's.
  const double centre = NoiseCentre(run, image.get(), taper);
  std::vector<double> deviations;
  bool fromBelow = false;
  if (std::isfinite(centre)) {
    deviations = DeviationsBelowTheCentre(run, image.get(), taper, centre);
    std::vector<double> below = PartsBelowTheCentre(run, deviations, taper);
    const std::vector<double> belowPower = Periodogram(below, w, h);
    std::vector<double> rho;
    if (!belowPower.empty())
      rho = Correlation(NoiseSpectrum(belowPower, w, h), w, h, reach, CorrelationOfPartsBelow);
    const double widening = rho.empty() ? 0.0 : WideningOfAUnitGaussian(rho, reach);
    fromBelow = widening > 0.0 && widening < kPeaksInTheSpectrum * WideningOfAUnitGaussian(noise.rho, reach);
    if (fromBelow) rho = CorrelationOfValuesBelow(deviations, taper, w, h, reach);
    fromBelow = fromBelow && !rho.empty();
    if (fromBelow) noise.rho = std::move(rho);
  }
  noise.fromBelow = fromBelow;
  double area = 0.0;  // Σρ², the pixels one independent one is worth
  for (double rho : noise.rho) area += rho * rho;

  // The level about a pixel: the mean of the noise image's squares over
  // the window's, over a square about it, those beyond kClip² times their
  // median's level left out, over that mean for Gaussian noise. Clipped: a
  // few isolated peaks, which the spectrum takes for noise, fill few of the
  // square's pixels; a mean, not the median: over 200 independent pixels
  // the median of the squares scatters by 14 %, the clipped mean by 9 %,
  // and a level measured high loses atoms that stand out. The squares lie
  // where the window keeps at least half of each axis's values, within the
  // middle half of the image (towards the edges it keeps too little of the
  // noise to measure), and hold at most kMostLevelSide² pixels; the level
  // is had on a grid of cells of that half side and holds for the pixels of
  // each cell.
  const int half = std::clamp(int(std::ceil(0.5 * std::sqrt(kIndependentPixels * std::max(1.0, area)))), 1,
                              kMostLevelSide / 2);
  const auto inside = [&](int at, int size) {
    const int lo = size / 4, hi = size - size / 4, side = std::max(1, std::min(2 * half + 1, hi - lo));
    const int start = std::clamp(at - half, lo, std::max(lo, hi - side));
    return std::pair<int, int>(start, std::min(size, start + side));
  };
  const int cell = std::max(4, half);
  const int columns = (w + cell - 1) / cell, rows = (h + cell - 1) / cell;
  std::vector<double> cells(size_t(columns) * size_t(rows)), ratios;
  for (int cy = 0; cy < rows; ++cy)
    for (int cx = 0; cx < columns; ++cx) {
      const auto [x0, x1] = inside(std::min(w - 1, cx * cell + cell / 2), w);
      const auto [y0, y1] = inside(std::min(h - 1, cy * cell + cell / 2), h);
      ratios.clear();
      double belowCount = 0.0, belowSum = 0.0, belowSquares = 0.0;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
          const size_t at = size_t(y) * size_t(w) + size_t(x);
          const double squared = taper[at] * taper[at];
          ratios.push_back(image[at] * image[at] / squared);
          const double deviation = fromBelow ? deviations[at] : 0.0;
          if (deviation < 0.0) belowCount += 1.0, belowSum += deviation, belowSquares += deviation * deviation;
        }
      const size_t middle = ratios.size() / 2;
      std::nth_element(ratios.begin(), ratios.begin() + ptrdiff_t(middle), ratios.end());
      const double clip = kClip * kClip * ratios[middle] / kMedianOfSquares;
      double sum = 0.0;
      for (double r : ratios) sum += r <= clip ? r : 0.0;
      double& level = cells[size_t(cy) * size_t(columns) + size_t(cx)];
      level = sum / double(ratios.size()) / kClippedMeanOfSquares / kKeptPower;
      if (fromBelow && belowCount > 1.0) {
        const double mean = belowSum / belowCount;
        level = std::min(level, (belowSquares / belowCount - mean * mean) / kVarianceOfValuesBelow);
      }
    }
  const auto [sx0, sx1] = inside(0, w);
  const auto [sy0, sy1] = inside(0, h);
  noise.independent = double(sx1 - sx0) * double(sy1 - sy0) / std::max(1.0, area);
  for (double least : {kLeastSignificance, kLeastSecondSignificance})
    noise.bars.emplace_back(least, StudentBar(least, noise.independent));
  noise.width = w;
  noise.level.resize(n);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      noise.level[size_t(y) * size_t(w) + size_t(x)] = cells[size_t(y / cell) * size_t(columns) + size_t(x / cell)];
  return noise;
}

// The factor by which the noise's correlation widens the variance of a
// fit's amplitude over white noise's, Σₖₗ g̃ₖ g̃ₗ ρ(dₖₗ) / Σ g̃², g̃ the
// centred unit shape on the walk pixels (Spread); ρ is even, so each pair
// is summed once, twice over.
double Inflation(const Run& run, const Fit& fit, const std::vector<double>& centred, const ImageNoise& noise) {
  double sum = 0.0;
  const int32_t* sx = gSpiral->xOffsets;
  const int32_t* sy = gSpiral->yOffsets;
  for (int k = 0; k < fit.walk.n; ++k) {
    double inner = 0.0;
    for (int l = k + 1; l < fit.walk.n; ++l) {
      const int dx = sx[l] - sx[k], dy = sy[l] - sy[k];
      if (std::abs(dx) <= noise.reach && std::abs(dy) <= noise.reach) inner += noise.Rho(dx, dy) * centred[size_t(l)];
    }
    sum += centred[size_t(k)] * (noise.Rho(0, 0) * centred[size_t(k)] + 2.0 * inner);
  }
  return sum / fit.spread;
}

// How far a fitted peak stands out of the noise, in standard errors: the
// amplitude a5 over its error with the fitted centre and width held (the
// root of the likelihood ratio of the fit against the baseline alone),
// |a5| √(Σ g̃² / (σ² F)), σ² the noise's level about the start and F the
// widening by its correlation (Inflation; 1 for white noise). Correlated
// noise holds fewer independent pixels than it has, and its bumps look like
// peaks. Taken with the width held, a peak narrower than a pixel, whose
// height trades with its width, is judged by what its pixels hold. σ is at
// least the spacing of single-precision values about the baseline: the
// pixels hold such values, and what lies within that spacing is rounding
// (a clean image's fits all stand out). Where ρ is that of the pairs of
// values below the centre (peaks at random places, MeasureNoise), which
// hold a quarter of the pixels and scatter, F is at least 1, white noise's:
// in a small image of noise alone whose parts below read peaks by chance,
// the pairs can give a correlation under which a fit's error is smaller
// than white noise's of its level, or none at all, and its bumps stand out.
double Significance(const Run& run, Fit& fit, const ImageNoise& noise) {
  if (!(fit.spread > 0.0)) return 0.0;
  const double rounding = std::numeric_limits<float>::epsilon() * std::fabs(fit.a[4]);
  const double variance = std::max(noise.Level(fit.x, fit.y), rounding * rounding);
  if (!(variance > 0.0)) return HUGE_VAL;
  std::vector<double> centred = fit.alone;
  if (centred.empty()) Spread(run, fit.walk, fit.a, &centred);
  double inflation = noise.rho.empty() ? 1.0 : Inflation(run, fit, centred, noise);
  if (noise.fromBelow) inflation = std::max(inflation, 1.0);
  if (!(inflation > 0.0)) return HUGE_VAL;
  return std::fabs(fit.a[5]) * std::sqrt(fit.spread / (variance * inflation));
}

// The distance of the walked pixel farthest from the fitted centre.
double Farthest(const Run& run, const Fit& fit) {
  double most = 0.0;
  for (int k = 0; k < fit.walk.n; ++k)
    most = std::max(most, std::hypot(gSpiral->xOffsets[k] - fit.a[1], gSpiral->yOffsets[k] - fit.a[2]));
  return most;
}

// Whether a fit's centre lies nearer to another start of the call than to
// its own: it has fitted that start's peak (two atoms closer than their
// widths, one bump) or what is left of it once that peak is taken out.
bool NearerAnotherStart(const Run& run, const Fit& fit) {
  const double x = fit.x + fit.a[1] - run.half, y = fit.y + fit.a[2] - run.half;
  return run.starts.AnyNearer(x, y, std::hypot(x - fit.x, y - fit.y));
}

Verdict Judge(const Run& run, Fit& fit, const ImageNoise& noise, double least = kLeastSignificance) {
  const float P = fit.P;
  const Walk& walk = fit.walk;
  double* a = fit.a;
  const float shift = CentreShift(run, a);
  if (run.shape != GaussianPeakShape && run.shape != ExponentialPeakShape) return shift <= walk.reach ? Verdict::Peak : Verdict::Beyond;
  const double sign = run.minima ? -1.0 : 1.0, amplitude = sign * a[5];
  const double halfWidth = HalfWidth(run, a);
  const double bar = noise.Bar(shift > kBesideItsStart ? std::max(least, kLeastSecondSignificance) : least);
  if (walk.n < 2 * gNumFitParameters ||
      !(amplitude > kLeastAmplitudeFraction * std::fabs(double(P) - double(walk.background))) ||
      !(Significance(run, fit, noise) > bar))
    return Verdict::Faint;
  const double halfAtStart = 0.5 * sign * (AtStart(run, a) - a[4]);
  const double pixelNoise = kStartPixelNoise * std::sqrt(std::max(0.0, noise.Level(fit.x, fit.y)));
  if (!(shift <= std::max(halfWidth, 1.0)) ||
      !(sign * (double(P) - a[4]) >= std::max(0.0, halfAtStart - pixelNoise)) || NearerAnotherStart(run, fit))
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

// Whether a fitted centre stays near its start: within 5 px in x and y in
// the list form, 4 px in the array form.
bool Near(const Run& run, const double a[]) {
  const double h = run.half;
  if (run.listForm) return std::fabs(float(a[1]) - float(h)) < 5 && std::fabs(float(a[2]) - float(h)) < 5;
  return h - 4 < a[1] && a[1] < h + 4 && h - 4 < a[2] && a[2] < h + 4;
}

// Fits the walk values of the peak at (x, y); the fit is judged later.
Fit FitValues(Run& run, int x, int y, float P, const Walk& walk, float width, const TPeak* given) {
  Fit fit;
  fit.x = x, fit.y = y, fit.P = P, fit.walk = walk, fit.given = given;
  double* a = fit.a;
  StartParameters(run, P, walk.background, width, a);
  double chisq = 0.0;
  FitSinglePeak(run.buffer.data(), walk.n, &chisq, a, run.maxIter, run.shape);
  fit.q = walk.n > 0 ? chisq / walk.n : 0.0;
  fit.near = Near(run, a);
  fit.engineError = NR_ERROR != 0;
  if (!fit.engineError && (run.shape == GaussianPeakShape || run.shape == ExponentialPeakShape))
    fit.spread = Spread(run, walk, a, &run.centred);
  return fit;
}

void FitWalk(Run& run, int x, int y, float P, const Walk& walk, float width, const TPeak* given) {
  run.fits.push_back(FitValues(run, x, y, P, walk, width, given));
}

bool Accepted(const Run& run, const Fit& fit, Verdict verdict) {
  return !fit.engineError && fit.q < run.chisqLimit && fit.near && verdict == Verdict::Peak;
}

// Why a fit was not accepted, in the order ReportRejection tells it.
Refusal Reason(const Run& run, const Fit& fit, Verdict verdict) {
  if (fit.engineError) return EngineFailed;
  if (!fit.near) return MovedAway;
  if (!(fit.q < run.chisqLimit)) return LargeChiSquare;
  switch (verdict) {
    case Verdict::Faint: return Faint;
    case Verdict::OffItsStart: return OffItsStart;
    case Verdict::TooWide: return TooWide;
    default: return Beyond;
  }
}

// The unit shape of a fitted Gaussian or exponential at window pixel (x, y).
double UnitShape(const Run& run, const double a[], double x, double y) {
  const double r2 = (x - a[1]) * (x - a[1]) + (y - a[2]) * (y - a[2]);
  return run.shape == ExponentialPeakShape ? std::exp(-std::sqrt(r2) / a[3]) : std::exp(-r2 / (a[3] * a[3]));
}

// Adds a fit's shape above its baseline, times sign, to peaks over the
// image (as far as it stands above 1e-4 of its height, within its window).
void AddPeak(const Run& run, const Fit& fit, float sign, std::vector<float>& peaks) {
  if (!(fit.a[3] != 0.0)) return;
  const int w = run.width, h = run.height, half = run.half;
  const double reachPerWidth = run.shape == ExponentialPeakShape ? std::log(1e4) : std::sqrt(std::log(1e4));
  const double reach = std::min(double(half), reachPerWidth * std::fabs(fit.a[3]));
  const int x0 = std::max({0, int(std::floor(fit.a[1] - reach)), half - fit.x});
  const int x1 = std::min({run.side - 1, int(std::ceil(fit.a[1] + reach)), w - 1 - fit.x + half});
  const int y0 = std::max({0, int(std::floor(fit.a[2] - reach)), half - fit.y});
  const int y1 = std::min({run.side - 1, int(std::ceil(fit.a[2] + reach)), h - 1 - fit.y + half});
  for (int wy = y0; wy <= y1; ++wy)
    for (int wx = x0; wx <= x1; ++wx)
      peaks[size_t(fit.y - half + wy) * size_t(w) + size_t(fit.x - half + wx)] +=
          sign * float(fit.a[5] * UnitShape(run, fit.a, wx, wy));
}

// A fit fitted again on the pixels of its walk that belong to its own peak,
// with the accepted peaks about it (peaks) taken out: where neighbours crowd
// a walk, a model of one peak holds only the pixels of its own peak, and
// the neighbours' slopes pull it off or bury it (a light column between
// heavy ones). Its own pixels are those no start of a peak not taken out
// (others) lies nearer to than its own start; *pixels is set to them, in
// walk order, when they are fewer than the walk's. False when no accepted
// peak stands within the walk above a tenth of the start's height over the
// walk's background. What is left holds the misfit of the peaks taken out
// besides the noise: the start must lie within the half maximum of the fit
// again (Keep).
bool WithoutTheNeighbours(Run& run, const Fit& fit, const std::vector<float>& peaks, const PointCells& others,
                          Fit* again, std::unique_ptr<TSpiral>* pixels) {
  Walk walk = fit.walk;
  const double least = kLeastAmplitudeFraction * std::fabs(double(fit.P) - double(fit.walk.background));
  const auto image = [&](int k, int* X, int* Y) {
    *X = fit.x - run.half + gSpiral->xOffsets[k], *Y = fit.y - run.half + gSpiral->yOffsets[k];
    return size_t(*Y) * size_t(run.width) + size_t(*X);
  };
  bool crowded = false;
  for (int k = 0, X, Y; k < fit.walk.n && !crowded; ++k) crowded = std::fabs(peaks[image(k, &X, &Y)]) > least;
  if (!crowded) return false;
  std::vector<int32_t> xs, ys;
  walk.n = 0, walk.reach = 0.0f;
  for (int k = 0, X, Y; k < fit.walk.n; ++k) {
    const float neighbours = peaks[image(k, &X, &Y)];
    if (others.AnyNearer(X, Y, std::hypot(X - fit.x, Y - fit.y))) continue;
    xs.push_back(gSpiral->xOffsets[k]), ys.push_back(gSpiral->yOffsets[k]);
    walk.reach = std::max(walk.reach, Offset(run, k));
    run.buffer[size_t(walk.n++)] = run.Pixel(X, Y) - neighbours;
  }
  pixels->reset(walk.n < fit.walk.n ? new TSpiral(xs, ys) : nullptr);
  ScopedPixels own(pixels->get());
  const float P = run.buffer[0];
  walk.background = P;
  for (int k = 0; k < walk.n; ++k) walk.background = Extreme(run, walk.background, run.buffer[size_t(k)]);
  *again = FitValues(run, fit.x, fit.y, P, walk, StartWidth(run, P, walk), fit.given);
  return true;
}

// Whether the half maximum of start i's fit again stays within half the
// distance to the nearest accepted peak of another start: beyond, it has
// spread over what is left of that peak (on a few pixels of its own, a
// width trades with the baseline). `current` is start i's fit of the round
// before, itself among the centres when `accepted`.
bool WithinItsNeighbours(const Run& run, const PointCells& centres, const Fit& current, bool accepted,
                         const Fit& again) {
  const double x = again.x + again.a[1] - run.half, y = again.y + again.a[2] - run.half;
  // Its own fit of the round before is no neighbour.
  const PointCells::Point own{current.x + current.a[1] - run.half, current.y + current.a[2] - run.half};
  return !centres.AnyNearer(x, y, 2.0 * HalfWidth(run, again.a), accepted ? &own : nullptr);
}

// The peaks a start's peak is fitted together with: at most kMostBeside
// whose shapes are fitted, at most kMostAbout whose amplitudes alone are.
constexpr int kMostBeside = 8;
constexpr int kMostAbout = 8;
// An accepted peak beside one this many times its amplitude is fitted
// together with it again: a light column's single fit leans on the slopes
// of the heavy ones about it.
constexpr double kHeavier = 2.0;
// An accepted peak whose half maximum is narrower than this (in pixels) is
// fitted together with those about it again: on one pixel, its height
// trades with its width and its centre is anywhere in the pixel.
constexpr double kNarrowest = 0.5;

// The part of unit shape g (the fitted peak's, a(5)'s derivative, on the
// pixels fitted) that the other free parameters of a fit together cannot
// take: g less its least-squares projection on the space their
// derivatives' columns span. The columns are made orthonormal one by one
// (Gram-Schmidt, twice over for rounding), and a column that lies in the
// space of those before it to rounding is left out: a peak fitted to one
// pixel (a spike of the noise) has four columns on that pixel, which a
// solve of the normal equations turns into noise-sized pivots and an
// arbitrary projection.
std::vector<double> Alone(int n, std::vector<double>& a, const std::vector<bool>& held) {
  const int parameters = int(a.size()) - 1;
  std::vector<int> column;
  for (int k = 1; k <= parameters; ++k)
    if (!held[size_t(k)] && (k == 1 || k > 5)) column.push_back(k);
  const size_t m = column.size(), pixels = size_t(n);
  std::vector<double> derivatives(a.size()), alone(pixels), C(pixels * m);
  double y = 0.0;
  for (size_t k = 0; k < pixels; ++k) {
    fgaussians(double(k), a.data(), &y, derivatives.data(), parameters);
    alone[k] = derivatives[5];
    for (size_t c = 0; c < m; ++c) C[c * pixels + k] = derivatives[size_t(column[c])];
  }
  // Takes out of v its projections on the first `basis` columns of C.
  const auto orthogonalise = [&](double* v, size_t basis) {
    for (int pass = 0; pass < 2; ++pass)
      for (size_t b = 0; b < basis; ++b) {
        const double* q = &C[b * pixels];
        double dot = 0.0;
        for (size_t k = 0; k < pixels; ++k) dot += q[k] * v[k];
        for (size_t k = 0; k < pixels; ++k) v[k] -= dot * q[k];
      }
  };
  const auto norm = [&](const double* v) {
    double sum = 0.0;
    for (size_t k = 0; k < pixels; ++k) sum += v[k] * v[k];
    return std::sqrt(sum);
  };
  constexpr double kDependent = 1e-8;
  size_t basis = 0;
  for (size_t c = 0; c < m; ++c) {
    double* v = &C[c * pixels];
    const double before = norm(v);
    orthogonalise(v, basis);
    const double after = norm(v);
    if (!(after > kDependent * before)) continue;
    double* q = &C[basis * pixels];
    for (size_t k = 0; k < pixels; ++k) q[k] = v[k] / after;
    ++basis;
  }
  orthogonalise(alone.data(), basis);
  return alone;
}

// The pixels of the disc of the given radius about the window's centre,
// and of those of alsoRadius about the points `also` (window coordinates),
// that lie inside the image and the window, nearest the centre first.
std::unique_ptr<TSpiral> Disc(const Run& run, int x, int y, double radius,
                              const std::vector<std::pair<double, double>>& also = {}, double alsoRadius = 0.0) {
  std::vector<std::pair<double, std::pair<int, int>>> pixels;
  const int half = run.half;
  const auto held = [&](int dx, int dy) {
    if (std::hypot(dx, dy) <= radius) return true;
    for (const auto& [cx, cy] : also)
      if (std::hypot(dx + half - cx, dy + half - cy) <= alsoRadius) return true;
    return false;
  };
  for (int dy = -half; dy < run.side - half; ++dy)
    for (int dx = -half; dx < run.side - half; ++dx)
      if (held(dx, dy) && x + dx >= 0 && x + dx < run.width && y + dy >= 0 && y + dy < run.height)
        pixels.push_back({std::hypot(dx, dy), {dx, dy}});
  std::stable_sort(pixels.begin(), pixels.end(), [](const auto& p, const auto& q) { return p.first < q.first; });
  std::vector<int32_t> xs, ys;
  for (const auto& p : pixels) xs.push_back(p.second.first + run.half), ys.push_back(p.second.second + run.half);
  return std::make_unique<TSpiral>(xs, ys);
}

// Whether pixel (x, y) stands above the mean of the eight about it (below,
// for minima): the top of a peak, not a saddle between two or the hollow
// between four, which their overlapping shapes leave curving up.
bool AboveItsRing(const Run& run, int x, int y) {
  double ring = 0.0;
  int count = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if ((dx || dy) && x + dx >= 0 && x + dx < run.width && y + dy >= 0 && y + dy < run.height)
        ring += run.Pixel(x + dx, y + dy), ++count;
  const double P = run.Pixel(x, y);
  return count > 0 && (run.minima ? P < ring / count : P > ring / count);
}

// Whether a fit not accepted is still a peak where its start is: of the
// sign of the peaks fitted, its start within its half maximum or a pixel of
// its centre, which lies nearer its own start than another.
bool OnItsStart(const Run& run, const Fit& fit) {
  const double sign = run.minima ? -1.0 : 1.0;
  return !fit.engineError && sign * fit.a[5] > 0.0 && CentreShift(run, fit.a) <= std::max(HalfWidth(run, fit.a), 1.0) &&
         !NearerAnotherStart(run, fit);
}

// The starts about start i that its peak is fitted together with, nearest
// first: the accepted ones and those whose own fits are peaks where they
// are (peaks, OnItsStart) and, of the others and the starts refused before
// a fit, only the tops of peaks (AboveItsRing): a saddle's or a hollow's
// start, fitted in amplitude, would trade it with the baseline.
std::vector<PointCells::Point> About(const Run& run, size_t i, const std::vector<Fit>& current,
                                     const std::vector<uint8_t>& peaks) {
  const Fit& fit = current[i];
  std::vector<PointCells::Point> about = run.starts.Within(fit.x, fit.y, run.half);
  for (const auto& p : run.unfitted.Within(fit.x, fit.y, run.half)) about.push_back(p);
  std::erase_if(about, [&](const auto& p) {
    if (p.index == int(i)) return true;
    if (p.index >= 0 && peaks[size_t(p.index)]) return false;
    return !AboveItsRing(run, int(p.x), int(p.y));
  });
  const auto distance = [&](const PointCells::Point& p) { return std::hypot(p.x - fit.x, p.y - fit.y); };
  std::stable_sort(about.begin(), about.end(), [&](const auto& p, const auto& q) { return distance(p) < distance(q); });
  return about;
}

// The values of a fit together (a) at the pixels of its disc.
std::vector<double> ModelValues(std::vector<double>& a) {
  std::vector<double> values(static_cast<size_t>(gSpiral->count)), derivatives(a.size());
  for (int k = 0; k < gSpiral->count; ++k)
    fgaussians(double(k), a.data(), &values[size_t(k)], derivatives.data(), int(a.size()) - 1);
  return values;
}

// Start i's peak of a fit together (a, its parameters; held, those held;
// data, the disc's values less the peaks taken out) as a fit of the disc
// with the other peaks taken out, judged by its amplitude's error with the
// other parameters free (Alone).
Fit OwnPeak(const Run& run, const Fit& fit, std::vector<double>& a, const std::vector<bool>& held,
            std::vector<double> data, double chisq, bool failed) {
  const int n = gSpiral->count, half = run.half, parameters = int(a.size()) - 1;
  Fit own;
  own.x = fit.x, own.y = fit.y, own.given = fit.given;
  own.walk.n = n;
  own.walk.reach = float(std::hypot(gSpiral->xOffsets[n - 1] - half, gSpiral->yOffsets[n - 1] - half));
  own.a[1] = a[2], own.a[2] = a[3], own.a[3] = a[4], own.a[4] = a[1], own.a[5] = a[5];
  own.q = chisq / n;
  own.engineError = failed;
  if (failed) return own;
  // The other peaks' amplitudes at 0: the start's peak on the baseline.
  std::vector<double> itself(a);
  for (int k = 6; k <= parameters; k += 4) itself[size_t(k) + 3] = 0.0;
  const std::vector<double> all = ModelValues(a), single = ModelValues(itself);
  for (int k = 0; k < n; ++k) data[size_t(k)] -= all[size_t(k)] - single[size_t(k)];
  own.P = float(data[0]);
  own.walk.background = own.P;
  for (double v : data) own.walk.background = Extreme(run, own.walk.background, float(v));
  own.near = Near(run, own.a);
  own.alone = Alone(n, a, held);
  for (double g : own.alone) own.spread += g * g;
  return own;
}

// A fit together also fits up to kMostUnstarted peaks with no start nearer
// than kUnstartedDistance times the distance to the nearest start about
// its own, each standing kUnstartedNoise times the noise's level out of
// what the fit leaves (the disc of a start at the corner of a dense
// lattice's starts, grown about the tops on its rim, holds some 30).
constexpr int kMostUnstarted = 32;
constexpr double kUnstartedDistance = 0.75;
constexpr double kUnstartedNoise = 3.0;
constexpr int kRimRounds = 3;

// Whether pixel (x, y) lies beyond the starts: no start within `reach` of
// it on one side (a quarter turn about +x, +y, −x or −y) at least `least`
// that way, as at the edge of a region or of the image, not in a hole
// between them.
bool BeyondTheStarts(const Run& run, int x, int y, double reach, double least) {
  bool side[4] = {false, false, false, false};
  const auto mark = [&](const std::vector<PointCells::Point>& points) {
    for (const auto& p : points) {
      const double dx = p.x - x, dy = p.y - y;
      if (dx >= std::max(least, std::fabs(dy))) side[0] = true;
      if (dy >= std::max(least, std::fabs(dx))) side[1] = true;
      if (-dx >= std::max(least, std::fabs(dy))) side[2] = true;
      if (-dy >= std::max(least, std::fabs(dx))) side[3] = true;
    }
  };
  mark(run.starts.Within(x, y, reach));
  mark(run.unfitted.Within(x, y, reach));
  return !(side[0] && side[1] && side[2] && side[3]);
}

// The pixel of the disc (origin ox, oy in the image) where what is left of
// data once fit together a is taken out stands highest (lowest, for minima)
// among the tops of what is left inside the disc (above its eight
// neighbours, all of the disc: a peak whose centre lies beyond the disc
// cannot be placed by it; *rim, whether it is on the disc's rim) beyond the
// starts within `reach` (BeyondTheStarts), with no peak of a from `first`
// on nearer than `away` to where the top lies (at, in the window; between
// pixels for a top inside the disc: a top pixel lies up to 0.71 px off its
// peak, so that two peaks' top pixels come nearer than the peaks), nor a
// start nearer than `away` to its pixel and to where it lies alike (a
// start's pixel too lies up to 0.71 px off its atom: a column beyond the
// starts beside one may come that near it one way and not the other, while
// what is left of the start's own peak lies near it both ways), when it
// stands kUnstartedNoise times the noise's level there and `least` out
// (*height, what is left there); -1 when none does.
int Unstarted(const Run& run, const ImageNoise& noise, double ox, double oy, std::vector<double>& a,
              const std::vector<double>& data, size_t first, double away, double reach, double least, bool* rim,
              double* height, double at[2]) {
  const double sign = run.minima ? -1.0 : 1.0;
  const int n = gSpiral->count, side = run.side;
  const int32_t* sx = gSpiral->xOffsets;
  const int32_t* sy = gSpiral->yOffsets;
  const std::vector<double> model = ModelValues(a);
  std::vector<double> left(size_t(side) * size_t(side), std::nan(""));
  for (int k = 0; k < n; ++k)
    left[size_t(sy[k]) * size_t(side) + size_t(sx[k])] = sign * (data[size_t(k)] - model[size_t(k)]);
  // Whether the pixel stands above every neighbour of the disc; *inner,
  // whether all eight are.
  bool inner = true;
  const auto top = [&](int wx, int wy, double value) {
    inner = true;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int u = wx + dx, v = wy + dy;
        const double next = u >= 0 && u < side && v >= 0 && v < side ? left[size_t(v) * size_t(side) + size_t(u)] : NAN;
        if (!(dx || dy)) continue;
        if (std::isnan(next)) inner = false;
        else if (next > value) return false;
      }
    return true;
  };
  // Where a top inside the disc lies: the vertex of the parabola through it
  // and its two neighbours along each axis.
  const auto vertex = [&](int wx, int wy, int dx, int dy, double value) {
    const double before = left[size_t(wy - dy) * size_t(side) + size_t(wx - dx)];
    const double after = left[size_t(wy + dy) * size_t(side) + size_t(wx + dx)];
    const double curvature = before - 2.0 * value + after;
    return curvature < 0.0 ? std::clamp(0.5 * (before - after) / curvature, -0.5, 0.5) : 0.0;
  };
  const auto nearAStart = [&](double x, double y) {
    return run.starts.AnyNearer(x, y, away) || run.unfitted.AnyNearer(x, y, away);
  };
  int best = -1;
  double most = 0.0;
  for (int k = 0; k < n; ++k) {
    const int X = int(ox) + sx[k], Y = int(oy) + sy[k];
    const double value = left[size_t(sy[k]) * size_t(side) + size_t(sx[k])];
    if (!(value > most) || !(value > least) || !(value > kUnstartedNoise * std::sqrt(noise.Level(X, Y))) ||
        !top(sx[k], sy[k], value))
      continue;
    const double x = sx[k] + (inner ? vertex(sx[k], sy[k], 1, 0, value) : 0.0);
    const double y = sy[k] + (inner ? vertex(sx[k], sy[k], 0, 1, value) : 0.0);
    if ((nearAStart(X, Y) && nearAStart(ox + x, oy + y)) || !BeyondTheStarts(run, X, Y, reach, away)) continue;
    bool found = false;
    for (size_t m = first; m + 3 < a.size() && !found; m += 4) found = std::hypot(x - a[m], y - a[m + 1]) < away;
    if (!found) best = k, most = value, *rim = !inner, *height = sign * value, at[0] = x, at[1] = y;
  }
  return best;
}

// Whether peak m of a fit together (its four values from m on) ran off in
// the fit from `found` to `fitted`: its centre moved `away` or farther, its
// width fell under a quarter or rose over four times `width`, or its
// amplitude took the other sign.
bool RanOff(const Run& run, const std::vector<double>& found, const std::vector<double>& fitted, size_t m,
            double away, double width) {
  const double w = std::fabs(fitted[m + 2]), sign = run.minima ? -1.0 : 1.0;
  return !(std::hypot(fitted[m] - found[m], fitted[m + 1] - found[m + 1]) < away) || !(w > 0.25 * width) ||
         !(w < 4.0 * width) || !(sign * fitted[m + 3] > 0.0);
}

// Start i's peak fitted together with the peaks about it, each a Gaussian,
// on one baseline: where heavy atoms overlap, one Gaussian and a baseline
// on a walk fit each of them narrow on a baseline their neighbours' wings
// raise, and a one-peak fit of what they leave buries a light column
// between them; their shapes and the baseline are had only from all their
// pixels together. The starts about it (About) nearer than 1.25 times the
// nearest and a pixel (the first shell: a start lies up to 0.71 px off its
// atom) are fitted in width and amplitude, the accepted ones at their
// centres, the others in their centres too; the pixels are the disc that
// holds them to 1.5 of their mean width; the starts not accepted beyond
// them whose shapes reach into it are fitted in amplitude alone, at their
// pixel; the accepted peaks beyond are taken out; the peaks the disc holds
// beyond the starts are found and fitted too (Unstarted). Accepted starts
// begin at their fits, the others at their pixel with the accepted ones'
// mean width. Start i itself is fitted so even where its pixel lies in the
// hollow its heavier neighbours' slopes make (a light column between heavy
// ones whose shapes overlap it: its own fit is a dip); what it stands out
// of the noise decides. *again is start i's peak (OwnPeak), *pixels the
// disc. False when no accepted peak is among the first shell, or when,
// accepted, no narrower than kNarrowest and not at the edge of the starts
// (BeyondTheStarts), no peak of the shell is kHeavier times its amplitude.
bool Together(const Run& run, const ImageNoise& noise, size_t i, const std::vector<Fit>& current,
              const std::vector<bool>& accepted, const std::vector<uint8_t>& peaks, const PointCells& centres,
              Fit* again, std::unique_ptr<TSpiral>* pixels) {
  const Fit& fit = current[i];
  const int half = run.half;
  if (!centres.AnyNearer(fit.x, fit.y, half)) return false;
  const double ox = fit.x - half, oy = fit.y - half;  // the window's origin
  const auto distance = [&](const PointCells::Point& p) { return std::hypot(p.x - fit.x, p.y - fit.y); };
  const auto taken = [&](const PointCells::Point& p) { return p.index >= 0 && accepted[size_t(p.index)]; };
  const std::vector<PointCells::Point> about = About(run, i, current, peaks);
  if (about.empty() || !(distance(about[0]) > 0.0)) return false;
  const double shell = 1.25 * distance(about[0]) + 1.0;
  std::vector<PointCells::Point> beside;
  double width = 0.0;
  for (const auto& p : about)
    if (distance(p) < shell && beside.size() < size_t(kMostBeside)) {
      beside.push_back(p);
      if (taken(p)) width += std::fabs(current[size_t(p.index)].a[3]);
    }
  const auto acceptedBeside = std::count_if(beside.begin(), beside.end(), taken);
  if (acceptedBeside == 0) return false;
  const bool heavierBeside = std::any_of(beside.begin(), beside.end(), [&](const auto& p) {
    return taken(p) && std::fabs(current[size_t(p.index)].a[5]) > kHeavier * std::fabs(fit.a[5]);
  });
  width /= double(acceptedBeside);
  const double radius = std::min(double(half - 1), shell + 1.5 * width);
  if (accepted[i] && !(HalfWidth(run, fit.a) < kNarrowest) && !heavierBeside &&
      !BeyondTheStarts(run, fit.x, fit.y, radius, kUnstartedDistance * distance(about[0])))
    return false;
  std::vector<PointCells::Point> outer, beyond;  // fitted in amplitude; taken out
  for (const auto& p : about) {
    if (distance(p) < shell) continue;
    if (taken(p)) beyond.push_back(p);
    else if (distance(p) < radius + width && outer.size() < size_t(kMostAbout)) outer.push_back(p);
  }
  ScopedPixels disc(nullptr);
  int n = 0;
  const int32_t* sx = nullptr;
  const int32_t* sy = nullptr;
  std::vector<double> data;
  // The disc's pixels and their values less the accepted peaks beyond.
  const auto load = [&](std::unique_ptr<TSpiral> chosen) {
    *pixels = std::move(chosen);
    gSpiral = pixels->get();
    n = gSpiral->count, sx = gSpiral->xOffsets, sy = gSpiral->yOffsets;
    data.resize(size_t(n));
    for (int k = 0; k < n; ++k) data[size_t(k)] = run.Pixel(int(ox) + sx[k], int(oy) + sy[k]);
    for (const auto& p : beyond) {
      const Fit& f = current[size_t(p.index)];
      // Pixel k in the window of f's start.
      const double fx = ox - (f.x - half), fy = oy - (f.y - half);
      for (int k = 0; k < n; ++k) data[size_t(k)] -= f.a[5] * UnitShape(run, f.a, sx[k] + fx, sy[k] + fy);
    }
  };
  load(Disc(run, fit.x, fit.y, radius));
  if (n <= 2 * gNumFitParameters) return false;
  double baseline = data[0];
  for (double v : data) baseline = Extreme(run, float(baseline), float(v));

  const size_t members = 1 + beside.size() + outer.size();
  std::vector<double> a(4 * members + 2, 0.0);
  std::vector<bool> held(a.size(), false);
  a[1] = baseline;
  const auto start = [&](size_t m, const PointCells::Point& p, bool own) {
    double* q = &a[2 + 4 * m];
    if (!own && taken(p)) {
      const Fit& f = current[size_t(p.index)];
      q[0] = f.x + f.a[1] - half - ox, q[1] = f.y + f.a[2] - half - oy, q[2] = std::fabs(f.a[3]), q[3] = f.a[5];
    } else {
      q[0] = p.x - ox, q[1] = p.y - oy, q[2] = width, q[3] = double(run.Pixel(int(p.x), int(p.y))) - baseline;
    }
  };
  start(0, {double(fit.x), double(fit.y), int(i)}, true);
  for (size_t m = 0; m < beside.size(); ++m) {
    start(1 + m, beside[m], false);
    if (taken(beside[m])) held[2 + 4 * (1 + m)] = held[3 + 4 * (1 + m)] = true;
  }
  for (size_t m = 0; m < outer.size(); ++m) {
    const size_t at = 1 + beside.size() + m;
    start(at, outer[m], false);
    held[2 + 4 * at] = held[3 + 4 * at] = held[4 + 4 * at] = true;
  }
  // A peak the disc holds with no start near it (an atom beyond the starts
  // given, at the edge of a region or of the image) is fitted too: left
  // out, its shape pulls the baseline and the peaks about it. Such peaks
  // are found in what the starting values leave, then in what the fit
  // leaves. A top on the disc's rim marks a peak whose centre lies beyond
  // it: before the fit, the disc takes in the pixels about such tops and
  // the peaks are found again in it, each at its own top rather than at
  // the rim's pixel nearest it (which lies nearer the peaks inside, and
  // would keep the search from the peaks beside it), up to kRimRounds
  // times while new tops come to the rim. One still on the rim is fitted
  // in amplitude alone, at its pixel, with the others' width.
  const double away = kUnstartedDistance * distance(about[0]);
  const size_t unstartedFrom = a.size();
  std::vector<std::pair<double, double>> rims;
  const auto addUnstarted = [&]() {
    if (a.size() == unstartedFrom + 4 * kMostUnstarted) return false;
    bool rim = false;
    double height = 0.0, at[2] = {0.0, 0.0};
    const int k = Unstarted(run, noise, ox, oy, a, data, unstartedFrom, away, radius,
                            kLeastAmplitudeFraction * std::fabs(a[5]), &rim, &height, at);
    if (k < 0) return false;
    a.insert(a.end(), {at[0], at[1], width, height});
    held.resize(a.size(), false);
    if (rim) {
      held[a.size() - 4] = held[a.size() - 3] = held[a.size() - 2] = true;
      const std::pair<double, double> pixel(sx[k], sy[k]);
      if (std::find(rims.begin(), rims.end(), pixel) == rims.end()) rims.push_back(pixel);
    }
    return true;
  };
  const std::vector<double> starting = a;
  while (addUnstarted()) {
  }
  for (int round = 0; round < kRimRounds && !rims.empty(); ++round) {
    const size_t known = rims.size();
    load(Disc(run, fit.x, fit.y, radius, rims, 1.5 * width + 1.0));
    a.resize(unstartedFrom), held.resize(unstartedFrom);
    while (addUnstarted()) {
    }
    if (rims.size() == known) break;
  }
  const short steps = std::max<short>(run.maxIter, 15);
  double chisq = 0.0;
  const auto fitAll = [&] {
    RunPeakModelFit(data.data(), n, n, a.data(), int(a.size()) - 1, fgaussians, steps, &chisq, &held);
    return NR_ERROR != 0;
  };
  // A fit that fails has mostly been led off by peaks beyond the starts
  // that hold no peak of the disc (RanOff): the disc is fitted again from
  // the values before without them.
  const std::vector<double> found = a;
  bool failed = fitAll();
  if (failed && a.size() > starting.size()) {
    std::vector<double> kept(starting);
    std::vector<bool> keptHeld(held.begin(), held.begin() + ptrdiff_t(starting.size()));
    for (size_t m = starting.size(); m + 3 < a.size(); m += 4)
      if (!RanOff(run, found, a, m, away, width)) {
        kept.insert(kept.end(), found.begin() + ptrdiff_t(m), found.begin() + ptrdiff_t(m) + 4);
        keptHeld.insert(keptHeld.end(), held.begin() + ptrdiff_t(m), held.begin() + ptrdiff_t(m) + 4);
      }
    if (kept.size() > starting.size() && kept.size() < a.size()) {
      a = kept, held = std::move(keptHeld);
      failed = fitAll();
    }
  }
  // What the starting values leave holds their own misfit too: when the
  // peaks found in it keep the fit from converging, they are found in what
  // the fit without them leaves.
  if (failed && a.size() > starting.size()) {
    a = starting, held.resize(a.size());
    if (!rims.empty()) rims.clear(), load(Disc(run, fit.x, fit.y, radius));
    failed = fitAll();
  }
  while (!failed && addUnstarted()) {
    const std::vector<double> before = a;
    const double chisqBefore = chisq;
    if (fitAll()) {
      a = before, chisq = chisqBefore, held.resize(a.size());
      break;
    }
  }
  *again = OwnPeak(run, fit, a, held, data, chisq, failed);
  return true;
}

// Of the starts marked in `which`, every one not accepted, and every
// accepted one beside a peak kHeavier times its own, narrower than
// kNarrowest or at the edge of the starts, fitted together with the peaks
// about it (Together), all from the fits as they stand, and kept as its
// fit when that is accepted with its start within its half maximum and its
// half maximum within half the distance to the nearest accepted peak; a
// start not accepted before also stands kLeastSecondSignificance out. On
// return `which` marks the ones kept.
void FitTogetherRound(Run& run, const ImageNoise& noise, std::vector<Verdict>& verdicts, std::vector<bool>& accepted,
                      std::vector<uint8_t>& which) {
  PointCells centres;
  centres.Reset(run.width, run.height);
  const size_t count = run.fits.size();
  for (size_t i = 0; i < count; ++i)
    if (accepted[i]) centres.Add(run.fits[i].x + run.fits[i].a[1] - run.half, run.fits[i].y + run.fits[i].a[2] - run.half);
  // The fits and verdicts stay as they are until every start of the round
  // is fitted together.
  const std::vector<Fit>& current = run.fits;
  const std::vector<bool>& before = accepted;
  std::vector<uint8_t> peaks(count);
  for (size_t i = 0; i < count; ++i) peaks[i] = before[i] || OnItsStart(run, current[i]);
  // Each start's fit together depends only on the fits before the round:
  // the starts are fitted on the part threads, each with pixels of its own.
  std::vector<Fit> together(count);
  std::vector<Verdict> judged(count, Verdict::Faint);
  std::vector<uint8_t> kept(count, 0);
  RunForEachIndex(int(count), [&](int k) {
    const size_t i = size_t(k);
    if (!which[i] || current[i].walk.n < 2 * gNumFitParameters) return;
    Fit again;
    std::unique_ptr<TSpiral> pixels;
    if (!Together(run, noise, i, current, before, peaks, centres, &again, &pixels)) return;
    ScopedPixels disc(pixels.get());
    const Verdict verdict = again.engineError ? Verdict::Faint
                            : Judge(run, again, noise, before[i] ? kLeastSignificance : kLeastSecondSignificance);
    if (Accepted(run, again, verdict) && CentreShift(run, again.a) <= HalfWidth(run, again.a) &&
        WithinItsNeighbours(run, centres, current[i], before[i], again))
      together[i] = std::move(again), judged[i] = verdict, kept[i] = 1;
  });
  for (size_t i = 0; i < count; ++i)
    if (kept[i]) run.fits[i] = std::move(together[i]), verdicts[i] = judged[i], accepted[i] = true;
  which = std::move(kept);
}

// Every start fitted together (FitTogetherRound), then, in rounds until one
// keeps none, the starts still not accepted with a fit the round before
// kept within their window, from what it kept: a heavy column at the edge
// of the starts, fitted on a walk that holds the columns beyond them, is
// narrow on a raised baseline, and taken out with that shape it lifts the
// baseline of the discs beside it; its fit together is its own shape. Each
// round after the first fits only starts not accepted and accepts those it
// keeps, so the rounds end.
void FitTogether(Run& run, const ImageNoise& noise, std::vector<Verdict>& verdicts, std::vector<bool>& accepted) {
  const size_t count = run.fits.size();
  std::vector<uint8_t> which(count, 1);
  for (;;) {
    FitTogetherRound(run, noise, verdicts, accepted, which);
    PointCells changed;
    changed.Reset(run.width, run.height);
    bool any = false;
    for (size_t i = 0; i < count; ++i)
      if (which[i]) changed.Add(run.fits[i].x, run.fits[i].y), any = true;
    if (!any) return;
    for (size_t i = 0; i < count; ++i)
      which[i] = !accepted[i] && changed.AnyNearer(run.fits[i].x, run.fits[i].y, run.half);
  }
}

// Judges the call's fits and keeps the accepted ones in the order they
// were made. A Gaussian or exponential is fitted again without the accepted
// peaks about it (WithoutTheNeighbours) and judged alike, in kRefits rounds,
// each without the peaks the round before accepted (the second takes out
// the light columns the first found between heavy ones); a fit whose fit
// again is not accepted stays as the round before left it, on its walk or
// fitted again: a light column taken in the first round is not lost when
// the second, with more neighbours taken out about it, fits it on fewer
// pixels or with a neighbour's misfit. Each round gives the noise
// between peaks another set of pixels to be fitted on. A Gaussian's start
// is then fitted together with the peaks about it (FitTogether).
constexpr int kRefits = 2;

void Keep(Run& run) {
  const bool gaussian = run.shape == GaussianPeakShape || run.shape == ExponentialPeakShape;
  const ImageNoise noise = gaussian && run.side > 0 ? MeasureNoise(run) : ImageNoise{};
  run.starts.Reset(run.width, run.height);
  for (size_t i = 0; i < run.fits.size(); ++i) run.starts.Add(run.fits[i].x, run.fits[i].y, int(i));
  const size_t count = run.fits.size();
  std::vector<Verdict> verdicts(count);
  std::vector<bool> accepted(count);
  for (size_t i = 0; i < count; ++i) {
    Fit& fit = run.fits[i];
    verdicts[i] = fit.engineError ? Verdict::Peak : Judge(run, fit, noise);
    accepted[i] = Accepted(run, fit, verdicts[i]);
  }
  if (gaussian && run.side > 0) {
    std::vector<float> peaks(size_t(run.width) * size_t(run.height), 0.0f);
    for (size_t i = 0; i < count; ++i)
      if (accepted[i]) AddPeak(run, run.fits[i], 1.0f, peaks);
    const std::vector<Fit> walked = run.fits;
    for (int round = 0; round < kRefits; ++round) {
      std::vector<float> next(peaks.size(), 0.0f);
      PointCells others, centres;  // the refused and skipped starts, the accepted peaks
      others.Reset(run.width, run.height), centres.Reset(run.width, run.height);
      for (size_t i = 0; i < count; ++i) {
        const Fit& fit = run.fits[i];
        if (accepted[i]) centres.Add(fit.x + fit.a[1] - run.half, fit.y + fit.a[2] - run.half);
        else others.Add(fit.x, fit.y);
      }
      for (const auto& [x, y] : run.skipped) others.Add(x, y);
      for (size_t i = 0; i < count; ++i) {
        if (walked[i].walk.n < 2 * gNumFitParameters) continue;
        // Its own fit of the round before is no neighbour.
        if (accepted[i]) AddPeak(run, run.fits[i], -1.0f, peaks);
        Fit again;
        std::unique_ptr<TSpiral> pixels;
        const bool refitted = WithoutTheNeighbours(run, walked[i], peaks, others, &again, &pixels);
        if (accepted[i]) AddPeak(run, run.fits[i], 1.0f, peaks);
        ScopedPixels own(pixels.get());
        const Verdict verdict = !refitted || again.engineError ? Verdict::Faint : Judge(run, again, noise);
        if (refitted && Accepted(run, again, verdict) && CentreShift(run, again.a) <= HalfWidth(run, again.a) &&
            WithinItsNeighbours(run, centres, run.fits[i], accepted[i], again))
          run.fits[i] = again, verdicts[i] = verdict, accepted[i] = true;
        if (accepted[i]) AddPeak(run, run.fits[i], 1.0f, next);
      }
      peaks.swap(next);
    }
  }
  if (run.shape == GaussianPeakShape && run.side > 0) FitTogether(run, noise, verdicts, accepted);
  for (size_t i = 0; i < count; ++i) {
    Fit& fit = run.fits[i];
    const double* a = fit.a;
    const Verdict verdict = verdicts[i];
    if (!accepted[i]) {
      ++run.refused[Reason(run, fit, verdict)];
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

// A given peak is fitted when its window lies inside the image.
bool InsideTheWindow(const Run& run, int x, int y) {
  return run.half < x && x < run.width - run.half && run.half < y && y < run.height - run.half;
}

// Array form and search mode: the local-mean test, the window test for
// given peaks, a walk of at least the pixels per peak.
void FitAtLeast(Run& run, int x, int y) {
  const float P = run.Pixel(x, y);
  const double mean = PeakFitBoxMean(run.pixels, x - 4, y - 4, x + 4, y + 4);
  if (run.minima ? !(P < mean) : !(P > mean)) {
    ++run.refused[BadlyFormed];
    run.unfitted.Add(x, y);
    if (!run.search && InsideTheWindow(run, x, y)) run.skipped.emplace_back(x, y);
    return;
  }
  if (!run.search && !InsideTheWindow(run, x, y)) {
    ++run.refused[NearTheEdge];
    run.unfitted.Add(x, y);
    return;
  }
  if (!run.fittable) {
    ++run.refused[NoShape];
    return;
  }
  const Walk walk = WalkAtLeast(run, x, y, P);
  FitWalk(run, x, y, P, walk, StartWidth(run, P, walk), nullptr);
}

// List form with peaks: the window test, a walk of at most the pixels per
// peak.
void FitAtMost(Run& run, int x, int y, const TPeak& given) {
  if (!InsideTheWindow(run, x, y)) {
    ++run.refused[NearTheEdge];
    run.unfitted.Add(x, y);
    return;
  }
  const float P = run.Pixel(x, y);
  if (!run.fittable) {
    ++run.refused[NoShape];
    return;
  }
  const Walk walk = WalkAtMost(run, x, y, P);
  FitWalk(run, x, y, P, walk, StartWidth(run, P, walk), &given);
}

// The line that tells how many of the given peaks were not fitted, and
// why: "643 of 1175 peaks were not fitted: 600 do not stand out, 43 too
// near the edge".
void ReportRefusals(const Run& run, int given) {
  if (run.accepted >= given) return;
  static const char* const kReasons[kRefusals] = {
      "badly formed",        "too near the edge", "outside the image",    "of no shape",
      "failed to converge",  "moved too far",     "too large a chi-square", "do not stand out",
      "not the start's peak", "too wide",          "centred beyond their pixels"};
  std::string line = std::to_string(given - run.accepted) + " of " + std::to_string(given) + " peaks were not fitted";
  const char* separator = ": ";
  for (int r = 0; r < kRefusals; ++r)
    if (run.refused[r] > 0) line += separator + std::to_string(run.refused[r]) + " " + kReasons[r], separator = ", ";
  Report((line + "\n").c_str());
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
  run.required = std::min<int>(pixelsPerPeak, spiral->count);
  run.most = std::min<int>(gPeakFitSpiralPoints, spiral->count);
  run.buffer.assign(size_t(std::max(spiral->count, 1)), 0.0f);
  run.side = windowFits ? size : 0;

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
      const int x = Representable(px) ? inear(px) : -1, y = Representable(py) ? inear(py) : -1;
      if (x < 0 || x >= run.width || y < 0 || y >= run.height) {
        ++run.refused[OutsideTheImage];
        continue;
      }
      FitAtLeast(run, x, y);
    }
  } else {
    for (int i = 0; i < list->NumberOfPeaks(); ++i) {
      const TPeak& peak = *list->GetPeak(i);
      if (!Representable(peak.x) || !Representable(peak.y)) {
        ++run.refused[OutsideTheImage];
        continue;
      }
      FitAtMost(run, inear(float(peak.x)), inear(float(peak.y)), peak);
    }
  }
  Keep(run);
  gSpiral = nullptr;

  if (!run.search) ReportRefusals(run, array ? array->count : list->NumberOfPeaks());
  if (run.refused[BadlyFormed] > 0) {
    char message[128];
    std::snprintf(message, sizeof message, "There were %d badly formed peaks. Were these minima instead of maxima",
                  run.refused[BadlyFormed]);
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
