#include "core/numeric/VectorMath.h"

#include <cmath>

// Every member is one template instantiated for float and double. The loops
// read both operands of an element before writing it, so outputs may alias
// inputs. GCC vectorises them at -O3.

namespace {

template <typename Real, typename Op>
inline void mapUnary(const Real* p, long n, Real* q, Op op) {
  for (long i = 0; i < n; ++i) q[i] = op(p[i]);
}

template <typename Real, typename Op>
inline void mapBinary(const Real* p, const Real* q, Real* r, long n, Op op) {
  for (long i = 0; i < n; ++i) r[i] = op(p[i], q[i]);
}

template <typename Real>
Real sumOfSquares(const Real* p, long n) {
  Real sum = 0;
  for (long i = 0; i < n; ++i) sum += p[i] * p[i];
  return sum;
}

template <typename Real>
void modulusSquaredInPlace(Real* p, long n) {
  for (long i = 0; i < n; ++i) {
    const Real re = p[2 * i], im = p[2 * i + 1];
    p[2 * i] = re * re + im * im;
    p[2 * i + 1] = 0;
  }
}

template <typename Real>
void complexTimesReal(const Real* c, const Real* r, Real* out, long n) {
  for (long i = 0; i < n; ++i) {
    const Real f = r[i];
    out[2 * i] = c[2 * i] * f;
    out[2 * i + 1] = c[2 * i + 1] * f;
  }
}

template <typename Real>
void complexOverReal(const Real* c, const Real* r, Real* out, long n) {
  for (long i = 0; i < n; ++i) {
    const Real f = r[i];
    out[2 * i] = c[2 * i] / f;
    out[2 * i + 1] = c[2 * i + 1] / f;
  }
}

// Split layout (n real parts, then n imaginary parts) times a real vector.
template <typename Real>
void splitComplexTimesReal(const Real* c, const Real* r, Real* out, long n) {
  for (long i = 0; i < n; ++i) out[i] = c[i] * r[i];
  for (long i = 0; i < n; ++i) out[n + i] = c[n + i] * r[i];
}

template <typename Real>
void splitComplexOverReal(const Real* c, const Real* r, Real* out, long n) {
  for (long i = 0; i < n; ++i) out[i] = c[i] / r[i];
  for (long i = 0; i < n; ++i) out[n + i] = c[n + i] / r[i];
}

template <typename Real, typename Op>
void realPartsWithVector(const Real* c, const Real* r, Real* out, long n, Op op) {
  for (long i = 0; i < n; ++i) out[2 * i] = op(c[2 * i], r[i]);
}

template <typename Real, typename Op>
void realPartsWithScalar(const Real* c, Real x, Real* out, long n, Op op) {
  for (long i = 0; i < n; ++i) out[2 * i] = op(c[2 * i], x);
}

template <typename Real>
void complexPlusScalar(const Real* c, Real zr, Real zi, Real* out, long n) {
  for (long i = 0; i < n; ++i) {
    out[2 * i] = c[2 * i] + zr;
    out[2 * i + 1] = c[2 * i + 1] + zi;
  }
}

template <typename Real>
void complexTimesScalar(const Real* c, Real zr, Real zi, Real* out, long n) {
  for (long i = 0; i < n; ++i) {
    const Real re = c[2 * i], im = c[2 * i + 1];
    out[2 * i] = re * zr - im * zi;
    out[2 * i + 1] = re * zi + im * zr;
  }
}

template <typename Real>
void complexProduct(const Real* a, const Real* b, Real* out, long n) {
  for (long i = 0; i < n; ++i) {
    const Real ar = a[2 * i], ai = a[2 * i + 1], br = b[2 * i], bi = b[2 * i + 1];
    out[2 * i] = ar * br - ai * bi;
    out[2 * i + 1] = ar * bi + ai * br;
  }
}

template <typename Real>
void complexQuotient(const Real* a, const Real* b, Real* out, long n) {
  for (long i = 0; i < n; ++i) {
    const Real ar = a[2 * i], ai = a[2 * i + 1], br = b[2 * i], bi = b[2 * i + 1];
    const Real norm = br * br + bi * bi;
    out[2 * i] = (ar * br + ai * bi) / norm;
    out[2 * i + 1] = (ai * br - ar * bi) / norm;
  }
}

template <typename Real>
void scaleAll(const Real* p, Real x, Real* q, long n) {
  for (long i = 0; i < n; ++i) q[i] = p[i] * x;
}

template <typename Real>
void clearStrided(Real* p, long stride, long n) {
  for (long i = 0; i < n; ++i) p[i * stride] = 0;
}

constexpr float kLog2E = 1.44269502f;

} // namespace

// The whole family, written once for each precision.
#define QUORIN_VECTOR_MATH_FAMILY(Real, ComplexScalar)                                                     \
  Real AV_vsumsq(const Real* p, long n) { return sumOfSquares(p, n); }                                    \
  void AV_vmulvconjugate(Real* p, long n, const Real*) { modulusSquaredInPlace(p, n); }                  \
  void AV_vsqrt(const Real* p, long n, Real* q) { mapUnary(p, n, q, [](Real v) { return std::sqrt(v); }); } \
  void AV_vsq(const Real* p, long n, Real* q) { mapUnary(p, n, q, [](Real v) { return v * v; }); }        \
  void AV_vabs(const Real* p, long n, Real* q) { mapUnary(p, n, q, [](Real v) { return std::fabs(v); }); } \
  void AV_vsin(const Real* p, long n, Real* q) { mapUnary(p, n, q, [](Real v) { return std::sin(v); }); } \
  void AV_vcos(const Real* p, long n, Real* q) { mapUnary(p, n, q, [](Real v) { return std::cos(v); }); } \
  void AV_vtan(const Real* p, long n, Real* q) { mapUnary(p, n, q, [](Real v) { return std::tan(v); }); } \
  void AV_vasin(const Real* p, long n, Real* q) { mapUnary(p, n, q, [](Real v) { return std::asin(v); }); } \
  void AV_vacos(const Real* p, long n, Real* q) { mapUnary(p, n, q, [](Real v) { return std::acos(v); }); } \
  void AV_vatan(const Real* p, long n, Real* q) { mapUnary(p, n, q, [](Real v) { return std::atan(v); }); } \
  void AV_vsinh(const Real* p, long n, Real* q) { mapUnary(p, n, q, [](Real v) { return std::sinh(v); }); } \
  void AV_vcosh(const Real* p, long n, Real* q) { mapUnary(p, n, q, [](Real v) { return std::cosh(v); }); } \
  void AV_vtanh(const Real* p, long n, Real* q) { mapUnary(p, n, q, [](Real v) { return std::tanh(v); }); } \
  void AV_vasinh(const Real* p, long n, Real* q) { mapUnary(p, n, q, [](Real v) { return std::asinh(v); }); } \
  void AV_vacosh(const Real* p, long n, Real* q) { mapUnary(p, n, q, [](Real v) { return std::acosh(v); }); } \
  void AV_vatanh(const Real* p, long n, Real* q) { mapUnary(p, n, q, [](Real v) { return std::atanh(v); }); } \
  void AV_vexp(const Real* p, long n, Real* q) { mapUnary(p, n, q, [](Real v) { return std::exp(v); }); } \
  void AV_vlog(const Real* p, long n, Real* q) { mapUnary(p, n, q, [](Real v) { return std::log(v); }); } \
  void AV_vlog10(const Real* p, long n, Real* q) { mapUnary(p, n, q, [](Real v) { return std::log10(v); }); } \
  void AV_vlog2(const Real* p, long n, Real* q) {                                                         \
    mapUnary(p, n, q, [](Real v) { return std::log(v) * Real(kLog2E); });                                 \
  }                                                                                                       \
  void AV_vclr(Real* p, long stride, long n) { clearStrided(p, stride, n); }                              \
  void AV_vsmul(const Real* p, Real x, long n, Real* q) { scaleAll(p, x, q, n); }                         \
  void AV_pow(const Real* p, Real x, long n, Real* q) { mapUnary(p, n, q, [x](Real v) { return std::pow(v, x); }); } \
  void VectorScalarAdd(const Real* p, Real x, Real* q, long n) { mapUnary(p, n, q, [x](Real v) { return v + x; }); } \
  void VectorScalarsubtract(const Real* p, Real x, Real* q, long n) { mapUnary(p, n, q, [x](Real v) { return v - x; }); } \
  void VectorScalarMultiply(const Real* p, Real x, Real* q, long n) { scaleAll(p, x, q, n); }             \
  void VectorScalarDivide(const Real* p, Real x, Real* q, long n) { mapUnary(p, n, q, [x](Real v) { return v / x; }); } \
  void VectorVectorAdd(const Real* p, const Real* q, Real* r, long n) { mapBinary(p, q, r, n, [](Real a, Real b) { return a + b; }); } \
  void VectorVectorSubtract(const Real* p, const Real* q, Real* r, long n) { mapBinary(p, q, r, n, [](Real a, Real b) { return a - b; }); } \
  void VectorVectorMultiply(const Real* p, const Real* q, Real* r, long n) { mapBinary(p, q, r, n, [](Real a, Real b) { return a * b; }); } \
  void VectorVectorDivide(const Real* p, const Real* q, Real* r, long n) { mapBinary(p, q, r, n, [](Real a, Real b) { return a / b; }); } \
  void CVectorRVectorAdd(const Real* c, const Real* r, Real* out, long n) { realPartsWithVector(c, r, out, n, [](Real a, Real b) { return a + b; }); } \
  void CVectorRVectorSubtract(const Real* c, const Real* r, Real* out, long n) { realPartsWithVector(c, r, out, n, [](Real a, Real b) { return a - b; }); } \
  void CVectorScalarAdd(const Real* c, Real x, Real* out, long n) { realPartsWithScalar(c, x, out, n, [](Real a, Real b) { return a + b; }); } \
  void CVectorScalarSubtract(const Real* c, Real x, Real* out, long n) { realPartsWithScalar(c, x, out, n, [](Real a, Real b) { return a - b; }); } \
  void CVectorScalarMultiply(const Real* c, Real x, Real* out, long n) { scaleAll(c, x, out, 2 * n); }    \
  void CVectorScalarDivide(const Real* c, Real x, Real* out, long n) { scaleAll(c, Real(1) / x, out, 2 * n); } \
  void CVectorCScalarSubtract(const Real* c, const ComplexScalar& z, Real* out, long n) { complexPlusScalar(c, Real(-z.re), Real(-z.im), out, n); } \
  void CVectorCScalarMultiply(const Real* c, const ComplexScalar& z, Real* out, long n) { complexTimesScalar(c, Real(z.re), Real(z.im), out, n); } \
  void CVectorCScalarDivide(const Real* c, const ComplexScalar& z, Real* out, long n) {                   \
    const Real norm = Real(z.re) * Real(z.re) + Real(z.im) * Real(z.im);                                  \
    complexTimesScalar(c, Real(z.re) / norm, Real(-z.im) / norm, out, n);                                 \
  }                                                                                                       \
  void CVectorCVectorAdd(const Real* a, const Real* b, Real* out, long n) { VectorVectorAdd(a, b, out, 2 * n); } \
  void CVectorCVectorSubtract(const Real* a, const Real* b, Real* out, long n) { VectorVectorSubtract(a, b, out, 2 * n); } \
  void CVectorCVectorMultiply(const Real* a, const Real* b, Real* out, long n) { complexProduct(a, b, out, n); } \
  void CVectorCVectorDivide(const Real* a, const Real* b, Real* out, long n) { complexQuotient(a, b, out, n); }

QUORIN_VECTOR_MATH_FAMILY(float, Cmplx)
QUORIN_VECTOR_MATH_FAMILY(double, DCmplx)
#undef QUORIN_VECTOR_MATH_FAMILY

void CVectorRVectorMultiply(const float* c, const float* r, float* out, long n) { complexTimesReal(c, r, out, n); }
void CVectorRVectorDivide(const float* c, const float* r, float* out, long n) { complexOverReal(c, r, out, n); }
void CVectorRVectorMultiply(const double* c, const double* r, double* out, long n) { splitComplexTimesReal(c, r, out, n); }
void CVectorRVectorDivide(const double* c, const double* r, double* out, long n) { splitComplexOverReal(c, r, out, n); }

void CVectorCScalarAdd(const float* c, const Cmplx& z, float* out, long n) { complexPlusScalar(c, z.re, z.im, out, n); }
void CVectorCScalarAdd(const double* c, const Cmplx& z, double* out, long n) {
  complexPlusScalar(c, double(z.re), double(z.im), out, n);
}
