// Statistics of TArray over the whole array or a region given as fractions
// of the array's size. The whole-array minimum, maximum, mean and standard
// deviation are kept in the cached fields: Mean, Max and Stdv return a held
// value, Min always rescans. Region calls never touch the cache.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "core/numeric/ArrayIndexing.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/OutOfMemory.h"
#include "core/numeric/TArray.h"
#include "core/numeric/ValueRange.h"
#include "core/numeric/VectorMath.h"

namespace {

constexpr float kMinStart = 1e20f;
constexpr float kMaxStart = -1e20f;

bool held(double cached) { return cached != kStatisticNotComputed; }
bool held(float cached) { return cached != float(kStatisticNotComputed); }

// Pixels r0 <= y < r1, c0 <= x < c1; read through the centred view when the
// array is in reciprocal-space storage and a region was given.
struct Region {
  int r0 = 0, r1 = 0, c0 = 0, c1 = 0;
  bool centred = false;
  bool empty() const { return r0 >= r1 || c0 >= c1; }
  int64_t pixels() const { return empty() ? 0 : int64_t(r1 - r0) * (c1 - c0); }
  // The product of the two spans, as the standard deviation divides by it.
  double spanProduct() const { return double(r1 - r0) * double(c1 - c0); }
};

}  // namespace

int RegionEdge(double fraction, int n) {
  const double product = fraction * double(n);
  if (!(std::fabs(product) < 2147483647.0)) return product > 0.0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
  const double nearest = std::round(product);
  const double tolerance = 4.0 * std::ldexp(std::max(1.0, std::fabs(double(n))), -24);
  return int(std::fabs(product - nearest) <= tolerance ? nearest : std::trunc(product));
}

namespace {

Region regionOf(const TArray& a, const FRect* r) {
  if (r == nullptr) return {0, a.height, 0, a.width, false};
  Region g;
  g.r0 = std::max(0, RegionEdge(r->top, a.height));
  g.r1 = std::min(a.height, RegionEdge(r->bottom, a.height));
  g.c0 = std::max(0, RegionEdge(r->left, a.width));
  g.c1 = std::min(a.width, RegionEdge(r->right, a.width));
  g.centred = a.storageMode == ReciprocalSpaceStorage;
  return g;
}

// Calls f(element) for each pixel of the region, row by row; element points
// at the value (real) or at the (re, im) pair (complex).
template <typename F>
void forEachInRegion(const TArray& a, const Region& g, F f) {
  const int fpe = a.isComplex ? 2 : 1;
  for (int y = g.r0; y < g.r1; ++y) {
    const int row = g.centred ? centredRow(y, a.height) : y;
    const float* base = a.data + int64_t(row) * a.width * fpe;
    if (!g.centred) {
      for (int x = g.c0; x < g.c1; ++x) f(base + x * fpe);
    } else {
      for (int x = g.c0; x < g.c1; ++x) f(base + centredColumn(x, a.width) * fpe);
    }
  }
}

inline float modulus(const float* z) { return std::sqrt(z[0] * z[0] + z[1] * z[1]); }

// The value of an element for the plain statistics: the float itself, or the
// single-precision modulus of a complex element.
template <bool Complex>
inline float valueOf(const float* e) {
  if constexpr (Complex) return modulus(e);
  else return e[0];
}

template <typename F>
void forEachValue(const TArray& a, const Region& g, F f) {
  if (a.isComplex) forEachInRegion(a, g, [&](const float* e) { f(valueOf<true>(e)); });
  else forEachInRegion(a, g, [&](const float* e) { f(valueOf<false>(e)); });
}

struct Extremes {
  float min = kMinStart, max = kMaxStart;
  void add(float v) {
    if (v < min) min = v;
    if (v > max) max = v;
  }
};

Extremes extremesOf(const TArray& a, const Region& g) {
  Extremes e;
  forEachValue(a, g, [&](float v) { e.add(v); });
  return e;
}

double sumOf(const TArray& a, const Region& g) {
  double sum = 0.0;
  forEachValue(a, g, [&](float v) { sum += v; });
  return sum;
}

// Whole-array extremes of the buffer: the plain minimum and maximum of the
// floats of a real array, of the moduli of a complex one.
Extremes wholeExtremes(const TArray& a) {
  Extremes e;
  if (!a.isComplex) {
    // Plain minimum and maximum of the floats; a NaN never enters.
    const float inf = std::numeric_limits<float>::infinity();
    const ValueRange range = RangeOfValues(a.data, a.count, {inf, -inf});
    if (range.least <= range.largest) e = {range.least, range.largest};
    return e;
  }
  for (int i = 0; i < a.count; ++i) e.add(modulus(a.data + 2 * i));
  return e;
}

double wholeRealSum(const TArray& a) {
  double sum = 0.0;
  for (int i = 0; i < a.count; ++i) sum += a.data[i];
  return sum;
}

// Per-component accumulation over a region of a complex array.
template <typename F>
void forEachComplexInRegion(const TArray& a, const Region& g, F f) {
  forEachInRegion(a, g, [&](const float* e) { f(e[0], e[1]); });
}

// Scans rows, then columns, in stored order for the value that beats all
// before it (strictly, so the first occurrence wins); its column and row go
// to *x and *y. An empty array gives the start value at (0, 0).
template <typename Beats>
float scanForPosition(const TArray& a, float start, Beats beats, int* x, int* y) {
  float best = start;
  int bx = 0, by = 0;
  const int fpe = a.isComplex ? 2 : 1;
  for (int row = 0; row < a.height; ++row)
    for (int col = 0; col < a.width; ++col) {
      const float* e = a.data + (int64_t(row) * a.width + col) * fpe;
      const float v = a.isComplex ? modulus(e) : e[0];
      if (beats(v, best)) {
        best = v;
        bx = col;
        by = row;
      }
    }
  *x = bx;
  *y = by;
  return best;
}

void reportUnequal(const char* what, const TArray& a, const TArray& b) {
  char text[256];
  std::snprintf(text, sizeof text, "Trying to %s two arrays of unequal size [%d,%d] [%d,%d]", what, a.width, a.height,
                b.width, b.height);
  PutMessage(text);
}

} // namespace

// ---- extremes -----------------------------------------------------------------

float TArray::Min(FRect* r) {
  if (r != nullptr) return extremesOf(*this, regionOf(*this, r)).min;
  cachedMin = kMinStart;
  cachedMin = wholeExtremes(*this).min;
  return cachedMin;
}

float TArray::Max(FRect* r) {
  if (r != nullptr) return extremesOf(*this, regionOf(*this, r)).max;
  if (held(cachedMax)) return cachedMax;
  cachedMax = kMaxStart;
  cachedMax = wholeExtremes(*this).max;
  return cachedMax;
}

std::pair<double, double> TArray::MinMax(FRect* r) {
  if (r != nullptr) {
    const Extremes e = extremesOf(*this, regionOf(*this, r));
    return {e.min, e.max};
  }
  const Extremes e = wholeExtremes(*this);
  cachedMin = e.min;
  cachedMax = e.max;
  return {e.min, e.max};
}

float TArray::Min(int* x, int* y) {
  cachedMin = scanForPosition(*this, kMinStart, [](float v, float best) { return v < best; }, x, y);
  return cachedMin;
}

float TArray::Max(int* x, int* y) {
  cachedMax = scanForPosition(*this, kMaxStart, [](float v, float best) { return v > best; }, x, y);
  return cachedMax;
}

// ---- mean, deviation, RMS, sum ------------------------------------------------

double TArray::Mean(FRect* r) {
  if (r != nullptr) {
    const Region g = regionOf(*this, r);
    return sumOf(*this, g) / double(g.pixels());
  }
  if (held(cachedMean)) return cachedMean;
  const double n = double(width) * double(height);
  // A real array's mean is the single-precision mean of its floats.
  cachedMean = isComplex ? sumOf(*this, regionOf(*this, nullptr)) / n : double(float(wholeRealSum(*this) / n));
  return cachedMean;
}

double TArray::Stdv(FRect* r) {
  if (r == nullptr && held(cachedStdv)) return cachedStdv;
  const float m = float(Mean(r));
  const Region g = regionOf(*this, r);
  double s = 0.0;
  if (isComplex) {
    forEachValue(*this, g, [&](float v) {
      const double d = double(v) - double(m);
      s += d * d;
    });
  } else {
    forEachValue(*this, g, [&](float v) {
      const float d = v - m;
      s += double(d) * double(d);
    });
  }
  const double divisor = r == nullptr ? double(width) * double(height) : g.spanProduct();
  const double result = std::sqrt(s / divisor);
  if (r == nullptr) cachedStdv = result;
  return result;
}

double TArray::RMS(FRect* r) {
  const Region g = regionOf(*this, r);
  double s = 0.0;
  forEachValue(*this, g, [&](float v) { s += double(v) * double(v); });
  const double divisor = r == nullptr ? double(width) * double(height) : g.spanProduct();
  return std::sqrt(s / divisor);
}

double TArray::Sum() {
  if (!isComplex) return double(float(wholeRealSum(*this)));
  return sumOf(*this, regionOf(*this, nullptr));
}

// ---- per-component statistics of complex arrays -------------------------------

Cmplx TArray::CMin(FRect* r) {
  double re = kMinStart, im = kMinStart;
  forEachComplexInRegion(*this, regionOf(*this, r), [&](float a, float b) {
    if (a < re) re = a;
    if (b < im) im = b;
  });
  return {float(re), float(im)};
}

Cmplx TArray::CMax(FRect* r) {
  double re = kMaxStart, im = kMaxStart;
  forEachComplexInRegion(*this, regionOf(*this, r), [&](float a, float b) {
    if (a > re) re = a;
    if (b > im) im = b;
  });
  return {float(re), float(im)};
}

Cmplx TArray::CMean(FRect* r) {
  const Region g = regionOf(*this, r);
  double re = 0.0, im = 0.0;
  forEachComplexInRegion(*this, g, [&](float a, float b) {
    re += a;
    im += b;
  });
  const double n = double(g.pixels());
  return {float(re / n), float(im / n)};
}

// Divides by the number of pixels taken, for a region as for the whole array.
Cmplx TArray::CStdv(FRect* r) {
  const Cmplx m = CMean(r);
  const Region g = regionOf(*this, r);
  double re = 0.0, im = 0.0;
  forEachComplexInRegion(*this, g, [&](float a, float b) {
    const float da = a - m.re, db = b - m.im;
    re += double(da * da);
    im += double(db * db);
  });
  const double n = double(g.pixels());
  return {float(std::sqrt(re / n)), float(std::sqrt(im / n))};
}

Cmplx TArray::CRMS(FRect* r) {
  const Region g = regionOf(*this, r);
  double re = 0.0, im = 0.0;
  forEachComplexInRegion(*this, g, [&](float a, float b) {
    re += double(a * a);
    im += double(b * b);
  });
  const double n = double(g.pixels());
  return {float(std::sqrt(re / n)), float(std::sqrt(im / n))};
}

Cmplx TArray::CSum() {
  double re = 0.0, im = 0.0;
  for (int i = 0; i < count; ++i) {
    re += data[2 * i];
    im += data[2 * i + 1];
  }
  return {float(re), float(im)};
}

// ---- element-wise extremes with another array ------------------------------------

void TArray::Min(TArray* other) {
  if (other->count != count) {
    reportUnequal("take the minimum of", *this, *other);
    return;
  }
  for (int i = 0; i < count; ++i)
    if (other->data[i] < data[i]) data[i] = other->data[i];
}

void TArray::Max(TArray* other) {
  if (other->count != count) {
    reportUnequal("take the maximum of", *this, *other);
    return;
  }
  for (int i = 0; i < count; ++i)
    if (other->data[i] > data[i]) data[i] = other->data[i];
}

// ---- sorting and median -----------------------------------------------------------

// Shell sort, ascending, in place; a pair that does not compare (NaN) is exchanged.
void sort(float* p, int n) {
  for (int gap = n / 2; gap > 0; gap /= 2)
    for (int i = gap; i < n; ++i)
      for (int j = i - gap; j >= 0; j -= gap) {
        if (p[j + gap] >= p[j]) break;
        std::swap(p[j], p[j + gap]);
      }
}

void TArray::Sort() { ::sort(data, count); }

// With skipZeros the zeros at the front of the sorted values are left out;
// no value left to pick gives 0.
float TArray::Median(bool skipZeros) {
  const int n = count;
  if (n == 0) return 0.0f;
  ArrayWorkBuffer copy(n);
  float* v = copy.get();
  std::memcpy(v, data, size_t(n) * sizeof(float));
  ::sort(v, n);
  int first = 0;
  if (skipZeros)
    while (first < n && v[first] == 0.0f) ++first;
  const int m = n - first;
  if (m == 0) return 0.0f;
  if (m % 2 == 1) return v[first + m / 2];
  return (v[first + m / 2 - 1] + v[first + m / 2]) * 0.5f;
}

// ---- products ----------------------------------------------------------------------

double TArray::VectorLength() const { return std::sqrt(double(AV_vsumsq(data, long(FloatCount())))); }

double DotProduct(const TArray* a, const TArray* b) {
  if (a->isComplex != b->isComplex) return 0.0;
  if (a->count != b->count) {
    reportUnequal("form the dot product of", *a, *b);
    return 0.0;
  }
  if (!a->isComplex) {
    double sum = 0.0;
    for (int i = 0; i < a->count; ++i) sum += double(a->data[i] * b->data[i]);
    return sum;
  }
  float sre = 0.0f, sim = 0.0f;
  for (int i = 0; i < a->count; ++i) {
    const float ar = a->data[2 * i], ai = a->data[2 * i + 1], br = b->data[2 * i], bi = b->data[2 * i + 1];
    sre += ar * br + ai * bi;
    sim += ai * br - ar * bi;
  }
  return double(std::sqrt(sre * sre + sim * sim));
}

void TArray::circularAutoCorrelation() {
  const float s = AV_vsumsq(data, long(FloatCount()));
  FFT();
  const float scale = float(1.0 / std::sqrt(double(s)));
  VectorScalarMultiply(data, scale, data, long(FloatCount()));
  AV_vmulvconjugate(data, count, data);
  IFFT(false, true);
}

void TArray::AutoCorrelation() {
  circularAutoCorrelation();
  FlipVertical();
}

void TArray::CentredAutoCorrelation() {
  circularAutoCorrelation();
  ConvertStorage(ReciprocalSpaceStorage);
}

// ---- azimuthal average and sum ------------------------------------------------------

void TArray::AzimuthalAverage(float angle) { azimuthal(angle, true); }
void TArray::AzimuthalSum(float angle) { azimuthal(angle, false); }

void TArray::azimuthal(float angle, bool average) {
  float theta = angle;
  DegreeToRad(&theta);
  float sinT = std::sin(theta), cosT = std::cos(theta);
  if (!average && angle == 90.0f) {
    sinT = 1.0f;
    cosT = 0.0f;
  }
  const int cx = width / 2, cy = height / 2;
  const int rings = int(std::min(float(cx) * sinT, float(cy) * sinT) - 1.0f);
  const int fpe = isComplex ? 2 : 1;
  auto radius = [&](int x, int y) {
    const float dx = float(x - cx), dy = float(y - cy);
    const float u = dx + dy * cosT, v = dy * sinT;
    return std::sqrt(u * u + v * v);
  };
  if (rings <= 0) {
    // No ring fits: every pixel lies outside.
    std::memset(data, 0, size_t(FloatCount()) * sizeof(float));
    return;
  }
  // One entry more than there are rings, so that the interpolation at the
  // outermost radius may read its (zero-weighted) outer neighbour.
  std::vector<float> sums;
  std::vector<int64_t> counts;
  try {
    sums.assign(size_t(rings + 1) * fpe, 0.0f);
    if (average) counts.assign(size_t(rings + 1), 0);
  } catch (const std::bad_alloc&) {
    throw AllocationFailure(int64_t(rings + 1) * (int64_t(fpe) * int64_t(sizeof(float)) +
                                                  (average ? int64_t(sizeof(int64_t)) : 0)));
  }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const float* e = data + (int64_t(y) * width + x) * fpe;
      const int k = int(double(radius(x, y)) + 0.5);
      if (k >= rings) continue;
      const bool counts_ = isComplex ? e[0] * e[0] + e[1] * e[1] > 0.0f : e[0] > 0.0f;
      if (!counts_) continue;
      if (average) ++counts[size_t(k)];
      for (int part = 0; part < fpe; ++part) sums[size_t(k) * fpe + part] += e[part];
    }
  if (average)
    for (int k = 0; k < rings; ++k)
      if (counts[size_t(k)] > 0)
        for (int part = 0; part < fpe; ++part) sums[size_t(k) * fpe + part] /= float(counts[size_t(k)]);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      float* e = data + (int64_t(y) * width + x) * fpe;
      const float r = radius(x, y);
      if (r > float(rings - 1)) {
        for (int part = 0; part < fpe; ++part) e[part] = 0.0f;
        continue;
      }
      const int k = int(r);
      const float f = r - float(k);
      if (!isComplex) e[0] = float((1.0 - double(f)) * double(sums[size_t(k)]) + double(f) * double(sums[size_t(k) + 1]));
      else
        for (int part = 0; part < 2; ++part)
          e[part] = (1.0f - f) * sums[size_t(k) * 2 + part] + f * sums[size_t(k + 1) * 2 + part];
    }
}
