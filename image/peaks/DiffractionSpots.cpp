#include "image/peaks/DiffractionSpots.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/ImagePairs.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/peaks/LatticePeaks.h"
#include "image/peaks/PeakBackgrounds.h"
#include "image/peaks/PeakCentres.h"
#include "image/peaks/PeakCriteria.h"
#include "image/peaks/TLattice.h"

namespace {

// The four measurements differ in these choices.
struct SpotRules {
  bool normalisedCorrelation = true;  // CrossCorrelate, else CrossCorrelationImage
  bool refuseSaturated = true;        // a saturated region is not measured
  bool alwaysClearRing = false;       // the ring subtraction for every method
  bool neverClearRing = false;
  float recentreLimit = 0.0f;         // squared shift below which the spot is re-centred
  bool rFromVectorLength = false;     // F is the region's vector length
  float epsilon = 1e-4f;
};

struct Correlation {
  float origin = 0.0f, maximum = 0.0f;
  int sx = 0, sy = 0;
};

struct SpotMeasure {
  bool measured = false;  // a region was cut out, its background fitted and correlated
  bool saturated = false;
  std::unique_ptr<TImage> region;
  Correlation c;
  int sx = 0, sy = 0;     // the total shift
  float regionMax = 0.0f; // largest pixel of the first region before its background fit
};

using OwnedImage = std::unique_ptr<TImage>;

int cyclicShift(int index, int size) { return index > size / 2 ? index - size : index; }

// O, V and the shift of V from zero shift.
bool correlate(TImage* templateImage, TImage* region, bool normalised, Correlation& c) {
  OwnedImage image(normalised ? CrossCorrelate(templateImage, region, nullptr, nullptr)
                              : CrossCorrelationImage(templateImage, region));
  if (!image || !image->GetArray()) return false;
  const TArray* a = image->GetArray();
  const int w = a->width, h = a->height, step = a->isComplex ? 2 : 1;
  // The normalised correlation has its zero shift at the centre element, the
  // plain one at element (0, 0).
  const int zx = normalised ? w / 2 : 0, zy = normalised ? h / 2 : 0;
  auto at = [&](int x, int y) { return a->data[(int64_t(y) * w + x) * step]; };
  c.origin = at(zx, zy);
  c.maximum = -3.0e38f;
  int mx = zx, my = zy;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (at(x, y) > c.maximum) c.maximum = at(x, y), mx = x, my = y;
  c.sx = normalised ? mx - zx : cyclicShift(mx, w);
  c.sy = normalised ? my - zy : cyclicShift(my, h);
  return true;
}

// Steps 2 to 5 of a measurement about (x, y).
SpotMeasure measureRegion(TImage* image, TImage* templateImage, TImage* mask, int x, int y, const SpotRules& rules) {
  SpotMeasure m;
  const int tw = templateImage->GetArray()->width, th = templateImage->GetArray()->height;
  const int method = gIntensityMeasurementMethod;
  const bool clearRing =
      !rules.neverClearRing && (rules.alwaysClearRing || method == 1 || method == 2);
  auto prepare = [&](float cx, float cy, Correlation& c, bool first) -> OwnedImage {
    OwnedImage region(image->Extract(cx, cy, tw, th));
    if (!region) return nullptr;
    if (first) m.regionMax = region->GetArray()->Max();
    if (!FitAndSubtractPeakBackground(region.get(), mask)) {
      m.saturated = true;
      if (rules.refuseSaturated) return nullptr;
    }
    if (clearRing) FitAndSubtractPeakBackMask(region.get(), mask);
    if (!correlate(templateImage, region.get(), rules.normalisedCorrelation, c)) return nullptr;
    return region;
  };
  m.region = prepare(float(x), float(y), m.c, true);
  if (!m.region) return m;
  m.sx = m.c.sx, m.sy = m.c.sy;
  const float d2 = float(m.sx * m.sx + m.sy * m.sy);
  if (2.1f < d2 && d2 < rules.recentreLimit) {
    Correlation again;
    OwnedImage region = prepare(float(x + m.sx), float(y + m.sy), again, false);
    if (!region) {
      m.region.reset();
      return m;
    }
    m.region = std::move(region);
    m.c = again;
    m.sx += again.sx, m.sy += again.sy;
  }
  m.measured = true;
  return m;
}

float rFactor(TImage* region, float v, const SpotRules& rules, int templateWidth) {
  TArray* a = region->GetArray();
  a->InvalidateStatistics();
  float f;
  if (rules.rFromVectorLength) {
    f = float(a->VectorLength());
  } else {
    const float stdv = float(a->Stdv());
    region->mStandardDeviation = stdv;
    f = float(templateWidth) * stdv;
  }
  return v * f / (f * f + rules.epsilon);
}

float regionMean(TImage* region) {
  TArray* a = region->GetArray();
  a->InvalidateStatistics();
  return float(a->Mean());
}

// The sum of the background-subtracted region, after the zero steps of
// methods 4 and 5.
float regionSum(TImage* region, TImage* mask, int method) {
  if (method == 4) FitAndSubtractPeakBackZeroMask(region, mask);
  if (method == 5) FitAndSubtractPeakBackZero(region, mask);
  const TArray* a = region->GetArray();
  return float(a->width) * float(a->height) * regionMean(region);
}

float signedRoot(float v) { return v < 0.0f ? -std::sqrt(-v) : std::sqrt(v); }

// The value of an accepted spot by the method, 0 when it is rejected.
float methodValue(TImage* region, TImage* mask, float v, float r, float limit) {
  const int method = gIntensityMeasurementMethod;
  const bool passes = UseAllDiffractionSpots || r >= limit;
  switch (method) {
  case 0:
  case 1:
  case 2: return passes ? v : 0.0f;
  case 3:
  case 4:
  case 5: {
    if (!(UseAllDiffractionSpots || r > limit)) return v;
    const float sum = regionSum(region, mask, method);
    return MotifSum != 0.0f ? sum / MotifSum : sum;
  }
  default: return v;
  }
}

bool edgeAllows(TImage* image, int px, int py, int half) {
  const TArray* a = image->GetArray();
  return half < px && px <= a->width - 1 - half && half < py && py <= a->height - 1 - half;
}

bool usableSpotInputs(TImage* image, TImage* templateImage, TImage* mask) {
  auto ok = [](TImage* i) { return i && i->GetArray() && i->GetArray()->width > 0 && i->GetArray()->height > 0; };
  if (!ok(image) || !ok(templateImage) || !ok(mask)) return false;
  return mask->GetArray()->width == templateImage->GetArray()->width &&
         mask->GetArray()->height == templateImage->GetArray()->height;
}

// The start of the distance and output forms: the largest pixel of the
// square about the rounded point.
void largestNear(TImage* image, int& x, int& y, int s) {
  double best = -1e23;
  int bx = x, by = y;
  for (int yy = y - s; yy <= y + s; ++yy)
    for (int xx = x - s; xx <= x + s; ++xx) {
      const double v = PixelAmplitude(image->GetArray(), xx, yy);
      if (v > best) best = v, bx = xx, by = yy;
    }
  x = bx, y = by;
}

TPeak* peakWithIndices(TLattice* lattice, double x, double y, float value, float r, float background) {
  const float d = float(lattice->u.x * lattice->v.y - lattice->v.x * lattice->u.y);
  if (d == 0.0f) return nullptr;
  const float dx = float(x - lattice->origin.x), dy = float(y - lattice->origin.y);
  auto* peak = new TPeak(x, y, value);
  peak->h = inear((float(lattice->v.y) * dx - float(lattice->v.x) * dy) / d);
  peak->k = inear((float(lattice->u.x) * dy - float(lattice->u.y) * dx) / d);
  peak->quality = r;
  peak->background = background;
  return peak;
}

// The lattice form and TestLatticePeak.
TPeak* latticeSpot(TImage* image, TPoint& point, TImage* templateImage, TImage* mask, TLattice* lattice, bool test) {
  if (!usableSpotInputs(image, templateImage, mask) || !lattice) return nullptr;
  const int half = templateImage->GetArray()->width / 2;
  const int x = int(point.h), y = int(point.v);
  if (!edgeAllows(image, x, y, half)) return nullptr;
  SpotRules rules;
  rules.recentreLimit = PeakOffTol;
  rules.alwaysClearRing = test;
  rules.epsilon = test ? 1e-6f : 1e-4f;
  SpotMeasure m = measureRegion(image, templateImage, mask, x, y, rules);
  if (!m.measured) {
    if (test && m.saturated) WriteStatus("Peak border is saturated\nNot measurable");
    return nullptr;
  }
  const int tw = templateImage->GetArray()->width;
  const float d2 = float(m.sx * m.sx + m.sy * m.sy);
  float v = m.c.maximum;
  float r = rFactor(m.region.get(), v, rules, tw);
  char status[256];
  if (test) {
    std::snprintf(status, sizeof status, "Max %.2f Origin %.2f XCF %.2f Rfactor %.2f\nX shift %d Y shift %d",
                  double(m.regionMax), double(signedRoot(m.c.origin)), double(signedRoot(v)), double(r), m.sx, m.sy);
    WriteStatus(status);
  }
  if (d2 >= PeakOffTol) {
    if (!test && !(UseAllDiffractionSpots || gIntensityMeasurementMethod == 2)) return nullptr;
    m.sx = m.sy = 0;
    v = m.c.origin;
    if (!test) r = rFactor(m.region.get(), v, rules, tw);
  }
  if (!test) {
    std::snprintf(status, sizeof status, "Origin %.2f Max %.2f Rfactor %.2f\nX shift %d Y shift %d",
                  double(signedRoot(m.c.origin)), double(signedRoot(v)), double(r), m.sx, m.sy);
    WriteStatus(status);
  }
  const float background = regionMean(m.region.get());
  const float value = methodValue(m.region.get(), mask, v, r, 0.01f);
  if (value == 0.0f) return nullptr;
  return peakWithIndices(lattice, double(x + m.sx), double(y + m.sy), value, r, background);
}

TImage* ringMask(int width, int height, float r02) {
  if (width < 1 || height < 1) return nullptr;
  std::vector<float> pixels(size_t(width) * height);
  const int b = width / 2;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const float dx = float(x - b), dy = float(y - b);
      pixels[size_t(y) * width + x] = dx * dx + dy * dy >= r02 ? 1.0f : 0.0f;
    }
  return new TImage(width, height, pixels.data(), 90.0f, FloatData);
}

// The scans of the output form at the points a placement gives.
template <class Place>
TPeakList* outputScan(TImage* image, TLattice* lattice, TImage* templateImage, float minR, Place place) {
  if (!image || !image->GetArray() || !lattice || !templateImage || !templateImage->GetArray()) return nullptr;
  const int tw = templateImage->GetArray()->width, th = templateImage->GetArray()->height;
  OwnedImage mask(NewRadSizeSpotMask(tw, th));
  const int W = image->GetArray()->width, H = image->GetArray()->height;
  int i0, i1, j0, j1;
  if (!LatticeScanRange(*lattice, W, H, &i0, &i1, &j0, &j1)) return nullptr;
  const float A = LatticeAperture(*lattice, W, H), A2 = A * A;
  auto list = std::make_unique<TPeakList>();
  TPeak peak(0.0, 0.0, 0.0f);
  for (int i = i0; i < i1; ++i)
    for (int j = j0; j < j1; ++j) {
      FPoint p = place(i, j);
      if (!(p.x >= 0.0 && p.y >= 0.0 && p.x <= W && p.y <= H)) continue;
      const double dx = p.x - lattice->origin.x, dy = p.y - lattice->origin.y;
      if (!(float(dx * dx + dy * dy) < A2)) continue;
      float r = 0.0f, background = 0.0f;
      const float value = FindLatticePeak(image, &p, templateImage, mask.get(), minR, r, background);
      if (!(value > -0.001f)) continue;
      peak.x = p.x, peak.y = p.y, peak.value = value, peak.h = i, peak.k = j;
      peak.background = background, peak.quality = r;
      list->AddPeak(peak);
    }
  if (list->NumberOfPeaks() == 0) return nullptr;
  return list.release();
}

} // namespace

TImage* NewFixedHoleSpotMask(int width, int height) {
  const float b = float(width / 2);
  return ringMask(width, height, float(inear((b / 2.0f) * (b / 2.0f))));
}

TImage* NewRadSizeSpotMask(int width, int height) {
  const float r0 = RadSize * float(width / 2);
  return ringMask(width, height, r0 * r0);
}

TPeak* FindLatticePeak(TImage* image, TPoint& point, TImage* templateImage, TImage* mask, TLattice* lattice) {
  return latticeSpot(image, point, templateImage, mask, lattice, false);
}

TPeak* TestLatticePeak(TImage* image, TPoint& point, TImage* templateImage, TImage* mask, TLattice* lattice) {
  return latticeSpot(image, point, templateImage, mask, lattice, true);
}

float FindLatticePeak(TImage* image, FPoint* point, TImage* templateImage, TImage* mask, float minR,
                      float maxDist2) {
  if (!point || !usableSpotInputs(image, templateImage, mask)) return 0.0f;
  const int tw = templateImage->GetArray()->width;
  const int half = tw / 2;
  int x = inear(point->x), y = inear(point->y);
  if (!edgeAllows(image, x, y, half)) return 0.0f;
  largestNear(image, x, y, tw < 2 ? 0 : 1);
  SpotRules rules;
  rules.normalisedCorrelation = false;
  rules.refuseSaturated = false;
  rules.neverClearRing = true;
  rules.recentreLimit = 20.0f;
  rules.rFromVectorLength = true;
  SpotMeasure m = measureRegion(image, templateImage, mask, x, y, rules);
  if (!m.measured) return 0.0f;
  const float d2 = float(m.sx * m.sx + m.sy * m.sy);
  const FPoint input = *point;
  *point = FPoint{double(x + m.sx), double(y + m.sy)};
  if (d2 >= 12.0f) return 0.0f;
  const float v = m.c.maximum;
  const float r = rFactor(m.region.get(), v, rules, tw);
  float value = v;
  switch (gIntensityMeasurementMethod) {
  case 0: value = r < minR ? 0.0f : v; break;
  case 1:
  case 2: value = v; break;
  case 3:
  case 4:
  case 5: value = r > minR ? regionSum(m.region.get(), mask, gIntensityMeasurementMethod) : v; break;
  default: break;
  }
  const double mx = point->x - input.x, my = point->y - input.y;
  return mx * mx + my * my < maxDist2 ? value : 0.0f;
}

float FindLatticePeak(TImage* image, FPoint* point, TImage* templateImage, TImage* mask, float minR, float& rOut,
                      float& backgroundOut) {
  rOut = 0.0f;
  backgroundOut = 0.0f;
  if (!point || !usableSpotInputs(image, templateImage, mask)) return 0.0f;
  const int tw = templateImage->GetArray()->width;
  const int half = tw / 2;
  int x = inear(point->x), y = inear(point->y);
  if (!edgeAllows(image, x, y, half)) return 0.0f;
  largestNear(image, x, y, tw > 3 ? 1 : 0);
  const double start = PixelAmplitude(image->GetArray(), x, y);
  if ((start < PeakMuchTooLow && !UseAllDiffractionSpots) || start > PeakIsSaturated) return 0.0f;
  SpotRules rules;
  rules.recentreLimit = PeakOffTol;
  rules.epsilon = 1e-6f;
  SpotMeasure m = measureRegion(image, templateImage, mask, x, y, rules);
  if (!m.measured) return 0.0f;
  const float d2 = float(m.sx * m.sx + m.sy * m.sy);
  if (d2 >= PeakOffTol) {
    if (!(UseAllDiffractionSpots || gIntensityMeasurementMethod == 2)) return 0.0f;
    rOut = rFactor(m.region.get(), m.c.origin, rules, tw);
    return m.c.origin;
  }
  const float v = m.c.maximum;
  rOut = rFactor(m.region.get(), v, rules, tw);
  *point = FPoint{double(x + m.sx), double(y + m.sy)};
  backgroundOut = regionMean(m.region.get());
  return methodValue(m.region.get(), mask, v, rOut, minR);
}

TPeak* FindDiffractionSpotAtLatticePoint(TPoint& point, TImage* image, TLattice* lattice, TImage* templateImage) {
  if (!templateImage || !templateImage->GetArray()) return nullptr;
  OwnedImage mask(NewFixedHoleSpotMask(templateImage->GetArray()->width, templateImage->GetArray()->height));
  return FindLatticePeak(image, point, templateImage, mask.get(), lattice);
}

TPeakList* FindDiffractionSpotsAtLatticePoints(TImage* image, TLattice* lattice) {
  if (!image || !image->GetArray() || !lattice) return nullptr;
  const float radius = float(std::min(std::hypot(lattice->u.x, lattice->u.y), std::hypot(lattice->v.x, lattice->v.y)) / 3.0);
  auto list = std::make_unique<TPeakList>();
  ScanLatticePoints(image, *lattice, true, [&](int i, int j, FPoint& p) {
    const float value = FindLatticePeak(image, &p, radius, gPeakCriteria);
    if (value <= 0.0f) return;
    TPeak peak(p.x, p.y, value);
    peak.h = i, peak.k = j;
    list->AddPeak(peak);
  });
  if (list->NumberOfPeaks() == 0) return nullptr;
  return list.release();
}

TPeakList* FindDiffractionSpotsAtLatticePoints(TImage* image, TLattice* lattice, TImage* templateImage, float minR) {
  if (!image || !image->GetArray() || !lattice || !templateImage || !templateImage->GetArray()) return nullptr;
  const int W = image->GetArray()->width, H = image->GetArray()->height;
  OwnedImage mask(NewFixedHoleSpotMask(templateImage->GetArray()->width, templateImage->GetArray()->height));
  const float A = LatticeAperture(*lattice, W, H);
  const int insetX = inear(float(W / 2) - A), insetY = inear(float(H / 2) - A);
  const float lu2 = float(lattice->u.x * lattice->u.x + lattice->u.y * lattice->u.y);
  const float lv2 = float(lattice->v.x * lattice->v.x + lattice->v.y * lattice->v.y);
  const float maxDist2 = 0.25f * std::min(lu2, lv2);
  auto list = std::make_unique<TPeakList>();
  ScanLatticePoints(image, *lattice, true, [&](int i, int j, FPoint& p) {
    if (p.x < insetX || p.x > W - insetX || p.y < insetY || p.y > H - insetY) return;
    const float value = FindLatticePeak(image, &p, templateImage, mask.get(), minR, maxDist2);
    if (value <= 0.0f) return;
    TPeak peak(p.x, p.y, value);
    peak.h = i, peak.k = j;
    list->AddPeak(peak);
  });
  if (list->NumberOfPeaks() == 0) return nullptr;
  return list.release();
}

TPeakList* FindDiffractionSpotsAtLatticePoints(TImage* image, TLattice* lattice, TImage* templateImage, float minR,
                                               float* xCoefficients, float* yCoefficients) {
  return outputScan(image, lattice, templateImage, minR, [&](int i, int j) {
    if (!xCoefficients || !yCoefficients)
      return FPoint{lattice->origin.x + i * lattice->u.x + j * lattice->v.x,
                    lattice->origin.y + i * lattice->u.y + j * lattice->v.y};
    return FPoint{double(RealXYValueQ(i, j, xCoefficients)), double(RealXYValueQ(i, j, yCoefficients))};
  });
}

TPeakList* FindDiffractionSpotsAtLatticePointsC(TImage* image, TLattice* lattice, TImage* templateImage, float minR,
                                                float* xCoefficients, float* yCoefficients) {
  return outputScan(image, lattice, templateImage, minR, [&](int i, int j) {
    if (!xCoefficients || !yCoefficients)
      return FPoint{lattice->origin.x + i * lattice->u.x + j * lattice->v.x,
                    lattice->origin.y + i * lattice->u.y + j * lattice->v.y};
    return FPoint{double(RealXYValueC(i, j, xCoefficients)), double(RealXYValueC(i, j, yCoefficients))};
  });
}
