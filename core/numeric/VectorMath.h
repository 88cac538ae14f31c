#pragma once
// Element-wise operations over flat float (and double) buffers. Counts are in
// elements: a complex vector of n elements is 2n interleaved floats. Outputs
// may alias inputs. Plain loops that the compiler vectorises.

#include "core/numeric/Vectors.h"

// Real vectors, single precision.
float AV_vsumsq(const float* p, long n);
void AV_vmulvconjugate(float* p, long n, const float* other);
void AV_vsqrt(const float* p, long n, float* q);
void AV_vsq(const float* p, long n, float* q);
void AV_vabs(const float* p, long n, float* q);
void AV_vsin(const float* p, long n, float* q);
void AV_vcos(const float* p, long n, float* q);
void AV_vtan(const float* p, long n, float* q);
void AV_vasin(const float* p, long n, float* q);
void AV_vacos(const float* p, long n, float* q);
void AV_vatan(const float* p, long n, float* q);
void AV_vsinh(const float* p, long n, float* q);
void AV_vcosh(const float* p, long n, float* q);
void AV_vtanh(const float* p, long n, float* q);
void AV_vasinh(const float* p, long n, float* q);
void AV_vacosh(const float* p, long n, float* q);
void AV_vatanh(const float* p, long n, float* q);
void AV_vexp(const float* p, long n, float* q);
void AV_vlog(const float* p, long n, float* q);
void AV_vlog10(const float* p, long n, float* q);
void AV_vlog2(const float* p, long n, float* q);
void AV_vclr(float* p, long stride, long n);
void AV_vsmul(const float* p, float x, long n, float* q);
void AV_pow(const float* p, float x, long n, float* q);

void VectorScalarAdd(const float* p, float x, float* q, long n);
void VectorScalarsubtract(const float* p, float x, float* q, long n);
void VectorScalarMultiply(const float* p, float x, float* q, long n);
void VectorScalarDivide(const float* p, float x, float* q, long n);
void VectorVectorAdd(const float* p, const float* q, float* r, long n);
void VectorVectorSubtract(const float* p, const float* q, float* r, long n);
void VectorVectorMultiply(const float* p, const float* q, float* r, long n);
void VectorVectorDivide(const float* p, const float* q, float* r, long n);

// Complex (interleaved) vectors with real vectors and scalars.
void CVectorRVectorMultiply(const float* c, const float* r, float* out, long n);
void CVectorRVectorDivide(const float* c, const float* r, float* out, long n);
void CVectorRVectorAdd(const float* c, const float* r, float* out, long n);       // real parts only
void CVectorRVectorSubtract(const float* c, const float* r, float* out, long n);  // real parts only
void CVectorScalarAdd(const float* c, float x, float* out, long n);                // real parts only
void CVectorScalarSubtract(const float* c, float x, float* out, long n);           // real parts only
void CVectorScalarMultiply(const float* c, float x, float* out, long n);
void CVectorScalarDivide(const float* c, float x, float* out, long n);
void CVectorCScalarAdd(const float* c, const Cmplx& z, float* out, long n);
void CVectorCScalarSubtract(const float* c, const Cmplx& z, float* out, long n);
void CVectorCScalarMultiply(const float* c, const Cmplx& z, float* out, long n);
void CVectorCScalarDivide(const float* c, const Cmplx& z, float* out, long n);
void CVectorCVectorAdd(const float* a, const float* b, float* out, long n);
void CVectorCVectorSubtract(const float* a, const float* b, float* out, long n);
void CVectorCVectorMultiply(const float* a, const float* b, float* out, long n);
void CVectorCVectorDivide(const float* a, const float* b, float* out, long n);

// Double-precision twins.
double AV_vsumsq(const double* p, long n);
void AV_vmulvconjugate(double* p, long n, const double* other);
void AV_vsqrt(const double* p, long n, double* q);
void AV_vsq(const double* p, long n, double* q);
void AV_vabs(const double* p, long n, double* q);
void AV_vsin(const double* p, long n, double* q);
void AV_vcos(const double* p, long n, double* q);
void AV_vtan(const double* p, long n, double* q);
void AV_vasin(const double* p, long n, double* q);
void AV_vacos(const double* p, long n, double* q);
void AV_vatan(const double* p, long n, double* q);
void AV_vsinh(const double* p, long n, double* q);
void AV_vcosh(const double* p, long n, double* q);
void AV_vtanh(const double* p, long n, double* q);
void AV_vasinh(const double* p, long n, double* q);
void AV_vacosh(const double* p, long n, double* q);
void AV_vatanh(const double* p, long n, double* q);
void AV_vexp(const double* p, long n, double* q);
void AV_vlog(const double* p, long n, double* q);
void AV_vlog10(const double* p, long n, double* q);
void AV_vlog2(const double* p, long n, double* q);
void AV_vclr(double* p, long stride, long n);
void AV_vsmul(const double* p, double x, long n, double* q);
void AV_pow(const double* p, double x, long n, double* q);

void VectorScalarAdd(const double* p, double x, double* q, long n);
void VectorScalarsubtract(const double* p, double x, double* q, long n);
void VectorScalarMultiply(const double* p, double x, double* q, long n);
void VectorScalarDivide(const double* p, double x, double* q, long n);
void VectorVectorAdd(const double* p, const double* q, double* r, long n);
void VectorVectorSubtract(const double* p, const double* q, double* r, long n);
void VectorVectorMultiply(const double* p, const double* q, double* r, long n);
void VectorVectorDivide(const double* p, const double* q, double* r, long n);

// The double twins of these two take their complex vector split: n real
// parts followed by n imaginary parts.
void CVectorRVectorMultiply(const double* c, const double* r, double* out, long n);
void CVectorRVectorDivide(const double* c, const double* r, double* out, long n);
void CVectorRVectorAdd(const double* c, const double* r, double* out, long n);
void CVectorRVectorSubtract(const double* c, const double* r, double* out, long n);
void CVectorScalarAdd(const double* c, double x, double* out, long n);
void CVectorScalarSubtract(const double* c, double x, double* out, long n);
void CVectorScalarMultiply(const double* c, double x, double* out, long n);
void CVectorScalarDivide(const double* c, double x, double* out, long n);
void CVectorCScalarAdd(const double* c, const Cmplx& z, double* out, long n);
void CVectorCScalarSubtract(const double* c, const DCmplx& z, double* out, long n);
void CVectorCScalarMultiply(const double* c, const DCmplx& z, double* out, long n);
void CVectorCScalarDivide(const double* c, const DCmplx& z, double* out, long n);
void CVectorCVectorAdd(const double* a, const double* b, double* out, long n);
void CVectorCVectorSubtract(const double* a, const double* b, double* out, long n);
void CVectorCVectorMultiply(const double* a, const double* b, double* out, long n);
void CVectorCVectorDivide(const double* a, const double* b, double* out, long n);
