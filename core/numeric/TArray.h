#pragma once
// TArray: the 2-D array of 32-bit floats behind every image, wave, potential
// and filter. Real (one float per element) or complex (interleaved real,
// imaginary pairs); element (x, y) is element y*width + x. The storage mode
// says whether Fourier data is centred (real-space storage, zero frequency at
// (width/2, height/2)) or in FFT order (reciprocal-space storage, zero
// frequency at (0, 0)). Four statistics are cached (-99999 = not computed);
// code that changes the values resets them, the array operations never do.
//
// Buffers come from FFTW's allocator so that one FFTW plan serves every
// buffer of its size. Every buffer adds its size to sizeOfAllocatedArrays.

#include <atomic>
#include <complex>
#include <cstdint>
#include <vector>

#include "core/numeric/Rectangles.h"
#include "core/numeric/Vectors.h"

struct fftwf_plan_s;
struct fftw_plan_s;

extern const double Pi;
extern const double Tau;
extern const double PiHalf;

enum ArraySpace : int32_t { RealArraySpace = 1, ComplexArraySpace = 2 };

enum StorageMode : int32_t { RealSpaceStorage = 0, ReciprocalSpaceStorage = 1 };

enum ImageDataType : int32_t {
  Int8Data = 1,
  UInt8Data = 2,
  Int16Data = 3,
  UInt16Data = 4,
  Int32Data = 5,
  UInt32Data = 6,
  FloatData = 7,
  DoubleData = 8,
  ComplexFloatData = 9,
  ComplexDoubleData = 10,
  ColorData = 13
};

constexpr double kStatisticNotComputed = -99999.0;

class TArray {
public:
  TArray(int w, int h, ArraySpace space, const float* src = nullptr);
  TArray(int n, ArraySpace space, const float* src = nullptr);
  TArray(int w, int h, const void* src, ImageDataType type);
  explicit TArray(const std::vector<double>& v);
  explicit TArray(const std::vector<std::complex<double>>& v);
  explicit TArray(const std::vector<std::vector<double>>& v);
  explicit TArray(const std::vector<std::vector<std::complex<double>>>& v);
  TArray(const TArray& src, const TRect* r = nullptr);
  TArray(const TArray* src, const TRect* r);
  TArray(const TArray& re, const TArray& im);
  ~TArray();
  TArray& operator=(const TArray&) = delete;

  // Bytes held by all live arrays and by the working copies of running operations.
  static std::atomic<int64_t> sizeOfAllocatedArrays;

  // ---- storage and conversions ----
  void SetData(const void* src, ImageDataType type, bool columnMajor);
  void SetData(const float* src, ImageDataType type, bool columnMajor) {
    SetData(static_cast<const void*>(src), type, columnMajor);
  }
  void SetData(const float* src, int w, int h);
  void MakeComplex();
  void MakeReal();
  void ConvertToFloat();
  void ConvertToReciprocalSpaceStorage();
  void ConvertToRealSpaceStorage();
  void ConvertStorage(StorageMode target);
  void inverse();
  static bool AssertArray(TArray** p);
  static void MemAssert(bool ok, long n);

  // ---- Fourier transforms (unscaled forward; backward scaled when normalise) ----
  // Each returns false, after a message, when FFTW could not make a plan.
  bool FFT();
  bool FFTW();
  bool IFFT(bool keepComplex, bool normalise);
  bool IFFTW(bool keepComplex, bool normalise);
  // The caller's plan, made for width x height complex single-precision data in place.
  void FFT(fftwf_plan_s* plan);
  void FFTW(fftwf_plan_s* plan);
  void IFFT(fftwf_plan_s* plan, bool keepComplex, bool normalise);
  void IFFTW(fftwf_plan_s* plan, bool keepComplex, bool normalise);

  // ---- small accessors ----
  bool IsComplex() const { return isComplex; }
  int Width() const { return width; }
  int Height() const { return height; }
  int Count() const { return count; }
  int64_t FloatCount() const { return isComplex ? 2 * int64_t(count) : int64_t(count); }
  int64_t CountedBytes() const { return FloatCount() * int64_t(sizeof(float)); }
  Cmplx* ComplexData() { return reinterpret_cast<Cmplx*>(data); }
  const Cmplx* ComplexData() const { return reinterpret_cast<const Cmplx*>(data); }
  void InvalidateStatistics();

  // Fields, in the documented order.
  float* data = nullptr;
  double cachedMean = kStatisticNotComputed;
  float cachedMin = float(kStatisticNotComputed);
  float cachedMax = float(kStatisticNotComputed);
  double cachedStdv = kStatisticNotComputed;
  int32_t count = 0;
  int32_t width = 0;
  int32_t height = 0;
  StorageMode storageMode = RealSpaceStorage;
  bool isComplex = false;

private:
  void allocate(int w, int h, bool complex);
  void replaceBuffer(float* newData, bool complex);
  void finishInverse(bool keepComplex, bool normalise);
  void copyRow(const TArray& src, int srcRow, int left, int columns, int dstRow);
};

// Buffers of the array layer: FFTW-aligned, counted in sizeOfAllocatedArrays.
// Throws std::bad_alloc when the memory cannot be had.
float* AllocateArrayBuffer(int64_t floats);
void FreeArrayBuffer(float* p, int64_t floats);

// A counted scratch buffer that an operation holds while it runs.
class ArrayWorkBuffer {
public:
  explicit ArrayWorkBuffer(int64_t floats);
  ~ArrayWorkBuffer();
  ArrayWorkBuffer(const ArrayWorkBuffer&) = delete;
  ArrayWorkBuffer& operator=(const ArrayWorkBuffer&) = delete;
  float* get() { return mData; }

private:
  float* mData;
  int64_t mFloats;
};
