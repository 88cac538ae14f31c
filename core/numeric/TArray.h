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
#include <utility>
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
  // Selects the constructor that leaves the values unset.
  struct UnsetValues {};

  TArray(int w, int h, ArraySpace space, const float* src = nullptr);
  // Values left unset, for a caller that writes every one itself (on the
  // engine's threads, say, which then also take the first touch of a fresh
  // buffer's pages off the calling thread).
  TArray(int w, int h, ArraySpace space, UnsetValues);
  TArray(int n, ArraySpace space, const float* src = nullptr);
  TArray(int w, int h, const void* src, ImageDataType type);
  explicit TArray(const std::vector<double>& v);
  explicit TArray(const std::vector<std::complex<double>>& v);
  explicit TArray(const std::vector<std::vector<double>>& v);
  explicit TArray(const std::vector<std::vector<std::complex<double>>>& v);
  TArray(const TArray& src, const TRect* r = nullptr);
  TArray(const TArray* src, const TRect* r);
  TArray(const TArray& re, const TArray& im);
  // Takes over src's buffer; src is left an empty array.
  TArray(TArray&& src) noexcept;
  ~TArray();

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
  // Centres a transform for display: row 0 and column 0 (the Nyquist row
  // and column of an even size) are cleared.
  void ConvertToRealSpaceStorage();
  // The same exchange keeping every value: the exact inverse of
  // ConvertToReciprocalSpaceStorage, for data that are stored or handed on.
  void ShiftToRealSpaceStorage();
  void ConvertStorage(StorageMode target);
  void inverse();
  static bool AssertArray(TArray** p);
  static void MemAssert(bool ok, long n);

  // ---- Fourier transforms (unscaled forward; backward scaled when normalise) ----
  // Each returns false, after a message, when FFTW could not make a plan.
  bool FFT();
  bool FFTW();
  // The forward transform as a new array, this one left as it is; a large
  // real array's spectrum is made from its values where they lie, without a
  // copy of them. Null, after the message, when no plan could be made.
  TArray* FourierTransform() const;
  // The inverse as a new array, this one left as it is; a large spectrum
  // whose inverse is kept real is read where it lies. Null as above.
  TArray* InverseFourierTransform(bool keepComplex, bool normalise) const;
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

  // ---- element access and interpolation ----
  // The HK accessors take a negative index once from the far end (-1 = last).
  float* GetDataHK(int h, int k) const;
  float* GetRealHK(int h, int k) const;
  float* GetImagHK(int h, int k) const;
  // Fractional positions: bilinear between the neighbouring elements; a
  // coordinate within 0.01 of an integer counts as that integer; positions
  // outside 0 .. width-1, 0 .. height-1 give 0.
  float GetComplexPixelReal(float x, float y) const;
  float GetComplexPixelImag(float x, float y) const;
  float GetPixelAmplitude(float x, float y) const;
  float GetPixelPhase(float x, float y) const;
  // Interpolated modulus, the outside neighbours clamped to the edge.
  float GetPixelIntensity(float x, float y) const;

  // ---- rearrangement ----
  bool ReSize(int newWidth, int newHeight);
  // new(x, y) = old(x + dx, y + dy), wrapping around the edges; fractional
  // shifts interpolate between the two neighbours on either side.
  void ShiftOrigin(float dx, float dy);
  void Repeat(int nx, int ny);
  void FlipVertical();

  // ---- assignment and arithmetic (in place; statistics are left alone) ----
  TArray& operator=(double v);
  TArray& operator=(float v);
  TArray& operator=(const Cmplx& z);
  TArray& operator=(const TArray& src);
  TArray& operator+=(float x);
  TArray& operator-=(float x);
  TArray& operator*=(float x);
  TArray& operator/=(float x);
  TArray& operator%=(float x);
  TArray& operator^=(float p);
  TArray& operator+=(const Cmplx& z);
  TArray& operator-=(const Cmplx& z);
  TArray& operator*=(const Cmplx& z);
  TArray& operator/=(const Cmplx& z);
  // Arrays combine when their element counts match; otherwise a message
  // "Trying to ..." and this array stays as it was. Mixing real and complex
  // makes this array complex.
  TArray& operator+=(const TArray& b);
  TArray& operator-=(const TArray& b);
  TArray& operator*=(const TArray& b);
  TArray& operator/=(const TArray& b);
  TArray& operator%=(const TArray& b);
  TArray& operator^=(const TArray& e);
  // Circular correlation with the kernel (its element (kw/2, kh/2) weighs the
  // element itself), without normalisation.
  TArray& operator*=(const TKernel& k);
  // The rectangle cut out with wrap-around, as a fresh array.
  TArray operator[](const TRect& r) const;

  // ---- statistics (whole array when the region is null) ----
  float Min(FRect* r = nullptr);
  float Max(FRect* r = nullptr);
  std::pair<double, double> MinMax(FRect* r = nullptr);
  float Min(int* x, int* y);
  float Max(int* x, int* y);
  double Mean(FRect* r = nullptr);
  double Stdv(FRect* r = nullptr);
  double RMS(FRect* r = nullptr);
  double Sum();
  Cmplx CMin(FRect* r = nullptr);
  Cmplx CMax(FRect* r = nullptr);
  Cmplx CMean(FRect* r = nullptr);
  Cmplx CStdv(FRect* r = nullptr);
  Cmplx CRMS(FRect* r = nullptr);
  Cmplx CSum();
  void Min(TArray* other);
  void Max(TArray* other);
  void Sort();
  float Median(bool skipZeros);
  double VectorLength() const;
  // Σ x(n) x(n + d) / Σ x(n)² at element (d_x, −1 − d_y) (mod the size): the
  // rows come out reversed.
  void AutoCorrelation();
  // The same correlation as an image, like the cross-correlation images:
  // shift d at (w/2 + d_x, h/2 + d_y), storage mode 1.
  void CentredAutoCorrelation();
  void AzimuthalAverage(float angle);
  void AzimuthalSum(float angle);

  // ---- element-wise functions (in place; statistics are left alone) ----
  void ComplexConjugate();
  void Modulus(bool toRealSpace);
  void Intensity(bool toRealSpace);
  void RealPart(bool toRealSpace);
  void ImaginaryPart(bool toRealSpace);
  void Phase(bool fullTurn);
  void atan2();
  void polar();
  void rect();
  void log_polar();
  void log_rect();
  void exp();
  void log();
  void log10();
  void log2();
  void sqrt();
  void sq();
  void pow(float p);
  void pow2();
  void pow10();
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
  void abs();
  void ceiling(float bound);
  void floor(float bound);
  void floor();
  void clip(float low, float high);
  void MultiplyComplexConjugate();

  // Fields, in the documented order.
  // Set, used and deleted by the array's owner (a calculation hangs its task
  // record here); the array neither reads, copies nor frees it.
  void* info = nullptr;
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
  // A real array of kThreadedTransformValues values or more, and more
  // than one row: its forward transform goes through the real-to-complex
  // blocks (forwardRealInBlocks, into a complex array of its size; false
  // when no plan could be made).
  bool transformsInRealBlocks() const;
  // A complex array of as many values whose inverse is kept real: through
  // the complex-to-real blocks (into a real array of its size, the
  // spectrum's values given up), half the work of the complex inverse.
  bool inverseTransformsInRealBlocks() const;
  bool forwardRealInBlocks(TArray& spectrum) const;
  // The complex-to-real blocks into `real` (count values); false when no
  // plan could be made, and a throw (std::bad_alloc) leaves this as it was.
  bool inverseRealInBlocks(float* real, bool normalise) const;
  void finishInverse(bool keepComplex, bool normalise);
  void copyRow(const TArray& src, int srcRow, int left, int columns, int dstRow);
  bool matchesForArithmetic(const TArray& b, const char* format) const;
  template <typename Fill>
  void convertToReal(Fill fill);
  void azimuthal(float angle, bool average);
  // Σ x(n) x(n + d) / Σ x(n)² at element d (mod the size).
  void circularAutoCorrelation();
};

// ---- free arithmetic operators: each returns a new array ----
TArray operator*(float x, const TArray& a);
TArray operator/(float x, const TArray& a);
TArray operator*(const TArray& a, float x);
TArray operator+(const TArray& a, float x);
TArray operator+(float x, const TArray& a);
TArray operator-(const TArray& a, float x);
TArray operator-(float x, const TArray& a);
TArray operator/(const TArray& a, float x);
TArray operator^(const TArray& a, float p);
TArray operator*(const TArray& a, const Cmplx& z);
TArray operator/(const TArray& a, const Cmplx& z);
TArray operator+(const TArray& a, const Cmplx& z);
TArray operator-(const TArray& a, const Cmplx& z);
TArray operator*(const Cmplx& z, const TArray& a);
TArray operator+(const Cmplx& z, const TArray& a);
TArray operator-(const Cmplx& z, const TArray& a);
TArray operator+(const TArray& a, const TArray& b);
TArray operator-(const TArray& a, const TArray& b);
TArray operator*(const TArray& a, const TArray& b);
TArray operator/(const TArray& a, const TArray& b);
TArray operator*(const TKernel& k, const TArray& a);
TArray operator*(const TArray& a, const TKernel& k);

// ---- sub-arrays, shifted products and convolution ----
// 0: circular at the size of the first array; 1: the centre ("same") part of
// the linear convolution; 2: the full linear convolution.
enum convolutionMode : int32_t { circularConvolution = 0, sameConvolution = 1, fullConvolution = 2 };
// Maps "full" to 2, "same" to 1 and any other shape name to 0.
convolutionMode ConvolutionModeFromName(const char* shape);

void SetSubArray(TArray& src, TRect& r, TArray& dst);
void MultiplyArrayCenteredOnXYWithPeriodicArray(TArray* a, TArray* p, int x, int y, TArray* out);
void MultiplyShiftedArrays(TArray* a, TArray* b, float x, float y, float angle, TArray* out);
TArray conv2(const TArray& a, const TArray& k, convolutionMode mode, bool centreKernel);
TArray conv2D(const TArray& a, const TArray& k, bool centreKernel);
TArray pad(const TArray& src, int newWidth, int newHeight, float value);
std::vector<std::vector<double>> toStdVector(TArray& a);
void sort(double* v, int n, bool ascending);
void sort(DCmplx* v, int n, bool ascending);
bool ExtractSubArray(TArray* src, TArray* dst, float x, float y);
TArray Inverse(const TArray& a);

// ---- statistics ----
void sort(float* p, int n);
double DotProduct(const TArray* a, const TArray* b);

// ---- element-wise functions returning a new array ----
TArray Modulus(const TArray& a);
TArray Intensity(const TArray& a);
TArray Phase(const TArray& a);
TArray Real(const TArray& a);
TArray Imag(const TArray& a);
TArray log(const TArray& a);
TArray log10(const TArray& a);
TArray sqrt(const TArray& a);
TArray sq(const TArray& a);
TArray exp(const TArray& a);
TArray pow(const TArray& a, float p);
TArray sin(const TArray& a);
TArray cos(const TArray& a);
TArray tan(const TArray& a);
TArray asin(const TArray& a);
TArray acos(const TArray& a);
TArray atan(const TArray& a);
TArray sinh(const TArray& a);
TArray cosh(const TArray& a);
TArray tanh(const TArray& a);
TArray asinh(const TArray& a);
TArray acosh(const TArray& a);
TArray atanh(const TArray& a);
TArray MakeCosISin(const TArray& a);

// Converts count values of a raw buffer (no alignment needed) of types 1-10
// into floats, row after row; complex types give 2*count floats. False, with
// nothing written, for other types.
bool ConvertRawElements(const void* src, ImageDataType type, int64_t count, float* out);

// What the machine can still give is looked at for every buffer of
// kMachineMemoryStepBytes or more and, for smaller ones, each time those
// allocated since the last look pass it; a look refuses a buffer that would
// leave less than kMachineMemoryKeptBytes: what the program takes until the
// next look besides what the look sees, the arrays granted on every core
// whose pages are not written yet, the allocator's own pages, FFTW's
// buffers, the program's code, the windows that show a run's result and
// its box (a tilt series of 512 x 512 images on 15 cores was seen to take
// some 80 MB more within half a second).
constexpr int64_t kMachineMemoryStepBytes = int64_t(16) << 20;
constexpr int64_t kMachineMemoryKeptBytes = int64_t(256) << 20;

// What a new block of memory can take now, the one measure of every size
// checked before it is allocated and of the array buffers: what the machine
// (within the process's memory cgroups) can still give less
// kMachineMemoryKeptBytes and, below an address-space limit, the address
// space left less the room kept for FFTW's working memory; the smaller of
// those known, 0 when nothing is left, INT64_MAX when neither is known. A
// block of `bytes` past it first has the allocator's free pages given back
// (which the machine can give again) and is measured anew. A step whose
// size counts all it takes at its fullest, its windows and the allocator's
// pages among them (a structure file's open), keeps less of the machine
// (`kept`).
int64_t MemoryCanBeHadBytes(int64_t bytes = 0, int64_t kept = kMachineMemoryKeptBytes);

// Buffers of the array layer: FFTW-aligned, counted in sizeOfAllocatedArrays.
// Throws AllocationFailure when the memory cannot be had: past what the
// machine can still give, less the memory kept (at a look, above), or,
// below an address-space limit, into the room kept for FFTW's own working
// memory.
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

// The pixel edge of a region's fractional edge on n pixels: trunc(fraction ·
// n), or the nearest whole number when the product lies within a few
// single-precision steps of it, so that a pixel rectangle passed as its
// edges over the size (divided in single precision, 3/37 · 37 = 2.9999999)
// is that rectangle.
int RegionEdge(double fraction, int n);

