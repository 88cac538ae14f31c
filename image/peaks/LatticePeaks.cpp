#include "image/peaks/LatticePeaks.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/ImagePairs.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/peaks/PeakBackgrounds.h"
#include "image/peaks/PeakCentres.h"
#include "image/peaks/PeakCriteria.h"
#include "image/peaks/SinglePeakSearch.h"
#include "image/peaks/TLattice.h"

float gDiffractionAperture = 1024.0f;
float LatticeFractionalTolerance = 0.2f;

namespace {

// Index ranges are kept within this, so that a lattice of tiny vectors
// cannot overflow them.
constexpr double kLatticeIndexReach = 1.0e6;

bool pointOnImage(const FPoint& p, int w, int h) { return p.x >= 0.0 && p.y >= 0.0 && p.x <= w && p.y <= h; }

int truncatedIndex(double q) { return int(std::clamp(std::trunc(q), -kLatticeIndexReach, kLatticeIndexReach)); }

double amplitudeAt(TImage* image, int x, int y) { return PixelAmplitude(image->GetArray(), x, y); }

double storeImageMean(TImage* image) {
  image->mMean = image->GetArray()->Mean();
  return image->mMean;
}

// Whether the square of half-size s about (x, y) lies on the image.
bool squareOnImage(TImage* image, int x, int y, int s) {
  const TArray* a = image->GetArray();
  return x - s >= 0 && y - s >= 0 && x + s < a->width && y + s < a->height;
}

TPeakList* keptOrNull(std::unique_ptr<TPeakList>& list) {
  if (list->NumberOfPeaks() == 0) return nullptr;
  return list.release();
}

void addLatticePeak(TPeakList& list, const FPoint& p, float value, int i, int j) {
  TPeak peak(p.x, p.y, value);
  peak.h = i;
  peak.k = j;
  list.AddPeak(peak);
}

bool usableImage(TImage* image) {
  const TArray* a = image ? image->GetArray() : nullptr;
  return a && a->width > 0 && a->height > 0;
}

} // namespace

bool LatticeScanRange(const TLattice& lattice, int width, int height, int* iFirst, int* iLast, int* jFirst,
                      int* jLast) {
  const FPoint o = lattice.origin, u = lattice.u, v = lattice.v;
  const float d = float(u.x * v.y - u.y * v.x);
  if (d == 0.0f || !std::isfinite(d)) {
    *iFirst = *iLast = *jFirst = *jLast = 0;
    return false;
  }
  int iMin = 0, iMax = 0, jMin = 0, jMax = 0;
  const double corners[4][2] = {{0.0, 0.0}, {double(width), 0.0}, {0.0, double(height)}, {double(width), double(height)}};
  for (const auto& c : corners) {
    const double px = c[0] - o.x, py = c[1] - o.y;
    const int i = truncatedIndex((px * v.y - py * v.x) / d);
    const int j = truncatedIndex((py * u.x - px * u.y) / d);
    iMin = std::min(iMin, i), iMax = std::max(iMax, i);
    jMin = std::min(jMin, j), jMax = std::max(jMax, j);
  }
  *iFirst = iMin, *iLast = iMax, *jFirst = jMin, *jLast = jMax;
  // A lattice with far more points than the image has pixels (cells of a
  // fraction of a pixel) is no lattice of the image: refused rather than
  // scanned point by point.
  const double points = double(iMax - iMin) * double(jMax - jMin);
  if (points > 16.0 * double(width) * double(height) + 1.0e6) {
    *iFirst = *iLast = *jFirst = *jLast = 0;
    return false;
  }
  return true;
}

float LatticeAperture(const TLattice& lattice, int width, int height) {
  const float ox = float(lattice.origin.x), oy = float(lattice.origin.y);
  const float halfW = float(width / 2), halfH = float(height / 2);
  return std::min({gDiffractionAperture, ox, 2.0f * halfW - ox, oy, 2.0f * halfH - oy, std::min(halfW, halfH)});
}

void ScanLatticePoints(TImage* image, const TLattice& lattice, bool withAperture,
                       const std::function<void(int, int, FPoint&)>& visit) {
  if (!usableImage(image)) return;
  const int W = image->GetArray()->width, H = image->GetArray()->height;
  int i0, i1, j0, j1;
  if (!LatticeScanRange(lattice, W, H, &i0, &i1, &j0, &j1)) return;
  const float A = LatticeAperture(lattice, W, H);
  const float A2 = A * A;
  for (int i = i0; i < i1; ++i)
    for (int j = j0; j < j1; ++j) {
      FPoint p{lattice.origin.x + i * lattice.u.x + j * lattice.v.x, lattice.origin.y + i * lattice.u.y + j * lattice.v.y};
      if (!pointOnImage(p, W, H)) continue;
      if (withAperture) {
        const double dx = p.x - lattice.origin.x, dy = p.y - lattice.origin.y;
        if (!(float(dx * dx + dy * dy) < A2)) continue;
      }
      visit(i, j, p);
    }
}

TPeakList* FindPeaksAtLatticePoints(TImage* image, TLattice* lattice, bool) {
  auto list = std::make_unique<TPeakList>();
  if (usableImage(image) && lattice)
    ScanLatticePoints(image, *lattice, true, [&](int i, int j, FPoint& p) {
      FPoint at = p;
      const float value = FindLatticePeak(image, &at);
      if (value > 0.0f) addLatticePeak(*list, p, value, i, j);
    });
  if (list->NumberOfPeaks() == 0) {
    PutMessage("Found 0 peaks");
    return nullptr;
  }
  return list.release();
}

void LocateLatticePeaks(TImage* image, const TLattice& lattice, TPeakList* list, PeakForm form) {
  if (!usableImage(image) || !list) return;
  const double shorter = std::min(std::hypot(lattice.u.x, lattice.u.y), std::hypot(lattice.v.x, lattice.v.y));
  const short half = short(std::clamp(inear(float(0.125 * shorter)), 1, 3));
  for (int n = 0; n < list->NumberOfPeaks(); ++n) {
    TPeak* peak = list->GetPeak(n);
    if (!peak) continue;
    FPoint at{double(inear(float(peak->x))), double(inear(float(peak->y)))};
    if (FindPeak(image, &at, half, form) > 0.0f && std::isfinite(at.x) && std::isfinite(at.y)) {
      peak->x = at.x;
      peak->y = at.y;
    }
  }
}

float FindLatticePeak(TImage* image, FPoint* point) {
  if (!usableImage(image) || !point) return 0.0f;
  const int x = inear(point->x), y = inear(point->y);
  if (!squareOnImage(image, x, y, 1)) return 0.0f;
  const TArray* a = image->GetArray();
  const double b = amplitudeAt(image, x, y);
  const double imageMean = storeImageMean(image);
  // The 16 × 16 block from (x − 8, y − 8), clipped to the image.
  const int c0 = std::max(x - 8, 0), c1 = std::min(x + 8, a->width), r0 = std::max(y - 8, 0),
            r1 = std::min(y + 8, a->height);
  double sum = 0.0, sum2 = 0.0;
  int n = 0;
  for (int r = r0; r < r1; ++r)
    for (int c = c0; c < c1; ++c) {
      const double v = amplitudeAt(image, c, r);
      sum += v;
      sum2 += v * v;
      ++n;
    }
  const double m = sum / n, s = std::sqrt(std::max(0.0, sum2 / n - m * m));
  if (b < m + 1.5 * s || b < imageMean) return 0.0f;
  return float(b);
}

float FindLatticePeak(TImage* image, FPoint* point, float radius, PeakCriteria criteria) {
  if (!usableImage(image) || !point) return 0.0f;
  const int W = image->GetArray()->width, H = image->GetArray()->height;
  auto inBounds = [&](int x, int y) {
    return 1.0f + radius <= float(x) && float(x) <= float(W) - radius - 1.0f && 1.0f + radius <= float(y) &&
           float(y) <= float(H) - radius - 1.0f;
  };
  const int x = inear(point->x), y = inear(point->y);
  if (!inBounds(x, y)) return 0.0f;
  if (criteria == 0) {
    const double b = amplitudeAt(image, x, y);
    return b < storeImageMean(image) ? 0.0f : float(b);
  }
  if (criteria != 1) return radius > 0.0f ? float(amplitudeAt(image, x, y)) : 0.0f;

  const int16_t n = int16_t(int(radius));
  const int s = std::min<int>(n, 2);
  float largest = 0.0f;
  int mx = 0, my = 0;
  if (n >= 0)
    for (int yy = y - s; yy <= y + s; ++yy)
      for (int xx = x - s; xx <= x + s; ++xx) {
        const float v = float(amplitudeAt(image, xx, yy));
        if (v > largest) largest = v, mx = xx, my = yy;
      }
  if (!inBounds(mx, my)) return 0.0f;
  auto at = [&](int xx, int yy) { return float(amplitudeAt(image, xx, yy)); };
  const float centre = (at(mx, my) + at(mx - 1, my) + at(mx + 1, my) + at(mx, my - 1) + at(mx, my + 1)) / 5.0f;
  const int16_t q = int16_t(inear(radius * 0.7071136f));
  const float ring = (at(mx - n, my) + at(mx + n, my) + at(mx, my - n) + at(mx, my + n) + at(mx - q, my - q) +
                      at(mx + q, my - q) + at(mx - q, my + q) + at(mx + q, my + q)) *
                     0.125f;
  if (1.4f * ring > centre) return 0.0f;
  const float px = float(point->x), py = float(point->y);
  *point = FPoint{double(mx), double(my)};
  const float distance = std::hypot(px - float(mx), py - float(my));
  return distance >= radius ? 0.0f : largest;
}

float FindFTLatticePeak(TImage* image, FPoint* point) {
  if (!usableImage(image) || !point) return 0.0f;
  int x = inear(point->x), y = inear(point->y);
  if (!squareOnImage(image, x, y, 1)) return 0.0f;
  if (gPeakForm == kMaximumPixelPeak) {
    double largest = -1e10;
    int bx = x, by = y;
    for (int yy = y - 1; yy <= y + 1; ++yy)
      for (int xx = x - 1; xx <= x + 1; ++xx) {
        const double v = amplitudeAt(image, xx, yy);
        if (v > largest) largest = v, bx = xx, by = yy;
      }
    x = bx, y = by;
  }
  *point = FPoint{double(x), double(y)};
  const double imageMean = storeImageMean(image);
  const double b = amplitudeAt(image, x, y);
  return b < imageMean ? 0.0f : float(b);
}

TPeakList* FindPeaksAlongLattice(TImage* image, TLattice* lattice, TImage* templateImage, float threshold) {
  if (!usableImage(image) || !lattice || !usableImage(templateImage)) return nullptr;
  const int tw = templateImage->GetArray()->width, th = templateImage->GetArray()->height;
  std::vector<float> maskPixels(size_t(tw) * th);
  const float ctr = 0.5f * float(tw), b = RadSize * ctr;
  for (int y = 0; y < th; ++y)
    for (int x = 0; x < tw; ++x) {
      const int dx = int(float(x) - ctr), dy = int(float(y) - ctr);
      maskPixels[size_t(y) * tw + x] = float(dx * dx + dy * dy) > b * b ? 1.0f : 0.0f;
    }
  TImage mask(tw, th, maskPixels.data(), 90.0f, FloatData);
  const double imageMean = storeImageMean(image);
  auto list = std::make_unique<TPeakList>();
  ScanLatticePoints(image, *lattice, false, [&](int i, int j, FPoint& p) {
    std::unique_ptr<TImage> region(image->Extract(float(p.x), float(p.y), tw, th));
    if (!region) return;
    int mx = 0, my = 0;
    region->GetArray()->Max(&mx, &my);
    float cx, cy, q;
    FindCMPeak(region->GetArray(), mx, my, 1, cx, cy, q);
    const float dx = cx - float(tw / 2), dy = cy - float(th / 2);
    if (dx * dx + dy * dy < 0.25f * float(tw) && q > imageMean) {
      if (std::fabs(dx) > 0.1f || std::fabs(dy) > 0.1f) {
        region.reset(image->Extract(float(p.x + dx), float(p.y + dy), tw, th));
        if (!region) return;
      }
      region->GetArray()->InvalidateStatistics();
      q = region->GetArray()->Max();
    }
    if (!(q > imageMean) || !FitAndSubtractPeakBackground(region.get(), &mask)) return;
    std::unique_ptr<TImage> correlation(CrossCorrelationImage(templateImage, region.get()));
    if (!correlation || !(correlation->GetArray()->Max() > threshold)) return;
    addLatticePeak(*list, p, q, i, j);
  });
  return keptOrNull(list);
}

TPeakList* FindPeaksAlongLattice(TImage* image, TLattice* lattice, short halfSize) {
  if (!usableImage(image) || !lattice) return nullptr;
  const double imageMean = storeImageMean(image);
  auto list = std::make_unique<TPeakList>();
  ScanLatticePoints(image, *lattice, false, [&](int i, int j, FPoint& p) {
    FPoint at = p;
    const float value = FindPeak(image, &at, halfSize, kGaussianPeak);
    if (value > imageMean) addLatticePeak(*list, at, value, i, j);
  });
  return keptOrNull(list);
}

TPeakList* FindPeaksAlongLattice(TImage* image, TLattice* lattice, bool testMean) {
  if (!usableImage(image) || !lattice) return nullptr;
  const int W = image->GetArray()->width, H = image->GetArray()->height;
  const FPoint u = lattice->u, v = lattice->v, o = lattice->origin;
  const double lu = std::hypot(u.x, u.y), lv = std::hypot(v.x, v.y);
  // A walk needs steps that leave the pixel they start from.
  if (!(lu >= 1.0) || !(lv >= 1.0) || float(u.x * v.y - u.y * v.x) == 0.0f) return nullptr;
  const int g = std::min(3, inear(0.125 * std::min(lu, lv)));
  const float A = LatticeAperture(*lattice, W, H), A2 = A * A;
  // No row or column of the walk has more steps than this.
  const int mostSteps = 2 * (W + H) + 4;
  auto rounded = [](double x, double y) { return FPoint{double(inear(x)), double(inear(y))}; };
  auto list = std::make_unique<TPeakList>();

  // Measures T; returns whether a peak was stored and leaves F.
  auto measure = [&](const FPoint& t, int h, int k, FPoint& f) {
    f = t;
    const double dx = t.x - o.x, dy = t.y - o.y;
    if (!(float(dx * dx + dy * dy) < A2)) return false;
    TRect r(int(t.x) - g, int(t.y) - g, int(t.x) + g, int(t.y) + g);
    const float value = FindPeak(image, &r, &f, testMean);
    if (value <= 0.0f) return false;
    addLatticePeak(*list, f, value, h, k);
    return true;
  };
  auto walkRow = [&](const FPoint& start, int h, FPoint& rowStart) {
    measure(start, h, 0, rowStart);
    for (int sign : {1, -1}) {
      FPoint t = rounded(rowStart.x + sign * v.x, rowStart.y + sign * v.y);
      for (int k = sign, steps = 0; pointOnImage(t, W, H) && steps < mostSteps; k += sign, ++steps) {
        FPoint f;
        t = measure(t, h, k, f) ? rounded(f.x + sign * v.x, f.y + sign * v.y)
                                : rounded(t.x + sign * v.x, t.y + sign * v.y);
      }
    }
  };
  for (int sign : {1, -1}) {
    FPoint start = sign > 0 ? rounded(o.x, o.y) : rounded(o.x - u.x, o.y - u.y);
    for (int h = sign > 0 ? 0 : -1, rows = 0; pointOnImage(start, W, H) && rows < mostSteps; h += sign, ++rows) {
      FPoint rowStart;
      walkRow(start, h, rowStart);
      start = rounded(rowStart.x + sign * u.x, rowStart.y + sign * u.y);
    }
  }
  return keptOrNull(list);
}
