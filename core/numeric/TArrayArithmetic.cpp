// Arithmetic of TArray: assignment, compound operators with scalars, complex
// scalars, other arrays and kernels, the wrap-around sub-array operator and
// the free operators that return a new array.
//
// Arrays combine element by element when their element counts match (width
// and height are not compared). Mixing real and complex makes the result
// complex. The in-place operators leave storageMode and the cached
// statistics alone; only assignment from another array copies them.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/numeric/ArrayIndexing.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "core/numeric/VectorMath.h"

namespace {

const char* const kAddMismatch = "Trying to add two arrays of unequal size [%d,%d] + [%d,%d]";
const char* const kSubtractMismatch = "Trying to subtract two arrays of unequal size [%d,%d] - [%d,%d]";
const char* const kMultiplyMismatch = "Trying to multiply two arrays of unequal size [%d,%d] * [%d,%d]";
const char* const kDivideMismatch = "Trying to divide two arrays of unequal size [%d,%d] / [%d,%d]";
const char* const kModMismatch = "Trying to perform a mod of two arrays of unequal size [%d,%d] 'ModEqual [%d,%d]";
const char* const kPowerMismatch = "Trying to raise two arrays of unequal size [%d,%d] ^ [%d,%d]";
const char* const kEquateMismatch = "Trying to equate two arrays of unequal size [%d,%d] = [%d,%d]";

void reportMismatch(const char* format, const TArray& a, const TArray& b) {
  char text[256];
  std::snprintf(text, sizeof text, format, a.width, a.height, b.width, b.height);
  PutMessage(text);
}

// Principal power of a complex number with a real exponent.
inline void complexPower(float& re, float& im, float p) {
  const float theta = std::atan2(im, re);
  const float r = std::sqrt(re * re + im * im);
  const float rp = float(std::pow(double(r), double(p)));
  const double angle = double(p) * double(theta);
  re = float(double(rp) * std::cos(angle));
  im = float(double(rp) * std::sin(angle));
}

// Principal power of a complex number with a complex exponent (a, b).
inline void complexPower(float& re, float& im, float a, float b) {
  const float theta = std::atan2(im, re);
  const float r = std::sqrt(re * re + im * im);
  const float m = float(double(std::pow(r, a)) * std::exp(-double(b) * double(theta)));
  const float phi = a * theta + b * std::log(r);
  re = m * std::cos(phi);
  im = m * std::sin(phi);
}

inline float realPower(float v, float p) { return v == 0.0f ? 0.0f : std::pow(v, p); }

// trunc(v) mod n with the sign of the dividend; a zero divisor leaves v.
inline float truncatedModulo(float v, double n) { return n == 0.0 ? v : float(std::fmod(std::trunc(double(v)), n)); }

inline double truncatedDivisor(float v) { return std::trunc(double(v)); }

using VectorOperation = void (*)(const float*, const float*, float*, long);

// Addition or subtraction of matching arrays by kind: real with real, real
// parts of a complex array with a real one, else both complex (a real left
// array turns complex first).
void combineAdditive(TArray& a, const TArray& b, VectorOperation realReal, VectorOperation complexReal,
                     VectorOperation complexComplex) {
  if (!a.isComplex && !b.isComplex) realReal(a.data, b.data, a.data, a.count);
  else if (a.isComplex && !b.isComplex) complexReal(a.data, b.data, a.data, a.count);
  else {
    a.MakeComplex();
    complexComplex(a.data, b.data, a.data, a.count);
  }
}

// A fresh array: storage mode 0, no cached statistics.
TArray& makeFresh(TArray& a) {
  a.storageMode = RealSpaceStorage;
  a.InvalidateStatistics();
  return a;
}

} // namespace

// ---- construction by move ---------------------------------------------------

TArray::TArray(TArray&& src) noexcept
    : data(src.data), cachedMean(src.cachedMean), cachedMin(src.cachedMin), cachedMax(src.cachedMax),
      cachedStdv(src.cachedStdv), count(src.count), width(src.width), height(src.height),
      storageMode(src.storageMode), isComplex(src.isComplex) {
  src.data = nullptr;
  src.count = src.width = src.height = 0;
  src.isComplex = false;
}

bool TArray::matchesForArithmetic(const TArray& b, const char* format) const {
  if (count == b.count) return true;
  reportMismatch(format, *this, b);
  return false;
}

// ---- assignment -------------------------------------------------------------

TArray& TArray::operator=(const Cmplx& z) {
  if (!isComplex) replaceBuffer(AllocateArrayBuffer(2 * int64_t(count)), true);
  Cmplx* c = ComplexData();
  for (int i = 0; i < count; ++i) c[i] = z;
  return *this;
}

TArray& TArray::operator=(const TArray& src) {
  if (&src == this) return *this;
  if (data == nullptr) {
    float* copy = AllocateArrayBuffer(src.FloatCount());
    if (copy) std::memcpy(copy, src.data, size_t(src.FloatCount()) * sizeof(float));
    data = copy;
    width = src.width;
    height = src.height;
    count = src.count;
    isComplex = src.isComplex;
  } else if (count != src.count) {
    reportMismatch(kEquateMismatch, *this, src);
    return *this;
  } else {
    if (isComplex != src.isComplex) replaceBuffer(AllocateArrayBuffer(src.FloatCount()), src.isComplex);
    std::memcpy(data, src.data, size_t(FloatCount()) * sizeof(float));
  }
  cachedMean = src.cachedMean;
  cachedMin = src.cachedMin;
  cachedMax = src.cachedMax;
  cachedStdv = src.cachedStdv;
  storageMode = src.storageMode;
  return *this;
}

// ---- real scalars -----------------------------------------------------------

TArray& TArray::operator+=(float x) {
  if (x == 0.0f) return *this;
  if (isComplex) CVectorScalarAdd(data, x, data, count);
  else VectorScalarAdd(data, x, data, count);
  return *this;
}

TArray& TArray::operator-=(float x) {
  if (x == 0.0f) return *this;
  return *this += -x;
}

TArray& TArray::operator*=(float x) {
  VectorScalarMultiply(data, x, data, long(FloatCount()));
  return *this;
}

TArray& TArray::operator/=(float x) {
  if (x == 0.0f) return *this;
  VectorScalarMultiply(data, 1.0f / x, data, long(FloatCount()));
  return *this;
}

TArray& TArray::operator%=(float x) {
  if (x == 0.0f) return *this;
  const double n = std::trunc(double(x));
  if (n == 0.0) return *this;
  if (!isComplex) {
    for (int i = 0; i < count; ++i) data[i] = truncatedModulo(data[i], n);
    return *this;
  }
  // Each part p of a complex element becomes (trunc(p) mod n) * p.
  for (int64_t i = 0; i < 2 * int64_t(count); ++i) data[i] = truncatedModulo(data[i], n) * data[i];
  return *this;
}

TArray& TArray::operator^=(float p) {
  if (!isComplex) {
    for (int i = 0; i < count; ++i) data[i] = realPower(data[i], p);
    return *this;
  }
  for (int i = 0; i < count; ++i) complexPower(data[2 * i], data[2 * i + 1], p);
  return *this;
}

// ---- complex scalars ----------------------------------------------------------

TArray& TArray::operator+=(const Cmplx& z) {
  MakeComplex();
  CVectorCScalarAdd(data, z, data, count);
  return *this;
}

TArray& TArray::operator-=(const Cmplx& z) {
  MakeComplex();
  CVectorCScalarSubtract(data, z, data, count);
  return *this;
}

TArray& TArray::operator*=(const Cmplx& z) {
  MakeComplex();
  CVectorCScalarMultiply(data, z, data, count);
  return *this;
}

TArray& TArray::operator/=(const Cmplx& z) {
  const float d = z.re * z.re + z.im * z.im;
  if (!isComplex) {
    float* c = AllocateArrayBuffer(2 * int64_t(count));
    for (int i = 0; i < count; ++i) {
      c[2 * i] = data[i] * z.re / d;
      c[2 * i + 1] = -data[i] * z.im / d;
    }
    replaceBuffer(c, true);
    return *this;
  }
  for (int i = 0; i < count; ++i) {
    const float re = data[2 * i], im = data[2 * i + 1];
    data[2 * i] = (re * z.re + im * z.im) / d;
    data[2 * i + 1] = (im * z.re - re * z.im) / d;
  }
  return *this;
}

// ---- arrays -----------------------------------------------------------------

TArray& TArray::operator+=(const TArray& b) {
  if (matchesForArithmetic(b, kAddMismatch)) combineAdditive(*this, b, VectorVectorAdd, CVectorRVectorAdd, CVectorCVectorAdd);
  return *this;
}

TArray& TArray::operator-=(const TArray& b) {
  if (matchesForArithmetic(b, kSubtractMismatch))
    combineAdditive(*this, b, VectorVectorSubtract, CVectorRVectorSubtract, CVectorCVectorSubtract);
  return *this;
}

TArray& TArray::operator*=(const TArray& b) {
  if (!matchesForArithmetic(b, kMultiplyMismatch)) return *this;
  if (!isComplex && !b.isComplex) VectorVectorMultiply(data, b.data, data, count);
  else if (isComplex && b.isComplex) CVectorCVectorMultiply(data, b.data, data, count);
  else if (isComplex) CVectorRVectorMultiply(data, b.data, data, count);
  else {
    float* c = AllocateArrayBuffer(2 * int64_t(count));
    CVectorRVectorMultiply(b.data, data, c, count);
    replaceBuffer(c, true);
  }
  return *this;
}

// Every element is divided, real by real too; a zero divisor gives the IEEE
// infinity or NaN.
TArray& TArray::operator/=(const TArray& b) {
  if (!matchesForArithmetic(b, kDivideMismatch)) return *this;
  if (!isComplex && !b.isComplex) VectorVectorDivide(data, b.data, data, count);
  else if (isComplex && b.isComplex) CVectorCVectorDivide(data, b.data, data, count);
  else if (isComplex) CVectorRVectorDivide(data, b.data, data, count);
  else {
    float* c = AllocateArrayBuffer(2 * int64_t(count));
    for (int i = 0; i < count; ++i) {
      const float v = data[i], wr = b.data[2 * i], wi = b.data[2 * i + 1];
      const float d = wr * wr + wi * wi;
      c[2 * i] = v * wr / d;
      c[2 * i + 1] = -v * wi / d;
    }
    replaceBuffer(c, true);
  }
  return *this;
}

// trunc(a) mod trunc(b) per element; for complex arrays per part, a real
// operand counting as (v, 0). A divisor that truncates to 0 leaves its element.
TArray& TArray::operator%=(const TArray& b) {
  if (!matchesForArithmetic(b, kModMismatch)) return *this;
  if (!isComplex && !b.isComplex) {
    for (int i = 0; i < count; ++i) data[i] = truncatedModulo(data[i], truncatedDivisor(b.data[i]));
    return *this;
  }
  MakeComplex();
  for (int i = 0; i < count; ++i) {
    const float br = b.isComplex ? b.data[2 * i] : b.data[i];
    const float bi = b.isComplex ? b.data[2 * i + 1] : 0.0f;
    data[2 * i] = truncatedModulo(data[2 * i], truncatedDivisor(br));
    data[2 * i + 1] = truncatedModulo(data[2 * i + 1], truncatedDivisor(bi));
  }
  return *this;
}

TArray& TArray::operator^=(const TArray& e) {
  if (!matchesForArithmetic(e, kPowerMismatch)) return *this;
  if (!isComplex && !e.isComplex) {
    for (int i = 0; i < count; ++i) data[i] = realPower(data[i], e.data[i]);
    return *this;
  }
  MakeComplex();
  if (!e.isComplex) {
    for (int i = 0; i < count; ++i) complexPower(data[2 * i], data[2 * i + 1], e.data[i]);
    return *this;
  }
  for (int i = 0; i < count; ++i) complexPower(data[2 * i], data[2 * i + 1], e.data[2 * i], e.data[2 * i + 1]);
  return *this;
}

// ---- kernel and sub-array -------------------------------------------------------

TArray& TArray::operator*=(const TKernel& k) {
  if (count == 0 || k.width <= 0 || k.height <= 0) return *this;
  const int w = width, h = height, kw = k.width, kh = k.height, fpe = isComplex ? 2 : 1;
  ArrayWorkBuffer copy(FloatCount());
  std::memcpy(copy.get(), data, size_t(FloatCount()) * sizeof(float));
  // Column l of the kernel reads column (x + l - kw/2) mod w.
  std::vector<int> columns(size_t(kw) * size_t(w));
  for (int l = 0; l < kw; ++l)
    for (int x = 0; x < w; ++x) columns[size_t(l) * w + x] = positiveModulo(x + l - kw / 2, w);
  for (int y = 0; y < h; ++y) {
    float* out = data + int64_t(y) * w * fpe;
    for (int x = 0; x < w; ++x)
      for (int part = 0; part < fpe; ++part) out[x * fpe + part] = 0.0f;
    for (int kr = 0; kr < kh; ++kr) {
      const float* row = copy.get() + int64_t(positiveModulo(y + kr - kh / 2, h)) * w * fpe;
      for (int l = 0; l < kw; ++l) {
        const float weight = k.rows[kr][l];
        const int* column = columns.data() + size_t(l) * w;
        for (int x = 0; x < w; ++x)
          for (int part = 0; part < fpe; ++part) out[x * fpe + part] += weight * row[column[x] * fpe + part];
      }
    }
  }
  return *this;
}

TArray TArray::operator[](const TRect& r) const {
  const int w = r.right > r.left ? r.right - r.left : 0;
  const int h = r.bottom > r.top ? r.bottom - r.top : 0;
  TArray result(w, h, isComplex ? ComplexArraySpace : RealArraySpace);
  CopyWrappedRect(*this, r, result);
  return result;
}

// ---- free operators ---------------------------------------------------------------

namespace {

TArray freshCopy(const TArray& a) {
  TArray r(a);
  makeFresh(r);
  return r;
}

// A fresh complex array whose element i is f(element i of a as complex).
template <typename Op>
TArray complexResult(const TArray& a, Op op) {
  TArray r(a.width, a.height, ComplexArraySpace);
  for (int i = 0; i < a.count; ++i) {
    const Cmplx z = a.isComplex ? a.ComplexData()[i] : Cmplx{a.data[i], 0.0f};
    r.ComplexData()[i] = op(z);
  }
  return r;
}

// The compound rule for two arrays into a fresh array; a mismatch leaves a
// full copy of a (the compound operator shows the message).
template <typename Op>
TArray combine(const TArray& a, const TArray& b, Op op) {
  TArray r(a);
  if (a.count != b.count) {
    op(r, b);
    return r;
  }
  makeFresh(r);
  op(r, b);
  return r;
}

} // namespace

TArray operator*(float x, const TArray& a) { return std::move(freshCopy(a) *= x); }

TArray operator/(float x, const TArray& a) {
  TArray r(a.width, a.height, a.isComplex ? ComplexArraySpace : RealArraySpace);
  if (!a.isComplex) {
    for (int i = 0; i < a.count; ++i) r.data[i] = x / a.data[i];
    return r;
  }
  for (int i = 0; i < a.count; ++i) {
    const float re = a.data[2 * i], im = a.data[2 * i + 1];
    const float d = re * re + im * im;
    r.data[2 * i] = x * re / d;
    r.data[2 * i + 1] = -x * im / d;
  }
  return r;
}

TArray operator*(const TArray& a, float x) { return x * a; }

TArray operator+(const TArray& a, float x) {
  TArray r = freshCopy(a);
  if (r.isComplex) CVectorScalarAdd(r.data, x, r.data, r.count);
  else VectorScalarAdd(r.data, x, r.data, r.count);
  return r;
}

TArray operator+(float x, const TArray& a) { return a + x; }
TArray operator-(const TArray& a, float x) { return a + (-x); }

TArray operator-(float x, const TArray& a) {
  TArray r = freshCopy(a);
  if (!r.isComplex) {
    for (int i = 0; i < r.count; ++i) r.data[i] = x - r.data[i];
    return r;
  }
  for (int i = 0; i < r.count; ++i) {
    r.data[2 * i] = x - r.data[2 * i];
    r.data[2 * i + 1] = -r.data[2 * i + 1];
  }
  return r;
}

TArray operator/(const TArray& a, float x) {
  TArray r = freshCopy(a);
  VectorScalarMultiply(r.data, 1.0f / x, r.data, long(r.FloatCount()));
  return r;
}

TArray operator^(const TArray& a, float p) { return std::move(freshCopy(a) ^= p); }

TArray operator*(const TArray& a, const Cmplx& z) {
  return complexResult(a, [&](Cmplx c) { return Cmplx{c.re * z.re - c.im * z.im, c.re * z.im + c.im * z.re}; });
}
TArray operator/(const TArray& a, const Cmplx& z) {
  const float d = z.re * z.re + z.im * z.im;
  return complexResult(a, [&](Cmplx c) { return Cmplx{(c.re * z.re + c.im * z.im) / d, (c.im * z.re - c.re * z.im) / d}; });
}
TArray operator+(const TArray& a, const Cmplx& z) {
  return complexResult(a, [&](Cmplx c) { return Cmplx{c.re + z.re, c.im + z.im}; });
}
TArray operator-(const TArray& a, const Cmplx& z) {
  return complexResult(a, [&](Cmplx c) { return Cmplx{c.re - z.re, c.im - z.im}; });
}
TArray operator*(const Cmplx& z, const TArray& a) { return a * z; }
TArray operator+(const Cmplx& z, const TArray& a) { return a + z; }
TArray operator-(const Cmplx& z, const TArray& a) {
  return complexResult(a, [&](Cmplx c) { return Cmplx{z.re - c.re, z.im - c.im}; });
}

TArray operator+(const TArray& a, const TArray& b) { return combine(a, b, [](TArray& r, const TArray& o) { r += o; }); }
TArray operator-(const TArray& a, const TArray& b) { return combine(a, b, [](TArray& r, const TArray& o) { r -= o; }); }
TArray operator*(const TArray& a, const TArray& b) { return combine(a, b, [](TArray& r, const TArray& o) { r *= o; }); }
TArray operator/(const TArray& a, const TArray& b) { return combine(a, b, [](TArray& r, const TArray& o) { r /= o; }); }

TArray operator*(const TKernel& k, const TArray& a) {
  TArray r(a);
  r *= k;
  return r;
}
TArray operator*(const TArray& a, const TKernel& k) { return k * a; }
