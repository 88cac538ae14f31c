#pragma once
// Small numeric chores used everywhere: rounding, integer and power-of-two
// tests, angle conversion and wrapping, byte order, tag and atom-label text,
// spherical Bessel functions and beam-tilt conversions.

#include <cmath>
#include <limits>

// Rounds half away from zero into a 32-bit integer. Values past int's range
// give its end (a drawing coordinate far off the page, an infinite size), and
// NaN gives 0, where a plain conversion would be undefined.
inline int inear(float x) {
  if (x != x) return 0;
  if (x >= 2147483520.0f) return std::numeric_limits<int>::max();  // the largest float below 2^31
  if (x <= -2147483648.0f) return std::numeric_limits<int>::min();
  return x >= 0.0f ? int(x + 0.5f) : int(x - 0.5f);
}
inline int inear(double x) {
  if (x != x) return 0;
  if (x >= 2147483647.0) return std::numeric_limits<int>::max();
  if (x <= -2147483648.0) return std::numeric_limits<int>::min();
  return x >= 0.0 ? int(x + 0.5) : int(x - 0.5);
}
inline int near(float x) { return inear(x); }

// Distance of x to its nearest integer, |frac(|x| + 0.5) - 0.5|, in the
// precision of the argument.
inline float DistanceToInteger(float x) {
  const float y = (x < 0.0f ? -x : x) + 0.5f;
  return std::fabs((y - std::trunc(y)) - 0.5f);
}
inline double DistanceToInteger(double x) {
  const double y = (x < 0.0 ? -x : x) + 0.5;
  return std::fabs((y - std::trunc(y)) - 0.5);
}

// x folded into [0, 1); within 1e-9 of 0 or 1 gives 0. Inline: the
// expansion of a large cell folds every coordinate of every atom.
inline double one(double x) {
  double f = x - std::trunc(x) + 1.0;
  f = f - std::trunc(f);
  if (f < 1e-9 || std::fabs(1.0 - f) < 1e-9) return 0.0;
  return f;
}
bool NumberIsInteger(float x);
bool IsInteger(double x);
bool IsInteger(double* x);
bool IsInteger(float* x);
double CheckZeroOne(double x);
long NearestPowerOf2(int n);
bool IsPower2(int n);
// n! in 64 bits: 0 for n < 0, 0! = 1, wrapping beyond 20!.
long factorial(long n);
// The factorial of x rounded half away from zero, in floating point: 0! = 1,
// exact to 22! (as near as a float holds it beyond), 34! = 2.95e38 the
// largest, infinite from 35! on (where Gamma(n + 1) is); 0 for negative
// numbers and NaN for NaN. The factorial of script numbers and images.
float FactorialOfNearest(float x);

double radians(double deg);
double degrees(double rad);
double DegreeToRad(double* a);
void DegreeToRad(float* a);
double RadToDegree(double* a);
void RadToDegree(float* a);
double mod2Pi(double a);
double mod360(double a);

float CalculateTiltAngle(float kx, float ky, float lambda, float scale);
float CalculatePositionAngle(float kx, float ky, float scale);
void CalculateTiltPosition(float tilt, float azimuth, float lambda, float scale, float* kx, float* ky);

void ByteSwap(void* p, short n);
unsigned short ByteSwapShort(unsigned short v);
unsigned int ByteSwapLong(unsigned int v);
float ByteSwapFloat(unsigned int bits);

unsigned int atox(char* s);
unsigned int atoo(char* s);
unsigned short TagToNum(char* s);
void NumToTag(char* buf, unsigned short n);
void DecodeAtomName(char* label, char* name, unsigned long nameSize, char* rest, unsigned long restSize);
void EncodeAtomName(char* buf, unsigned long size, const char* name, const char* suffix);

double sphericaljn(int n, double x);
double sphericalyn(int n, double x);
