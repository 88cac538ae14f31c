#include "core/linalg/Vector.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "core/linalg/LinalgErrors.h"

namespace linalgVector {

constexpr double kVectorEqualityTolerance = 1e-6;

DCmplx Product(DCmplx a, DCmplx b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }

DCmplx Quotient(DCmplx a, DCmplx b) {
  const double d = b.re * b.re + b.im * b.im;
  return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
}

// y ← αx + βy, the axpby extension of the BLAS.
void catlas_daxpby(int n, double alpha, const double* x, int incX, double beta, double* y, int incY) {
  for (int i = 0; i < n; ++i) y[int64_t(i) * incY] = alpha * x[int64_t(i) * incX] + beta * y[int64_t(i) * incY];
}

}  // namespace linalgVector

using namespace linalgVector;

void Vector::allocate(int n, bool isComplex) {
  if (n < 0) LinalgFail("Could not allocate object Vector. Terminating");
  delete[] data;
  data = nullptr;
  count = 0;
  if (n > 0) {
    data = new (std::nothrow) double[size_t(n) * (isComplex ? 2 : 1)]();
    if (!data) LinalgFail("Could not allocate object Vector. Terminating");
  }
  count = n;
}

Vector::Vector(int n, bool isComplex) {
  allocate(n, isComplex);
  complex = n > 0 && isComplex;
}

Vector::Vector(const Vector& source) {
  allocate(source.data ? source.count : 0, source.complex);
  complex = source.complex;
  if (data) std::memcpy(data, source.data, sizeof(double) * size_t(storedValues()));
}

Vector::Vector(const Vector* source) : Vector(*source) {}

Vector::Vector(Vector&& source) noexcept : count(source.count), complex(source.complex), data(source.data) {
  source.count = 0;
  source.complex = false;
  source.data = nullptr;
}

Vector::Vector(const TArray& array) { *this = array; }

Vector::Vector(const TArray* array) : Vector(*array) {}

Vector::~Vector() { delete[] data; }

void Vector::create(int n) {
  if (n == count && (data || n == 0)) return;
  const bool keep = complex;
  allocate(n, keep);
  complex = keep;
}

void Vector::makeComplex() {
  if (complex) return;
  complex = true;
  if (!data) return;
  auto* values = new double[2 * size_t(count)];
  for (int i = 0; i < count; ++i) {
    values[2 * i] = data[i];
    values[2 * i + 1] = 0.0;
  }
  delete[] data;
  data = values;
}

DCmplx Vector::element(int i) const { return complex ? DCmplx{data[2 * i], data[2 * i + 1]} : DCmplx{data[i], 0.0}; }

void Vector::print() const {
  char line[256];
  if (!data) {
    Report("\nVector is not yet defined");
    return;
  }
  Report("\n------------\n");
  std::snprintf(line, sizeof line, "Vector size: %d \n", count);
  Report(line);
  for (int i = 0; i < count; ++i) {
    if (i % 8 == 0) Report("\n");
    if (complex) std::snprintf(line, sizeof line, "    (%6.2f,%6.2f)", data[2 * i], data[2 * i + 1]);
    else std::snprintf(line, sizeof line, "    %6.2f", data[i]);
    Report(line);
  }
  Report("\n------------\n");
}

double Vector::length() const {
  if (!data) return 0.0;
  return cblas_dnrm2(int(storedValues()), data, 1);
}

bool Vector::operator==(const Vector& other) const {
  if (count != other.count) return false;
  if (!data || !other.data) return !data && !other.data;
  for (int i = 0; i < count; ++i) {
    const DCmplx a = element(i), b = other.element(i);
    if (std::fabs(a.re - b.re) > kVectorEqualityTolerance || std::fabs(a.im - b.im) > kVectorEqualityTolerance) return false;
  }
  return true;
}

void Vector::sort(bool ascending) {
  if (!data) return;
  if (complex) ::sort(reinterpret_cast<DCmplx*>(data), count, ascending);
  else ::sort(data, count, ascending);
}

Vector& Vector::operator*=(DCmplx s) {
  makeComplex();
  for (int i = 0; i < count && data; ++i) {
    const DCmplx z = Product(element(i), s);
    data[2 * i] = z.re;
    data[2 * i + 1] = z.im;
  }
  return *this;
}

Vector& Vector::operator/=(DCmplx s) {
  makeComplex();
  for (int i = 0; i < count && data; ++i) {
    const DCmplx z = Quotient(element(i), s);
    data[2 * i] = z.re;
    data[2 * i + 1] = z.im;
  }
  return *this;
}

Vector& Vector::operator+=(DCmplx s) {
  makeComplex();
  for (int i = 0; i < count && data; ++i) {
    data[2 * i] += s.re;
    data[2 * i + 1] += s.im;
  }
  return *this;
}

Vector& Vector::operator-=(DCmplx s) { return *this += DCmplx{-s.re, -s.im}; }

Vector& Vector::operator*=(double s) {
  for (int64_t i = 0; i < storedValues() && data; ++i) data[i] *= s;
  return *this;
}

Vector& Vector::operator/=(double s) {
  for (int64_t i = 0; i < storedValues() && data; ++i) data[i] /= s;
  return *this;
}

Vector& Vector::operator+=(double s) {
  const int width = complex ? 2 : 1;
  for (int i = 0; i < count && data; ++i) data[width * i] += s;
  return *this;
}

Vector& Vector::operator-=(double s) { return *this += -s; }

void Vector::requireSameCount(const Vector& w, const char* message) const {
  if (count != w.count || !data != !w.data) LinalgFail(message);
}

Vector& Vector::operator+=(const Vector& w) {
  requireSameCount(w, "Attempting to add Two Vectors of unequal length");
  if (!data) return *this;
  if (w.complex) makeComplex();
  if (!complex) catlas_daxpby(count, 1.0, w.data, 1, 1.0, data, 1);
  else if (!w.complex) catlas_daxpby(count, 1.0, w.data, 1, 1.0, data, 2);
  else catlas_daxpby(2 * count, 1.0, w.data, 1, 1.0, data, 1);
  return *this;
}

Vector& Vector::operator-=(const Vector& w) {
  requireSameCount(w, "Attempting to subtract Two Vectors of unequal length");
  if (!data) return *this;
  if (w.complex) makeComplex();
  if (!complex) catlas_daxpby(count, -1.0, w.data, 1, 1.0, data, 1);
  else if (!w.complex) catlas_daxpby(count, -1.0, w.data, 1, 1.0, data, 2);
  else catlas_daxpby(2 * count, -1.0, w.data, 1, 1.0, data, 1);
  return *this;
}

Vector& Vector::operator*=(const Vector& w) {
  requireSameCount(w, "Attempting to Multiply Two Vectors of unequal length");
  if (!data) return *this;
  if (w.complex) makeComplex();
  for (int i = 0; i < count; ++i) {
    if (!complex) {
      data[i] *= w.data[i];
    } else {
      const DCmplx z = Product(element(i), w.element(i));
      data[2 * i] = z.re;
      data[2 * i + 1] = z.im;
    }
  }
  return *this;
}

Vector& Vector::operator/=(const Vector& w) {
  requireSameCount(w, "Attempting to Divide Two Vectors of unequal length");
  if (!data) return *this;
  if (w.complex) makeComplex();
  for (int i = 0; i < count; ++i) {
    if (!complex) {
      data[i] /= w.data[i];
    } else {
      const DCmplx z = Quotient(element(i), w.element(i));
      data[2 * i] = z.re;
      data[2 * i + 1] = z.im;
    }
  }
  return *this;
}

Vector& Vector::operator=(DCmplx s) {
  makeComplex();
  for (int i = 0; i < count && data; ++i) {
    data[2 * i] = s.re;
    data[2 * i + 1] = s.im;
  }
  return *this;
}

Vector& Vector::operator=(const Vector& source) {
  if (this == &source) return *this;
  if (!data) {
    const bool isComplex = complex || source.complex;
    allocate(source.data ? source.count : 0, isComplex);
    complex = isComplex;
  } else if (count != source.count || !source.data) {
    LinalgFail("Attempting to Equate Two Vectors of unequal Size");
  }
  if (!data) return *this;
  if (source.complex) makeComplex();
  if (complex == source.complex) {
    std::memcpy(data, source.data, sizeof(double) * size_t(storedValues()));
  } else {
    for (int i = 0; i < count; ++i) {
      data[2 * i] = source.data[i];
      data[2 * i + 1] = 0.0;
    }
  }
  return *this;
}

Vector& Vector::operator=(Vector&& source) noexcept {
  if (this == &source) return *this;
  delete[] data;
  count = source.count;
  complex = source.complex;
  data = source.data;
  source.count = 0;
  source.complex = false;
  source.data = nullptr;
  return *this;
}

Vector& Vector::operator=(const TArray& array) {
  const int64_t n = int64_t(array.Width()) * array.Height();
  if (n > INT32_MAX) LinalgFail("Could not allocate object Vector. Terminating");
  if (!data || count != n || complex != array.IsComplex()) allocate(int(n), array.IsComplex());
  complex = array.IsComplex() && n > 0;
  for (int64_t i = 0; i < storedValues(); ++i) data[i] = array.data[i];
  return *this;
}

void Vector::errorVectorNotDefined() { LinalgFail("Vector is not Defined", LinalgFailure::ThrownText); }

Vector operator*(const Vector& v, double s) { return Vector(v) *= s; }
Vector operator*(double s, const Vector& v) { return Vector(v) *= s; }
Vector operator/(const Vector& v, double s) { return Vector(v) /= s; }
Vector operator+(const Vector& v, double s) { return Vector(v) += s; }
Vector operator-(const Vector& v, double s) { return Vector(v) -= s; }
Vector operator-(const Vector& v) { return Vector(v) *= -1.0; }
Vector operator+(const Vector& a, const Vector& b) { return Vector(a) += b; }
Vector operator-(const Vector& a, const Vector& b) { return Vector(a) -= b; }
Vector operator*(const Vector& a, const Vector& b) { return Vector(a) *= b; }

double operator^(const Vector& a, const Vector& b) {
  if (a.count != b.count) LinalgFail("Attempting to Multiply Two Vectors of unequal length");
  if (!a.data || !b.data) return 0.0;
  if (a.complex == b.complex) return cblas_ddot(int(a.storedValues()), a.data, 1, b.data, 1);
  // One real, one complex: the real one's imaginary parts are 0.
  const Vector& real = a.complex ? b : a;
  const Vector& cplx = a.complex ? a : b;
  return cblas_ddot(real.count, real.data, 1, cplx.data, 2);
}

void NormalizeVector(Vector& v) {
  if (!v.data) return;
  v *= 1.0 / v.length();
}
