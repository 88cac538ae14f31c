#include "core/numeric/Vectors.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"

namespace {

constexpr double kGeometricTolerance = 1e-5;

bool within(double a, double b) { return std::fabs(a - b) <= kGeometricTolerance; }
bool sameXYZ(double ax, double ay, double az, double bx, double by, double bz) {
  return within(ax, bx) && within(ay, by) && within(az, bz);
}

} // namespace

// ---- Cmplx ---------------------------------------------------------------

Cmplx& Cmplx::operator=(const DCmplx& z) {
  re = float(z.re);
  im = float(z.im);
  return *this;
}

Cmplx& Cmplx::operator*=(const DCmplx& z) {
  const double r = double(re), i = double(im);
  re = float(r * z.re - i * z.im);
  im = float(r * z.im + i * z.re);
  return *this;
}

Cmplx& Cmplx::operator/=(const DCmplx& z) {
  const double r = double(re), i = double(im);
  const double norm = z.re * z.re + z.im * z.im;
  re = float((r * z.re + i * z.im) / norm);
  im = float((i * z.re - r * z.im) / norm);
  return *this;
}

// ---- TVector -------------------------------------------------------------

double TVector::length() const { return std::sqrt(x * x + y * y + z * z); }

bool TVector::operator==(const TVector& o) const { return sameXYZ(x, y, z, o.x, o.y, o.z); }
bool TVector::operator==(const FPoint3D& p) const { return sameXYZ(x, y, z, p.x, p.y, p.z); }

TVector& TVector::operator=(const CVector& v) {
  x = v.x;
  y = v.y;
  z = v.z;
  return *this;
}

void TVector::SetIntegerDirection() {
  double* components[4] = {&x, &y, &z, &t};
  for (double* c : components) IsInteger(c);

  double smallest = 1e10;
  for (double* c : components)
    if (*c != 0.0 && std::fabs(*c) < smallest) smallest = std::fabs(*c);

  for (double* c : components)
    if (!IsInteger(std::fabs(*c) / smallest)) return;
  for (double* c : components) *c = inear(*c / smallest);
}

int TVector::GetSimpleD() const {
  static const int kSimple[18][3] = {
      {0, 0, 1},  {0, 1, 0},   {1, 0, 0},  {1, 1, 0},  {1, -1, 0},  {-1, 1, 0},
      {1, 2, 0},  {2, 1, 0},   {2, -1, 0}, {-1, 2, 0}, {1, 1, 1},   {-1, -1, 1},
      {-1, 1, 1}, {1, -1, 1},  {1, 0, 1},  {0, 1, 1},  {-1, 0, 1},  {0, -1, 1}};
  for (int code = 0; code < 18; ++code)
    if (x == kSimple[code][0] && y == kSimple[code][1] && z == kSimple[code][2]) return code;
  return 18;
}

TVector operator*(const TVector& v, double s) { return {v.x * s, v.y * s, v.z * s, v.t * s}; }
TVector operator*(double s, const TVector& v) { return v * s; }
TVector operator/(const TVector& v, double s) { return {v.x / s, v.y / s, v.z / s, v.t / s}; }
TVector operator+(const TVector& v, double s) { return {v.x + s, v.y + s, v.z + s, v.t + s}; }
TVector operator+(double s, const TVector& v) { return v + s; }
TVector operator-(const TVector& v, double s) { return {v.x - s, v.y - s, v.z - s, v.t - s}; }
TVector operator-(double s, const TVector& v) { return {s - v.x, s - v.y, s - v.z, s - v.t}; }
TVector operator-(const TVector& v) { return {-v.x, -v.y, -v.z, -v.t}; }
TVector operator+(const TVector& a, const TVector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.t + b.t}; }
TVector operator-(const TVector& a, const TVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.t - b.t}; }

TVector operator*(const TVector& a, const TVector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0};
}

double operator^(const TVector& a, const TVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

void NormalizeVector(TVector& v) {
  const double f = 1.0 / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  v.x *= f;
  v.y *= f;
  v.z *= f;
}

void Convert4IndexNotationTo3(TVector& in, TVector& out) {
  const TVector source = in;
  out = {2.0 * source.x + source.y, 2.0 * source.y + source.x, source.z, 0.0};
  out.SetIntegerDirection();
}

void Convert3IndexNotationTo4(TVector& in, TVector& out) {
  const TVector source = in;
  const double u = (2.0 * source.x - source.y) / 3.0;
  const double v = (2.0 * source.y - source.x) / 3.0;
  out = {u, v, source.z, -(u + v)};
  out.SetIntegerDirection();
}

bool isPerpendicular(TVector& a, TVector& b) { return std::fabs(a ^ b) < kGeometricTolerance; }
bool isEqual3(TVector& a, TVector& b) { return a == b; }
bool isEqual4(TVector& a, TVector& b) { return a == b; }

bool isParallel(TVector& a, TVector& b) {
  const double q = (a ^ b) / (a.length() * b.length());
  return std::fabs(q - 1.0) < kGeometricTolerance || std::fabs(q + 1.0) < kGeometricTolerance;
}

double angle(const TVector& a, const TVector& b) { return std::acos((a ^ b) / a.length() / b.length()); }

// ---- CVector and FPoint3D -------------------------------------------------

bool CVector::operator==(const CVector& o) const { return sameXYZ(x, y, z, o.x, o.y, o.z); }

CVector operator*(const CVector& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
CVector operator*(float s, const CVector& v) { return v * s; }
CVector operator/(const CVector& v, float s) { return {v.x / s, v.y / s, v.z / s}; }
CVector operator+(const CVector& v, float s) { return {v.x + s, v.y + s, v.z + s}; }
CVector operator-(const CVector& v, float s) { return {v.x - s, v.y - s, v.z - s}; }
CVector operator-(const CVector& v) { return {-v.x, -v.y, -v.z}; }
CVector operator+(const CVector& a, const CVector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
CVector operator-(const CVector& a, const CVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
CVector operator*(const CVector& a, const CVector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double operator^(const CVector& a, const CVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

void NormalizeVector(CVector& v) {
  const double length = std::sqrt(v ^ v);
  v.x /= length;
  v.y /= length;
  v.z /= length;
}

FPoint3D& FPoint3D::operator=(const CVector& v) { x = v.x; y = v.y; z = v.z; return *this; }
FPoint3D& FPoint3D::operator+=(const CVector& v) { x += v.x; y += v.y; z += v.z; return *this; }
FPoint3D& FPoint3D::operator-=(const CVector& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
FPoint3D& FPoint3D::operator=(const TVector& v) { x = v.x; y = v.y; z = v.z; return *this; }
FPoint3D& FPoint3D::operator+=(const TVector& v) { x += v.x; y += v.y; z += v.z; return *this; }
FPoint3D& FPoint3D::operator-=(const TVector& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
bool FPoint3D::operator==(const FPoint3D& o) const { return sameXYZ(x, y, z, o.x, o.y, o.z); }

FPoint3D operator+(const FPoint3D& p, const CVector& v) { return {p.x + v.x, p.y + v.y, p.z + v.z}; }
FPoint3D operator-(const FPoint3D& p, const CVector& v) { return {p.x - v.x, p.y - v.y, p.z - v.z}; }

// ---- TMatrix -------------------------------------------------------------

TMatrix::TMatrix() : TMatrix(1.0) {}

TMatrix::TMatrix(double diagonal) { *this = diagonal; }

TMatrix::TMatrix(const TMatrix* other) { std::memcpy(m, other->m, sizeof m); }

TMatrix& TMatrix::operator=(double diagonal) {
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? diagonal : 0.0;
  return *this;
}

TMatrix& TMatrix::operator*=(double s) { for (double& e : m) e *= s; return *this; }
TMatrix& TMatrix::operator+=(double s) { for (double& e : m) e += s; return *this; }
TMatrix& TMatrix::operator-=(double s) { for (double& e : m) e -= s; return *this; }
TMatrix& TMatrix::operator+=(const TMatrix& o) { for (int i = 0; i < 16; ++i) m[i] += o.m[i]; return *this; }
TMatrix& TMatrix::operator-=(const TMatrix& o) { for (int i = 0; i < 16; ++i) m[i] -= o.m[i]; return *this; }

bool TMatrix::operator==(const TMatrix& o) const {
  for (int i = 0; i < 16; ++i)
    if (!(m[i] == o.m[i])) return false;
  return true;
}

void TMatrix::Transpose() { TransposeMatrix(*this, *this); }

void TMatrix::Print() const {
  QString text = "\n";
  for (int row = 0; row < 4; ++row) {
    if (row > 0) text += "\n";
    for (int column = 0; column < 4; ++column) text += QString::asprintf("  %.2f", (*this)(row, column));
  }
  text += "\n";
  Report(text);
}

TMatrix operator*(const TMatrix& a, const TMatrix& b) {
  TMatrix product(0.0);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += a(i, k) * b(k, j);
      product(i, j) = sum;
    }
  return product;
}

TMatrix operator+(const TMatrix& a, const TMatrix& b) { TMatrix r(a); r += b; return r; }
TMatrix operator-(const TMatrix& a, const TMatrix& b) { TMatrix r(a); r -= b; return r; }

TVector operator*(const TMatrix& m, const TVector& v) {
  const double in[4] = {v.x, v.y, v.z, v.t};
  double out[4];
  for (int i = 0; i < 4; ++i) out[i] = m(i, 0) * in[0] + m(i, 1) * in[1] + m(i, 2) * in[2] + m(i, 3) * in[3];
  return {out[0], out[1], out[2], out[3]};
}

void TransposeMatrix(const TMatrix& a, TMatrix& out) {
  const TMatrix source(a);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out(i, j) = source(j, i);
}

void InvertMatrix(const TMatrix& a, TMatrix& out) {
  const double a00 = a(0, 0), a01 = a(0, 1), a02 = a(0, 2);
  const double a10 = a(1, 0), a11 = a(1, 1), a12 = a(1, 2);
  const double a20 = a(2, 0), a21 = a(2, 1), a22 = a(2, 2);
  const double c00 = a11 * a22 - a12 * a21;
  const double c01 = a12 * a20 - a10 * a22;
  const double c02 = a10 * a21 - a11 * a20;
  const double det = a00 * c00 + a01 * c01 + a02 * c02;

  out(0, 0) = c00 / det;
  out(0, 1) = (a02 * a21 - a01 * a22) / det;
  out(0, 2) = (a01 * a12 - a02 * a11) / det;
  out(1, 0) = c01 / det;
  out(1, 1) = (a00 * a22 - a02 * a20) / det;
  out(1, 2) = (a02 * a10 - a00 * a12) / det;
  out(2, 0) = c02 / det;
  out(2, 1) = (a01 * a20 - a00 * a21) / det;
  out(2, 2) = (a00 * a11 - a01 * a10) / det;
  out(0, 3) = out(1, 3) = out(2, 3) = 0.0;
  out(3, 0) = out(3, 1) = out(3, 2) = 0.0;
  out(3, 3) = 1.0;
}

// ---- TKernel -------------------------------------------------------------

TKernel::TKernel(short w, short h) : height(h), width(w), rows(new float*[size_t(h)]) {
  for (short k = 0; k < height; ++k) rows[k] = new float[size_t(width)]();
}

TKernel::TKernel(const TKernel* source) : height(source->height), width(source->width), rows(new float*[size_t(source->height)]) {
  for (short k = 0; k < height; ++k) {
    rows[k] = new float[size_t(width)];
    std::memcpy(rows[k], source->rows[k], sizeof(float) * size_t(width));
  }
}

TKernel::~TKernel() {
  for (short k = 0; k < height; ++k) delete[] rows[k];
  delete[] rows;
}
