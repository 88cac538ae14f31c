// The value operations of TArray3D: element-wise functions, the complex to
// real conversions, statistics and the arithmetic with numbers, complex
// numbers, 2-D arrays and other 3-D arrays. All work in place and keep the
// storage mode (the assignments take their source's).

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/numeric/Messages.h"
#include "core/numeric/VectorMath.h"
#include "image/TArray3D.h"

namespace {

constexpr float kLn2 = 0.69314718055994530942f;
constexpr double kLn2d = 0.69314718055994530942;
constexpr double kLn10d = 2.30258509299404568402;

// Each complex voxel of the buffer replaced by f(re, im) -> (re', im').
template <class Fn>
void eachComplex(float* data, int64_t count, Fn f) {
  for (int64_t v = 0; v < count; ++v) {
    float& re = data[2 * v];
    float& im = data[2 * v + 1];
    f(re, im);
  }
}

void setPolar(float& re, float& im, float magnitude, float angle) {
  re = magnitude * std::cos(angle);
  im = magnitude * std::sin(angle);
}

} // namespace

// ---------------------------------------------------------------- element-wise functions

void TArray3D::sqrt() {
  if (!isComplex) return AV_vsqrt(data, count, data);
  eachComplex(data, count, [](float& re, float& im) {
    setPolar(re, im, std::sqrt(std::sqrt(re * re + im * im)), std::atan2(im, re) / 2.0f);
  });
}

void TArray3D::sq() {
  if (!isComplex) return AV_vsq(data, count, data);
  eachComplex(data, count, [](float& re, float& im) { setPolar(re, im, re * re + im * im, 2.0f * std::atan2(im, re)); });
}

void TArray3D::pow(float p) {
  if (!isComplex) {
    for (int64_t v = 0; v < count; ++v) data[v] = std::pow(data[v], p);
    return;
  }
  eachComplex(data, count, [p](float& re, float& im) {
    const double r = std::sqrt(double(re) * re + double(im) * im);
    setPolar(re, im, float(std::pow(r, double(p))), p * std::atan2(im, re));
  });
}

void TArray3D::pow2() {
  if (!isComplex) {
    for (int64_t v = 0; v < count; ++v) data[v] = float(std::pow(2.0, double(data[v])));
    return;
  }
  eachComplex(data, count, [](float& re, float& im) {
    setPolar(re, im, float(std::pow(2.0, double(re))), float(im * kLn2d));
  });
}

void TArray3D::pow10() {
  if (!isComplex) {
    for (int64_t v = 0; v < count; ++v) data[v] = float(std::pow(10.0, double(data[v])));
    return;
  }
  eachComplex(data, count, [](float& re, float& im) {
    setPolar(re, im, float(std::pow(10.0, double(re))), float(im * kLn10d));
  });
}

void TArray3D::exp() {
  if (!isComplex) return AV_vexp(data, count, data);
  eachComplex(data, count, [](float& re, float& im) { setPolar(re, im, std::exp(re), im); });
}

void TArray3D::log() {
  if (!isComplex) return AV_vlog(data, count, data);
  eachComplex(data, count, [](float& re, float& im) {
    const float phase = std::atan2(im, re);
    re = std::log(std::sqrt(re * re + im * im));
    im = phase;
  });
}

void TArray3D::log10() {
  if (!isComplex) return AV_vlog10(data, count, data);
  eachComplex(data, count, [](float& re, float& im) {
    const float phase = std::atan2(im, re);
    re = std::log10(std::sqrt(re * re + im * im));
    im = phase;
  });
}

void TArray3D::log2() {
  if (!isComplex) return AV_vlog2(data, count, data);
  eachComplex(data, count, [](float& re, float& im) {
    const float phase = std::atan2(im, re);
    re = std::log(std::sqrt(re * re + im * im)) / kLn2;
    im = phase;
  });
}

void TArray3D::abs() { AV_vabs(data, long(FloatCount()), data); }

// The trigonometric and hyperbolic functions have no complex form here: a
// complex array is left as it is rather than half transformed.
#define QUORIN_REAL_ONLY_FUNCTION(name, routine)                                                                       \
  void TArray3D::name() {                                                                                              \
    if (!isComplex) routine(data, count, data);                                                                        \
  }
QUORIN_REAL_ONLY_FUNCTION(sin, AV_vsin)
QUORIN_REAL_ONLY_FUNCTION(cos, AV_vcos)
QUORIN_REAL_ONLY_FUNCTION(tan, AV_vtan)
QUORIN_REAL_ONLY_FUNCTION(asin, AV_vasin)
QUORIN_REAL_ONLY_FUNCTION(acos, AV_vacos)
QUORIN_REAL_ONLY_FUNCTION(atan, AV_vatan)
QUORIN_REAL_ONLY_FUNCTION(sinh, AV_vsinh)
QUORIN_REAL_ONLY_FUNCTION(cosh, AV_vcosh)
QUORIN_REAL_ONLY_FUNCTION(tanh, AV_vtanh)
QUORIN_REAL_ONLY_FUNCTION(asinh, AV_vasinh)
QUORIN_REAL_ONLY_FUNCTION(acosh, AV_vacosh)
QUORIN_REAL_ONLY_FUNCTION(atanh, AV_vatanh)
#undef QUORIN_REAL_ONLY_FUNCTION

void TArray3D::ceiling(float bound) {
  if (!isComplex) {
    for (int64_t v = 0; v < count; ++v)
      if (data[v] > bound) data[v] = bound;
    return;
  }
  eachComplex(data, count, [bound](float& re, float& im) {
    const float m = std::sqrt(re * re + im * im);
    if (m > bound) {
      re *= bound / m;
      im *= bound / m;
    }
  });
}

void TArray3D::floor(float bound) {
  if (!isComplex) {
    for (int64_t v = 0; v < count; ++v)
      if (data[v] < bound) data[v] = bound;
    return;
  }
  // A zero voxel has no direction to scale along; it stays zero.
  eachComplex(data, count, [bound](float& re, float& im) {
    const float m = std::sqrt(re * re + im * im);
    if (m < bound && m > 0.0f) {
      re *= bound / m;
      im *= bound / m;
    }
  });
}

void TArray3D::inverse() {
  if (!isComplex) {
    for (int64_t v = 0; v < count; ++v)
      if (data[v] != 0.0f) data[v] = 1.0f / data[v];
    return;
  }
  eachComplex(data, count, [](float& re, float& im) {
    const float n = re * re + im * im;
    if (n == 0.0f) return;
    re = re / n;
    im = -im / n;
  });
}

TArray3D Inverse(const TArray3D& a) {
  TArray3D copy(a);
  copy.inverse();
  return copy;
}

// ---------------------------------------------------------------- complex to real

template <class RealFn, class ComplexFn>
void TArray3D::toReal(RealFn onReal, ComplexFn onComplex) {
  if (!isComplex) {
    onReal();
    return;
  }
  float* b = AllocateArrayBuffer(std::max<int64_t>(count, 1));
  for (int64_t v = 0; v < count; ++v) b[v] = onComplex(data[2 * v], data[2 * v + 1]);
  replaceBuffer(b, nx, ny, nz, false);
}

void TArray3D::Modulus(bool) {
  toReal([] {}, [](float re, float im) { return std::sqrt(re * re + im * im); });
}

void TArray3D::Intensity(bool) {
  toReal([this] { AV_vsq(data, count, data); }, [](float re, float im) { return re * re + im * im; });
}

// The phase of a zero voxel is 0, as atan2 and the 2-D arrays give it.
void TArray3D::Phase(bool) {
  toReal([this] { std::memset(data, 0, size_t(count) * sizeof(float)); },
         [](float re, float im) { return std::atan2(im, re); });
}

void TArray3D::RealPart(bool) {
  toReal([] {}, [](float re, float) { return re; });
}

void TArray3D::ImaginaryPart(bool) {
  toReal([this] { std::memset(data, 0, size_t(count) * sizeof(float)); }, [](float, float im) { return im; });
}

void TArray3D::atan2() {
  if (!isComplex) return;
  toReal([] {}, [](float re, float im) { return std::atan2(im, re); });
}

// ---------------------------------------------------------------- statistics

double TArray3D::VectorLength() const { return std::sqrt(double(AV_vsumsq(data, long(FloatCount())))); }

float TArray3D::Mean() const {
  double sum = 0.0;
  for (int64_t v = 0; v < count; ++v)
    sum += isComplex ? std::sqrt(double(data[2 * v]) * data[2 * v] + double(data[2 * v + 1]) * data[2 * v + 1])
                     : double(data[v]);
  return count > 0 ? float(sum / double(count)) : std::numeric_limits<float>::quiet_NaN();
}

double TArray3D::Stdv() const {
  const float mean = Mean();
  double sum = 0.0;
  for (int64_t v = 0; v < count; ++v) {
    const double value =
        isComplex ? std::sqrt(double(data[2 * v]) * data[2 * v] + double(data[2 * v + 1]) * data[2 * v + 1]) : data[v];
    sum += (value - mean) * (value - mean);
  }
  return count > 0 ? std::sqrt(sum / double(count)) : std::numeric_limits<double>::quiet_NaN();
}

namespace {

// The extreme in z, y, x order; better(a, b) says a replaces b. Complex
// voxels compare on the squared modulus and the root of the winner is given.
template <class Better>
float extremeVoxel(const TArray3D& a, float start, Better better, int* x, int* y, int* z) {
  float best = start;
  int64_t at = -1;
  for (int64_t v = 0; v < a.count; ++v) {
    const float value = a.isComplex ? a.data[2 * v] * a.data[2 * v] + a.data[2 * v + 1] * a.data[2 * v + 1] : a.data[v];
    if (better(value, best)) {
      best = value;
      at = v;
    }
  }
  const int64_t p = at < 0 ? 0 : at;
  if (x) *x = int(p % a.nx);
  if (y) *y = int((p / a.nx) % a.ny);
  if (z) *z = int(p / (int64_t(a.nx) * a.ny));
  return a.isComplex && at >= 0 ? std::sqrt(best) : best;
}

} // namespace

float TArray3D::Min(int* x, int* y, int* z) const {
  return extremeVoxel(*this, 1e20f, [](float a, float b) { return a < b; }, x, y, z);
}

float TArray3D::Max(int* x, int* y, int* z) const {
  return extremeVoxel(*this, -1e20f, [](float a, float b) { return a > b; }, x, y, z);
}

void TArray3D::Extrema(VolumeExtrema& e) const {
  for (int64_t v = 0; v < count; ++v) {
    const double value = isComplex ? std::sqrt(double(data[2 * v]) * data[2 * v] + double(data[2 * v + 1]) * data[2 * v + 1])
                                   : double(data[v]);
    if (value < e.minValue) e.minValue = value;
    if (value > e.maxValue) e.maxValue = value;
  }
}

void TArray3D::ComplexExtrema(ComplexVolumeExtrema& e) const {
  double minSq = 1e20, maxSq = -1e20, minPhase = 1e20, maxPhase = -1e20;
  for (int64_t v = 0; v < count; ++v) {
    const float re = isComplex ? data[2 * v] : data[v];
    const float im = isComplex ? data[2 * v + 1] : 0.0f;
    const double sq = double(re * re + im * im);
    const double phase = std::atan2(im, re);
    minSq = std::min(minSq, sq);
    maxSq = std::max(maxSq, sq);
    e.minReal = std::min(e.minReal, double(re));
    e.maxReal = std::max(e.maxReal, double(re));
    e.minImaginary = std::min(e.minImaginary, double(im));
    e.maxImaginary = std::max(e.maxImaginary, double(im));
    minPhase = std::min(minPhase, phase);
    maxPhase = std::max(maxPhase, phase);
  }
  if (count == 0) return;
  e.minModulus = std::sqrt(minSq);
  e.maxModulus = std::sqrt(maxSq);
  e.minPhase = float(minPhase);
  e.maxPhase = float(maxPhase);
}

// ---------------------------------------------------------------- arithmetic with numbers

TArray3D& TArray3D::operator+=(float x) {
  if (x == 0.0f) return *this;
  if (isComplex) CVectorScalarAdd(data, x, data, count);
  else VectorScalarAdd(data, x, data, count);
  return *this;
}

TArray3D& TArray3D::operator-=(float x) {
  if (x == 0.0f) return *this;
  if (isComplex) CVectorScalarSubtract(data, x, data, count);
  else VectorScalarsubtract(data, x, data, count);
  return *this;
}

TArray3D& TArray3D::operator*=(float x) {
  VectorScalarMultiply(data, x, data, long(FloatCount()));
  return *this;
}

TArray3D& TArray3D::operator/=(float x) {
  if (x != 0.0f) VectorScalarMultiply(data, 1.0f / x, data, long(FloatCount()));
  return *this;
}

TArray3D& TArray3D::operator=(float x) {
  if (!isComplex) {
    for (int64_t v = 0; v < count; ++v) data[v] = x;
  } else {
    for (int64_t v = 0; v < count; ++v) {
      data[2 * v] = x;
      data[2 * v + 1] = 0.0f;
    }
  }
  return *this;
}

TArray3D& TArray3D::operator+=(const Cmplx& w) {
  MakeComplex();
  CVectorCScalarAdd(data, w, data, count);
  return *this;
}

TArray3D& TArray3D::operator-=(const Cmplx& w) {
  MakeComplex();
  CVectorCScalarSubtract(data, w, data, count);
  return *this;
}

TArray3D& TArray3D::operator*=(const Cmplx& w) {
  MakeComplex();
  CVectorCScalarMultiply(data, w, data, count);
  return *this;
}

TArray3D& TArray3D::operator/=(const Cmplx& w) {
  MakeComplex();
  CVectorCScalarDivide(data, w, data, count);
  return *this;
}

TArray3D& TArray3D::operator=(const Cmplx& w) {
  MakeComplex();
  for (int64_t v = 0; v < count; ++v) {
    data[2 * v] = w.re;
    data[2 * v + 1] = w.im;
  }
  return *this;
}

// ---------------------------------------------------------------- arithmetic with arrays

namespace {

bool sameCount(const TArray3D& a, const TArray3D& b, const char* message) {
  if (a.count == b.count) return true;
  PutMessage(message);
  return false;
}

} // namespace

TArray3D& TArray3D::operator+=(const TArray3D& b) {
  if (!sameCount(*this, b, "Trying to add two different size 3D Arrays")) return *this;
  if (isComplex && !b.isComplex) CVectorRVectorAdd(data, b.data, data, count);
  else {
    if (b.isComplex) MakeComplex();
    VectorVectorAdd(data, b.data, data, long(FloatCount()));
  }
  return *this;
}

TArray3D& TArray3D::operator-=(const TArray3D& b) {
  if (!sameCount(*this, b, "Trying to subtract two different size 3D Arrays")) return *this;
  if (isComplex && !b.isComplex) CVectorRVectorSubtract(data, b.data, data, count);
  else {
    if (b.isComplex) MakeComplex();
    VectorVectorSubtract(data, b.data, data, long(FloatCount()));
  }
  return *this;
}

TArray3D& TArray3D::operator*=(const TArray3D& b) {
  if (!sameCount(*this, b, "Trying to multiply two different size 3D Arrays")) return *this;
  if (!isComplex && !b.isComplex) VectorVectorMultiply(data, b.data, data, count);
  else if (isComplex && !b.isComplex) CVectorRVectorMultiply(data, b.data, data, count);
  else if (isComplex) CVectorCVectorMultiply(data, b.data, data, count);
  else {
    // Real times complex: b's voxel times this array's value.
    float* out = AllocateArrayBuffer(2 * int64_t(count));
    CVectorRVectorMultiply(b.data, data, out, count);
    replaceBuffer(out, nx, ny, nz, true);
  }
  return *this;
}

TArray3D& TArray3D::operator/=(const TArray3D& b) {
  if (!sameCount(*this, b, "Trying to divide two different size 3D Arrays")) return *this;
  if (!isComplex && !b.isComplex) VectorVectorDivide(data, b.data, data, count);
  else if (isComplex && !b.isComplex) CVectorRVectorDivide(data, b.data, data, count);
  else {
    MakeComplex();
    CVectorCVectorDivide(data, b.data, data, count);
  }
  return *this;
}

TArray3D& TArray3D::assign(const TArray3D& b) {
  if (this == &b) return *this;
  if (!sameCount(*this, b, "trying to equate two different size 3D Arrays")) return *this;
  if (isComplex != b.isComplex) replaceBuffer(AllocateArrayBuffer(std::max<int64_t>(b.FloatCount(), 1)), nx, ny, nz, b.isComplex);
  std::memcpy(data, b.data, size_t(FloatCount()) * sizeof(float));
  storageMode = b.storageMode;
  return *this;
}

TArray3D& TArray3D::operator=(const TArray& t) {
  if (t.width != nx || t.height != ny) {
    PutMessage("Trying to assign different size 3D images");
    return *this;
  }
  if (bool(isComplex) != bool(t.isComplex))
    replaceBuffer(AllocateArrayBuffer(std::max<int64_t>(int64_t(count) * (t.isComplex ? 2 : 1), 1)), nx, ny, nz,
                  t.isComplex);
  const int64_t section = int64_t(nx) * ny * (isComplex ? 2 : 1);
  for (int z = 0; z < nz; ++z) std::memcpy(data + z * section, t.data, size_t(section) * sizeof(float));
  storageMode = t.storageMode;
  return *this;
}
