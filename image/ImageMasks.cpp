// Operations that weight an image's pixels by a pattern or transform each
// pixel by itself: apodisation windows, annular masks, the masks drawn on a
// window, feathering towards the mean, selections, pointwise functions and
// spherical Bessel images. All work in place on the pixel array.

#include "image/ImageMasks.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/PiConstants.h"
#include "image/TImage.h"
#include "image/TMask.h"
#include "image/TSelection.h"

namespace {

// Squared distance of pixel (x, y) from the centre (x − W/2, y − H/2) of an
// array in real-space storage, or from the zero frequency of one in FFT order.
struct Distances {
  int w, h;
  bool frequency;
  int dx(int x) const { return frequency ? (x <= w / 2 ? x : x - w) : x - w / 2; }
  int dy(int y) const { return frequency ? (y <= h / 2 ? y : y - h) : y - h / 2; }
  int64_t r2(int x, int y) const {
    const int64_t u = dx(x), v = dy(y);
    return u * u + v * v;
  }
};

Distances distancesOf(const TArray& a) { return {a.width, a.height, a.storageMode == ReciprocalSpaceStorage}; }

// Multiplies pixel i (both parts of a complex pixel) by f.
void scalePixel(TArray& a, int64_t i, float f) {
  if (a.isComplex) {
    a.data[2 * i] *= f;
    a.data[2 * i + 1] *= f;
  } else {
    a.data[i] *= f;
  }
}

// Multiplies every pixel by wx[x] · wy[y] about the array's minimum m:
// m is subtracted (from the real parts) and added back afterwards.
void separableWindowAboutMinimum(TArray& a, const std::vector<float>& wx, const std::vector<float>& wy) {
  const float m = a.Min();
  a -= m;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) scalePixel(a, int64_t(y) * a.width + x, wx[size_t(x)] * wy[size_t(y)]);
  a += m;
}

float sinSquare(double angle) {
  const double s = std::sin(angle);
  return float(s * s);
}

// The factor of the disc of radius inner with a cosine edge of width edge
// at squared distance r2 from the centre: 1 inside, 0 beyond the edge.
float circularFactor(int64_t r2, int inner, int edge) {
  const int64_t outer2 = int64_t(inner + edge) * (inner + edge), inner2 = int64_t(inner) * inner;
  if (r2 > outer2) return 0.0f;
  if (r2 <= inner2) return 1.0f;
  return float(std::cos((std::sqrt(double(r2)) - inner) * kPi / (2.0 * edge)));
}

// The disc of radius a with a cosine edge of width b (see TImage::Mask).
void circularWindow(TArray& a, int inner, int edge) {
  const Distances d = distancesOf(a);
  if (d.frequency) {
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) {
        const float q = circularFactor(d.r2(x, y), inner, edge);
        if (q != 1.0f) scalePixel(a, int64_t(y) * a.width + x, q * q);
      }
    return;
  }
  if (!a.isComplex) {
    const float m = a.Min();
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) {
        const float q = circularFactor(d.r2(x, y), inner, edge);
        float& v = a.data[int64_t(y) * a.width + x];
        if (q == 0.0f) v = m;
        else if (q != 1.0f) v = m + (v - m) * q;
      }
    return;
  }
  // Complex in real space: the modulus is windowed about its minimum, the phase kept.
  Cmplx* z = a.ComplexData();
  float m = INFINITY;
  for (int i = 0; i < a.count; ++i) m = std::min(m, std::hypot(z[i].re, z[i].im));
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const float q = circularFactor(d.r2(x, y), inner, edge);
      Cmplx& c = z[int64_t(y) * a.width + x];
      float modulus = std::hypot(c.re, c.im);
      const float phase = std::atan2(c.im, c.re);
      if (q == 0.0f) modulus = m;
      else if (q != 1.0f) modulus = m + (modulus - m) * q;
      c.re = modulus * std::cos(phase);
      c.im = modulus * std::sin(phase);
    }
}

// Sets every pixel the test selects to zero (both parts); for a Fourier
// image the pixel of the centred view is the frequency (x − W/2, y − H/2).
template <class Test>
void zeroWhere(TImage& image, TSelection* selection, Test zeroIt) {
  TArray* a = image.mArray;
  if (!a || !selection) return;
  const int left = int(selection->selectionRect.left), top = int(selection->selectionRect.top);
  const int w = a->width, h = a->height;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      QPointF p(left + x, top + y);
      if (!zeroIt(selection->IsInside(p, false))) continue;
      if (image.mRealSpace) {
        const int64_t i = int64_t(y) * w + x;
        scalePixel(*a, i, 0.0f);
      } else {
        float* v = a->GetRealHK(x - w / 2, y - h / 2);
        v[0] = 0.0f;
        if (a->isComplex) v[1] = 0.0f;
      }
    }
}

// Applies f to every real value, or to both parts of every complex value.
template <class F>
void forEachValue(TArray& a, F f) {
  const int64_t n = a.FloatCount();
  for (int64_t i = 0; i < n; ++i) a.data[i] = f(a.data[i]);
}

// Pixels of the spherical Bessel function f of order n (0 to 3) at
// a + r·|b − a|/W, r the centred distance of the pixel.
void besselImage(TImage& image, int n, float a, float b, double (*f)(int, double)) {
  TArray* array = image.mArray;
  if (array && n >= 0 && n <= 3) {
    const int w = array->width, h = array->height, fpe = array->isComplex ? 2 : 1;
    const float step = std::fabs(b - a) / float(w);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const float dx = float(x - w / 2), dy = float(y - h / 2);
        const float r = std::sqrt(dx * dx + dy * dy);
        array->data[(int64_t(y) * w + x) * fpe] = float(f(n, double(a + r * step)));
      }
  }
  if (array) array->InvalidateStatistics();
  image.Update(true);
}

}  // namespace

// ---- windows ------------------------------------------------------------------------------

std::vector<float> SeparableMaskWeights(int type, int n) {
  std::vector<float> w(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    w[size_t(i)] = type == kCosineMask ? sinSquare(kPi * (i + 1) / (n + 1)) : sinSquare(kPi * i / n);
  return w;
}

void TImage::Mask(int type, short innerRadius, short edgeWidth) {
  if (!mArray || mArray->count == 0) return;
  TArray& a = *mArray;
  const int w = a.width, h = a.height;
  if (type == kCosineMask || type == kHanningMask) {
    separableWindowAboutMinimum(a, SeparableMaskWeights(type, w), SeparableMaskWeights(type, h));
  } else if (type == kCircularMask) {
    circularWindow(a, innerRadius, edgeWidth);
  } else {
    return;
  }
  a.InvalidateStatistics();
}

TImage* MaskWindowImage(int type, int width, int height, short radius, short edgeWidth) {
  auto* image = new TImage(width, height, nullptr, 90.0f, FloatData);
  TArray& a = *image->mArray;
  const Distances d = distancesOf(a);
  const std::vector<float> wx = SeparableMaskWeights(type, width), wy = SeparableMaskWeights(type, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      a.data[int64_t(y) * width + x] =
          type == kCircularMask ? circularFactor(d.r2(x, y), radius, edgeWidth) : wx[size_t(x)] * wy[size_t(y)];
  a.InvalidateStatistics();
  return image;
}

void TImage::ApplyAnnularMask(short innerRadius, short outerRadius, short edgeWidth, bool opaque, bool keepZero) {
  if (!mArray || mArray->count == 0) return;
  TArray& a = *mArray;
  const int64_t ra = innerRadius, rb = outerRadius, e = edgeWidth;
  const int64_t A = ra * ra, B = rb * rb;
  const int64_t G = e != 0 ? std::max<int64_t>(0, ra - e) * std::max<int64_t>(0, ra - e) : A;
  const int64_t o = std::min<int64_t>(rb + e, a.width - 1);
  const int64_t O = o * o;
  const double f = e != 0 ? kPi / (4.0 * double(e)) : 0.0;
  auto cos2 = [&](double t) {
    const double c = std::cos(t * f);
    return float(c * c);
  };
  const Cmplx origin = a.isComplex ? a.ComplexData()[0] : Cmplx{a.data[0], 0.0f};
  const Distances d = distancesOf(a);
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const int64_t r2 = d.r2(x, y), i = int64_t(y) * a.width + x;
      const double r = std::sqrt(double(r2));
      if (opaque) {
        if (r2 > A && r2 < B) scalePixel(a, i, 0.0f);
        else if (r2 > B && r2 < O) scalePixel(a, i, 1.0f - cos2(r - double(rb)));
        else if (r2 > G && r2 < A) scalePixel(a, i, 1.0f - cos2(double(ra) - r));
      } else {
        if (r2 > O || r2 < G) scalePixel(a, i, 0.0f);
        else if (r2 > B) scalePixel(a, i, cos2(r - double(rb)));
        else if (r2 < A) scalePixel(a, i, cos2(double(ra) - r));
      }
    }
  if (keepZero) {
    if (a.isComplex) a.ComplexData()[0] = origin;
    else a.data[0] = origin.re;
  }
  a.InvalidateStatistics();
}

TArray* CombineMasks(TDisplayObjectList* list, TImage* image, int* count) {
  if (count) *count = 0;
  if (!list || !image || list->count <= 0) return nullptr;
  // One running sum per kind of mask: circle, spot, lattice, wedge, line.
  std::unique_ptr<TArray> sums[5];
  TMask* onlyMask = nullptr;
  int masks = 0;
  for (int index = 0; index < list->count; ++index) {
    TObject* object = list->GetListObject(index);
    if (!object || object->GetType() != FourCharCode("mask")) continue;
    TMask* m = static_cast<TMask*>(object);
    ++masks;
    onlyMask = m;
    std::unique_ptr<TArray> weights(m->GetMask(image));
    if (!weights || m->kind > kLineMaskKind) continue;
    std::unique_ptr<TArray>& sum = sums[m->kind];
    if (sum) *sum += *weights;
    else sum = std::move(weights);
  }
  if (count) *count = masks;
  if (masks == 0) return nullptr;
  if (masks == 1) return onlyMask->GetMask(image);
  auto product = std::make_unique<TArray>(image->mWidth, image->mHeight, RealArraySpace);
  *product = 1.0f;
  // Spot and lattice masks unite with each other.
  if (sums[kSpotMaskKind] && sums[kLatticeMaskKind]) *sums[kSpotMaskKind] += *sums[kLatticeMaskKind];
  else if (sums[kLatticeMaskKind]) sums[kSpotMaskKind] = std::move(sums[kLatticeMaskKind]);
  for (int kind : {kSpotMaskKind, kWedgeMaskKind, kCircleMaskKind, kLineMaskKind})
    if (sums[kind]) product->Min(sums[kind].get());
  return product.release();
}

void TImage::ApplyMasksFromImage(TImage* other) {
  if (!other || !mArray || !other->mArray) return;
  TObjectWindow* window = other->GetWindow();
  if (!window) return;
  if (other->mArray->width != mWidth || other->mArray->height != mHeight) return;
  std::unique_ptr<TArray> product(CombineMasks(window->GetDisplayList(), this));
  if (!product) return;
  *mArray *= *product;
  mData = mArray->data;
  mArray->InvalidateStatistics();
}

// ---- feathering ------------------------------------------------------------------------------

void TImage::cosineToMean(float borderPercent) {
  if (!mArray || mArray->count == 0) return;
  TArray& a = *mArray;
  const int w = a.width, h = a.height, fpe = a.isComplex ? 2 : 1;
  const int bx = inear(float(w) * borderPercent / 100.0f), by = inear(float(h) * borderPercent / 100.0f);
  const int hx = bx / 2, hy = by / 2;
  const double mean = a.Mean();
  mMean = mean;
  const float d = float(mean);
  auto value = [&](int x, int y) -> float& { return a.data[(int64_t(y) * w + x) * fpe]; };
  // Ramps along one line of n values: the outer hb values become the mean,
  // the next hb rise from the mean to the data, mirrored at the far end.
  auto feather = [&](int n, int b, int hb, auto at) {
    if (b < 2 || 2 * hb > n) return;
    for (int k = 0; k < hb; ++k) {
      at(k) = d;
      at(n - hb + k) = d;
    }
    for (int k = 0; k < hb; ++k) {
      const float c = std::cos(2.0f * float(kPi) * float(k) / float(b));
      float& rise = at(hb + k);
      rise = d + (rise - d) * 0.5f * (1.0f - c);
      float& fall = at(n - 2 * hb + k);
      fall = d + (fall - d) * 0.5f * (1.0f + c);
    }
  };
  for (int y = 0; y < h; ++y) feather(w, bx, hx, [&](int x) -> float& { return value(x, y); });
  for (int x = 0; x < w; ++x) feather(h, by, hy, [&](int y) -> float& { return value(x, y); });
  a.InvalidateStatistics();
}

void TImage::cosineToMean(TRect& keep, int rampWidth) {
  if (!mArray || mArray->count == 0 || rampWidth < 0) return;
  TArray& a = *mArray;
  const int w = a.width, h = a.height, fpe = a.isComplex ? 2 : 1, n = rampWidth;
  FRect fraction;
  fraction.left = double(keep.left) / w;
  fraction.right = double(keep.right) / w;
  fraction.top = double(keep.top) / h;
  fraction.bottom = double(keep.bottom) / h;
  const float d = float(a.Mean(&fraction));
  std::vector<float> up(static_cast<size_t>(n)), down(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) {
    const float c = std::cos(float(j) * float(kPi) / float(n));
    up[size_t(j)] = (1.0f - c) / 2.0f;
    down[size_t(j)] = (1.0f + c) / 2.0f;
  }
  auto value = [&](int x, int y) -> float& { return a.data[(int64_t(y) * w + x) * fpe]; };
  // One line of length size kept between low and high.
  auto feather = [&](int size, int low, int high, auto at) {
    const int first = std::max(n, low), last = std::min(high, size - n);
    for (int i = 0; i < size; ++i)
      if (i < first || i >= last) at(i) = d;
    for (int j = 0; j < n; ++j) {
      const int rise = first + j, fall = last - n + j;
      if (rise >= 0 && rise < size) at(rise) = d + (at(rise) - d) * up[size_t(j)];
      if (fall >= 0 && fall < size) at(fall) = d + (at(fall) - d) * down[size_t(j)];
    }
  };
  for (int y = 0; y < h; ++y) feather(w, keep.left, keep.right, [&](int x) -> float& { return value(x, y); });
  for (int x = 0; x < w; ++x) feather(h, keep.top, keep.bottom, [&](int y) -> float& { return value(x, y); });
  a.InvalidateStatistics();
}

// ---- weights, complex images, selections --------------------------------------------------------

void TImage::mask(TArray* weights) {
  if (!mArray || !weights) return;
  *mArray *= *weights;
  mData = mArray->data;
  mIsComplex = mArray->isComplex;
  mArray->InvalidateStatistics();
  Update(true);
}

bool TImage::complex(TImage& real, TImage& imaginary) {
  if (!mArray || !real.mArray || !imaginary.mArray) return false;
  const TArray& re = *real.mArray;
  const TArray& im = *imaginary.mArray;
  if (re.count != mArray->count || im.count != mArray->count) {
    PutMessage("Images need to have the same dimensions");
    return false;
  }
  if (re.isComplex || im.isComplex) {
    PutMessage("Images need to be real");
    return false;
  }
  promoteToComplex();
  Cmplx* z = mArray->ComplexData();
  for (int k = 0; k < mArray->count; ++k) z[k] = Cmplx{re.data[k], im.data[k]};
  mArray->InvalidateStatistics();
  Update(true);
  return true;
}

void TImage::ZeroOutsideSelection(TSelection* selection) {
  zeroWhere(*this, selection, [](bool inside) { return !inside; });
}

void TImage::ZeroInsideSelection(TSelection* selection) {
  zeroWhere(*this, selection, [](bool inside) { return inside; });
}

// ---- pointwise functions -------------------------------------------------------------------------

void TImage::Invert() {
  if (mArray) forEachValue(*mArray, [](float v) { return 0.0f - v; });
}

void TImage::Negate() {
  if (!mArray) return;
  forEachValue(*mArray, [](float v) { return -v; });
  mArray->InvalidateStatistics();
  Update(true);
}

void TImage::Inverse() {
  if (!mArray) return;
  if (mArray->isComplex) {
    Cmplx* z = mArray->ComplexData();
    for (int i = 0; i < mArray->count; ++i) {
      const float n = z[i].re * z[i].re + z[i].im * z[i].im;
      if (n != 0.0f) z[i] = Cmplx{z[i].re / n, -z[i].im / n};
    }
  } else {
    forEachValue(*mArray, [](float v) { return v != 0.0f ? 1.0f / v : v; });
  }
  mArray->InvalidateStatistics();
  Update(true);
}

void TImage::round() {
  if (!mArray || mArray->isComplex) return;
  forEachValue(*mArray, [](float v) { return float(inear(v)); });
  mArray->InvalidateStatistics();
  Update(true);
}

void TImage::trunc() {
  if (!mArray || mArray->isComplex) return;
  // Through a 32-bit integer; values beyond its range are truncated as floats.
  forEachValue(*mArray, [](float v) { return std::fabs(v) < 2147483520.0f ? float(int32_t(v)) : std::trunc(v); });
  mArray->InvalidateStatistics();
  Update(true);
}

void TImage::factorial() {
  if (!mArray || mArray->isComplex) return;
  round();
  forEachValue(*mArray, [](float v) { return FactorialOfNearest(v); });

  mArray->InvalidateStatistics();
  Update(true);
}

void TImage::BesselJ(int order, float start, float end) { besselImage(*this, order, start, end, sphericaljn); }

void TImage::BesselY(int order, float start, float end) { besselImage(*this, order, start, end, sphericalyn); }
