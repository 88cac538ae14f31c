#pragma once
// Small value types passed between the numeric layer, the crystal model and
// the drawing layer: complex numbers, 4-component direction vectors (with the
// extra index of hexagonal four-index notation), 3-D vectors and points, the
// 4x4 orientation matrix and the small convolution kernel.

struct DCmplx {
  double re = 0.0;
  double im = 0.0;
};

// Layout equals one element of a complex TArray buffer.
struct Cmplx {
  float re = 0.0f;
  float im = 0.0f;

  Cmplx& operator=(const DCmplx& z);
  Cmplx& operator*=(const DCmplx& z);
  Cmplx& operator/=(const DCmplx& z);
};

struct CVector {
  double x = 0.0, y = 0.0, z = 0.0;

  bool operator==(const CVector& other) const;
  bool operator!=(const CVector& other) const { return !(*this == other); }
};

struct FPoint3D;

// x, y, z of a direction; t is the third index of hexagonal [U V T W]
// notation (held as x = U, y = V, z = W, t = T). Products, lengths and
// comparisons use x, y, z only; scalar arithmetic and sums use all four.
struct TVector {
  double x = 0.0, y = 0.0, z = 0.0, t = 0.0;

  double length() const;
  bool operator==(const TVector& other) const;
  bool operator!=(const TVector& other) const { return !(*this == other); }
  bool operator==(const FPoint3D& point) const;
  TVector& operator=(const CVector& v);
  void SetIntegerDirection();
  int GetSimpleD() const;
};

struct FPoint3D {
  double x = 0.0, y = 0.0, z = 0.0;

  FPoint3D() = default;
  FPoint3D(double px, double py, double pz) : x(px), y(py), z(pz) {}
  explicit FPoint3D(const CVector& v) : x(v.x), y(v.y), z(v.z) {}
  explicit FPoint3D(const TVector& v) : x(v.x), y(v.y), z(v.z) {}

  FPoint3D& operator=(const CVector& v);
  FPoint3D& operator+=(const CVector& v);
  FPoint3D& operator-=(const CVector& v);
  FPoint3D& operator=(const TVector& v);
  FPoint3D& operator+=(const TVector& v);
  FPoint3D& operator-=(const TVector& v);
  bool operator==(const FPoint3D& other) const;
  bool operator!=(const FPoint3D& other) const { return !(*this == other); }
};

FPoint3D operator+(const FPoint3D& p, const CVector& v);
FPoint3D operator-(const FPoint3D& p, const CVector& v);

// TVector arithmetic; scalars given as float are widened to double.
TVector operator*(const TVector& v, double s);
TVector operator*(double s, const TVector& v);
TVector operator/(const TVector& v, double s);
TVector operator+(const TVector& v, double s);
TVector operator+(double s, const TVector& v);
TVector operator-(const TVector& v, double s);
TVector operator-(double s, const TVector& v);
TVector operator-(const TVector& v);
TVector operator+(const TVector& a, const TVector& b);
TVector operator-(const TVector& a, const TVector& b);
TVector operator*(const TVector& a, const TVector& b);  // cross product, t = 0
double operator^(const TVector& a, const TVector& b);   // dot product

void NormalizeVector(TVector& v);
void Convert4IndexNotationTo3(TVector& in, TVector& out);
void Convert3IndexNotationTo4(TVector& in, TVector& out);
bool isPerpendicular(TVector& a, TVector& b);
bool isEqual3(TVector& a, TVector& b);
bool isEqual4(TVector& a, TVector& b);
bool isParallel(TVector& a, TVector& b);
double angle(const TVector& a, const TVector& b);

CVector operator*(const CVector& v, float s);
CVector operator*(float s, const CVector& v);
CVector operator/(const CVector& v, float s);
CVector operator+(const CVector& v, float s);
CVector operator-(const CVector& v, float s);
CVector operator-(const CVector& v);
CVector operator+(const CVector& a, const CVector& b);
CVector operator-(const CVector& a, const CVector& b);
CVector operator*(const CVector& a, const CVector& b);  // cross product
double operator^(const CVector& a, const CVector& b);   // dot product
void NormalizeVector(CVector& v);

// 4x4 row-major matrix that multiplies column vectors from the left.
class TMatrix {
public:
  TMatrix();
  explicit TMatrix(double diagonal);
  TMatrix(const TMatrix& other) = default;
  explicit TMatrix(const TMatrix* other);

  TMatrix& operator=(const TMatrix& other) = default;
  TMatrix& operator=(double diagonal);
  TMatrix& operator=(float diagonal) { return *this = double(diagonal); }
  TMatrix& operator*=(double s);
  TMatrix& operator+=(double s);
  TMatrix& operator-=(double s);
  TMatrix& operator*=(float s) { return *this *= double(s); }
  TMatrix& operator+=(float s) { return *this += double(s); }
  TMatrix& operator-=(float s) { return *this -= double(s); }
  TMatrix& operator+=(const TMatrix& other);
  TMatrix& operator-=(const TMatrix& other);
  bool operator==(const TMatrix& other) const;
  bool operator!=(const TMatrix& other) const { return !(*this == other); }

  double& operator()(int row, int column) { return m[4 * row + column]; }
  double operator()(int row, int column) const { return m[4 * row + column]; }

  void Transpose();
  void Print() const;

  double m[16];
};

TMatrix operator*(const TMatrix& a, const TMatrix& b);
TMatrix operator+(const TMatrix& a, const TMatrix& b);
TMatrix operator-(const TMatrix& a, const TMatrix& b);
TVector operator*(const TMatrix& m, const TVector& v);
void TransposeMatrix(const TMatrix& a, TMatrix& out);
// Inverts the upper-left 3x3 block; the fourth row and column become those of
// the identity. A singular block gives infinities and NaNs.
void InvertMatrix(const TMatrix& a, TMatrix& out);

// Small 2-D convolution kernel; owns its row table and rows.
class TKernel {
public:
  TKernel(short width, short height);
  explicit TKernel(const TKernel* source);
  ~TKernel();
  TKernel(const TKernel&) = delete;
  TKernel& operator=(const TKernel&) = delete;

  short height;
  short width;
  float** rows;
};
