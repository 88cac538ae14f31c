// Operations that combine arrays of different sizes: cutting windows out of
// periodic arrays, multiplying a small array by a (shifted) window of a large
// periodic one, FFT convolution with zero padding, and a few conversions and
// sorts used by the script language.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/numeric/ArrayIndexing.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "core/numeric/VectorMath.h"

namespace {

ArraySpace spaceOf(bool complex) { return complex ? ComplexArraySpace : RealArraySpace; }

void reportProductMismatch(const TArray& a, const TArray& out) {
  char text[256];
  std::snprintf(text, sizeof text, "Trying to multiply two arrays of unequal size [%d,%d] * [%d,%d]", a.width, a.height,
                out.width, out.height);
  PutMessage(text);
}

// Makes out ready to receive a product of a's size: out may be a itself,
// which then turns complex when the product is complex. False (after a
// message) when out is another array of a different element count.
bool prepareProductTarget(TArray* a, TArray* out, bool complexResult) {
  if (out == a) {
    if (complexResult) a->MakeComplex();
    return true;
  }
  if (out->count != a->count) {
    reportProductMismatch(*a, *out);
    return false;
  }
  if (complexResult) out->MakeComplex();
  else out->MakeReal();
  return true;
}

// out[j] = a[j] * window[j] for one row of n elements, by the kinds of a and
// the window (the output is complex when either is).
void multiplyRow(const float* a, bool aComplex, const float* window, bool windowComplex, float* out, long n) {
  if (aComplex && windowComplex) CVectorCVectorMultiply(a, window, out, n);
  else if (aComplex) CVectorRVectorMultiply(a, window, out, n);
  else if (windowComplex) CVectorRVectorMultiply(window, a, out, n);
  else VectorVectorMultiply(a, window, out, n);
}

// Places src into dst (already sized and cleared) with its element (0, 0) at
// (left, top), wrapping around dst's edges.
void placeWrapped(const TArray& src, TArray& dst, int left, int top) {
  const int fpe = src.isComplex ? 2 : 1;
  for (int y = 0; y < src.height; ++y) {
    float* row = dst.data + int64_t(positiveModulo(top + y, dst.height)) * dst.width * fpe;
    for (int x = 0; x < src.width; ++x) {
      const int c = positiveModulo(left + x, dst.width);
      for (int part = 0; part < fpe; ++part) row[c * fpe + part] = src.data[(int64_t(y) * src.width + x) * fpe + part];
    }
  }
}

// Inverse transform of the product of the transforms of A and K (same size),
// into A, divided by its element count. A complex input keeps a complex result.
void multiplyTransforms(TArray& A, TArray& K, bool keepComplex) {
  A.FFT();
  K.FFT();
  A *= K;
  A.IFFT(keepComplex, true);
}

} // namespace

convolutionMode ConvolutionModeFromName(const char* shape) {
  if (shape != nullptr && std::strcmp(shape, "full") == 0) return fullConvolution;
  if (shape != nullptr && std::strcmp(shape, "same") == 0) return sameConvolution;
  return circularConvolution;
}

// ---- windows of periodic arrays ---------------------------------------------

void CopyWrappedRect(const TArray& src, const TRect& r, TArray& dst) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0 || src.count == 0) return;
  const int fpe = src.isComplex ? 2 : 1;
  if (r.left >= 0 && r.top >= 0 && r.right < src.width && r.bottom < src.height) {
    for (int j = 0; j < h; ++j)
      std::memcpy(dst.data + int64_t(j) * w * fpe, src.data + (int64_t(r.top + j) * src.width + r.left) * fpe,
                  size_t(w) * fpe * sizeof(float));
    return;
  }
  float* out = dst.data;
  for (int i = r.top; i < r.bottom; ++i) {
    const float* row = src.data + int64_t(positiveModulo(i, src.height)) * src.width * fpe;
    for (int c = r.left; c < r.right; ++c, out += fpe)
      for (int part = 0; part < fpe; ++part) out[part] = row[positiveModulo(c, src.width) * fpe + part];
  }
}

void SetSubArray(TArray& src, TRect& r, TArray& dst) {
  const int w = std::max(0, r.right - r.left), h = std::max(0, r.bottom - r.top);
  if (dst.count != w * h || dst.isComplex != src.isComplex) {
    char text[256];
    std::snprintf(text, sizeof text, "Trying to cut a [%d,%d] window into an array of size [%d,%d]", w, h, dst.width,
                  dst.height);
    PutMessage(text);
    return;
  }
  CopyWrappedRect(src, r, dst);
}

void MultiplyArrayCenteredOnXYWithPeriodicArray(TArray* a, TArray* p, int x, int y, TArray* out) {
  const bool complexResult = a->isComplex || p->isComplex;
  if (!prepareProductTarget(a, out, complexResult)) return;
  const int w = a->width, h = a->height, W = p->width, H = p->height;
  const int ox = x - w / 2, oy = y - h / 2;
  const int pfpe = p->isComplex ? 2 : 1, afpe = a->isComplex ? 2 : 1, ofpe = complexResult ? 2 : 1;
  const bool inside = ox >= 0 && oy >= 0 && ox + w < W && oy + h < H;
  std::vector<float> scratch(inside ? 0 : size_t(w) * pfpe);
  for (int i = 0; i < h; ++i) {
    const float* window;
    if (inside) {
      window = p->data + (int64_t(oy + i) * W + ox) * pfpe;
    } else {
      const float* row = p->data + int64_t(positiveModulo(oy + i, H)) * W * pfpe;
      for (int j = 0; j < w; ++j)
        for (int part = 0; part < pfpe; ++part) scratch[size_t(j) * pfpe + part] = row[positiveModulo(ox + j, W) * pfpe + part];
      window = scratch.data();
    }
    multiplyRow(a->data + int64_t(i) * w * afpe, a->isComplex, window, p->isComplex, out->data + int64_t(i) * w * ofpe, w);
  }
}

// ---- shifted product ----------------------------------------------------------

namespace {

struct ShiftedProduct {
  const float* a;
  const float* b;
  float* out;
  int w, h, W, H;
  int x0, y0;
  float fx, fy;
  const int* shear;  // per row of a, or null
};

// One pass over a; the kinds and the kind of shift are template parameters
// so that the inner loop has no branches on them.
template <bool AComplex, bool BComplex, bool Fractional>
void shiftedProduct(const ShiftedProduct& s) {
  constexpr int af = AComplex ? 2 : 1, bf = BComplex ? 2 : 1, of = (AComplex || BComplex) ? 2 : 1;
  const float gx = 1.0f - s.fx;
  const float gy = float(1.0 - double(s.fy));
  for (int i = 0; i < s.h; ++i) {
    const int r = positiveModulo(i + s.y0 - s.h / 2, s.H);
    const int r1 = r + 1 == s.H ? 0 : r + 1;
    const float* row0 = s.b + int64_t(r) * s.W * bf;
    const float* row1 = s.b + int64_t(r1) * s.W * bf;
    const float* ar = s.a + int64_t(i) * s.w * af;
    float* out = s.out + int64_t(i) * s.w * of;
    auto element = [&](int j, int c, int c1) {
      float sre, sim = 0.0f;
      if constexpr (Fractional) {
        sre = gy * (gx * row0[c * bf] + s.fx * row0[c1 * bf]) + s.fy * (gx * row1[c * bf] + s.fx * row1[c1 * bf]);
        if constexpr (BComplex)
          sim = gy * (gx * row0[c * bf + 1] + s.fx * row0[c1 * bf + 1]) + s.fy * (gx * row1[c * bf + 1] + s.fx * row1[c1 * bf + 1]);
      } else {
        sre = row0[c * bf];
        if constexpr (BComplex) sim = row0[c * bf + 1];
      }
      if constexpr (AComplex && BComplex) {
        const float re = ar[2 * j], im = ar[2 * j + 1];
        out[2 * j] = re * sre - im * sim;
        out[2 * j + 1] = re * sim + im * sre;
      } else if constexpr (AComplex) {
        out[2 * j] = ar[2 * j] * sre;
        out[2 * j + 1] = ar[2 * j + 1] * sre;
      } else if constexpr (BComplex) {
        out[2 * j] = ar[j] * sre;
        out[2 * j + 1] = ar[j] * sim;
      } else {
        out[j] = ar[j] * sre;
      }
    };
    // Runs of columns whose right neighbour is the next column, then the
    // one column whose neighbour wraps to column 0.
    int c = positiveModulo(s.x0 - s.w / 2 - (s.shear ? s.shear[i] : 0), s.W);
    for (int j = 0; j < s.w;) {
      const int run = std::min(s.w - j, s.W - 1 - c);
      for (int t = 0; t < run; ++t) element(j + t, c + t, c + t + 1);
      j += run;
      c += run;
      if (j < s.w && c == s.W - 1) {
        element(j, c, 0);
        ++j;
        c = 0;
      }
    }
  }
}

template <bool AComplex, bool BComplex>
void shiftedProductByShift(const ShiftedProduct& s, bool fractional) {
  if (fractional) shiftedProduct<AComplex, BComplex, true>(s);
  else shiftedProduct<AComplex, BComplex, false>(s);
}

// A shift within 0.1 of an integer is that integer; any other splits into
// floor and a fraction in 0 .. 1.
SplitShift shiftOf(float v) {
  const int n = inear(v);
  if (std::fabs(v - float(n)) < 0.1f) return {n, 0.0};
  return splitShift(v);
}

} // namespace

void MultiplyShiftedArrays(TArray* a, TArray* b, float x, float y, float angle, TArray* out) {
  const bool complexResult = a->isComplex || b->isComplex;
  if (b->count == 0 || !prepareProductTarget(a, out, complexResult)) return;
  const SplitShift sx = shiftOf(x), sy = shiftOf(y);
  std::vector<int> shear;
  if (angle != 90.0f) {
    float radians = angle;
    DegreeToRad(&radians);
    const double cotangent = double(std::cos(radians)) / double(std::sin(radians));
    shear.resize(size_t(a->height));
    for (int i = 0; i < a->height; ++i) shear[size_t(i)] = int(float(double(i - a->height / 2) * cotangent));
  }
  const ShiftedProduct s{a->data, b->data, out->data, a->width, a->height, b->width, b->height, sx.whole, sy.whole,
                         float(sx.fraction), float(sy.fraction), shear.empty() ? nullptr : shear.data()};
  const bool fractional = sx.fraction != 0.0 || sy.fraction != 0.0;
  if (a->isComplex && b->isComplex) shiftedProductByShift<true, true>(s, fractional);
  else if (a->isComplex) shiftedProductByShift<true, false>(s, fractional);
  else if (b->isComplex) shiftedProductByShift<false, true>(s, fractional);
  else shiftedProductByShift<false, false>(s, fractional);
}

// ---- padding and convolution ----------------------------------------------------

TArray pad(const TArray& src, int newWidth, int newHeight, float value) {
  TArray result(newWidth, newHeight, spaceOf(src.isComplex));
  const int fpe = src.isComplex ? 2 : 1;
  for (int i = 0; i < result.count; ++i) result.data[int64_t(i) * fpe] = value;
  // Offsets as (new - old)/2, one more for an odd source size, but never so
  // far that the source would leave the new array.
  int mx = (newWidth - src.width) / 2 + (src.width % 2 == 1 ? 1 : 0);
  int my = (newHeight - src.height) / 2 + (src.height % 2 == 1 ? 1 : 0);
  mx = std::max(0, std::min(mx, newWidth - src.width));
  my = std::max(0, std::min(my, newHeight - src.height));
  const int columns = std::min(src.width, newWidth), rows = std::min(src.height, newHeight);
  for (int y = 0; y < rows; ++y)
    std::memcpy(result.data + (int64_t(my + y) * newWidth + mx) * fpe, src.data + int64_t(y) * src.width * fpe,
                size_t(columns) * fpe * sizeof(float));
  return result;
}

// The full linear convolution (w + kw - 1) x (h + kh - 1): element (X, Y) is
// the sum over (i, j) of a(i, j) k(X - i, Y - j). Both arrays are placed at
// the origin of zero-padded arrays of the full size, so the circular product
// of their transforms has no wrap-around.
TArray conv2D(const TArray& a, const TArray& k, bool /*centreKernel: the full convolution has no origin to choose*/) {
  const int W = a.width + k.width - 1, H = a.height + k.height - 1;
  if (a.count == 0 || k.count == 0) return TArray(std::max(W, 0), std::max(H, 0), RealArraySpace);
  TArray A(W, H, spaceOf(a.isComplex));
  TArray K(W, H, spaceOf(k.isComplex));
  placeWrapped(a, A, 0, 0);
  placeWrapped(k, K, 0, 0);
  multiplyTransforms(A, K, a.isComplex || k.isComplex);
  return A;
}

TArray conv2(const TArray& a, const TArray& k, convolutionMode mode, bool centreKernel) {
  if (mode == fullConvolution) return conv2D(a, k, centreKernel);
  if (mode == sameConvolution) {
    // The centre part of the full convolution: with a centred kernel the
    // window starts at (kw/2, kh/2), so that kernel element (kw/2, kh/2) is
    // the one that weighs each element itself; otherwise at (0, 0).
    const TArray full = conv2D(a, k, centreKernel);
    const int left = centreKernel ? k.width / 2 : 0, top = centreKernel ? k.height / 2 : 0;
    TArray result(a.width, a.height, spaceOf(full.isComplex));
    const int fpe = full.isComplex ? 2 : 1;
    for (int i = 0; i < a.height && full.count > 0; ++i)
      std::memcpy(result.data + int64_t(i) * a.width * fpe, full.data + (int64_t(top + i) * full.width + left) * fpe,
                  size_t(a.width) * fpe * sizeof(float));
    return result;
  }

  // Circular convolution at a's size. A kernel of a's size is used as it
  // stands (centred storage when centreKernel); a smaller one is padded.
  TArray R(a);
  R.storageMode = RealSpaceStorage;
  R.InvalidateStatistics();
  if (k.width > a.width || k.height > a.height) {
    reportProductMismatch(a, k);
    return R;
  }
  TArray K(a.width, a.height, spaceOf(k.isComplex));
  if (k.width == a.width && k.height == a.height) {
    std::memcpy(K.data, k.data, size_t(k.FloatCount()) * sizeof(float));
    if (centreKernel) K.ShiftOrigin(float(a.width / 2), float(a.height / 2));
  } else if (centreKernel) {
    // Kernel element (kw/2, kh/2) goes to the origin, the rest wraps round.
    placeWrapped(k, K, -(k.width / 2), -(k.height / 2));
  } else {
    K = pad(k, a.width, a.height, 0.0f);
  }
  multiplyTransforms(R, K, a.isComplex || k.isComplex);
  return R;
}

// ---- conversions and sorts ------------------------------------------------------

std::vector<std::vector<double>> toStdVector(TArray& a) {
  std::vector<std::vector<double>> rows(size_t(a.height), std::vector<double>(size_t(a.width)));
  const int fpe = a.isComplex ? 2 : 1;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) rows[size_t(y)][size_t(x)] = a.data[(int64_t(y) * a.width + x) * fpe];
  return rows;
}

namespace {

// Shell sort with halving gaps; a pair is exchanged only when out of order,
// so equal keys never move past each other within a gap chain.
template <typename T, typename Before>
void shellSort(T* v, int n, Before before) {
  for (int gap = n / 2; gap > 0; gap /= 2)
    for (int i = gap; i < n; ++i)
      for (int j = i - gap; j >= 0 && before(v[j + gap], v[j]); j -= gap) std::swap(v[j], v[j + gap]);
}

} // namespace

void sort(double* v, int n, bool ascending) {
  if (ascending) shellSort(v, n, [](double p, double q) { return p < q; });
  else shellSort(v, n, [](double p, double q) { return p > q; });
}

void sort(DCmplx* v, int n, bool ascending) {
  auto norm = [](const DCmplx& z) { return z.re * z.re + z.im * z.im; };
  if (ascending) shellSort(v, n, [&](const DCmplx& p, const DCmplx& q) { return norm(p) < norm(q); });
  else shellSort(v, n, [&](const DCmplx& p, const DCmplx& q) { return norm(p) > norm(q); });
}

// ---- extraction ---------------------------------------------------------------

bool ExtractSubArray(TArray* src, TArray* dst, float x, float y) {
  if (src->isComplex) dst->MakeComplex();
  else dst->MakeReal();
  const int w = dst->width, h = dst->height;
  float ix = x, iy = y;
  if (IsInteger(&ix) && IsInteger(&iy)) {
    const int left = inear(ix) - w / 2, top = inear(iy) - h / 2;
    CopyWrappedRect(*src, TRect(left, top, left + w, top + h), *dst);
    return true;
  }
  const float x0 = x - float(w / 2), y0 = y - float(h / 2);
  if (x0 < 0.0f || y0 < 0.0f || x0 + float(w - 1) > float(src->width - 1) || y0 + float(h - 1) > float(src->height - 1))
    return false;
  const int fpe = src->isComplex ? 2 : 1;
  for (int i = 0; i < h; ++i) {
    const float sy = y0 + float(i);
    const int r0 = int(sy), r1 = std::min(r0 + 1, src->height - 1);
    const double fy = double(sy - float(r0));
    for (int j = 0; j < w; ++j) {
      const float sx = x0 + float(j);
      const int c0 = int(sx), c1 = std::min(c0 + 1, src->width - 1);
      const double fx = double(sx - float(c0));
      for (int part = 0; part < fpe; ++part) {
        auto at = [&](int c, int r) { return double(src->data[(int64_t(r) * src->width + c) * fpe + part]); };
        const double v = bilinearCorners(at(c0, r0), at(c1, r0), at(c0, r1), at(c1, r1), fx, fy);
        dst->data[(int64_t(i) * w + j) * fpe + part] = float(v);
      }
    }
  }
  return true;
}

TArray Inverse(const TArray& a) {
  TArray r(a);
  r.inverse();
  return r;
}
