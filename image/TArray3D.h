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

void SetVolume(Volume* box, int xStart, int yStart, int zStart, int xEnd, int yEnd, int zEnd);

// Rotations about one axis by an angle in degrees (exact values near the
// quarter turns); element (3, 3) stays 0.
void RotateXAxisMatrix(float angle, TMatrix& m);
void RotateYAxisMatrix(float angle, TMatrix& m);
void RotateZAxisMatrix(float angle, TMatrix& m);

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
  TArray3D& operator=(const TArray3D&) = delete;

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
  void SetVoxel(float x, float y, float z, float value);
  void SetVoxel(float x, float y, float z, Cmplx& value);
  float GetVoxelAmplitude(float x, float y, float z) const;
  float GetVoxelIntensity(float x, float y, float z) const;

  // ---- extremes and real quantities ----
  // The smallest (largest) voxel value, the modulus for complex data, and
  // when the pointers are not null its voxel; of equal values the first in
  // voxel order wins. NaN voxels take no part; 0 for an empty array.
  float Min(int* x, int* y, int* z) const;
  float Max(int* x, int* y, int* z) const;
  // Replace complex voxels by a real quantity of them (a real array: by the
  // same quantity of a real number). With keepComplex the result stays
  // complex with zero imaginary parts; otherwise the array becomes real.
  void Modulus(bool keepComplex);
  void Phase(bool keepComplex);
  void Intensity(bool keepComplex);
  void RealPart(bool keepComplex);
  void ImaginaryPart(bool keepComplex);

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
  void allocate(int x, int y, int z, bool complex, const float* src);
  void replaceBuffer(float* buffer, int x, int y, int z, bool complex);
  void releaseBuffer();
  int64_t index(int x, int y, int z) const { return x + int64_t(nx) * (y + int64_t(ny) * z); }
  // The voxel at a centred coordinate, through the storage-mode mapping.
  int64_t centredIndex(int x, int y, int z) const;
  double amplitude(int64_t v) const;
  bool transform(int sign);
  template <class Mapping>
  void reorder(bool forward, StorageMode mode, Mapping mapped);
  template <class Quantity>
  void replaceByQuantity(bool keepComplex, Quantity quantity);
  template <class Better>
  float extreme(int* x, int* y, int* z, Better better) const;
};
