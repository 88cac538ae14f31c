// Element-wise functions of TArray: parts and polar forms of complex values,
// exponentials, logarithms, powers and roots, trigonometric and hyperbolic
// functions, absolute value and bounding, in place as members and as free
// functions that return a new array. Real arrays go through the vector-maths
// layer in one call; complex arrays are one loop over the elements.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/numeric/TArray.h"
#include "core/numeric/VectorMath.h"

namespace {

constexpr float kPiHalfF = 1.57079632679489661923f;
constexpr double kLn2 = 0.69314718055994530942;
constexpr double kLn10 = 2.30258509299404568402;

// atan2 of the parts, with an exactly zero real part taken as +-pi/2 by the
// sign of the imaginary part (0 when that is zero or NaN).
inline float quadrantPhase(float re, float im) {
  if (re != 0.0f || std::isnan(re)) return std::atan2(im, re);
  if (im > 0.0f) return kPiHalfF;
  if (im < 0.0f) return -kPiHalfF;
  return 0.0f;
}

// The phase in 0 .. 2pi: negative phases get a full turn added.
inline float fullTurnPhase(float re, float im) {
  if (re == 0.0f && !std::isnan(re)) {
    if (im > 0.0f) return kPiHalfF;
    if (im < 0.0f) return float(3.0 * PiHalf);
    return 0.0f;
  }
  const float phi = std::atan2(im, re);
  return phi < 0.0f ? float(double(phi) + Tau) : phi;
}

inline float modulusOf(const float* z) { return std::sqrt(z[0] * z[0] + z[1] * z[1]); }

// m * (cos a, sin a) into z, sine and cosine in single precision.
inline void setPolar(float* z, float m, float a) {
  z[0] = m * std::cos(a);
  z[1] = m * std::sin(a);
}

// Applies op(z) to every (re, im) pair of a complex buffer in place.
template <typename Op>
void forEachComplex(float* p, int n, Op op) {
  for (int i = 0; i < n; ++i) op(p + 2 * i);
}

// (logarithm of the modulus, plain phase); the phase is not rescaled.
template <typename Logarithm>
void complexLogarithm(float* p, int n, Logarithm logarithm) {
  forEachComplex(p, n, [&](float* z) {
    const float phi = std::atan2(z[1], z[0]);
    z[0] = logarithm(modulusOf(z));
    z[1] = phi;
  });
}

// base^x in double, rounded; for complex x = re + i im: base^re (cos(im ln base), sin(im ln base)).
void raiseBase(float* p, int n, bool complex, double base, double lnBase) {
  if (!complex) {
    for (int i = 0; i < n; ++i) p[i] = float(std::pow(base, double(p[i])));
    return;
  }
  forEachComplex(p, n, [&](float* z) { setPolar(z, float(std::pow(base, double(z[0]))), float(double(z[1]) * lnBase)); });
}

using VectorFunction = void (*)(const float*, long, float*);

// Scales z to the modulus target, keeping its phase (z * target / |z|).
inline void scaleTo(float* z, float modulus, float target) {
  const float f = target / modulus;
  z[0] *= f;
  z[1] *= f;
}

} // namespace

// Replaces a complex buffer by count floats fill(element) and clears isComplex.
template <typename Fill>
void TArray::convertToReal(Fill fill) {
  float* realData = AllocateArrayBuffer(count);
  for (int i = 0; i < count; ++i) realData[i] = fill(data + 2 * i);
  replaceBuffer(realData, false);
}

// ---- parts and phases ---------------------------------------------------------

void TArray::ComplexConjugate() {
  if (!isComplex) return;
  for (int i = 0; i < count; ++i) data[2 * i + 1] = -data[2 * i + 1];
}

void TArray::Modulus(bool toRealSpace) {
  if (!isComplex) return;
  convertToReal(modulusOf);
  if (toRealSpace) ConvertToRealSpaceStorage();
}

void TArray::Intensity(bool toRealSpace) {
  if (isComplex) convertToReal([](const float* z) { return z[0] * z[0] + z[1] * z[1]; });
  else AV_vsq(data, count, data);
  if (toRealSpace) ConvertToRealSpaceStorage();
}

void TArray::RealPart(bool toRealSpace) {
  if (!isComplex) return;
  convertToReal([](const float* z) { return z[0]; });
  if (toRealSpace) ConvertToRealSpaceStorage();
}

void TArray::ImaginaryPart(bool toRealSpace) {
  if (!isComplex) return;
  convertToReal([](const float* z) { return z[1]; });
  if (toRealSpace) ConvertToRealSpaceStorage();
}

void TArray::Phase(bool fullTurn) {
  if (!isComplex) {
    std::memset(data, 0, size_t(count) * sizeof(float));
    return;
  }
  if (fullTurn) convertToReal([](const float* z) { return fullTurnPhase(z[0], z[1]); });
  else convertToReal([](const float* z) { return quadrantPhase(z[0], z[1]); });
}

void TArray::atan2() {
  if (!isComplex) return;
  convertToReal([](const float* z) { return std::atan2(z[1], z[0]); });
}

// ---- polar forms ---------------------------------------------------------------

void TArray::polar() {
  if (!isComplex) return;
  forEachComplex(data, count, [](float* z) {
    const float m = modulusOf(z), phi = quadrantPhase(z[0], z[1]);
    z[0] = m;
    z[1] = phi;
  });
}

void TArray::rect() {
  if (!isComplex) return;
  forEachComplex(data, count, [](float* z) { setPolar(z, z[0], z[1]); });
}

void TArray::log_polar() {
  if (!isComplex) return;
  forEachComplex(data, count, [](float* z) {
    const float l = std::log(modulusOf(z)), phi = quadrantPhase(z[0], z[1]);
    z[0] = l;
    z[1] = phi;
  });
}

void TArray::log_rect() {
  if (!isComplex) return;
  forEachComplex(data, count, [](float* z) { setPolar(z, std::exp(z[0]), z[1]); });
}

// ---- exponentials, logarithms, powers ----------------------------------------------

void TArray::exp() {
  if (!isComplex) return AV_vexp(data, count, data);
  forEachComplex(data, count, [](float* z) { setPolar(z, std::exp(z[0]), z[1]); });
}

void TArray::log() {
  if (!isComplex) return AV_vlog(data, count, data);
  complexLogarithm(data, count, [](float m) { return std::log(m); });
}

void TArray::log10() {
  if (!isComplex) return AV_vlog10(data, count, data);
  complexLogarithm(data, count, [](float m) { return std::log10(m); });
}

void TArray::log2() {
  if (!isComplex) return AV_vlog2(data, count, data);
  complexLogarithm(data, count, [](float m) { return float(double(std::log(m)) / kLn2); });
}

void TArray::sqrt() {
  if (!isComplex) return AV_vsqrt(data, count, data);
  forEachComplex(data, count, [](float* z) {
    const float phi = std::atan2(z[1], z[0]);
    setPolar(z, std::sqrt(modulusOf(z)), phi * 0.5f);
  });
}

void TArray::sq() {
  if (!isComplex) return AV_vsq(data, count, data);
  forEachComplex(data, count, [](float* z) {
    const float phi = std::atan2(z[1], z[0]);
    setPolar(z, z[0] * z[0] + z[1] * z[1], 2.0f * phi);
  });
}

void TArray::pow(float p) {
  if (!isComplex) return AV_pow(data, p, count, data);
  forEachComplex(data, count, [p](float* z) {
    const float phi = std::atan2(z[1], z[0]);
    setPolar(z, float(std::pow(double(modulusOf(z)), double(p))), phi * p);
  });
}

void TArray::pow2() { raiseBase(data, count, isComplex, 2.0, kLn2); }
void TArray::pow10() { raiseBase(data, count, isComplex, 10.0, kLn10); }

// ---- trigonometric and hyperbolic: the first count floats of the buffer ----------

void TArray::sin() { AV_vsin(data, count, data); }
void TArray::cos() { AV_vcos(data, count, data); }
void TArray::tan() { AV_vtan(data, count, data); }
void TArray::asin() { AV_vasin(data, count, data); }
void TArray::acos() { AV_vacos(data, count, data); }
void TArray::atan() { AV_vatan(data, count, data); }
void TArray::sinh() { AV_vsinh(data, count, data); }
void TArray::cosh() { AV_vcosh(data, count, data); }
void TArray::tanh() { AV_vtanh(data, count, data); }
void TArray::asinh() { AV_vasinh(data, count, data); }
void TArray::acosh() { AV_vacosh(data, count, data); }
void TArray::atanh() { AV_vatanh(data, count, data); }

// ---- absolute value and bounds ------------------------------------------------------

void TArray::abs() { AV_vabs(data, long(FloatCount()), data); }

void TArray::ceiling(float bound) {
  if (!isComplex) {
    for (int i = 0; i < count; ++i)
      if (data[i] > bound) data[i] = bound;
    return;
  }
  forEachComplex(data, count, [bound](float* z) {
    const float m = modulusOf(z);
    if (m > bound) scaleTo(z, m, bound);
  });
}

void TArray::floor(float bound) {
  if (!isComplex) {
    for (int i = 0; i < count; ++i)
      if (data[i] < bound) data[i] = bound;
    return;
  }
  forEachComplex(data, count, [bound](float* z) {
    const float m = modulusOf(z);
    if (m < bound) scaleTo(z, m, bound);
  });
}

void TArray::floor() {
  auto truncate = [](float v) -> float {
    // Through a 32-bit integer: NaN and values outside its range give its minimum.
    if (!(v > -2147483649.0f && v < 2147483648.0f)) return -2147483648.0f;
    return float(int32_t(v));
  };
  if (!isComplex) {
    for (int i = 0; i < count; ++i) data[i] = truncate(data[i]);
    return;
  }
  forEachComplex(data, count, [&](float* z) {
    const float m = modulusOf(z);
    const double t = double(truncate(m));
    z[0] = float(double(z[0] / m) * t);
    z[1] = float(double(z[1] / m) * t);
  });
}

void TArray::clip(float low, float high) {
  if (!isComplex) {
    for (int i = 0; i < count; ++i) {
      const float x = data[i];
      const float m = std::min(high, x);
      if (x > high || m < low) data[i] = std::max(low, m);
    }
    return;
  }
  forEachComplex(data, count, [low, high](float* z) {
    const float m0 = modulusOf(z);
    if (m0 > high) scaleTo(z, m0, high);
    if (low > m0) {
      // Scaled from the modulus measured before any change.
      const float f = low / m0;
      z[0] *= f;
      z[1] *= f;
    }
  });
}

void TArray::MultiplyComplexConjugate() {
  if (isComplex) AV_vmulvconjugate(data, count, data);
}

// ---- free functions ------------------------------------------------------------------

namespace {

TArray realResult(const TArray& a) { return TArray(a.width, a.height, RealArraySpace); }

// A fresh array of a's kind holding f applied to a's buffer (count floats for
// a real array).
TArray realThroughVector(const TArray& a, VectorFunction f) {
  TArray r(a.width, a.height, a.isComplex ? ComplexArraySpace : RealArraySpace);
  f(a.data, a.count, r.data);
  return r;
}

// A fresh copy with storage mode 0 and no statistics, changed by the member.
template <typename Member>
TArray changedCopy(const TArray& a, Member member) {
  TArray r(a);
  r.storageMode = RealSpaceStorage;
  r.InvalidateStatistics();
  member(r);
  return r;
}

// A real argument through the vector function, a complex one through the member.
TArray throughVectorOrMember(const TArray& a, VectorFunction real, void (TArray::*member)()) {
  if (!a.isComplex) return realThroughVector(a, real);
  return changedCopy(a, [member](TArray& r) { (r.*member)(); });
}

template <typename Fill>
TArray realFromComplex(const TArray& a, Fill fill) {
  TArray r = realResult(a);
  for (int i = 0; i < a.count; ++i) r.data[i] = fill(a.data + 2 * i);
  return r;
}

} // namespace

TArray Modulus(const TArray& a) {
  if (!a.isComplex) return realThroughVector(a, [](const float* p, long n, float* q) { std::memcpy(q, p, size_t(n) * sizeof(float)); });
  return realFromComplex(a, modulusOf);
}

TArray Intensity(const TArray& a) {
  if (!a.isComplex) return realThroughVector(a, AV_vsq);
  return realFromComplex(a, [](const float* z) { return z[0] * z[0] + z[1] * z[1]; });
}

TArray Phase(const TArray& a) {
  if (!a.isComplex) return realResult(a);
  return realFromComplex(a, [](const float* z) { return quadrantPhase(z[0], z[1]); });
}

TArray Real(const TArray& a) {
  if (!a.isComplex) return TArray(a);
  return realFromComplex(a, [](const float* z) { return z[0]; });
}

TArray Imag(const TArray& a) {
  if (!a.isComplex) return realResult(a);
  return realFromComplex(a, [](const float* z) { return z[1]; });
}

TArray log(const TArray& a) { return throughVectorOrMember(a, AV_vlog, &TArray::log); }
TArray log10(const TArray& a) { return throughVectorOrMember(a, AV_vlog10, &TArray::log10); }
TArray sqrt(const TArray& a) { return throughVectorOrMember(a, AV_vsqrt, &TArray::sqrt); }
TArray sq(const TArray& a) { return throughVectorOrMember(a, AV_vsq, &TArray::sq); }
TArray exp(const TArray& a) { return throughVectorOrMember(a, AV_vexp, &TArray::exp); }
TArray pow(const TArray& a, float p) { return changedCopy(a, [p](TArray& r) { r.pow(p); }); }

// The trigonometric and hyperbolic free functions return a real array of the
// function of the argument's first count floats.
#define QUORIN_FREE_ELEMENTWISE(name, vectorFunction)                              \
  TArray name(const TArray& a) {                                                   \
    TArray r = realResult(a);                                                      \
    vectorFunction(a.data, a.count, r.data);                                       \
    return r;                                                                      \
  }
QUORIN_FREE_ELEMENTWISE(sin, AV_vsin)
QUORIN_FREE_ELEMENTWISE(cos, AV_vcos)
QUORIN_FREE_ELEMENTWISE(tan, AV_vtan)
QUORIN_FREE_ELEMENTWISE(asin, AV_vasin)
QUORIN_FREE_ELEMENTWISE(acos, AV_vacos)
QUORIN_FREE_ELEMENTWISE(atan, AV_vatan)
QUORIN_FREE_ELEMENTWISE(sinh, AV_vsinh)
QUORIN_FREE_ELEMENTWISE(cosh, AV_vcosh)
QUORIN_FREE_ELEMENTWISE(tanh, AV_vtanh)
QUORIN_FREE_ELEMENTWISE(asinh, AV_vasinh)
QUORIN_FREE_ELEMENTWISE(acosh, AV_vacosh)
QUORIN_FREE_ELEMENTWISE(atanh, AV_vatanh)
#undef QUORIN_FREE_ELEMENTWISE

// e^(i z): (cos x, sin x) for a real x; e^(-im) (cos re, sin re) for a complex z.
TArray MakeCosISin(const TArray& a) {
  TArray r(a.width, a.height, ComplexArraySpace);
  r.storageMode = a.storageMode;
  if (!a.isComplex) {
    for (int i = 0; i < a.count; ++i) {
      r.data[2 * i] = std::cos(a.data[i]);
      r.data[2 * i + 1] = std::sin(a.data[i]);
    }
    return r;
  }
  for (int i = 0; i < a.count; ++i) {
    const float m = std::exp(-a.data[2 * i + 1]);
    const float phase = a.data[2 * i];
    r.data[2 * i] = std::cos(phase) * m;
    r.data[2 * i + 1] = std::sin(phase) * m;
  }
  return r;
}
