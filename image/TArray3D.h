#pragma once
// TArray3D: the voxel store of every volume. A block of 32-bit floats, real
// or complex (interleaved real, imaginary pairs), with voxel (x, y, z) at
// voxel number x + nx (y + ny z): x fastest, then y, then z, so a z section
// is laid out exactly like a TArray of nx x ny. The storage mode says whether
// a Fourier-space volume lies in FFT order (1, zero frequency at voxel 0) or
// centred (0, zero frequency at (nx/2, ny/2, nz/2)).
//
// Buffers come from the array layer's allocator and are counted in
// TArray::sizeOfAllocatedArrays, with 2-D arrays. An array is used by one
// thread at a time; transforms make their FFTW plan for the one call.

#include <complex>
#include <cstdint>
#include <vector>

#include "core/drawing/TObject.h"
#include "core/numeric/TArray.h"
#include "core/numeric/Vectors.h"

// A box of voxels, ends exclusive.
struct Volume {
  int32_t xStart = 0, yStart = 0, zStart = 0;
  int32_t xEnd = 0, yEnd = 0, zEnd = 0;
};

// Extremes of a real array (Extrema) and of a complex one (ComplexExtrema);
// every minimum starts at 1e20 and every maximum at -1e20.
struct VolumeExtrema {
  double minValue = 1e20;
  double maxValue = -1e20;
};

struct ComplexVolumeExtrema {
  double minModulus = 1e20, maxModulus = -1e20;
  double minReal = 1e20, maxReal = -1e20;
  double minImaginary = 1e20, maxImaginary = -1e20;
  float minPhase = 1e20f, maxPhase = -1e20f;
};

void SetVolume(Volume* box, int xStart, int yStart, int zStart, int xEnd, int yEnd, int zEnd);

// Rotations about one axis by an angle in degrees (exact values near the
// quarter turns); element (3, 3) stays 0.
void RotateXAxisMatrix(float angle, TMatrix& m);
void RotateYAxisMatrix(float angle, TMatrix& m);
void RotateZAxisMatrix(float angle, TMatrix& m);

class TArray3D;
// A copy of a with every non-zero value replaced by its reciprocal.
TArray3D Inverse(const TArray3D& a);

class TArray3D : public TObject {
public:
  // Constructors throw the text "Out of Memory" when the buffer cannot be had.
  TArray3D(int nx, int ny, int nz, ArraySpace space, const float* src = nullptr);
  TArray3D(const TArray3D& other);
  explicit TArray3D(const std::vector<std::vector<std::vector<double>>>& planes);
  explicit TArray3D(const std::vector<std::vector<std::vector<std::complex<double>>>>& planes);
  // A copy of the box of source (all of it for a null box); see the notes in
  // the implementation for sources in FFT order.
  TArray3D(const TArray3D* source, const Volume* box);
  // A complex array from real and imaginary parts (sizes and mode of re).
  TArray3D(const TArray3D* re, const TArray3D* im);
  ~TArray3D() override;
  // The voxels (kind and storage mode) of an array of the same voxel count.
  TArray3D& operator=(const TArray3D& other) { return assign(other); }

  // ---- access and kind ----
  TArray* GetArray(int z) const;
  void SetData(const float* src, int nx, int ny, int nz);
  void MakeComplex();
  void MakeReal();
  void ConvertToFloat();
  void ConvertToRealSpaceStorage();
  void ConvertToReciprocalSpaceStorage();
  void ConvertStorage(StorageMode mode);

  // ---- voxels ----
  // Writes the value at (x, y, z): at a whole-number position that voxel
  // only; at a fractional one each of the eight surrounding voxels gets its
  // trilinear share of the value. Positions outside the array and values of
  // the other kind (real or complex) change nothing.
  void SetVoxel(float x, float y, float z, float value);
  void SetVoxel(float x, float y, float z, Cmplx& value);
  float GetVoxelAmplitude(float x, float y, float z) const;
  float GetVoxelIntensity(float x, float y, float z) const;


  // ---- transforms and reshaping ----
  // False, after a message, when FFTW could not make a plan.
  bool FFTW();
  bool IFFTW(bool keepComplex, bool normalise);
  bool FFT() { return FFTW(); }
  bool IFFT(bool keepComplex, bool normalise) { return IFFTW(keepComplex, normalise); }
  void Oversample(int n);
  void Repeat(int rx, int ry, int rz);
  TArray Project(int axis) const;
  TArray Average(int axis) const;

  // ---- element-wise functions (in place) ----
  // Real arrays: the function of every value. Complex arrays: the polar
  // rules (sqrt, sq, pow), e^re at angle im (exp, pow2, pow10), the log of
  // the modulus with the phase (log, log10, log2), abs of both parts. The
  // trigonometric and hyperbolic functions are for real arrays; a complex
  // array is left as it is.
  void sqrt();
  void sq();
  void pow(float p);
  void pow2();
  void pow10();
  void exp();
  void log();
  void log10();
  void log2();
  void abs();
  void sin();
  void cos();
  void tan();
  void asin();
  void acos();
  void atan();
  void sinh();
  void cosh();
  void tanh();
  void asinh();
  void acosh();
  void atanh();
  // Real: values beyond the bound become it; complex: moduli beyond it are
  // scaled to it, the phase kept (a zero voxel stays zero).
  void ceiling(float bound);
  void floor(float bound);
  // Non-zero values of a real array become 1/value (zeros stay 0); a complex
  // array gets the complex reciprocal of its non-zero voxels.
  void inverse();

  // ---- complex to real (the flags change nothing) ----
  // Complex arrays become real; for a real array Modulus, RealPart and
  // ImaginaryPart keep the values (the imaginary part of real data is 0),
  // Intensity squares them and Phase makes them 0.
  void Modulus(bool keep = false);
  void Intensity(bool keep = false);
  void Phase(bool keep = false);
  void RealPart(bool keep = false);
  void ImaginaryPart(bool keep = false);
  // The phase atan2(im, re) of a complex array; a real array is left as it is.
  void atan2();

  // ---- statistics ----
  double VectorLength() const;
  // Of the values, or of the moduli of a complex array; NaN when empty.
  float Mean() const;
  double Stdv() const;
  // The extreme value (modulus) with its position, the first in z, y, x
  // order winning a tie; positions stay 0 when nothing beats the start.
  float Min(int* x, int* y, int* z) const;
  float Max(int* x, int* y, int* z) const;
  // Extrema reads a real array, ComplexExtrema a complex one; either reads
  // the other kind as what it is (real values have phase 0 or pi and no
  // imaginary part; complex voxels give the extremes of their moduli).
  void Extrema(VolumeExtrema& e) const;
  void ComplexExtrema(ComplexVolumeExtrema& e) const;

  // ---- arithmetic ----
  TArray3D& operator+=(float x);
  TArray3D& operator-=(float x);
  TArray3D& operator*=(float x);
  TArray3D& operator/=(float x);
  TArray3D& operator=(float x);
  TArray3D& operator+=(const Cmplx& w);
  TArray3D& operator-=(const Cmplx& w);
  TArray3D& operator*=(const Cmplx& w);
  TArray3D& operator/=(const Cmplx& w);
  TArray3D& operator=(const Cmplx& w);
  // With another array of the same voxel count (sizes need not agree);
  // otherwise a message and nothing changes.
  TArray3D& operator+=(const TArray3D& b);
  TArray3D& operator-=(const TArray3D& b);
  TArray3D& operator*=(const TArray3D& b);
  TArray3D& operator/=(const TArray3D& b);
  TArray3D& assign(const TArray3D& b);
  // Every z section becomes a copy of the 2-D array of nx x ny.
  TArray3D& operator=(const TArray& t);

  int64_t FloatCount() const { return int64_t(count) * (isComplex ? 2 : 1); }

  // Members, in the documented order.
  float* data = nullptr;
  // Set, used and deleted by the owner (a calculation's task record); the
  // array neither reads, copies nor frees it.
  void* taskRecord = nullptr;
  int32_t count = 0;
  int32_t nx = 0;
  int32_t ny = 0;
  int32_t nz = 0;
  uint8_t isComplex = 0;
  int32_t storageMode = RealSpaceStorage;

private:
  template <class RealFn, class ComplexFn>
  void toReal(RealFn onReal, ComplexFn onComplex);
  void allocate(int x, int y, int z, bool complex, const float* src);
  void replaceBuffer(float* buffer, int x, int y, int z, bool complex);
  void releaseBuffer();
  template <class Put>
  void spreadOverNeighbours(float x, float y, float z, Put put);
  int64_t index(int x, int y, int z) const { return x + int64_t(nx) * (y + int64_t(ny) * z); }
  // The voxel at a centred coordinate, through the storage-mode mapping.
  int64_t centredIndex(int x, int y, int z) const;
  double amplitude(int64_t v) const;
  bool transform(int sign);
  template <class Mapping>
  void reorder(bool forward, StorageMode mode, Mapping mapped);
};
