#pragma once
// The one-dimensional numeric array of the program: n double-precision
// numbers, real or complex (then n {re, im} pairs, real part first). It is
// the value behind the script's vectors, the result of a matrix times a
// vector, and a carrier of numeric data between the analysis code and the
// script.
//
// A vector without storage (data null, count 0) is "not yet defined": it
// can be assigned to, created and printed. Copies are deep. Operations on
// two vectors refuse unequal counts (LinalgErrors.h); a real vector that
// meets a complex operand becomes complex and stays so.

#include <cstdint>

#include "core/numeric/Vectors.h"

class TArray;

class Vector {
public:
  // n zero elements. n = 0 gives a vector without storage (and real);
  // a negative n, or storage that cannot be had, is refused with "Could not
  // allocate object Vector. Terminating".
  Vector(int n, bool complex);
  Vector(const Vector& source);
  explicit Vector(const Vector* source);
  Vector(Vector&& source) noexcept;
  // The array's values widened to double in storage order (row after row,
  // real and imaginary parts interleaved when complex).
  explicit Vector(const TArray& array);
  explicit Vector(const TArray* array);
  ~Vector();

  // Another count: a new buffer of zeros, the complex flag kept; the same
  // count keeps the values.
  void create(int n);
  // Each x becomes (x, 0); a vector without storage only gets the flag.
  void makeComplex();

  int64_t storedValues() const { return int64_t(count) * (complex ? 2 : 1); }
  // Element i as a complex number ((x, 0) for a real vector).
  DCmplx element(int i) const;

  // The listing in the log window.
  void print() const;
  // The Euclidean norm over every element (both parts when complex).
  double length() const;
  // Equal counts and every element within 1e-6 of its partner (both parts;
  // a real element compares as (x, 0)).
  bool operator==(const Vector& other) const;
  bool operator!=(const Vector& other) const { return !(*this == other); }
  // In place (the program's Shell sort); complex elements by their squared
  // modulus.
  void sort(bool ascending);

  Vector& operator*=(DCmplx s);
  Vector& operator/=(DCmplx s);
  Vector& operator+=(DCmplx s);
  Vector& operator-=(DCmplx s);
  // Real scalars: * and / scale every stored value; + and - shift the real
  // parts.
  Vector& operator*=(double s);
  Vector& operator/=(double s);
  Vector& operator+=(double s);
  Vector& operator-=(double s);
  // Element by element, complex-aware.
  Vector& operator+=(const Vector& w);
  Vector& operator-=(const Vector& w);
  Vector& operator*=(const Vector& w);
  Vector& operator/=(const Vector& w);

  // Every element becomes s (the vector turns complex).
  Vector& operator=(DCmplx s);
  // A target with storage needs the source's count; one without takes it.
  // A complex source makes the target complex.
  Vector& operator=(const Vector& source);
  Vector& operator=(Vector&& source) noexcept;
  // The array's count, type and values.
  Vector& operator=(const TArray& array);

  [[noreturn]] static void errorVectorNotDefined();

  int32_t count = 0;
  bool complex = false;
  double* data = nullptr;

private:
  void allocate(int n, bool isComplex);
  void requireSameCount(const Vector& w, const char* message) const;
};

Vector operator*(const Vector& v, double s);
Vector operator*(double s, const Vector& v);
Vector operator/(const Vector& v, double s);
Vector operator+(const Vector& v, double s);
Vector operator-(const Vector& v, double s);
Vector operator-(const Vector& v);
Vector operator+(const Vector& a, const Vector& b);
Vector operator-(const Vector& a, const Vector& b);
Vector operator*(const Vector& a, const Vector& b);
// The inner product: the sum of a_i·b_i over every stored part, i.e. the
// real part of Σ conj(a_i)·b_i for complex vectors.
double operator^(const Vector& a, const Vector& b);
// Scales the vector to unit length (a zero vector becomes NaN).
void NormalizeVector(Vector& v);
