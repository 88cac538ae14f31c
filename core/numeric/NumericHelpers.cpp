#include "core/numeric/NumericHelpers.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/numeric/PiConstants.h"

namespace {

template <typename Real>
Real wrapPeriod(Real a, Real period) {
  if (std::fabs(a / period) > Real(1)) return a - std::trunc(a / period) * period;
  return a;
}

} // namespace

bool NumberIsInteger(float x) { return DistanceToInteger(x) < 1e-4f; }
bool IsInteger(double x) { return DistanceToInteger(float(x)) < 0.01f; }

bool IsInteger(double* x) {
  if (DistanceToInteger(*x) >= 0.01) return false;
  const double magnitude = std::trunc(std::fabs(*x) + 0.5);
  *x = float(*x) < 0.0f ? -magnitude : magnitude;
  return true;
}

bool IsInteger(float* x) {
  if (DistanceToInteger(*x) >= 0.01f) return false;
  const float magnitude = std::trunc(std::fabs(*x) + 0.5f);
  *x = *x < 0.0f ? -magnitude : magnitude;
  return true;
}

double CheckZeroOne(double x) {
  double result = x;
  if (DistanceToInteger(x) < 0.01) {
    const double magnitude = std::trunc(std::fabs(x) + 0.5);
    result = x < 0.0 ? -magnitude : magnitude;
  }
  if (std::fabs(result) < 1e-5) result = 0.0;
  return result;
}

long NearestPowerOf2(int n) {
  const float l = std::log2(float(n));
  return 1L << inear(l);
}

bool IsPower2(int n) {
  const float l = std::log2(float(n));
  return std::fabs(l - std::trunc(l + 0.5f)) <= 0.001f;
}

long factorial(long n) {
  if (n < 0) return 0;
  uint64_t f = 1;  // unsigned so that the wrap past 20! is defined
  for (long i = 2; i <= n && f != 0; ++i) f *= uint64_t(i);
  return long(f);
}

float FactorialOfNearest(float x) {
  if (std::isnan(x)) return x;
  const int n = inear(x);
  if (n < 0) return 0.0f;
  // 34! is the last factorial a float holds; the double product of the
  // first 34 is exact to 22! and within half a float unit beyond.
  if (n > 34) return std::numeric_limits<float>::infinity();
  double f = 1.0;
  for (int i = 2; i <= n; ++i) f *= double(i);
  return float(f);
}

double radians(double deg) { return float(deg * kPiHalf / 90.0); }
double degrees(double rad) { return float(rad * 90.0 / kPiHalf); }
double DegreeToRad(double* a) { return *a = *a * kPiHalf / 90.0; }
void DegreeToRad(float* a) { *a = *a * float(kPiHalf) / 90.0f; }
double RadToDegree(double* a) { return *a = *a * 90.0 / kPiHalf; }
void RadToDegree(float* a) { *a = float(double(*a) * 90.0 / double(float(kPiHalf))); }
double mod2Pi(double a) { return wrapPeriod(a, 4.0 * kPiHalf); }
double mod360(double a) { return wrapPeriod(a, 360.0); }

float CalculateTiltAngle(float kx, float ky, float lambda, float scale) {
  return std::asin(std::sqrt(kx * kx + ky * ky) * scale * lambda);
}

float CalculatePositionAngle(float kx, float ky, float scale) {
  const float a = kx * scale, b = ky * scale;
  if (a == 0.0f) return b == 0.0f ? 0.0f : 90.0f;
  float phi = std::atan(b / a) * 90.0f / float(kPiHalf);
  if (a < 0.0f) phi += 180.0f;
  return phi;
}

void CalculateTiltPosition(float tilt, float azimuth, float lambda, float scale, float* kx, float* ky) {
  const float t = std::sin(tilt * 0.001f);
  const float az = azimuth * float(kPiHalf) / 90.0f;
  *kx = t / lambda * std::cos(az) / scale;
  *ky = t / lambda * std::sin(az) / scale;
}

void ByteSwap(void* p, short n) {
  if (n <= 0) return;
  if (n > 8) n = 8;
  unsigned char staged[8];
  std::memcpy(staged, p, size_t(n));
  auto* bytes = static_cast<unsigned char*>(p);
  for (short i = 0; i < n; ++i) bytes[i] = staged[n - 1 - i];
}

unsigned short ByteSwapShort(unsigned short v) { return (unsigned short)((v >> 8) | (v << 8)); }

unsigned int ByteSwapLong(unsigned int v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

float ByteSwapFloat(unsigned int bits) {
  const unsigned int swapped = ByteSwapLong(bits);
  float f;
  std::memcpy(&f, &swapped, sizeof f);
  return f;
}

unsigned int atox(char* s) {
  unsigned int value = 0;
  for (; *s != '\0' && *s != ' '; ++s) {
    if (*s >= 'a' && *s <= 'f') *s = char(*s - 'a' + 'A');
    if (*s >= '0' && *s <= '9') value = value * 16u + unsigned(*s - '0');
    else if (*s >= 'A' && *s <= 'F') value = value * 16u + unsigned(*s - 'A' + 10);
  }
  return value;
}

unsigned int atoo(char* s) {
  unsigned int value = 0;
  for (; *s >= '0' && *s <= '7'; ++s) value = value * 8u + unsigned(*s - '0');
  return value;
}

unsigned short TagToNum(char* s) {
  if (s[0] == '\0') return 0;
  if (s[1] == '\0') return (unsigned char)s[0];
  return (unsigned short)((unsigned char)s[0] * 256 + (unsigned char)s[1]);
}

void NumToTag(char* buf, unsigned short n) {
  if (n < 256) {
    buf[0] = char(n);
    buf[1] = '\0';
  } else {
    buf[0] = char(n >> 8);
    buf[1] = char(n & 0xFF);
    buf[2] = '\0';
  }
}

namespace {
// Copies at most size-1 characters of text and a terminating NUL.
void copyBounded(char* out, unsigned long size, const char* text, size_t length) {
  if (size == 0) return;
  const size_t n = length < size - 1 ? length : size_t(size - 1);
  std::memcpy(out, text, n);
  out[n] = '\0';
}
} // namespace

void DecodeAtomName(char* label, char* name, unsigned long nameSize, char* rest, unsigned long restSize) {
  const size_t length = strnlen(label, 255);
  size_t run = 0;
  while (run < length && label[run] >= 'A' && label[run] <= 'z') ++run;
  copyBounded(name, nameSize, label, run);
  copyBounded(rest, restSize, label + run, length - run);
}

void EncodeAtomName(char* buf, unsigned long size, const char* name, const char* suffix) {
  if (size == 0) return;
  const size_t nameLength = std::strlen(name);
  copyBounded(buf, size, name, nameLength);
  const size_t used = std::strlen(buf);
  if (suffix != nullptr && suffix[0] != '\0' && used < size - 1)
    copyBounded(buf + used, size - used, suffix, std::strlen(suffix));
}

double sphericaljn(int n, double x) {
  if (n < 0 || n > 3) return 0.0;
  if (x == 0.0) return n == 0 ? 1.0 : 0.0;
  const double s = std::sin(x), c = std::cos(x);
  switch (n) {
    case 0: return s / x;
    case 1: return s / (x * x) - c / x;
    case 2: return (3.0 / (x * x) - 1.0) * s / x - 3.0 * c / (x * x);
    default: return (15.0 / (x * x * x) - 6.0 / x) * s / x - (15.0 / (x * x) - 1.0) * c / x;
  }
}

double sphericalyn(int n, double x) {
  const double s = std::sin(x), c = std::cos(x);
  switch (n) {
    case 0: return -c / x;
    case 1: return -c / (x * x) - s / x;
    case 2: return (1.0 - 3.0 / (x * x)) * c / x - 3.0 * s / (x * x);
    case 3: return (6.0 / x - 15.0 / (x * x * x)) * c / x - (15.0 / (x * x) - 1.0) * s / x;
    default: return 0.0;
  }
}
